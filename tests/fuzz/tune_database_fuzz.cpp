// The tune database file from any source must parse without a fault; a file that is not understood
// yields no records, and every record read names one file inside its folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/TuneDatabaseFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto r = library::ParseTuneDatabase(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r.Ok() && !r.Contents.Library.empty()) __builtin_trap();
  for (const TuneRecord& t : r.Contents.Library) {
    if (t.FileName.empty() || t.FileName == ".." || t.FileName.find('/') != std::string::npos) __builtin_trap();
    if (t.Length < 0) __builtin_trap();
  }
  return 0;
}
