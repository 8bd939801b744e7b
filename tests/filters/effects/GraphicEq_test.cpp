// The graphic equalisers, measured: the 10-band's centre gains at full boost and cut, the cascaded
// equalisers' set gain at a band centre and flat ends, band counts by rate, every band's own gain
// at its centre and the bands a rate cannot hold, sox's equalizer as the judge of a whole cascade,
// the clip reports, and the presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/Eq20Filter.h"
#include "filters/effects/Eq30Filter.h"
#include "filters/effects/EqFilter.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "platform/Globals.h"
#include "platform/PrivateProfile.h"
#include "support/FilterResponse.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using vxtest::MeasureImpulseResponse;

void SetSliders(CEqFilter& f, int band, int position, int master = 50) {
  int p[11] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, master};
  if (band >= 0) p[band] = position;
  f.SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

// Tenths of a dB for every band and the master, through the curve.
void SetTenths(CCascadeEqFilter& f, const std::vector<double>& tenths) {
  std::vector<double> v = tenths;
  v.resize(static_cast<size_t>(f.Bands()) + 1, 0.0);
  f.SetCurve(v.data(), nullptr, nullptr, nullptr, static_cast<int>(v.size()));
}

TEST(GraphicEq, FullBoostAndCutGiveTheirGainAtTheBandCentre) {
  struct Case {
    int band;
    int slider;
    double db;  // 20 log10(1 + weight): 3.0 and 0.2
  } cases[] = {{0, 0, 9.5424}, {4, 0, 9.5424}, {7, 100, -13.9794}, {9, 100, -13.9794}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "band " << c.band << " slider " << c.slider);
    CEqFilter f;
    SetSliders(f, c.band, c.slider);
    const auto r = MeasureImpulseResponse(f, 44100);
    ASSERT_TRUE(r.ok);
    const double centre = 31.25 * std::pow(2.0, c.band);
    EXPECT_NEAR(r.Db(centre), c.db, 0.05);
  }
}

TEST(GraphicEq, FlatSlidersAndTheMasterSlider) {
  CEqFilter flat;
  const std::vector<int32_t> input = vxtest::Noise(0.3, 8000, 2, 4);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(flat, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(run.output[i], input[i], 1) << i;

  CEqFilter loud;
  SetSliders(loud, -1, 50, 0);  // master +10 dB
  EXPECT_NEAR(loud.MasterGain(), std::sqrt(10.0), 1e-12);
  const auto r = MeasureImpulseResponse(loud, 44100, 65536, 1, 0.05);
  EXPECT_NEAR(r.Db(1000), 10.0, 0.02);
}

TEST(GraphicEq, BandCountsByRate) {
  struct Case {
    int rate, ten, twenty, thirty;
  } cases[] = {{48000, 10, 20, 30}, {44100, 10, 20, 30}, {32000, 9, 19, 28}, {22050, 9, 18, 25},
               {16000, 8, 17, 24},  {11025, 8, 16, 23},  {8000, 8, 16, 23}};
  CEq20Filter eq20;
  CEq30Filter eq30;
  for (const Case& c : cases) {
    EXPECT_EQ(CEqFilter::ActiveBandsFor(c.rate), c.ten) << c.rate;
    EXPECT_EQ(eq20.ActiveBandsFor(c.rate), c.twenty) << c.rate;
    EXPECT_EQ(eq30.ActiveBandsFor(c.rate), c.thirty) << c.rate;
  }
}

TEST(CascadeEq, ABandHasItsSetGainAtItsCentreAndNoneAtTheEnds) {
  struct Case {
    int bands, band;
    double centre, tenths;
  } cases[] = {{20, 2, 42.43, 60}, {20, 11, 1000, -120}, {30, 4, 62, 90}, {30, 17, 1300, -60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bands << " bands, band " << c.band);
    std::unique_ptr<CCascadeEqFilter> f;
    if (c.bands == 20)
      f = std::make_unique<CEq20Filter>();
    else
      f = std::make_unique<CEq30Filter>();
    std::vector<double> tenths(static_cast<size_t>(c.bands), 0.0);
    tenths[static_cast<size_t>(c.band)] = c.tenths;
    SetTenths(*f, tenths);
    const auto r = MeasureImpulseResponse(*f, 44100, 262144, 1, 0.1);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.Db(c.centre), c.tenths / 10, 0.05);
    // The ends as steady signals (an impulse's long low tail is lost to truncation).
    EXPECT_NEAR(vxtest::MeasureToneGainDb(*f, 0.0, 44100), 0.0, 0.01);
    EXPECT_NEAR(vxtest::MeasureToneGainDb(*f, 22050.0, 44100), 0.0, 0.01);
  }
}

