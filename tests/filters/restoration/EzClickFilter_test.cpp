/*
 * Runs the click-removal chain on synthetic music with known clicks added and compares the result
 * with the same music left undamaged. Damaged builds the input and records where each click went;
 * the parameterized chain test feeds it through RunThroughBuffers and measures the error around
 * those positions. The remaining tests look into the stage objects to see which values, bypass
 * flags and channel choices reach them from the filter's own settings, from a saved preset and
 * from the bypass calls, and try two high sample rates.
 */
#include "filters/restoration/EzClickFilter.h"

#include <gtest/gtest.h>

#include <random>

#include "filters/framework/FrameworkTestUtil.h"
#include "filters/restoration/BigClickFilter.h"
#include "filters/restoration/ClickFilter.h"
#include "filters/restoration/ClickFilterTestSupport.h"
#include "filters/restoration/CrackleFilter.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;

// Appends each click's frame to marks without clearing it, so callers pass an empty vector. The
// fixed seed gives the same positions on every run, 2500 to 3999 frames apart, and none falls in
// the first or last 6000 frames.
std::vector<int32_t> Damaged(int frames, int channels, std::vector<int>& marks) {
  std::vector<int32_t> x = MusicLike(kRate, frames, channels);
  // Makes room for the clicks: a 24-bit peak of 8388607 becomes 3355442, and adding 3000000 still
  // stays below full scale.
  for (auto& v : x) v = static_cast<int32_t>(v * 0.4);
  std::mt19937 rng(11);
  for (int f = 6000; f < frames - 6000; f += 2500 + static_cast<int>(rng() % 1500)) {
    marks.push_back(f);
    for (int c = 0; c < channels; ++c) {
      x[static_cast<size_t>(f) * channels + c] += 3000000;
      x[static_cast<size_t>(f + 1) * channels + c] -= 2000000;
    }
  }
  return x;
}

struct ChainCase {
  const char* name;
  int bigClicks;
  // Copied to m_bExternallyOwned, which makes the filter run as a chain node.
  bool externallyOwned;
};

class EzClickChains : public ::testing::TestWithParam<ChainCase> {};

