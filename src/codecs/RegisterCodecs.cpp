#include "codecs/RegisterCodecs.h"

#include "codecs/CodecInterface.h"
#include "codecs/ConverterInterface.h"
#include "codecs/EncoderInterface.h"
#include "codecs/FlacWaveIO.h"

namespace {

// The shared converter table writes the path its caller chose; the caller has already made it
// unique and writable, so the conversion keeps it.
template <typename Convert>
WaveConverter Wrap(Convert convert) {
  return [convert](CWaveBuffer* work, const std::string& wavePath, const std::string& sourcePath) {
    std::string path = wavePath;
    return convert(path, work, sourcePath, 0);
  };
}

}  // namespace

void RegisterCodecs() {
  CodecMakers& makers = CodecFactory();
  makers.makeFlac = [] { return std::unique_ptr<CFileWaveIO>(new CFlacWaveIO()); };

  WaveConverters& converters = Converters();
  converters.flac = Wrap(ConvertFlacToWave);

  EncoderFunctions& encoders = Encoders();
  encoders.encodeFlac = [](const std::string& source, const std::string& output, int level) {
    return EncodeFlacFile(nullptr, source, output, level);
  };
}
