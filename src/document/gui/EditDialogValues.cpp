/*
 * Does the arithmetic behind the edit dialogs without touching a control. Values arrive as the
 * controls hold them, such as tenths, hundredths of a dB, list indexes or text, and leave in the
 * form a command uses. No function keeps state.
 */
#include "document/gui/EditDialogValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/WaveUtils.h"

namespace docgui {

double StepSilenceLength(double seconds, int delta) {
  const double next = seconds - delta * 0.1;
  return std::clamp(next, 0.0, kSilenceMaxSeconds);
}

std::string FormatSilenceLength(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%6.3f", seconds);
  return text;
}

int PreselectedRateIndex(int currentRate) {
  for (size_t i = 0; i < kSampleRateItems.size(); ++i)
    if (std::atol(kSampleRateItems[i]) == currentRate) return static_cast<int>(i);
  return 3;
}

int PreselectedResolutionIndex(int currentBits) {
  const std::string prefix = std::to_string(currentBits) + " Bits";
  for (size_t i = 0; i < kResolutionItems.size(); ++i)
    if (std::string_view(kResolutionItems[i]).substr(0, prefix.size()) == prefix) return static_cast<int>(i);
  return 1;
}

int BitsOfResolutionIndex(int index) {
  static constexpr int kBits[] = {8, 16, 20, 24, 32};
  return index >= 0 && index < 5 ? kBits[index] : 16;
}

long LeadingNumber(std::string_view text) {
  const std::string copy(text);
  return std::strtol(copy.c_str(), nullptr, 10);
}

LabelSpinStep StepLabelMarker(int position, int delta, int count) {
  // With 3 markers, position 1 and delta 1 store label 1 and show 2. Position 5 clamps to 3, which
  // is no marker, so nothing is stored and 2 is shown.
  if (count <= 0) return {-1, -1};
  const int store = std::clamp(position, 0, count);
  const int next = std::clamp(position + delta, 0, count - 1);
  return {store < count ? store : -1, next};
}

YRange FadeGainRange(int index) {
  switch (index) {
    case 0: return {-10000, 2000};
    case 1: return {-2000, 2000};
    case 2: return {-1000, 1000};
    default: return {-300, 300};
  }
}

GainCurveRun FadeGainCurve(int slope, int startLevel, int stopLevel, int point2Y, int point3Y, int point2X,
                           int point3X) {
  const double a = startLevel / 100.0, b = stopLevel / 100.0;
  GainCurveRun run{};
  run.g2 = point2Y / 100.0;
  run.g3 = point3Y / 100.0;
  // The curve keeps its end levels in dB, while the other slopes turn them into factors: -2000 is
  // -20 dB, a gain of 0.1.
  if (slope == kSlopeCurve) {
    run.action = 11;
    run.g0 = a;
    run.g1 = b;
    run.x2 = std::clamp(point2X, 0, 1000) / 1000.0;
    run.x3 = std::clamp(point3X, 0, 1000) / 1000.0;
    return run;
  }
  run.g0 = std::pow(10.0, a / 20);
  run.g1 = std::pow(10.0, b / 20);
  // Equal logarithmic ends count as rising and take action 2.
  run.action = slope == kSlopeLinear ? 1 : (run.g1 < run.g0 ? 3 : 2);
  return run;
}

double FadeLevelAt(const GainCurveRun& run, double t) {
  const double gain = CWaveUtils::GainCurveAt(run.action, run.g0, run.g1, run.g2, run.g3, run.x2, run.x3, t);
  // A gain of zero has no logarithm, so it is drawn at the floor.
  return gain > 0 ? 2000.0 * std::log10(gain) : static_cast<double>(kFadeLevelMin);
}

}  // namespace docgui
