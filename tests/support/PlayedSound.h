#pragma once
// Measures of sound a device played, as the tests take it from a sink: one side of raw frames,
// the pitch and level of a tone, and the longest silence inside it.
#include <cstddef>
#include <string>
#include <vector>

namespace vxtest {

// One side of raw frames as fractions of full scale (8-bit unsigned, 16, 24 or 32-bit signed,
// 32-bit float).
std::vector<double> Side(const std::string& raw, int channels, int bits, bool isFloat, int channel);
// The frequency of a tone from its rising zero crossings (Hz at `sampleRate`).
double ToneFrequency(const std::vector<double>& side, int sampleRate);
double Rms(const std::vector<double>& side);
// The longest run of frames quieter than `floor` (fraction of full scale) inside [from, to).
size_t LongestQuiet(const std::vector<double>& side, size_t from, size_t to, double floor = 1e-4);

}  // namespace vxtest
