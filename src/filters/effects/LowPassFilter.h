#pragma once
// Low-pass of order 1 to 4 (6 to 24 dB per octave) at the corner p1.
#include "filters/effects/IirPassFilter.h"

class CLowPassFilter : public CIirPassFilter {
 public:
  static constexpr int kFilterType = 19;
  CLowPassFilter();

 protected:
  void Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) override;
};
