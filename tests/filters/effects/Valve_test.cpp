// The virtual valve, measured: silence stays silence, distortion grows with the drive, the curves
// and their bias, the spectrum configurations and the tone control.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "dsp/RealFft.h"
#include "filters/effects/TubeFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

// Power of the harmonics 2..10 of f against the fundamental, dB (one-second Hann-windowed FFT).
double HarmonicsDb(const std::vector<int32_t>& x, int rate, double f) {
  const int n = rate;
  std::vector<double> d(static_cast<size_t>(n));
  const size_t start = x.size() - static_cast<size_t>(n);
  for (int i = 0; i < n; ++i) d[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
  dsp::RealFft fft(n);
  fft.Forward(d.data());
  auto power = [&](int k) {
    double p = 0;
    for (int j = k - 2; j <= k + 2; ++j) p += d[2 * j - 1] * d[2 * j - 1] + d[2 * j] * d[2 * j];
    return p;
  };
  double harmonics = 0;
  for (int h = 2; h <= 10 && h * f < rate / 2 - 3; ++h) harmonics += power(static_cast<int>(h * f));
  return 10 * std::log10(harmonics / power(static_cast<int>(f)) + 1e-30);
}

}  // namespace

TEST(VirtualValve, SilenceInGivesSilenceOutForEveryCurveAndConfiguration) {
  const std::vector<int32_t> silence(20000, 0);
  for (int curve = 0; curve <= 12; ++curve) {
    for (int config = 0; config <= 4; ++config) {
      SCOPED_TRACE(::testing::Message() << "curve " << curve << ", configuration " << config);
      CTubeFilter f;
      Params(f, {80, 50, 30, 80, curve, config});
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, silence, 1, 44100, 4096);
      ASSERT_TRUE(run.Ok());
      int32_t peak = 0;
      for (int32_t v : run.output) peak = std::max(peak, std::abs(v));
      EXPECT_LE(peak, 1);
    }
  }
}

TEST(VirtualValve, DistortionRisesWithTheDrive) {
  const int rate = 44100;
  const std::vector<int32_t> x = vxtest::Tone(1000, 0.3, rate, 2 * rate, 1);  // in the "Sweet" band
  for (int curve : {0, 3, 5, 9, 12}) {
    SCOPED_TRACE(curve);
    double previous = -1000;
    for (int drive : {5, 20, 60, 100}) {
      CTubeFilter f;
      Params(f, {100, 0, 0, drive, curve, 0});
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, rate, 4096);
      ASSERT_TRUE(run.Ok());
      const double h = HarmonicsDb(run.output, rate, 1000);
      EXPECT_GT(h, previous) << "drive " << drive;
      previous = h;
    }
  }
}

TEST(VirtualValve, CurvesFollowTheirTableAndAFlatCurveUsesSlopePointOne) {
  // Spot values of the table: u from s and the clamp, then the polynomial.
  EXPECT_NEAR(CTubeFilter::Curve(0)(0, 0), 0.3833 - 2.3046 * 0.1 + 2.0504 * 0.01 + 8.8085 * 0.001 - 10.585e-4 -
                                              13.751e-5 + 17.338e-6,
              1e-12);
  EXPECT_NEAR(CTubeFilter::Curve(6)(10, 0), -0.1053, 1e-12);  // u clamped to 0
  EXPECT_NEAR(CTubeFilter::Curve(9)(1, 0.7), CTubeFilter::Curve(9)(0.5, 0), 1e-12);  // u = x, clamped
  EXPECT_EQ(CTubeFilter::Curve(12), CTubeFilter::Curve(-3));
  EXPECT_EQ(CTubeFilter::Curve(12), CTubeFilter::Curve(40));
  // The exciter drives a negative half-wave twice as hard as a positive one.
  const auto exciter = CTubeFilter::Curve(8);
  EXPECT_NEAR(exciter(-0.2, 0.5) - exciter(0, 0.5), -0.1 * ((0.5 + 0.5 * -0.2) * -0.4 + 0.2), 1e-12);
  EXPECT_NEAR(exciter(0.2, 0.5) - exciter(0, 0.5), -0.1 * ((0.5 + 0.5 * 0.2) * 0.2 - 0.2), 1e-12);
  // Curve 6 with the bias far off: u is clamped on both sides of 0, the slope is 0 and 0.1 serves.
  CTubeFilter flat;
  Params(flat, {80, 0, 100, 50, 6, 0});
  const std::vector<int32_t> x = vxtest::Tone(1000, 0.3, 44100, 4096, 1);
  ASSERT_TRUE(vxtest::RunFilterBlocks(flat, x, 1, 44100, 4096).Ok());
  EXPECT_GT(flat.MeanSlope(), 0);
}

