// VI Zederorad: the chain against its three stages run by hand, the preset file of three sections
// with the older "Multifilter" form, hostile presets, and the wizard's and graph's pure functions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filters/effects/CompressorFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/SpectralFilter.h"
#include "forensics/ViZederoradFilter.h"
#include "platform/PrivateProfile.h"
#include "support/Fixtures.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

// Walks all 40 answer pairs through MakePrefix, ParsePrefix and Description. The letter counts the
// type from A, the digit is the problem.
TEST(ViZederoradPrefix, EveryAnswerPairAndItsDescription) {
  const char* problems[] = {"", " Hissy or Siblant Noise", " Low Freq Rumbling", " Muffled or Muted",
                            " Power Line Hum", " Buzz", " Steady Tones", " Variable Tones"};
  const char* types[] = {"Single Talker", "Multiple Talkers", "Telephone or Radio", "Background Sounds",
                         "Binarual Recording"};
  for (int t = 0; t < 5; ++t) {
    for (int p = 0; p < 8; ++p) {
      const std::string prefix = viz::MakePrefix(t, p);
      // The last type takes no problem: whatever was chosen is stored as 0, so type 4 with problem
      // 5 gives "~E0_".
      const int expectedProblem = t == 4 ? 0 : p;
      EXPECT_EQ(prefix, std::string("~") + char('A' + t) + char('0' + expectedProblem) + "_");
      int type = -1, problem = -1;
      ASSERT_TRUE(viz::ParsePrefix(prefix, &type, &problem));
      EXPECT_EQ(type, t);
      EXPECT_EQ(problem, expectedProblem);
      EXPECT_EQ(viz::Description(prefix), std::string(types[t]) + problems[expectedProblem]);
    }
  }
  EXPECT_EQ(viz::MakePrefix(1, 5), "~B5_");
  EXPECT_EQ(viz::Description("~B5_"), "Multiple Talkers Buzz");
  // In turn: empty, a letter past E, a digit past 7, no tilde, a lower-case letter, and text after
  // the underscore. The output pointers may be null.
  for (const char* bad : {"", "~F1_", "~A8_", "A1_x", "~a1_", "~A1_x"}) EXPECT_FALSE(viz::ParsePrefix(bad, nullptr, nullptr)) << bad;
  // Values out of range are held to the nearest valid ones: 9 becomes 4, letter E, and the problem
  // becomes 0.
  EXPECT_EQ(viz::MakePrefix(9, -3), "~E0_");
}

TEST(ViZederoradGraph, SpectrumBinsEqualiserCurveAndLimits) {
  // The display values lie fs / (2 N) apart, as the spectral stage's bins do.
  const std::vector<double> f = viz::SpectrumFrequencies(8192, 44100);
  ASSERT_EQ(f.size(), 8192u);
  // 44100 / 16384 is about 2.69 Hz, the distance between neighbouring points.
  EXPECT_DOUBLE_EQ(f[1], 44100.0 / 16384);
  EXPECT_EQ(viz::SpectrumFrequencies(1 << 30, 44100).size(), 65536u);
  EXPECT_EQ(viz::ClampSpectrumPoints(0), 256);
  // Rounded up to a power of two, although 4096 is nearer to 5000; 0 is raised to the minimum of
  // 256.
  EXPECT_EQ(viz::ClampSpectrumPoints(5000), 8192);
  // A boost of 2 at 1 kHz: about +6 dB at the centre, 0 dB far away.
  const GraphCurve c = viz::EqualiserCurve(8192, 44100, 1000, 2, 0.5);
  double peak = -1e9, low = 0;
  for (size_t i = 0; i < c.x.size(); ++i) {
    ASSERT_TRUE(std::isfinite(c.y[i]));
    peak = std::max(peak, c.y[i]);
    // The points rise in frequency, so low ends as the value of the last point below 50 Hz, far
    // from the 1 kHz centre.
    if (c.x[i] < 50) low = c.y[i];
  }
  EXPECT_NEAR(peak, 20 * std::log10(2.0), 0.05);
  EXPECT_NEAR(low, 0, 0.05);
  EXPECT_DOUBLE_EQ(c.x[0], 10);
  // A point past 0.55 of half the rate gives a flat curve; a dragged point stops at 0.9 of it.
  for (double v : viz::EqualiserCurve(100, 44100, 15000, 4, 0.5).y) EXPECT_NEAR(v, 0, 1e-9);
  // Half the rate is 22050, so a drag to 30000 stops at 19845. The flat limit used above is 0.55 *
  // 22050 = 12127.5, which 15000 exceeds.
  EXPECT_DOUBLE_EQ(viz::LimitEqualiserFrequency(30000, 44100), 0.9 * 22050);
  // A gain of 0 has no finite logarithm, and the other two zeros could end up as divisors; the
  // curve must still be drawable.
  for (double v : viz::EqualiserCurve(100, 8000, 0, 0, 0).y) EXPECT_TRUE(std::isfinite(v));
  int p[11];
  viz::ParamsFromControls(1, -35, 8192, 1234.9, 1.5, 0.5, p);
  // Settings are stored as integers: the frequency loses its fraction, 1234.9 to 1234, the gain is
  // kept in thousandths, 1.5 to 1500, and the last value in hundredths, 0.5 to 50.
  EXPECT_EQ(std::vector<int>(p, p + 11), std::vector<int>({1, -35, 8192, 1234, 1500, 50, 0, 0, 0, 0, 0}));
  // The logarithm of 0 is minus infinity, so an empty bin needs a floor.
  EXPECT_TRUE(std::isfinite(viz::SpectrumDb(0)));
}

