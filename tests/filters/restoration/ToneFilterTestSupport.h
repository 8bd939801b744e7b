#pragma once
// Runs a filter through the program's own block loop and measures tones in the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "filters/framework/SaveParms.h"
#include "filters/framework/VxFilter.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFormat.h"

namespace tone_test {

// A fixture whose presets live in its own temporary folder.
using PresetFixture = vxtest::PresetTest;

// A dialog that records the meter positions a filter sends to its controls.
class MeterDialog : public CFilterDialogLink {
 public:
  platform::LRESULT SendDlgItemMessage(int controlId, uint32_t msg, platform::WPARAM wParam,
                                       platform::LPARAM) override {
    if (msg == PBM_SETPOS) meters.push_back({controlId, static_cast<int>(wParam)});
    return 0;
  }
  bool UpdateData(bool saveAndValidate) override {
    if (!saveAndValidate) ++refreshes;
    return true;
  }
  struct Meter {
    int control;
    int position;
  };
  std::vector<Meter> meters;
  int refreshes = 0;
};

struct RunResult {
  std::vector<int32_t> output;
  int startResult = 0;
  int processResult = 1;  // 0 when any block's Process failed
};

// The program's own block loop. `afterBlock` (when given) is called after every block's Process.
inline RunResult RunFilter(CVxFilter& filter, const std::vector<int32_t>& input, int channels, int sampleRate,
                           int blockFrames, const std::function<void()>& afterBlock = {}) {
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, input, channels, sampleRate, blockFrames, afterBlock);
  RunResult result;
  result.output = run.output;
  result.startResult = run.result == kRunStartRefused ? 0 : 1;
  result.processResult = run.result == kRunProcessFailed ? 0 : 1;
  return result;
}

// One channel of interleaved samples.
inline std::vector<double> Channel(const std::vector<int32_t>& samples, int channels, int channel,
                                   size_t skipFrames = 0) {
  std::vector<double> out;
  for (size_t i = skipFrames * channels + channel; i < samples.size(); i += channels) out.push_back(samples[i]);
  return out;
}

// Amplitude of a tone in a signal (Goertzel over the whole signal, Hann-windowed).
inline double ToneAmplitude(const std::vector<double>& x, double frequency, int sampleRate) {
  const size_t n = x.size();
  if (n < 2) return 0;
  double re = 0, im = 0, wsum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
    const double ph = 2 * std::numbers::pi * frequency * i / sampleRate;
    re += w * x[i] * std::cos(ph);
    im += w * x[i] * std::sin(ph);
    wsum += w;
  }
  return 2 * std::hypot(re, im) / wsum;
}

inline double Db(double ratio) { return 20 * std::log10(std::max(ratio, 1e-12)); }

inline std::vector<int32_t> Mix(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = a[i] + (i < b.size() ? b[i] : 0);
  return out;
}

}  // namespace tone_test
