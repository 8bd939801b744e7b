#pragma once
// A clean stereo recording of a band, for the filters that must tell drum hits from damage.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "signals/FourVoices.h"
#include "support/Signals.h"

namespace band_test {

// A band in stereo: four voices (bass, two inner voices, a melody; eight harmonics each, vibrato,
// notes that start and die away) panned apart, under a drum kit (a kick on the beats, a snare
// between, a hi-hat every eighth). Its snare and hi-hat hits are broadband and sudden, yet
// programme: a click detector must let them pass.
inline std::vector<int32_t> Band(int fs, int frames) {
  constexpr double kPi = std::numbers::pi;
  std::vector<double> x(2 * static_cast<size_t>(frames), 0.0);
  vxsignals::AddFourVoices(x, 0, static_cast<size_t>(frames), fs, 0.15);
  uint32_t state = 77;
  auto noise = [&state] {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      state = state * 1664525u + 1013904223u;
      sum += state / 4294967296.0 - 0.5;
    }
    return sum * 1.7;
  };
  const int eighth = fs / 4;
  double hat = 0, previous = 0;
  for (int i = 0; i < frames; ++i) {
    const int step = i / eighth;
    const double t = static_cast<double>(i % eighth) / fs;
    const double kick =
        step % 4 == 0 ? std::sin(2 * kPi * (45.0 * t + 1.35 * (1 - std::exp(-t / 0.03)))) * std::exp(-t / 0.12) : 0.0;
    const double n = noise();
    const double snare = step % 4 == 2 ? (0.5 * n + std::sin(2 * kPi * 190.0 * t)) * std::exp(-t / 0.07) : 0.0;
    hat = 0.6 * (hat + n - previous);
    previous = n;
    const double hit = hat * std::exp(-t / 0.03);
    x[2 * i] += 0.25 * (kick * 1.2 + snare * 0.6 + hit * 0.5);
    x[2 * i + 1] += 0.25 * (kick * 1.2 + snare * 0.4 + hit * 0.8);
  }
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  std::vector<int32_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int32_t>(std::lround(x[i] / peak * 0.5 * vxtest::kFullScale));
  return out;
}

}  // namespace band_test
