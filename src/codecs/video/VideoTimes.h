#pragma once
// The texts of the video window: times in 100-ns units of media time as the status bar and the
// cursor-position window show them.
#include <cstdint>
#include <string>

namespace vxvideo {

// Negative: "--:--:--:--"; below a second: "%6.1fms"; else "MM:SS" (or "HH:MM:SS" from an hour
// on) followed by ".%04d", the fraction of a second in ten-thousandths (truncated).
std::string FormatMediaTime(int64_t value);
// The length from `start` to `end` (a start after the end reads "--:--:--:--").
std::string FormatMediaLength(int64_t start, int64_t end);

}  // namespace vxvideo
