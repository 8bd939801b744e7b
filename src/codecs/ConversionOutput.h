#pragma once
// The wave file a conversion writes, and the rules every conversion shares: an existing file is
// never replaced (the conversion takes a numbered unique name beside it), a folder where the file
// cannot be created sends it to the temporary folder, and a conversion that fails or is cancelled
// removes what it created, never anything else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "wave/WaveFormat.h"

class CWaveBuffer;
class CFileWaveIO;

class CConversionOutput {
 public:
  explicit CConversionOutput(CWaveBuffer* work) : m_pWork(work) {}
  ~CConversionOutput() { Discard(); }
  CConversionOutput(const CConversionOutput&) = delete;
  CConversionOutput& operator=(const CConversionOutput&) = delete;

  // Creates the file; `wavePath` becomes the path actually created. 0 or a wave error code. A
  // time reference of 0 or more makes a Broadcast Wave file that starts at that sample frame.
  int Create(const WAVEFORMATEX& format, std::string& wavePath, int64_t timeReference = -1);
  // Appends raw sample bytes; false when fewer were written (a full disk).
  bool Write(const void* bytes, int64_t count);
  // Writes the final sizes and closes; the file is kept. 0 or 108.
  int Finish();
  // Closes and removes the file when it was created and not finished.
  void Discard();

 private:
  CWaveBuffer* m_pWork;
  std::string m_Created;
  bool m_Open = false;
};

// The bytes of one sample of `bits` (1 for 1..8, 2 for 9..16, 3 for 17..24, 4 above).
inline int BytesPerSample(int bits) { return (bits + 7) / 8; }

// The PCM format of a decoded stream: block align from whole bytes per sample, so that 12- and
// 20-bit samples (left-justified in 2 and 3 bytes) are framed as they are stored.
WAVEFORMATEX PcmFormat(int channels, int sampleRate, int bits);

// Moves the application's progress dialog to 100 x base + percent of done / total (total 0: the
// length is unknown and the position stays at the base).
void ReportConversionProgress(int progressBase, uint64_t done, uint64_t total);

// The temporary name an encoder writes beside `destination` before it renames the finished file
// over it; empty when none is free.
std::string EncoderTempName(const std::string& destination);

// How copying a wave file's samples into an encoder ended.
enum class WaveCopyResult { kDone, kReadFailed, kWriteFailed, kCancelled };

// Reads the samples of `source` (open for reading) in chunks of `chunkBytes` and hands each to
// `write` (false: fewer bytes written), with status-bar progress and message pumping every 200 ms;
// g_Abort cancels. The busy state ends however the copy ends.
WaveCopyResult CopyWaveSamples(CWaveBuffer& source, size_t chunkBytes,
                               const std::function<bool(const uint8_t*, int64_t)>& write);
