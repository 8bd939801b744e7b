/*
 * Designs a single low-pass section at p1, limited by LimitCorner for the rate; the base class
 * runs it.
 */
#include "filters/effects/LowPassFilter.h"

CLowPassFilter::CLowPassFilter() {
  SetIdentity(kFilterType, "LowPass", "LowPass");
  SetDefaultParams({0, 1000, 2000});
}

void CLowPassFilter::Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) {
  m_nSections = 1;
  into[0] = DesignSection(false, effects::LimitCorner(m_nParam[1], fs), fs);
}
