#pragma once
// The 20-band graphic equaliser: peaking sections half an octave wide from 22.3 Hz to 16 kHz.
#include "filters/effects/CascadeEqFilter.h"

class CEq20Filter : public CCascadeEqFilter {
 public:
  static constexpr int kFilterType = 46;
  static constexpr int kBands = 20;
  CEq20Filter();
};
