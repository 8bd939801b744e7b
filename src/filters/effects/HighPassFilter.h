#pragma once
// High-pass of order 1 to 4 (6 to 24 dB per octave) at the corner p1.
#include "filters/effects/IirPassFilter.h"

class CHighPassFilter : public CIirPassFilter {
 public:
  static constexpr int kFilterType = 12;
  CHighPassFilter();

 protected:
  void Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) override;
};
