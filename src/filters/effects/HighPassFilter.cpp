/*
 * Designs a single high-pass section at p1, limited by LimitCorner for the rate; the base class
 * runs it.
 */
#include "filters/effects/HighPassFilter.h"

CHighPassFilter::CHighPassFilter() {
  SetIdentity(kFilterType, "HiPass", "Hi Pass");
  SetDefaultParams({0, 1000, 2000});
}

void CHighPassFilter::Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) {
  m_nSections = 1;
  into[0] = DesignSection(true, effects::LimitCorner(m_nParam[1], fs), fs);
}
