/*
 * Tests low-level signal routines: aligned memory, float and fixed-point FFTs, scaled integer
 * arithmetic, a running median and one-sample FIR and LMS filters. Results are compared with slow,
 * plain calculations or with values worked out by hand. The FFT objects need a successful Init
 * before they transform. The one-sample filters keep their history in a delay line and an index
 * owned by the caller, with the line twice as long as the filter, and both must be passed on from
 * call to call.
 */
#include "dsp/SignalPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(SignalPrimitives, AlignedMemoryIsAlignedAndZeroed) {
  // 1001 floats are not a multiple of eight, so clearing must also reach the single element after
  // the last full 32-byte group.
  auto a = dsp::MakeAlignedArray<float>(1001);
  ASSERT_TRUE(a);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % 32, 0u);
  for (int i = 0; i < 1001; ++i) EXPECT_EQ(a[i], 0.0f);
  a[5] = 3;
  dsp::ZeroFloats(a.get(), 1001);
  EXPECT_EQ(a[5], 0.0f);
  EXPECT_EQ(dsp::AlignedMalloc(0), nullptr);
}

TEST(SignalPrimitives, FloatRealFftUsesThePackedOrderWithoutScaling) {
  for (int n : {16, 1024, 8192, 6}) {
    dsp::FloatRealFft fft;
    ASSERT_TRUE(fft.Init(n));
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> x(n), spectrum(n), back(n);
    for (auto& v : x) v = d(rng);
    ASSERT_TRUE(fft.Forward(x.data(), spectrum.data()));
    auto bin = [&](int k, bool imag) {
      double s = 0;
      for (int j = 0; j < n; ++j) {
        // The index product is reduced modulo n in 64 bits, which keeps the angle within one turn
        // and the product free of overflow.
        const double a = 2 * kPi * static_cast<double>((static_cast<int64_t>(j) * k) % n) / n;
        s += imag ? -x[j] * std::sin(a) : x[j] * std::cos(a);
      }
      return s;
    };
    // The spectrum is unscaled and grows with n, so the tolerance grows with it.
    const double tol = 1e-5 * n;
    EXPECT_NEAR(spectrum[0], bin(0, false), tol);
    // The real middle bin sits in slot 1, where the always-zero imaginary part of bin 0 would be.
    // From bin 1 on, bin k is at 2k and 2k + 1.
    EXPECT_NEAR(spectrum[1], bin(n / 2, false), tol);
    for (int k : {1, 2, n / 4, n / 2 - 1}) {
      EXPECT_NEAR(spectrum[2 * k], bin(k, false), tol) << n << " " << k;
      EXPECT_NEAR(spectrum[2 * k + 1], bin(k, true), tol) << n << " " << k;
    }
    ASSERT_TRUE(fft.Inverse(spectrum.data(), back.data()));
    for (int i = 0; i < n; ++i) ASSERT_NEAR(back[i], n * x[i], tol);
    // In place works as well.
    std::vector<float> inPlace = x;
    ASSERT_TRUE(fft.Forward(inPlace.data(), inPlace.data()));
    EXPECT_EQ(inPlace, spectrum);
  }
  dsp::FloatRealFft odd;
  // An odd length is refused because it has no middle bin for slot 1. The object then stays
  // unusable, and Forward returns false without reading its null pointers.
  EXPECT_FALSE(odd.Init(7));
  EXPECT_FALSE(odd.Forward(nullptr, nullptr));
}

TEST(SignalPrimitives, FloatComplexFftIsTheUnscaledDftBothWays) {
  for (int n : {1, 16, 1024, 12}) {
    dsp::FloatComplexFft fft;
    ASSERT_TRUE(fft.Init(n));
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> x(2 * n), spectrum(2 * n), back(2 * n);
    for (auto& v : x) v = d(rng);
    ASSERT_TRUE(fft.Forward(x.data(), spectrum.data()));
    const double tol = 1e-5 * n;
    for (int k : {0, 1, n / 2, n - 1}) {
      // For n = 1 the list holds 0, 1, 0, 0, and bin 1 does not exist.
      if (k >= n) continue;
      double re = 0, im = 0;
      for (int j = 0; j < n; ++j) {
        const double a = -2 * kPi * static_cast<double>((static_cast<int64_t>(j) * k) % n) / n;
        // This is the complex product of a sample with cos(a) + i sin(a); the minus sign in the
        // angle makes it the forward direction.
        re += x[2 * j] * std::cos(a) - x[2 * j + 1] * std::sin(a);
        im += x[2 * j] * std::sin(a) + x[2 * j + 1] * std::cos(a);
      }
      EXPECT_NEAR(spectrum[2 * k], re, tol) << n << " " << k;
      EXPECT_NEAR(spectrum[2 * k + 1], im, tol) << n << " " << k;
    }
    std::vector<float> inPlace = spectrum;
    ASSERT_TRUE(fft.Inverse(inPlace.data(), inPlace.data()));
    for (int i = 0; i < 2 * n; ++i) ASSERT_NEAR(inPlace[i], n * x[i], tol);
  }
  dsp::FloatComplexFft none;
  EXPECT_FALSE(none.Init(0));
  EXPECT_FALSE(none.InitOrder(25));
  EXPECT_FALSE(none.Forward(nullptr, nullptr));
}