// Every band of every equaliser set alone, a sine at its centre run through the block loop: the
// band changes its own centre by the gain it was set to, the top bands near half the rate included.
// (Bands the rate cannot hold are left flat and named by the dialogs; at these rates there are none.)
TEST(EqualiserBands, EveryBandMovesItsOwnCentreByItsGainAt44100And48000) {
  constexpr double kLevel = 0.05;  // of full scale: +12 dB stays clear of clipping
  // Long enough for the narrow low bands to settle before the second half is measured.
  auto gainAt = [&](CVxFilter& f, double hz, int rate) {
    return vxtest::MeasureToneGainDb(f, hz, rate, hz < 200 ? 65536 : 16384, 1, kLevel);
  };
  // Parametric peaking points: the default layout and one crowded towards the top. The last point,
  // the first-order high shelf, is cornered at 2500 Hz so that its gain is reached well below half
  // the rate, where it is measured.
  const std::vector<std::vector<double>> parametricLayouts = {
      {20, 40, 80, 160, 320, 640, 1280, 2560, 5120, 2500},
      {1000, 4000, 8000, 12000, 16000, 18000, 20000, 21000, 21600, 2500}};
  for (int rate : {44100, 48000}) {
    SCOPED_TRACE(::testing::Message() << rate << " Hz");
    for (int band = 0; band < 10; ++band) {
      const int slider = band % 2 ? 100 : 0;
      CEqFilter f;
      SetSliders(f, band, slider);
      EXPECT_NEAR(gainAt(f, CEqFilter::Centre(band), rate), 20 * std::log10(1 + f.BandWeight(band)), 1.0)
          << "10 bands, band " << band;
    }
    CEq20Filter eq20;
    CEq30Filter eq30;
    for (CCascadeEqFilter* f : {static_cast<CCascadeEqFilter*>(&eq20), static_cast<CCascadeEqFilter*>(&eq30)})
      for (int band = 0; band < f->Bands(); ++band) {
        ASSERT_TRUE(f->HoldsBand(band, rate)) << f->Bands() << " bands, band " << band;
        const double tenths = band % 2 ? -120 : 120;
        std::vector<double> curve(static_cast<size_t>(f->Bands()), 0.0);
        curve[static_cast<size_t>(band)] = tenths;
        SetTenths(*f, curve);
        const double got = gainAt(*f, f->Centre(band), rate);
        EXPECT_NEAR(got, tenths / 10, 1.0) << f->Bands() << " bands, band " << band << " at " << f->Centre(band);
        if (f->Centre(band) == 20000 && rate == 44100)
          std::printf("30 bands: the 20 kHz band set to %+.1f dB gives %+.2f dB at 44.1 kHz\n", tenths / 10, got);
      }
    for (const std::vector<double>& layout : parametricLayouts)
      for (int point = 0; point < 10; ++point) {
        std::array<double, 11> widths, gains, freqs;
        widths.fill(1.0);
        gains.fill(1.0);
        std::copy(layout.begin(), layout.end(), freqs.begin());
        freqs[10] = 1000;
        const double db = point % 2 ? -12.0 : 12.0;
        gains[static_cast<size_t>(point)] = std::pow(10.0, db / 20);
        CParametricFilter f;
        f.SetCurve(widths.data(), gains.data(), freqs.data(), nullptr, 10);
        const double at = point == 9 ? 0.45 * rate : freqs[static_cast<size_t>(point)];
        EXPECT_NEAR(gainAt(f, at, rate), db, 1.0) << "parametric point " << point << " at " << at;
      }
  }
}

// Below the rates the equalisers are made for, the bands a rate cannot hold are left flat and
// said to be so; the others still act.
TEST(EqualiserBands, BandsTheRateCannotHoldAreFlat) {
  CEq20Filter eq20;
  CEq30Filter eq30;
  // At 8000 Hz the 4 kHz band lies above 0.49 of the rate although the band counts keep it.
  EXPECT_FALSE(eq20.HoldsBand(15, 8000));
  EXPECT_FALSE(eq30.HoldsBand(22, 8000));
  EXPECT_TRUE(eq30.HoldsBand(21, 8000));
  EXPECT_FALSE(eq30.HoldsBand(25, 22050));  // dropped by the band count
  std::vector<double> tenths(30, 0.0);
  tenths[22] = 120;
  SetTenths(eq30, tenths);
  EXPECT_NEAR(vxtest::MeasureToneGainDb(eq30, 3900, 8000, 32768, 1, 0.05), 0.0, 0.01);
  tenths[22] = 0;
  tenths[21] = 120;  // 3150 Hz
  SetTenths(eq30, tenths);
  EXPECT_NEAR(vxtest::MeasureToneGainDb(eq30, 3150, 8000, 32768, 1, 0.05), 12.0, 0.1);
}

