#include "dsp/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Amplitude of a unit sine of `hz` after the section has settled.
template <class Run>
double Gain(const dsp::OnePoleSection& s, Run run, double hz, double fs) {
  double w1 = 0, peak = 0;
  const int n = static_cast<int>(fs);  // one second
  for (int i = 0; i < n; ++i) {
    const double y = run(std::sin(2 * std::numbers::pi * hz * i / fs), s, w1);
    if (i > n / 2) peak = std::max(peak, std::fabs(y));
  }
  return peak;
}

// The smoother passes DC and slow changes whole, is 3 dB down at its corner and falls away above;
// the high-pass mirrors it. Checked by running sines through them.
TEST(OnePole, LowpassAndHighpassHaveTheirCornerWhereAsked) {
  struct Case {
    double fc, fs;
  } cases[] = {{5.0, 44100.0}, {100.0, 8000.0}, {150.0, 192000.0}, {1000.0, 48000.0}};
  const double halfPower = 1 / std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fc << " Hz at " << c.fs);
    const dsp::OnePoleSection low = dsp::DesignOnePoleLowpass(c.fc, c.fs);
    const dsp::OnePoleSection high = dsp::DesignOnePoleHighpass(c.fc, c.fs);
    EXPECT_NEAR(Gain(low, dsp::RunOnePoleLowpass, c.fc, c.fs), halfPower, 0.01);
    EXPECT_NEAR(Gain(high, dsp::RunOnePoleHighpass, c.fc, c.fs), halfPower, 0.01);
    EXPECT_GT(Gain(low, dsp::RunOnePoleLowpass, c.fc / 20, c.fs), 0.99);
    EXPECT_LT(Gain(low, dsp::RunOnePoleLowpass, c.fc * 20, c.fs), 0.06);
    EXPECT_GT(Gain(high, dsp::RunOnePoleHighpass, std::min(c.fc * 20, c.fs / 4), c.fs), 0.95);
    EXPECT_LT(Gain(high, dsp::RunOnePoleHighpass, c.fc / 20, c.fs), 0.06);
  }
  // A constant settles to itself through the smoother and to nothing through the high-pass.
  const dsp::OnePoleSection low = dsp::DesignOnePoleLowpass(50.0, 44100.0);
  const dsp::OnePoleSection high = dsp::DesignOnePoleHighpass(50.0, 44100.0);
  double a = 0, b = 0, y = 0, z = 0;
  for (int i = 0; i < 44100; ++i) {
    y = dsp::RunOnePoleLowpass(3.0, low, a);
    z = dsp::RunOnePoleHighpass(3.0, high, b);
  }
  EXPECT_NEAR(y, 3.0, 1e-9);
  EXPECT_NEAR(z, 0.0, 1e-9);
}

}  // namespace
