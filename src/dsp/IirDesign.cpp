/*
 * Computes coefficients for digital filters from a frequency, a sample rate and a shape. The pass
 * filters share one path: a wrapper calls Design, which gets an analogue low-pass prototype from
 * Lookup, mirrors it for a high-pass, maps it with BilinearFromPrototype and copies the result to
 * the caller's references. The peaking and shelf sections skip the prototypes and use closed
 * formulas. Nothing is kept between calls, and frequencies are not checked: they must lie above 0
 * and below half the sample rate.
 */
#include "dsp/IirDesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxOrder = 4;

// Time constants of the 50 Hz curves: 3183 us (p), 318 us (0.1 p) and 75 us (0.02356267672 p).
constexpr double k75us = 0.02356267672;

// Powers a design does not use stay zero, which the mapping relies on because it reads order + 1
// entries from both arrays. fnorm is the frequency in Hz that p = j stands for.
struct Prototype {
  std::array<double, kMaxOrder + 1> num{};  // ascending powers of p
  std::array<double, kMaxOrder + 1> den{};
  double fnorm = 0;
};

// Neither list may hold more than kMaxOrder + 1 values, as the copies have no bound of their own.
Prototype Make(std::initializer_list<double> num, std::initializer_list<double> den, double fnorm) {
  Prototype p;
  std::copy(num.begin(), num.end(), p.num.begin());
  std::copy(den.begin(), den.end(), p.den.begin());
  p.fnorm = fnorm;
  return p;
}

// Each gain is 1 at p = 0 and about 0.7071 at fc: for order 2, p = j leaves 1.41421356j in the
// denominator. Any order outside 1 to 3 gets the fourth-order entry.
Prototype Butterworth(int order, double fc) {
  switch (order) {
    case 1: return Make({1}, {1, 1}, fc);
    case 2: return Make({1}, {1, 1.41421356, 1}, fc);
    case 3: return Make({1}, {1, 2, 2, 1}, fc);
    default: return Make({1}, {1, 2.6131259, 3.4142136, 2.6131259, 1}, fc);
  }
}

// The table's entry for (order, code), or Butterworth for codes it does not list.
Prototype Lookup(bool highpass, int order, int code, double fc, double fs) {
  if (code == 1) code = 3;
  switch (order) {
    case 1:
      if (code == 2) return Make({1.3075603}, {1.3075603, 1}, fc);
      if (code == 3) return Make({1.0023773}, {1.0023773, 1}, fc);
      break;
    case 2:
      if (code == 2) return Make({0.6367681}, {0.6367681, 0.8038164, 1}, fc);
      // The numerator equals the constant term, so the gain at p = 0 is 1 and an even order
      // ripples above it: here it peaks near 1.413, or 3 dB, at about 0.707 fc.
      if (code == 3) return Make({0.7079478}, {0.7079478, 0.6448996, 1}, fc);
      // The denominator is (1 + p)(1 + k75us p) multiplied out; fc plays no part.
      if (code == 4) return Make({1, 0.1}, {1, 1 + k75us, k75us}, 50);
      if (highpass) {
        // The high-pass knows no curves beyond code 4; its fallback has a shorter constant.
        if (code != 0) return Make({1}, {1, 1.414213, 1}, fc);
        break;
      }
      if (code == 5) {
        // The inverse of code 4 with one more pole at 50 / u Hz, which stops the gain rising
        // without limit: 10 kHz below a 44100 Hz rate, about 16.7 kHz from there up.
        const double u = fs < 44100 ? 0.005 : 0.003;
        return Make({1, 1 + k75us, k75us}, {1, 0.1 + u, 0.1 * u}, 50);
      }
      if (code == 6) {
        // With v = 0 the numerator drops to first order; otherwise it gains a zero at 30 / 0.002 =
        // 15 kHz. The denominator is (1 + p)(1 + 0.01875 p).
        const double v = fs < 44100 ? 0 : 0.002;
        return Make({1, 0.1 + v, 0.1 * v}, {1, 1.01875, 0.01875}, 30);
      }
      // Falls from 1 to 0.1 (-20 dB) between corners at 50 and 500 Hz; code 8 does the same
      // between 25 and 250 Hz.
      if (code == 7) return Make({1, 0.1}, {1, 1}, 50);
      if (code == 8) return Make({1, 0.2}, {1, 2}, 50);
      break;
    case 3:
      if (code == 2) return Make({0.3268901}, {0.3268901, 1.0221903, 0.7378216, 1}, fc);
      if (code == 3) return Make({0.2505943}, {0.2505943, 0.928348, 0.5972404, 1}, fc);
      // Second-order curve run as third order: the unused p^3 terms put a cancelling pole-zero
      // pair at z = -1.
      if (code == 4 && !highpass) return Make({1, 0.1}, {1, 1 + k75us, k75us}, 50);
      break;
    case 4:
      if (code == 2) return Make({0.2057651}, {0.2057651, 0.5167981, 1.2564819, 0.716215, 1}, fc);
      if (code == 3) return Make({0.1769869}, {0.1769869, 0.4047679, 1.1691176, 0.5815799, 1}, fc);
      break;
  }
  return Butterworth(order, fc);
}

