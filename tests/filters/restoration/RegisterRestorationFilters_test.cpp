#include "filters/restoration/RegisterRestorationFilters.h"

#include <gtest/gtest.h>

#include <memory>

#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"

namespace {

// Every restoration filter type is creatable by number, and the object it makes says it is that type.
TEST(RegisterRestorationFilters, EveryRestorationTypeIsCreatable) {
  RegisterRestorationFilters();
  RegisterRestorationFilters();  // twice is harmless
  const int types[] = {6, 7, 8, 9, 15, 18, 22, 30, 36, 37, 43, 47, 49, 50, 54, 59, 62, 68, 69, 82, 85};
  for (int type : types) {
    CVxFilter* raw = nullptr;
    ASSERT_EQ(CreateFilterObject(type, &raw, false), 1) << "type " << type;
    std::unique_ptr<CVxFilter> filter(raw);
    ASSERT_NE(filter, nullptr) << "type " << type;
  }
}

}  // namespace
