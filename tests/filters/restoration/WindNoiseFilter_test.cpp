#include "filters/restoration/WindNoiseFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "ToneFilterTestSupport.h"
#include "support/Signals.h"

namespace {

using tone_test::Channel;
using tone_test::Db;
using tone_test::ToneAmplitude;

constexpr double kMinGustCutDb = 1.0;

// Wind blowing on each channel apart (vxtest::Rumble), switched on for [from, to) seconds.
std::vector<int32_t> Rumble(int fs, int frames, int channels, double from, double to, double amplitude) {
  std::vector<int32_t> out = vxtest::Rumble(8.0 * amplitude, fs, frames, channels, 77);
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / fs;
    if (t < from || t >= to)
      for (int c = 0; c < channels; ++c) out[static_cast<size_t>(n) * channels + c] = 0;
  }
  return out;
}

std::vector<double> Slice(const std::vector<double>& x, int fs, double from, double to) {
  return std::vector<double>(x.begin() + static_cast<long>(from * fs), x.begin() + static_cast<long>(to * fs));
}

double PowerDb(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p += v * v;
  return 10 * std::log10(p / static_cast<double>(x.size()) + 1e-30);
}

// A sustained gust, blowing on each microphone apart, at the start values and at the higher
// thresholds a user tries next: it is lowered once the detector has heard it steady. Programme that
// starts as the gust stops passes untouched within a few tens of milliseconds, and the gains are
// back at unity.
TEST(WindNoiseFilter, LowersASustainedGustAndLetsTheProgrammeAfterItThrough) {
  struct Case {
    int fs, threshold, attenuation;
  } cases[] = {{44100, 100, 10}, {44100, 250, 10}, {44100, 400, 10}, {44100, 100, 80}, {8000, 100, 80}};
  for (const Case& k : cases) {
    const int fs = k.fs;
    const int frames = 2 * fs;
    std::vector<int32_t> input = Rumble(fs, frames, 2, 0.0, 1.2, 0.1);
    const auto tone = vxtest::Tone(1000, 0.01, fs, frames, 2);
    for (size_t i = static_cast<size_t>(1.2 * fs) * 2; i < input.size(); ++i) input[i] += tone[i];
    CWindNoiseFilter f;
    f.SetParams(k.threshold, 0, k.attenuation, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
    ASSERT_EQ(out.size(), input.size()) << fs;
    const auto x = Channel(input, 2, 0), y = Channel(out, 2, 0);
    const double cut = PowerDb(Slice(y, fs, 0.5, 1.2)) - PowerDb(Slice(x, fs, 0.5, 1.2));
    RecordProperty("gust_cut_dB_" + std::to_string(fs) + "_T" + std::to_string(k.threshold), std::to_string(cut));
    EXPECT_LT(cut, -kMinGustCutDb) << fs << " T " << k.threshold;
    const auto xq = Slice(x, fs, 1.3, 2.0), yq = Slice(y, fs, 1.3, 2.0);
    for (size_t i = 0; i < xq.size(); ++i)
      ASSERT_LE(std::abs(yq[i] - xq[i]), 1.0) << fs << " T " << k.threshold << " at " << i;
    for (int b = 0; b < CWindNoiseFilter::kLowBands; ++b)
      EXPECT_EQ(f.BandGain(b), 1.0) << fs << " T " << k.threshold << " band " << b;
  }
}

// Low tones in both channels alike (a bass line, a hum) are programme, not wind: they pass.
TEST(WindNoiseFilter, LowTonesArePassedAsProgramme) {
  constexpr int fs = 44100;
  std::vector<int32_t> input(static_cast<size_t>(fs) * 2 * 2);
  for (int n = 0; n < 2 * fs; ++n) {
    double v = 0;
    for (double hz : {41.0, 55.0, 82.0, 110.0, 165.0}) v += std::sin(2 * std::numbers::pi * hz * n / fs);
    input[2 * n] = input[2 * n + 1] = static_cast<int32_t>(0.05 * vxtest::kFullScale * v);
  }
  CWindNoiseFilter f;
  const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::abs(out[i] - input[i]), 2) << i;  // unity sections
  for (int b = 0; b < CWindNoiseFilter::kLowBands; ++b) EXPECT_EQ(f.BandGain(b), 1.0) << b;
}

TEST(WindNoiseFilter, WithoutLowFrequencyExcessOutputIsTheInput) {
  constexpr int fs = 22050;
  const auto input = tone_test::Mix(vxtest::Tone(1000, 0.3, fs, fs, 1), vxtest::Noise(0.05, fs, 1));
  CWindNoiseFilter f;
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::abs(out[i] - input[i]), 1) << i;
  EXPECT_EQ(f.BandCount(), 25);
}

TEST(WindNoiseFilter, BandCountFollowsTheSampleRate) {
  struct Case {
    int fs, bands;
  } cases[] = {{8000, 23}, {12999, 23}, {13000, 24}, {18000, 25}, {22050, 25}, {25000, 28}, {36000, 30}, {192000, 30}};
  for (const auto& c : cases) EXPECT_EQ(CWindNoiseFilter::BandCountFor(c.fs), c.bands) << c.fs;
}

TEST(WindNoiseFilter, CurveExchangesGainsInTenthsOfADecibel) {
  CWindNoiseFilter f;
  double in[31];
  for (int i = 0; i < 31; ++i) in[i] = -(i * 5.0);
  in[3] = -5000;  // beyond the gain floor
  f.SetCurve(in, nullptr, nullptr, nullptr, 31);
  double out[31] = {};
  int count = 0;
  f.GetCurve(out, nullptr, nullptr, nullptr, &count);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[10], -50);
  EXPECT_EQ(out[3], -200);
  EXPECT_NEAR(f.BandGain(3), CWindNoiseFilter::kMinGain, 1e-12);
}

TEST(WindNoiseFilter, MeterCountsWindUpdatesAndRefreshesTheDialog) {
  constexpr int fs = 44100;
  CWindNoiseFilter f;
  tone_test::MeterDialog dialog;
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  tone_test::RunFilter(f, Rumble(fs, fs / 2, 1, 0.0, 1.0, 0.1), 1, fs, fs / 2);
  ASSERT_EQ(dialog.meters.size(), 1u);
  EXPECT_EQ(dialog.meters[0].control, CWindNoiseFilter::kMeterControlId);
  EXPECT_GT(dialog.meters[0].position, 0);  // the updates after the wind was heard steady
  EXPECT_EQ(dialog.meters[0].position % 10, 0);
  EXPECT_EQ(dialog.refreshes, 1);
  EXPECT_EQ(f.WindCount(), 0);
  f.AttachDialog(nullptr);
}

}  // namespace
