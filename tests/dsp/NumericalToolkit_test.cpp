/*
 * Exercises clamping, splines, smoothing coefficients, linear prediction, least squares, matrix
 * solving, filter design and Bezier curves, largely with inputs whose exact answer is known. Many
 * of the array routines count from 1, so their arrays carry an extra element 0 and the loops run
 * from 1 to n inclusive. The solvers report failure through return codes and show nothing
 * themselves. The error test hands such codes to the reporting functions and counts the message
 * boxes that its fixture records.
 */
#include "dsp/NumericalToolkit.h"
#include "dsp/IirSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/Globals.h"
#include "support/Fixtures.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(NumericalToolkit, ClampTo24BitLimitsBothEnds) {
  // The 24-bit range is lopsided, from -8388608 to 8388607, so each limit is tried one step
  // outside and the lower one also exactly on it.
  const struct {
    int32_t in, out;
  } cases[] = {{8388608, 8388607}, {-8388609, -8388608}, {-8388608, -8388608}, {12, 12}, {INT32_MAX, 8388607}};
  for (const auto& c : cases) EXPECT_EQ(dsp::ClampTo24Bit(c.in), c.out) << c.in;
  // The double form truncates toward zero and turns what no sample can hold into a limit or 0.
  EXPECT_EQ(dsp::ClampTo24Bit(-2.9), -2);
  EXPECT_EQ(dsp::ClampTo24Bit(1e300), 8388607);
  EXPECT_EQ(dsp::ClampTo24Bit(-HUGE_VAL), -8388608);
  EXPECT_EQ(dsp::ClampTo24Bit(std::nan("")), 0);
}

TEST(NumericalToolkit, NaturalSplineThroughALineHasNoCurvature) {
  // Element 0 is not a knot: the three knots (1,3), (2,5) and (4,9) lie on y = 2x + 1.
  const double x[] = {0, 1, 2, 4}, y[] = {0, 3, 5, 9};
  // The check below also reads element 0, so the routine has to overwrite all four sevens.
  double y2[4] = {7, 7, 7, 7};
  // An end slope of 1e30 is a marker for a natural end with zero second derivative, not a slope to
  // be matched.
  ASSERT_EQ(dsp::ComputeSplineDerivatives(x, y, 3, 1e30, 1e30, y2), 1);
  for (double v : y2) EXPECT_EQ(v, 0.0);
  // A curved set interpolates its knots and is smooth between them.
  const double xs[] = {0, 0, 1, 2, 3, 4}, ys[] = {0, 0, 1, 4, 9, 16};
  double d2[6];
  // The knots lie on y = x * x from 0 to 4, so the true end slopes are 2 * 0 = 0 and 2 * 4 = 8.
  ASSERT_EQ(dsp::ComputeSplineDerivatives(xs, ys, 5, 0.0, 8.0, d2), 1);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(dsp::EvaluateSpline(xs, ys, d2, 5, xs[i]), ys[i], 1e-12);
  EXPECT_NEAR(dsp::EvaluateSpline(xs, ys, d2, 5, 2.5), 6.25, 1e-9);  // exact for a clamped parabola
}

