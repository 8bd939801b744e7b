#pragma once
// Pieces the effect tests share: a dialog fake that counts the effects' own reports.
#include <vector>

#include "filters/framework/FrameworkTestUtil.h"

namespace vxtest {

// Hands p0.. to the filter's SetParams (missing ones 0), as its dialog does.
inline void Params(CVxFilter& f, std::vector<int> p) {
  p.resize(kPresetParamCount);
  f.SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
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
