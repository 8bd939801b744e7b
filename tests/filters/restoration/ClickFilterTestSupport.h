#pragma once
// Runs the click, crackle and clip filters over plain vectors the way the block loop feeds them:
// the range in blocks, each with history before it and look-ahead after it in one array (silence
// before the range start), the output collected by a sink that may refuse after a given count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "filters/restoration/ClickFilterBlock.h"
#include "support/Signals.h"

namespace vxtest {

class VectorSink : public ClickSampleSink {
 public:
  explicit VectorSink(long refuseAfter = -1) : m_refuseAfter(refuseAfter) {}
  int WriteSample(int32_t sample) override {
    if (m_refuseAfter >= 0 && static_cast<long>(samples.size()) >= m_refuseAfter) return 0;
    samples.push_back(sample);
    return 1;
  }
  void Reset(long refuseAfter) { m_refuseAfter = refuseAfter; }
  std::vector<int32_t> samples;

 private:
  long m_refuseAfter;
};

struct BlockRun {
  int channels = 1;
  int sampleRate = 44100;
  int blockFrames = 4096;
  int lookBehind = 0;  // slots
  int lookAhead = 0;   // slots
};

// Start, every block, Finish. The input vector is copied (filters may repair their input in place).
// Returns false when a call failed; `out` holds what was written.
template <class Filter>
bool RunBlocks(Filter& filter, const std::vector<int32_t>& input, const BlockRun& run, VectorSink& out) {
  const size_t history = static_cast<size_t>(run.lookBehind);
  const size_t blockSlots = static_cast<size_t>(run.blockFrames) * run.channels;
  std::vector<int32_t> area(history + input.size() + blockSlots + run.lookAhead + 8, 0);
  std::copy(input.begin(), input.end(), area.begin() + history);
  int32_t* base = area.data() + history;
  int32_t* rangeEnd = base + input.size();
  if (!filter.StartRun(
          {.sampleRate = run.sampleRate, .channels = run.channels, .maxBlockSamples = run.blockFrames * run.channels}))
    return false;
  ClickFilterBlock block;
  block.channels = run.channels;
  block.sampleRate = run.sampleRate;
  block.read = block.end = base;
  block.heldBegin = base - history;
  block.heldEnd = base;
  for (size_t pos = 0; pos < input.size(); pos += blockSlots) {
    block.read = base + pos;
    block.end = std::min(block.read + blockSlots, rangeEnd);
    block.heldBegin = std::max(area.data(), block.read - history);
    block.heldEnd = std::min(block.end + run.lookAhead, rangeEnd);
    if (!filter.ProcessBlock(block, out)) return false;
  }
  return filter.FinishRun(block, out) != 0;
}

// Samples of `a` and `b` that differ outside the windows of +-`guard` frames around `marks`.
inline int DifferencesOutside(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int channels,
                              const std::vector<int>& marks, int guard) {
  int count = 0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int frame = static_cast<int>(i / channels);
    bool near = false;
    for (int m : marks) near = near || std::abs(frame - m) <= guard;
    if (!near && a[i] != b[i]) ++count;
  }
  return count;
}

// Sum of squared differences over +-`guard` frames around each mark (all channels).
inline double EnergyNear(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int channels,
                         const std::vector<int>& marks, int guard) {
  double e = 0;
  for (int m : marks)
    for (int f = std::max(0, m - guard); f <= m + guard; ++f)
      for (int c = 0; c < channels; ++c) {
        const size_t i = static_cast<size_t>(f) * channels + c;
        if (i < a.size() && i < b.size()) {
          const double d = static_cast<double>(a[i]) - b[i];
          e += d * d;
        }
      }
  return e;
}

// A few sines with a little noise, as a stand-in for music; it fades in over the first 2000 frames.
inline std::vector<int32_t> MusicLike(int sampleRate, int frames, int channels, uint32_t seed = 7) {
  std::vector<int32_t> x(static_cast<size_t>(frames) * channels, 0);
  const double freqs[4] = {220.0, 330.0, 554.0, 880.0};
  const double amps[4] = {0.12, 0.08, 0.05, 0.03};
  std::vector<int32_t> noise = Noise(0.002, frames, channels, seed);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += amps[k] * std::sin(2 * M_PI * freqs[k] * f / sampleRate + 0.7 * k + 0.3 * c);
      if (f < 2000) v *= 0.5 - 0.5 * std::cos(M_PI * f / 2000.0);
      x[static_cast<size_t>(f) * channels + c] =
          static_cast<int32_t>(v * kFullScale) + noise[static_cast<size_t>(f) * channels + c];
    }
  return x;
}

// Quiet stereo music with damage of every kind the click filters repair, in both channels:
// clicks, crackle spikes, big decaying bursts, and a loud clipped passage.
inline std::vector<int32_t> DamagedStereo(int rate, int frames) {
  std::vector<int32_t> x = MusicLike(rate, frames, 2);
  for (auto& v : x) v = static_cast<int32_t>(v * 0.4);
  std::mt19937 rng(5);
  const int burst = std::max(40, rate / 140);
  for (int f = rate / 20; f + 2 * burst + 400 < frames; f += rate / 7) {
    for (int c = 0; c < 2; ++c) {
      x[static_cast<size_t>(f) * 2 + c] += 3000000;      // a click
      x[static_cast<size_t>(f + 97) * 2 + c] -= 900000;  // a crackle spike
      for (int k = 0; k < burst; ++k)                    // a big click
        x[static_cast<size_t>(f + 200 + k) * 2 + c] +=
            static_cast<int32_t>((rng() % 2 ? 1 : -1) * 6500000 * std::exp(-2.0 * k / burst));
    }
  }
  const int loud = frames / 2;  // a loud passage, clipped
  for (int f = loud; f < std::min(frames, loud + rate / 20); ++f)
    for (int c = 0; c < 2; ++c)
      x[static_cast<size_t>(f) * 2 + c] =
          std::clamp(static_cast<int32_t>(0.9 * kFullScale * std::sin(2 * M_PI * 700.0 * f / rate)), -5000000, 5000000);
  return x;
}

}  // namespace vxtest

// --- through the program's own block loop ---
#include "filters/framework/BlockRun.h"

namespace vxtest {

struct BufferRunResult {
  bool ok = true;
  int finishCalls = 0;
  std::vector<int32_t> output;
};

inline BufferRunResult RunThroughBuffers(CVxFilter& filter, const std::vector<int32_t>& input, int channels, int rate,
                                         int blockFrames) {
  const FilterRun run = RunFilterBlocks(filter, input, channels, rate, blockFrames);
  return {run.Ok(), run.finishCalls, run.output};
}

}  // namespace vxtest
