#pragma once
// Test signals in the program's internal scale (signed 24-bit in int32), interleaved, reproducible.
#include <cstdint>
#include <vector>

namespace vxtest {

inline constexpr int32_t kFullScale = 8388607;

// A sine of `frequency` Hz at `amplitude` (fraction of full scale), the same in every channel.
std::vector<int32_t> Tone(double frequency, double amplitude, int sampleRate, int frames, int channels = 1,
                          double phase = 0.0);
// White noise, uniform in [-amplitude, amplitude] of full scale, from a fixed seed.
std::vector<int32_t> Noise(double amplitude, int frames, int channels = 1, uint32_t seed = 12345);
std::vector<int32_t> Silence(int frames, int channels = 1);
// Wind-like rumble: full-scale white noise low-passed twice near 120 Hz, times `gain`, apart on each
// channel (aperiodic, low, incoherent between the channels, as wind on microphones is).
std::vector<int32_t> Rumble(double gain, int sampleRate, int frames, int channels = 1, uint32_t seed = 9);
// Whispered speech: white noise through resonators at the formants 500, 1500 and 2500 Hz (each of
// gain 1 at its centre), in syllables of 0.2 s with pauses of 0.2 s between them, scaled so that its
// peak is `amplitude` of full scale; the same in every channel.
std::vector<int32_t> Whisper(double amplitude, int sampleRate, int frames, int channels = 1, uint32_t seed = 5);
// Adds a click (a short rectangular pulse of `width` frames at `height` of full scale) at `frame`.
void AddClick(std::vector<int32_t>& samples, int channels, int frame, double height, int width = 1);
// Root mean square of the samples (in internal units), over all channels.
double Rms(const std::vector<int32_t>& samples);
// Signal-to-noise ratio in dB of `test` against `reference` (same length).
double SnrDb(const std::vector<int32_t>& reference, const std::vector<int32_t>& test);

}  // namespace vxtest
