// bench-libs: vx_restoration vx_filters vx_wave vx_dsp vx_settings vx_platform vx_resources
// Speed of the impulse (each detector), big click, declipper, narrow crackle, matched click and
// EZ Impulse filters over ten seconds of 44.1 kHz stereo music-like sound with clicks, crackle,
// bursts and clipped peaks, run block by block through memory buffers as a chain runs them. Each
// reports the multiple of real time as the counter "x_realtime".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "filters/restoration/BigClickFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/CrackleFilter.h"
#include "filters/restoration/DeClipperFilter.h"
#include "filters/restoration/EzClickFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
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
    std::uniform_real_distribution<double> hiss(-0.002, 0.002);
    const double freqs[4] = {220.0, 330.0, 554.0, 880.0};
    const double amps[4] = {0.12, 0.08, 0.05, 0.03};
    std::vector<int32_t> x(static_cast<size_t>(kRate) * kSeconds * kChannels);
    for (size_t n = 0; n < x.size() / kChannels; ++n) {
      const double t = static_cast<double>(n) / kRate;
      for (int c = 0; c < kChannels; ++c) {
        double v = hiss(rng);
        for (int k = 0; k < 4; ++k) v += amps[k] * std::sin(2 * std::numbers::pi * freqs[k] * t + 0.7 * k + 0.3 * c);
        if (n % 4410 == 0) v += 0.4;                                                            // clicks, ten a second
        if (n % 613 == 0) v -= 0.1;                                                             // crackle
        if (n % 22050 < 200) v += 0.6 * std::exp(-(n % 22050) / 60.0) * (n % 2 ? 1 : -1);       // bursts
        x[n * kChannels + c] = static_cast<int32_t>(std::clamp(v * 2.0, -0.8, 0.8) * 8388607);  // clipped peaks
      }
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
  in.m_bClipping = out.m_bClipping = false;
  if (!filter.Start(&in, &out)) return;
  in.SetPreroll(filter.GetLookBehind());
  in.m_nLookAhead = filter.GetLookAhead();
  for (size_t pos = 0; pos < x.size(); pos += kBlockSamples) {
    in.ResetKeepHistory();
    const size_t n = std::min<size_t>(kBlockSamples, x.size() - pos);
    const size_t ahead = std::min<size_t>(in.m_nLookAhead, x.size() - pos - n);
    for (size_t i = 0; i < n + ahead; ++i) in.WriteSample(x[pos + i]);
    in.m_pEndPtr -= ahead;
    in.m_pReadPtr = in.m_pDataStart;
    filter.Process(&in, &out);
    out.m_pReadPtr = out.m_pEndPtr = out.m_pDataStart;
  }
  do {
    filter.Finish(&in, &out);
    out.m_pReadPtr = out.m_pEndPtr = out.m_pDataStart;
  } while (filter.m_nFinishState == kFinishAgain);
}

void Measure(benchmark::State& state, const vxbench::FilterMaker& make) {
  Source();  // made once, outside the timing
  vxbench::MeasureFilterRuns(state, kSeconds, make, RunOnce);
}

using vxbench::With;

void Impulse78s(benchmark::State& s) { Measure(s, With<CClickFilter>({1000, 10, 0, 0, 35, 1})); }
void ImpulseVinylLp(benchmark::State& s) { Measure(s, With<CClickFilter>({1000, 10, 1, 0, 35, 1})); }
void ImpulseHqMode(benchmark::State& s) { Measure(s, With<CClickFilter>({1000, 10, 2, 0, 35, 1})); }
void ImpulseUniversal(benchmark::State& s) { Measure(s, With<CClickFilter>({3000, 10, 3, 0, 35, 1})); }
void BigClick(benchmark::State& s) { Measure(s, With<CBigClickFilter>({0, 140})); }
void BigClickDethump(benchmark::State& s) { Measure(s, With<CBigClickFilter>({0, 140, 0, 1})); }
void DeClipperPrediction(benchmark::State& s) { Measure(s, With<CDeClipperFilter>({70, 2, 0, 20, 0, 0})); }
void DeClipperCurve(benchmark::State& s) { Measure(s, With<CDeClipperFilter>({70, 2, 0, 20, 1, 0})); }
void NarrowCrackle(benchmark::State& s) { Measure(s, With<CCrackleFilter>({40, 3})); }
void MatchedClickDeviation(benchmark::State& s) { Measure(s, With<CMatchedClickFilter>({0, 140, 0, 0, 100})); }
void EzImpulse(benchmark::State& s) { Measure(s, With<CEzClickFilter>({500, 500, 1, 900, 0})); }
void EzImpulseBigClicks(benchmark::State& s) { Measure(s, With<CEzClickFilter>({500, 500, 1, 900, 1})); }

BENCHMARK(Impulse78s)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ImpulseVinylLp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ImpulseHqMode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ImpulseUniversal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BigClick)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BigClickDethump)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DeClipperPrediction)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DeClipperCurve)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NarrowCrackle)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MatchedClickDeviation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EzImpulse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EzImpulseBigClicks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
