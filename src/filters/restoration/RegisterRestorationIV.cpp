/*
 * Ties three filter classes to the type numbers in their own kFilterType; each call stands alone
 * and needs nothing from the others.
 */
#include "filters/restoration/RegisterRestorationIV.h"

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/DssFilter.h"
#include "filters/restoration/SpeechNRFilter.h"

void RegisterRestorationFiltersIV() {
  RegisterFilterMaker(CAdaptiveFilter::kFilterType, MakeFilter<CAdaptiveFilter>);
  RegisterFilterMaker(CDssFilter::kFilterType, MakeFilter<CDssFilter>);
  RegisterFilterMaker(CSpeechNRFilter::kFilterType, MakeFilter<CSpeechNRFilter>);
}
