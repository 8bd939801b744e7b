#pragma once
// The 30-band graphic equaliser: peaking sections a third of an octave wide from 25 Hz to 20 kHz.
#include "filters/effects/CascadeEqFilter.h"

class CEq30Filter : public CCascadeEqFilter {
 public:
  static constexpr int kFilterType = 51;
  static constexpr int kBands = 30;
  CEq30Filter();
};