TEST(SignalPrimitives, FixedPointFftRoundsAndScalesTheInverse) {
  dsp::FixedRealFft16 fft;
  ASSERT_TRUE(fft.Init());
  constexpr int n = dsp::FixedRealFft16::kLength;
  std::vector<int16_t> x(n), back(n);
  // The small sawtooth of 0 to 600 adds a constant part and further harmonics, so bins other than
  // 37 are not trivially zero. The peak stays below 8600, far from saturation.
  for (int i = 0; i < n; ++i) x[i] = static_cast<int16_t>(8000 * std::sin(2 * kPi * 37 * i / n) + (i % 7) * 100);
  std::vector<int32_t> spectrum(2 * dsp::FixedRealFft16::kBins);
  ASSERT_TRUE(fft.Forward(x.data(), spectrum.data()));
  int64_t dc = 0;
  for (int16_t v : x) dc += v;
  // A sum of integers is itself an integer, so rounding cannot change it and the match must be
  // exact.
  EXPECT_EQ(spectrum[0], dc);
  EXPECT_EQ(spectrum[1], 0);
  for (int k : {1, 37, 146, 512}) {
    double re = 0, im = 0;
    for (int j = 0; j < n; ++j) {
      const double a = 2 * kPi * ((j * k) % n) / n;
      re += x[j] * std::cos(a);
      im -= x[j] * std::sin(a);
    }
    // Half a unit is the most that rounding to the nearest integer can add; the small relative
    // term covers the arithmetic of the reference.
    EXPECT_NEAR(spectrum[2 * k], re, 0.5 + 1e-9 * std::fabs(re)) << k;
    EXPECT_NEAR(spectrum[2 * k + 1], im, 0.5 + 1e-9 * std::fabs(im)) << k;
  }
  ASSERT_TRUE(fft.Inverse(spectrum.data(), back.data()));
  // This inverse divides by the length, so the result is compared with x itself, unlike the float
  // transforms above; one unit allows for rounding.
  for (int i = 0; i < n; ++i) ASSERT_NEAR(back[i], x[i], 1) << i;
  // Full-scale input saturates instead of wrapping.
  std::vector<int16_t> loud(n, 32767);
  ASSERT_TRUE(fft.Forward(loud.data(), spectrum.data()));
  EXPECT_EQ(spectrum[0], 32767 * n);
  // At time 0 the real parts of these bins add up, so the result is far above 32767 even after
  // division by the length.
  for (auto& v : spectrum) v = INT32_MAX;
  ASSERT_TRUE(fft.Inverse(spectrum.data(), back.data()));
  EXPECT_EQ(back[0], 32767);
}

TEST(SignalPrimitives, ScaleFactorsRoundToEvenAndSaturate) {
  const struct {
    // A positive factor divides by 2^sf and a negative one multiplies: 10 with 2 is 2.5 and rounds
    // to the even 2, 7 with 1 is 3.5 and rounds to 4, and 3 with -2 is 12.
    int64_t value;
    int sf;
    int32_t expected;
  } cases[] = {
      {5, 1, 2},
      {7, 1, 4},
      {-5, 1, -2},
      {-7, 1, -4},
      {6, 2, 2},
      {10, 2, 2},
      {3, -2, 12},
      {INT64_C(1) << 40, 0, INT32_MAX},
      {-(INT64_C(1) << 40), 0, INT32_MIN},
      {1, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(dsp::ScaleToInt32(c.value, c.sf), c.expected) << c.value << ">>" << c.sf;
  EXPECT_EQ(dsp::ScaleToInt16(2.5, 0), 2);
  EXPECT_EQ(dsp::ScaleToInt16(1e6, 0), 32767);

  const int16_t a[] = {32767, -32768, 16384, 3};
  const int16_t b[] = {32767, 32767, 2, 3};
  int16_t out[4];
  // A shift of 15 makes this a Q15 product: 16384 * 2 / 32768 = 1, while 3 * 3 / 32768 rounds to
  // 0.
  dsp::MulScaled16s(a, b, out, 4, 15);
  EXPECT_EQ(out[0], 32766);
  EXPECT_EQ(out[1], -32767);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 0);
  dsp::AddScaled16s(a, b, out, 4, 0);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -1);

  const int32_t num[] = {100, -100, 0, 3, 1 << 30};
  const int32_t den[] = {200, 0, 0, 4, 1};
  int32_t q[5];
  // The factor -15 multiplies the quotient by 32768, so 100 / 200 becomes 16384. Division by zero
  // goes to the limit that matches the sign of the numerator, and 0 / 0 gives 0.
  dsp::DivScaled32s(num, den, q, 5, -15);
  EXPECT_EQ(q[0], 16384);
  EXPECT_EQ(q[1], INT32_MIN);
  EXPECT_EQ(q[2], 0);
  EXPECT_EQ(q[3], 24576);
  EXPECT_EQ(q[4], INT32_MAX);

  const int32_t complex[] = {3, 4, INT32_MIN, INT32_MIN, 1000, -1000};
  int32_t power[3];
  dsp::PowerSpectrumScaled32sc(complex, power, 3, 0);
  EXPECT_EQ(power[0], 25);
  // The two squares of INT32_MIN add up to 2^63, one more than a signed 64-bit sum can hold, so
  // saturation must not depend on such a sum.
  EXPECT_EQ(power[1], INT32_MAX);
  dsp::PowerSpectrumScaled32sc(complex, power, 3, 8);
  EXPECT_EQ(power[2], 7812);  // 2e6 / 256 = 7812.5, ties to even
}

