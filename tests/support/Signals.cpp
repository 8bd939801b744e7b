/*
 * Makes interleaved 24-bit-scale test signals and measures such signals. The random ones seed
 * their own generator on each call, so equal arguments repeat the same samples within a build.
 * Rumble filters the output of Noise, while Whisper shapes a noise of its own; AddClick changes a
 * signal in place, and Rms and SnrDb only read.
 */
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace vxtest {

std::vector<int32_t> Tone(double frequency, double amplitude, int sampleRate, int frames, int channels, double phase) {
  std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    double v = amplitude * kFullScale * std::sin(2.0 * M_PI * frequency * i / sampleRate + phase);
    for (int c = 0; c < channels; ++c)
      out[static_cast<size_t>(i) * channels + c] = static_cast<int32_t>(std::lround(v));
  }
  return out;
}

std::vector<int32_t> Noise(double amplitude, int frames, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
  for (auto& s : out) s = static_cast<int32_t>(std::lround(dist(rng) * kFullScale));
  return out;
}

std::vector<int32_t> Rumble(double gain, int sampleRate, int frames, int channels, uint32_t seed) {
  std::vector<int32_t> x = Noise(1.0, frames, channels, seed);
  // One-pole low-pass coefficient for a 120 Hz corner: at 48000 Hz it is about 0.984. Weighting
  // the input by 1 - a keeps the gain at 1 for a constant signal.
  const double a = std::exp(-2 * std::numbers::pi * 120.0 / sampleRate);
  for (int c = 0; c < channels; ++c) {
    // The filter memory starts afresh for each channel, so nothing leaks from one channel into the
    // next.
    double y1 = 0, y2 = 0;
    for (int n = 0; n < frames; ++n) {
      const size_t i = static_cast<size_t>(n) * channels + c;
      y1 = a * y1 + (1 - a) * x[i];
      y2 = a * y2 + (1 - a) * y1;
      x[i] = static_cast<int32_t>(gain * y2);
    }
  }
  return x;
}

std::vector<int32_t> Whisper(double amplitude, int sampleRate, int frames, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> white(0.0, 1.0);
  std::vector<double> noise(static_cast<size_t>(frames)), x(static_cast<size_t>(frames), 0.0);
  // The noise is drawn once, ahead of the loop, so that all three resonators filter the same
  // source and their outputs add up in x.
  for (double& v : noise) v = white(rng);
  const double pi = std::numbers::pi;
  for (double formant : {500.0, 1500.0, 2500.0}) {
    // The pole radius r sets the resonance's width (about 150 Hz) and the angle theta its centre.
    const double r = std::exp(-pi * 150.0 / sampleRate), theta = 2 * pi * formant / sampleRate;
    const double a1 = -2 * r * std::cos(theta), a2 = r * r;
    // |1 + a1 z^-1 + a2 z^-2| at the centre: the resonator's peak gain is 1.
    const double re = 1 + a1 * std::cos(theta) + a2 * std::cos(2 * theta);
    const double im = a1 * std::sin(theta) + a2 * std::sin(2 * theta);
    const double gain = std::hypot(re, im);
    double y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
      const double y = noise[n] - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      x[n] += y * gain;
    }
  }
  double peak = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    // A 2.5 Hz sine has a period of 0.4 s and only its positive half is kept: at 48000 Hz, 9600
    // frames swell and fade, then 9600 are zero.
    const double syllable = std::sin(2 * pi * 2.5 * static_cast<double>(n) / sampleRate);
    x[n] *= syllable > 0 ? syllable : 0.0;
    // The peak is taken after the syllable shaping, since that changes which sample is loudest.
    peak = std::max(peak, std::abs(x[n]));
  }
  std::vector<int32_t> out(x.size() * static_cast<size_t>(channels));
  for (size_t n = 0; n < x.size(); ++n)
    for (int c = 0; c < channels; ++c)
      out[n * channels + c] = static_cast<int32_t>(std::lround(x[n] / peak * amplitude * kFullScale));
  return out;
}

std::vector<int32_t> Silence(int frames, int channels) {
  return std::vector<int32_t>(static_cast<size_t>(frames) * channels);
}

void AddClick(std::vector<int32_t>& samples, int channels, int frame, double height, int width) {
  for (int i = frame; i < frame + width; ++i)
    for (int c = 0; c < channels; ++c) {
      size_t k = static_cast<size_t>(i) * channels + c;
      // The click is added to what is there and held to the signed 24-bit range; the part of it
      // past the end of the signal is dropped.
      if (k < samples.size())
        samples[k] = std::clamp<int32_t>(samples[k] + static_cast<int32_t>(height * kFullScale), -8388608, 8388607);
    }
}

double Rms(const std::vector<int32_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  // The square is taken in double because a full-scale sample squared, about 7e13, does not fit in
  // int32_t.
  for (int32_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / samples.size());
}

double SnrDb(const std::vector<int32_t>& reference, const std::vector<int32_t>& test) {
  double sig = 0, err = 0;
  size_t n = std::min(reference.size(), test.size());
  for (size_t i = 0; i < n; ++i) {
    double r = reference[i], d = static_cast<double>(test[i]) - r;
    sig += r * r;
    err += d * d;
  }
  // No difference over the common length, which includes an empty one, counts as a perfect match
  // and avoids a division by zero.
  if (err == 0) return std::numeric_limits<double>::infinity();
  // Both sums are powers, hence the factor 10: an error a tenth as large as the signal gives a
  // ratio of 100, or 20 dB.
  return 10.0 * std::log10(sig / err);
}

}  // namespace vxtest
