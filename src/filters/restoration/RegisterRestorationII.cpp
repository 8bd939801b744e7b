/*
 * Puts four filter classes into the factory under five type numbers.
 */
#include "filters/restoration/RegisterRestorationII.h"

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"

void RegisterRestorationFiltersII() {
  RegisterFilterMaker(CContNoiseFilter::kFilterType, &MakeFilter<CContNoiseFilter>);
  // CAverageFFT serves two type numbers, so it takes two calls; with only one of them the other
  // number would have no maker from here.
  RegisterFilterMaker(kNoisePrintType, &MakeFilter<CAverageFFT>);
  RegisterFilterMaker(kNoisePrintType2, &MakeFilter<CAverageFFT>);
  RegisterFilterMaker(CSpectralFilter::kFilterType, &MakeFilter<CSpectralFilter>);
  RegisterFilterMaker(CSweptSpectralFilter::kFilterType, &MakeFilter<CSweptSpectralFilter>);
}
