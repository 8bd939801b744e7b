#include "filters/effects/Eq30Filter.h"

namespace {
// Band centres in Hz, used as listed (62, 320, 640 and 1300 among them).
constexpr double kCentres[CEq30Filter::kBands] = {25,   31.5, 40,   50,   62,   80,   100,   125,   160,   200,
                                                  250,  320,  400,  500,  640,  800,  1000,  1300,  1600,  2000,
                                                  2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
// exp(0.1155134475) is 2^(1/6): the upper edge of a third-octave band.
constexpr CascadeEqLayout kLayout{kCentres, 0.1155134475, 0.3333, {28, 25, 24, 23}};
}  // namespace

CEq30Filter::CEq30Filter() : CCascadeEqFilter(kLayout) {
  SetIdentity(kFilterType, "GraphicEQ30", "30 Band Graphic EQ");
}
