#pragma once
// The restoration filters, one row per filter-type number, and their registration with the filter
// factory (CreateFilterObject).
#include <span>

#include "filters/framework/FilterTypes.h"

// Every restoration filter type and the maker of its class.
std::span<const FilterRegistration> RestorationFilterTable();

// Registers every row of the table. Called once at start-up by the application and by tests that
// need the whole family; calling it again is harmless.
void RegisterRestorationFilters();
