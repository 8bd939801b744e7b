/*
 * Computes window weights and windowless sinc taps into the caller's arrays. The cosine windows
 * share FillSymmetric, which hands each shape its angle from 0 to 2 pi, and the Kaiser window
 * rests on the Bessel series. The FIR designs stack: high-pass and band-stop are made from the
 * band-pass, itself a low-pass of half the width moved up by a cosine.
 */
#include "dsp/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

constexpr double kPi = std::numbers::pi;

// Phase step of the symmetric cosine windows; a window of one point is the single value 1.
template <typename Shape>
void FillSymmetric(double* w, int n, Shape shape) {
  if (n <= 0) return;
  if (n == 1) {
    w[0] = 1.0;
    return;
  }
  const double step = 2 * kPi / (n - 1);
  for (int i = 0; i < n; ++i) w[i] = shape(step * i);
}

// term holds (x/2)^k / k! and its square is added; for x = 2 the sum runs 1, 2, 2.25, 2.2778.
double I0Series(double x) {
  double sum = 1.0, term = 1.0;
  const double half = x / 2;
  for (int k = 1;; ++k) {
    term = term * half / k;
    const double t2 = term * term;
    sum += t2;
    // The negated test also ends the loop when t2 or the sum is NaN.
    if (!(t2 > 1e-6 * sum)) break;
  }
  return sum;
}

}  // namespace

int MakeRectangularWindow(double* w, int n) {
  for (int i = 0; i < n; ++i) w[i] = 1.0;
  return n;
}

void MakeHannWindow(double* w, int n) {
  FillSymmetric(w, n, [](double a) {
    const double s = std::sin(a / 2);
    return s * s;
  });
}

void MakeHammingWindow(double* w, int n) {
  FillSymmetric(w, n, [](double a) { return 0.543478261 - 0.46 * std::cos(a); });
}

void MakeBlackmanWindow(double* w, int n) {
  FillSymmetric(w, n, [](double a) { return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a); });
}

void MakeBlackmanHarrisWindow(double* w, int n) {
  FillSymmetric(w, n, [](double a) {
    return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
  });
}

void MakeTriangleWindow(double* w, int n) {
  for (int i = 0; i < n; ++i) w[i] = 2.0 * std::min(i + 1, n - i) / (n + 1.0);
}

void MakeKaiserWindow(double* w, int n, double beta) {
  if (n <= 0) return;
  const double d = BesselI0(beta);
  for (int i = 0; i < n; ++i) {
    const double r = 1.0 - 2.0 * i / n;
    w[i] = I0Series(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / d;
  }
}

void MakeWelchWindow(double* w, int n) {
  const double half = n / 2.0;
  for (int i = 0; i < n; ++i) {
    const double r = (i - half) / half;
    w[i] = 1.0 - r * r;
  }
}

double BesselI0(double x) { return I0Series(x); }

void DesignSincLowpass(double* h, double fc, double g, double T, int n) {
  if (n <= 0) return;
  const int c = n / 2;
  for (int i = 0; i < n; ++i) {
    const int m = i - c;
    // The centre tap is the limit of the sine quotient, which would divide by zero at m = 0.
    h[i] = m == 0 ? 2 * fc * T * g : g * std::sin(2 * kPi * fc * T * m) / (kPi * m);
  }
}

void DesignSincBandpass(double bw, double fm, double g, double T, int n, double* h) {
  if (n <= 0) return;
  // The cosine splits the response between +fm and -fm, halving it, so the gain is doubled
  // beforehand.
  DesignSincLowpass(h, bw / 2, 2 * g, T, n);
  const int c = n / 2;
  for (int i = 0; i < n; ++i) h[i] *= std::cos(2 * kPi * fm * T * (i - c));
}

void DesignSincBandstop(int n, double* h, double bw, double fm, double g, double T) {
  if (n <= 0) return;
  const int odd = n % 2 == 1 ? n : n - 1;
  if (odd <= 0) {
    h[0] = 0;
    return;
  }
  DesignSincBandpass(bw, fm, g, T, odd, h);
  const int centre = (odd - 1) / 2;
  // A unit impulse of gain g minus the band-pass; n = 64 gives 63 taps centred on 31.
  for (int i = 0; i < odd; ++i) h[i] = i == centre ? g - h[i] : -h[i];
  if (odd != n) h[n - 1] = 0;
}

void DesignSincHighpass(double fc, double fs, double g, double T, int n, double* h) {
  DesignSincBandpass(fs / 2 - fc, fc / 2 + fs / 4, g, T, n, h);
}

}  // namespace dsp