TEST(NumericalToolkit, SavitzkyGolayOfFivePointsIsTheIdentityAndRefusesTooFewPoints) {
  double c[12];
  ASSERT_EQ(dsp::ComputeSavitzkyGolay(c, 5, 2, 2), 1);
  // Five samples determine a quartic completely, so the fitted centre is the centre sample itself.
  // Its weight is stored first, at c[1], and the neighbours get 0.
  const double identity[] = {1, 0, 0, 0, 0};
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(c[i], identity[i - 1], 1e-12) << i;
  // The three refusals differ: 2 + 1 neighbours plus the centre are only four points, an array of
  // four cannot hold five weights, and a neighbour count of -1 is invalid.
  EXPECT_EQ(dsp::ComputeSavitzkyGolay(c, 5, 2, 1), 0);
  EXPECT_EQ(dsp::ComputeSavitzkyGolay(c, 4, 2, 2), 0);
  EXPECT_EQ(dsp::ComputeSavitzkyGolay(c, 9, -1, 5), 0);
  // Nine points: the coefficients sum to 1 and reproduce a quartic exactly at the centre.
  ASSERT_EQ(dsp::ComputeSavitzkyGolay(c, 9, 4, 4), 1);
  double sum = 0, quartic = 0;
  for (int k = -4; k <= 4; ++k) {
    // The weights are stored in wrap-around order: offset 0 is at c[1], -1 at c[2], -4 at c[5],
    // while +1 is at c[9] and +4 at c[6].
    const double coeff = c[((9 - k) % 9) + 1];
    sum += coeff;
    // The polynomial 1 + k + k^4 is 1 at the centre, so the weighted sum must give 1 as well.
    quartic += coeff * (1 + k + k * k * k * k);
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  EXPECT_NEAR(quartic, 1.0, 1e-10);
}

TEST(NumericalToolkit, BurgPredictionContinuesASine) {
  const int n = 400, m = 20, ahead = 50;
  // Only the first 400 samples go into the fit; the last 50 are held back as the truth for the
  // prediction.
  std::vector<double> data(n + ahead + 1);
  for (int i = 1; i <= n + ahead; ++i)
    data[i] = 1000 * std::sin(2 * kPi * i / 37.3) + 300 * std::cos(2 * kPi * i / 11.1);
  std::vector<double> d(m + 1), future(ahead + 1);
  double xms = 0;
  // Two sines need two coefficients each, so order 20 leaves plenty to spare.
  ASSERT_EQ(dsp::ComputeLpcCoefficients(data.data(), n, m, &xms, d.data()), 1);
  ASSERT_EQ(dsp::PredictSamples(m, data.data(), n, d.data(), future.data(), ahead), 1);
  for (int j = 1; j <= ahead; ++j) EXPECT_NEAR(future[j], data[n + j], 5.0) << j;
  EXPECT_EQ(dsp::ComputeLpcCoefficients(data.data(), n, 0, &xms, d.data()), 0);
}

TEST(NumericalToolkit, PredictionOrderAboveTheDataLengthStaysInsideTheData) {
  // The gap repair asks for order 30 over as few as five samples: history before them is silence.
  std::vector<double> data = {0, 1, 2, 3, 4, 5};
  std::vector<double> d(31, 0.0), future(4);
  double xms;
  ASSERT_EQ(dsp::ComputeLpcCoefficients(data.data(), 5, 30, &xms, d.data()), 1);
  for (int k = 1; k <= 30; ++k) EXPECT_TRUE(std::isfinite(d[k]));
  d.assign(31, 0.0);
  // With these hand-set coefficients a prediction is the latest sample plus the one seven back.
  // The first predicted sample has index 6, so the second term would come from index -1, which
  // counts as 0 and leaves 5.
  d[1] = 1.0;
  d[7] = 1.0;  // reaches before data[1]
  ASSERT_EQ(dsp::PredictSamples(30, data.data(), 5, d.data(), future.data(), 3), 1);
  EXPECT_EQ(future[1], 5.0);
}

double g_basisCalls = 0;
void Quadratic(double x, double* p, int n) {
  ++g_basisCalls;
  // Fills p[1] to p[n] with 1, x, x^2 and so on, each from the one before; x = 3 and n = 3 give 1,
  // 3, 9. n must be at least 1.
  p[1] = 1;
  for (int j = 2; j <= n; ++j) p[j] = p[j - 1] * x;
}

TEST(NumericalToolkit, LeastSquaresFitsFlaggedParametersAndHoldsTheOthers) {
  const int ndat = 20;
  std::vector<double> x(ndat + 1), y(ndat + 1), sig(ndat + 1, 1.0);
  for (int i = 1; i <= ndat; ++i) {
    x[i] = i - 10;
    y[i] = 2 - 3 * x[i] + 0.5 * x[i] * x[i];
  }
  double a[4] = {0, 0, 0, 0};
  // A flag of 1 fits the parameter and 0 holds it at the value already in the array.
  int32_t all[4] = {0, 1, 1, 1};
  ASSERT_EQ(dsp::FitLinearLeastSquares(x.data(), y.data(), sig.data(), ndat, a, all, 3, Quadratic), dsp::kNumericalOk);
  EXPECT_NEAR(a[1], 2, 1e-9);
  EXPECT_NEAR(a[2], -3, 1e-9);
  EXPECT_NEAR(a[3], 0.5, 1e-9);

  // The held constant term is already the true 2, so the free terms should come out as in the full
  // fit.
  double held[4] = {0, 2, 0, 0};
  int32_t some[4] = {0, 0, 1, 1};
  ASSERT_EQ(dsp::FitLinearLeastSquares(x.data(), y.data(), sig.data(), ndat, held, some, 3, Quadratic),
            dsp::kNumericalOk);
  EXPECT_EQ(held[1], 2);
  EXPECT_NEAR(held[2], -3, 1e-9);
}

class NumericalErrors : public vxtest::VxTest {};

TEST_F(NumericalErrors, FailuresComeBackAsCodesAndTheCallerReportsThemOnce) {
  // No parameter flagged: nothing changes and no box appears from inside the math.
  double x[3] = {0, 1, 2}, y[3] = {0, 1, 2}, sig[3] = {1, 1, 1};
  double a[3] = {0, 5, 6};
  int32_t none[3] = {0, 0, 0};
  EXPECT_EQ(dsp::FitLinearLeastSquares(x, y, sig, 2, a, none, 2, Quadratic), dsp::kNumericalNoParameters);
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(a[2], 6);

  // A singular system: identical abscissae make the normal equations rank one.
  double xs[4] = {0, 3, 3, 3}, ys[4] = {0, 1, 2, 3}, sigs[4] = {1, 1, 1, 1};
  double b[4] = {0, 9, 9, 9};
  int32_t all[4] = {0, 1, 1, 1};
  // All three points have x = 3 and so the same basis row 1, 3, 9, which cannot separate three
  // parameters. On failure the parameter array keeps its old values.
  EXPECT_EQ(dsp::FitLinearLeastSquares(xs, ys, sigs, 3, b, all, 3, Quadratic), dsp::kNumericalSingular);
  EXPECT_EQ(b[1], 9);
  EXPECT_EQ(m_boxes.Count(), 0u);

  dsp::ReportNumericalError(dsp::kNumericalSingular);
  dsp::ReportNumericalError(dsp::kNumericalNoParameters);
  // The success code shows no box, so three calls leave two.
  dsp::ReportNumericalError(dsp::kNumericalOk);
  const auto shown = m_boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Estimation failed. Singular Matrix");
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[1].text, "lfit: no parameters to be fitted");

  // A repair that falls back reports once per run, however many gaps fail.
  dsp::ReportNumericalErrorOncePerRun(dsp::kNumericalOk);
  for (int gap = 0; gap < 3; ++gap) dsp::ReportNumericalErrorOncePerRun(dsp::kNumericalSingular);
  EXPECT_EQ(m_boxes.Count(), 3u);
  // Resetting the run state re-arms the once-per-run report: the three failing gaps add one box,
  // and the next failure after the reset adds the fourth.
  platform::ResetRunState();
  dsp::ReportNumericalErrorOncePerRun(dsp::kNumericalSingular);
  ASSERT_EQ(m_boxes.Count(), 4u);
  EXPECT_EQ(m_boxes.LastText(), "Estimation failed. Singular Matrix");
}

