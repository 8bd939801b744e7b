#include "filters/effects/RegisterEffectFilters.h"

#include "filters/effects/AverageFilter.h"
#include "filters/effects/BandpassFilter.h"
#include "filters/effects/Eq20Filter.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/effects/EqFilter.h"
#include "filters/effects/HighPassFilter.h"
#include "filters/effects/LowPassFilter.h"
#include "filters/effects/NotchFilter.h"

namespace {

// Rows in type order. A filter's constructor sets the values its dialog opens with, so the rows
// need no start values of their own.
const FilterRegistration kEffectFilters[] = {
    {CAverageFilter::kFilterType, MakeFilter<CAverageFilter>},
    {CBandpassFilter::kFilterType, MakeFilter<CBandpassFilter>},
    {CHighPassFilter::kFilterType, MakeFilter<CHighPassFilter>},
    {CNotchFilter::kFilterType, MakeFilter<CNotchFilter>},
    {CLowPassFilter::kFilterType, MakeFilter<CLowPassFilter>},
    {CEqFilter::kFilterType, MakeFilter<CEqFilter>},
    {CEq20Filter::kFilterType, MakeFilter<CEq20Filter>},
    {CEq30Filter::kFilterType, MakeFilter<CEq30Filter>},
};
}  // namespace

std::span<const FilterRegistration> EffectFilterTable() { return kEffectFilters; }

void RegisterEffectFilters() { RegisterFilterTable(kEffectFilters); }
