/*
 * Turns raw interleaved frames into one channel of doubles and measures it. Side does the
 * decoding, and the other functions take its result, keep no state and answer 0 when there is too
 * little to measure.
 */
#include "support/PlayedSound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vxtest {

std::vector<double> Side(const std::string& raw, int channels, int bits, bool isFloat, int channel) {
  const size_t bytes = static_cast<size_t>(bits / 8);
  const size_t align = bytes * static_cast<size_t>(channels);
  std::vector<double> side;
  for (size_t at = static_cast<size_t>(channel) * bytes; at + bytes <= raw.size(); at += align) {
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + at);
    uint32_t u = 0;
    for (size_t b = 0; b < bytes; ++b) u |= static_cast<uint32_t>(p[b]) << (8 * b);
    double v = 0;
    if (isFloat) {
      float f;
      std::memcpy(&f, &u, 4);
      v = f;
    } else if (bytes == 1) {
      v = (static_cast<int>(u) - 128) / 128.0;
    } else {
      // Moving the sample to the top of 32 bits puts its sign bit in place, so one divisor serves
      // 16, 24 and 32 bits: 16-bit 0x4000 becomes 0x40000000, which gives 0.5.
      v = static_cast<double>(static_cast<int32_t>(u << (32 - bits))) / 2147483648.0;
    }
    side.push_back(v);
  }
  return side;
}

double ToneFrequency(const std::vector<double>& side, int sampleRate) {
  size_t first = 0, last = 0, crossings = 0;
  for (size_t i = 1; i < side.size(); ++i) {
    if (side[i - 1] < 0 && side[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // The crossings bound one period fewer than their number: 11 crossings over 441 frames at 44100
  // Hz give 10 * 44100 / 441 = 1000 Hz.
  return static_cast<double>(crossings - 1) * sampleRate / static_cast<double>(last - first);
}

double Rms(const std::vector<double>& side) {
  double sum = 0;
  for (double v : side) sum += v * v;
  return side.empty() ? 0 : std::sqrt(sum / static_cast<double>(side.size()));
}

size_t LongestQuiet(const std::vector<double>& side, size_t from, size_t to, double floor) {
  size_t run = 0, longest = 0;
  for (size_t i = from; i < std::min(to, side.size()); ++i) {
    run = std::abs(side[i]) < floor ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace vxtest
