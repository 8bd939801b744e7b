// Bank files (".fxb") come from anywhere: whatever the bytes, reading one must neither fault nor
// allocate more than the file can hold, and a bank that reads writes back as read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/framework/VstBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CFxBank bank;
  if (!bank.Parse(bytes)) return 0;
  int64_t values = 0;
  for (int p = 0; p < bank.GetNumPrograms(); ++p) {
    values += bank.GetNumParams(p);
    if (bank.GetProgramName(p).size() > CFxBank::kMaxProgramName) __builtin_trap();
  }
  if (values * 4 > static_cast<int64_t>(size) || bank.GetChunk().size() > size) __builtin_trap();
  CFxBank again;
  if (!again.Parse(bank.Serialize()) || again.GetNumPrograms() != bank.GetNumPrograms() ||
      again.GetChunk() != bank.GetChunk() || again.GetFxID() != bank.GetFxID())
    __builtin_trap();
  for (int p = 0; p < bank.GetNumPrograms(); ++p)
    for (int j = 0; j < bank.GetNumParams(p); ++j)
      if (again.GetProgParm(p, j) != bank.GetProgParm(p, j)) __builtin_trap();
  return 0;
}
