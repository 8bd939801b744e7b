#pragma once
// The effect filters, one row per filter-type number, and their registration with the filter
// factory (CreateFilterObject). The whole effects family shares this one table.
#include <span>

#include "filters/framework/FilterTypes.h"

// Every effect filter type and the maker of its class.
std::span<const FilterRegistration> EffectFilterTable();

// Registers every row of the table. Called once at start-up by the application and by tests that
// need the whole family; calling it again is harmless.
void RegisterEffectFilters();
