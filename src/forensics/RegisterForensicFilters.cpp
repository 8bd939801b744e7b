/*
 * Pairs each forensic filter's type with the function that makes it, and hands the same table to
 * callers and to the filter registration. Registration also installs the maker that gives panes a
 * FrequencyTracker.
 */
#include "forensics/RegisterForensicFilters.h"

#include "forensics/ForensicClipperFilter.h"
#include "forensics/FrequencyTracker.h"
#include "forensics/SoundSearchFilter.h"
#include "forensics/ViZederoradFilter.h"
#include "forensics/WaveStatsFilter.h"

namespace {
const FilterRegistration kForensicFilters[] = {
    {CViZederoradFilter::kFilterType, MakeFilter<CViZederoradFilter>},
    {CForensicClipperFilter::kFilterType, MakeFilter<CForensicClipperFilter>},
    {CWaveStatsFilter::kFilterType, MakeFilter<CWaveStatsFilter>},
    {CSoundSearchFilter::kFilterType, MakeFilter<CSoundSearchFilter>},
};
}  // namespace

// The span views a static array, so it may be kept.
std::span<const FilterRegistration> ForensicFilterTable() { return kForensicFilters; }

void RegisterForensicFilters() {
  RegisterFilterTable(kForensicFilters);
  // The spectrogram panes make their frequency tracks through it.
  FrequencyTrackFactory() = [] { return std::make_unique<FrequencyTracker>(); };
}