// Coefficients of (1 - z^-1)^k (1 + z^-1)^(N-k), ascending powers of z^-1.
std::array<double, kMaxOrder + 1> BilinearTerm(int k, int order) {
  std::array<double, kMaxOrder + 1> poly{};
  poly[0] = 1;
  int degree = 0;
  for (int f = 0; f < order; ++f) {
    const double sign = f < k ? -1.0 : 1.0;
    // Multiplies in place by one factor, running downwards so that poly[i - 1] still holds its old
    // value. For k = 1 and order 2 the array goes from {1, -1, 0} to {1, 0, -1}.
    for (int i = degree + 1; i >= 1; --i) poly[i] += sign * poly[i - 1];
    ++degree;
  }
  return poly;
}

// B must be order + 1 and A must be order: a[0] is 1 after the mapping and is not handed out,
// hence the index i + 1 for the feedback terms.
template <size_t B, size_t A>
void Design(bool highpass, int order, int code, double fc, double fs, std::array<double*, B> b,
            std::array<double*, A> a) {
  Prototype proto = Lookup(highpass, order, code, fc, fs);
  if (highpass) {
    // Reversing the coefficients replaces p by 1/p, so 1 / (1 + p) becomes p / (1 + p). Only order
    // + 1 entries may turn, or the unused zeros would move to the front.
    std::reverse(proto.num.begin(), proto.num.begin() + order + 1);
    std::reverse(proto.den.begin(), proto.den.begin() + order + 1);
  }
  double bb[kMaxOrder + 1], aa[kMaxOrder + 1];
  BilinearFromPrototype(proto.num.data(), proto.den.data(), order, proto.fnorm, fs, bb, aa);
  for (size_t i = 0; i < B; ++i) *b[i] = bb[i];
  for (size_t i = 0; i < A; ++i) *a[i] = aa[i + 1];
}

}  // namespace

void BilinearFromPrototype(const double* num, const double* den, int order, double fnorm, double fs, double* b,
                           double* a) {
  // K makes fnorm land exactly on p = j after p = K (1 - z^-1) / (1 + z^-1). At fnorm = fs / 4 it
  // is 1, and first-order Butterworth then gives b = {0.5, 0.5} and a = {1, 0}. The order may not
  // exceed kMaxOrder, the size of the work arrays.
  const double K = 1.0 / std::tan(kPi * fnorm / fs);
  double bn[kMaxOrder + 1] = {}, an[kMaxOrder + 1] = {};
  double Kk = 1.0;
  for (int k = 0; k <= order; ++k) {
    const auto term = BilinearTerm(k, order);
    for (int i = 0; i <= order; ++i) {
      // Both polynomials are multiplied by (1 + z^-1)^order, which clears the fractions and
      // cancels in their ratio.
      bn[i] += num[k] * Kk * term[i];
      an[i] += den[k] * Kk * term[i];
    }
    Kk *= K;
  }
  for (int i = 0; i <= order; ++i) {
    b[i] = bn[i] / an[0];
    a[i] = an[i] / an[0];
  }
}

BiquadCoefficients DesignPeakingOctaves(double f, double fs, double octaves, double A) {
  const double w0 = 2 * kPi * f / fs;
  const double sn = std::sin(w0);
  // w0 / sin(w0) pre-warps the bandwidth; near half the rate a wide band's edge lies beyond it and
  // alpha grows without bound (1e14 for ten octaves at 20 kHz and 44.1 kHz), which puts a pole a
  // rounding error from z = 1. Past kMaxAlpha the section is flat at A^2 over the whole band anyway,
  // and its gain at f stays exactly A^2 for any alpha.
  constexpr double kMaxAlpha = 1000.0;
  const double alpha = std::min(sn * std::sinh(std::numbers::ln2 / 2 * octaves * w0 / sn), kMaxAlpha);
  // Since alpha does not depend on A, replacing A by 1/A swaps numerator and denominator, so a cut
  // exactly undoes the matching boost. A = 1 makes them equal and the section passes its input
  // unchanged; A = 0 would divide by zero.
  const double a0 = 1 + alpha / A;
  BiquadCoefficients c;
  c.b0 = (1 + alpha * A) / a0;
  c.b1 = c.a1 = -2 * std::cos(w0) / a0;
  c.b2 = (1 - alpha * A) / a0;
  c.a0 = 1;
  c.a2 = (1 - alpha / A) / a0;
  return c;
}

