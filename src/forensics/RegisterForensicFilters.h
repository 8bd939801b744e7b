#pragma once
// The forensic analysis filters and their registration with the filter factory.
#include <span>

#include "filters/framework/FilterTypes.h"

std::span<const FilterRegistration> ForensicFilterTable();

// Registers every row of the table and the panes' frequency-track maker. Called once at start-up;
// calling it again is harmless.
void RegisterForensicFilters();
