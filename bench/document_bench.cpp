// bench-libs: vx_document
// The edit engine against sox on the same work, in the same run:
//   resampling a 60-second 44.1 kHz stereo 24-bit file to 48 kHz (each quality against sox's rate
//   effect with the same options), and a constant gain and an envelope over a 10-minute 16-bit
//   stereo file, in place and into an output file (the constant gain into a file against sox vol).
// Prints "ratio resample_vs_sox <our time / sox's>" for the Master quality (code 2) and
// "ratio gain_vs_sox <our time / sox's>" (lower is better in both).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/WaveUtils.h"
#include "platform/Process.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

// Best of a few runs: the machine is shared.
double Best(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) best = std::min(best, vxbench::Seconds(work));
  return best;
}

double SoxSeconds(const std::vector<std::string>& argv) {
  return Best([&] {
    platform::RunOptions options;
    options.hideOutput = true;
    platform::RunProcess(argv, options);
  });
}

std::vector<int32_t> Programme(int frames, int rate, int channels) {
  std::vector<int32_t> x(static_cast<size_t>(frames) * channels);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> noise(-400000, 400000);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      x[static_cast<size_t>(i) * channels + c] =
          static_cast<int32_t>(3000000 * std::sin(2 * M_PI * (440.0 + 220 * c) * i / rate)) + noise(random);
  return x;
}

// A 16-bit stereo file of `seconds`, written in pieces so that ten minutes need little memory.
void WriteWav16(const fs::path& path, double seconds, int rate) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t bytes = frames * 4;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * 4));
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  const auto second = Programme(rate, rate, 2);
  std::vector<int16_t> out(second.size());
  for (size_t i = 0; i < second.size(); ++i) out[i] = static_cast<int16_t>(second[i] >> 8);
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = std::min<uint32_t>(frames - done, static_cast<uint32_t>(rate));
    std::fwrite(out.data(), 4, n, f);
    done += n;
  }
  std::fclose(f);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("vx-document-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in24 = (dir / "in24.wav").string(), ours = (dir / "ours.wav").string(),
                    theirs = (dir / "sox.wav").string();

  // ---- resampling
  const double resampleSeconds = 60;
  vxbench::WriteWav24(in24, Programme(static_cast<int>(resampleSeconds * 44100), 44100, 2), 44100, 2);
  const char* options[3][2] = {{"-m", "80"}, {"-h", "87.5"}, {"-v", "94"}};
  double masterRatio = 0;
  for (int quality = 0; quality < 3; ++quality) {
    const double ourTime = Best([&] {
      fs::remove(ours);
      CWaveUtils utils;
      utils.ResampleFile(in24, ours, 48000, 24, quality, 0, 0);
    });
    const double soxTime = SoxSeconds(
        {"sox", "-D", in24, "-b", "24", theirs, "rate", options[quality][0], "-b", options[quality][1], "48000"});
    std::printf("resample quality %d (rate %s -b %s): ours %.3f s (%.0fx real time), sox %.3f s (%.0fx)\n", quality,
                options[quality][0], options[quality][1], ourTime, resampleSeconds / ourTime, soxTime,
                resampleSeconds / soxTime);
    if (quality == 2) masterRatio = ourTime / soxTime;
  }

  // ---- gain curves
  const double gainSeconds = 600;
  const std::string in16 = (dir / "in16.wav").string(), gained = (dir / "gained.wav").string();
  WriteWav16(in16, gainSeconds, 44100);
  const double megabytes = gainSeconds * 44100 * 4 / 1e6;
  const int64_t dataBytes = static_cast<int64_t>(gainSeconds * 44100) * 4;
  double constantToFile = 0;
  struct Case {
    const char* name;
    int action;
    bool toFile;
  } cases[] = {{"constant gain (code 1) into a file", 1, true},
               {"constant gain (code 1) in place", 1, false},
               {"envelope (code 11) into a file", 11, true},
               {"envelope (code 11) in place", 11, false}};
  for (const auto& c : cases) {
    const double t = Best([&] {
      CWaveBuffer buffer;
      buffer.m_strPath = in16;
      CWaveUtils utils;
      // In place the gain is 1 (or 0 dB), so every run works on the same samples.
      const double g = c.toFile ? 0.5 : 1.0;
      if (c.action == 1)
        utils.ApplyGainCurve(buffer, 0, dataBytes, c.toFile ? gained : std::string(), 1, g, g, 0, 0);
      else
        utils.ApplyGainCurve(buffer, 0, dataBytes, c.toFile ? gained : std::string(), 11, 0, c.toFile ? -6 : 0, 0, 0);
    });
    std::printf("%s: %.3f s, %.0f MB/s, %.0fx real time\n", c.name, t, megabytes / t, gainSeconds / t);
    if (c.action == 1 && c.toFile) constantToFile = t;
  }
  const double soxGain = SoxSeconds({"sox", in16, theirs, "vol", "0.5"});
  std::printf("sox vol 0.5: %.3f s, %.0f MB/s, %.0fx real time\n", soxGain, megabytes / soxGain, gainSeconds / soxGain);

  std::printf("ratio resample_vs_sox %.3f\n", masterRatio);
  std::printf("ratio gain_vs_sox %.3f\n", constantToFile / soxGain);
  fs::remove_all(dir);
  return 0;
}
