/*
 * Puts six filter classes into the factory under seven type numbers, all but two of them read from
 * the class itself.
 */
#include "filters/restoration/RegisterRestorationIII.h"

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/AnalogFilter.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/HumFilter.h"
#include "filters/restoration/MedianFilter.h"
#include "filters/restoration/VoRaradFilter.h"
#include "filters/restoration/WindNoiseFilter.h"

void RegisterRestorationFiltersIII() {
  // CMedianFilter answers to both 6 and 7. The numbers are written out here, so a change to either
  // must be made by hand.
  RegisterFilterMaker(6, MakeFilter<CMedianFilter>);
  RegisterFilterMaker(7, MakeFilter<CMedianFilter>);
  RegisterFilterMaker(CAnalogFilter::kFilterType, MakeFilter<CAnalogFilter>);
  RegisterFilterMaker(CHumFilter::kFilterType, MakeFilter<CHumFilter>);
  RegisterFilterMaker(CVoRaradFilter::kFilterType, MakeFilter<CVoRaradFilter>);
  RegisterFilterMaker(CAutoHumFilter::kFilterType, MakeFilter<CAutoHumFilter>);
  RegisterFilterMaker(CWindNoiseFilter::kFilterType, MakeFilter<CWindNoiseFilter>);
}
