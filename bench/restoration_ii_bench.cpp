// bench-libs: vx_restoration vx_filters vx_wave vx_dsp vx_settings vx_platform
// Speed of the continuous noise, spectral, swept spectral and noise-print passes over one minute of
// 44.1 kHz stereo (a tone in white noise), as multiples of real time ("x_realtime"), and `sox
// noisered` over the same minute written as a WAV file, timed in the same run. Prints
// "ratio cnf_vs_sox_noisered <our time / sox's time>" once (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"
#include "platform/Process.h"
#include "platform/Profile.h"

#include "BenchSupport.h"

namespace {

using vxbench::Seconds;
using vxbench::SetRealTimeCounter;
using vxbench::WriteWav24;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 60;
constexpr size_t kBlockFrames = 4096;

const std::vector<int32_t>& Input() {
  static const std::vector<int32_t> input = [] {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-80000.0, 80000.0);
    std::vector<int32_t> x(static_cast<size_t>(kRate) * kSeconds * kChannels);
    for (size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i / kChannels) / kRate;
      x[i] = static_cast<int32_t>(2.5e6 * std::sin(2 * M_PI * 440 * t) + noise(rng));
    }
    return x;
  }();
  return input;
}

class DiscardSink : public vxspectral::SampleSink {
 public:
  int WriteSample(int32_t v) override {
    last = v;
    return 1;
  }
  int32_t last = 0;
};

template <class Filter>
void RunOnce(Filter& f) {
  const auto& in = Input();
  DiscardSink sink;
  f.StartRun({.sampleRate = kRate, .channels = kChannels});
  const size_t step = kBlockFrames * kChannels;
  for (size_t pos = 0; pos < in.size(); pos += step)
    f.ProcessSamples(in.data() + pos, std::min(step, in.size() - pos), kRate, sink);
  f.FinishRun(sink, false);
  benchmark::DoNotOptimize(sink.last);
}

// A noise-floor curve for the continuous noise filter.
void SetUpContNoise(CContNoiseFilter& f, int bins, int mode, int artifactSuppression) {
  f.SetParams(20, 200, 40, bins, 50, 2, mode, artifactSuppression, 0, 0, 0);
  const CurvePoint pts[2] = {{0, 3000, 3000}, {bins, 3000, 3000}};
  f.SetCurvePoints(2, pts);
}

// range(0): bins; range(1): mode; range(2): Artifact Suppression; range(3): "useOldFFT".
void ContinuousNoise(benchmark::State& state) {
  Input();  // made once, outside the timing
  // The transform path is a setting: keep the benchmark's choice out of the user's profile.
  static const bool redirected = [] {
    platform::SetProfileFile(std::filesystem::temp_directory_path() /
                             ("vx_bench_rest2_" + std::to_string(::getpid()) + ".ini"));
    return true;
  }();
  benchmark::DoNotOptimize(redirected);
  platform::WriteProfileInt("VEXOR64", "useOldFFT", static_cast<int>(state.range(3)));
  CContNoiseFilter f;
  SetUpContNoise(f, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)));
  for (auto _ : state) RunOnce(f);
  SetRealTimeCounter(state, kSeconds);
  platform::WriteProfileInt("VEXOR64", "useOldFFT", 0);
  std::filesystem::remove(platform::GetProfileFile());
}

template <class Filter>
void Spectral(benchmark::State& state) {
  Input();  // made once, outside the timing
  Filter f;
  const int index = static_cast<int>(state.range(0));
  f.SetParams(0, 0, 0, index, 50, 11, 1, 0, 0, 0, 0);
  f.ResetCurvePoints(11, 1 << (index + 8));
  for (auto _ : state) RunOnce(f);
  SetRealTimeCounter(state, kSeconds);
}

void NoisePrint(benchmark::State& state) {
  Input();  // made once, outside the timing
  CAverageFFT pass;
  pass.SetParams(static_cast<int>(state.range(0)), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto& in = Input();
  for (auto _ : state) {
    pass.StartPass(kChannels);
    pass.Accumulate(in.data(), in.size(), kChannels);
    pass.FinishPass();
  }
  SetRealTimeCounter(state, kSeconds);
}

// `sox in.wav out.wav noisered profile 0.21` over the same minute, with the profile made from one
// second of the noise alone beforehand (not timed).
void SoxNoisered(benchmark::State& state) {
  Input();  // made once, outside the timing
  const auto dir = std::filesystem::temp_directory_path() / ("vx_bench_rest2_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string input = (dir / "in.wav").string(), output = (dir / "out.wav").string();
  const std::string noise = (dir / "noise.wav").string(), profile = (dir / "noise.prof").string();
  WriteWav24(input, Input(), kRate, kChannels);
  std::vector<int32_t> noiseOnly(static_cast<size_t>(kRate) * kChannels);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> d(-80000.0, 80000.0);
  for (auto& s : noiseOnly) s = static_cast<int32_t>(d(rng));
  WriteWav24(noise, noiseOnly, kRate, kChannels);
  platform::RunOptions quiet;
  quiet.hideOutput = true;
  if (platform::RunProcess({"sox", noise, "-n", "noiseprof", profile}, quiet).exitCode != 0) {
    state.SkipWithError("sox is not available");
    std::filesystem::remove_all(dir);
    return;
  }
  double soxSeconds = 0;
  for (auto _ : state) {
    soxSeconds += Seconds([&] { platform::RunProcess({"sox", input, output, "noisered", profile, "0.21"}, quiet); });
  }
  SetRealTimeCounter(state, kSeconds);
  static bool printed = false;
  if (!printed && state.iterations() > 0) {
    printed = true;
    CContNoiseFilter f;
    SetUpContNoise(f, 2048, 0, 0);
    const double ours = Seconds([&] { RunOnce(f); });
    const double sox = soxSeconds / static_cast<double>(state.iterations());
    std::printf("ratio cnf_vs_sox_noisered %.3f\n", ours / sox);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(ContinuousNoise)
    ->Args({2048, 0, 0, 0})
    ->Args({2048, 0, 0, 1})
    ->Args({2048, 1, 0, 0})
    ->Args({2048, 2, 0, 0})
    ->Args({2048, 3, 1, 0})
    ->Args({16384, 0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(Spectral, CSpectralFilter)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(Spectral, CSweptSpectralFilter)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NoisePrint)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoxNoisered)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
