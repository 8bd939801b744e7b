/*
 * Checks the window generators and windowed-sinc filter designers against closed-form values,
 * mirror symmetry and frequency response. The window value tests run each generator through one
 * guarded buffer helper, which also catches writes outside the requested length. The filter tests
 * call the designers directly and compare taps with the formula, with a related design, or with
 * the gain computed from the taps. No state is shared between tests, so they can run in any order.
 */
#include "dsp/WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The entries are copied out without the sentinels, so index 0 of the result is the window's first
// value. The checks use EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<double> Window(const std::function<void(double*, int)>& make, int n) {
  std::vector<double> w(n + 2, -7.0);  // sentinels on both sides of the n entries
  make(w.data() + 1, n);
  EXPECT_EQ(w.front(), -7.0);
  EXPECT_EQ(w.back(), -7.0);
  return std::vector<double>(w.begin() + 1, w.end() - 1);
}

// The rows pin down each window's denominator. Hann divides by n - 1 and reaches 0 at both ends,
// the triangle by n + 1, so length 4 starts at 2/5 = 0.4, and Welch by n, so length 4 has no
// closing zero. Length 1 must give 1.0 for Blackman, where n - 1 would be zero.
TEST(WindowFunctions, KnownValuesAtSmallLengths) {
  const struct {
    std::string name;
    std::function<void(double*, int)> make;
    std::vector<double> expected;
  } cases[] = {
      {"hann5", dsp::MakeHannWindow, {0, 0.5, 1, 0.5, 0}},
      {"triangle4", dsp::MakeTriangleWindow, {0.4, 0.8, 0.8, 0.4}},
      {"triangle5", dsp::MakeTriangleWindow, {1.0 / 3, 2.0 / 3, 1, 2.0 / 3, 1.0 / 3}},
      {"welch4", dsp::MakeWelchWindow, {0, 0.75, 1, 0.75}},
      {"hamming3", dsp::MakeHammingWindow, {0.083478261, 1.003478261, 0.083478261}},
      {"kaiser0", [](double* w, int n) { dsp::MakeKaiserWindow(w, n, 0.0); }, {1, 1, 1, 1, 1, 1}},
      {"rect3", [](double* w, int n) { EXPECT_EQ(dsp::MakeRectangularWindow(w, n), n); }, {1, 1, 1}},
      {"blackman1", dsp::MakeBlackmanWindow, {1.0}},
  };
  for (const auto& c : cases) {
    // The expected list also sets the window length.
    const auto w = Window(c.make, static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-12) << c.name << "[" << i << "]";
  }
}

TEST(WindowFunctions, CosineWindowsFollowTheirClosedFormsAndAreSymmetric) {
  const int n = 9;
  const auto blackman = Window(dsp::MakeBlackmanWindow, n);
  const auto harris = Window(dsp::MakeBlackmanHarrisWindow, n);
  for (int i = 0; i < n; ++i) {
    // With n - 1 = 8 steps the angle reaches pi at i = 4, where Blackman peaks at 0.42 + 0.5 +
    // 0.08 = 1.
    const double a = 2 * kPi * i / (n - 1);
    EXPECT_NEAR(blackman[i], 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a), 1e-15);
    EXPECT_NEAR(harris[i], 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a),
                1e-15);
    EXPECT_NEAR(blackman[i], blackman[n - 1 - i], 1e-15);
  }
}

TEST(WindowFunctions, KaiserDividesByNAndPeaksAtTheMiddle) {
  const int n = 8;
  const double beta = 5.0;
  const auto w = Window([&](double* p, int m) { dsp::MakeKaiserWindow(p, m, beta); }, n);
  EXPECT_NEAR(w[0], 1.0 / dsp::BesselI0(beta), 1e-15);
  EXPECT_NEAR(w[n / 2], 1.0, 1e-15);
  // Dividing by n mirrors the window about n / 2, so 1 pairs with 7 and entry 0 has no partner.
  for (int i = 1; i < n; ++i) EXPECT_NEAR(w[i], w[n - i], 1e-15);
  // The series stops at 1e-6 relative: close to the true I0 (std::cyl_bessel_i).
  EXPECT_NEAR(dsp::BesselI0(beta), std::cyl_bessel_i(0.0, beta), 1e-5 * std::cyl_bessel_i(0.0, beta));
}

