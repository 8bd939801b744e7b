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

// Start values: the parameters each dialog opens with (its controls' initial values), for the types
// whose constructor leaves other values. A filter the factory makes starts there.
const FilterRegistration kRestorationFilters[] = {
    {CMedianFilter::kFilterType, MakeFilter<CMedianFilter>},
    {CMedianFilter::kFilterType2, MakeFilter<CMedianFilter>},
    // Attack 20 ms, release 200 ms, attenuation 50, 2048 bins, 50 % hop, 11 points, Normal CNF,
    // Artifact Suppression on.
    {CContNoiseFilter::kFilterType, MakeFilter<CContNoiseFilter>, FilterStartValues{20, 200, 50, 2048, 50, 11, 0, 1}},
    {CAverageFFT::kFilterType, MakeFilter<CAverageFFT>},
    {CAverageFFT::kFilterType2, MakeFilter<CAverageFFT>},
    {CClickFilter::kFilterType, MakeFilter<CClickFilter>},
    {CAnalogFilter::kFilterType, MakeFilter<CAnalogFilter>},
    {CHumFilter::kFilterType, MakeFilter<CHumFilter>},
    // Convergence 0.500, time-delay reference of 32 samples, 128 taps, threshold -100.0 dB.
    {CAdaptiveFilter::kFilterType, MakeFilter<CAdaptiveFilter>, FilterStartValues{500, 0, 2, 128, 32, 0, 0, 0, -1000}},
    {CSpectralFilter::kFilterType, MakeFilter<CSpectralFilter>},
    {CDeClipperFilter::kFilterType, MakeFilter<CDeClipperFilter>},
    // Scratch 50.0, Crackle 60.0, Solo/Brass unchecked, Narrow Crackle 0.0, no Big Clicks.
    {CEzClickFilter::kFilterType, MakeFilter<CEzClickFilter>, FilterStartValues{500, 600, 1, 0, 0}},
    // Attenuation 70, mono delay reference, 2048-point FFT, 50 % advance.
    {CDssFilter::kFilterType, MakeFilter<CDssFilter>, FilterStartValues{70, 0, 0, 3, 50}},
    // Scratch 50.0, Crackle 60.0, Hiss 20, hum off.
    {CVoRaradFilter::kFilterType, MakeFilter<CVoRaradFilter>, FilterStartValues{500, 600, 20, 0}},
    // Finding the mains: hum at 50 or 60 Hz is removed, whichever the recording carries.
    {CAutoHumFilter::kFilterType, MakeFilter<CAutoHumFilter>, FilterStartValues{CAutoHumFilter::kHumDetect}},
    // Threshold 10, size 3.
    {CCrackleFilter::kFilterType, MakeFilter<CCrackleFilter>, FilterStartValues{10, 3}},
    {CBigClickFilter::kFilterType, MakeFilter<CBigClickFilter>},
    {CSweptSpectralFilter::kFilterType, MakeFilter<CSweptSpectralFilter>},
    {CMatchedClickFilter::kFilterType, MakeFilter<CMatchedClickFilter>},
    {CSpeechNRFilter::kFilterType, MakeFilter<CSpeechNRFilter>},
    {CWindNoiseFilter::kFilterType, MakeFilter<CWindNoiseFilter>},
};
}  // namespace

std::span<const FilterRegistration> RestorationFilterTable() { return kRestorationFilters; }

void RegisterRestorationFilters() { RegisterFilterTable(kRestorationFilters); }
