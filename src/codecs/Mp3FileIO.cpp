#include "codecs/Mp3FileIO.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "codecs/ConversionOutput.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Tick.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kPartFailed = 851;
constexpr unsigned kPartsMade = 852;
constexpr int kNoMpegAudio = 113;

bool SameStream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
  return a.syncKind == b.syncKind && a.id == b.id && a.layerCode == b.layerCode &&
         a.sampleRateIndex == b.sampleRateIndex && (a.mode == 3) == (b.mode == 3);
}

int FrameBytes(const MpegFrameHeader& h, int length) { return length + (h.padding ? (h.layerCode == 3 ? 4 : 1) : 0); }

// Where a Xing/Info tag starts in a layer III frame; 0 when there is none.
size_t XingTagOffset(const uint8_t* frame, size_t length, const MpegFrameHeader& h) {
  if (h.layerCode != 1) return 0;
  const size_t side = h.id == 1 ? (h.mode == 3 ? 17 : 32) : (h.mode == 3 ? 9 : 17);
  for (size_t at : {4 + side, 6 + side}) {
    if (at + 4 <= length && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0))
      return at;
  }
  return 0;
}

// A Xing/Info or VBRI frame describes a stream; it holds no audio.
bool IsInfoFrame(const uint8_t* frame, size_t length, const MpegFrameHeader& h) {
  if (XingTagOffset(frame, length, h) != 0) return true;
  return h.layerCode == 1 && length >= 40 && std::memcmp(frame + 36, "VBRI", 4) == 0;
}

// The layer III decoder's own delay: the synthesis filterbank and the overlap of the MDCT put the
// first sample of the signal 529 samples into the decoded stream.
constexpr int64_t kDecoderDelay = 529;

// The encoder's delay and padding (samples per channel) from the LAME tag that follows a Xing/Info
// tag: 12 bits each, 21 bytes into the tag, after its version string. False without one.
bool ReadGaplessTag(const uint8_t* frame, size_t length, const MpegFrameHeader& h, int* delay, int* padding) {
  size_t at = XingTagOffset(frame, length, h);
  if (at == 0 || at + 8 > length) return false;
  const uint32_t flags = (uint32_t{frame[at + 4]} << 24) | (uint32_t{frame[at + 5]} << 16) |
                         (uint32_t{frame[at + 6]} << 8) | frame[at + 7];
  at += 8;
  if (flags & 1) at += 4;    // frame count
  if (flags & 2) at += 4;    // byte count
  if (flags & 4) at += 100;  // seek table
  if (flags & 8) at += 4;    // quality
  if (at + 24 > length) return false;
  // The encoders that write this tag: LAME, and FFmpeg's muxer in its place.
  const uint8_t* tag = frame + at;
  if (std::memcmp(tag, "LAME", 4) != 0 && std::memcmp(tag, "Lavf", 4) != 0 && std::memcmp(tag, "Lavc", 4) != 0 &&
      std::memcmp(tag, "L3.99", 5) != 0) {
    return false;
  }
  *delay = (tag[21] << 4) | (tag[22] >> 4);
  *padding = ((tag[22] & 0x0F) << 8) | tag[23];
  return true;
}

// Reads the file in large windows for the frame scan.
class ScanWindow {
 public:
  ScanWindow(FILE* file, uint64_t fileSize) : m_File(file), m_Size(fileSize) {}
  // Bytes available from `pos` (at least `need` unless the file ends first); null on a read error.
  const uint8_t* At(uint64_t pos, size_t need, size_t* available) {
    const uint64_t end = m_Start + m_Bytes.size();
    // Refill unless the window holds what is asked, or everything from `pos` to the end of the file.
    if (!m_Filled || pos < m_Start || pos > end || (pos + need > end && end < m_Size)) {
      m_Filled = true;
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(need, 1 << 20), m_Size - std::min(pos, m_Size)));
      m_Bytes.resize(want);
      if (fseeko(m_File, static_cast<off_t>(pos), SEEK_SET) != 0) return nullptr;
      m_Bytes.resize(std::fread(m_Bytes.data(), 1, want, m_File));
      m_Start = pos;
    }
    *available = static_cast<size_t>(m_Start + m_Bytes.size() - pos);
    return m_Bytes.data() + (pos - m_Start);
  }

 private:
  FILE* m_File;
  uint64_t m_Size;
  uint64_t m_Start = 0;
  bool m_Filled = false;
  std::vector<uint8_t> m_Bytes;
};

}  // namespace

uint64_t Id3v2TagSize(const uint8_t* h) {
  if (std::memcmp(h, "ID3", 3) != 0 || h[3] < 2 || h[3] > 4 || h[4] == 0xFF) return 0;
  if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
  const uint64_t size = (uint64_t{h[6]} << 21) | (uint64_t{h[7]} << 14) | (uint64_t{h[8]} << 7) | h[9];
  const bool footer = h[3] == 4 && (h[5] & 0x10);
  return 10 + size + (footer ? 10 : 0);
}

