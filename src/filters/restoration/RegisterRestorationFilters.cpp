#include "filters/restoration/RegisterRestorationFilters.h"

#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/AnalogFilter.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/BigClickFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/CrackleFilter.h"
#include "filters/restoration/DeClipperFilter.h"
#include "filters/restoration/DssFilter.h"
#include "filters/restoration/EzClickFilter.h"
#include "filters/restoration/HumFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
#include "filters/restoration/MedianFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "filters/restoration/SpeechNRFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"
#include "filters/restoration/VoRaradFilter.h"
#include "filters/restoration/WindNoiseFilter.h"

namespace {

constexpr FilterRegistration kRestorationFilters[] = {
    {CMedianFilter::kFilterType, MakeFilter<CMedianFilter>},
    {CMedianFilter::kFilterType2, MakeFilter<CMedianFilter>},
    {CContNoiseFilter::kFilterType, MakeFilter<CContNoiseFilter>},
    {CAverageFFT::kFilterType, MakeFilter<CAverageFFT>},
    {CAverageFFT::kFilterType2, MakeFilter<CAverageFFT>},
    {CClickFilter::kFilterType, MakeFilter<CClickFilter>},
    {CAnalogFilter::kFilterType, MakeFilter<CAnalogFilter>},
    {CHumFilter::kFilterType, MakeFilter<CHumFilter>},
    {CAdaptiveFilter::kFilterType, MakeFilter<CAdaptiveFilter>},
    {CSpectralFilter::kFilterType, MakeFilter<CSpectralFilter>},
    {CDeClipperFilter::kFilterType, MakeFilter<CDeClipperFilter>},
    {CEzClickFilter::kFilterType, MakeFilter<CEzClickFilter>},
    {CDssFilter::kFilterType, MakeFilter<CDssFilter>},
    {CVoRaradFilter::kFilterType, MakeFilter<CVoRaradFilter>},
    {CAutoHumFilter::kFilterType, MakeFilter<CAutoHumFilter>},
    {CCrackleFilter::kFilterType, MakeFilter<CCrackleFilter>},
    {CBigClickFilter::kFilterType, MakeFilter<CBigClickFilter>},
    {CSweptSpectralFilter::kFilterType, MakeFilter<CSweptSpectralFilter>},
    {CMatchedClickFilter::kFilterType, MakeFilter<CMatchedClickFilter>},
    {CSpeechNRFilter::kFilterType, MakeFilter<CSpeechNRFilter>},
    {CWindNoiseFilter::kFilterType, MakeFilter<CWindNoiseFilter>},
};

}  // namespace

std::span<const FilterRegistration> RestorationFilterTable() { return kRestorationFilters; }

void RegisterRestorationFilters() { RegisterFilterTable(kRestorationFilters); }
