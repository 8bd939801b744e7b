/*
 * Supplies the text formatting, the choice of drive backend and the wave file check that the
 * burners share. One process-wide backend pointer sits behind a mutex: GetBurnerBackend fills it
 * on first use and SetBurnerBackendForTests swaps it. LocateCdAudio finds a track's sample bytes
 * and answers with a BurnError.
 */
#include "cd/BurnerBackend.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "cd/LibburnBackend.h"
#include "wave/WaveIO.h"
#include "wave/Riff.h"

namespace cd {

const char* BurnExceptionMeaning(long exception) {
  switch (exception) {
    case kBurnOk: return "success";
    case kBurnFailed: return "the call failed";
    case kBurnNoSuchDrive: return "no such drive, or it cannot be opened";
    case kBurnNotReady: return "no medium, or the unit is not ready";
    case kBurnNotSupported: return "not supported by the drive and medium";
    case kBurnCancelled: return "cancelled";
    case kBurnBadInput: return "a track file cannot be read or is not CD audio";
    case kBurnWriteFailed: return "the write failed";
    case kBurnNotOpen: return "the device is not open";
    case kBurnNoSpace: return "not enough space on the medium";
    case kBurnDriveBusy: return "the drive is used by another program";
    default: return "unknown";
  }
}

// Formats twice: the first pass measures, the second writes. The first uses up its argument list,
// so the second needs the copy. For "%d" with 150, n is 3, the buffer gets 4 bytes to hold the
// ending zero, and the string is cut back to 3.
std::string BurnFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

std::string BurnError::Describe() const {
  return BurnFormat("exception %ld, status %ld, text '%s'", exception, status, text.c_str());
}

namespace {
std::mutex& BackendLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<IBurnerBackend>& Installed() {
  static std::shared_ptr<IBurnerBackend> backend;
  return backend;
}
}  // namespace

// The lock covers only the lookup. The reference does not own the backend, so whoever swaps it
// must hold the returned old pointer while a caller still uses it.
IBurnerBackend& GetBurnerBackend() {
  std::lock_guard<std::mutex> guard(BackendLock());
  auto& backend = Installed();
  if (!backend) backend = std::make_shared<LibburnBackend>();
  return *backend;
}

std::shared_ptr<IBurnerBackend> SetBurnerBackendForTests(std::shared_ptr<IBurnerBackend> backend) {
  std::lock_guard<std::mutex> guard(BackendLock());
  auto previous = std::move(Installed());
  Installed() = std::move(backend);
  return previous;
}

BurnError LocateCdAudio(const std::string& wavePath, WaveDataRange& range) {
  std::unique_ptr<wave::RiffFile> handle;
  wave::MMCKINFO riff, data;
  WAVEFORMATEX format;
  if (CWaveIO::OpenWaveFile(wavePath, &riff, handle, &data, &format) != 0)
    return BurnError::Make(kBurnBadInput, "Cannot read the wave file " + wavePath);
  CWaveIO::CloseWaveFile(handle);
  if (format.wFormatTag != 1 || format.nChannels != 2 || format.nSamplesPerSec != 44100 || format.wBitsPerSample != 16)
    return BurnError::Make(kBurnBadInput, "Not 44,100 Hz 16-bit stereo PCM: " + wavePath);
  std::error_code ec;
  const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(wavePath, ec));
  if (ec) return BurnError::Make(kBurnBadInput, "Cannot read the wave file " + wavePath);
  range.offset = data.dwDataOffset;
  // A data chunk that claims more than the file holds is cut to what is there.
  range.bytes = std::min<int64_t>(data.cksize, fileSize - range.offset);
  // Keeps whole stereo samples of 4 bytes. With data at offset 44 of a 1,002-byte file and a chunk
  // claiming 2,000, 958 bytes remain and 956 are kept.
  range.bytes -= range.bytes % 4;
  // A data offset past the end of the file ends up here as an empty range, still reported as
  // success.
  if (range.bytes < 0) range.bytes = 0;
  return {};
}

}  // namespace cd
