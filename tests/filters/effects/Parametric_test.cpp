// The parametric equaliser: a point's set gain at its frequency, the single point as a high shelf,
// the low shelf's squared gain, points near and above half the rate, flat settings, the clip-LED
// report and the presets (damaged lists change nothing and show 32906).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "EffectTestSupport.h"
#include "filters/effects/ParametricFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"

namespace {

using vxtest::MeasureImpulseResponse;

// Eleven slots of width in octaves, linear gain and frequency in Hz. Every gain starts at 1, so a
// curve is flat until a test changes a slot, and the frequencies double from 20 Hz: slot 6 is 20 x
// 2^6 = 1280 Hz. Slot 10 lies past the ten points a filter can use; the tests below find its gain
// in m_nParam[0], in tenths of a decibel.
struct Curve {
  std::array<double, 11> widths, gains, freqs;
  Curve() {
    widths.fill(1.0);
    gains.fill(1.0);
    for (int i = 0; i < 11; ++i) freqs[i] = 20 * std::pow(2.0, i);
  }
  // The arrays go over at full length whatever the point count, so slot 10's gain arrives even
  // when only four points are in use.
  void SendTo(CParametricFilter& f, int points) {
    f.SetCurve(widths.data(), gains.data(), freqs.data(), nullptr, points);
  }
};

double Db(double gain) { return 20 * std::log10(gain); }

TEST(Parametric, APeakingPointHasItsGainAtItsFrequency) {
  struct Case {
    int point;  // 0-based
    double freq, gain, octaves;
  } cases[] = {{1, 250, 2.0, 1.0}, {3, 1000, 0.5, 0.5}, {5, 4000, 3.0, 2.0}};
  for (const Case& c : cases) {
    CParametricFilter f;
    Curve curve;
    curve.gains[c.point] = c.gain;
    curve.freqs[c.point] = c.freq;
    curve.widths[c.point] = c.octaves;
    curve.SendTo(f, 10);
    const auto r = MeasureImpulseResponse(f, 44100, 65536, 1, 0.1);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.Db(c.freq), Db(c.gain), 0.05) << c.freq;
    // A tone at 0 Hz is a constant signal, which a peaking point must leave alone however much it
    // lifts or cuts its own band.
    EXPECT_NEAR(vxtest::MeasureToneGainDb(f, 0.0, 44100), 0.0, 0.01);
  }
}

TEST(Parametric, ASinglePointIsAHighShelf) {
  CParametricFilter f;
  Curve curve;
  curve.gains[0] = 2.0;
  curve.freqs[0] = 3000;
  curve.SendTo(f, 1);
  EXPECT_NEAR(vxtest::MeasureToneGainDb(f, 0.0, 44100), 0.0, 0.01);
  EXPECT_NEAR(vxtest::MeasureToneGainDb(f, 22050.0, 44100), Db(2.0), 0.01);
  // First-order high-pass at 3000 Hz added with gain 1: at the corner 1 + 1 / (1 + j).
  const auto r = MeasureImpulseResponse(f, 44100);
  // The sign of j does not alter the magnitude: the sum is |1.5 + 0.5j| = 1.581, or 3.98 dB.
  EXPECT_NEAR(r.Db(3000), 20 * std::log10(std::abs(1.0 + 1.0 / std::complex<double>(1, -1))), 0.02);
}

TEST(Parametric, TheLowShelfGainIsTheSquareOfPointOnesGain) {
  CParametricFilter f;
  // The second parameter switches the low shelf on and the fourth is the number of points.
  f.SetParams(0, 1, 0, 10, 0, 0, 0, 0, 0, 0, 0);  // Low Freq Shelf
  Curve curve;
  curve.gains[0] = 2.0;
  curve.freqs[0] = 100;
  curve.SendTo(f, 10);
  ASSERT_TRUE(f.LowShelf());
  // A gain of 2 at point one counts twice over: 2 x 2 = 4, or 12.04 dB on a constant signal.
  EXPECT_NEAR(vxtest::MeasureToneGainDb(f, 0.0, 44100), Db(4.0), 0.01);
  EXPECT_NEAR(vxtest::MeasureToneGainDb(f, 10000.0, 44100), 0.0, 0.05);
}

