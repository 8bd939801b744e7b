// A burner project file from any source must be read without a fault and without allocating more
// than the file could hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/EzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CEzProject project;
  if (project.FromBytes(std::string(reinterpret_cast<const char*>(data), size)) &&
      project.Entries.size() > size)
    __builtin_trap();
  return 0;
}
