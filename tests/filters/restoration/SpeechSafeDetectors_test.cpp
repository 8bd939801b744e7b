// The detectors that used to take speech for damage, each at the start values a user sees first:
// a speech-like signal passes untouched, and the same signal with the damage the filter exists for
// comes out repaired.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>

#include "SpeechSignalTestSupport.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/RegisterRestorationFilters.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFullScale = 8388607.0;

// Voiced syllables with formants at half of full scale, after a short pause, over the noise floor
// of a recording (-80 dB).
std::vector<double> Speech() {
  std::vector<double> x = speech_test::SpeechLike(kRate * 3 / 2, kRate, 0.5 * kFullScale);
  x.insert(x.begin(), kRate / 10, 0.0);
  return speech_test::Add(x, speech_test::WhiteNoise(static_cast<int>(x.size()), 1e-4 * kFullScale, 3));
}

// Decaying clicks of 1 to 24 samples at 0.2 to 0.6 of full scale, as a worn record gives them.
void AddClicks(std::vector<double>& x, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t at = kRate / 5; at + 64 < x.size(); at += kRate / 8 + rng() % 2000) {
    const int width = 1 + static_cast<int>(rng() % 24);
    const double height = (0.2 + 0.4 * (rng() % 1000) / 1000.0) * kFullScale * (rng() % 2 ? 1 : -1);
    for (int j = 0; j < width; ++j) x[at + j] += height * std::exp(-3.0 * j / width);
  }
}

// Dense small ticks of 1 to 3 samples at 1 % to 4 % of full scale.
void AddCrackle(std::vector<double>& x, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t at = 100; at + 4 < x.size(); at += 20 + rng() % 200) {
    const int width = 1 + static_cast<int>(rng() % 3);
    const double height = (0.01 + 0.03 * (rng() % 1000) / 1000.0) * kFullScale * (rng() % 2 ? 1 : -1);
    for (int j = 0; j < width; ++j) x[at + j] += height * (j ? 0.6 : 1.0);
  }
}

// Bursts of loud decaying noise of 6 ms: big clicks and scratches.
void AddBursts(std::vector<double>& x, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int frames = kRate * 6 / 1000;
  for (size_t at = kRate / 3; at + frames < x.size(); at += kRate / 3)
    for (int j = 0; j < frames; ++j) x[at + j] += 0.7 * kFullScale * std::exp(-2.0 * j / frames) * u(rng);
}

// Single-sample impulses at 0.3 of full scale.
void AddImpulses(std::vector<double>& x, uint32_t) {
  for (size_t at = 777; at < x.size(); at += 997) x[at] += (at % 2 ? 0.3 : -0.3) * kFullScale;
}

// Wind: noise low-passed twice near 120 Hz in gusts of 0.4 s with soft edges, every 0.6 s, about as
// loud as the speech.
void AddWind(std::vector<double>& x, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  const double a = std::exp(-2 * std::numbers::pi * 120.0 / kRate);
  double y1 = 0, y2 = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    y1 = a * y1 + (1 - a) * g(rng);
    y2 = a * y2 + (1 - a) * y1;
    const double t = std::fmod(static_cast<double>(n) / kRate, 0.6);
    const double gust = t < 0.4 ? std::min({1.0, t / 0.05, (0.4 - t) / 0.05}) : 0.0;
    x[n] += kFullScale * gust * y2;
  }
}

struct Case {
  const char* name;
  int type;
  std::function<void(std::vector<double>&, uint32_t)> damage;  // none: only the clean signal
  double minGainDb;                                            // SNR gain on the damaged signal
};

class SpeechSafeDetectors : public ::testing::TestWithParam<Case> {};

std::vector<double> RunMadeByType(int type, const std::vector<double>& x) {
  RegisterRestorationFilters();
  CVxFilter* made = nullptr;
  EXPECT_EQ(CreateFilterObject(type, &made, false), 1);
  std::unique_ptr<CVxFilter> filter(made);
  const auto run = speech_test::RunFilter(*filter, speech_test::ToSamples(x), 1, kRate, 4096);
  EXPECT_EQ(run.output.size(), x.size());
  return speech_test::Channel(run.output, 1, 0);
}

TEST_P(SpeechSafeDetectors, SpeechPassesUntouchedAndDamageIsRepaired) {
  const Case& c = GetParam();
  const std::vector<double> clean = Speech();
  const std::vector<double> out = RunMadeByType(c.type, clean);
  // Untouched but for the rounding of filter sections that stay at unity.
  double worst = 0;
  for (size_t i = 0; i < clean.size(); ++i) worst = std::max(worst, std::fabs(out[i] - std::trunc(clean[i])));
  EXPECT_LE(worst, 2.0) << c.name << ": clean speech was changed";
  if (!c.damage) return;
  std::vector<double> damaged = clean;
  c.damage(damaged, 11);
  const std::vector<double> repaired = RunMadeByType(c.type, damaged);
  const double before = speech_test::SnrDb(clean, damaged), after = speech_test::SnrDb(clean, repaired);
  RecordProperty("snr_before_dB", std::to_string(before));
  RecordProperty("snr_after_dB", std::to_string(after));
  EXPECT_GT(after, before + c.minGainDb) << c.name;
}

INSTANTIATE_TEST_SUITE_P(StartValues, SpeechSafeDetectors,
                         ::testing::Values(Case{"Impulse", 15, AddClicks, 6.0},
                                           Case{"ImpulseOnCrackle", 15, AddCrackle, 0.0},
                                           Case{"BigClick", 59, AddBursts, 3.0},
                                           Case{"NarrowCrackle", 54, AddCrackle, 1.0},
                                           Case{"Median", 6, AddImpulses, 6.0}, Case{"Wind", 82, AddWind, 0.3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
