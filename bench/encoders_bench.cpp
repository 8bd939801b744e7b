// bench-libs: vx_codecs
// Saves from wave files against the reference programs on a generated 60-second 44.1 kHz 16-bit
// stereo source (pink noise), each our time over the reference's in the same run. Prints
// "ratio mp3_encode_vs_lame" (128 kbit/s CBR, the reservoir off on both sides),
// "wma_encode_vs_ffmpeg" (wmav2 128 kbit/s), "adpcm_encode_vs_ffmpeg" (IMA ADPCM) and
// "aiff_export_vs_sox". An argument runs only the rows whose name contains it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "ToolRuns.h"
#include "codecs/AiffToWave.h"
#include "codecs/Mp3Encoder.h"
#include "codecs/WaveEncoders.h"
#include "settings/VxGlobals.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;
using vxbench::CompareRuns;
using vxbench::RunProgram;

namespace {

std::string Out(const std::string& name) { return (fs::temp_directory_path() / name).string(); }

// Index of the format with that description in `codec`'s list, -1 when there is none.
int FormatIndex(const EncoderCodecEntry& codec, const std::string& description) {
  for (size_t i = 0; i < codec.formats.size(); ++i)
    if (codec.formats[i].description == description) return static_cast<int>(i);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
  const std::string wav = vxbench::PinkNoiseWav(60);
  if (wav.empty()) {
    std::printf("encoders_bench: sox missing\n");
    return 1;
  }
  int failures = 0;
  auto row = [&](const std::string& name, const std::string& extension,
                 const std::function<bool(const std::string&)>& ours,
                 const std::function<std::vector<std::string>(const std::string&)>& reference) {
    if (!wanted(name)) return;
    const std::string a = Out("vx_encoders_bench_ours" + extension), b = Out("vx_encoders_bench_ref" + extension);
    const auto reset = [&] {
      std::error_code ec;
      fs::remove(a, ec);
      fs::remove(b, ec);
    };
    if (!CompareRuns(
            name, 3, [&] { return ours(a); }, [&] { return RunProgram(reference(b)) == 0; }, reset))
      ++failures;
  };

  row(
      "mp3_encode_vs_lame", ".mp3",
      [&](const std::string& out) { return EncodeMp3File(nullptr, wav, out, 128, false, false, 5) == 0; },
      [&](const std::string& out) {
        return std::vector<std::string>{"lame", "--quiet", "-b", "128", "--nores", wav, out};
      });

  const auto wma = WmaCodecList(false);
  GetGlobals().WMACodecIdx = 1;
  GetGlobals().WMAFormatIdx = wma.size() > 1 ? FormatIndex(wma[1], "44100 Hz, Stereo, 128 kbit/s CBR") : -1;
  row(
      "wma_encode_vs_ffmpeg", ".wma",
      [&](const std::string& out) { return EncodeWmaFile(nullptr, wav, out, false) == 0; },
      [&](const std::string& out) {
        return std::vector<std::string>{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "wmav2", "-b:a", "128k", "-y", out};
      });

  CDSEncoder compressed;
  int imaCodec = -1, imaFormat = -1;
  for (size_t i = 0; i < compressed.Codecs().size(); ++i) {
    if (compressed.Codecs()[i].name != "IMA ADPCM") continue;
    imaCodec = static_cast<int>(i);
    const auto& formats = compressed.Codecs()[i].formats;
    for (size_t f = 0; f < formats.size() && imaFormat < 0; ++f)
      if (formats[f].format.nSamplesPerSec == 44100 && formats[f].format.nChannels == 2)
        imaFormat = static_cast<int>(f);
  }
  row(
      "adpcm_encode_vs_ffmpeg", ".wav",
      [&](const std::string& out) { return compressed.EncodeFile(imaFormat, wav, out, imaCodec) == 0; },
      [&](const std::string& out) {
        return std::vector<std::string>{"ffmpeg", "-v", "error", "-i", wav, "-c:a", "adpcm_ima_wav", "-y", out};
      });

  row(
      "aiff_export_vs_sox", ".aiff",
      [&](const std::string& out) {
        CWaveBuffer source(4096, 4096);
        return source.Open(wav, true) == 0 && ConvertWaveToAiff(out, &source) == 0;
      },
      [&](const std::string& out) {
        return std::vector<std::string>{"sox", wav, out};
      });
  return failures == 0 ? 0 : 1;
}
