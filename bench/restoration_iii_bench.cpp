// bench-libs: vx_restoration vx_filters vx_wave vx_dsp vx_settings vx_platform
// Speed of the median (plain and weighted), dynamic noise, wind noise, harmonic reject (resonators
// and FFT), automatic hum (fixed and finding the mains) and VO Rarad filters over ten seconds of
// 44.1 kHz stereo (a tone, hum, hiss and clicks), run block by block through memory buffers as a
// chain runs them. Each reports the multiple of real time as the counter "x_realtime".
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "filters/restoration/AnalogFilter.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/HumFilter.h"
#include "filters/restoration/MedianFilter.h"
#include "filters/restoration/VoRaradFilter.h"
#include "filters/restoration/WindNoiseFilter.h"
#include "wave/WaveBuffer.h"

#include "BenchSupport.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 10;
constexpr int kBlockSamples = 8192;

const std::vector<int32_t>& Source() {
  static const std::vector<int32_t> samples = [] {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> hiss(-0.01, 0.01);
    std::vector<int32_t> x(static_cast<size_t>(kRate) * kSeconds * kChannels);
    for (size_t n = 0; n < x.size() / kChannels; ++n) {
      const double t = static_cast<double>(n) / kRate;
      double v = 0.2 * std::sin(2 * std::numbers::pi * 440 * t) + 0.05 * std::sin(2 * std::numbers::pi * 60 * t);
      if (n % 6300 == 0) v += 0.5;
      for (int c = 0; c < kChannels; ++c) x[n * kChannels + c] = static_cast<int32_t>((v + hiss(rng)) * 8388607);
    }
    return x;
  }();
  return samples;
}

void RunOnce(CVxFilter& filter) {
  const auto& x = Source();
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, kChannels, kRate, 24);
  CWaveBuffer in(4096, kBlockSamples), out(4096, kBlockSamples);
  in.SetFormat(format);
  out.SetFormat(format);
  in.SetPreroll(filter.GetLookBehind());
  in.m_bClipping = out.m_bClipping = false;
  filter.Start(&in, &out);
  for (size_t pos = 0; pos < x.size(); pos += kBlockSamples) {
    const size_t end = std::min(x.size(), pos + kBlockSamples);
    for (size_t i = pos; i < end; ++i) in.WriteSample(x[i]);
    filter.Process(&in, &out);
    in.ResetKeepHistory();
    out.ResetKeepHistory();
  }
  filter.Finish(&in, &out);
}

void Measure(benchmark::State& state, const vxbench::FilterMaker& make) {
  Source();  // made once, outside the timing
  vxbench::MeasureFilterRuns(state, kSeconds, make, RunOnce);
}

using vxbench::With;

void MedianPlain(benchmark::State& s) { Measure(s, With<CMedianFilter>({0, 7, 0})); }
void MedianWeighted(benchmark::State& s) { Measure(s, With<CMedianFilter>({0, 11, 50})); }
void DynamicNoise(benchmark::State& s) { Measure(s, With<CAnalogFilter>({8000, 2000, 20, 200, 0, -400})); }
void WindNoise(benchmark::State& s) { Measure(s, With<CWindNoiseFilter>({100, 0, 10})); }
void HarmRejectIir(benchmark::State& s) { Measure(s, With<CHumFilter>({6000, 40, 25, 0, 0, 1, 100, 1})); }
void HarmRejectFft(benchmark::State& s) { Measure(s, With<CHumFilter>({6000, 40, 25, 0, 0, 0, 100, 1})); }
void AutoHum(benchmark::State& s) { Measure(s, With<CAutoHumFilter>({CAutoHumFilter::kHum60})); }
// Finding the mains runs the 50 Hz and the 60 Hz cascades side by side.
void AutoHumDetect(benchmark::State& s) { Measure(s, With<CAutoHumFilter>({CAutoHumFilter::kHumDetect})); }
void VoRarad(benchmark::State& s) { Measure(s, With<CVoRaradFilter>({10, 60, 20, 1})); }

BENCHMARK(MedianPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(MedianWeighted)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(WindNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(HarmRejectIir)->Unit(benchmark::kMillisecond);
BENCHMARK(HarmRejectFft)->Unit(benchmark::kMillisecond);
BENCHMARK(AutoHum)->Unit(benchmark::kMillisecond);
BENCHMARK(AutoHumDetect)->Unit(benchmark::kMillisecond);
BENCHMARK(VoRarad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
