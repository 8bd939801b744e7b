#include "filters/restoration/VoRaradFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "BandSignal.h"
#include "ToneFilterTestSupport.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "support/Signals.h"

namespace {

using tone_test::Channel;
using tone_test::Db;
using tone_test::ToneAmplitude;

// A worn recording: a tone, hiss, mains hum at 60 Hz and clicks.
std::vector<int32_t> WornRecording(int fs, int frames, int channels) {
  auto x = tone_test::Mix(vxtest::Tone(440, 0.2, fs, frames, channels), vxtest::Noise(0.01, frames, channels));
  x = tone_test::Mix(x, vxtest::Tone(60, 0.05, fs, frames, channels));
  for (int f = 1000; f < frames; f += fs / 7) vxtest::AddClick(x, channels, f, 0.5, 2);
  return x;
}

TEST(VoRaradFilter, SetParamsGivesEveryStageItsSettings) {
  CVoRaradFilter f;
  f.SetParams(10, 60, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.ClickStage1()->m_nParam[0], 10150);
  EXPECT_EQ(f.ClickStage1()->m_nParam[1], 7);
  EXPECT_EQ(f.ClickStage1()->m_nParam[2], 3);
  // (1000 - 60) / 10 + 10 = 104 reaches the stage uncut, up to 110 for a Crackle of 0.
  EXPECT_EQ(f.ClickStage2()->m_nParam[4], 104);
  f.SetParams(10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.ClickStage2()->m_nParam[4], 110);
  f.SetParams(10, 60, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.ClickStage2()->m_nParam[1], 13);
  EXPECT_EQ(f.NoiseStage()->m_nParam[2], 1);
  EXPECT_EQ(f.NoiseStage()->m_nParam[1], 250);
  EXPECT_EQ(f.NoiseStage()->m_nParam[3], 4096);
  EXPECT_EQ(f.NoiseStage()->m_nParam[6], 2);
  EXPECT_EQ(f.HumStage()->m_nParam[0], 0);
  f.SetParams(500, 200, 45, 2, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.ClickStage1()->m_nParam[0], 5250);
  EXPECT_EQ(f.ClickStage2()->m_nParam[4], 90);
  EXPECT_EQ(f.HumStage()->MainsHz(), 50.0);
  // The hum choice reaches the hum stage with its meaning: 3 finds the mains, unknown values are 60 Hz.
  f.SetParams(500, 200, 45, 3, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(f.HumStage()->DetectsMains());
  f.SetParams(500, 200, 45, 9, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(f.HumStage()->DetectsMains());
  EXPECT_EQ(f.HumStage()->MainsHz(), 60.0);
}

class VoRaradPresetTest : public tone_test::PresetFixture {};

TEST_F(VoRaradPresetTest, PresetAndSetParamsConfigureTheStagesAlike) {
  CVoRaradFilter f;
  f.SetParams(10, 60, 1, 1, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(f.SavePreset("Old78"), 1);
  CVoRaradFilter g;
  g.m_bParamsChanged = 0;
  ASSERT_EQ(g.LoadPreset("Old78"), 0);
  for (int i = 0; i < kPresetParamCount; ++i) {
    EXPECT_EQ(g.NoiseStage()->m_nParam[i], f.NoiseStage()->m_nParam[i]) << i;
    EXPECT_EQ(g.ClickStage1()->m_nParam[i], f.ClickStage1()->m_nParam[i]) << i;
    EXPECT_EQ(g.ClickStage2()->m_nParam[i], f.ClickStage2()->m_nParam[i]) << i;
  }
  EXPECT_EQ(g.HumStage()->m_nParam[0], 1);
  EXPECT_EQ(g.m_bParamsChanged, 0);
  EXPECT_EQ(g.LoadPreset("Missing"), 1);
}

TEST(VoRaradFilter, CleansAWornRecordingAndKeepsItsLength) {
  constexpr int fs = 44100;
  const auto input = WornRecording(fs, 2 * fs, 2);
  CVoRaradFilter f;
  f.SetParams(10, 60, 20, 1, 0, 0, 0, 0, 0, 0, 0);
  const auto run = tone_test::RunFilter(f, input, 2, fs, 4096);
  ASSERT_EQ(run.startResult, 1);
  ASSERT_EQ(run.processResult, 1);
  ASSERT_EQ(run.output.size(), input.size());
  const auto x = Channel(input, 2, 0, fs / 2), y = Channel(run.output, 2, 0, fs / 2);
  EXPECT_LT(Db(ToneAmplitude(y, 60, fs) / ToneAmplitude(x, 60, fs)), -20.0);
  RecordProperty("hum_60_dB", std::to_string(Db(ToneAmplitude(y, 60, fs) / ToneAmplitude(x, 60, fs))));
  RecordProperty("tone_440_dB", std::to_string(Db(ToneAmplitude(y, 440, fs) / ToneAmplitude(x, 440, fs))));
  EXPECT_NEAR(Db(ToneAmplitude(y, 440, fs) / ToneAmplitude(x, 440, fs)), 0.0, 1.5);
  int32_t c1 = -1, c2 = -1, gain = -1, hum = -1;
  f.ReadMeters(&c1, &c2, &gain, &hum);
  EXPECT_GT(c1 + c2, 0);
  // A second reading without new blocks finds no new clicks.
  f.ReadMeters(&c1, &c2, &gain, &hum);
  EXPECT_EQ(c1, 0);
  EXPECT_EQ(c2, 0);
}

// The stages pass blocks to each other through links, and a link holds nothing past its end: a
// drum hit near the end of a link's block was once "repaired" as a click against whatever an
// earlier block had left there, so the dialog's run (the document's 4096-sample blocks) changed a
// clean recording that a run in larger blocks left alone.
TEST(VoRaradFilter, LeavesACleanBandAsItIsAtEveryBlockSize) {
  constexpr int fs = 44100;
  const auto input = band_test::Band(fs, 8 * fs);
  for (int blockFrames : {512, 1024, 2048, 8192}) {
    CVoRaradFilter f;
    // The click stages at the dialog's start values (Scratch 50.0, Crackle 60.0); no hiss stage.
    f.SetParams(500, 600, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto run = tone_test::RunFilter(f, input, 2, fs, blockFrames);
    ASSERT_EQ(run.output.size(), input.size());
    EXPECT_GE(vxtest::SnrDb(input, run.output), 40.0) << blockFrames << " frames a block";
  }
}

TEST(VoRaradFilter, KeepResidueGivesOnlyWhatTheNoiseStageRemoved) {
  constexpr int fs = 44100;
  const auto input = tone_test::Mix(vxtest::Tone(440, 0.2, fs, fs, 1), vxtest::Noise(0.01, fs, 1));
  CVoRaradFilter f;
  f.SetParams(10, 60, 30, 0, 0, 0, 0, 0, 0, 0, 0);
  f.SetKeepResidue(1);
  EXPECT_EQ(f.m_bKeepResidue, 0);
  EXPECT_EQ(f.NoiseStage()->m_bKeepResidue, 1);
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  // The residue is mostly hiss: the tone is far below its level in the input.
  const auto x = Channel(input, 1, 0, fs / 4), y = Channel(out, 1, 0, fs / 4);
  EXPECT_LT(Db(ToneAmplitude(y, 440, fs) / ToneAmplitude(x, 440, fs)), -20.0);
  EXPECT_LT(vxtest::Rms(out), 0.05 * vxtest::Rms(input));
}

}  // namespace
