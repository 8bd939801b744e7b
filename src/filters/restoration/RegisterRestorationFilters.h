#pragma once
// Makes every restoration filter creatable by its type number (CreateFilterObject). Called once at
// start-up by the application and by tests that need the whole family; calling it again is harmless.
void RegisterRestorationFilters();
