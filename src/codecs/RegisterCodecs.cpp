/*
 * Connects the codecs to the rest of the program by filling three tables of callables, which
 * CodecFactory, Converters and Encoders return by reference: makers of reader objects, converters
 * to wave, and encoders. Small lambdas adapt each codec function to the signature of its slot.
 * Install fills empty slots only, so a second call of RegisterCodecs changes nothing, and a
 * replacement has to be in place before the first call or be assigned to the slot directly.
 */
#include "codecs/RegisterCodecs.h"

#include <cstdlib>

#include "codecs/AiffToWave.h"
#include "codecs/CodecSetup.h"
#include "codecs/ConverterInterface.h"
#include "codecs/EncoderInterface.h"
#include "codecs/ExternalConverters.h"
#include "codecs/ExternalEncoders.h"
#include "codecs/FlacWaveIO.h"
#include "codecs/Id3Tags.h"
#include "codecs/Mp3Encoder.h"
#include "codecs/Mp3FileIO.h"
#include "codecs/OggWaveIO.h"
#include "codecs/TextExport.h"
#include "codecs/WaveEncoders.h"
#include "codecs/WmaFiles.h"
#include "wave/CodecInterface.h"
#include "wave/WaveBuffer.h"

namespace {

// The shared converter table writes the path its caller chose; the caller has already made it
// unique and writable, so the conversion keeps it.
template <typename Convert>
WaveConverter Wrap(Convert convert) {
  // The callable is captured by value because the returned converter outlives this call. The codec
  // functions take the path by reference and may change it; the change lands in the local copy and
  // is dropped. Progress starts from 0.
  return [convert](CWaveBuffer* work, const std::string& wavePath, const std::string& sourcePath) {
    std::string path = wavePath;
    return convert(path, work, sourcePath, 0);
  };
}

// Installs `value` unless the slot already holds one: an embedding program or a test that put
// its own maker there keeps it.
template <typename Slot, typename Value>
void Install(Slot& slot, Value value) {
  // Works for slot types that test false while empty, such as std::function or a pointer.
  if (!slot) slot = std::move(value);
}

}  // namespace

