#pragma once
// The encoders Save As writes compressed and other formats with. The codecs library installs them
// at start-up; an encoder that is not installed cannot run and the caller says so (kEncoderNotAvailable).
// Every encoder answers 0 on success.
#include <functional>
#include <string>
#include <vector>

#include "wave/WaveFormat.h"

class CWaveBuffer;
struct TuneRecord;

inline constexpr int kEncoderNotAvailable = -100;

// What the MP3 options dialog (CMp3Encode) hands over after OK.
struct Mp3EncodeOptions {
  int bitRate = 128;  // kbit/s
  int quality = 2;
  bool mono = false;
  bool vbr = false;  // variable bit rate at `quality` (0 highest .. 9 lowest)
  // The command-line encoder: its program (empty: the preferences' "MP3EncoderPath") and its
  // arguments, one each, never a shell line (the dialog's edited command line, split; empty: the
  // arguments the preferences' encoder gets for the options above).
  std::string program;
  std::vector<std::string> arguments;
  bool writeTags = false;
  std::string title, artist, album, genre, year, track, comment;
};

// One output format of an encoder the Save As dialog lists, and the encoder with its formats.
struct EncoderFormatEntry {
  std::string description;
  WAVEFORMATEX format{};
};
struct EncoderCodecEntry {
  std::string name;
  std::vector<EncoderFormatEntry> formats;
};

struct EncoderFunctions {
  // EncodeMp3File (source path, output path, options): 0, -1 on failure.
  std::function<int(const std::string& source, const std::string& output, const Mp3EncodeOptions& options)> encodeMp3;
  // WriteMp3Tags (output path, tags of the options).
  std::function<void(const std::string& output, const Mp3EncodeOptions& options)> writeMp3Tags;
  // EncodeWmaFile (source buffer, source path, output path).
  std::function<int(CWaveBuffer* source, const std::string& sourcePath, const std::string& output)> encodeWma;
  // The external AAC converter (bit rate, source path, output path).
  std::function<int(int bitRate, const std::string& source, const std::string& output)> encodeAac;
  // EncodeOggFile (source buffer, source path, output path, mode, bit rate, quality 0..10, ask: the
  // setup dialog first; its Cancel gives -1 with nothing written; tags: those the recording already
  // holds, which the dialog starts from, or null).
  std::function<int(CWaveBuffer* source, const std::string& sourcePath, const std::string& output, int mode,
                    int bitRate, double quality, bool ask, const TuneRecord* tags)>
      encodeOgg;
  // ConvertWaveToAiff (output path, source buffer).
  std::function<int(const std::string& output, CWaveBuffer* source)> convertToAiff;
  // EncodeFlacFile (source path, output path, compression level, ask: the setup dialog first; its
  // Cancel gives -1 with nothing written; tags: as for encodeOgg).
  std::function<int(const std::string& source, const std::string& output, int quality, bool ask,
                    const TuneRecord* tags)>
      encodeFlac;
  // The compressed WAV formats of "Microsoft Compressed Formats" (codec index, format index).
  std::function<int(const std::string& source, const std::string& output, int codec, int format)> encodeCompressedWave;
  // ExportSamplesAsText (output path, source buffer).
  std::function<int(const std::string& output, CWaveBuffer* source)> exportSamplesAsText;
  // The arguments the command-line encoder of the preferences gets (bit rate in kbit/s, 0 its
  // default; source path; output path; channel mode 0 as the source, 1 mono, 2 left, 3 right; VBR).
  std::function<std::vector<std::string>(int bitRate, const std::string& source, const std::string& output,
                                         int channelMode, bool vbr)>
      externalEncoderArguments;
  // Runs a command-line encoder (program, empty for the preferences' one; its arguments, each
  // passed as it stands, never through a shell; the destination, which the encoder then writes
  // under a temporary name that replaces it only after success): 0 success, else failure (shown)
  // or Cancel.
  std::function<int(const std::string& program, const std::vector<std::string>& arguments, const std::string& output)>
      runExternalEncoder;
  // The encoders of "Microsoft Compressed Formats" with their formats, in the order the codec and
  // format indices of encodeCompressedWave count them.
  std::function<std::vector<EncoderCodecEntry>()> compressedWaveCodecs;
  // The WMA codecs with their constant (vbr false) or variable bit-rate formats, in the order of
  // the settings "WMACodecIdx" and "WMAFormatIdx".
  std::function<std::vector<EncoderCodecEntry>(bool vbr)> wmaCodecs;
};

inline EncoderFunctions& Encoders() {
  static EncoderFunctions encoders;
  return encoders;
}
