#pragma once
// Band-pass: a high-pass at the lower corner p1 followed by a low-pass of the same order at the
// upper corner p2.
#include "filters/effects/IirPassFilter.h"

class CBandpassFilter : public CIirPassFilter {
 public:
  static constexpr int kFilterType = 11;
  CBandpassFilter();

 protected:
  void Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) override;
};
