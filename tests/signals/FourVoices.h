#pragma once
// Four voices of made music, shared by the filter tests and the restoration quality bench (which
// does not link the test support, so this stays a header of its own with no dependencies).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace vxsignals {

// Adds four voices (a bass from 55 Hz, two inner voices, a melody; eight harmonics each below
// 0.45 of the rate, 5 Hz vibrato, notes that start in 20 ms and die away) panned apart, to the
// interleaved stereo `x` from frame `first` for `frames` frames, each voice at `gain`.
inline void AddFourVoices(std::vector<double>& x, size_t first, size_t frames, int rate, double gain) {
  constexpr double kPi = std::numbers::pi;
  struct Voice {
    double hz, pan, noteSeconds, brightness;
    int pattern[8];
  } voices[] = {{55.0, 0.4, 1.0, 0.7, {0, 0, 5, 5, 3, 3, 7, 7}},
                {220.0, 0.2, 0.5, 0.5, {0, 4, 7, 4, 5, 9, 7, 2}},
                {277.2, 0.8, 0.5, 0.5, {0, 3, 5, 3, 7, 5, 3, 0}},
                {440.0, 0.6, 0.25, 0.4, {0, 2, 4, 5, 7, 9, 11, 12}}};
  for (const Voice& v : voices) {
    const size_t noteFrames = static_cast<size_t>(v.noteSeconds * rate);
    double phase[9] = {};
    for (size_t i = 0; i < frames && 2 * (first + i) + 1 < x.size(); ++i) {
      const double hz = v.hz * std::pow(2.0, v.pattern[i / noteFrames % 8] / 12.0) *
                        (1.0 + 0.004 * std::sin(2 * kPi * 5.0 * i / rate));
      const double t = static_cast<double>(i % noteFrames) / rate;
      const double envelope = std::min(1.0, t / 0.02) * std::exp(-t * 2.5 / v.noteSeconds);
      double s = 0;
      for (int h = 1; h <= 8; ++h) {
        phase[h] += 2 * kPi * hz * h / rate;
        if (hz * h < 0.45 * rate) s += std::pow(v.brightness, h - 1) * std::sin(phase[h]);
      }
      x[2 * (first + i)] += gain * s * envelope * (1.0 - v.pan);
      x[2 * (first + i) + 1] += gain * s * envelope * v.pan;
    }
  }
}

}  // namespace vxsignals