TEST(NumericalToolkit, GaussJordanInvertsAndSolves) {
  double** a = dsp::NewDoubleMatrix(3, 3);
  // The column count comes first: b is used below as three rows of one column.
  double** b = dsp::NewDoubleMatrix(1, 3);
  ASSERT_TRUE(a && b);
  const double m[3][3] = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) a[i][j] = m[i - 1][j - 1];
  }
  b[1][1] = 3, b[2][1] = 5, b[3][1] = 5;  // solution 1, 1, 1
  // Both matrices are overwritten, a with its inverse and b with the solution, so the original
  // stays in m for the product check below.
  ASSERT_EQ(dsp::GaussJordanSolve(a, 3, b), dsp::kNumericalOk);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(b[i][1], 1.0, 1e-12);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double p = 0;
      for (int k = 1; k <= 3; ++k) p += m[i - 1][k - 1] * a[k][j];
      EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-12);
    }
  }
  dsp::FreeDoubleMatrix(a);
  dsp::FreeDoubleMatrix(b);
}

TEST(NumericalToolkit, ResonatorEdgesAndResponse) {
  // Below the lowest edge: low = 0.001 and high = fc + 0.001, so B = fc.
  double gamma, alpha, beta;
  dsp::ComputeBandCoefficientsHz(gamma, alpha, 0.0005, 44100, 10, beta);
  // The requested width of 10 plays no part here: the edges become 0.001 and 0.0015, which leaves
  // a width of 0.0005.
  const double t = std::tan(kPi * 0.0005 / 44100);
  EXPECT_DOUBLE_EQ(beta, (1 - t) / 2 / (1 + t));
  // A resonator at 1 kHz passes 1 kHz at unity and rejects 5 kHz.
  dsp::ResonatorSection r;
  dsp::ComputeBandCoefficientsOctaves(r.gamma, r.alpha, 1000, 44100, 0.5, r.beta);
  auto peakAt = [&](double f) {
    // Without clearing, the ringing of the previous tone would leak into this measurement.
    dsp::ClearResonatorState(r);
    double peak = 0;
    for (int i = 0; i < 44100; ++i) {
      const double y = dsp::RunResonator(std::sin(2 * kPi * f * i / 44100), r);
      // Only the second half of the run is measured, so the start-up transient does not count as
      // the peak.
      if (i > 22050) peak = std::max(peak, std::fabs(y));
    }
    return peak;
  };
  EXPECT_NEAR(peakAt(1000), 1.0, 0.01);
  EXPECT_LT(peakAt(5000), 0.1);
  // Octave and Hz forms agree for the same edges.
  double g2, a2, b2, g3, a3, b3;
  dsp::ComputeBandCoefficientsOctaves(g2, a2, 2000, 48000, 1.0, b2);
  // The edges lie half an octave either side, near 1414 and 2828 Hz. The rounded logarithm
  // matters: full precision would move the width by about 0.006 Hz, too much for the 1e-12 match.
  const double rr = std::exp(0.69315 / 2);
  dsp::ComputeBandCoefficientsHz(g3, a3, 2000, 48000, 2000 * rr - 2000 / rr, b3);
  EXPECT_NEAR(b2, b3, 1e-12);
  EXPECT_NEAR(g2, g3, 1e-12);
}

