// Compressed sound files from any source must open, read and seek, or be refused, without a fault.
// The first byte picks the reader (FLAC, Ogg Vorbis, MP3, WMA, a compressed wave format); the rest
// is the file. Reads are bounded so that one input cannot run for long.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInputFile.h"
#include "codecs/FfmpegAudio.h"
#include "codecs/FlacWaveIO.h"
#include "codecs/Mp3FileIO.h"
#include "codecs/OggWaveIO.h"
#include "codecs/WmaFiles.h"

namespace {

constexpr int64_t kReadLimit = 1 << 20;

// Reads up to the limit in odd-sized pieces (pieces cross frame edges).
template <class Reader>
void ReadSome(Reader& reader) {
  std::vector<uint8_t> buffer(4099);
  for (int64_t total = 0; total < kReadLimit;) {
    const int64_t n = reader.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
    if (n <= 0) break;
    if (n > static_cast<int64_t>(buffer.size())) __builtin_trap();
    total += n;
  }
}

template <class Reader>
void ReadAndSeek(Reader& reader) {
  ReadSome(reader);
  reader.Seek(0, 0);
  std::vector<uint8_t> buffer(1001);
  reader.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
  reader.Seek(4 * 1152, 1);
  reader.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
  reader.Seek(1 << 30, 0);
  reader.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
}

template <class FileObject>
void FileObjectCase(const std::string& path) {
  FileObject io;
  if (io.Open(path, true) != 0) return;
  ReadAndSeek(io);
  io.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kExtensions[] = {".flac", ".ogg", ".mp3", ".wma", ".wav"};
  const int kind = data[0] % 5;
  const std::string* file = WriteFuzzInput("vx_codec_files_fuzz", kExtensions[kind], data + 1, size - 1);
  if (!file) return 0;
  switch (kind) {
    case 0: FileObjectCase<CFlacWaveIO>(*file); break;
    case 1: FileObjectCase<COggWaveIO>(*file); break;
    case 2: FileObjectCase<CMp3FileIO>(*file); break;
    case 3: {
      CFfmpegWmaReader reader;
      WAVEFORMATEX format;
      uint32_t total = 0;
      if (reader.Open(*file, &format, &total) == 0) ReadAndSeek(reader);
      reader.Close();
      break;
    }
    default: {
      // The reader of compressed wave formats: the wave demuxer over the data chunk.
      CFfmpegAudioDecoder decoder;
      if (decoder.Open(*file, false, "wav") == CFfmpegAudioDecoder::kOk) ReadSome(decoder);
      break;
    }
  }
  return 0;
}
