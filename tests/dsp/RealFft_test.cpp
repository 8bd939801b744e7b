/*
 * Compares the real FFT with direct sums in long double, with FFTW and with its own results when
 * wide vectors are switched off. Spectra are half-complex: the zero bin, then real and imaginary
 * pairs, and for even lengths the real middle bin last. Neither direction scales, so forward then
 * backward returns n times the input. Twiddles and factors must be initialised for a length before
 * it is transformed; the last test does this by hand in a workspace it owns.
 */
#include "dsp/RealFft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<int> FactorList(int n) {
  std::vector<double> ws(dsp::RealFftWorkspaceDoubles(n));
  dsp::RealFftInit(n, dsp::RealFftTwiddles(ws.data(), n), dsp::RealFftFactors(ws.data(), n));
  // The table holds the length, the number of factors and then the factors themselves, so 12 is
  // stored as 12, 2, 4, 3. It can be read only after the initialisation above.
  const int32_t* f = dsp::RealFftFactors(ws.data(), n);
  EXPECT_EQ(f[0], n);
  return std::vector<int>(f + 2, f + 2 + f[1]);
}

// The half-complex spectrum by direct sums in long double.
std::vector<long double> DirectSpectrum(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<long double> r(n);
  const long double twoPi = 6.283185307179586476925286766559L;
  for (int k = 0; k <= n / 2; ++k) {
    long double re = 0, im = 0;
    for (int j = 0; j < n; ++j) {
      // Reducing j * k modulo n keeps the angle below one full turn, where sine and cosine lose no
      // accuracy to a large argument. The product is formed in 64 bits so it cannot overflow for
      // large n.
      const long double a = twoPi * static_cast<long double>((static_cast<long long>(j) * k) % n) / n;
      re += x[j] * std::cos(a);
      im -= x[j] * std::sin(a);
    }
    // Bin 0 and the middle bin of an even length are purely real and take one slot each. For n =
    // 8, bins 1 to 3 fill r[1] to r[6] and bin 4 goes to r[7]; for n = 7 there is no middle bin
    // and bin 3 ends the array.
    if (k == 0) {
      r[0] = re;
    } else if (2 * k == n) {
      r[n - 1] = re;
    } else {
      r[2 * k - 1] = re;
      r[2 * k] = im;
    }
  }
  return r;
}

