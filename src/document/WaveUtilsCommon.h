#pragma once
// What every edit-engine operation shares: the standard messages, frame alignment, opening sources,
// creating outputs in the reuse mode, and pacing of progress reports. Internal to the document
// library.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/WinTypes.h"
#include "platform/WorkingCopies.h"
#include "wave/WaveFileUtils.h"
#include "wave/WaveFormat.h"

class CWaveBuffer;

namespace waveutils {

// CWaveBuffer::Create modes: always a new file; reuse an existing file of the same format from the
// start of its data (a missing one is created).
inline constexpr int kCreateNew = 1;
inline constexpr int kCreateReuse = 2;
// Every working buffer of the engine: history and block in samples.
inline constexpr int32_t kHistorySamples = 4096;
inline constexpr int32_t kBlockSamples = 4096;
// Raw copies move at most this many bytes per step.
inline constexpr int64_t kRawStep = 4096;

// 32814 (error icon) naming the file the user knows: `savedAs` when `path`, the file written, is a
// working copy that was to replace it, else `path`; then the system's cause (`error`, 0: none
// known) and, where known, the room the whole file needed (`neededBytes`, negative: not known).
void ShowWriteError(const std::string& path, int error, int64_t neededBytes = -1, const std::string& savedAs = {});
// 32815 with the source's path (error icon).
void ShowReadError(const std::string& path);
// 32915 (exclamation icon).
void ShowSeekError();
// 443; the crossfade shows it with the error icon.
void ShowFormatsDiffer(unsigned icon = platform::MB_ICONEXCLAMATION);
// 126 (exclamation icon).
void ShowNoMemory();
// The box without caption of the size checks ("Array size does not match file size" ...).
void ShowPlainWarning(const char* text);

inline int64_t AlignDown(int64_t position, int blockAlign) {
  const int64_t a = blockAlign > 0 ? blockAlign : 1;
  return position < 0 ? 0 : position / a * a;
}
// A range of a file's data: end 0 (or past the data) means the data's end; both ends are rounded
// down to frames and the start never lies after the end.
inline void ClampRange(int64_t& start, int64_t& end, int64_t dataSize, int blockAlign) {
  if (end == 0 || end > dataSize) end = dataSize;
  end = AlignDown(end, blockAlign);
  start = AlignDown(start, blockAlign);
  if (start > end) start = end;
}
inline int BytesPerSample(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : (f.wBitsPerSample + 7) / 8;
}
// Same samples on disk: tag, channels, rate and word length.
bool SameSampleFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b);

// Opens a file the operation only reads: read-only, so that a write-protected recording can be
// read; a FastEdit buffer opens its cut list as it always does. 0 or a wave error code.
int OpenSource(CWaveBuffer& buffer, const std::string& path);
// Opens the caller's buffer on its own path when its file is not open.
int EnsureSourceOpen(CWaveBuffer& buffer);

// Creates or reopens an output (mode as above). An existing file whose samples differ from
// `format` in any way (word length included) is refused with 104 and left untouched.
int CreateOutput(CWaveBuffer& output, const WAVEFORMATEX& format, const std::string& path, int mode = kCreateReuse,
                 bool broadcastWave = false);

// CreateOutput for the mixing operations: an output of another format shows 443, any other failure
// 32814 (naming `savedAs` as ShowWriteError does). False after the message.
bool CreateMixOutput(CWaveBuffer& output, const WAVEFORMATEX& format, const std::string& path,
                     const std::string& savedAs = {});

// Closes a buffer when the scope ends, whatever path the operation leaves by.
class CloseOnExit {
 public:
  explicit CloseOnExit(CWaveBuffer& buffer) : m_buffer(buffer) {}
  ~CloseOnExit();
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  CWaveBuffer& m_buffer;
};

// True at most once per period; the first call is due at once, so a Cancel pressed before the
// work starts is seen after the first block.
class Pacer {
 public:
  explicit Pacer(int milliseconds) : m_period(milliseconds) {}
  bool Due() {
    const auto now = std::chrono::steady_clock::now();
    if (m_started && now - m_last < m_period) return false;
    m_started = true;
    m_last = now;
    return true;
  }

 private:
  std::chrono::milliseconds m_period;
  std::chrono::steady_clock::time_point m_last{};
  bool m_started = false;
};

using wavefiles::MakeSiblingTempName;
using wavefiles::RemoveQuietly;
// Renames `temp` over `target`; 0, or the system's error (temp removed).
int ReplaceFile(const std::string& temp, const std::string& target);
// Changes `target` through a copy of it made beside it: `write` changes the copy (it gets the copy's
// path and tells its own failures), and the copy is renamed over `target` only when `write` succeeded,
// so a failure at any point leaves `target` as it was and no copy behind. A copy that cannot be made
// or put in place is told here, naming `target` and the system's cause. False after a failure.
bool WriteThroughCopy(const std::string& target, const std::function<bool(const std::string& copy)>& write);

}  // namespace waveutils
