#pragma once
// Makes the median, dynamic noise, harmonic reject, VO Rarad, automatic hum and wind noise filters
// creatable by their filter-type numbers. Safe to call more than once.
void RegisterRestorationFiltersIII();
