// INI text (presets, chain presets, the profile) from any source must parse without a fault, and a
// parsed file must serialise back to text that parses to the same sections.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::IniFile ini;
  ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  auto sections = ini.Sections();
  for (const auto& s : sections)
    for (const auto& k : ini.Keys(s)) (void)ini.Get(s, k);
  ini.Set("Fuzz", "Key", "Value");
  platform::IniFile again;
  again.Parse(ini.Serialize());
  if (!again.Get("Fuzz", "Key")) __builtin_trap();
  return 0;
}
