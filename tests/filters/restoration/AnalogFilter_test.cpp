/*
 * Sends synthetic tones and hiss through CAnalogFilter and compares amplitudes at single
 * frequencies before and after. Quiet input must keep the cutoff low and loud, bright input must
 * open it, which LastIndex and the meter messages show as well. Settings go in by slot number
 * through SetParams, and the preset test checks that they survive the different field order of the
 * stored string.
 */
#include "filters/restoration/AnalogFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ToneFilterTestSupport.h"
#include "support/Signals.h"

namespace {

using tone_test::Channel;
using tone_test::Db;
using tone_test::ToneAmplitude;

// Hiss plus a tone: amplitudes of the tone and of a hiss-only probe frequency after the filter.
struct Levels {
  double tone;
  double hiss;
};

TEST(AnalogFilter, QuietPassagesLoseTheirHissAboveTheCutoff) {
  constexpr int fs = 44100;
  // Quiet material: a 300 Hz tone with hiss, everything well under the threshold.
  const auto input = tone_test::Mix(vxtest::Tone(300, 0.02, fs, fs, 1), vxtest::Noise(0.004, fs, 1));
  CAnalogFilter f;
  // p0 is the threshold, p1 the cutoff in Hz, p2 and p3 attack and release, p5 the gain and p6 the
  // mode.
  f.SetParams(8000, 2000, 20, 200, 0, -400, 0, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  const auto x = Channel(input, 1, 0, 4410), y = Channel(out, 1, 0, 4410);
  // The tone below the 2 kHz cutoff stays; hiss at 8 kHz loses close to the 20 dB of p5.
  EXPECT_NEAR(Db(ToneAmplitude(y, 300, fs) / ToneAmplitude(x, 300, fs)), 0.0, 0.5);
  // Hiss has a random level at any one frequency, so four probes are summed before the ratio is
  // taken.
  double hissIn = 0, hissOut = 0;
  for (double probe : {9000.0, 11000.0, 13000.0, 15000.0}) {
    hissIn += ToneAmplitude(x, probe, fs);
    hissOut += ToneAmplitude(y, probe, fs);
  }
  EXPECT_LT(Db(hissOut / hissIn), -14.0);  // one pole: 20 dB only far above the cutoff
  RecordProperty("hiss_9k_15k_dB", std::to_string(Db(hissOut / hissIn)));
  EXPECT_EQ(f.LastIndex(), 0);
}

TEST(AnalogFilter, LoudBrightPassagesOpenTheCutoff) {
  constexpr int fs = 44100;
  // 6 kHz is three times the 2 kHz cutoff: a one-pole low-pass that stayed there would pass only
  // about a third of the tone.
  const auto input = vxtest::Tone(6000, 0.5, fs, fs / 2, 2);
  CAnalogFilter f;
  f.SetParams(8000, 2000, 20, 200, 0, -400, 0, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
  EXPECT_GT(f.LastIndex(), 900);
  const auto x = Channel(input, 2, 1, 4410), y = Channel(out, 2, 1, 4410);
  EXPECT_GT(Db(ToneAmplitude(y, 6000, fs) / ToneAmplitude(x, 6000, fs)), -1.5);
}

TEST(AnalogFilter, ZeroDecibelGainPassesTheInputExactly) {
  const auto input = vxtest::Noise(0.3, 5000, 2);
  CAnalogFilter f;
  f.SetParams(100, 500, 20, 200, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(tone_test::RunFilter(f, input, 2, 44100, 1000).output, input);
}

TEST(AnalogFilter, EnhancerRoughlyDoublesTheBandAboveTheCutoff) {
  constexpr int fs = 44100;
  const auto input = vxtest::Tone(12000, 0.01, fs, fs / 2, 1);
  CAnalogFilter f;
  f.SetParams(8000, 1000, 20, 200, 0, 60, 1, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096).output;
  const double gain =
      ToneAmplitude(Channel(out, 1, 0, 4410), 12000, fs) / ToneAmplitude(Channel(input, 1, 0, 4410), 12000, fs);
  EXPECT_GT(gain, 1.7);
  EXPECT_LT(gain, 2.0);
}

TEST(AnalogFilter, CutoffAboveLimitIsLoweredInTheParameters) {
  CAnalogFilter f;
  f.SetParams(8000, 20000, 20, 200, 0, -100, 0, 0, 0, 0, 0);
  tone_test::RunFilter(f, vxtest::Noise(0.1, 100, 1), 1, 8000, 64);
  // Half of the 8000 Hz rate is 4000 Hz, so 20000 cannot stand; 3600 is 0.45 of the rate, and it
  // replaces the requested value in the slot itself.
  EXPECT_EQ(f.m_nParam[1], 3600);
}

TEST(AnalogFilter, MeterShowsHowFarTheCutoffSitsBelowHalfTheRate) {
  CAnalogFilter f;
  tone_test::MeterDialog dialog;
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  f.SetParams(8000, 2000, 20, 200, 0, -400, 0, 0, 0, 0, 0);
  // 10000 frames in blocks of 4096 make three blocks, the last of 1808, hence three meter
  // messages.
  tone_test::RunFilter(f, vxtest::Noise(0.001, 10000, 1), 1, 44100, 4096);
  // The held level starts at 1023 (index 3) and decays towards the floor: the meter rises to 1024.
  ASSERT_EQ(dialog.meters.size(), 3u);
  int last = 0;
  for (const auto& m : dialog.meters) {
    EXPECT_EQ(m.control, CAnalogFilter::kMeterControlId);
    // Index 3 reads as 1024 - 3 = 1021; taking the larger of that and the last position also
    // forbids the meter to fall.
    EXPECT_GE(m.position, std::max(last, 1021));
    EXPECT_LE(m.position, 1024);
    last = m.position;
  }
  f.AttachDialog(nullptr);
}

class AnalogPresetTest : public tone_test::PresetFixture {};

TEST_F(AnalogPresetTest, PresetStoresAttackReleaseThresholdFrequencyGainMode) {
  CAnalogFilter f;
  f.SetParams(7000, 3000, 25, 150, 0, -300, 1, 0, 0, 0, 0);
  ASSERT_EQ(f.SavePreset("P"), 1);
  // The string holds p2, p3, p0, p1 and p5 first, so its fields must not be read in slot order.
  EXPECT_EQ(f.ReadPresetString("P", "Set"), "25,150,7000,3000,-300,0,1,0,0,0,0");
  CAnalogFilter g;
  ASSERT_EQ(g.LoadPreset("P"), 0);
  for (int i : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(g.m_nParam[i], f.m_nParam[i]) << i;
  // Only seven fields, most of them out of range: loading still succeeds and clamps each to its
  // nearest limit, such as a cutoff of 5 to 200.
  ASSERT_TRUE(g.WritePresetString("Bad", "Set", "0,0,999999,5,-5000,0,9"));
  ASSERT_EQ(g.LoadPreset("Bad"), 0);
  EXPECT_EQ(g.m_nParam[2], 1);
  EXPECT_EQ(g.m_nParam[3], 1);
  EXPECT_EQ(g.m_nParam[0], 10000);
  EXPECT_EQ(g.m_nParam[1], 200);
  EXPECT_EQ(g.m_nParam[5], -700);
  EXPECT_EQ(g.m_nParam[6], 1);
}

}  // namespace
