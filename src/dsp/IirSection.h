#pragma once
// Recursive sections shared by the hum, wind-noise, DC-offset and statistics filters and the
// equalisers.
#include "dsp/IirDesign.h"

namespace dsp {

// Fourth-order direct-form II section; field order is part of the record other code copies.
struct IirSection4 {
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;  // feed-forward
  double a1 = 0, a2 = 0, a3 = 0, a4 = 0;          // feedback
  double w1 = 0, w2 = 0, w3 = 0, w4 = 0;          // delay states
};

// The section's output for a new state w0: y = b0 w0 + sum bk wk; the states shift to take w0.
inline double IirSectionOutput(double w0, IirSection4& s) {
  const double y = s.b0 * w0 + s.b1 * s.w1 + s.b2 * s.w2 + s.b3 * s.w3 + s.b4 * s.w4;
  s.w4 = s.w3;
  s.w3 = s.w2;
  s.w2 = s.w1;
  s.w1 = w0;
  return y;
}

// One sample through the section: w0 = x - sum ak wk; y = b0 w0 + sum bk wk; states shift.
inline double FilterIirSection(double x, IirSection4& s) {
  return IirSectionOutput(x - s.a1 * s.w1 - s.a2 * s.w2 - s.a3 * s.w3 - s.a4 * s.w4, s);
}

// The same section with the feedback summed oldest state first, so that the newest state's product
// comes last: the recursion waits on one multiply and one subtraction per sample instead of a
// multiply and four subtractions. The rounding differs from FilterIirSection's in the last bits.
inline double FilterIirSectionShortPath(double x, IirSection4& s) {
  return IirSectionOutput((x - (s.a4 * s.w4 + s.a3 * s.w3 + s.a2 * s.w2)) - s.a1 * s.w1, s);
}

// One sample through a third-order direct-form II section held in arrays: b[0..3], a[1..3] (a[0] is
// 1 and unused) and the states w[0..2] (newest first).
inline double FilterIirOrder3(double x, double* w, const double* b, const double* a) {
  const double w0 = x - a[1] * w[0] - a[2] * w[1] - a[3] * w[2];
  const double y = b[0] * w0 + b[1] * w[0] + b[2] * w[1] + b[3] * w[2];
  w[2] = w[1];
  w[1] = w[0];
  w[0] = w0;
  return y;
}

// Band-pass resonator (coefficients from ComputeBandCoefficientsOctaves/Hz) with its last two
// outputs and last three inputs.
struct ResonatorSection {
  double beta = 0, alpha = 0, gamma = 0;
  double y1 = 0, y2 = 0;
  double x0 = 0, x1 = 0, x2 = 0;
};

// One sample: y = 2 (alpha (x[n] - x[n-2]) + gamma y[n-1] - beta y[n-2]); returns the band output.
inline double RunResonator(double x, ResonatorSection& r) {
  r.x2 = r.x1;
  r.x1 = r.x0;
  r.x0 = x;
  const double y = 2 * (r.alpha * (r.x0 - r.x2) + r.gamma * r.y1 - r.beta * r.y2);
  r.y2 = r.y1;
  r.y1 = y;
  return y;
}

inline void ClearResonatorState(ResonatorSection& r) { r.y1 = r.y2 = r.x0 = r.x1 = r.x2 = 0; }

// The last two inputs and outputs of a second-order section in direct form I.
struct BiquadHistory {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One sample: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0; the histories shift.
inline double RunBiquad(double x, const BiquadCoefficients& c, BiquadHistory& h) {
  const double y = (c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2) / c.a0;
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

}  // namespace dsp
