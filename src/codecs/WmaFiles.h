#pragma once
// Windows Media audio through FFmpeg: the in-place reader of the wave buffer, the conversion to
// wave, the file information, and compressed wave formats decoded to PCM.
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/FfmpegAudio.h"
#include "wave/CodecInterface.h"

class CWaveBuffer;

// Reads a WMA file as 16-bit PCM bytes; its length is counted by decoding at Open, so that the
// wave buffer's data size is the real one.
class CFfmpegWmaReader : public IWmaReader {
 public:
  // 0; 5 for a file protected by digital rights management; 1 otherwise (292 shown for a file
  // with more than one stream).
  int Open(const std::string& path, WAVEFORMATEX* format, uint32_t* totalBytes) override;
  int64_t Read(void* destination, int64_t bytes) override;
  int64_t Seek(int64_t offset, int origin) override;
  void Close() override { m_Decoder.Close(); }

 private:
  CFfmpegAudioDecoder m_Decoder;
  int64_t m_TotalFrames = 0;
};

// 0, 1, or 5 (kWmaProtected) for a protected file. `wavePath` becomes the path written.
int ConvertWmaToWave(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath, int progressBase);

// File information of a WMA file; the status of the open (5: protected).
int GetWmaFileInfo(CWaveBuffer* buffer, const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate,
                   int* bitsPerSample, int* blockAlign, double* seconds);

// A wave file whose format tag is not PCM, decoded to 16-bit PCM. 0, 103 when the source cannot
// be read, or -1 (nothing left behind).
int DecompressWaveFile(std::string& wavePath, CWaveBuffer* work, const std::string& sourcePath);