TEST(SignalPrimitives, RunningMedianMatchesSortingWithEdgeCopies) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> d(-1000, 1000);
  for (int mask : {1, 3, 4, 5, 9, 31}) {
    for (int length : {1, 2, 7, 100}) {
      std::vector<int32_t> x(length);
      for (auto& v : x) v = d(rng);
      // The median filter works in place, so x keeps the unfiltered samples for the reference.
      std::vector<int32_t> y = x;
      ASSERT_EQ(dsp::RunningMedian32s(y.data(), length, mask), 0);
      // An even mask is lowered to the next odd size, so 4 behaves as 3 and the window has a
      // centre.
      const int w = mask % 2 == 0 ? mask - 1 : mask;
      for (int i = 0; i < length; ++i) {
        std::vector<int32_t> win;
        // Positions outside the data repeat the nearest end sample. With lengths 1 and 2 and a
        // mask of 31, most of the window consists of such copies.
        for (int j = i - w / 2; j <= i + w / 2; ++j) win.push_back(x[std::clamp(j, 0, length - 1)]);
        std::nth_element(win.begin(), win.begin() + w / 2, win.end());
        ASSERT_EQ(y[i], win[w / 2]) << "mask " << mask << " length " << length << " i " << i;
      }
    }
  }
  int32_t one = 5;
  EXPECT_LT(dsp::RunningMedian32s(&one, 0, 3), 0);
  EXPECT_LT(dsp::RunningMedian32s(&one, 1, 0), 0);
  EXPECT_EQ(one, 5);
}

TEST(SignalPrimitives, OneSampleFirFiltersConvolve) {
  const float taps[] = {0.5f, -0.25f, 0.125f, 2.0f};
  const double taps64[] = {0.5, -0.25, 0.125, 2.0};
  std::vector<float> delay(8, 0), delay64(8, 0);
  int index = 0, index64 = 0;
  std::vector<float> x = {1, 2, -3, 4, 0, 0, 7, 1, 1};
  for (size_t n = 0; n < x.size(); ++n) {
    double expected = 0;
    for (int k = 0; k < 4; ++k) {
      // Samples before the first count as zero, which matches the zero-filled delay lines.
      // taps64[0] weights the newest sample.
      if (n >= static_cast<size_t>(k)) expected += taps64[k] * x[n - k];
    }
    EXPECT_FLOAT_EQ(dsp::FirOneDirect(x[n], taps, 4, delay.data(), &index), static_cast<float>(expected));
    EXPECT_FLOAT_EQ(dsp::FirOneDirect64(x[n], taps64, 4, delay64.data(), &index64), static_cast<float>(expected));
  }
}

TEST(SignalPrimitives, LmsLearnsAnUnknownFilterAndSharesItsDelayLineWithTheFir) {
  const int n = 4;
  const float unknown[] = {0.6f, -0.3f, 0.2f, 0.1f};  // time order
  std::vector<float> tapsInv(n, 0), delay(2 * n, 0);
  int index = 0;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> history(n, 0);
  float lastError = 1;
  for (int t = 0; t < 4000; ++t) {
    const float x = d(rng);
    // Rotating through reverse iterators moves each sample one place later and brings the oldest
    // to the front, where the next line overwrites it: a, b, c, d becomes d, a, b, c.
    std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
    history[0] = x;
    float desired = 0;
    for (int k = 0; k < n; ++k) desired += unknown[k] * history[k];
    const float y = dsp::LmsOneDirect(x, desired, tapsInv.data(), n, 0.02f, delay.data(), &index);
    lastError = std::fabs(desired - y);
  }
  EXPECT_LT(lastError, 1e-3f);
  // The learned taps are stored in reverse time order, so unknown[0] = 0.6 appears in tapsInv[3].
  for (int k = 0; k < n; ++k) EXPECT_NEAR(tapsInv[n - 1 - k], unknown[k], 1e-3) << k;
  // The learned taps, reversed, run as a plain FIR over the same delay line.
  std::vector<float> taps(tapsInv.rbegin(), tapsInv.rend());
  const float x = 0.5f;
  std::rotate(history.rbegin(), history.rbegin() + 1, history.rend());
  history[0] = x;
  float expected = 0;
  for (int k = 0; k < n; ++k) expected += unknown[k] * history[k];
  // The delay line and index go on exactly as the LMS left them, so the FIR already has the three
  // previous samples it needs alongside x.
  EXPECT_NEAR(dsp::FirOneDirect(x, taps.data(), n, delay.data(), &index), expected, 2e-3);
}

}  // namespace
