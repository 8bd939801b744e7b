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
// over it; empty when none is free. With `keepExtension` the number goes before the file name's
// extension ("song.vxpart1.mp3"), for programs that choose their format by the extension.
std::string EncoderTempName(const std::string& destination, bool keepExtension = false);

// The file an encoder writes: a free temporary name beside the destination, renamed over the
// destination by Commit only once the whole file is written and closed, removed in every other
// case, so that an existing destination survives a failure, a full disk or Cancel byte for byte.
class CEncoderTempFile {
 public:
  explicit CEncoderTempFile(std::string destination, bool keepExtension = false);
  ~CEncoderTempFile() { Discard(); }
  CEncoderTempFile(const CEncoderTempFile&) = delete;
  CEncoderTempFile& operator=(const CEncoderTempFile&) = delete;

  // False when no temporary name was free (nothing can be written).
  bool Valid() const { return !m_Temp.empty(); }
  const std::string& Path() const { return m_Temp; }
  const std::string& Destination() const { return m_Destination; }
  // Renames the finished file over the destination; false (and the file removed) when it cannot.
  bool Commit();
  void Discard();
  // The system's error of the last Commit that failed (0: none).
  int CommitError() const { return m_CommitError; }

 private:
  std::string m_Destination, m_Temp;
  int m_CommitError = 0;
};

// How copying samples into an encoder or a wave file ended.
enum class WaveCopyResult { kDone, kReadFailed, kWriteFailed, kCancelled };

// Ends an encode that wrote `temp`: renames it over the destination when the copy ended kDone and
// the encoder closed its file (`closed`), else removes it; a write error (or a failed rename) shows
// that the file could not be written. 0, or -1 with the destination as it was.
int FinishEncoderFile(CEncoderTempFile& temp, WaveCopyResult copied, bool closed);

using SampleReader = std::function<int64_t(uint8_t*, int64_t)>;
using SampleWriter = std::function<bool(const uint8_t*, int64_t)>;

// Hands what `read` delivers (up to `chunkBytes` per call; 0 at the end, negative on failure) to
// `write` (false: fewer bytes written). `progress` gets the bytes copied so far after the first
// chunk and then every 200 ms, each time followed by a message pump; g_Abort cancels. `copied`
// receives the bytes copied.
WaveCopyResult PumpedCopy(size_t chunkBytes, const SampleReader& read, const SampleWriter& write,
                          const std::function<void(uint64_t)>& progress, uint64_t* copied = nullptr);

// Reads the samples of `source` (open for reading) in chunks of `chunkBytes` and hands each to
// `write`, with status-bar progress (see PumpedCopy). The busy state ends however the copy ends.
WaveCopyResult CopyWaveSamples(CWaveBuffer& source, size_t chunkBytes, const SampleWriter& write);

// Decodes what `read` delivers into `output` (created) with the conversion's progress (100 x base
// + percent of `totalBytes`, 0 when unknown) and finishes the file. 0, or -1 when reading, writing
// or the 4 GB size limit of a wave file failed, or on Cancel; the caller's output then removes what
// it created.
int DecodeIntoOutput(CConversionOutput& output, size_t chunkBytes, const SampleReader& read, uint64_t totalBytes,
                     int progressBase);
