// bench-libs: vx_restoration vx_filters vx_wave vx_dsp vx_settings vx_platform
// Speed of the adaptive filter, dynamic spectral subtraction and speech noise reduction on 44.1 kHz
// stereo, as a multiple of real time (counter "x_realtime": seconds of sound per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/DssFilter.h"
#include "filters/restoration/SpeechNRFilter.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFormat.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBlockFrames = 4096;
constexpr int kSeconds = 2;

// Speech-like harmonics in the left channel over noise that the right channel also holds.
std::vector<int32_t> Input() {
  // The fixed seed gives the same noise on every run, so timings from different runs are of the
  // same samples.
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 0.03 * 8388607);
  std::vector<int32_t> x(static_cast<size_t>(kSeconds * kRate * kChannels));
  for (size_t f = 0; f < x.size() / kChannels; ++f) {
    const double t = static_cast<double>(f) / kRate;
    double v = 0;
    // The harmonics reach 20 x 140 = 2800 Hz, each at 1/k of the fundamental's amplitude.
    for (int k = 1; k <= 20; ++k) v += std::sin(2 * 3.14159265358979 * 140.0 * k * t) / k;
    const double n = noise(rng);
    // 8388607 is 24-bit full scale. The same draw n goes to both channels, so the right one holds
    // the left one's noise without the harmonics.
    x[2 * f] = static_cast<int32_t>(0.1 * 8388607 * v / 3 + n);
    x[2 * f + 1] = static_cast<int32_t>(n);
  }
  return x;
}

// Calls make once and reuses that filter for every iteration, so Start has to ready it again after
// each Finish. Building the filter and the input stays outside the timed loop; filling the input
// buffer is inside it.
void RunFilter(benchmark::State& state, const std::function<std::unique_ptr<CVxFilter>()>& make) {
  static const std::vector<int32_t> input = Input();
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, kRate, 24);
  const int blockSamples = kBlockFrames * kChannels;
  CWaveBuffer in(4096, blockSamples), out(4096, blockSamples + 70000);
  in.SetFormat(format);
  out.SetFormat(format);
  auto filter = make();
  // The filter has to exist first because it supplies the look-behind; the preroll is never below
  // 2.
  in.SetPreroll(std::max(filter->GetLookBehind(), 2));
  for (auto _ : state) {
    filter->Start(&in, &out);
    for (size_t pos = 0; pos < input.size(); pos += blockSamples) {
      // The 176400 samples make 21 blocks of 8192 and a last one of 4368, which this minimum cuts
      // short.
      const size_t end = std::min(input.size(), pos + blockSamples);
      for (size_t i = pos; i < end; ++i) in.WriteSample(input[i]);
      filter->Process(&in, &out);
      in.ResetKeepHistory();
      out.ResetKeepHistory();
    }
    filter->Finish(&in, &out);
    // Finish is given the output buffer too, so it is reset once more before the next Start.
    out.ResetKeepHistory();
  }
  // kIsRate divides by the measured time: 50 iterations of 2 s in 4 s give 25.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void Adaptive(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  const int normalised = static_cast<int>(state.range(1));
  RunFilter(state, [&] {
    auto f = std::make_unique<CAdaptiveFilter>();
    f->SetParams(500, 0, CAdaptiveFilter::kRightChannel, taps, 0, 0, normalised, 1, -1000, 0, 0);
    return f;
  });
}

void Dss(benchmark::State& state) {
  const int sizeIndex = static_cast<int>(state.range(0));
  RunFilter(state, [&] {
    auto f = std::make_unique<CDssFilter>();
    f->SetParams(50, 0, CDssFilter::kRightReference, sizeIndex, 50, 0, 0, 0, 0, 0, 0);
    return f;
  });
}

// Sets no parameters, so the filter runs as its constructor leaves it.
void SpeechNR(benchmark::State& state) {
  RunFilter(state, [] { return std::make_unique<CSpeechNRFilter>(); });
}

// The two 512-tap rows differ only in normalised; the other rows vary the taps with it on.
BENCHMARK(Adaptive)
    ->ArgNames({"taps", "normalised"})
    ->Args({64, 1})
    ->Args({512, 1})
    ->Args({512, 0})
    ->Args({8192, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Dss)->ArgName("size_index")->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SpeechNR)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
