#pragma once
// First-order filters by the bilinear transform, pre-warped at the corner frequency fc:
//   low-pass (a smoother)  H(z) = b0 (1 + z^-1) / (1 + a1 z^-1)
//   high-pass              H(z) = b0 (1 - z^-1) / (1 + a1 z^-1)
// run in direct form II: w = x - a1 w1, then y = b0 (w + w1) for the low-pass and y = b0 w + b1 w1
// (b1 = -b0) for the high-pass; w1 = w.
#include <cmath>
#include <numbers>

namespace dsp {

struct OnePoleSection {
  double b0 = 0, b1 = 0;  // feed-forward
  double a1 = 0;          // feedback
};

// With k = 1 / tan(pi fc / fs): b0 = 1 / (1 + k), a1 = (1 - k) / (1 + k).
inline OnePoleSection DesignOnePoleLowpass(double fc, double fs) {
  const double k = 1.0 / std::tan(std::numbers::pi * fc / fs);
  OnePoleSection s;
  s.b0 = s.b1 = 1.0 / (1.0 + k);
  s.a1 = (1.0 - k) / (1.0 + k);
  return s;
}

// With v = tan(pi fc / fs): b0 = 1 / (1 + v), a1 = -(1 - v) / (1 + v).
inline OnePoleSection DesignOnePoleHighpass(double fc, double fs) {
  const double v = std::tan(std::numbers::pi * fc / fs);
  OnePoleSection s;
  s.b0 = 1.0 / (1.0 + v);
  s.b1 = -s.b0;
  s.a1 = -(1.0 - v) / (1.0 + v);
  return s;
}

// One sample through a low-pass section; `w1` is the caller's state (one per signal it smooths).
inline double RunOnePoleLowpass(double x, const OnePoleSection& s, double& w1) {
  const double w = x - s.a1 * w1;
  const double y = s.b0 * (w + w1);
  w1 = w;
  return y;
}

// One sample through a high-pass section.
inline double RunOnePoleHighpass(double x, const OnePoleSection& s, double& w1) {
  const double w = x - s.a1 * w1;
  const double y = s.b0 * w + s.b1 * w1;
  w1 = w;
  return y;
}

}  // namespace dsp