void RegisterCodecs() {
  CodecMakers& makers = CodecFactory();
  // The explicit unique_ptr to the base class fixes the lambda's return type. Each call makes a
  // new reader, so no two callers share a file position.
  Install(makers.makeMp3, [] { return std::unique_ptr<CFileWaveIO>(new CMp3FileIO()); });
  Install(makers.makeFlac, [] { return std::unique_ptr<CFileWaveIO>(new CFlacWaveIO()); });
  Install(makers.makeOgg, [] { return std::unique_ptr<CFileWaveIO>(new COggWaveIO()); });
  Install(makers.makeWma, [] { return std::unique_ptr<IWmaReader>(new CFfmpegWmaReader()); });
  Install(makers.getWmaFileInfo, GetWmaFileInfo);

  WaveConverters& converters = Converters();
  Install(converters.flac, Wrap(ConvertFlacToWave));
  // A lambda is needed although the argument order already fits: a default argument is lost when a
  // function is passed as a value, so partBytes can take its default of kMp3PartBytes only in a
  // direct call.
  Install(converters.mp3, Wrap([](std::string& wavePath, CWaveBuffer* work, const std::string& source, int base) {
            return ConvertMp3ToWave(wavePath, work, source, base);
          }));
  // ConvertOggToWave takes the work buffer before the path, so this puts the arguments into the
  // order that Wrap uses; the AIFF entry does the same.
  Install(converters.ogg, Wrap([](std::string& wavePath, CWaveBuffer* work, const std::string& source, int base) {
            return ConvertOggToWave(work, wavePath, source, base);
          }));

  Install(converters.aiff, Wrap([](std::string& wavePath, CWaveBuffer* work, const std::string& source, int base) {
            return ConvertAiffToWave(work, wavePath, source, base);
          }));
  Install(converters.wma, Wrap(ConvertWmaToWave));
  // This conversion takes no progress base, and the AAC one below takes no work buffer either; the
  // unnamed parameters are there to fit Wrap.
  Install(converters.acm, Wrap([](std::string& wavePath, CWaveBuffer* work, const std::string& source, int) {
            return DecompressWaveFile(wavePath, work, source);
          }));
  Install(converters.aac, Wrap([](std::string& wavePath, CWaveBuffer*, const std::string& source, int) {
            return ConvertAacToWave(wavePath, source);
          }));

  EncoderFunctions& encoders = Encoders();
  Install(encoders.encodeFlac, [](const std::string& source, const std::string& output, int level, bool ask,
                                  const TuneRecord* tags) {
    // The caller's values seed the choice, and encoding reads level and tags back from it, so that
    // whatever AskFlacSetup changes takes effect. A false return ends with -1 before any encoding.
    FlacSetupChoice choice;
    choice.level = level;
    if (tags) choice.tags = *tags;
    if (!AskFlacSetup(output, ask, &choice)) return -1;
    return EncodeFlacFile(&choice.tags, source, output, choice.level);
  });
  Install(encoders.encodeOgg, [](CWaveBuffer* source, const std::string& sourcePath, const std::string& output,
                                 int mode, int bitRate, double quality, bool ask, const TuneRecord* tags) {
    OggSetupChoice choice;
    if (tags) choice.tags = *tags;
    choice.mode = mode;
    choice.bitRate = bitRate;
    choice.quality = quality;
    // Channels and sample rate are known only when the caller passes an open buffer; without one
    // the choice keeps its own defaults, and EncodeOggFile opens the file itself.
    if (source) {
      WAVEFORMATEX format{};
      source->GetFormat(&format);
      choice.channels = format.nChannels;
      choice.sampleRate = static_cast<int>(format.nSamplesPerSec);
    }
    if (!AskOggSetup(output, ask, &choice)) return -1;
    return EncodeOggFile(&choice.tags, source, sourcePath, output, choice.mode, choice.bitRate, choice.quality);
  });
  Install(encoders.encodeMp3, [](const std::string& source, const std::string& output, const Mp3EncodeOptions& o) {
    return EncodeMp3File(nullptr, source, output, o.bitRate, o.mono, o.vbr, o.quality);
  });
  Install(encoders.writeMp3Tags, [](const std::string& output, const Mp3EncodeOptions& o) {
    // atoi reads leading digits, so "7/12" gives track 7, and an empty or non-numeric text gives
    // 0.
    WriteMp3Tags(output, o.title, o.artist, o.album, o.genre, std::atoi(o.track.c_str()), o.year);
  });
  Install(encoders.externalEncoderArguments, BuildEncoderArguments);
  Install(encoders.runExternalEncoder,
          [](const std::string& program, const std::vector<std::string>& arguments, const std::string& output) {
            return RunEncoderProgram(program, arguments, output);
          });
  Install(encoders.convertToAiff, ConvertWaveToAiff);
  Install(encoders.exportSamplesAsText, ExportSamplesAsText);
  Install(encoders.encodeWma, [](CWaveBuffer* source, const std::string& sourcePath, const std::string& output) {
    return EncodeWmaFile(source, sourcePath, output, true);
  });
  Install(encoders.wmaCodecs, WmaCodecList);
  Install(encoders.encodeAac, [](int bitRate, const std::string& source, const std::string& output) {
    // A copy, so the caller's output string stays as it was given.
    std::string path = output;
    return EncodeAacFile(bitRate, source, path, true);
  });
  Install(encoders.encodeCompressedWave,
          [](const std::string& source, const std::string& output, int codec, int format) {
            // The slot receives codec before format, while EncodeFile takes format first and codec
            // last. Both are int, so the compiler would not notice if they were swapped.
            return CDSEncoder().EncodeFile(format, source, output, codec);
          });
  Install(encoders.compressedWaveCodecs, [] { return CDSEncoder().Codecs(); });
}
