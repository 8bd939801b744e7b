#include "dsp/IirDesign.h"
#include "dsp/IirSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Coeffs {
  std::vector<double> b, a;  // a[0] = 1
};

Coeffs Design(bool high, int order, int code, double fc, double fs) {
  Coeffs c;
  c.b.assign(order + 1, 0);
  c.a.assign(order + 1, 0);
  c.a[0] = 1;
  double* b = c.b.data();
  double* a = c.a.data();
  switch (order) {
    case 1: (high ? dsp::DesignHighpassOrder1 : dsp::DesignLowpassOrder1)(code, b[0], b[1], a[1], fc, fs); break;
    case 2:
      (high ? dsp::DesignHighpassOrder2 : dsp::DesignLowpassOrder2)(code, b[0], b[1], b[2], a[1], a[2], fc, fs);
      break;
    case 3:
      (high ? dsp::DesignHighpassOrder3 : dsp::DesignLowpassOrder3)(code, b[0], b[1], b[2], b[3], a[1], a[2], a[3], fc,
                                                                    fs);
      break;
    default:
      (high ? dsp::DesignHighpassOrder4 : dsp::DesignLowpassOrder4)(code, b[0], b[1], b[2], b[3], b[4], a[1], a[2],
                                                                    a[3], a[4], fc, fs);
  }
  return c;
}

double GainDb(const Coeffs& c, double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
  std::complex<double> num = 0, den = 0, p = 1;
  for (size_t k = 0; k < c.b.size(); ++k) {
    num += c.b[k] * p;
    den += c.a[k] * p;
    p *= z1;
  }
  return 20 * std::log10(std::abs(num / den));
}

// Impulse response through the difference equation; a stable design decays.
double ImpulseTail(const Coeffs& c) {
  const size_t n = c.a.size();
  std::vector<double> x(n, 0), y(n, 0);
  double tail = 0;
  for (int t = 0; t < 20000; ++t) {
    for (size_t k = n - 1; k > 0; --k) {
      x[k] = x[k - 1];
      y[k] = y[k - 1];
    }
    x[0] = t == 0 ? 1.0 : 0.0;
    double v = 0;
    for (size_t k = 0; k < n; ++k) v += c.b[k] * x[k];
    for (size_t k = 1; k < n; ++k) v -= c.a[k] * y[k];
    y[0] = v;
    if (t > 19000) tail = std::max(tail, std::fabs(v));
  }
  return tail;
}

TEST(IirDesign, KnownCoefficientsAtOneKilohertz) {
  const auto lp2 = Design(false, 2, 0, 1000, 44100);
  EXPECT_NEAR(lp2.b[0], 0.00460399848, 1e-10);
  EXPECT_NEAR(lp2.b[1], 0.00920799695, 1e-10);
  EXPECT_NEAR(lp2.b[2], 0.00460399848, 1e-10);
  EXPECT_NEAR(lp2.a[1], -1.79909641, 1e-8);
  EXPECT_NEAR(lp2.a[2], 0.817512404, 1e-8);
  const auto lp1 = Design(false, 1, 0, 1000, 44100);
  EXPECT_NEAR(lp1.b[0], 0.0666057803, 1e-10);
  EXPECT_NEAR(lp1.b[1], 0.0666057803, 1e-10);
  EXPECT_NEAR(lp1.a[1], -0.866788439, 1e-9);
  const auto hp2 = Design(true, 2, 0, 1000, 44100);
  EXPECT_NEAR(hp2.b[0], 0.904152203, 1e-9);
  EXPECT_NEAR(hp2.b[1], -1.80830441, 1e-8);
  EXPECT_NEAR(hp2.b[2], 0.904152203, 1e-9);
  EXPECT_NEAR(hp2.a[1], lp2.a[1], 1e-12);
  EXPECT_NEAR(hp2.a[2], lp2.a[2], 1e-12);
}

TEST(IirDesign, ButterworthIsThreeDbDownAtCutoffAndStable) {
  const double fs = 48000;
  for (bool high : {false, true}) {
    for (int order = 1; order <= 4; ++order) {
      for (double fc : {100.0, 1000.0, 12000.0}) {
        const auto c = Design(high, order, 0, fc, fs);
        EXPECT_NEAR(GainDb(c, fc, fs), -3.0103, 0.01) << high << " order " << order << " fc " << fc;
        EXPECT_NEAR(GainDb(c, high ? fs / 2 : 0.0, fs), 0.0, 1e-6);
        EXPECT_LT(ImpulseTail(c), 1e-9);
      }
    }
  }
}