// The chain removes clicks from music, keeps everything else in place, and writes as many samples
// as it reads, with and without the big click stage, run alone or as a chain node.
TEST_P(EzClickChains, RemovesClicksAndKeepsTheRestInPlace) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<int> marks;
    const std::vector<int32_t> input = Damaged(90000, channels, marks);
    std::vector<int32_t> clean = MusicLike(kRate, 90000, channels);
    // Must match the scaling in Damaged, or the level difference would count as error and hide
    // what the clicks contribute.
    for (auto& v : clean) v = static_cast<int32_t>(v * 0.4);
    CEzClickFilter filter;
    filter.SetParams(500, 500, 1, 975, GetParam().bigClicks, 0, 0, 0, 0, 0, 0);
    filter.m_bExternallyOwned = GetParam().externallyOwned;
    BufferRunResult r = RunThroughBuffers(filter, input, channels, kRate, 4096);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.output.size(), input.size());
    // Either click stage may repair a given click, so the two counts are summed; a click is
    // expected to count once in each channel.
    EXPECT_GE(filter.ClickStage1()->TotalFixed() + filter.ClickStage2()->TotalFixed(),
              static_cast<int>(marks.size()) * channels);
    const double before = EnergyNear(input, clean, channels, marks, 30);
    const double after = EnergyNear(r.output, clean, channels, marks, 30);
    // A twentieth of the energy means the error near the clicks drops by at least 13 dB.
    EXPECT_LT(after, before * 0.05) << "error energy ratio " << after / before;
    if (GetParam().bigClicks && GetParam().externallyOwned && channels == 2) {
      // The big click stage's stereo history does not fit link 1 in one go: Finish came back
      // with finish state 2 before its last call.
      EXPECT_GT(r.finishCalls, 1);
    } else {
      EXPECT_EQ(r.finishCalls, 1);
    }
    EXPECT_EQ(filter.m_nFinishState, kFinishDone);
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, EzClickChains,
                         ::testing::Values(ChainCase{"ThreeStages", 0, false}, ChainCase{"WithBigClicks", 1, false},
                                           ChainCase{"WithBigClicksInAChain", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each stage gets its values from the five settings; a preset means what SetParams means.
class EzClickPresets : public PresetTest {};

TEST_F(EzClickPresets, StagesGetTheSameValuesFromSetParamsAndPresets) {
  CEzClickFilter filter;
  filter.SetParams(400, 300, 0, 500, 1, 0, 0, 0, 0, 0, 0);
  // Captures filter by reference, so each call examines the values it holds at that moment.
  auto check = [&](const char* how) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(filter.BigClicksOn());
    // Ten times the first setting is taken from 10050: 400 gives 6050.
    EXPECT_EQ(filter.ClickStage1()->m_nParam[0], 10050 - 4000);
    EXPECT_EQ(filter.ClickStage1()->m_nParam[1], 7);
    EXPECT_EQ(filter.ClickStage1()->m_nParam[2], 3);
    EXPECT_EQ(filter.ClickStage1()->m_nParam[5], 0);
    EXPECT_EQ(filter.ClickStage2()->m_nParam[1], 13);
    EXPECT_EQ(filter.ClickStage2()->m_nParam[2], 1);
    // Consistent with 100 less a tenth of the second setting: 300 gives 70, and the 0 used further
    // down gives 100.
    EXPECT_EQ(filter.ClickStage2()->m_nParam[4], 70);
    EXPECT_EQ(filter.ClickStage2()->m_nParam[5], 0);
    EXPECT_EQ(filter.CrackleStage()->m_nParam[0], 100);
    EXPECT_EQ(filter.BigClickStage()->m_nParam[1], 140);
    EXPECT_EQ(filter.BigClickStage()->m_bBypass, 0);
  };
  check("SetParams");
  ASSERT_EQ(filter.SavePreset("Mine"), 1);
  CEzClickFilter loaded;
  // The two calls report success differently: SavePreset returns 1, LoadPreset returns 0.
  ASSERT_EQ(loaded.LoadPreset("Mine"), 0);
  // Overwrites the settings first, so the second check can pass only if loading the preset brings
  // them back.
  filter.SetParams(0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(filter.BigClicksOn());
  EXPECT_EQ(filter.BigClickStage()->m_bBypass, 1);
  ASSERT_EQ(filter.LoadPreset("Mine"), 0);
  check("LoadPreset");
  EXPECT_EQ(loaded.LoadPreset("Missing"), 1);
  // The most sensitive setting reaches the first click stage uncut.
  filter.SetParams(4000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // The result is -29950; a lower limit of zero on this parameter would fail here.
  EXPECT_EQ(filter.ClickStage1()->m_nParam[0], 10050 - 40000);
  EXPECT_EQ(filter.ClickStage2()->m_nParam[4], 100);
}

TEST(EzClickFilter, BypassReachesTheStagesAndTheBigClickStageOnlyWhenOn) {
  CEzClickFilter filter;
  filter.SetParams(500, 500, 1, 900, 0, 0, 0, 0, 0, 0, 0);
  filter.SetBypass(1);
  EXPECT_EQ(filter.ClickStage1()->m_bBypass, 1);
  EXPECT_EQ(filter.ClickStage2()->m_bBypass, 1);
  EXPECT_EQ(filter.CrackleStage()->m_bBypass, 1);
  filter.SetBypass(0);
  // Lifting the bypass must not switch on a stage that the fifth setting, 0 here, leaves off.
  EXPECT_EQ(filter.BigClickStage()->m_bBypass, 1);
  filter.SetChannelBypass(1, 0);
  // The channel choice is handed on even to the stage that is currently bypassed.
  EXPECT_EQ(filter.BigClickStage()->m_bLeftOnly, 1);
  EXPECT_EQ(filter.CrackleStage()->m_bLeftOnly, 1);
}

class EzClickRates : public VxTest {};

// 192 kHz is refused with message 409; 96 kHz runs.
TEST_F(EzClickRates, RefusesInputAt192kHz) {
  CEzClickFilter filter;
  filter.SetParams(500, 500, 1, 900, 0, 0, 0, 0, 0, 0, 0);
  BufferRunResult high = RunThroughBuffers(filter, Tone(1000.0, 0.2, 192000, 5000), 1, 192000, 4096);
  EXPECT_FALSE(high.ok);
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("(192kHz)"), std::string::npos);
  const std::vector<int32_t> tone = Tone(1000.0, 0.2, 96000, 20000);
  // Reuses the object that was just refused, so a failed start must leave it able to run.
  BufferRunResult ok = RunThroughBuffers(filter, tone, 1, 96000, 4096);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.output.size(), tone.size());
}

}  // namespace
}  // namespace vxtest