TEST(ViZederoradChain, OutputEqualsTheThreeStagesRunByHand) {
  vxtest::TempDir temp;
  const std::vector<int32_t> in = [] {
    std::vector<int32_t> s = vxtest::Tone(700, 0.3, 44100, 60000, 2);
    const std::vector<int32_t> n = vxtest::Noise(0.05, 60000, 2, 3);
    for (size_t i = 0; i < s.size(); ++i) s[i] += n[i];
    return s;
  }();
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(temp / "in.wav", spec, in);

  CViZederoradFilter chain;
  // Both the chain's spectral stage and the separate one below get the same curve points; a
  // different start would make the outputs incomparable.
  chain.SpectralStage().ResetCurvePoints(11, 256);
  chain.SetParams(0, 30, 8192, 1500, 2000, 50, 0, 0, 0, 0, 0);
  ASSERT_EQ(RunFiltersOverWav({&chain}, temp / "in.wav", temp / "chain.wav"), kRunDone);

  CSpectralFilter spectral;
  spectral.ResetCurvePoints(11, 256);
  CAdaptiveFilter adaptive;
  CCompressorFilter dynamics;
  // Points at the filter's own parameters, so SetParams hands the defaults back and replaces just
  // the fifth with 30, the chain's second parameter.
  int* d = dynamics.m_nParam;
  dynamics.SetParams(d[0], d[1], d[2], d[3], 30, d[5], d[6], d[7], d[8], d[9], d[10]);
  // The chain's 1500, 2000 and 50 in real units: 1500 Hz, a gain of 2.0 and 0.5.
  dynamics.SetOutputEq(true, 1500, 2.0, 0.5);
  ASSERT_EQ(RunFiltersOverWav({&spectral, &adaptive, &dynamics}, temp / "in.wav", temp / "hand.wav"), kRunDone);

  const std::vector<int32_t> a = vxtest::ReadWavSamples(temp / "chain.wav");
  const std::vector<int32_t> b = vxtest::ReadWavSamples(temp / "hand.wav");
  ASSERT_EQ(a.size(), in.size());
  ASSERT_EQ(b.size(), in.size());
  size_t differ = 0;
  // Counts differing values, so that one number is reported rather than one failure for each of
  // the 120000 samples. Equality is exact, with no tolerance.
  for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  EXPECT_EQ(differ, 0u);
  // Guards against a chain and stages that all pass the input through, which would agree just as
  // well.
  EXPECT_NE(a, in);
}

class ViZederoradPresets : public vxtest::PresetTest {
 protected:
  // Puts raw preset text where the filter looks for it, which allows contents that SavePreset
  // would not produce.
  void Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(Root() / "ViZederorad");
    vxtest::WriteBytes(Root() / "ViZederorad" / file, text);
  }
};

