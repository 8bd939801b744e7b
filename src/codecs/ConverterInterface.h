#pragma once
// The conversions of compressed files into wave files that opening and dropping a file use. The
// codecs library installs them at start-up; a conversion that is not installed cannot run, and the
// caller says so. Each converter reports failure in its own way, so callers ask ConversionFailed
// rather than testing the sign of the result.
#include <functional>
#include <string>

class CWaveBuffer;

enum class ConverterKind { Mp3, Aiff, Wma, Ogg, Flac, Aac, Acm };

// Writes `wavePath` from `sourcePath` through the work buffer. The result's meaning depends on the
// kind (see ConversionFailed).
using WaveConverter = std::function<int(CWaveBuffer* work, const std::string& wavePath, const std::string& sourcePath)>;

struct WaveConverters {
  WaveConverter mp3;   // ConvertMp3ToWave: negative fails
  WaveConverter aiff;  // ConvertAiffToWave: negative fails
  WaveConverter wma;   // ConvertWmaToWave: non-zero fails, 5 = protected by DRM
  WaveConverter ogg;   // ConvertOggToWave: non-zero fails
  WaveConverter flac;  // ConvertFlacToWave: non-zero fails
  WaveConverter aac;   // the external AAC converter: non-zero fails
  WaveConverter acm;   // a compressed WAV format to PCM: non-zero fails
};

inline WaveConverters& Converters() {
  static WaveConverters converters;
  return converters;
}

inline const WaveConverter& ConverterFor(ConverterKind kind) {
  WaveConverters& c = Converters();
  switch (kind) {
    case ConverterKind::Mp3: return c.mp3;
    case ConverterKind::Aiff: return c.aiff;
    case ConverterKind::Wma: return c.wma;
    case ConverterKind::Ogg: return c.ogg;
    case ConverterKind::Flac: return c.flac;
    case ConverterKind::Aac: return c.aac;
    case ConverterKind::Acm: break;
  }
  return c.acm;
}

// The failure test of each converter.
inline bool ConversionFailed(ConverterKind kind, int result) {
  switch (kind) {
    case ConverterKind::Mp3:
    case ConverterKind::Aiff: return result < 0;
    default: return result != 0;
  }
}

// The WMA converter's result for a file protected by Digital Rights Management.
inline constexpr int kWmaProtected = 5;
