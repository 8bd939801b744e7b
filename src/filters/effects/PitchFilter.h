#pragma once
// Change Speed: resamples the range by linear interpolation at a speed that follows a straight
// line or a cubic curve from a start to an end value, so pitch and tempo change together. A speed
// factor s gives about 1/s output frames per input frame; the driver opens the result as a new
// document. Made for type 21, its own type field stays 0.
#include <cstdint>

#include "filters/effects/EffectFilter.h"

class CPitchFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 21;
  // Speed changes in hundredths of a percent: the factor 1 + p/10000 stays at least 0.01, so the
  // accumulator always moves on (a factor of 0 would write without end).
  static constexpr int kMinChange = -9900;
  static constexpr int kMaxChange = 1000000;
  // Shapes of p2: the straight line from p0 to p1, the cubic through the inner points p3..p6, or
  // p0 held for the whole range.
  static constexpr int kShapeStraight = 0, kShapeCurved = 1, kShapeConstant = 2;

  CPitchFilter();

  int GetLookBehind() override { return 64; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The rate (speed factor / fs) at the fraction t of the range.
  double RateAt(double t) const;

 private:
  int64_t m_rangeFrames = 0;  // frames of the processing range
  int64_t m_progress = 0;     // frames consumed
  double m_Ra = 0, m_c1 = 0, m_c2 = 0, m_c3 = 0;
  double m_lineStart = 0, m_lineEnd = 0;
  double m_period = 0;  // 1 / fs
  double m_acc = 0;     // seconds
  bool m_curved = false;
  int m_fs = 44100;
};
