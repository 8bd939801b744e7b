/*
 * Turns 100-ns media times into display text; a length is only a difference passed through the
 * same formatter.
 */
#include "codecs/video/VideoTimes.h"

#include <cstdio>

#include "codecs/video/VideoGraph.h"

namespace vxvideo {

std::string FormatMediaTime(int64_t value) {
  if (value < 0) return "--:--:--:--";
  char text[64];
  if (value < kMediaUnitsPerSecond) {
    // Ten thousand units make a millisecond; rounding to one decimal lets 9999999 read "1000.0ms".
    std::snprintf(text, sizeof text, "%6.1fms", static_cast<double>(value) * 1e-4);
    return text;
  }
  const int64_t seconds = value / kMediaUnitsPerSecond;
  // Dividing by 1000 leaves 0 to 9999, so four digits suffice: 12345678 gives "00:01.2345".
  const long fraction = static_cast<long>((value % kMediaUnitsPerSecond) / 1000);
  const long long h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  if (h > 0)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%04ld", h, m, s, fraction);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld.%04ld", m, s, fraction);
  return text;
}

std::string FormatMediaLength(int64_t start, int64_t end) { return FormatMediaTime(end - start); }

}  // namespace vxvideo
