// The phono preamp: the curve table, the RIAA sections against the RIAA playback curve (time
// constants 3180, 318 and 75 us), the other record curves against their time constants, volume,
// balance, mono and verticals, the balance meter and its reports.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/RiaaFilter.h"
#include "filters/framework/BlockRun.h"
#include "platform/Globals.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"

namespace {

using vxtest::MeasureImpulseResponse;

using vxtest::Params;

// A playback curve of time constants (seconds): zeros over poles, in dB.
double CurveDb(double f, std::vector<double> zeros, std::vector<double> poles) {
  const std::complex<double> s(0, 2 * std::numbers::pi * f);
  std::complex<double> h = 1;
  for (double t : zeros) h *= 1.0 + s * t;
  for (double t : poles) h /= 1.0 + s * t;
  return 20 * std::log10(std::abs(h));
}
double RiaaDb(double f) { return CurveDb(f, {318e-6}, {3180e-6, 75e-6}); }

std::vector<double> LogFrequencies(double from, double to, int perOctave = 3) {
  std::vector<double> f;
  for (double x = from; x <= to * 1.0001; x *= std::pow(2.0, 1.0 / perOctave)) f.push_back(x);
  return f;
}

TEST(Phono, CurveNumbersByPreampAndRecordType) {
  const int expected[3][5] = {{2, 6, 7, 8, 1}, {0, 3, 4, 5, 2}, {2, 2, 2, 2, 2}};
  for (int p0 = 0; p0 < 3; ++p0)
    for (int p1 = 0; p1 < 5; ++p1) EXPECT_EQ(CRiaaFilter::CurveNumber(p0, p1), expected[p0][p1]) << p0 << "," << p1;
  CRiaaFilter f;
  Params(f, {7, 5});  // "2 or more" is the line input; record type 5 counts as 4
  EXPECT_EQ(f.m_nParam[0], 2);
  EXPECT_EQ(f.m_nParam[1], 4);
}

// The RIAA sections against the RIAA playback curve, both referred to 1 kHz, from 20 Hz to 20 kHz
// (or 0.45 of the rate): the rate-specific sections at 44.1, 48, 88.2 and 96 kHz, the generic one
// at other rates. The tolerances are the designs' own deviations (the generic section's bilinear
// mapping bends the top octave at low rates); the level at 1 kHz comes from the curve's factor.
TEST(Phono, RiaaSectionsFollowThePlaybackCurve) {
  struct Case {
    int rate;
    bool rateSpecific;
    double tolerance;
  } cases[] = {{44100, true, 0.5}, {48000, true, 0.35}, {88200, true, 0.1},
               {96000, true, 0.1}, {32000, false, 8.5}, {192000, false, 0.25}};
  for (const Case& c : cases) {
    CRiaaFilter f;
    Params(f, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // flat preamp, RIAA record, tone controls off
    const auto r = MeasureImpulseResponse(f, c.rate, 262144, 1, 0.02);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(f.RateSpecificSection(), c.rateSpecific) << c.rate;
    const double at1k = r.Db(1000);
    double worst = 0, worstAt = 0;
    for (double hz : LogFrequencies(20, std::min(20000.0, 0.45 * c.rate))) {
      const double deviation = (r.Db(hz) - at1k) - (RiaaDb(hz) - RiaaDb(1000));
      if (std::abs(deviation) > std::abs(worst)) worst = deviation, worstAt = hz;
    }
    std::cout << "RIAA section at " << c.rate << " Hz: largest deviation " << worst << " dB at " << worstAt
              << " Hz, level at 1 kHz " << at1k << " dB\n";
    EXPECT_LT(std::abs(worst), c.tolerance) << c.rate;
  }
}

TEST(Phono, RecordCurvesFollowTheirTimeConstants) {
  struct Case {
    const char* name;
    int preamp, record;
    std::vector<double> zeros, poles;
  };
  // The sections' time constants: s normalised to 50 Hz (3183 us) or 30 Hz (5305 us).
  const double t50 = 1 / (2 * std::numbers::pi * 50), t30 = 1 / (2 * std::numbers::pi * 30);
  const Case cases[] = {
      // From a flat transfer: the record's own playback curve.
      {"American 78", 1, 2, {0.1 * t50}, {t50}},
      {"European 78", 1, 3, {0.2 * t50}, {2 * t50}},
      {"Columbia LP", 1, 1, {0.1 * t30, 0.002 * t30}, {t30, 0.01875 * t30}},
      // From an RIAA transfer the RIAA curve (with an extra pole) is undone first.
      {"American 78 after RIAA", 0, 2, {t50, 0.02356267672 * t50, 0.1 * t50}, {0.1 * t50, 0.003 * t50, t50}},
  };
  for (const Case& c : cases) {
    CRiaaFilter f;
    Params(f, {c.preamp, c.record, 0, 0, 0, 0, 0, 0, 0, 0});
    const auto r = MeasureImpulseResponse(f, 96000, 262144, 1, 0.02);
    const double at1k = r.Db(1000);
    double worst = 0;
    for (double hz : LogFrequencies(30, 15000))
      worst = std::max(worst,
                       std::abs((r.Db(hz) - at1k) - (CurveDb(hz, c.zeros, c.poles) - CurveDb(1000, c.zeros, c.poles))));
    std::cout << c.name << ": largest deviation " << worst << " dB\n";
    EXPECT_LT(worst, 0.5) << c.name;
  }
}

TEST(Phono, RiaaPreampWithRiaaRecordIsTheVolumeOnly) {
  CRiaaFilter f;
  Params(f, {0, 0, -60, 0, 0, 0, 0, 0, 0, 0});
  const std::vector<int32_t> input = vxtest::Noise(0.3, 5000, 2, 3);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  const double g = std::pow(10.0, -60 / 200.0);
  for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(run.output[i], input[i] * g, 1) << i;
  EXPECT_EQ(f.Curve(), 2);
}

TEST(Phono, ToneControlsHaveTheirGainWhereTheyAct) {
  struct Case {
    const char* name;
    int index;  // p4 bass, p5 mids, p6 treble
    double at;  // Hz (0: a constant, 22050: the alternating signal)
  } cases[] = {{"bass", 4, 0.0}, {"mids", 5, 900.0}, {"treble", 6, 22050.0}};
  for (const Case& c : cases) {
    for (int tenths : {60, -90}) {
      CRiaaFilter f;
      std::vector<int> p(11, 0);
      p[9] = 1;  // tone controls on; standard preamp and RIAA record: no curve
      p[static_cast<size_t>(c.index)] = tenths;
      Params(f, p);
      EXPECT_NEAR(vxtest::MeasureToneGainDb(f, c.at, 44100, 32768, 1, 0.1), tenths / 10.0, 0.02)
          << c.name << " " << tenths;
    }
  }
  // Switched off, the controls do nothing.
  CRiaaFilter off;
  Params(off, {0, 0, 0, 0, 60, 60, 60, 0, 0, 0});
  EXPECT_NEAR(vxtest::MeasureToneGainDb(off, 0.0, 44100), 0.0, 0.001);
}

TEST(Phono, FlatPreampFactorsByRate) {
  struct Case {
    int rate;
    double factor;
  } cases[] = {{44100, 0.237137371}, {48000, 0.237137371}, {88200, 0.1185686855}, {96000, 0.1185686855}, {32000, 10}};
  for (const Case& c : cases) {
    CRiaaFilter f;
    Params(f, {1, 0});
    ASSERT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Silence(100, 2), 2, c.rate, 100).Ok());
    EXPECT_DOUBLE_EQ(f.CurveFactor(), c.factor) << c.rate;
    EXPECT_DOUBLE_EQ(f.LeftGain(), c.factor) << c.rate;
  }
}

