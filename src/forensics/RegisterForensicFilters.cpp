#include "forensics/RegisterForensicFilters.h"

#include "forensics/WaveStatsFilter.h"

namespace {
const FilterRegistration kForensicFilters[] = {
    {CWaveStatsFilter::kFilterType, MakeFilter<CWaveStatsFilter>},
};
}  // namespace

std::span<const FilterRegistration> ForensicFilterTable() { return kForensicFilters; }

void RegisterForensicFilters() { RegisterFilterTable(kForensicFilters); }
