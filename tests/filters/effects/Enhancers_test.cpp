// The multiband enhancer and the EZ enhancer, measured on generated signals: the fixed-mode bands
// sum back to the input times drive and output gain, the variable mode's summed ripple, the gain
// laws of the three modes, the mono detector's half level, the crossover rules, no DC lifted out
// of silence, the presets (crossovers, the EZ enhancer's three sections) and the EZ enhancer being
// exactly its two stages in series.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/EnhancerFilter.h"
#include "filters/effects/EzEnhanceFilter.h"
#include "filters/effects/TubeFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

vxtest::FilterRun RunOver(CVxFilter& f, const std::vector<int32_t>& x, int channels, int rate = 44100,
                          int block = 4096) {
  vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, block);
  EXPECT_TRUE(run.Ok()) << run.result;
  EXPECT_EQ(run.output.size(), x.size());
  return run;
}

// RMS in dB of the last quarter of a run (the detectors have settled).
double TailDb(const std::vector<int32_t>& y) {
  std::vector<int32_t> tail(y.end() - static_cast<long>(y.size() / 4), y.end());
  return 20 * std::log10(vxtest::Rms(tail) / vxtest::kFullScale + 1e-12);
}

double ToneGainDb(CEnhancerFilter& f, double freq, double amplitude, int channels = 1, int rate = 44100) {
  const std::vector<int32_t> x = vxtest::Tone(freq, amplitude, rate, rate, channels);
  return TailDb(RunOver(f, x, channels, rate).output) - TailDb(x);
}

}  // namespace

TEST(Enhancer, FixedBandsAtUnityGainSumToTheInputTimesDriveAndOutputGain) {
  // Ratio 1:1 makes every band gain 1: the four fixed bands are complementary, so the output is
  // the input times the drive (1 + (15 + 5) / 100) and the output gain (-6 dB), and the offset
  // that keeps the sections off denormals leaves no DC behind.
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    CEnhancerFilter f;
    Params(f, {-300, -300, -300, -300, 10, 100, 50, -60, 0, 0, 15});
    std::vector<int32_t> x = vxtest::Noise(0.3, 20000, channels, 4);
    const std::vector<int32_t> tone = vxtest::Tone(3000, 0.2, 44100, 20000, channels);
    for (size_t i = 0; i < x.size(); ++i) x[i] += tone[i];
    const vxtest::FilterRun run = RunOver(f, x, channels);
    const double factor = 1.2 * std::pow(10.0, -60 / 200.0);
    double worst = 0;
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(run.output[i] - x[i] * factor));
    EXPECT_LE(worst, 1.0);
  }
}

TEST(Enhancer, VariableModeSumsWithinItsStatedRipple) {
  // Variable mode splits with third-order low-passes after the high-passes: not complementary.
  // At unity band gains its summed response stays within a few dB of flat (stated in the note).
  double lo = 0, hi = -100;
  std::printf("variable-mode summed response (dB):");
  for (double f : {40.0, 125.0, 300.0, 600.0, 900.0, 1500.0, 2000.0, 3000.0, 4500.0, 6000.0, 9000.0, 15000.0}) {
    CEnhancerFilter e;
    Params(e, {0, 0, 0, 0, 10, 100, 50, 0, 0, 1, -5});
    const double g = ToneGainDb(e, f, 0.3);
    std::printf(" %g Hz %.2f,", f, g);
    lo = std::min(lo, g), hi = std::max(hi, g);
  }
  std::printf("\n");
  EXPECT_GT(lo, -5.0);
  EXPECT_LT(hi, 0.5);
}

