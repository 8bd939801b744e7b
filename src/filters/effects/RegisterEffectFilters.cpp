#include "filters/effects/RegisterEffectFilters.h"

#include "filters/effects/AverageFilter.h"
#include "filters/effects/BandpassFilter.h"
#include "filters/effects/BlenderFilter.h"
#include "filters/effects/CompressorFilter.h"
#include "filters/effects/DCOffsetFilter.h"
#include "filters/effects/EchoFilter.h"
#include "filters/effects/Eq20Filter.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/effects/FileConversionFilter.h"
#include "filters/effects/EqFilter.h"
#include "filters/effects/HighPassFilter.h"
#include "filters/effects/LowPassFilter.h"
#include "filters/effects/NotchFilter.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/effects/PolyFilter.h"
#include "filters/effects/RealFirFilter.h"
#include "filters/effects/ReverbFilter.h"
#include "filters/effects/RiaaFilter.h"
#include "filters/effects/SilenceFilters.h"
#include "filters/effects/SpectralInverseFilter.h"
#include "filters/effects/SweeperFilter.h"

namespace {

// Rows in type order. A filter's constructor sets the values its dialog opens with, so the rows
// need no start values of their own.
const FilterRegistration kEffectFilters[] = {
    {CFileConversionFilter::kFilterType, MakeFilter<CFileConversionFilter>},
    {CAverageFilter::kFilterType, MakeFilter<CAverageFilter>},
    {CBandpassFilter::kFilterType, MakeFilter<CBandpassFilter>},
    {CHighPassFilter::kFilterType, MakeFilter<CHighPassFilter>},
    {CNotchFilter::kFilterType, MakeFilter<CNotchFilter>},
    {CLowPassFilter::kFilterType, MakeFilter<CLowPassFilter>},
    {CEqFilter::kFilterType, MakeFilter<CEqFilter>},
    {CReverbFilter::kFilterType, MakeFilter<CReverbFilter>},
    {CCompressorFilter::kFilterType, MakeFilter<CCompressorFilter>},
    {CParametricFilter::kFilterType, MakeFilter<CParametricFilter>},
    {CMarkSilenceFilter::kFilterType, MakeFilter<CMarkSilenceFilter>},
    {CBlenderFilter::kFilterType, MakeFilter<CBlenderFilter>},
    {CRealFirFilter::kFilterType, MakeFilter<CRealFirFilter>},
    {CPolyFilter::kFilterType, MakeFilter<CPolyFilter>},
    {CSweeperFilter::kFilterType, MakeFilter<CSweeperFilter>},
    {CEq20Filter::kFilterType, MakeFilter<CEq20Filter>},
    {CEq30Filter::kFilterType, MakeFilter<CEq30Filter>},
    {CEchoFilter::kFilterType, MakeFilter<CEchoFilter>},
    {CRiaaFilter::kFilterType, MakeFilter<CRiaaFilter>},
    {CDCOffsetFilter::kFilterType, MakeFilter<CDCOffsetFilter>},
    {CRemoveSilenceFilter::kFilterType, MakeFilter<CRemoveSilenceFilter>},
    {CSpectralInverseFilter::kFilterType, MakeFilter<CSpectralInverseFilter>},
};
}  // namespace

std::span<const FilterRegistration> EffectFilterTable() { return kEffectFilters; }

void RegisterEffectFilters() { RegisterFilterTable(kEffectFilters); }