TEST(VirtualValve, FatBassDistortsTheBassAndLeavesTheTrebleAlone) {
  const int rate = 44100;
  CTubeFilter f;
  Params(f, {100, 0, 0, 100, 0, 3});
  const std::vector<int32_t> treble = vxtest::Tone(5000, 0.3, rate, 2 * rate, 1);
  const vxtest::FilterRun t = vxtest::RunFilterBlocks(f, treble, 1, rate, 4096);
  ASSERT_TRUE(t.Ok());
  EXPECT_LT(HarmonicsDb(t.output, rate, 5000), -60);
  CTubeFilter g;
  Params(g, {100, 0, 0, 100, 0, 3});
  const std::vector<int32_t> bass = vxtest::Tone(100, 0.3, rate, 2 * rate, 1);
  const vxtest::FilterRun b = vxtest::RunFilterBlocks(g, bass, 1, rate, 4096);
  ASSERT_TRUE(b.Ok());
  EXPECT_GT(HarmonicsDb(b.output, rate, 100), -40);
}

TEST(VirtualValve, ToneControlGainsAreInvertedHundredthsOfADecibel) {
  const int rate = 44100;
  // Mix 0 leaves only Kd S + (x - S): with the tone flat that is close to the input; the treble
  // shelf then lifts 10 kHz by 6 dB for p8 = -600.
  auto level = [&](int p8, double f) {
    CTubeFilter t;
    Params(t, {0, 0, 0, 10, 0, 2, 0, 0, p8});
    const std::vector<int32_t> x = vxtest::Tone(f, 0.1, rate, rate, 1);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(t, x, 1, rate, 4096);
    std::vector<int32_t> tail(run.output.end() - rate / 2, run.output.end());
    return 20 * std::log10(vxtest::Rms(tail));
  };
  EXPECT_NEAR(level(-600, 12000) - level(0, 12000), 6.0, 0.3);
  EXPECT_NEAR(level(-600, 100) - level(0, 100), 0.0, 0.3);
}

TEST(VirtualValve, StereoChannelsKeepTheirOwnHistoriesAndBypassTracksTheRange) {
  const int rate = 44100;
  std::vector<int32_t> x = vxtest::Tone(1000, 0.3, rate, rate / 2, 2);
  for (size_t i = 1; i < x.size(); i += 2) x[i] = 0;
  CTubeFilter f;
  Params(f, {100, 0, 0, 80, 0, 0, 300, -300, 500});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 2, rate, 4096);
  ASSERT_TRUE(run.Ok());
  int32_t rightPeak = 0;
  for (size_t i = 1; i < run.output.size(); i += 2) rightPeak = std::max(rightPeak, std::abs(run.output[i]));
  EXPECT_LE(rightPeak, 1);

  CTubeFilter bypassed;
  Params(bypassed, {100, 0, 0, 80, 0, 0});
  bypassed.SetBypass(1);
  g_TubeOperatingLow = g_TubeOperatingHigh = 0;
  const vxtest::FilterRun b = vxtest::RunFilterBlocks(bypassed, x, 2, rate, 4096);
  ASSERT_TRUE(b.Ok());
  EXPECT_EQ(b.output, x);
  EXPECT_LT(g_TubeOperatingLow, 0);
  EXPECT_GT(g_TubeOperatingHigh, 0);
}
