/*
 * Ties six filter classes to the type numbers that the classes carry in their own kFilterType, so
 * no number is repeated here and a renumbered class needs no edit. A further filter needs its
 * header above and one call below.
 */
#include "filters/restoration/RegisterRestorationI.h"

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/BigClickFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/CrackleFilter.h"
#include "filters/restoration/DeClipperFilter.h"
#include "filters/restoration/EzClickFilter.h"
#include "filters/restoration/MatchedClickFilter.h"

void RegisterRestorationFiltersI() {
  RegisterFilterMaker(CClickFilter::kFilterType, MakeFilter<CClickFilter>);
  RegisterFilterMaker(CDeClipperFilter::kFilterType, MakeFilter<CDeClipperFilter>);
  RegisterFilterMaker(CEzClickFilter::kFilterType, MakeFilter<CEzClickFilter>);
  RegisterFilterMaker(CCrackleFilter::kFilterType, MakeFilter<CCrackleFilter>);
  RegisterFilterMaker(CBigClickFilter::kFilterType, MakeFilter<CBigClickFilter>);
  RegisterFilterMaker(CMatchedClickFilter::kFilterType, MakeFilter<CMatchedClickFilter>);
}
