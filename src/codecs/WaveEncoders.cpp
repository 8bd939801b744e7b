#include "codecs/WaveEncoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <tuple>
#include <utility>

#include "codecs/ConversionOutput.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr unsigned kNoWmaEncoder = 328;
constexpr unsigned kWrongSource = 412;
constexpr unsigned kCannotWrite = 32814;

// Encoders with the formats they accept, and the settings that write each format.
struct CodecTable {
  std::vector<EncoderCodecEntry> entries;
  std::vector<std::vector<FfmpegEncodeSettings>> settings;
};

std::string Describe(const WAVEFORMATEX& f, int64_t bitRate) {
  char text[96];
  const int kbits = bitRate > 0 ? static_cast<int>(bitRate / 1000) : static_cast<int>(f.nAvgBytesPerSec * 8 / 1000);
  std::snprintf(text, sizeof text, "%u Hz, %s, %d kbit/s", static_cast<unsigned>(f.nSamplesPerSec),
                f.nChannels == 1 ? "Mono" : "Stereo", kbits);
  return text;
}

// Adds `name` with every candidate format the encoder accepts; an encoder without any is left out.
void AddCodec(CodecTable& table, const char* name, const char* muxer, const char* codec,
              const std::vector<std::tuple<int, int, int64_t>>& candidates) {
  EncoderCodecEntry entry;
  entry.name = name;
  std::vector<FfmpegEncodeSettings> settings;
  for (const auto& [rate, channels, bitRate] : candidates) {
    FfmpegEncodeSettings s;
    s.muxer = muxer;
    s.codec = codec;
    s.sampleRate = rate;
    s.channels = channels;
    s.bitRate = bitRate;
    WAVEFORMATEX format;
    if (!ProbeEncoderFormat(s, &format)) continue;
    std::string description = Describe(format, bitRate);
    if (std::string(muxer) == "asf") description += " CBR";
    entry.formats.push_back(EncoderFormatEntry{description, format});
    settings.push_back(s);
  }
  if (entry.formats.empty()) return;
  table.entries.push_back(std::move(entry));
  table.settings.push_back(std::move(settings));
}

const CodecTable& WmaTable() {
  static const CodecTable table = [] {
    // Our own format table: the usual rates and bit rates of WMA files.
    const std::vector<std::tuple<int, int, int64_t>> formats = {
        {48000, 2, 192000}, {48000, 2, 128000}, {44100, 2, 192000}, {44100, 2, 160000}, {44100, 2, 128000},
        {44100, 2, 96000},  {44100, 2, 64000},  {44100, 1, 64000},  {44100, 1, 48000},  {32000, 2, 48000},
        {32000, 1, 32000},  {22050, 2, 32000},  {22050, 1, 22000},  {16000, 1, 16000},
    };
    CodecTable t;
    AddCodec(t, "Windows Media Audio 1", "asf", "wmav1", formats);
    AddCodec(t, "Windows Media Audio 2", "asf", "wmav2", formats);
    return t;
  }();
  return table;
}

const CodecTable& CompressedTable() {
  static const CodecTable table = [] {
    const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    auto every = [&](const std::vector<int64_t>& bitRates) {
      std::vector<std::tuple<int, int, int64_t>> v;
      for (int rate : rates)
        for (int channels : {1, 2})
          for (int64_t bitRate : bitRates) v.emplace_back(rate, channels, bitRate);
      return v;
    };
    CodecTable t;
    AddCodec(t, "CCITT u-Law", "wav", "pcm_mulaw", every({0}));
    AddCodec(t, "CCITT A-Law", "wav", "pcm_alaw", every({0}));
    AddCodec(t, "Microsoft ADPCM", "wav", "adpcm_ms", every({0}));
    AddCodec(t, "IMA ADPCM", "wav", "adpcm_ima_wav", every({0}));
    AddCodec(t, "Yamaha ADPCM", "wav", "adpcm_yamaha", every({0}));
    AddCodec(t, "G.726 ADPCM", "wav", "g726", every({16000, 24000, 32000, 40000}));
    AddCodec(t, "GSM 6.10", "wav", "libgsm_ms", every({0}));
    AddCodec(t, "MPEG Layer-3", "wav", "libmp3lame", every({64000, 128000, 192000}));
    return t;
  }();
  return table;
}

std::mutex g_DialogLock;
WmaFormatDialog g_WmaDialog;

// Encodes the open `source` into `destination` with `settings`. kOk, or the encoder's refusal; a
// failure or Cancel during the run gives -1 (an existing destination kept).
int EncodeWithFfmpeg(CWaveBuffer& source, const std::string& destination, const FfmpegEncodeSettings& settings,
                     int* refusal) {
  WAVEFORMATEX format;
  source.GetFormat(&format);
  CEncoderTempFile temp(destination);
  if (!temp.Valid()) return -1;
  CFfmpegAudioEncoder encoder;
  const int rc = encoder.Open(temp.Path(), settings, format);
  if (rc != CFfmpegAudioEncoder::kOk) {
    temp.Discard();
    if (refusal) *refusal = rc;
    return -1;
  }
  g_Abort = 0;
  // Whole sample frames per block, whatever the width.
  const size_t block = format.nBlockAlign ? format.nBlockAlign : 1;
  const WaveCopyResult copied =
      CopyWaveSamples(source, std::max<size_t>(4096 / block, 1) * block,
                      [&](const uint8_t* bytes, int64_t n) { return encoder.Write(bytes, n); });
  const bool closed = copied == WaveCopyResult::kDone && encoder.Finish();
  encoder.Close();
  return FinishEncoderFile(temp, copied, closed);
}

