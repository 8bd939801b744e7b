#pragma once
// Makes the adaptive filter, dynamic spectral subtraction and speech noise reduction creatable by
// their filter-type numbers. Safe to call more than once.
void RegisterRestorationFiltersIV();
