// bench-libs: vx_forensics vx_effects vx_restoration vx_filters vx_wave vx_dsp vx_settings vx_platform vx_resources
// Speed of the forensic analyses, in an optimised build:
// - SHA-1 of a 1 GiB file (VX_BENCH_SHA1_MB to change) against sha1sum on the same file, both from
//   the page cache: "ratio sha1_vs_sha1sum <our time / its time>";
// - waveform statistics over ten minutes of 44.1 kHz stereo 24-bit through the harness against
//   `sox in.wav -n stats`, processor time against processor time: "ratio wavestats_vs_sox_stats";
// - sound search with a 5-second sample over 60 s of 44.1 kHz mono as a multiple of real time at
//   the driver's 4096-frame blocks, the same search at 4096- against 16384-frame blocks
//   ("ratio soundsearch_4096_vs_16384"), and the streaming computation against the direct one (a
//   0.5 s sample over 5 s): "ratio soundsearch_vs_direct";
// - the whisper enhancer and VI Zederorad over the ten-minute stereo file, multiples of real time.
// Each side's fastest of three runs counts, so that a busy machine slows both alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filters/framework/HeadlessRun.h"
#include "filters/restoration/SpectralFilter.h"
#include "forensics/ForensicClipperFilter.h"
#include "forensics/Sha1.h"
#include "forensics/SoundSearchFilter.h"
#include "forensics/ViZederoradFilter.h"
#include "forensics/WaveStatsFilter.h"
#include "platform/Process.h"

#include "BenchSupport.h"

namespace {

using vxbench::Seconds;

constexpr int kRate = 44100;
constexpr int kLongSeconds = 600;
constexpr int kRounds = 3;

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vx_bench_forensics_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

platform::RunOptions Quiet() {
  platform::RunOptions quiet;
  quiet.hideOutput = true;
  return quiet;
}

bool HaveTool(const char* name) { return platform::RunProcess({name, "--version"}, Quiet()).exitCode == 0; }

std::vector<int32_t> Noise(size_t count, int32_t amplitude, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> noise(-amplitude, amplitude);
  std::vector<int32_t> x(count);
  for (int32_t& s : x) s = noise(rng);
  return x;
}

// Ten minutes of stereo speech-band noise at a fifth of full scale, 24-bit.
const std::filesystem::path& LongStereo() {
  static const std::filesystem::path path = [] {
    const auto p = Folder() / "long.wav";
    vxbench::WriteWav24(p, Noise(size_t(kLongSeconds) * kRate * 2, 1600000, 3), kRate, 2);
    return p;
  }();
  return path;
}

double Best(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRounds; ++i) best = std::min(best, Seconds(work));
  return best;
}

// The least processor time (of this process or of its waited children) that `work` took in three runs.
double BestCpu(int who, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    const double before = vxbench::CpuSeconds(who);
    work();
    best = std::min(best, vxbench::CpuSeconds(who) - before);
  }
  return best;
}

