/*
 * Moves audio between wave files, decoders and encoders so that a failed or cancelled job leaves
 * no partial result. A decoder's output goes through Create, Write and Finish of one object, and
 * until Finish succeeds its destructor removes the file. An encoder writes under a temporary name,
 * which FinishEncoderFile either renames over the destination or deletes. PumpedCopy is the loop
 * beneath both directions: it reads a chunk, writes it, reports progress, pumps messages and then
 * looks at g_Abort. DecodeIntoOutput and CopyWaveSamples wrap it with their own progress display.
 */
#include "codecs/ConversionOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Tick.h"
#include "wave/BextChunk.h"
#include "wave/FileWaveIO.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {
constexpr unsigned kCodecWriteFailed = 52900;
}  // namespace

// Starts by discarding an unfinished file of an earlier call, so one object can serve several
// conversions in turn. `wavePath` is changed only on success; on an error the caller keeps the
// name it asked for.
int CConversionOutput::Create(const WAVEFORMATEX& format, std::string& wavePath, int64_t timeReference) {
  Discard();
  std::error_code ec;
  std::string target = wavePath;
  if (fs::exists(target, ec)) {
    target = MakeUniqueFileName(target, 1);
    if (target.empty()) return WAVERR_CANNOTWRITE;
  }
  // A conversion always writes a plain wave file, whatever object the buffer held before.
  if (!m_pWork->CreateFileIO(0)) return WAVERR_NOMEMORY;
  const bool broadcast = timeReference >= 0;
  if (broadcast) {
    BextChunk* bext = m_pWork->GetBext();
    if (bext) {
      if (bext->Empty()) bext->SetDefaults();
      // The 64-bit frame position is stored as two 32-bit halves, low first: 4294967301 (2^32 + 5)
      // becomes 5 and 1.
      bext->SetTimeReference(static_cast<uint32_t>(timeReference), static_cast<uint32_t>(timeReference >> 32));
    }
  }
  int rc = m_pWork->Create(format, target, 4, broadcast);
  // Only a folder that refuses the file sends it elsewhere: a full or failing disk is the user's to
  // hear of, with the file and the cause, not a result hidden in the temporary folder.
  const int refused = m_pWork->GetWriteError();
  if (rc == WAVERR_CANNOTWRITE && refused != ENOSPC && refused != EDQUOT && refused != EIO && refused != EFBIG) {
    // The retry keeps only the file name and moves it to the temporary folder, where it gets a
    // number if that name is taken too.
    std::string name = GetFileNamePart(target);
    MakeTempPath(name);
    if (fs::exists(name, ec)) name = MakeUniqueFileName(name, 1);
    if (name.empty()) return WAVERR_CANNOTWRITE;
    target = name;
    rc = m_pWork->Create(format, target, 4, broadcast);
  }
  if (rc != 0) {
    // Closed first, then removed only if it holds 64 bytes or less. If the size cannot be read,
    // file_size returns the largest value and the file stays.
    m_pWork->Close();
    // A writer that got as far as creating the file leaves it to us.
    if (fs::exists(target, ec) && fs::file_size(target, ec) <= 64) fs::remove(target, ec);
    return rc;
  }
  // Recorded only once the file exists under this name, because Discard deletes whatever m_Created
  // names.
  m_Created = target;
  m_Open = true;
  wavePath = target;
  return 0;
}

bool CConversionOutput::Write(const void* bytes, int64_t count) {
  if (!m_Open || !m_pWork->GetFileIO()) return false;
  // An empty chunk counts as written; a short write does not.
  if (count <= 0) return true;
  return m_pWork->GetFileIO()->Write(bytes, count) == count;
}

int CConversionOutput::Finish() {
  if (!m_Open) return WAVERR_CANNOTWRITE;
  CFileWaveIO* io = m_pWork->GetFileIO();
  // The chunk headers get their final sizes here, which needs the file still open, so Close comes
  // after.
  int rc = io ? io->AscendChunks(MMIO_DIRTY) : WAVERR_CANNOTWRITE;
  m_pWork->Close();
  m_Open = false;
  // m_Open is already false, so Discard skips a second Close and just deletes the file, whose name
  // is still in m_Created.
  if (rc != 0) {
    Discard();
    return WAVERR_CANNOTWRITE;
  }
  // Forgetting the name is what keeps the file: the destructor's Discard then finds nothing to
  // remove.
  m_Created.clear();
  return 0;
}

void CConversionOutput::Discard() {
  if (m_Open) {
    m_pWork->Close();
    m_Open = false;
  }
  if (!m_Created.empty()) {
    std::error_code ec;
    fs::remove(m_Created, ec);
    m_Created.clear();
  }
}

WAVEFORMATEX PcmFormat(int channels, int sampleRate, int bits) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(sampleRate);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  // 12-bit stereo gives 2 x 2 = 4 bytes per frame, and at 44100 Hz 176400 bytes per second.
  f.nBlockAlign = static_cast<uint16_t>(channels * BytesPerSample(bits));
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  f.cbSize = 18;
  return f;
}

void ReportConversionProgress(int progressBase, uint64_t done, uint64_t total) {
  int percent = 0;
  // Capped at 100, since a stream may deliver more than its announced total. With base 2 and 50 of
  // 200 bytes done the position is 225.
  if (total > 0) percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  platform::SetProgressPos(100 * progressBase + percent);
}