std::vector<double> RandomSignal(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

// Fours are divided out before a single two, but a leftover two moves to the front: 8 becomes 2, 4
// and 32 becomes 2, 4, 4. Odd factors follow in rising order.
TEST(RealFft, FactorsFoursFirstAndOneTwoInFront) {
  const struct {
    int n;
    std::vector<int> factors;
  } cases[] = {
      {2, {2}},
      {8, {2, 4}},
      {12, {4, 3}},
      {7, {7}},
      {60, {4, 3, 5}},
      {32, {2, 4, 4}},
      {4096, {4, 4, 4, 4, 4, 4}},
      {77, {7, 11}},
      {98, {2, 7, 7}},
      {45, {3, 3, 5}},
      {1, {}},
  };
  for (const auto& c : cases) {
    if (c.n == 1) continue;  // callers never initialise length 1
    EXPECT_EQ(FactorList(c.n), c.factors) << "n = " << c.n;
  }
}

TEST(RealFft, MatchesDirectSumsAndRoundTripsAtMixedRadixLengths) {
  // Powers of two (radix 4 and one 2; 256 runs its last forward and first backward pass in place),
  // 3, 5, general odd radices with and without inner columns.
  for (int n : {2,  3,  4,  5,   6,   7,   8,   9,   10,  12,  15,  16,  25,   30,   44,   49,  60,
                77, 96, 98, 100, 112, 121, 128, 169, 210, 243, 250, 256, 1000, 1024, 1155, 2048}) {
    const auto x = RandomSignal(n, 1000u + n);
    std::vector<double> data = x;
    dsp::RealFft fft(n);
    fft.Forward(data.data());
    const auto expected = DirectSpectrum(x);
    long double peak = 0, err = 0;
    for (int i = 0; i < n; ++i) {
      peak = std::max(peak, std::fabs(expected[i]));
      err = std::max(err, std::fabs(expected[i] - data[i]));
    }
    // The error is measured against the largest bin, since a single bin may be close to zero and
    // would make a per-bin ratio meaningless.
    EXPECT_LT(err / peak, 1e-9L) << "n = " << n;

    fft.Backward(data.data());
    double back = 0;
    for (int i = 0; i < n; ++i) back = std::max(back, std::fabs(data[i] - n * x[i]));
    EXPECT_LT(back, 1e-9 * n) << "n = " << n;
  }
}

TEST(RealFft, LengthTwoGivesSumAndDifference) {
  std::vector<double> d = {3.0, 5.0};
  dsp::RealFft(2).Forward(d.data());
  EXPECT_EQ(d[0], 8.0);
  EXPECT_EQ(d[1], -2.0);
}

TEST(RealFft, ImpulseOfLengthTwelveIsFlat) {
  std::vector<double> d(12, 0.0);
  d[0] = 1;
  dsp::RealFft(12).Forward(d.data());
  EXPECT_DOUBLE_EQ(d[0], 1.0);
  // Bins 1 to 5 occupy d[1] to d[10], which leaves d[11] for the real middle bin 6.
  for (int k = 1; k <= 5; ++k) {
    EXPECT_NEAR(d[2 * k - 1], 1.0, 1e-15) << k;
    EXPECT_NEAR(d[2 * k], 0.0, 1e-15) << k;
  }
  EXPECT_NEAR(d[11], 1.0, 1e-15);
}

TEST(RealFft, ConstantInputHasOnlyTheZeroBin) {
  for (int n : {8, 12, 7, 4096}) {
    std::vector<double> d(n, 2.5);
    dsp::RealFft(n).Forward(d.data());
    EXPECT_NEAR(d[0], 2.5 * n, 1e-9 * n);
    for (int i = 1; i < n; ++i) EXPECT_NEAR(d[i], 0.0, 1e-11 * n) << "n = " << n << " i = " << i;
  }
}

TEST(RealFft, AgreesWithFftwAtFilterLengths) {
  for (int n : {4096, 8192, 1000}) {
    const auto x = RandomSignal(n, 7);
    std::vector<double> in = x, ours = x;
    std::vector<fftw_complex> out(n / 2 + 1);
    // FFTW_ESTIMATE leaves the arrays alone while planning; a measuring planner would overwrite
    // the input that is already in place.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    dsp::RealFft(n).Forward(ours.data());
    double err = 0;
    err = std::max(err, std::fabs(ours[0] - out[0][0]));
    // The bound stops before the middle bin of an even length, which has no imaginary slot and is
    // checked separately below; for n = 1000 the pairs run from 1 to 499.
    for (int k = 1; k < (n + 1) / 2; ++k) {
      err = std::max(err, std::fabs(ours[2 * k - 1] - out[k][0]));
      err = std::max(err, std::fabs(ours[2 * k] - out[k][1]));
    }
    if (n % 2 == 0) err = std::max(err, std::fabs(ours[n - 1] - out[n / 2][0]));
    EXPECT_LT(err, 1e-10 * n) << "n = " << n;
  }
}

TEST(RealFft, WideAndNarrowPassesGiveIdenticalResults) {
  // 32 and 128 leave groups of their short-column passes to the scalar loops; 512 and 16384 have
  // both short-column passes at full width; 256 and 4096 run one pass in place when wide.
  for (int n : {32, 64, 128, 256, 512, 4096, 8192, 16384, 2 * 3 * 256, 48000}) {
    const auto x = RandomSignal(n, 11);
    dsp::RealFft fft(n);
    std::vector<double> wide = x, narrow = x;
    fft.Forward(wide.data());
    // The switch is not tied to this fft object, so it is turned back on after each narrow run;
    // otherwise later transforms would run narrow too.
    dsp::SetRealFftWideVectors(false);
    fft.Forward(narrow.data());
    dsp::SetRealFftWideVectors(true);
    EXPECT_EQ(wide, narrow) << "forward n = " << n;
    // Both arrays hold the same spectrum bit for bit at this point, so a difference after the
    // backward pass comes from that pass alone.
    fft.Backward(wide.data());
    dsp::SetRealFftWideVectors(false);
    fft.Backward(narrow.data());
    dsp::SetRealFftWideVectors(true);
    EXPECT_EQ(wide, narrow) << "backward n = " << n;
  }
}

TEST(RealFft, WorkspaceOfTheCallersSizeIsEnough) {
  // Callers reserve 3n + 6 doubles; the routines must stay inside them.
  const int n = 1024;
  std::vector<double> ws(3 * n + 6);
  // The workspace is split by hand: n doubles of scratch, n of twiddles, then the factors as
  // 32-bit integers in the remaining n + 6. Initialisation fills the last two parts, and both
  // transforms must get the same split.
  dsp::RealFftInit(n, ws.data() + n, reinterpret_cast<int32_t*>(ws.data() + 2 * n));
  auto x = RandomSignal(n, 3);
  auto y = x;
  dsp::RealFftForward(n, y.data(), ws.data(), ws.data() + n, reinterpret_cast<int32_t*>(ws.data() + 2 * n));
  dsp::RealFftBackward(n, y.data(), ws.data(), ws.data() + n, reinterpret_cast<int32_t*>(ws.data() + 2 * n));
  for (int i = 0; i < n; ++i) ASSERT_NEAR(y[i], n * x[i], 1e-9);
}

}  // namespace
