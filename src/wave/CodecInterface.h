#pragma once
// The compressed-format readers and writers the wave buffer makes by file type, and the Windows
// Media reader it holds for ".wma" files. The codecs library installs the makers at start-up;
// without them those file types cannot be opened (104) or created (108).
//
// The MP3, Ogg Vorbis and FLAC objects implement CFileWaveIO. Operations they cannot do answer 104
// ("this kind of file cannot do that"), never 0: UpdateHeader and AddBextChunk included.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "wave/FileWaveIO.h"

class CWaveBuffer;

// Decodes a Windows Media file to PCM bytes.
class IWmaReader {
 public:
  virtual ~IWmaReader() = default;
  // Opens for uncompressed output: fills the format and the total bytes of PCM. 0 or a wave code.
  virtual int Open(const std::string& path, WAVEFORMATEX* format, uint32_t* totalBytes) = 0;
  // Decoded bytes; what is left of the last decoded packet is kept for the next call.
  virtual int64_t Read(void* destination, int64_t bytes) = 0;
  // Moves to a byte offset of the decoded data (origin 0 from the start, 1 from the current
  // position); the new position, or -1 when the reader cannot move there.
  virtual int64_t Seek(int64_t /*offset*/, int /*origin*/) { return -1; }
  virtual void Close() = 0;
};

struct CodecMakers {
  std::function<std::unique_ptr<CFileWaveIO>()> makeMp3;   // CMp3FileIO
  std::function<std::unique_ptr<CFileWaveIO>()> makeOgg;   // COggWaveIO
  std::function<std::unique_ptr<CFileWaveIO>()> makeFlac;  // CFlacWaveIO
  std::function<std::unique_ptr<IWmaReader>()> makeWma;
  // GetWmaFileInfo: 0, 5 for a protected file, or another code.
  std::function<int(CWaveBuffer* buffer, const std::string& path, uint32_t* dataBytes, int* channels, int* sampleRate,
                    int* bitsPerSample, int* blockAlign, double* seconds)>
      getWmaFileInfo;
};

inline CodecMakers& CodecFactory() {
  static CodecMakers makers;
  return makers;
}