// At DC the b terms sum to 4A^2 (1 - c) and the a terms to 4 (1 - c), which gives the gain of A^2.
// Code that assumes a0 = 1 must divide the other five values by a0 first; RunBiquad does the
// division itself.
BiquadCoefficients DesignLowShelf(double f, double fs, double A) {
  const double w = 2 * kPi * f / fs;
  const double s = std::sin(w) * std::sqrt(2 * A), c = std::cos(w);
  BiquadCoefficients q;
  q.b0 = A * ((A + 1) - (A - 1) * c + s);
  q.b1 = 2 * A * ((A - 1) - (A + 1) * c);
  q.b2 = A * ((A + 1) - (A - 1) * c - s);
  q.a0 = (A + 1) + (A - 1) * c + s;
  q.a1 = -2 * ((A - 1) + (A + 1) * c);
  q.a2 = (A + 1) + (A - 1) * c - s;
  return q;
}

// The low shelf mirrored about fs / 4: c changes sign throughout, and the z^-1 terms change sign
// once more.
BiquadCoefficients DesignHighShelf(double f, double fs, double A) {
  const double w = 2 * kPi * f / fs;
  const double s = std::sin(w) * std::sqrt(2 * A), c = std::cos(w);
  BiquadCoefficients q;
  q.b0 = A * ((A + 1) + (A - 1) * c + s);
  q.b1 = -2 * A * ((A - 1) + (A + 1) * c);
  q.b2 = A * ((A + 1) + (A - 1) * c - s);
  q.a0 = (A + 1) - (A - 1) * c + s;
  q.a1 = 2 * ((A - 1) - (A + 1) * c);
  q.a2 = (A + 1) - (A - 1) * c - s;
  return q;
}

void DesignLowpassOrder1(int code, double& b0, double& b1, double& a1, double fc, double fs) {
  Design<2, 1>(false, 1, code, fc, fs, {&b0, &b1}, {&a1});
}
void DesignHighpassOrder1(int code, double& b0, double& b1, double& a1, double fc, double fs) {
  Design<2, 1>(true, 1, code, fc, fs, {&b0, &b1}, {&a1});
}
void DesignLowpassOrder2(int code, double& b0, double& b1, double& b2, double& a1, double& a2, double fc, double fs) {
  Design<3, 2>(false, 2, code, fc, fs, {&b0, &b1, &b2}, {&a1, &a2});
}
void DesignHighpassOrder2(int code, double& b0, double& b1, double& b2, double& a1, double& a2, double fc, double fs) {
  Design<3, 2>(true, 2, code, fc, fs, {&b0, &b1, &b2}, {&a1, &a2});
}
void DesignLowpassOrder3(int code, double& b0, double& b1, double& b2, double& b3, double& a1, double& a2, double& a3,
                         double fc, double fs) {
  Design<4, 3>(false, 3, code, fc, fs, {&b0, &b1, &b2, &b3}, {&a1, &a2, &a3});
}
void DesignHighpassOrder3(int code, double& b0, double& b1, double& b2, double& b3, double& a1, double& a2, double& a3,
                          double fc, double fs) {
  Design<4, 3>(true, 3, code, fc, fs, {&b0, &b1, &b2, &b3}, {&a1, &a2, &a3});
}
void DesignLowpassOrder4(int code, double& b0, double& b1, double& b2, double& b3, double& b4, double& a1, double& a2,
                         double& a3, double& a4, double fc, double fs) {
  // Order 4 has table entries for the ripple codes only, so codes above 3 give Butterworth here.
  Design<5, 4>(false, 4, code, fc, fs, {&b0, &b1, &b2, &b3, &b4}, {&a1, &a2, &a3, &a4});
}
void DesignHighpassOrder4(int code, double& b0, double& b1, double& b2, double& b3, double& b4, double& a1, double& a2,
                          double& a3, double& a4, double fc, double fs) {
  Design<5, 4>(true, 4, code, fc, fs, {&b0, &b1, &b2, &b3, &b4}, {&a1, &a2, &a3, &a4});
}

}  // namespace dsp
