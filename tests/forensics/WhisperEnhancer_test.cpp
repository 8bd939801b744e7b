// Whisper enhancer: the speech band's corners, a stable band at 8 kHz, no burst at the start, the
// residue, the gain law, a whisper raised against loud speech, silence kept silent and the dialog's
// range ends, the clip flag, and hostile parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "filters/framework/BlockRun.h"
#include "forensics/ForensicClipperFilter.h"
#include "support/FilterResponse.h"
#include "support/Fixtures.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "platform/Globals.h"
#include "platform/Profile.h"

namespace {

using vxtest::kFullScale;

// Gain 1 throughout (ratio 100) and output level 0 dB: the filter is the band alone.
void BandOnly(CForensicClipperFilter& f, int keepResidue = 0) {
  f.SetParams(-330, 100, 0, 1, 60, 0, 0, 0, 0, 0, 0);
  f.SetKeepResidue(keepResidue);
}

int32_t PeakOf(const std::vector<int32_t>& v, size_t from = 0, size_t to = SIZE_MAX) {
  int32_t peak = 0;
  for (size_t i = from; i < std::min(to, v.size()); ++i) peak = std::max(peak, std::abs(v[i]));
  return peak;
}

TEST(WhisperEnhancer, BandCornersAreThreeDecibelsDownAt44100) {
  CForensicClipperFilter f;
  BandOnly(f);
  const vxtest::FilterResponse r = vxtest::MeasureImpulseResponse(f, 44100, 1 << 17);
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.Db(200), -3.01, 0.05);
  EXPECT_NEAR(r.Db(4500), -3.01, 0.05);
  EXPECT_NEAR(r.Db(1000), 0.0, 0.1);
  EXPECT_LT(r.Db(50), -40);
  EXPECT_LT(r.Db(15000), -40);
}

TEST(WhisperEnhancer, TelephoneRatesGetAStableBandBelowHalfTheRate) {
  for (int fs : {8000, 6000, 9000}) {
    SCOPED_TRACE(fs);
    CForensicClipperFilter f;
    BandOnly(f);
    const vxtest::FilterResponse r = vxtest::MeasureImpulseResponse(f, fs, 1 << 16);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(f.LowPassCorner(), fs / 2.0);
    EXPECT_NEAR(r.Db(1000), 0.0, 0.2);
    EXPECT_NEAR(r.Db(f.LowPassCorner()), -3.01, 0.05);
    // A stable band: the impulse's tail has died away at the end of the run.
    EXPECT_LE(PeakOf(r.output, r.output.size() - 1000), 1);
  }
}

TEST(WhisperEnhancer, ARunStartsWithoutABurst) {
  // Defaults: threshold -33 dB, ratio 20 (exponent 10), +10 dB output. A faint whisper-level tone
  // lies below the threshold, so its band leaves with the output gain only, from the first frame.
  CForensicClipperFilter f;
  const std::vector<int32_t> in = vxtest::Tone(1000, 0.005, 44100, 44100);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, in, 1, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  const double o = std::pow(10.0, 100 / 200.0);
  // (the band's own onset overshoots a little; a burst would be full scale)
  EXPECT_LE(PeakOf(run.output, 0, 2000), 1.25 * o * PeakOf(in));
  EXPECT_GT(PeakOf(run.output, 20000), 0.95 * o * PeakOf(in));
}

TEST(WhisperEnhancer, ResidueIsTheInputMinusTheBand) {
  const std::vector<int32_t> in = vxtest::Noise(0.3, 30000, 2, 9);
  CForensicClipperFilter band, residue;
  BandOnly(band);
  BandOnly(residue, 1);
  const vxtest::FilterRun b = vxtest::RunFilterBlocks(band, in, 2, 44100, 4096);
  const vxtest::FilterRun r = vxtest::RunFilterBlocks(residue, in, 2, 44100, 4096);
  ASSERT_TRUE(b.Ok() && r.Ok());
  ASSERT_EQ(b.output.size(), in.size());
  ASSERT_EQ(r.output.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_LE(std::abs(in[i] - b.output[i] - r.output[i]), 1) << i;
}

TEST(WhisperEnhancer, RatioTurnsLevelsAboveTheThresholdUpOrDown) {
  // A steady 1 kHz tone at half scale, far above a -40 dB threshold; output level 0 dB.
  const std::vector<int32_t> in = vxtest::Tone(1000, 0.5, 44100, 44100);
  struct Case {
    int ratio;
    bool louder;
  };
  for (const Case c : {Case{100, false}, Case{50, true}, Case{200, false}}) {
    SCOPED_TRACE(c.ratio);
    CForensicClipperFilter f;
    f.SetParams(-400, c.ratio, 0, 1, 60, 0, 0, 0, 0, 0, 0);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, in, 1, 44100, 4096);
    ASSERT_TRUE(run.Ok());
    const double ratio = double(PeakOf(run.output, 22050)) / PeakOf(in);
    if (c.ratio == 100)
      EXPECT_NEAR(ratio, 1.0, 0.01);
    else if (c.louder)
      EXPECT_GT(ratio, 1.5);
    else
      EXPECT_LT(ratio, 0.9);
  }
}

