// The chirp-z transform against the direct sum it stands for.
#include "views/model/ChirpZ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Output k is the sum of x[n] * e^(-i(theta + k*phi)n), with theta the angle per sample of low and
// phi the step between outputs. Both band ends are outputs, hence the divisor outputCount - 1, so
// callers need at least two outputs.
std::vector<std::complex<double>> DirectZoom(const std::vector<double>& x, int outputCount,
                                             double low, double high, double rate) {
  const double theta = 2 * std::numbers::pi * low / rate;
  const double phi = 2 * std::numbers::pi * (high - low) / rate / (outputCount - 1);
  std::vector<std::complex<double>> out(outputCount);
  for (int k = 0; k < outputCount; ++k) {
    std::complex<double> sum;
    for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -(theta + k * phi) * n);
    out[k] = sum;
  }
  return out;
}

// Worst difference relative to the input's total magnitude, the bound single precision keeps.
double ZoomError(const std::vector<double>& x, int outputCount, double low, double high,
                 double rate) {
  // The transform works in place: it reads real samples from the front and writes re, im pairs
  // over them, so the buffer must hold the larger of the two. 20 inputs with 300 outputs need 600
  // doubles, 100 inputs with 37 outputs need 100.
  std::vector<double> data(std::max<size_t>(x.size(), 2 * outputCount));
  std::copy(x.begin(), x.end(), data.begin());
  // EXPECT, since gtest's ASSERT macros need a void function and this one returns a value.
  EXPECT_EQ(ChirpZTransform(data.data(), static_cast<int>(x.size()), outputCount, low, high, rate), 0);
  const auto want = DirectZoom(x, outputCount, low, high, rate);
  double scale = 0, worst = 0;
  // No output can exceed the sum of |x[n]|, as each term is turned by a unit phasor. An input of
  // zeros would make the final division 0/0.
  for (double v : x) scale += std::abs(v);
  for (int k = 0; k < outputCount; ++k)
    worst = std::max(worst, std::abs(std::complex<double>(data[2 * k], data[2 * k + 1]) - want[k]));
  return worst / scale;
}

TEST(ChirpZ, MatchesTheDirectSumOverFullAndNarrowBands) {
  struct Case {
    int inputCount, outputCount;
    double low, high, rate;
  } cases[] = {
      {512, 512, 0, 44100.0 * 511 / 512, 44100},  // the plain N-point DFT
      {64, 64, 1000, 3000, 48000},
      {8, 8, 100, 5000, 22050},  // in + out = 16: the smallest FFT
      {100, 37, 0, 22050, 44100},  // counts that are not powers of two, fewer outputs
      {20, 300, 440, 460, 8000},   // more outputs than inputs
      {4096, 4096, 15000, 16000, 96000},
  };
  // The fixed seed repeats the samples on each run. The generator is shared by the cases, so
  // reordering them changes their data.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-1, 1);
  for (const auto& c : cases) {
    std::vector<double> x(c.inputCount);
    for (auto& v : x) v = d(rng);
    EXPECT_LT(ZoomError(x, c.outputCount, c.low, c.high, c.rate), 2e-6)
        << c.inputCount << " " << c.outputCount << " " << c.low << ".." << c.high;
  }
}

TEST(ChirpZ, AToneInTheBandPeaksAtItsNearestOutput) {
  constexpr int n = 1024;
  // Outputs lie 200/1023, about 0.2 Hz, apart, far finer than the 43 Hz bins of a plain 1024-point
  // DFT at this rate. The Hann window below keeps leakage from the tone's negative-frequency image
  // from shifting the peak.
  constexpr double rate = 44100, low = 900, high = 1100, tone = 1012.3;
  std::vector<double> data(2 * n);
  for (int i = 0; i < n; ++i)
    data[i] = std::sin(2 * std::numbers::pi * tone * i / rate) *
              (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
  ASSERT_EQ(ChirpZTransform(data.data(), n, n, low, high, rate), 0);
  int best = 0;
  for (int k = 1; k < n; ++k)
    if (std::hypot(data[2 * k], data[2 * k + 1]) > std::hypot(data[2 * best], data[2 * best + 1]))
      best = k;
  // (1012.3 - 900) / 200 * 1023 is about 574.4, so output 574 must win.
  EXPECT_EQ(best, static_cast<int>(std::lround((tone - low) / (high - low) * (n - 1))));
}

TEST(ChirpZ, FftSizeAndRefusals) {
  // The expected sizes are the smallest power of two that holds inputs + outputs, but at least 16:
  // 1 + 2 gives 16, 9 + 8 = 17 gives 32, and 513 + 512 = 1025 gives 2048. A size beyond the
  // supported range gives -1.
  EXPECT_EQ(ChirpZFftSize(8, 8), 16);
  EXPECT_EQ(ChirpZFftSize(1, 2), 16);
  EXPECT_EQ(ChirpZFftSize(9, 8), 32);
  EXPECT_EQ(ChirpZFftSize(512, 512), 1024);
  EXPECT_EQ(ChirpZFftSize(513, 512), 2048);
  EXPECT_EQ(ChirpZFftSize(1 << 24, 1), -1);

  std::vector<double> data = {1, 2, 3, 4};
  const auto before = data;
  EXPECT_LT(ChirpZTransform(data.data(), 4, 1, 0, 100, 1000), 0);  // spacing would divide by 0
  EXPECT_LT(ChirpZTransform(data.data(), 0, 2, 0, 100, 1000), 0);
  EXPECT_LT(ChirpZTransform(data.data(), 2, 2, 0, 100, 0), 0);
  EXPECT_LT(ChirpZTransform(nullptr, 2, 2, 0, 100, 1000), 0);
  // One comparison covers all the refused calls: arguments must be checked before anything is
  // written to the buffer.
  EXPECT_EQ(data, before);
}

}  // namespace