// The chosen format when it keeps the source's rate, else the one of the source's rate (same
// channels first) with the bit rate nearest the chosen one, so that a 44.1 kHz recording is not
// silently resampled to 48 kHz. The chosen one when the table holds no format of that rate.
size_t FormatKeepingTheRate(const std::vector<FfmpegEncodeSettings>& formats, size_t chosen,
                            const WAVEFORMATEX& source) {
  const FfmpegEncodeSettings& want = formats[chosen];
  if (want.sampleRate == static_cast<int>(source.nSamplesPerSec)) return chosen;
  size_t best = chosen;
  auto cost = [&](const FfmpegEncodeSettings& f) {
    return std::make_pair(f.channels != source.nChannels, std::abs(f.bitRate - want.bitRate));
  };
  for (size_t i = 0; i < formats.size(); ++i) {
    if (formats[i].sampleRate != static_cast<int>(source.nSamplesPerSec)) continue;
    if (best == chosen || cost(formats[i]) < cost(formats[best])) best = i;
  }
  return best;
}

}  // namespace

std::vector<EncoderCodecEntry> WmaCodecList(bool vbr) {
  std::vector<EncoderCodecEntry> list = WmaTable().entries;
  if (vbr)
    for (EncoderCodecEntry& codec : list) codec.formats.clear();
  return list;
}

WmaFormatDialog SetWmaFormatDialog(WmaFormatDialog dialog) {
  std::lock_guard lock(g_DialogLock);
  std::swap(dialog, g_WmaDialog);
  return dialog;
}

int EncodeWmaFile(CWaveBuffer* source, const std::string& sourcePath, const std::string& outputPath, bool ask) {
  CWaveBuffer own(4096, 4096);
  CWaveBuffer& input = source ? *source : own;
  if (input.Open(sourcePath, true) != 0) return 1;
  const CodecTable& table = WmaTable();
  if (table.entries.empty()) {
    input.Close();
    platform::AfxMessageBox(kNoWmaEncoder, platform::MB_OK | platform::MB_ICONERROR);
    return 1;
  }
  CVxGlobals& globals = GetGlobals();
  int codec = globals.WMACodecIdx, format = globals.WMAFormatIdx, vbr = globals.WMAVbr;
  auto clampChoice = [&] {
    if (codec < 0 || codec >= static_cast<int>(table.entries.size())) codec = 0;
    // There are no variable bit-rate formats; a stored index outside the list takes the first.
    const auto& formats = table.settings[static_cast<size_t>(codec)];
    if (format < 0 || format >= static_cast<int>(formats.size())) format = 0;
  };
  clampChoice();
  // The stored choice, moved to a format of the source's rate where the codec has one: that is
  // what is written without a dialog, and what the dialog offers first.
  WAVEFORMATEX sourceFormat;
  input.GetFormat(&sourceFormat);
  format = static_cast<int>(
      FormatKeepingTheRate(table.settings[static_cast<size_t>(codec)], static_cast<size_t>(format), sourceFormat));
  if (ask) {
    WmaFormatDialog dialog;
    {
      std::lock_guard lock(g_DialogLock);
      dialog = g_WmaDialog;
    }
    // Cancel in the dialog cancels the save.
    if (dialog && dialog(&codec, &format, &vbr) != platform::IDOK) {
      input.Close();
      return 1;
    }
    if (dialog) {
      globals.WMACodecIdx = codec;
      globals.WMAFormatIdx = format;
      globals.WMAVbr = vbr;
      clampChoice();
    }
  }
  const auto& formats = table.settings[static_cast<size_t>(codec)];
  const size_t chosen = static_cast<size_t>(format);
  int refusal = 0;
  const int rc = EncodeWithFfmpeg(input, outputPath, formats[chosen], &refusal);
  input.Close();
  if (refusal == CFfmpegAudioEncoder::kCodecRefused) platform::AfxMessageBox(kWrongSource, platform::MB_OK);
  if (refusal == CFfmpegAudioEncoder::kCannotWrite) {
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, outputPath),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return rc == 0 ? 0 : 1;
}

CDSEncoder::CDSEncoder() : m_Codecs(&CompressedTable().entries) {}

bool CompressedWaveSettings(int codecIndex, int formatIndex, FfmpegEncodeSettings* settings) {
  const CodecTable& table = CompressedTable();
  if (codecIndex < 0 || codecIndex >= static_cast<int>(table.settings.size())) return false;
  const auto& formats = table.settings[static_cast<size_t>(codecIndex)];
  if (formatIndex < 0 || formatIndex >= static_cast<int>(formats.size())) return false;
  if (settings) *settings = formats[static_cast<size_t>(formatIndex)];
  return true;
}

int CDSEncoder::EncodeFile(int formatIndex, const std::string& sourcePath, const std::string& destinationPath,
                           int codecIndex) {
  FfmpegEncodeSettings settings;
  if (!CompressedWaveSettings(codecIndex, formatIndex, &settings)) return -1;
  CWaveBuffer source(4096, 4096);
  if (source.Open(sourcePath, true) != 0) return -1;
  int refusal = 0;
  const int rc = EncodeWithFfmpeg(source, destinationPath, settings, &refusal);
  source.Close();
  if (refusal == CFfmpegAudioEncoder::kCodecRefused) platform::AfxMessageBox(kWrongSource, platform::MB_OK);
  if (refusal == CFfmpegAudioEncoder::kCannotWrite) {
    platform::AfxMessageBox(platform::LoadFormatString1(kCannotWrite, destinationPath),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return rc;
}
