/*
 * Ties each effect class to its type number in one constant array and offers that array in two
 * ways, as a span to read and as a registration with the framework. Both functions use the same
 * rows, so what a caller lists and what gets registered cannot drift apart. The numbers come from
 * the classes' own kFilterType constants, so a number is changed in its class and not here. A new
 * effect needs its include and a row in the array; without the row it appears neither in the span
 * nor in the registration.
 */
#include "filters/effects/RegisterEffectFilters.h"

#include "filters/effects/AverageFilter.h"
#include "filters/effects/BandpassFilter.h"
#include "filters/effects/BlenderFilter.h"
#include "filters/effects/CompressorFilter.h"
#include "filters/effects/DCOffsetFilter.h"
#include "filters/effects/DoublerFilter.h"
#include "filters/effects/DownConverterFilter.h"
#include "filters/effects/EchoFilter.h"
#include "filters/effects/EnhancerFilter.h"
#include "filters/effects/Eq20Filter.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/effects/EqFilter.h"
#include "filters/effects/EzEnhanceFilter.h"
#include "filters/effects/FileConversionFilter.h"
#include "filters/effects/HighPassFilter.h"
#include "filters/effects/LowPassFilter.h"
#include "filters/effects/MaxBassFilter.h"
#include "filters/effects/NotchFilter.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/effects/PitchFilter.h"
#include "filters/effects/PolyFilter.h"
#include "filters/effects/RealFirFilter.h"
#include "filters/effects/ReverbFilter.h"
#include "filters/effects/RiaaFilter.h"
#include "filters/effects/SilenceFilters.h"
#include "filters/effects/SpectralInverseFilter.h"
#include "filters/effects/StretchFilter.h"
#include "filters/effects/SubharmonicFilter.h"
#include "filters/effects/SweeperFilter.h"
#include "filters/effects/TubeFilter.h"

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
    {CPitchFilter::kFilterType, MakeFilter<CPitchFilter>},
    {CReverbFilter::kFilterType, MakeFilter<CReverbFilter>},
    {CTubeFilter::kFilterType, MakeFilter<CTubeFilter>},
    {CCompressorFilter::kFilterType, MakeFilter<CCompressorFilter>},
    {CParametricFilter::kFilterType, MakeFilter<CParametricFilter>},
    {CMarkSilenceFilter::kFilterType, MakeFilter<CMarkSilenceFilter>},
    {CBlenderFilter::kFilterType, MakeFilter<CBlenderFilter>},
    {CRealFirFilter::kFilterType, MakeFilter<CRealFirFilter>},
    {CEnhancerFilter::kFilterType, MakeFilter<CEnhancerFilter>},
    {CPolyFilter::kFilterType, MakeFilter<CPolyFilter>},
    {CStretchFilter::kFilterType, MakeFilter<CStretchFilter>},
    {CSweeperFilter::kFilterType, MakeFilter<CSweeperFilter>},
    {CEq20Filter::kFilterType, MakeFilter<CEq20Filter>},
    {CEq30Filter::kFilterType, MakeFilter<CEq30Filter>},
    {CEchoFilter::kFilterType, MakeFilter<CEchoFilter>},
    {CEzEnhanceFilter::kFilterType, MakeFilter<CEzEnhanceFilter>},
    {CRiaaFilter::kFilterType, MakeFilter<CRiaaFilter>},
    {CSubharmonicFilter::kFilterType, MakeFilter<CSubharmonicFilter>},
    {CDoublerFilter::kFilterType, MakeFilter<CDoublerFilter>},
    {CDownConverterFilter::kFilterType, MakeFilter<CDownConverterFilter>},
    {CDCOffsetFilter::kFilterType, MakeFilter<CDCOffsetFilter>},
    {CRemoveSilenceFilter::kFilterType, MakeFilter<CRemoveSilenceFilter>},
    {CSpectralInverseFilter::kFilterType, MakeFilter<CSpectralInverseFilter>},
    {CMaxBassFilter::kFilterType, MakeFilter<CMaxBassFilter>},
};
}  // namespace

// The span only points at the array, which has static storage, so a caller may keep it for the
// life of the program and owns nothing. Its length is deduced from the array, so adding a row
// needs no count changed here, and the const elements keep callers from editing the table.
std::span<const FilterRegistration> EffectFilterTable() { return kEffectFilters; }

// Nothing here registers itself at program load: the rows reach the factory when this is called,
// so the call has to come before the first effect is made by its number.
void RegisterEffectFilters() { RegisterFilterTable(kEffectFilters); }
