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

// Wind sits mostly below 150 Hz.
constexpr double kRumbleHz[] = {27, 33, 41, 48, 55, 66, 78, 92, 110, 125};

// Rumble made of low tones, switched on for [from, to) seconds.
std::vector<int32_t> Rumble(int fs, int frames, int channels, double from, double to, double amplitude) {
  std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / fs;
    if (t < from || t >= to) continue;
    double v = 0;
    for (size_t k = 0; k < std::size(kRumbleHz); ++k) v += std::sin(2 * std::numbers::pi * kRumbleHz[k] * t + 0.7 * k);
    for (int c = 0; c < channels; ++c) out[n * channels + c] = static_cast<int32_t>(amplitude * vxtest::kFullScale * v);
  }
  return out;
}

std::vector<double> Slice(const std::vector<double>& x, int fs, double from, double to) {
  return std::vector<double>(x.begin() + static_cast<long>(from * fs), x.begin() + static_cast<long>(to * fs));
}

// At 8000 Hz fewer bands make up the mean level, so fewer low bands stand out and the cut is
// smaller; the last band (4000 Hz) sits at half the rate and measures nothing, which does no harm.
TEST(WindNoiseFilter, ReducesWindBurstsWhileAToneAt1kHzPasses) {
  struct Case {
    int fs;
    double minRumbleCutDb;   // all rumble tones together
    double minWeakestCutDb;  // the least reduced tone
  } cases[] = {{44100, 15.0, 10.0}, {8000, 6.0, 3.0}};
  for (const Case& c : cases) {
    const int fs = c.fs;
    const int frames = 5 * fs / 2;
    const auto tone = vxtest::Tone(1000, 0.1, fs, frames, 2);
    const auto input = tone_test::Mix(tone, Rumble(fs, frames, 2, 0.2, 1.0, 0.02));
    CWindNoiseFilter f;
    f.SetParams(100, 0, 80, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
    ASSERT_EQ(out.size(), input.size()) << fs;
    const auto x = Channel(input, 2, 0), y = Channel(out, 2, 0);
    // During the burst (once the detector settled).
    const auto xb = Slice(x, fs, 0.5, 1.0), yb = Slice(y, fs, 0.5, 1.0);
    double weakest = -100, powerIn = 0, powerOut = 0;
    for (double hz : kRumbleHz) {
      const double a = ToneAmplitude(xb, hz, fs), b = ToneAmplitude(yb, hz, fs);
      weakest = std::max(weakest, Db(b / a));
      powerIn += a * a;
      powerOut += b * b;
    }
    const double rumbleCut = Db(std::sqrt(powerOut / powerIn));
    EXPECT_LT(rumbleCut, -c.minRumbleCutDb) << fs;
    EXPECT_LT(weakest, -c.minWeakestCutDb) << fs;
    const double tone1k = Db(ToneAmplitude(yb, 1000, fs) / ToneAmplitude(xb, 1000, fs));
    RecordProperty("rumble_cut_dB_" + std::to_string(fs), std::to_string(rumbleCut));
    RecordProperty("weakest_rumble_cut_dB_" + std::to_string(fs), std::to_string(weakest));
    RecordProperty("tone_1k_during_wind_dB_" + std::to_string(fs), std::to_string(tone1k));
    EXPECT_NEAR(tone1k, 0.0, 2.0) << fs;
    // Once the wind stopped the gains return to unity and the output is the input again.
    const auto xq = Slice(x, fs, 2.3, 2.5), yq = Slice(y, fs, 2.3, 2.5);
    for (size_t i = 0; i < xq.size(); ++i) ASSERT_LE(std::abs(yq[i] - xq[i]), 1.0) << fs << " at " << i;
    for (int b = 0; b < CWindNoiseFilter::kLowBands; ++b) EXPECT_EQ(f.BandGain(b), 1.0) << fs << " band " << b;
  }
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
  tone_test::RunFilter(f, Rumble(fs, fs / 2, 1, 0.0, 1.0, 0.02), 1, fs, fs / 2);
  ASSERT_EQ(dialog.meters.size(), 1u);
  EXPECT_EQ(dialog.meters[0].control, CWindNoiseFilter::kMeterControlId);
  EXPECT_GT(dialog.meters[0].position, 100);  // most of the 50 updates found wind
  EXPECT_EQ(dialog.meters[0].position % 10, 0);
  EXPECT_EQ(dialog.refreshes, 1);
  EXPECT_EQ(f.WindCount(), 0);
  f.AttachDialog(nullptr);
}

}  // namespace