std::string EncoderTempName(const std::string& destination, bool keepExtension) {
  std::error_code ec;
  const fs::path path(destination);
  const std::string extension = keepExtension ? path.extension().string() : std::string();
  const std::string stem = destination.substr(0, destination.size() - extension.size());
  // Tries the numbers 1 to 9999; without keepExtension "song.mp3" gives "song.mp3.vxpart1".
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem + ".vxpart" + std::to_string(n) + extension;
    if (!fs::exists(name, ec)) return name;
  }
  return {};
}

// m_Destination is declared before m_Temp and so is initialized first; the temporary name must be
// built from the member, as the parameter has been moved from.
CEncoderTempFile::CEncoderTempFile(std::string destination, bool keepExtension)
    : m_Destination(std::move(destination)), m_Temp(EncoderTempName(m_Destination, keepExtension)) {}

bool CEncoderTempFile::Commit() {
  if (m_Temp.empty()) return false;
  // Done before the rename, while the file still has its temporary name, so the destination is not
  // replaced first and adjusted later.
  platform::SetSavedFileMode(m_Temp, m_Destination);
  std::error_code ec;
  fs::rename(m_Temp, m_Destination, ec);
  if (ec) {
    m_CommitError = ec.value();
    Discard();
    return false;
  }
  m_Temp.clear();
  return true;
}

void CEncoderTempFile::Discard() {
  if (m_Temp.empty()) return;
  std::error_code ec;
  fs::remove(m_Temp, ec);
  m_Temp.clear();
}

int FinishEncoderFile(CEncoderTempFile& temp, WaveCopyResult copied, bool closed) {
  // The order of the tests matters: Commit runs only after a complete copy and a successful close.
  if (copied == WaveCopyResult::kDone && closed && temp.Commit()) return 0;
  temp.Discard();
  // kDone here means that the close or the rename failed. A read failure or Cancel shows no
  // message from this function.
  if (copied == WaveCopyResult::kWriteFailed || copied == WaveCopyResult::kDone) {
    platform::AfxMessageBox(platform::LoadFormatString1(kCodecWriteFailed, temp.Destination()),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return -1;
}

WaveCopyResult PumpedCopy(size_t chunkBytes, const SampleReader& read, const SampleWriter& write,
                          const std::function<void(uint64_t)>& progress, uint64_t* copied) {
  std::vector<uint8_t> buffer(chunkBytes);
  uint64_t done = 0;
  uint64_t lastUpdate = 0;
  bool first = true;
  WaveCopyResult result = WaveCopyResult::kDone;
  for (;;) {
    const int64_t n = read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n < 0) {
      result = WaveCopyResult::kReadFailed;
      break;
    }
    if (n == 0) break;
    if (!write(buffer.data(), n)) {
      result = WaveCopyResult::kWriteFailed;
      break;
    }
    done += static_cast<uint64_t>(n);
    const uint64_t now = platform::GetTickCount64();
    // `first` forces an update after the first chunk, whatever the tick count is.
    if (first || now - lastUpdate >= 200) {
      first = false;
      lastUpdate = now;
      if (progress) progress(done);
      PumpMessages();
    }
    // Tested after the message pump, which is where a click on Cancel can arrive. An abort seen
    // after the last chunk still ends as kCancelled.
    if (g_Abort) {
      result = WaveCopyResult::kCancelled;
      break;
    }
  }
  if (copied) *copied = done;
  return result;
}

WaveCopyResult CopyWaveSamples(CWaveBuffer& source, size_t chunkBytes, const SampleWriter& write) {
  const int64_t total = source.GetDataSize();
  platform::BeginStatusProgress(0, 1000);
  const WaveCopyResult result = PumpedCopy(
      chunkBytes, [&](uint8_t* bytes, int64_t n) { return source.ReadBytes(n, bytes); }, write,
      [total](uint64_t done) {
        // Progress runs in thousandths: 250 of 1000 bytes gives 250. An empty source stays at 0
        // and avoids the division.
        platform::UpdateStatusProgress(
            total > 0 ? static_cast<int>(std::min<uint64_t>(done * 1000 / static_cast<uint64_t>(total), 1000)) : 0);
      });
  platform::EndBusy();
  return result;
}

int DecodeIntoOutput(CConversionOutput& output, size_t chunkBytes, const SampleReader& read, uint64_t totalBytes,
                     int progressBase) {
  // Serves twice: the writer counts with it to enforce the size limit before each write, and
  // PumpedCopy stores its own total in it at the end.
  uint64_t written = 0;
  const WaveCopyResult result = PumpedCopy(
      chunkBytes, read,
      [&](const uint8_t* bytes, int64_t n) {
        // A wave file counts its data in 32 bits; a longer stream cannot be held in one.
        if (written + static_cast<uint64_t>(n) > 0xFFFFFFFFull - 4096) return false;
        written += static_cast<uint64_t>(n);
        return output.Write(bytes, n);
      },
      [&](uint64_t done) { ReportConversionProgress(progressBase, done, totalBytes); }, &written);
  // The unfinished file is left to the caller's `output`, whose Discard removes it.
  if (result != WaveCopyResult::kDone) return -1;
  // Passing the real byte count as both values shows 100 percent even when the total was unknown
  // or estimated too high.
  ReportConversionProgress(progressBase, written, written);
  return output.Finish() == 0 ? 0 : -1;
}