// Level in dB (RMS) of channel 0 over frames [from, to).
double LevelDb(const std::vector<int32_t>& v, int channels, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(v[i * channels]) * v[i * channels];
  return 10 * std::log10(sum / double(to - from) + 1e-30);
}

TEST(WhisperEnhancer, AWhisperIsRaisedAndLoudSpeechTurnedDown) {
  // A whisper at -34 dB (peak), then the same speech at -4.4 dB. The dialog's recommended
  // settings: threshold -30 dB, ratio 20.0, output +10 dB, response 60.
  constexpr int fs = 44100, part = 52920, settle = 13230;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<int32_t> in = vxtest::Whisper(0.02, fs, part, channels, 3);
    const std::vector<int32_t> loud = vxtest::Whisper(0.6, fs, part, channels, 4);
    in.insert(in.end(), loud.begin(), loud.end());
    CForensicClipperFilter f;
    f.SetParams(-300, 200, 100, 1, 60, 0, 0, 0, 0, 0, 0);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, in, channels, fs, 4096);
    ASSERT_TRUE(run.Ok());
    ASSERT_EQ(run.output.size(), in.size());
    const double faintIn = LevelDb(in, channels, settle, part), faintOut = LevelDb(run.output, channels, settle, part);
    const double loudIn = LevelDb(in, channels, part + settle, 2 * part);
    const double loudOut = LevelDb(run.output, channels, part + settle, 2 * part);
    // The whisper lies below the threshold: its band leaves with the output level's 10 dB.
    EXPECT_NEAR(faintOut - faintIn, 10.0, 1.0);
    // The loud passage lies far above it and is turned down, so the two come close together.
    EXPECT_LT(loudOut, loudIn - 3.0);
    EXPECT_LT(loudOut - faintOut, (loudIn - faintIn) - 10.0) << loudIn - faintIn << " dB apart before";
  }
}

TEST(WhisperEnhancer, AFilterMadeWithoutAPresetRaisesAWhisperWithoutClippingLoudSpeech) {
  constexpr int fs = 44100, part = 52920, settle = 13230;
  std::vector<int32_t> in = vxtest::Whisper(0.02, fs, part, 1, 3);
  const std::vector<int32_t> loud = vxtest::Whisper(0.6, fs, part, 1, 4);
  in.insert(in.end(), loud.begin(), loud.end());
  CForensicClipperFilter f;
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, in, 1, fs, 4096);
  ASSERT_TRUE(run.Ok());
  ASSERT_EQ(run.output.size(), in.size());
  EXPECT_GT(LevelDb(run.output, 1, settle, part) - LevelDb(in, 1, settle, part), 5.0);
  EXPECT_LE(LevelDb(run.output, 1, part + settle, 2 * part), LevelDb(in, 1, part + settle, 2 * part) + 1.0);
  size_t clipped = 0;
  for (int32_t v : run.output) clipped += v >= kFullScale || v <= -kFullScale;
  EXPECT_EQ(clipped, 0u);
}

TEST(WhisperEnhancer, SilenceStaysSilentAndTheDialogsRangeEndsRun) {
  // Every corner of the dialog's ranges: threshold -60..0 dB, ratio 5.0..50.0, output -40..+20 dB,
  // response 1.0..100.0; mono at 44.1 kHz, stereo at 8 kHz, with and without Keep Residue.
  auto speech = [](int channels, int fs) {
    std::vector<int32_t> v = vxtest::Whisper(0.9, fs, 4000, channels, 8);
    const std::vector<int32_t> whisper = vxtest::Whisper(0.001, fs, 4000, channels, 9);
    v.insert(v.end(), whisper.begin(), whisper.end());
    return v;
  };
  for (int threshold : {-600, 0})
    for (int ratio : {50, 500})
      for (int output : {-400, 200})
        for (int response : {10, 1000}) {
          const int residue = (ratio + response) % 2;
          SCOPED_TRACE(testing::Message() << threshold << " " << ratio << " " << output << " " << response);
          for (const auto& [channels, fs] : {std::pair{1, 44100}, std::pair{2, 8000}}) {
            CForensicClipperFilter f;
            f.SetParams(threshold, ratio, output, 1, response, 0, 0, 0, 0, 0, 0);
            f.SetKeepResidue(residue);
            const vxtest::FilterRun silent = vxtest::RunFilterBlocks(f, vxtest::Silence(6000, channels), channels, fs, 1024);
            ASSERT_TRUE(silent.Ok());
            ASSERT_EQ(silent.output.size(), size_t(6000 * channels));
            EXPECT_EQ(PeakOf(silent.output), 0) << channels << " channels";
            f.SetKeepResidue(1 - residue);
            const std::vector<int32_t> in = speech(channels, fs);
            const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, in, channels, fs, 1024);
            ASSERT_TRUE(run.Ok());
            ASSERT_EQ(run.output.size(), in.size());
            EXPECT_TRUE(std::isfinite(f.LastGain()) && f.LastGain() > 0) << f.LastGain();
          }
        }
}

