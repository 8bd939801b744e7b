#include "filters/restoration/RegisterRestorationFilters.h"

#include "filters/restoration/RegisterRestorationI.h"
#include "filters/restoration/RegisterRestorationII.h"
#include "filters/restoration/RegisterRestorationIII.h"
#include "filters/restoration/RegisterRestorationIV.h"

void RegisterRestorationFilters() {
  RegisterRestorationFiltersI();
  RegisterRestorationFiltersII();
  RegisterRestorationFiltersIII();
  RegisterRestorationFiltersIV();
}
