#pragma once
// Runs the frequency-domain filters without wave buffers, and measures tones in the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "filters/framework/FrameworkTestUtil.h"
#include "filters/restoration/SpectralFilterFrames.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/Signals.h"

using vxspectral::SampleSink;
using vxspectral::VectorSampleSink;

namespace spectral_test {

// Start, Process in blocks of `block` frames, Finish; the output as the sink received it.
template <class Filter>
std::vector<int32_t> RunFilter(Filter& filter, const std::vector<int32_t>& in, int rate, int channels, size_t block) {
  VectorSampleSink sink;
  if (!filter.StartRun(
          {.sampleRate = rate, .channels = channels, .maxBlockSamples = static_cast<int32_t>(block) * channels})) {
    ADD_FAILURE() << "StartRun refused";
    return {};
  }
  const size_t step = block * static_cast<size_t>(channels);
  for (size_t pos = 0; pos < in.size(); pos += step) {
    const size_t n = std::min(step, in.size() - pos);
    filter.ProcessSamples(in.data() + pos, n, rate, sink);
  }
  EXPECT_EQ(filter.FinishRun(sink, false), 1);
  return sink.samples;
}

// One channel of interleaved samples.
inline std::vector<int32_t> Channel(const std::vector<int32_t>& x, int channels, int c, size_t from = 0,
                                    size_t to = SIZE_MAX) {
  std::vector<int32_t> out;
  const size_t frames = x.size() / channels;
  for (size_t i = from; i < std::min(frames, to); ++i) out.push_back(x[i * channels + c]);
  return out;
}

// Amplitude of the sine of `frequency` in x (one channel), by correlation.
inline double ToneAmplitude(const std::vector<int32_t>& x, double frequency, int rate) {
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
    re += x[i] * std::cos(a);
    im += x[i] * std::sin(a);
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(x.size());
}

inline int MaxAbsDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  int64_t worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max<int64_t>(worst, std::llabs(static_cast<int64_t>(a[i]) - b[i]));
  return static_cast<int>(worst);
}

inline std::vector<int32_t> Add(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

// A fixture whose presets live in its own temporary folder.
using PresetFixture = vxtest::PresetTest;

}  // namespace spectral_test
