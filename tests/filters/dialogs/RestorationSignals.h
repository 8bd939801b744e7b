#pragma once
// Generated recordings that carry the defects the restoration dialogs are made for (44.1 kHz).
#include <cmath>
#include <numbers>
#include <vector>

#include "support/Signals.h"

namespace vxtest {

inline constexpr int kRate = 44100;

inline std::vector<int32_t> Mixed(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

// A quiet tone with clicks (every 40 ms unless told).
inline std::vector<int32_t> ClickedTone(int frames, int width = 1, double height = 0.7, int every = kRate / 25) {
  std::vector<int32_t> x = Tone(440, 0.1, kRate, frames);
  for (int at = every / 2; at < frames - width; at += every) AddClick(x, 1, at, height, width);
  return x;
}

// A tone with dense single-sample ticks of alternating sign.
inline std::vector<int32_t> CrackledTone(int frames) {
  std::vector<int32_t> x = Tone(300, 0.1, kRate, frames);
  for (int at = 100; at < frames; at += 97) AddClick(x, 1, at, (at / 97) % 2 ? 0.3 : -0.3);
  return x;
}

// A 4 ms burst of a 900 Hz buzz at `at`: one pulse of cell-phone interference.
inline void AddPhonePulse(std::vector<int32_t>& x, int at) {
  for (int i = 0; i < kRate / 250 && at + i < static_cast<int>(x.size()); ++i)
    x[at + i] += static_cast<int32_t>(0.9 * kFullScale * std::sin(2 * std::numbers::pi * 900 * i / kRate));
}
inline std::vector<int32_t> PhonePulses(int frames) {
  std::vector<int32_t> x = Tone(300, 0.05, kRate, frames);
  for (int at = 2000; at < frames - kRate / 100; at += kRate * 12 / 100) AddPhonePulse(x, at);
  return x;
}

// Quiet hiss with three loud bursts.
inline std::vector<int32_t> HissWithBursts(int frames) {
  std::vector<int32_t> x = Noise(0.003, frames);
  for (int b = 0; b * kRate + kRate / 2 + kRate / 4 <= frames; ++b) {
    auto loud = Noise(0.5, kRate / 4, 1, 99 + b);
    std::copy(loud.begin(), loud.end(), x.begin() + b * kRate + kRate / 2);
  }
  return x;
}

// A speech-band tone with wind-like rumbles (half a second in every second).
inline std::vector<int32_t> WindyTone(int frames) {
  std::vector<int32_t> x = Tone(1000, 0.05, kRate, frames);
  const std::vector<int32_t> rumble = Rumble(4.0, kRate, frames);
  for (int i = 0; i < frames; ++i)
    if (i % kRate < kRate / 2) x[i] += rumble[i];
  return x;
}

// Stereo: left = a tone plus noise, right = the same noise (the reference).
inline std::vector<int32_t> ToneWithNoiseReference(int frames) {
  const auto noise = Noise(0.2, frames);
  const auto tone = Tone(500, 0.1, kRate, frames);
  std::vector<int32_t> stereo(2 * static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    stereo[2 * i] = tone[i] + noise[i];
    stereo[2 * i + 1] = noise[i];
  }
  return stereo;
}

}  // namespace vxtest
