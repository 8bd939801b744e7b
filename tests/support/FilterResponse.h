#pragma once
// Measures a filter's frequency response as a user's file would meet it: an impulse in the middle
// of silence goes through the filter object in the headless harness (RunFilterBlocks: the
// program's own block loop), and the response at chosen frequencies is the transform of what came
// out, referred to the impulse's position (so a filter whose output is aligned with its input shows
// zero phase for a symmetric response, and a delayed one a phase that grows with frequency).
// Header-only: the test program links the filter framework it runs the filter through.
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "filters/framework/BlockRun.h"

namespace vxtest {

struct FilterResponse {
  std::vector<int32_t> output;  // interleaved, as the filter wrote it
  int channels = 1;
  int sampleRate = 44100;
  int impulseFrame = 0;
  double amplitude = 0;
  bool ok = false;

  // Complex response of a channel at f Hz (1 = the impulse's height).
  std::complex<double> At(double f, int channel = 0) const {
    const double w = 2 * std::numbers::pi * f / sampleRate;
    std::complex<double> sum = 0;
    const size_t frames = output.size() / static_cast<size_t>(channels);
    for (size_t n = 0; n < frames; ++n) {
      const double v = output[n * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
      if (v != 0) sum += v * std::polar(1.0, -w * (static_cast<double>(n) - impulseFrame));
    }
    return sum / amplitude;
  }
  double Db(double f, int channel = 0) const { return 20 * std::log10(std::abs(At(f, channel))); }
  double PhaseDegrees(double f, int channel = 0) const { return std::arg(At(f, channel)) * 180 / std::numbers::pi; }
};

// An impulse of `amplitude` (fraction of full scale) at the middle of `frames` frames of silence
// in every channel, through `filter` in blocks of `blockFrames`.
inline FilterResponse MeasureImpulseResponse(CVxFilter& filter, int sampleRate, int frames = 65536, int channels = 1,
                                             double amplitude = 0.25, int blockFrames = 4096) {
  FilterResponse r;
  r.channels = channels;
  r.sampleRate = sampleRate;
  r.impulseFrame = frames / 2;
  r.amplitude = std::round(amplitude * 8388607);
  std::vector<int32_t> input(static_cast<size_t>(frames) * channels, 0);
  for (int c = 0; c < channels; ++c)
    input[static_cast<size_t>(r.impulseFrame) * channels + c] = static_cast<int32_t>(r.amplitude);
  const FilterRun run = RunFilterBlocks(filter, input, channels, sampleRate, blockFrames);
  r.ok = run.Ok() && run.output.size() == input.size();
  r.output = run.output;
  return r;
}

// Level in dB of a steady cosine of f Hz after the filter (f = 0 is a constant, f = fs / 2 the
// alternating signal), measured over the second half of the output (transients gone), relative to
// the input's level there.
inline double MeasureToneGainDb(CVxFilter& filter, double f, int sampleRate, int frames = 32768, int channels = 1,
                                double amplitude = 0.25) {
  std::vector<int32_t> input(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c)
      input[static_cast<size_t>(n) * channels + c] =
          static_cast<int32_t>(std::lround(amplitude * 8388607 * std::cos(2 * std::numbers::pi * f * n / sampleRate)));
  const FilterRun run = RunFilterBlocks(filter, input, channels, sampleRate, 4096);
  if (!run.Ok() || run.output.size() != input.size()) return -999;
  double in = 0, out = 0;
  for (size_t i = input.size() / 2; i < input.size(); ++i) {
    in += double(input[i]) * input[i];
    out += double(run.output[i]) * run.output[i];
  }
  return 10 * std::log10(out / in);
}

}  // namespace vxtest
