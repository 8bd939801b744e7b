#pragma once
// Makes the continuous noise (8), noise print (9, 85), spectral (36) and swept spectral (62)
// filters creatable by their filter-type numbers. Safe to call more than once.
void RegisterRestorationFiltersII();