TEST(IirDesign, CodeOneIsCodeThreeAndUnknownCodesAreButterworth) {
  for (bool high : {false, true}) {
    for (int order = 1; order <= 4; ++order) {
      const auto one = Design(high, order, 1, 2000, 44100);
      const auto three = Design(high, order, 3, 2000, 44100);
      EXPECT_EQ(one.b, three.b);
      EXPECT_EQ(one.a, three.a);
      EXPECT_LT(ImpulseTail(three), 1e-9);
      // Chebyshev ripple lies above unity: unity gain at the pass end.
      EXPECT_NEAR(GainDb(three, high ? 22050.0 : 0.0, 44100), 0.0, 1e-5);
    }
    const auto unknown = Design(high, 4, 9, 2000, 44100);
    const auto butter = Design(high, 4, 0, 2000, 44100);
    EXPECT_EQ(unknown.b, butter.b);
    EXPECT_EQ(unknown.a, butter.a);
  }
}

TEST(IirDesign, ChebyshevDesignsMeetTheirRippleAtCutoffAndAreStable) {
  // Odd orders keep unity gain at the pass end, so the cutoff lies the ripple depth below it:
  // 3 dB for code 3, 2 dB for code 2. Even orders of code 3 are lifted to unity at the pass end, which
  // puts the cutoff at 0 dB.
  const double fs = 44100;
  for (bool high : {false, true}) {
    for (int order = 1; order <= 4; ++order) {
      for (double fc : {300.0, 5000.0}) {
        for (const auto& [code, rippleDb] : {std::pair{3, 3.0}, std::pair{2, 2.0}}) {
          const auto c = Design(high, order, code, fc, fs);
          if (order % 2 == 1) {
            EXPECT_NEAR(GainDb(c, fc, fs), -rippleDb, 0.01) << high << " order " << order << " code " << code;
          } else if (code == 3) {
            EXPECT_NEAR(GainDb(c, fc, fs), 0.0, 0.01) << high << " order " << order;
          }
          EXPECT_LT(ImpulseTail(c), 1e-9) << high << " order " << order << " code " << code;
        }
      }
    }
  }
}

TEST(IirDesign, FixedCurvesIgnoreTheCutoff) {
  const struct {
    bool high;
    int order;
    int code;
  } curves[] = {{false, 2, 4}, {false, 2, 5}, {false, 2, 6}, {false, 2, 7}, {false, 2, 8}, {false, 3, 4}, {true, 2, 4}};
  for (const auto& c : curves) {
    for (double fs : {32000.0, 44100.0}) {
      const auto x = Design(c.high, c.order, c.code, 500, fs);
      const auto y = Design(c.high, c.order, c.code, 7000, fs);
      EXPECT_EQ(x.b, y.b) << c.order << "/" << c.code;
      EXPECT_EQ(x.a, y.a) << c.order << "/" << c.code;
      // Curves of lower order than their section keep a cancelling pole-zero pair at z = -1;
      // only rounding excites that mode, so the tail stays at rounding level.
      EXPECT_LT(ImpulseTail(x), 1e-5);
    }
  }
  // The third-order 50 Hz curve is the second-order one with a cancelling pair at z = -1.
  const auto two = Design(false, 2, 4, 0, 44100), three = Design(false, 3, 4, 0, 44100);
  for (double f : {20.0, 1000.0, 15000.0}) EXPECT_NEAR(GainDb(two, f, 44100), GainDb(three, f, 44100), 1e-9);
  // The second-order high-pass falls back to 1.414213 for codes above its table.
  const auto fallback = Design(true, 2, 7, 1000, 44100);
  const auto butter = Design(true, 2, 0, 1000, 44100);
  EXPECT_NE(fallback.a, butter.a);
  EXPECT_NEAR(fallback.a[1], butter.a[1], 1e-6);
}

