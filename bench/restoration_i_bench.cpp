// bench-libs: vx_restoration vx_filters vx_wave vx_dsp vx_settings vx_platform vx_resources
// Speed of the impulse (each detector), big click, declipper, narrow crackle, matched click and
// EZ Impulse filters over ten seconds of 44.1 kHz stereo music-like sound with clicks, crackle,
// bursts and clipped peaks, and of the narrow crackle filter over 30 s of mono speech-like sound
// (with dense small ticks, and quiet with pauses under one step), run block by block through memory
// buffers as a chain runs them. Each reports the multiple of real time as the counter "x_realtime".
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

// Builds two kinds of deterministic test sound in memory, pushes them through restoration filters
// and registers one timing per filter setup. Each benchmark function picks a filter and its
// parameters, then goes through Measure or MeasureSpeech, which hand RunOnce to the shared timing
// helper. RunOnce plays the part of the chain: it starts the filter, feeds it blocks and drains
// it. The signals live in function-local statics, so they are computed on first use and shared by
// later runs; both Measure functions touch them first to keep that cost out of the results.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 10;
// Counted in samples over all channels, so a block is 4096 stereo frames but 8192 mono ones.
constexpr int kBlockSamples = 8192;
constexpr int kSpeechSeconds = 30;

// Interleaved stereo. The fixed seed repeats the same hiss on each run, so timings compare like
// with like.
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
        // The 0.3 phase step per channel keeps left and right from being identical, while the
        // defects below fall on the same frames in both.
        for (int k = 0; k < 4; ++k) v += amps[k] * std::sin(2 * std::numbers::pi * freqs[k] * t + 0.7 * k + 0.3 * c);
        if (n % 4410 == 0) v += 0.4;                                                            // clicks, ten a second
        if (n % 613 == 0) v -= 0.1;                                                             // crackle
        if (n % 22050 < 200) v += 0.6 * std::exp(-(n % 22050) / 60.0) * (n % 2 ? 1 : -1);       // bursts
        // The tones add up to at most 0.28, doubled to 0.56, so they stay under the 0.8 limit by
        // themselves. A click on a tone value of 0.1 gives 0.5, doubled to 1.0, and is cut flat at
        // 0.8.
        x[n * kChannels + c] = static_cast<int32_t>(std::clamp(v * 2.0, -0.8, 0.8) * 8388607);  // clipped peaks
      }
    }
    return x;
  }();
  return samples;
}

// Speech at half of full scale over a floor at -80 dB with ticks of 1 % to 4 % of full scale, or
// (quiet) speech at -66 dB over a floor under one step, as a quiet recording's pauses have it.
std::vector<int32_t> MakeSpeech(bool quiet) {
  const int frames = kRate * kSpeechSeconds;
  std::vector<double> x(static_cast<size_t>(frames));
  const double pi = std::numbers::pi;
  double phase = 0, peak = 0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f0 = 140.0 + 40.0 * std::sin(2 * pi * 1.3 * t);
    // The pitch glides between 100 and 180 Hz, so phase is summed step by step; computing it as f0
    // * t would make it jump as f0 changes.
    phase += 2 * pi * f0 / kRate;
    const double syllable = std::sin(2 * pi * 2.2 * t);
    // The negative half of the 2.2 Hz sine becomes silence, which leaves a pause of about 227 ms
    // after each syllable.
    const double envelope = syllable > 0 ? std::sqrt(syllable) : 0.0;
    double v = 0;
    // Harmonics stop below 4 kHz, so their number follows the pitch: 39 at 100 Hz, 22 at 180 Hz.
    for (int k = 1; f0 * k < 4000.0; ++k) {
      const double f = f0 * k;
      const double formants =
          1.0 / (1.0 + std::pow((f - 600.0) / 250.0, 2)) + 0.6 / (1.0 + std::pow((f - 1700.0) / 350.0, 2)) + 0.05;
      v += formants / std::sqrt(k) * std::sin(k * phase);
    }
    x[static_cast<size_t>(i)] = envelope * v;
    peak = std::max(peak, std::fabs(x[static_cast<size_t>(i)]));
  }
  constexpr double kFullScale = 8388607.0;
  std::mt19937 rng(3);
  std::normal_distribution<double> floor(0.0, quiet ? 0.4 : 1e-4 * kFullScale);
  // Scaling has to wait until the whole signal is made, since it divides by the overall peak.
  // Quiet speech then peaks near 4194 steps, plus the floor.
  for (double& v : x) v = v * (quiet ? 5e-4 : 0.5) * kFullScale / peak + floor(rng);
  // Gaps run from 20 to 219 samples, roughly 370 ticks a second. The at + 4 bound keeps the widest
  // tick, three samples, inside the vector.
  for (size_t at = 100; !quiet && at + 4 < x.size(); at += 20 + rng() % 200) {
    const int width = 1 + static_cast<int>(rng() % 3);
    const double height = (0.01 + 0.03 * (rng() % 1000) / 1000.0) * kFullScale * (rng() % 2 ? 1 : -1);
    for (int j = 0; j < width; ++j) x[at + j] += height * (j ? 0.6 : 1.0);
  }
  std::vector<int32_t> out(x.size());
  // The cast drops the fraction, so floor values under one step become exact zeros and the quiet
  // pauses are mostly digital silence.
  for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int32_t>(x[i]);
  return out;
}

