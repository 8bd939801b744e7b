#pragma once
// Moving average over the current sample and the N - 1 before it of the same channel (N = p1),
// as an integer division that truncates toward zero. Keep Residue (p5 or the flag) gives the
// average minus the input. The samples before a block come from its 256-sample look-behind, so N
// is at most 256 in mono and 129 in stereo.
#include "filters/effects/EffectFilter.h"

class CAverageFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 2;
  static constexpr int kLookBehind = 256;

  CAverageFilter();

  int GetLookBehind() override { return kLookBehind; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The window the filter averages over for a channel count.
  int WindowFor(int channels) const;
};

// A running mean over the last N values, for the frequency tracker: the caller adds a value with
// Add and reads the mean of the values so far (at most N).
struct MovingAverage {
  std::vector<double> values;
  size_t cursor = 0;
  double sum = 0;
  int N = 0;
  int count = 0;

  // N below 0 or above 10,000,000 becomes 2; the values start at 0.
  void Init(int n);
  void Add(double v);
  double Mean() const { return count > 0 ? sum / count : 0.0; }
  void Free();
};