TEST_F(ViZederoradPresets, ThreeSectionsRoundTripUnderTheirPrefix) {
  CViZederoradFilter a;
  a.m_strPrefix = "~B5_";
  a.SpectralStage().SetParams(20, 100, 100, 3, 0, 0, 0, 0, 0, 0, 0);
  a.AdaptiveStage().SetParams(400, 0, 1, 256, 0, 0, 0, 0, -900, 0, 0);
  int* d = a.DynamicsStage().m_nParam;
  // Changes one dynamics setting, the fifth; it must come back below as the chain's own second
  // parameter.
  a.DynamicsStage().SetParams(d[0], d[1], d[2], d[3], -45, d[5], d[6], d[7], d[8], d[9], d[10]);
  // The results have opposite senses: SavePreset returns 1 when it has written, LoadPreset returns
  // 0 when it has loaded.
  ASSERT_EQ(a.SavePreset("Mine"), 1);
  const auto file = Root() / "ViZederorad" / "~B5_Mine.pst";
  ASSERT_TRUE(std::filesystem::exists(file));
  for (const char* section : {"ViZederorad", "Spectral_1", "Adaptive_2", "Dynamics_3"})
    EXPECT_FALSE(platform::GetPrivateProfileString(section, "Set", "", file).empty()) << section;
  // The stages' own stores are theirs again.
  EXPECT_EQ(a.SpectralStage().m_strSection, "Spectral");

  CViZederoradFilter b;
  b.m_strPrefix = "~B5_";
  ASSERT_EQ(b.LoadPreset("Mine"), 0);
  EXPECT_EQ(b.StageChoice(), 0);
  EXPECT_EQ(b.SpectralStage().m_nParam[3], 3);
  // The chain's parameter is filled from the spectral section: size index 3 is shown as 2048
  // points.
  EXPECT_EQ(b.m_nParam[2], 1 << 11);
  EXPECT_EQ(b.AdaptiveStage().m_nParam[0], 400);
  EXPECT_EQ(b.m_nParam[1], -45);
  // Under another prefix the preset is not there, and nothing changes.
  CViZederoradFilter c;
  c.m_strPrefix = "~A1_";
  EXPECT_EQ(c.LoadPreset("Mine"), 1);
  // 60 is the value a new filter starts with; the failed load must not have put -45 there.
  EXPECT_EQ(c.m_nParam[1], 60);
}

TEST_F(ViZederoradPresets, OlderMultifilterPresetsAndHostileValues) {
  struct Case {
    const char* text;
    int choice;
  };
  // The first two differ only in the second number, 30 against 8, and that alone changes the stage
  // choice in the older form. In the newer section the first number is the choice itself.
  for (const Case k : {Case{"[Multifilter]\r\nSet=36,30,25,0,0\r\n", 0}, Case{"[Multifilter]\r\nSet=36,8,25,0,0\r\n", 1},
                       Case{"[ViZederorad]\r\nSet=1,60,1,0,0\r\n", 1}}) {
    SCOPED_TRACE(k.text);
    Write("~A1_Old.pst", k.text);
    CViZederoradFilter f;
    ASSERT_EQ(f.LoadPreset("Old"), 0);
    EXPECT_EQ(f.StageChoice(), k.choice);
  }
  Write("~A1_None.pst", "[Other]\r\nSet=1,2,3\r\n");
  CViZederoradFilter f;
  EXPECT_EQ(f.LoadPreset("None"), 1);
  // The file exists but has no section the filter knows, so the load fails and the first parameter
  // keeps its initial 10.
  EXPECT_EQ(f.m_nParam[0], 10);
  // A spectral section asking for an FFT size index of 40 is held to the largest size.
  Write("~A1_Huge.pst", "[ViZederorad]\r\nSet=0,60,1,0,0\r\n[Spectral_1]\r\nSet=20,100,100,40,0,0,0,0,0,0,0\r\n");
  ASSERT_EQ(f.LoadPreset("Huge"), 0);
  EXPECT_GE(f.m_nParam[2], 256);
  EXPECT_LE(f.m_nParam[2], 65536);
  EXPECT_LE(f.SpectralStage().m_nParam[3], CSpectralFilter::kMaxSizeIndex);
  // A name that would leave the folder is not written.
  EXPECT_EQ(f.SavePreset("../../escape"), 0);
  EXPECT_FALSE(std::filesystem::exists(Root() / "escape.pst"));
  EXPECT_FALSE(std::filesystem::exists(Root().parent_path() / "escape.pst"));
}

}  // namespace