const std::vector<int32_t>& Speech(bool quiet) {
  static const std::vector<int32_t> loud = MakeSpeech(false), soft = MakeSpeech(true);
  return quiet ? soft : loud;
}

// Runs one complete pass and throws the output away. If Start fails, no block is processed.
void RunOnce(CVxFilter& filter, const std::vector<int32_t>& x = Source(), int channels = kChannels) {
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, channels, kRate, 24);
  CWaveBuffer in(4096, kBlockSamples), out(4096, kBlockSamples);
  in.SetFormat(format);
  out.SetFormat(format);
  in.m_bClipping = out.m_bClipping = false;
  if (!filter.Start(&in, &out)) return;
  // Look-behind and look-ahead are read after Start and set before the first block is written.
  in.SetPreroll(filter.GetLookBehind());
  in.m_nLookAhead = filter.GetLookAhead();
  for (size_t pos = 0; pos < x.size(); pos += kBlockSamples) {
    in.ResetKeepHistory();
    const size_t n = std::min<size_t>(kBlockSamples, x.size() - pos);
    // Shrinks to what is left of the input, reaching 0 on the last block.
    const size_t ahead = std::min<size_t>(in.m_nLookAhead, x.size() - pos - n);
    for (size_t i = 0; i < n + ahead; ++i) in.WriteSample(x[pos + i]);
    // Pulls the end back so the look-ahead samples lie in memory just past the block without
    // counting as part of it. With a look-ahead of 1000, 9192 samples are written and 8192
    // offered; the next block writes those 1000 again as its own start.
    in.m_pEndPtr -= ahead;
    in.m_pReadPtr = in.m_pDataStart;
    filter.Process(&in, &out);
    out.m_pReadPtr = out.m_pEndPtr = out.m_pDataStart;
  }
  // Finish is called at least once, then repeated while the filter reports more to flush; the
  // output is emptied each time to make room.
  do {
    filter.Finish(&in, &out);
    out.m_pReadPtr = out.m_pEndPtr = out.m_pDataStart;
  } while (filter.m_nFinishState == kFinishAgain);
}

void Measure(benchmark::State& state, const vxbench::FilterMaker& make) {
  Source();  // made once, outside the timing
  vxbench::MeasureFilterRuns(state, kSeconds, make, [](CVxFilter& f) { RunOnce(f); });
}

void MeasureSpeech(benchmark::State& state, const vxbench::FilterMaker& make, bool quiet) {
  Speech(quiet);  // made once, outside the timing
  vxbench::MeasureFilterRuns(state, kSpeechSeconds, make, [quiet](CVxFilter& f) { RunOnce(f, Speech(quiet), 1); });
}

using vxbench::With;

void Impulse78s(benchmark::State& s) { Measure(s, With<CClickFilter>({1000, 10, 0, 0, 35, 1})); }
void ImpulseVinylLp(benchmark::State& s) { Measure(s, With<CClickFilter>({1000, 10, 1, 0, 35, 1})); }
void ImpulseHqMode(benchmark::State& s) { Measure(s, With<CClickFilter>({1000, 10, 2, 0, 35, 1})); }
// Differs from the other three in its first parameter as well as the third, so the gap in speed is
// not due to the detector alone.
void ImpulseUniversal(benchmark::State& s) { Measure(s, With<CClickFilter>({3000, 10, 3, 0, 35, 1})); }
void BigClick(benchmark::State& s) { Measure(s, With<CBigClickFilter>({0, 140})); }
void BigClickDethump(benchmark::State& s) { Measure(s, With<CBigClickFilter>({0, 140, 0, 1})); }
void DeClipperPrediction(benchmark::State& s) { Measure(s, With<CDeClipperFilter>({70, 2, 0, 20, 0, 0})); }
void DeClipperCurve(benchmark::State& s) { Measure(s, With<CDeClipperFilter>({70, 2, 0, 20, 1, 0})); }
void NarrowCrackle(benchmark::State& s) { Measure(s, With<CCrackleFilter>({40, 3})); }
void NarrowCrackleSpeech(benchmark::State& s) { MeasureSpeech(s, With<CCrackleFilter>({100, 3, 5}), false); }
// Same parameters as the loud speech run, so a difference in time comes from the signal.
void NarrowCrackleQuietSpeech(benchmark::State& s) { MeasureSpeech(s, With<CCrackleFilter>({100, 3, 5}), true); }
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
BENCHMARK(NarrowCrackleSpeech)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(NarrowCrackleQuietSpeech)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MatchedClickDeviation)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EzImpulse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EzImpulseBigClicks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