CMp3FileIO::CMp3FileIO() { m_Format = WAVEFORMATEX(); }

CMp3FileIO::~CMp3FileIO() { CloseFile(); }

void CMp3FileIO::CloseFile() {
  if (m_File) std::fclose(m_File);
  m_File = nullptr;
  m_bOpened = false;
  m_ReadError = false;
  m_Frames.clear();
  m_Carry.clear();
  m_CarryPos = 0;
  m_NextFrame = 0;
  m_Position = 0;
  m_SkipBytes = 0;
  m_DataBytes = 0;
}

int CMp3FileIO::Close() {
  std::lock_guard lock(m_Lock);
  CloseFile();
  return 0;
}

int CMp3FileIO::Open(const std::string& path, bool readOnly) {
  if (!readOnly) return WAVERR_CANNOTWRITE;
  std::lock_guard lock(m_Lock);
  CloseFile();
  m_Decoder.Reset();
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return kNoMpegAudio;
  m_File = ::fdopen(fd, "rb");
  if (!m_File) {
    ::close(fd);
    return kNoMpegAudio;
  }
  std::error_code ec;
  m_FileSize = fs::file_size(path, ec);
  if (ec) {
    CloseFile();
    return kNoMpegAudio;
  }
  ScanWindow window(m_File, m_FileSize);
  // Tags first: a false sync inside one (cover art) must not be taken for the stream.
  uint64_t pos = 0;
  for (int tags = 0; tags < 16; ++tags) {
    size_t available = 0;
    const uint8_t* b = window.At(pos, 10, &available);
    if (!b || available < 10) break;
    const uint64_t size = Id3v2TagSize(b);
    if (size == 0) break;
    pos += size;
  }
  // The first frame is one whose successor (when the file has room for it) is a frame of the
  // same stream.
  bool found = false;
  for (; pos + 4 <= m_FileSize; ++pos) {
    size_t available = 0;
    const uint8_t* b = window.At(pos, 16384, &available);
    if (!b) break;
    if (available < 4 || !IsMpegSync(b)) continue;
    MpegFrameHeader h;
    const int length = ParseMpegHeader(b, available, &h);
    if (length <= 0) continue;
    const uint64_t next = pos + static_cast<uint64_t>(FrameBytes(h, length));
    if (next > m_FileSize) continue;
    if (next + 4 <= m_FileSize) {
      size_t nextAvailable = 0;
      const uint8_t* n = window.At(next, 16384, &nextAvailable);
      MpegFrameHeader nh;
      if (!n || nextAvailable < 4 || !IsMpegSync(n) || ParseMpegHeader(n, nextAvailable, &nh) <= 0 ||
          !SameStream(h, nh)) {
        continue;
      }
      b = window.At(pos, 16384, &available);
      if (!b) break;
    }
    m_Header = h;
    m_FirstLength = length;
    GetMpegFrameInfo(b, available, &h, &m_BitRate);
    found = true;
    break;
  }
  if (!found || !m_Decoder.Configure(m_Header, m_FirstLength, 0, 0, 24000)) {
    CloseFile();
    return kNoMpegAudio;
  }
  m_DataStart = pos;
  int delay = 0, padding = 0;
  bool gapless = false;
  {
    size_t available = 0;
    const uint8_t* b = window.At(pos, static_cast<size_t>(FrameBytes(m_Header, m_FirstLength)), &available);
    if (b) gapless = ReadGaplessTag(b, std::min<size_t>(available, static_cast<size_t>(FrameBytes(m_Header, m_FirstLength))),
                                    m_Header, &delay, &padding);
  }
  // Index every frame of the stream; bytes between frames (damage, trailing tags) are skipped.
  while (pos + 4 <= m_FileSize) {
    size_t available = 0;
    const uint8_t* b = window.At(pos, 8192, &available);
    if (!b || available < 4) break;
    if (IsMpegSync(b)) {
      MpegFrameHeader h;
      const int length = ParseMpegHeader(b, available, &h);
      if (length > 0 && SameStream(h, m_Header)) {
        const int bytes = FrameBytes(h, length);
        if (pos + static_cast<uint64_t>(bytes) > m_FileSize) break;  // a cut last frame
        const bool info = m_Frames.empty() && pos == m_DataStart &&
                          IsInfoFrame(b, std::min<size_t>(available, static_cast<size_t>(bytes)), h);
        if (!info) m_Frames.push_back({pos, static_cast<uint32_t>(bytes)});
        pos += static_cast<uint64_t>(bytes);
        continue;
      }
    }
    ++pos;
  }
  MpegOutputInfo out;
  m_Decoder.GetOutputInfo(&out);
  if (out.channels < 1 || out.sampleRate <= 0 || m_Decoder.OutputBytesPerFrame() <= 0) {
    CloseFile();
    return kNoMpegAudio;
  }
  m_FrameBytes = static_cast<uint32_t>(m_Decoder.OutputBytesPerFrame());
  m_Format = PcmFormat(out.channels, out.sampleRate, 16);
  const uint64_t decoded = static_cast<uint64_t>(m_Frames.size()) * m_FrameBytes;
  m_SkipBytes = 0;
  m_DataBytes = decoded;
  const int64_t frameBytes = m_Format.nBlockAlign;
  const int64_t samplesPerFrame = frameBytes > 0 ? m_FrameBytes / frameBytes : 0;
  const int64_t total = static_cast<int64_t>(m_Frames.size()) * samplesPerFrame;
  const int64_t skip = delay + kDecoderDelay;
  // The padding normally covers the decoder's delay; where it does not, the stream ends first.
  const int64_t kept = std::min(total - delay - padding, total - skip);
  // A tag that claims more than the stream holds is not believed.
  if (gapless && frameBytes > 0 && kept > 0) {
    m_SkipBytes = static_cast<uint64_t>(skip * frameBytes);
    m_DataBytes = static_cast<uint64_t>(kept * frameBytes);
  }
  m_bOpened = true;
  if (m_SkipBytes > 0 && SeekLocked(0) < 0) {
    CloseFile();
    return kNoMpegAudio;
  }
  return 0;
}