TEST(Phono, BalanceMonoAndVerticals) {
  const std::vector<int32_t> input = vxtest::Noise(0.2, 3000, 2, 8);
  auto run = [&](std::vector<int> p) {
    CRiaaFilter f;
    p.resize(11);
    p[0] = 0;  // standard preamp, RIAA record: no curve
    Params(f, p);
    return vxtest::RunFilterBlocks(f, input, 2, 44100, 1000).output;
  };
  const auto half = run({0, 0, 0, -50});
  const auto mono = run({0, 0, 0, 0, 0, 0, 0, 0, 1});
  const auto vertical = run({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1});
  const auto verticalOnly = run({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  for (size_t i = 0; i < input.size(); i += 2) {
    const double l = input[i], r = input[i + 1];
    ASSERT_NEAR(half[i], l / 2, 1);
    ASSERT_EQ(half[i + 1], input[i + 1]);
    ASSERT_NEAR(mono[i], (l + r) / 2, 1);
    ASSERT_EQ(mono[i], mono[i + 1]);
    ASSERT_NEAR(vertical[i], (l - r) / 2, 1);
    ASSERT_EQ(verticalOnly[i], input[i]);
  }
}

TEST(Phono, MeterLeansToTheLouderChannelAndIsReportedWithTheLiveDisplay) {
  platform::ResetRunState();
  std::vector<int32_t> input = vxtest::Tone(1000, 0.9, 44100, 44100, 2);
  for (size_t i = 1; i < input.size(); i += 2) input[i] = 0;  // silent right
  vxtest::EffectDialog dialog;
  CRiaaFilter f;
  Params(f, {0, 0, 60});  // +6 dB: the loud left clips
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  ASSERT_TRUE(vxtest::RunFilterBlocks(f, input, 2, 44100, 4096).Ok());
  EXPECT_LT(f.Meter(), 0);
  ASSERT_FALSE(dialog.levels.empty());
  EXPECT_LT(dialog.levels.back(), 0);
  EXPECT_EQ(f.m_bClipSeen, 1);
  // Reports are paced: eleven blocks in well under a second give few.
  EXPECT_LE(dialog.levels.size(), 3u);
}

TEST(Phono, ScaledMeterValues) {
  EXPECT_DOUBLE_EQ(CRiaaFilter::ScaledMeter(0), 0);
  EXPECT_DOUBLE_EQ(CRiaaFilter::ScaledMeter(0.9), 8);
  EXPECT_DOUBLE_EQ(CRiaaFilter::ScaledMeter(-0.9), -8);
}

}  // namespace
