#pragma once
// Helpers the pane's source files share; not for the pane's users.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace pane_internal {

// A computed coordinate or level truncated toward zero; values no int32 holds saturate.
inline int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The wave error message of a file that could not be opened or read.
void ShowWaveError(const std::string& path, int code);

}  // namespace pane_internal