TEST(Parametric, TheResponseTheDialogDrawsIsTheOneTheFilterApplies) {
  // Each setting's curve against the filter's measured response, skirts included.
  struct Case {
    const char* name;
    int points;
    bool lowShelf;
    int point;
    double freq, gain, octaves;
  } cases[] = {{"+9 dB at 1280 Hz, one octave", 10, false, 6, 1280, std::pow(10.0, 9 / 20.0), 1.0},
               {"a cut, two octaves", 10, false, 3, 400, 0.25, 2.0},
               {"the low shelf", 10, true, 0, 150, 2.0, 1.0},
               {"a single point", 1, false, 0, 3000, 2.0, 1.0},
               {"the last point's high shelf", 4, false, 3, 5000, 0.5, 1.0}};
  for (const Case& c : cases) {
    CParametricFilter f;
    // The shelf switch has no place in the curve arrays, so it is set here, ahead of the curve.
    f.SetParams(0, c.lowShelf ? 1 : 0, 0, c.points, 0, 0, 0, 0, 0, 0, 0);
    Curve curve;
    curve.gains[c.point] = c.gain;
    curve.freqs[c.point] = c.freq;
    curve.widths[c.point] = c.octaves;
    curve.SendTo(f, c.points);
    const auto r = MeasureImpulseResponse(f, 44100, 65536, 1, 0.1);
    ASSERT_TRUE(r.ok);
    // For the first case 1280 Hz is the centre and 640 and 2560 Hz lie an octave to either side;
    // the outer frequencies check the skirts and the shelves' plateaus.
    for (double hz : {50.0, 300.0, 640.0, 900.0, 1280.0, 1800.0, 2560.0, 6000.0, 15000.0})
      EXPECT_NEAR(CParametricFilter::ResponseDb(curve.gains.data(), curve.freqs.data(), curve.widths.data(), c.points,
                                                c.lowShelf, 44100, hz),
                  r.Db(hz), 0.1)
          << c.name << " at " << hz << " Hz";
  }
}

TEST(Parametric, APointNearTheTopKeepsItsGainAndOneAboveWhatTheRateHoldsIsFlat) {
  CParametricFilter f;
  Curve curve;
  curve.gains[2] = 4.0;
  curve.freqs[2] = 19000;  // its band's upper edge, 19000 x 2^0.5, lies beyond half the rate
  curve.SendTo(f, 10);
  EXPECT_NEAR(MeasureImpulseResponse(f, 44100, 65536, 1, 0.1).Db(19000), Db(4.0), 0.05);
  // The same filter object runs again at another rate, so its sections must be designed anew for
  // each run. At 96 kHz the band's upper edge of about 26870 Hz fits below half the rate.
  EXPECT_NEAR(MeasureImpulseResponse(f, 96000, 65536, 1, 0.1).Db(19000), Db(4.0), 0.05);
  // 22000 Hz lies above 0.49 x 44100: left flat there, at work at 48 kHz.
  curve.freqs[2] = 22000;
  curve.SendTo(f, 10);
  // The limit is 0.49 x 44100 = 21609 Hz at the first rate and 0.49 x 48000 = 23520 Hz at the
  // second, with 22000 Hz between them.
  EXPECT_FALSE(CParametricFilter::HoldsFrequency(22000, 44100));
  EXPECT_TRUE(CParametricFilter::HoldsFrequency(22000, 48000));
  const auto r = MeasureImpulseResponse(f, 44100);
  for (double hz : {5000.0, 15000.0, 21000.0}) EXPECT_NEAR(r.Db(hz), 0.0, 0.05) << hz;
  EXPECT_NEAR(MeasureImpulseResponse(f, 48000, 65536, 1, 0.1).Db(22000), Db(4.0), 0.05);
}

TEST(Parametric, FlatSettingsGiveTheInput) {
  CParametricFilter f;
  const std::vector<int32_t> input = vxtest::Noise(0.3, 8000, 2, 6);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(run.output[i], input[i], 1) << i;
}