TEST(NumericalToolkit, RiaaPoleRadiiArePositive) {
  double den[3], num[3];
  dsp::ComputeRiaaCoefficients(44100, 50.05, 500.5, 2122, den, num);
  EXPECT_EQ(den[0], 1);
  // den[1] holds the sum of the two pole radii, about 0.931 + 0.739 = 1.670, with a positive sign.
  EXPECT_NEAR(den[1], std::exp(-2 * kPi * 500.5 / 44100) + std::exp(-2 * kPi * 2122 / 44100), 1e-15);
  EXPECT_GT(den[2], 0);
  EXPECT_EQ(num[2], 0);
  EXPECT_TRUE(std::isfinite(num[1]));
}

TEST(NumericalToolkit, BezierSegmentsStepAlongTheChord) {
  double xs[64], ys[64];
  int count = 0;
  dsp::BezierToArrays(0, 0, 25.0 / 3, 0, 50.0 / 3, 0, 25, 0, 1.0, xs, ys, count);
  EXPECT_EQ(count, 10);  // chord 25 in steps of 2.5
  EXPECT_EQ(xs[0], 0);
  // The tenth point lies at 9/10 of the chord; the end anchor itself is not written.
  EXPECT_NEAR(xs[9], 22.5, 1e-9);
  // A nonzero count on entry sets the number of steps, while 0 lets the routine derive it from the
  // chord length.
  count = 4;
  dsp::BezierToArrays(0, 0, 0, 0, 30, 40, 30, 40, 0.0, xs, ys, count);
  EXPECT_EQ(count, 4);  // 50 / 4 per step
  int32_t px[4], py[4];
  count = 0;
  // Steps of 2.5 along a chord of 300 would need 120 points, far more than these arrays hold.
  dsp::BezierToPoints(0, 0, 10, 0, 20, 0, 300, 0, 1.0, px, py, count, 4);
  EXPECT_EQ(count, 4);  // bounded by the caller's capacity
  count = 0;
  // The chord of about 1.41 is shorter than one step, so a single point remains, placed at the end
  // anchor.
  dsp::BezierToArrays(0, 0, 0, 0, 1, 1, 1, 1, 1.0, xs, ys, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(xs[0], 1);
}

TEST(NumericalToolkit, BezierFillStaysBetweenItsAnchors) {
  std::vector<int32_t> out(40, -1);
  dsp::BezierFillSamples(5, 100, 10, 200, 20, 1200, 25, 1300, out.data(), 0.5);
  for (int i = 0; i < 40; ++i) {
    if (i < 10 || i > 20) {
      EXPECT_EQ(out[i], -1) << i;
    }
  }
  EXPECT_EQ(out[20], 1200);
  // The curve may stray past its anchor values 200 and 1200, but by no more than 50.
  for (int i = 11; i < 20; ++i) {
    EXPECT_GE(out[i], 150) << i;
    EXPECT_LE(out[i], 1250) << i;
  }
  // Anchors one sample apart: only the second anchor's position is written.
  std::vector<int32_t> close(40, -1);
  dsp::BezierFillSamples(5, 100, 30, 200, 30, 900, 35, 1300, close.data(), 0.5);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(close[i], i == 30 ? 900 : -1) << i;
}

}  // namespace