TEST(CascadeEq, CurveRoundTripsInTenthsOfADecibel) {
  CEq20Filter f;
  std::vector<double> tenths(21);
  for (int i = 0; i < 21; ++i) tenths[i] = -100 + 10 * i + 0.7;  // a preset's fraction is kept
  SetTenths(f, tenths);
  std::vector<double> back(21, 0.0);
  int count = 0;
  f.GetCurve(back.data(), nullptr, nullptr, nullptr, &count);
  EXPECT_EQ(count, 21);
  for (int i = 0; i < 21; ++i) EXPECT_NEAR(back[i], tenths[i], 1e-9) << i;
  // Hostile curve values stay inside +-100 dB and never become NaN.
  double hostile[21];
  for (double& v : hostile) v = std::nan("");
  hostile[0] = 1e300;
  f.SetCurve(hostile, nullptr, nullptr, nullptr, 21);
  EXPECT_NEAR(f.Gain(0), 1e5, 1);
  EXPECT_EQ(f.Gain(1), 1.0);
}

// sox's equalizer is the same peaking section (bandwidth in octaves): a whole 20-band cascade
// gives sox's output to within the rounding of the two programs.
TEST(CascadeEq, TwentyBandsMatchSoxEqualizers) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  vxtest::TempDir dir;
  const double kCentres[20] = {22.3, 32.25, 42.43, 62.5, 88.4, 125,  176.77, 250,  353.54, 500,
                               707,  1000,  1414,  2000, 2828, 4000, 5656.5, 8000, 11313,  16000};
  std::vector<double> tenths(20);
  for (int i = 0; i < 20; ++i) tenths[i] = (i % 2 ? -1 : 1) * (20 + 5 * i);
  CEq20Filter f;
  SetTenths(f, tenths);
  const std::vector<int32_t> input = vxtest::Noise(0.1, 44100, 2, 21);
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(dir / "in.wav", spec, input);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  std::vector<std::string> argv = {"sox", "-D", (dir / "in.wav").string(), "-b", "24", (dir / "sox.wav").string()};
  for (int i = 0; i < 20; ++i) {
    char width[16], gain[16];
    std::snprintf(width, sizeof width, "%go", 0.5);
    std::snprintf(gain, sizeof gain, "%g", tenths[i] / 10);
    argv.insert(argv.end(), {"equalizer", std::to_string(kCentres[i]), width, gain});
  }
  ASSERT_EQ(vxtest::RunTool(argv), 0);
  const std::vector<int32_t> sox = vxtest::ReadWavSamples(dir / "sox.wav");
  ASSERT_EQ(sox.size(), run.output.size());
  int64_t worst = 0;
  for (size_t i = 0; i < sox.size(); ++i) worst = std::max<int64_t>(worst, std::llabs(int64_t{sox[i]} - run.output[i]));
  EXPECT_LE(worst, 4) << "largest difference from sox in 24-bit steps";
}

class EqReports : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetRunState(); }
  vxtest::EffectDialog dialog;
};

TEST_F(EqReports, ClipsAreReportedToTheOwnDialogOnlyWithTheLiveDisplay) {
  // Full boost on a loud low tone clips.
  const std::vector<int32_t> loud = vxtest::Tone(31.25, 0.9, 44100, 8000, 2);
  for (int live : {0, 1}) {
    CEqFilter ten;
    SetSliders(ten, 0, 0);
    ten.AttachDialog(&dialog);
    ten.m_bLiveDisplay = live;
    CEq30Filter thirty;
    std::vector<double> tenths(30, 0.0);
    tenths[0] = 120;
    SetTenths(thirty, tenths);
    thirty.AttachDialog(&dialog);
    thirty.m_bLiveDisplay = live;
    const int ledsBefore = dialog.clipLeds, clipsBefore = dialog.clippings;
    ASSERT_TRUE(vxtest::RunFilterBlocks(ten, loud, 2, 44100, 4096).Ok());
    ASSERT_TRUE(vxtest::RunFilterBlocks(thirty, loud, 2, 44100, 4096).Ok());
    EXPECT_EQ(dialog.clipLeds > ledsBefore, live == 1);
    EXPECT_EQ(dialog.clippings > clipsBefore, live == 1);
  }
}

class EqPresets : public vxtest::PresetTest {
 protected:
  // A hand-written preset file.
  void WritePreset(const std::string& folder, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(Root() / folder);
    vxtest::WriteBytes(Root() / folder / (name + ".pst"), text);
  }
};

