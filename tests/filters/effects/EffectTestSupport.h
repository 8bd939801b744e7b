#pragma once
// Pieces the effect tests share: a dialog fake that counts the effects' own reports.
#include <vector>

#include "filters/framework/FrameworkTestUtil.h"

namespace vxtest {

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
