#include "filters/effects/Eq20Filter.h"

namespace {
// Band centres in Hz, used as listed (the third is 42.43).
constexpr double kCentres[CEq20Filter::kBands] = {22.3, 32.25, 42.43, 62.5, 88.4, 125,  176.77, 250,  353.54, 500,
                                                  707,  1000,  1414,  2000, 2828, 4000, 5656.5, 8000, 11313,  16000};
// exp(0.1732875) is 2^(1/4): the upper edge of a half-octave band.
constexpr CascadeEqLayout kLayout{kCentres, 0.1732875, 0.5, {19, 18, 17, 16}};
}  // namespace

CEq20Filter::CEq20Filter() : CCascadeEqFilter(kLayout) {
  SetIdentity(kFilterType, "GraphicEQ20", "20 Band Graphic EQ");
}
