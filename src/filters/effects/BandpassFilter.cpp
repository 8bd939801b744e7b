#include "filters/effects/BandpassFilter.h"

namespace {
// The band-pass moves only corners above half the rate (the others also move one at it).
double LimitBandCorner(double f, int fs) {
  if (f < 1) f = 1;
  return f > fs / 2 ? effects::kCornerLimit * fs / 2 : f;
}
}  // namespace

CBandpassFilter::CBandpassFilter() {
  SetIdentity(kFilterType, "BandPass", "BandPass");
  SetDefaultParams({0, 1000, 2000});
}

void CBandpassFilter::Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) {
  m_nSections = 2;
  into[0] = DesignSection(true, LimitBandCorner(m_nParam[1], fs), fs);
  into[1] = DesignSection(false, LimitBandCorner(m_nParam[2], fs), fs);
}
