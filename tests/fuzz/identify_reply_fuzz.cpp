// A reply of the identification service from any server must be read without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/IdentifyClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fields = library::ParseIdentifyReply(std::string_view(reinterpret_cast<const char*>(data), size));
  if (fields && fields->Title && fields->Title->size() > size) __builtin_trap();
  return 0;
}
