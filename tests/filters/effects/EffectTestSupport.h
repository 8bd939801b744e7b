#pragma once
// Pieces the effect tests share: a dialog fake that counts the effects' own reports.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/framework/FrameworkTestUtil.h"

namespace vxtest {

// Hands p0.. to the filter's SetParams (missing ones 0), as its dialog does.
inline void Params(CVxFilter& f, std::vector<int> p) {
  p.resize(kPresetParamCount);
  f.SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

// Amplitude (fraction of full scale) of the component at f in the last second of x (channel 0),
// through a Hann window.
inline double AmplitudeAt(const std::vector<int32_t>& x, int channels, int rate, double f) {
  const size_t n = static_cast<size_t>(rate);
  const size_t frames = x.size() / static_cast<size_t>(channels);
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = x[(frames - n + i) * static_cast<size_t>(channels)] / 8388608.0;
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    re += v * w * std::cos(2 * M_PI * f * static_cast<double>(i) / rate);
    im += v * w * std::sin(2 * M_PI * f * static_cast<double>(i) / rate);
  }
  return 4 * std::hypot(re, im) / static_cast<double>(n);
}

class EffectDialog : public FakeDialog {
 public:
  void UpdateClipLed() override { ++clipLeds; }
  void ShowClipping() override { ++clippings; }
  void UpdateLevelDisplay(double level) override { levels.push_back(level); }
  int clipLeds = 0;
  int clippings = 0;
  std::vector<double> levels;
};

}  // namespace vxtest