bool CMp3FileIO::DecodeFrame(size_t index, bool keep) {
  const Frame& f = m_Frames[index];
  m_Input.resize(f.length);
  if (fseeko(m_File, static_cast<off_t>(f.offset), SEEK_SET) != 0 ||
      std::fread(m_Input.data(), 1, f.length, m_File) != f.length) {
    m_ReadError = true;
    return false;
  }
  uint8_t output[MpegAudioDecoder::kMaxOutputBytes];
  const MpegDecodeResult r = m_Decoder.DecodeFrame(m_Input.data(), m_Input.size(), output);
  if (!keep) return true;
  // Every frame yields the same count, so that positions stay where the index puts them; a frame
  // the decoder cannot use becomes silence.
  m_Carry.assign(m_FrameBytes, 0);
  if (r.consumed > 0 && r.produced > 0)
    std::memcpy(m_Carry.data(), output, std::min<size_t>(static_cast<size_t>(r.produced), m_FrameBytes));
  m_CarryPos = 0;
  return true;
}

int64_t CMp3FileIO::Read(void* destination, int64_t bytes) {
  std::lock_guard lock(m_Lock);
  if (!m_bOpened || bytes < 0) return 0;
  // Nothing after the recording's end: the encoder's padding is not delivered.
  bytes = std::min<int64_t>(bytes, static_cast<int64_t>(m_DataBytes - std::min(m_Position, m_DataBytes)));
  uint8_t* out = static_cast<uint8_t*>(destination);
  int64_t delivered = 0;
  while (delivered < bytes) {
    if (m_CarryPos < m_Carry.size()) {
      const size_t n = std::min<size_t>(m_Carry.size() - m_CarryPos, static_cast<size_t>(bytes - delivered));
      std::memcpy(out + delivered, m_Carry.data() + m_CarryPos, n);
      m_CarryPos += n;
      delivered += static_cast<int64_t>(n);
      continue;
    }
    if (m_NextFrame >= m_Frames.size()) break;
    if (!DecodeFrame(m_NextFrame, true)) break;
    ++m_NextFrame;
  }
  m_Position += static_cast<uint64_t>(delivered);
  if (delivered == 0 && m_ReadError) return -1;
  return delivered;
}

int64_t CMp3FileIO::SeekLocked(int64_t target) {
  const uint64_t block = m_Format.nBlockAlign ? m_Format.nBlockAlign : 1;
  uint64_t t = std::min<uint64_t>(static_cast<uint64_t>(target), m_DataBytes);
  t -= t % block;
  // The decoded stream's byte offset: the recording starts after the delay.
  const uint64_t raw = t + m_SkipBytes;
  const size_t frame = static_cast<size_t>(raw / m_FrameBytes);
  m_Carry.clear();
  m_CarryPos = 0;
  m_ReadError = false;
  if (frame >= m_Frames.size()) {
    m_NextFrame = m_Frames.size();
    m_Position = m_DataBytes;
    return static_cast<int64_t>(m_Position);
  }
  // Layer III frames take the start of their data from earlier frames and overlap with the one
  // before; decoding enough of them first gives the samples that decoding from the start gives.
  size_t first = frame;
  uint64_t behind = 0;
  while (first > 0 && (frame - first < 2 || behind < 512 + m_Frames[frame].length) && frame - first < 64) {
    --first;
    behind += m_Frames[first].length;
  }
  m_Decoder.ResetStream();
  for (size_t i = first; i < frame; ++i) {
    if (!DecodeFrame(i, false)) return -1;
  }
  if (!DecodeFrame(frame, true)) return -1;
  m_NextFrame = frame + 1;
  m_CarryPos = static_cast<size_t>(raw % m_FrameBytes);
  m_Position = t;
  return static_cast<int64_t>(m_Position);
}