TEST(Enhancer, EachModeFollowsItsGainLaw) {
  // Above threshold the band's envelope follows the tone, so a tone 10 dB louder comes out
  // 10 x (1 + e) dB louder in compressor and ALC mode and 10 x (1 - e) dB in expander mode, with
  // e = 10 / ratio - 1. Below threshold compressor and expander leave the band alone and ALC lifts
  // it by the same law.
  struct Case {
    const char* what;
    int mode, ratio, threshold;
    double quiet, expectedRise;
  };
  const Case cases[] = {
      {"compressor 5:1", 0, 50, -400, 0.1, 2.0},          {"expander 2:1", 1, 20, -500, 0.03, 15.0},
      {"ALC 4:1 below threshold", 2, 40, 0, 0.02, 2.5},   {"compressor below threshold", 0, 50, 0, 0.02, 10.0},
      {"expander below threshold", 1, 20, 0, 0.02, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto gain = [&](double amplitude) {
      // Wide variable bands around the tone, so that only its own band carries it.
      CEnhancerFilter f;
      Params(f, {c.threshold, c.threshold, c.threshold, c.threshold, c.ratio, 20, 30, 0, c.mode, 1, -5});
      double fc[3] = {100, 500, 15000};
      f.SetCurve(fc, nullptr, nullptr, nullptr, 3);
      return ToneGainDb(f, 2700, amplitude) + 20 * std::log10(amplitude);
    };
    EXPECT_NEAR(gain(c.quiet * std::sqrt(10.0)) - gain(c.quiet), c.expectedRise, 0.3);
  }
}

TEST(Enhancer, MonoDetectorsSeeHalfTheLevelOfStereoOnes) {
  // The same tone in both channels reaches the stereo detector at the level a mono tone twice as
  // loud gives the mono detector, so their band gains agree.
  CEnhancerFilter mono, stereo;
  Params(mono, {-200, -200, -200, -200, 40, 20, 30, 0, 0, 0, -5});
  Params(stereo, {-200, -200, -200, -200, 40, 20, 30, 0, 0, 0, -5});
  RunOver(mono, vxtest::Tone(1500, 0.6, 44100, 22050, 1), 1);
  RunOver(stereo, vxtest::Tone(1500, 0.3, 44100, 22050, 2), 2);
  EXPECT_LT(stereo.BandGain(2), 0.9);
  EXPECT_NEAR(mono.BandGain(2), stereo.BandGain(2), 0.002);
  EXPECT_NEAR(mono.Envelope(2), stereo.Envelope(2), 0.002);
}

TEST(Enhancer, AlcLiftsNoDcOutOfDigitalSilence) {
  // ALC lifts quiet bands without limit; after a tone the file falls to digital silence, which
  // must stay silence (the sections' offset is not lifted into a DC level).
  for (int channels : {1, 2}) {
    CEnhancerFilter f;
    Params(f, {-200, -200, -200, -200, 300, 20, 20, 0, 2, 0, 0});
    std::vector<int32_t> x = vxtest::Tone(200, 0.2, 44100, 10000, channels);
    x.resize(x.size() + 44100 * channels, 0);
    const vxtest::FilterRun run = RunOver(f, x, channels);
    int32_t peak = 0;
    for (size_t i = run.output.size() - 22050 * channels; i < run.output.size(); ++i)
      peak = std::max(peak, std::abs(run.output[i]));
    EXPECT_LE(peak, 1) << channels;
  }
}

TEST(Enhancer, CrossoversFollowTheModeAndStayBelowHalfTheRate) {
  struct Case {
    const char* what;
    int rate, variable;
    double fc[3];
    double expected[3];
  };
  const Case cases[] = {
      {"fixed mode ignores the user's", 44100, 0, {200, 1000, 6000}, {125, 900, 4500}},
      {"variable mode keeps them", 44100, 1, {200, 1000, 6000}, {200, 1000, 6000}},
      {"variable at 8 kHz", 8000, 1, {125, 900, 4500}, {125, 900, 3600}},
      {"fixed at 8 kHz", 8000, 0, {200, 1000, 6000}, {125, 900, 3600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEnhancerFilter f;
    Params(f, {-200, -200, -200, -200, 30, 20, 30, 0, 0, c.variable, 0});
    double fc[3] = {c.fc[0], c.fc[1], c.fc[2]};
    f.SetCurve(fc, nullptr, nullptr, nullptr, 3);
    const vxtest::FilterRun run = RunOver(f, vxtest::Noise(0.3, 8000, 1, 2), 1, c.rate);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(f.Crossovers()[static_cast<size_t>(i)], c.expected[i]) << i;
    for (int32_t v : run.output) ASSERT_LT(std::abs(v), 8388607);
  }
  // Five values change nothing; the graph's top goes back to 22000 once read.
  CEnhancerFilter f;
  double five[5] = {300, 1200, 5000, 18000, 1};
  f.SetCurve(five, nullptr, nullptr, nullptr, 5);
  double four[4] = {300, 1200, 5000, 18000};
  double got[4] = {};
  int count = 0;
  f.GetCurve(got, nullptr, nullptr, nullptr, &count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(got[0], 125);
  EXPECT_EQ(got[2], 4500);
  f.SetCurve(four, nullptr, nullptr, nullptr, 4);
  f.GetCurve(got, nullptr, nullptr, nullptr, &count);
  EXPECT_EQ(got[3], 18000);
  f.GetCurve(got, nullptr, nullptr, nullptr, &count);
  EXPECT_EQ(got[3], 22000);
  EXPECT_EQ(got[1], 1200);
}

TEST(Enhancer, AConstructedFilterAndARatioOfZeroRunFinite) {
  const std::vector<int32_t> x = vxtest::Tone(440, 0.5, 44100, 20000, 2);
  CEnhancerFilter fresh;
  const vxtest::FilterRun a = RunOver(fresh, x, 2);
  EXPECT_GT(vxtest::Rms(a.output), 0.3 * vxtest::kFullScale);
  CEnhancerFilter zero;
  Params(zero, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0});
  EXPECT_EQ(zero.m_nParam[4], 10);
  EXPECT_GE(zero.m_nParam[6], 1);
  const vxtest::FilterRun b = RunOver(zero, x, 2);
  EXPECT_GT(vxtest::Rms(b.output), 0.3 * vxtest::kFullScale);
}

TEST(EzEnhance, IsTheDynamicsStageThenTheValveStage) {
  // The composite's output equals the two stages run one after the other with the mapping of its
  // controls, at any block size (the link keeps the valve's history across blocks).
  const std::vector<int32_t> x = [] {
    std::vector<int32_t> v = vxtest::Tone(220, 0.15, 44100, 30000, 2);
    const std::vector<int32_t> n = vxtest::Noise(0.05, 30000, 2, 8);
    for (size_t i = 0; i < v.size(); ++i) v[i] += n[i];
    return v;
  }();
  const std::vector<int> controls = {40, 30, 150, -100, 250};
  CEnhancerFilter enhancer;
  Params(enhancer, {40, 30, 150, -100, 250, 0, 0, 0, 0, 1, 30});
  CTubeFilter tube;
  Params(tube, {40, 30, 150, -100, 250, 0, 150, -100, 250});
  const vxtest::FilterRun first = RunOver(enhancer, x, 2);
  const vxtest::FilterRun expected = RunOver(tube, first.output, 2);
  for (int block : {1, 700, 4096, 40000}) {
    SCOPED_TRACE(block);
    CEzEnhanceFilter ez;
    Params(ez, controls);
    EXPECT_EQ(ez.EnhancerStage().m_nParam[9], 1);
    const vxtest::FilterRun run = RunOver(ez, x, 2, 44100, block);
    EXPECT_TRUE(run.output == expected.output);
  }
}

class EnhancerPresets : public vxtest::PresetTest {};

TEST_F(EnhancerPresets, CrossoversTravelUnderFreqsAndADamagedListLoadsNothing) {
  const std::filesystem::path folder = Root() / "PunchAndCrunch";
  std::filesystem::create_directories(folder);
  CEnhancerFilter f;
  Params(f, {-100, -150, -200, -250, 40, 100, 50, 20, 1, 1, 0});
  double fc[3] = {200, 1000, 6000};
  f.SetCurve(fc, nullptr, nullptr, nullptr, 3);
  ASSERT_EQ(f.SavePreset("Mine"), 1);
  EXPECT_EQ(vxtest::ReadBytes(folder / "Mine.pst"),
            "[PunchAndCrunch]\r\nSet=-100,-150,-200,-250,40,100,50,20,1,1,0\r\nFreqs=200,1000,6000,\r\n");

  CEnhancerFilter g;
  ASSERT_EQ(g.LoadPreset("Mine"), 0);
  EXPECT_EQ(g.m_nParam[8], 1);
  EXPECT_EQ(g.Crossovers()[2], 6000);
  EXPECT_EQ(g.m_bParamsChanged, 1);

  // A preset without "Freqs" (as shipped) loads its values and keeps the crossovers; a damaged
  // list or a missing file changes nothing.
  vxtest::WriteBytes(folder / "Plain.pst", "[PunchAndCrunch]\r\nSet=-200,-200,-200,-200,30,100,50,30,0,0,0\r\n");
  vxtest::WriteBytes(folder / "Bad.pst", "[PunchAndCrunch]\r\nSet=5,5,5,5,5,5,5,5,2,0,0\r\nFreqs=300,oops\r\n");
  ASSERT_EQ(g.LoadPreset("Plain"), 0);
  EXPECT_EQ(g.m_nParam[7], 30);
  EXPECT_EQ(g.Crossovers()[0], 200);
  EXPECT_EQ(g.LoadPreset("Bad"), 1);
  EXPECT_EQ(g.LoadPreset("Missing"), 1);
  EXPECT_EQ(g.m_nParam[7], 30);
  EXPECT_EQ(g.m_nParam[8], 0);
  EXPECT_EQ(g.Crossovers()[0], 200);
}

TEST_F(EnhancerPresets, TheEzPresetHoldsItsThreeSectionsInOrderAndLoadsBack) {
  CEzEnhanceFilter ez;
  Params(ez, {35, -20, 120, -300, 400});
  double fc[3] = {150, 1100, 5000};
  ez.EnhancerStage().SetCurve(fc, nullptr, nullptr, nullptr, 3);
  ASSERT_EQ(ez.SavePreset("Warm"), 1);
  const std::string text = vxtest::ReadBytes(Root() / "EzEnhance" / "Warm.pst");
  const size_t tube = text.find("[VirtualValve_2]\r\nSet=35,0,100,1,400,0,120,-300,400,0,0\r\n");
  const size_t enhancer =
      text.find("[PunchAndCrunch_1]\r\nSet=35,-20,120,-300,400,0,1,0,0,1,-20\r\nFreqs=150,1100,5000,\r\n");
  const size_t own = text.find("[EzEnhance]\r\nSet=35,-20,120,-300,400,0,0,0,0,0,0\r\n");
  EXPECT_EQ(tube, 0u) << text;
  EXPECT_NE(enhancer, std::string::npos) << text;
  EXPECT_NE(own, std::string::npos) << text;
  EXPECT_LT(enhancer, own);

  CEzEnhanceFilter back;
  ASSERT_EQ(back.LoadPreset("Warm"), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.m_nParam[i], ez.m_nParam[i]) << i;
  EXPECT_EQ(back.EnhancerStage().Crossovers()[1], 1100);
  for (int i = 0; i < kPresetParamCount; ++i) {
    EXPECT_EQ(back.TubeStage().m_nParam[i], ez.TubeStage().m_nParam[i]) << i;
    EXPECT_EQ(back.EnhancerStage().m_nParam[i], ez.EnhancerStage().m_nParam[i]) << i;
  }
  // A file without the valve's section loads nothing.
  vxtest::WriteBytes(Root() / "EzEnhance" / "Half.pst",
                     "[PunchAndCrunch_1]\r\nSet=1,2,3,4,50,6,7,8,0,1,9\r\nFreqs=100,800,4000,\r\n");
  EXPECT_EQ(back.LoadPreset("Half"), 1);
  EXPECT_EQ(back.m_nParam[0], 35);
  EXPECT_EQ(back.EnhancerStage().m_nParam[10], -20);
  EXPECT_EQ(back.EnhancerStage().Crossovers()[1], 1100);
  // Inside a chain's preset file the stages' sections are led by the composite's own section, so
  // a Virtual Valve at node 2 of the same chain keeps its own.
  back.m_strSection = "EzEnhance_1";
  EXPECT_EQ(back.StageSection(back.TubeStage(), 2), "EzEnhance_1_VirtualValve_2");
}

TEST(Enhancer, TheBandMetersCarryGainsAndEnvelopesByValue) {
  // With the live display on, the first block posts the four band gains and envelopes (a copy:
  // the dialog may read it after the filter is gone); without a live display nothing is posted.
  for (int live : {1, 0}) {
    vxtest::EffectDialog dialog;
    CEnhancerFilter f;
    Params(f, {-300, -300, -300, -300, 40, 20, 30, 0, 0, 0, 0});
    f.AttachDialog(&dialog);
    f.m_bLiveDisplay = live;
    RunOver(f, vxtest::Tone(2000, 0.5, 44100, 4096, 1), 1);
    std::vector<const FilterBandLevelsPayload*> posts;
    for (const auto& post : dialog.posts)
      if (post.msg == WM_FILTER_BANDLEVELS) posts.push_back(post.PayloadAs<FilterBandLevelsPayload>());
    if (!live) {
      EXPECT_TRUE(posts.empty());
      continue;
    }
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_NE(posts[0], nullptr);
    EXPECT_LT(posts[0]->levels[2], 1.0);
    EXPECT_EQ(posts[0]->levels[2], f.BandGain(2));
    EXPECT_EQ(posts[0]->levels[7], f.Envelope(2));
    f.AttachDialog(nullptr);
  }
}