TEST_F(EqPresets, TenBandSetValuesComeBackFromTheWeights) {
  CEqFilter f;
  SetSliders(f, 3, 0, 70);
  ASSERT_EQ(f.SavePreset("Mine"), 1);
  EXPECT_EQ(platform::GetPrivateProfileString("GraphicEq", "Set", "", Root() / "GraphicEq" / "Mine.pst"),
            "50,50,50,0,50,50,50,50,50,50,70");
  CEqFilter g;
  ASSERT_EQ(g.LoadPreset("Mine"), 0);
  EXPECT_DOUBLE_EQ(g.BandWeight(3), 2.0);
  EXPECT_NEAR(g.MasterGain(), std::pow(10.0, -0.2), 1e-12);
  EXPECT_EQ(g.LoadPreset("Absent"), 1);
}

TEST_F(EqPresets, AmpListsAreWrittenWithACommaAfterEveryValue) {
  CEq20Filter f;
  std::vector<double> tenths(21, 0.0);
  tenths[0] = 60;
  tenths[20] = -60;
  SetTenths(f, tenths);
  ASSERT_EQ(f.SavePreset("Six"), 1);
  const std::string expected = "[GraphicEQ20]\r\nAmp=1.99526,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0.501187,\r\n";
  EXPECT_EQ(vxtest::ReadBytes(Root() / "GraphicEQ20" / "Six.pst"), expected);
  // A hand-written file in the same form loads; blanks around the commas are allowed.
  WritePreset("GraphicEQ30", "Hand",
              "[GraphicEQ30]\r\nAmp=2, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,0.5,4,\r\n");
  CEq30Filter g;
  ASSERT_EQ(g.LoadPreset("Hand"), 0);
  EXPECT_EQ(g.Gain(0), 2.0);
  EXPECT_EQ(g.Gain(29), 0.5);
  EXPECT_EQ(g.Gain(30), 4.0);
}

TEST_F(EqPresets, ShortDamagedOrHostileAmpListsChangeNothing) {
  WritePreset("GraphicEQ20", "Short", "[GraphicEQ20]\r\nAmp=2,2,2,\r\n");
  WritePreset("GraphicEQ20", "Hostile", "[GraphicEQ20]\r\nAmp=1e308,-5,0,nan,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,\r\n");
  CEq20Filter f;
  EXPECT_EQ(f.LoadPreset("Short"), 1);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(f.Gain(i), 1.0) << i;
  EXPECT_EQ(f.LoadPreset("Hostile"), 0);
  EXPECT_EQ(f.Gain(0), CCascadeEqFilter::kMaxGain);
  EXPECT_EQ(f.Gain(1), CCascadeEqFilter::kMinGain);
  EXPECT_EQ(f.Gain(2), CCascadeEqFilter::kMinGain);
  EXPECT_TRUE(f.Gain(3) >= CCascadeEqFilter::kMinGain && f.Gain(3) <= CCascadeEqFilter::kMaxGain);
  // The hostile gains still run to a finite output.
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Noise(0.01, 4000, 1, 3), 1, 44100, 4096);
  EXPECT_TRUE(run.Ok());
}

// A gain the file writes as something other than a number leaves its band at 0 dB instead of
// cutting it by 100 dB; a list longer than the equaliser's is damaged and changes nothing.
TEST_F(EqPresets, GainsThatAreNotNumbersStayFlatAndALongerListIsRefused) {
  struct Case {
    const char* field;
    double gain;  // what band 15 (800 Hz) gets
  } cases[] = {{"nan", 1.0}, {"inf", 1.0}, {"0x10", 1.0}, {"", 1.0}, {"-nan", 1.0}, {"0.5", 0.5}, {"4", 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.field << "'");
    std::string amp;
    for (int i = 0; i <= 30; ++i) amp += (i == 15 ? std::string(c.field) : std::string("1")) + ",";
    WritePreset("GraphicEQ30", "Odd", "[GraphicEQ30]\r\nAmp=" + amp + "\r\n");
    CEq30Filter f;
    ASSERT_EQ(f.LoadPreset("Odd"), 0);
    EXPECT_EQ(f.Gain(15), c.gain);
    double tenths[31];
    f.GetCurve(tenths, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tenths[15], 200 * std::log10(c.gain));  // what the dialog shows
    // The band's own centre is left at what the gain says.
    EXPECT_NEAR(vxtest::MeasureToneGainDb(f, 800, 44100, 32768, 1, 0.05), 20 * std::log10(c.gain), 0.2);
  }
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "0.5,";
  WritePreset("GraphicEQ30", "Forty", "[GraphicEQ30]\r\nAmp=" + forty + "\r\n");
  CEq30Filter f;
  EXPECT_EQ(f.LoadPreset("Forty"), 1);
  for (int i = 0; i <= 30; ++i) EXPECT_EQ(f.Gain(i), 1.0) << i;
}

}  // namespace