void Sha1(benchmark::State& state) {
  const char* env = std::getenv("VX_BENCH_SHA1_MB");
  const size_t mb = env ? std::strtoul(env, nullptr, 10) : 1024;
  const auto path = Folder() / "hash.bin";
  {
    std::ofstream f(path, std::ios::binary);
    const std::vector<int32_t> block = Noise(1 << 18, 1 << 30, 9);  // 1 MiB
    for (size_t i = 0; i < mb; ++i) f.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
  std::vector<char> sink(1 << 20);
  std::ifstream warm(path, std::ios::binary);
  while (warm.read(sink.data(), sink.size())) {
  }
  double ours = 0;
  for (auto _ : state) ours += Seconds([&] {
      SHA1 h;
      h.HashFile(path.c_str());
    });
  if (HaveTool("sha1sum")) {
    const double a = Best([&] {
      SHA1 h;
      h.HashFile(path.c_str());
    });
    const double b = Best([&] { platform::RunProcess({"sha1sum", path.string()}, Quiet()); });
    std::printf("ratio sha1_vs_sha1sum %.3f\n", a / b);
  }
  state.counters["MiB_per_s"] = ours > 0 ? mb * double(state.iterations()) / ours : 0;
  std::filesystem::remove(path);
}

double RunOver(CVxFilter& f, const std::filesystem::path& in) {
  return Seconds([&] { RunFiltersOverWav({&f}, in, Folder() / "out.wav"); });
}

void WaveStats(benchmark::State& state) {
  const auto& in = LongStereo();
  double seconds = 0;
  for (auto _ : state) {
    CWaveStatsFilter f;
    seconds += RunOver(f, in);
  }
  state.counters["x_realtime"] = seconds > 0 ? kLongSeconds * double(state.iterations()) / seconds : 0;
  if (HaveTool("sox")) {
    // Both analyses run on one processor each; their processor time is the work itself, which a
    // busy machine does not inflate the way it inflates the time on the clock.
    const double a = BestCpu(RUSAGE_SELF, [&] {
      CWaveStatsFilter f;
      RunOver(f, in);
    });
    const double b =
        BestCpu(RUSAGE_CHILDREN, [&] { platform::RunProcess({"sox", in.string(), "-n", "stats"}, Quiet()); });
    std::printf("ratio wavestats_vs_sox_stats %.3f\n", a / b);
  }
}

// The chain's spectral stage needs its curve (a preset gives it one): unit gain, 256 bins.
void Prepare(CVxFilter&) {}
void Prepare(CViZederoradFilter& f) { f.SpectralStage().ResetCurvePoints(11, 256); }

template <class Filter>
void LongRun(benchmark::State& state) {
  const auto& in = LongStereo();
  double seconds = 0;
  for (auto _ : state) {
    Filter f;
    Prepare(f);
    if (RunFiltersOverWav({&f}, in, Folder() / "check.wav") != kRunDone) {
      state.SkipWithError("the run failed");
      return;
    }
    seconds += RunOver(f, in);
  }
  state.counters["x_realtime"] = seconds > 0 ? kLongSeconds * double(state.iterations()) / seconds : 0;
}

void SoundSearch(benchmark::State& state) {
  constexpr int kSearchSeconds = 60;
  const auto in = Folder() / "search.wav";
  const std::vector<int32_t> audio = Noise(size_t(kSearchSeconds) * kRate, 1600000, 5);
  vxbench::WriteWav24(in, audio, kRate, 1);
  const std::vector<int32_t> sample(audio.begin() + 10 * kRate, audio.begin() + 15 * kRate);
  const auto sampled = Folder() / "sample.wav";
  vxbench::WriteWav24(sampled, sample, kRate, 1);
  // A new filter for every run (its sample taken untimed): a used one keeps its buffers' capacity,
  // which would hide the cost of growing them.
  const auto searchAt = [&](int32_t blockSamples) {
    CSoundSearchFilter f;
    f.SetParams(1, 0, 750, 0, 0, 0, 0, 0, 0, 0, 0);
    RunFiltersOverWav({&f}, sampled, Folder() / "none.wav");
    f.SetParams(0, 0, 750, 0, 0, 0, 0, 0, 0, 0, 0);
    HeadlessRunOptions options;
    options.blockSamples = blockSamples;
    return Seconds([&] { RunFiltersOverWav({&f}, in, Folder() / "out.wav", options); });
  };
  // The driver hands the filter 4096-frame blocks; the headless harness reads 16384 at a time.
  // The cost per frame must not depend on the block size.
  double seconds = 0;
  for (auto _ : state) seconds += searchAt(4096);
  state.counters["x_realtime"] = seconds > 0 ? kSearchSeconds * double(state.iterations()) / seconds : 0;
  double driverBlocks = 1e30, largeBlocks = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    driverBlocks = std::min(driverBlocks, searchAt(4096));
    largeBlocks = std::min(largeBlocks, searchAt(16384));
  }
  std::printf("sound search at 4096-frame blocks: %.1f x real time\n", kSearchSeconds / driverBlocks);
  std::printf("ratio soundsearch_4096_vs_16384 %.3f\n", driverBlocks / largeBlocks);

  // The two computations over a 0.5 s sample and 5 s of audio, in memory.
  const std::vector<int32_t> shortAudio(audio.begin(), audio.begin() + 5 * kRate);
  soundsearch::Template t;
  soundsearch::MakeTemplate(shortAudio.data() + kRate, kRate / 2, 1, true, t);
  const double streaming = Best([&] {
    soundsearch::Correlator c;
    std::vector<int32_t> curve;
    c.Init(t);
    c.Push(shortAudio.data(), int64_t(shortAudio.size()));
    c.Compute(true, curve);
  });
  const double direct = Seconds([&] { soundsearch::DirectCurve(t, shortAudio.data(), int64_t(shortAudio.size())); });
  std::printf("ratio soundsearch_vs_direct %.5f\n", streaming / direct);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Sha1File", Sha1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("WaveStats10min", WaveStats)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("SoundSearch5sIn60s", SoundSearch)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("WhisperEnhancer10min", LongRun<CForensicClipperFilter>)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ViZederorad10min", LongRun<CViZederoradFilter>)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