TEST(WhisperEnhancer, AnOutputBeyondFullScaleIsClippedAndLightsTheClipFlagOfTheLevelReport) {
  // The filter alone writes the destination, as in the program's own run of one filter.
  struct Case {
    double amplitude;
    int output;
    int clipped;
  };
  for (const Case c : {Case{0.5, 200, 1}, Case{0.05, 0, 0}}) {
    SCOPED_TRACE(c.amplitude);
    vxtest::TempDir dir;
    vxtest::WavSpec spec;
    spec.bitsPerSample = 24;
    spec.channels = 1;
    vxtest::WriteWav(dir / "in.wav", spec, vxtest::Tone(1000, c.amplitude, 44100, 8000));
    g_Clipped = 0;
    vxtest::FakeDialog dialog;
    CForensicClipperFilter f;
    f.SetParams(-300, 100, c.output, 1, 60, 0, 0, 0, 0, 0, 0);
    f.AttachDialog(&dialog);
    f.m_bLiveDisplay = 1;
    HeadlessRunOptions options;
    options.ownRange = true;
    const int result = RunFiltersOverWav({&f}, dir / "in.wav", dir / "out.wav", options);
    f.AttachDialog(nullptr);
    ASSERT_EQ(result, kRunDone);
    EXPECT_EQ(PeakOf(vxtest::ReadWavSamples(dir / "out.wav")) >= vxtest::kFullScale, c.clipped == 1);
    ASSERT_FALSE(dialog.posts.empty());
    const FilterLevelsPayload* levels = dialog.posts.front().PayloadAs<FilterLevelsPayload>();
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->record.clipped, c.clipped);
  }
}

TEST(WhisperEnhancer, StereoChannelFlagsPassTheirChannel) {
  const std::vector<int32_t> in = vxtest::Noise(0.2, 8000, 2, 4);
  CForensicClipperFilter f;
  f.SetChannelBypass(1, 0);  // the left channel is processed, the right passes
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, in, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  ASSERT_EQ(run.output.size(), in.size());
  bool leftChanged = false;
  for (size_t i = 0; i < in.size(); i += 2) {
    ASSERT_EQ(run.output[i + 1], in[i + 1]);
    leftChanged |= run.output[i] != in[i];
  }
  EXPECT_TRUE(leftChanged);
}

TEST(WhisperEnhancer, LevelReportsCarryACopyOfTwiceTheLastGain) {
  vxtest::FakeDialog dialog;
  CForensicClipperFilter f;
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Tone(1000, 0.5, 44100, 20000), 1, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  // Blocks come much faster than every 50 ms: the first block reports, the rest wait their turn.
  ASSERT_GE(dialog.posts.size(), 1u);
  const vxtest::FakeDialog::Post& post = dialog.posts.front();
  EXPECT_EQ(post.msg, WM_FILTER_LEVELS);
  const FilterLevelsPayload* levels = post.PayloadAs<FilterLevelsPayload>();
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->filter, &f);
  EXPECT_GT(levels->record.level[0], 0.0);
  EXPECT_EQ(levels->record.level[1], 0.0);
  EXPECT_LT(dialog.posts.size(), 5u);
  f.AttachDialog(nullptr);
}

class WhisperPresets : public vxtest::PresetTest {};

TEST_F(WhisperPresets, HostileValuesAreClampedAndTheCutOffRuleApplies) {
  std::filesystem::create_directories(Root() / "VidezirUviziziv");
  struct Case {
    const char* set;
    int p1, p4, p10;
  };
  for (const Case c : {Case{"-330,20,100,1,60,0,0,0,0,0,50", 20, 60, 4000},
                       Case{"-330,20,100,1,60,0,0,0,0,0,20000", 20, 60, 4000},
                       Case{"-330,20,100,1,60,0,0,0,0,0,3000", 20, 60, 3000},
                       // Ratio 0 and response 0 (an infinite exponent, no release), and a threshold
                       // so low that every level lies far above it.
                       Case{"-3000,0,200,1,0,0,0,0,0,0,4000", 1, 1, 4000}}) {
    SCOPED_TRACE(c.set);
    vxtest::WriteBytes(Root() / "VidezirUviziziv" / "P.pst", std::string("[VidezirUviziziv]\r\nSet=") + c.set + "\r\n");
    CForensicClipperFilter f;
    ASSERT_EQ(f.LoadPreset("P"), 0);
    EXPECT_EQ(f.m_nParam[1], c.p1);
    EXPECT_EQ(f.m_nParam[4], c.p4);
    EXPECT_EQ(f.m_nParam[10], c.p10);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Noise(0.5, 20000, 1, 2), 1, 8000, 4096);
    ASSERT_TRUE(run.Ok());
    for (int32_t v : run.output) ASSERT_TRUE(v >= -8388608 && v <= kFullScale);
  }
  CForensicClipperFilter f;
  EXPECT_EQ(f.LoadPreset("Absent"), 1);
  EXPECT_EQ(f.m_nParam[0], -330);
}

}  // namespace