int64_t CMp3FileIO::Seek(int64_t offset, int origin) {
  std::lock_guard lock(m_Lock);
  if (!m_bOpened) return -1;
  const int64_t target = origin == 0 ? offset : static_cast<int64_t>(m_Position) + offset;
  if (target < 0) return -1;
  if (origin != 0 && offset == 0) return static_cast<int64_t>(m_Position);
  return SeekLocked(target);
}

int64_t CMp3FileIO::Tell() {
  std::lock_guard lock(m_Lock);
  return m_bOpened ? static_cast<int64_t>(m_Position) : -1;
}

uint32_t CMp3FileIO::GetDataSize() { return static_cast<uint32_t>(std::min<uint64_t>(GetDataBytes(), 0xFFFFFFFFu)); }

int CMp3FileIO::GetInfo(const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate, int* blockAlign,
                        int* bitsPerSample, void*, double* seconds, std::string*, bool* broadcastWave) {
  CMp3FileIO probe;
  if (probe.Open(path, true) != 0) return -1;
  const double length = static_cast<double>(probe.GetDataBytes()) / probe.m_Format.nAvgBytesPerSec;
  if (dataBytes) *dataBytes = static_cast<uint32_t>(std::min<uint64_t>(probe.m_FileSize, 0xFFFFFFFFu));
  if (channels) *channels = probe.m_Format.nChannels;
  if (sampleRate) *sampleRate = probe.m_BitRate;
  if (blockAlign) *blockAlign = probe.m_FirstLength;
  if (bitsPerSample) *bitsPerSample = 16;
  // The decoded length: every audio frame of the index times its samples (the Xing/Info frame
  // holds none), the length the file plays for.
  if (seconds) *seconds = length;
  if (broadcastWave) *broadcastWave = false;
  return 0;
}

// ---- conversion

int ConvertMp3ToWave(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath, int progressBase,
                     int64_t partBytes) {
  g_Abort = 0;
  if (!work) return -1;
  CMp3FileIO mp3;
  if (mp3.Open(sourcePath, true) != 0) return -1;
  WAVEFORMATEX format;
  mp3.GetFormat(&format);
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  // Finished parts are removed again when a later step fails.
  std::vector<std::string> parts;
  auto removeParts = [&parts] {
    std::error_code ec;
    for (const std::string& p : parts) fs::remove(p, ec);
  };
  uint64_t done = 0, partDone = 0;
  bool partFailed = false;
  const WaveCopyResult copied = PumpedCopy(
      16384, [&](uint8_t* bytes, int64_t n) { return mp3.Read(bytes, n); },
      [&](const uint8_t* bytes, int64_t n) {
        if (!output.Write(bytes, n)) return false;
        done += static_cast<uint64_t>(n);
        partDone += static_cast<uint64_t>(n);
        if (static_cast<int64_t>(partDone) <= partBytes) return true;
        // The part is full: it is finished and the next one starts where it ended.
        if (output.Finish() != 0) return false;
        if (parts.empty()) parts.push_back(wavePath);
        char name[64];
        std::snprintf(name, sizeof name, "_part%d.wav", static_cast<int>(parts.size()) + 1);
        std::string partPath = RemoveFileExtension(wavePath) + name;
        const int64_t frames = static_cast<int64_t>(done / format.nBlockAlign);
        if (output.Create(format, partPath, frames) != 0) {
          partFailed = true;
          return false;
        }
        parts.push_back(partPath);
        partDone = 0;
        return true;
      },
      [&](uint64_t bytes) { ReportConversionProgress(progressBase, bytes, mp3.GetDataBytes()); });
  if (copied != WaveCopyResult::kDone) {
    removeParts();
    if (partFailed) platform::AfxMessageBox(kPartFailed, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  ReportConversionProgress(progressBase, done, done);
  if (output.Finish() != 0) {
    removeParts();
    return -1;
  }
  if (parts.size() > 1) {
    char text[512];
    std::snprintf(text, sizeof text, platform::LoadString(kPartsMade).c_str(), static_cast<int>(parts.size()));
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONINFORMATION);
  }
  return 0;
}
