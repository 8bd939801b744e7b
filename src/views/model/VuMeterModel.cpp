/*
 * Keeps the meters' levels and turns them into heights and labels. ShowLevels takes each block's
 * peaks, raises the maxima, lets the held marks fall and reports clipping through Fraction, the
 * height law that LitHeight shares. ScaleLabels depends on its arguments alone.
 */
#include "views/model/VuMeterModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kDefaultRate = 44100;
// On the dB scale 0.99 of the height is -1 dB, about 0.89 of full scale; on the linear scale it is
// 0.99 of full scale.
constexpr double kClipFraction = 0.99;
constexpr double kDbSpan = 100.0;

int32_t NextHeld(int32_t held, int32_t level, double decay) {
  if (level > held) return level;
  // Truncation takes at least 1 from a small mark, so it reaches 0 instead of sticking.
  return static_cast<int32_t>(decay * held);
}

}  // namespace

double CVuMeterModel::DecayFactor(int sampleRate) {
  const int rate = sampleRate > 0 ? sampleRate : kDefaultRate;
  // At 44100 Hz this is about 0.993, so a held 1000 becomes 993 after one update.
  return std::pow(0.38, 4096.0 / (13.0 * rate));
}

bool CVuMeterModel::ShowLevels(int32_t left, int32_t right, int sampleRate, int32_t fullScale) {
  Decay = DecayFactor(sampleRate);
  LevelLeft = left;
  LevelRight = right;
  MaxLeft = std::max(MaxLeft, left);
  MaxRight = std::max(MaxRight, right);
  HeldLeft = NextHeld(HeldLeft, left, Decay);
  HeldRight = NextHeld(HeldRight, right, Decay);
  return Fraction(left, fullScale) > kClipFraction || Fraction(right, fullScale) > kClipFraction;
}

void CVuMeterModel::Reset() {
  MaxLeft = MaxRight = HeldLeft = HeldRight = 0;
  ShowLevels(0, 0, kDefaultRate, 1);
}

double CVuMeterModel::Fraction(int32_t level, int32_t fullScale) const {
  if (level <= 0 || fullScale <= 0) return 0.0;
  const double ratio = static_cast<double>(level) / fullScale;
  // Half of full scale is about -6 dB and fills 0.94 of the height.
  const double f = DbScale ? 1.0 + 20.0 * std::log10(ratio) / kDbSpan : ratio;
  return std::clamp(f, 0.0, 1.0);
}

int CVuMeterModel::LitHeight(int32_t level, int32_t fullScale, int height) const {
  return static_cast<int>(Fraction(level, fullScale) * std::max(0, height));
}

std::vector<CVuMeterModel::Label> CVuMeterModel::ScaleLabels(bool dbScale, int meterHeight, int textHeight,
                                                             int32_t fullScale) {
  std::vector<Label> labels;
  const int h = std::max(1, textHeight);
  int n = 10;
  if (meterHeight > 35 * h)
    n = dbScale ? 20 : 15;
  else if (meterHeight < 10 * h)
    n = 5;
  const int step = meterHeight / n;
  char text[32];
  if (dbScale) {
    for (int k = 0; k < n; ++k) {
      std::snprintf(text, sizeof text, "%2.0f", -kDbSpan + k * kDbSpan / n);
      labels.push_back({text, k * step});
    }
    return labels;
  }
  if (fullScale <= 0) return labels;
  const int32_t increment = std::max(1, fullScale / n);
  int k = 0;
  // Starting above 0 keeps the logarithm finite, and the 64-bit counter cannot overflow near the
  // largest full scale.
  for (int64_t t = std::max<int64_t>(1, static_cast<int64_t>(0.001 * fullScale)); t < fullScale; t += increment, ++k) {
    // Doubling before truncation rounds towards 0 in half decibels: a quarter of full scale,
    // -12.04 dB, becomes -12.0.
    const double db = std::trunc(40.0 * std::log10(static_cast<double>(t) / fullScale)) / 2.0;
    std::snprintf(text, sizeof text, db > -10.0 ? "%-2.1f" : "%2.0f", db);
    labels.push_back({text, k * step});
  }
  return labels;
}