TEST(WindowFunctions, NonPositiveLengthWritesNothing) {
  for (int n : {0, -3}) {
    double sentinel[4] = {9, 9, 9, 9};
    dsp::MakeHannWindow(sentinel, n);
    dsp::MakeTriangleWindow(sentinel, n);
    dsp::MakeKaiserWindow(sentinel, n, 3);
    dsp::MakeWelchWindow(sentinel, n);
    dsp::DesignSincLowpass(sentinel, 1000, 1, 1 / 44100.0, n);
    dsp::DesignSincBandstop(n, sentinel, 100, 1000, 1, 1 / 44100.0);
    for (double v : sentinel) EXPECT_EQ(v, 9.0);
  }
}

TEST(SincDesign, LowpassIsTheTruncatedSincAroundIntegerCentre) {
  const double T = 1 / 44100.0, fc = 3000, g = 0.8;
  for (int n : {31, 32}) {
    std::vector<double> h(n);
    dsp::DesignSincLowpass(h.data(), fc, g, T, n);
    const int c = n / 2;
    // The sinc formula is 0/0 at the centre, so its limit is checked here: 2 x 3000 / 44100 x 0.8,
    // about 0.1088.
    EXPECT_DOUBLE_EQ(h[c], 2 * fc * T * g);
    for (int i = 0; i < n; ++i) {
      const int m = i - c;
      if (m != 0) {
        EXPECT_NEAR(h[i], g * std::sin(2 * kPi * fc * T * m) / (kPi * m), 1e-15);
      }
    }
    // Odd counts are symmetric about c; even ones have one more tap before c than after it.
    for (int k = 1; c + k < n; ++k) EXPECT_NEAR(h[c - k], h[c + k], 1e-15);
  }
}

TEST(SincDesign, BandstopNegatesTheBandpassAroundTheCentre) {
  const double T = 1 / 48000.0;
  const int n = 101;
  std::vector<double> bp(n), bs(n);
  dsp::DesignSincBandpass(400, 5000, 1.0, T, n, bp.data());
  dsp::DesignSincBandstop(n, bs.data(), 400, 5000, 1.0, T);
  for (int i = 0; i < n; ++i) {
    if (i == n / 2) {
      EXPECT_DOUBLE_EQ(bs[i], 1.0 - bp[i]);
    } else {
      EXPECT_DOUBLE_EQ(bs[i], -bp[i]);
    }
  }
  // An even count (never requested) is designed one tap shorter; the extra tap is silent.
  std::vector<double> even(n + 1);
  dsp::DesignSincBandstop(n + 1, even.data(), 400, 5000, 1.0, T);
  for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(even[i], bs[i]);
  EXPECT_EQ(even[n], 0.0);
}

TEST(SincDesign, HighpassPassesTheTopBandAndStopsTheBottom) {
  const double fs = 44100, T = 1 / fs;
  const int n = 401;
  std::vector<double> h(n), bp(n);
  dsp::DesignSincHighpass(2000, fs, 1.0, T, n, h.data());
  // The band from 2000 Hz to 22050 Hz is 20050 Hz wide with its midpoint at 12025 Hz, the two
  // values passed here. The comparison below is exact, so both designs must do the same
  // arithmetic.
  dsp::DesignSincBandpass(fs / 2 - 2000, 1000 + fs / 4, 1.0, T, n, bp.data());
  EXPECT_EQ(h, bp);
  auto gainAt = [&](double f) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      re += h[i] * std::cos(2 * kPi * f * T * i);
      im += h[i] * std::sin(2 * kPi * f * T * i);
    }
    // The magnitude drops the phase due to the filter's delay.
    return std::hypot(re, im);
  };
  EXPECT_NEAR(gainAt(10000), 1.0, 0.05);
  EXPECT_LT(gainAt(300), 0.05);
}

}  // namespace