TEST(Parametric, HostileCurvesAreClamped) {
  CParametricFilter f;
  Curve curve;
  curve.gains.fill(std::nan(""));
  curve.widths.fill(-3);
  curve.freqs.fill(0);
  // Set after the fills, so slot 10 holds a huge finite gain while the others hold NaN: the first
  // must come back as the maximum, the rest as a neutral 1.
  curve.gains[10] = 1e300;
  curve.SendTo(f, 99);
  EXPECT_EQ(f.Points(), 10);
  EXPECT_EQ(f.Gain(0), 1.0);
  EXPECT_EQ(f.Gain(10), CParametricFilter::kMaxGain);
  EXPECT_EQ(f.Bandwidth(0), CParametricFilter::kMinOctaves);
  EXPECT_EQ(f.Frequency(0), CParametricFilter::kMinFrequency);
  // Slot 10's limited gain in tenths of a decibel: 1000 is 100 dB, a factor of 100000.
  EXPECT_EQ(f.m_nParam[0], 1000);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Noise(0.001, 3000, 1, 2), 1, 44100, 1000);
  EXPECT_TRUE(run.Ok());
}

TEST(Parametric, ReportsTheClipLedAfterBlocksWithTheLiveDisplay) {
  vxtest::EffectDialog dialog;
  CParametricFilter f;
  f.AttachDialog(&dialog);
  ASSERT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Noise(0.1, 3000, 1, 2), 1, 44100, 1000).Ok());
  // An attached dialog alone gets no report; the live display must be on as well. The zero count
  // here also lets the second run's reports be told apart.
  EXPECT_EQ(dialog.clipLeds, 0);
  f.m_bLiveDisplay = 1;
  ASSERT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Noise(0.1, 3000, 1, 2), 1, 44100, 1000).Ok());
  EXPECT_GE(dialog.clipLeds, 1);
}

class ParametricPresets : public vxtest::PresetTest {};

TEST_F(ParametricPresets, RoundTripAndDamagedLists) {
  CParametricFilter f;
  f.SetParams(0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0);
  Curve curve;
  curve.gains[1] = 2.5;
  curve.widths[2] = 0.25;
  curve.freqs[3] = 1234.5;
  curve.gains[10] = 0.5;  // -6.02 dB, stored as -60 tenths
  curve.SendTo(f, 4);
  ASSERT_EQ(f.SavePreset("Mine"), 1);
  // The three lists hold ten values each, with a trailing comma, although only four points are in
  // use. Slot 10 is not among them: its gain is the first number of Set.
  const std::string expected =
      "[Rudodovuvid]\r\nSet=-60,1,0,4,0,0,0,0,0,0,0\r\n"
      "Amp=1,2.5,1,1,1,1,1,1,1,1,\r\n"
      "Q=1,1,0.25,1,1,1,1,1,1,1,\r\n"
      "Freq=20,40,80,1234.5,320,640,1280,2560,5120,10240,\r\n";
  EXPECT_EQ(vxtest::ReadBytes(Root() / "Rudodovuvid" / "Mine.pst"), expected);

  CParametricFilter g;
  ASSERT_EQ(g.LoadPreset("Mine"), 0);
  EXPECT_EQ(g.Points(), 4);
  EXPECT_TRUE(g.LowShelf());
  EXPECT_EQ(g.Gain(1), 2.5);
  EXPECT_EQ(g.Bandwidth(2), 0.25);
  EXPECT_EQ(g.Frequency(3), 1234.5);
  // The file keeps tenths of a decibel, so 0.5 does not survive exactly: -60 tenths come back as
  // 0.5012.
  EXPECT_NEAR(g.Gain(10), std::pow(10.0, -60 / 200.0), 1e-12);

  // Nine frequencies: the preset is damaged, the message shows and nothing changes.
  std::string damaged = expected;
  damaged.replace(damaged.find("5120,10240,"), 11, "5120,");
  vxtest::WriteBytes(Root() / "Rudodovuvid" / "Nine.pst", damaged);
  EXPECT_EQ(g.LoadPreset("Nine"), 1);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Cannot load filter preset, please delete, then re-save this filter preset.");
  EXPECT_EQ(g.Frequency(3), 1234.5);
  // A missing file fails with the same result as a damaged one but shows no message, so the box
  // count stays at 1.
  EXPECT_EQ(g.LoadPreset("Absent"), 1);
  EXPECT_EQ(m_boxes.Count(), 1u);
}

}  // namespace
