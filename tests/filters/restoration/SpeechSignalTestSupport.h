#pragma once
// Runs a filter through the program's own block loop and makes the signals the adaptive, spectral-subtraction and
// speech filters are meant for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/VxFilter.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFormat.h"

namespace speech_test {

struct RunResult {
  std::vector<int32_t> output;
  int startResult = 0;
  int processResult = 1;  // 0 when any block's Process failed
  int finishResult = 1;
};

// Moves what an output buffer holds into `into` and empties the buffer.
inline void Collect(CWaveBuffer& out, std::vector<int32_t>& into) {
  into.insert(into.end(), out.GetReadPtr(), out.GetEndPtr());
  out.ResetKeepHistory();
}

// The program's own block loop.
inline RunResult RunFilter(CVxFilter& filter, const std::vector<int32_t>& input, int channels, int sampleRate,
                           int blockFrames = 4096) {
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, input, channels, sampleRate, blockFrames);
  RunResult result;
  result.output = run.output;
  result.startResult = run.result == kRunStartRefused ? 0 : 1;
  result.processResult = run.result == kRunProcessFailed ? 0 : 1;
  result.finishResult = run.finishResult;
  return result;
}

// A dialog that records what a filter posts to it.
class RecordingDialog : public CFilterDialogLink {
 public:
  bool PostMessage(uint32_t msg, platform::WPARAM, platform::LPARAM) override {
    posted.push_back(msg);
    return true;
  }
  std::vector<uint32_t> posted;
};

inline std::vector<double> Channel(const std::vector<int32_t>& samples, int channels, int channel) {
  std::vector<double> out;
  for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += static_cast<size_t>(channels)) {
    out.push_back(samples[i]);
  }
  return out;
}

inline std::vector<int32_t> Interleave(const std::vector<double>& left, const std::vector<double>& right) {
  std::vector<int32_t> out(2 * left.size());
  for (size_t i = 0; i < left.size(); ++i) {
    out[2 * i] = static_cast<int32_t>(left[i]);
    out[2 * i + 1] = static_cast<int32_t>(right[i]);
  }
  return out;
}

inline std::vector<int32_t> ToSamples(const std::vector<double>& x) {
  std::vector<int32_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<int32_t>(x[i]);
  return out;
}

// Voiced speech: harmonics of a pitch that glides between 100 and 180 Hz, shaped by two formants,
// in syllables of about 0.2 s with pauses between them. Amplitude is the peak in samples.
inline std::vector<double> SpeechLike(int frames, int rate, double amplitude) {
  std::vector<double> x(static_cast<size_t>(frames));
  double phase = 0;
  const double pi = std::numbers::pi;
  std::vector<double> harmonicGain;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f0 = 140.0 + 40.0 * std::sin(2 * pi * 1.3 * t);
    phase += 2 * pi * f0 / rate;
    const double syllable = std::sin(2 * pi * 2.2 * t);
    const double envelope = syllable > 0 ? std::sqrt(syllable) : 0.0;
    double v = 0;
    for (int k = 1; f0 * k < std::min(4000.0, rate / 2.0); ++k) {
      const double f = f0 * k;
      const double formants =
          1.0 / (1.0 + std::pow((f - 600.0) / 250.0, 2)) + 0.6 / (1.0 + std::pow((f - 1700.0) / 350.0, 2)) + 0.05;
      v += formants / std::sqrt(k) * std::sin(k * phase);
    }
    x[static_cast<size_t>(i)] = envelope * v;
  }
  const double peak =
      *std::max_element(x.begin(), x.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  for (double& v : x) v *= amplitude / std::fabs(peak);
  return x;
}

inline std::vector<double> WhiteNoise(int frames, double rms, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, rms);
  std::vector<double> x(static_cast<size_t>(frames));
  for (double& v : x) v = g(rng);
  return x;
}

// Pink noise (Kellet's filter over white noise), scaled to the given rms.
inline std::vector<double> PinkNoise(int frames, double rms, uint32_t seed) {
  std::vector<double> w = WhiteNoise(frames, 1.0, seed);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  std::vector<double> x(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    const double white = w[i];
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    x[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    b6 = white * 0.115926;
  }
  double sum = 0;
  for (double v : x) sum += v * v;
  const double scale = rms / std::sqrt(sum / x.size());
  for (double& v : x) v *= scale;
  return x;
}

inline std::vector<double> Add(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] + b[i];
  return out;
}

inline double Rms(const std::vector<double>& x, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return x.size() > from ? std::sqrt(sum / (x.size() - from)) : 0.0;
}

// SNR in dB of `test` against the clean `reference`, from frame `from` on.
inline double SnrDb(const std::vector<double>& reference, const std::vector<double>& test, size_t from = 0) {
  double signal = 0, error = 0;
  for (size_t i = from; i < reference.size() && i < test.size(); ++i) {
    signal += reference[i] * reference[i];
    error += (reference[i] - test[i]) * (reference[i] - test[i]);
  }
  return 10.0 * std::log10(signal / std::max(error, 1e-9));
}

}  // namespace speech_test
