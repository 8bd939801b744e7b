// A CDDB entry from any server must be read without a fault: the key lookup joins only lines that
// start with the key, and every name made from the entry is fit for a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cd/CddbLookup.h"

namespace {

void CheckName(const std::string& name) {
  if (name.size() > cd::kMaxCddbNameBytes) __builtin_trap();
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\') __builtin_trap();
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"DTITLE", "TTITLE0", "TTITLE1", "TTITLE10", "EXTD"}) {
    std::string value;
    if (cd::FindCddbKey(entry, key, value)) {
      if (value.size() > size) __builtin_trap();
      if (value.find('\n') != std::string::npos) __builtin_trap();
      CheckName(cd::CleanCddbName(value));
    }
  }
  const std::string title = cd::CddbDiscTitle(entry);
  if (title.size() > size || (!title.empty() && title.front() == ' ')) __builtin_trap();
  CheckName(cd::CleanCddbName(title));
  return 0;
}