TEST(IirSection, DirectFormTwoMatchesTheDifferenceEquation) {
  const auto c = Design(false, 4, 0, 3000, 44100);
  dsp::IirSection4 s;
  s.b0 = c.b[0], s.b1 = c.b[1], s.b2 = c.b[2], s.b3 = c.b[3], s.b4 = c.b[4];
  s.a1 = c.a[1], s.a2 = c.a[2], s.a3 = c.a[3], s.a4 = c.a[4];
  std::vector<double> x(200), y(200, 0);
  for (int i = 0; i < 200; ++i) x[i] = std::sin(i * 0.3) + (i == 10 ? 5 : 0);
  for (int i = 0; i < 200; ++i) {
    double v = 0;
    for (int k = 0; k <= 4; ++k) {
      if (i - k >= 0) v += c.b[k] * x[i - k];
      if (k > 0 && i - k >= 0) v -= c.a[k] * y[i - k];
    }
    y[i] = v;
    EXPECT_NEAR(dsp::FilterIirSection(x[i], s), v, 1e-12) << i;
  }
}

// The response of a second-order section at w radians per sample.
double BiquadGain(const dsp::BiquadCoefficients& c, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (c.a0 + c.a1 * z1 + c.a2 * z2));
}

// Peaking sections have A^2 at their centre and 1 at both ends; shelves A^2 at their own end.
TEST(EqualiserSections, GainsAtTheCentreAndTheEnds) {
  const double fs = 48000;
  for (double A : {0.5, 1.0, 1.5, 3.0}) {
    for (double f : {50.0, 1000.0, 12000.0}) {
      const double w = 2 * kPi * f / fs;
      const auto peak = dsp::DesignPeakingOctaves(f, fs, 0.5, A);
      EXPECT_NEAR(BiquadGain(peak, w), A * A, 1e-9) << A << " " << f;
      EXPECT_NEAR(BiquadGain(peak, 0), 1.0, 1e-9);
      EXPECT_NEAR(BiquadGain(peak, kPi), 1.0, 1e-9);
      EXPECT_DOUBLE_EQ(peak.a1, peak.b1);
      const auto low = dsp::DesignLowShelf(f, fs, A);
      EXPECT_NEAR(BiquadGain(low, 0), A * A, 1e-9);
      EXPECT_NEAR(BiquadGain(low, kPi), 1.0, 1e-9);
      const auto high = dsp::DesignHighShelf(f, fs, A);
      EXPECT_NEAR(BiquadGain(high, 0), 1.0, 1e-9);
      EXPECT_NEAR(BiquadGain(high, kPi), A * A, 1e-9);
    }
  }
}

// Near half the rate a band's upper edge lies beyond it: the centre keeps its gain exactly, and a
// band ten octaves wide stays a stable section with gain 1 at DC.
TEST(EqualiserSections, BandsNearHalfTheRateKeepTheirCentreGain) {
  struct Case {
    double f, fs, octaves;
  } cases[] = {{20000, 44100, 0.3333}, {16000, 44100, 1.0}, {21600, 44100, 1.0}, {20000, 44100, 10.0},
               {23500, 48000, 2.0}};
  for (const Case& c : cases)
    for (double A : {0.25, 2.0}) {
      SCOPED_TRACE(::testing::Message() << c.f << " Hz at " << c.fs << ", " << c.octaves << " oct, A " << A);
      const auto peak = dsp::DesignPeakingOctaves(c.f, c.fs, c.octaves, A);
      EXPECT_NEAR(BiquadGain(peak, 2 * kPi * c.f / c.fs), A * A, 1e-9 * A * A);
      EXPECT_NEAR(BiquadGain(peak, 0), 1.0, 1e-6);
      // Poles inside the unit circle, not a rounding error from it: |a2| is their radius squared.
      EXPECT_LT(std::abs(peak.a2), 1 - 1e-4);
    }
}

TEST(EqualiserSections, RunBiquadIsTheDifferenceEquationOverA0) {
  const auto c = dsp::DesignLowShelf(300, 44100, 2.0);
  dsp::BiquadHistory h;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (int i = 0; i < 100; ++i) {
    const double x = std::sin(i * 0.2) + (i == 5 ? 3 : 0);
    const double y = (c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2) / c.a0;
    EXPECT_NEAR(dsp::RunBiquad(x, c, h), y, 1e-12) << i;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
  }
}

}  // namespace
