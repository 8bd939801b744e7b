#pragma once
// Makes the impulse, declipper, EZ Impulse, narrow crackle, big click and matched click filters
// creatable by their filter-type numbers. Safe to call more than once.
void RegisterRestorationFiltersI();
