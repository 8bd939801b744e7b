// The bass effects, measured on tones. Dyna Bass: with depth 1.00 the bands sum back flat, depth
// raises loud bass, the compander lifts quiet bass, bypass is transparent and a constructed filter
// runs. Subharmonic: the octave below at the sub level, the input's length at any block size, the
// dry signal in order up to the last sample, the phase switch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/MaxBassFilter.h"
#include "filters/effects/SubharmonicFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/Signals.h"

namespace {

using vxtest::AmplitudeAt;
using vxtest::Params;

double TailDb(const std::vector<int32_t>& y, size_t samples) {
  std::vector<int32_t> tail(y.end() - static_cast<long>(samples), y.end());
  return 20 * std::log10(vxtest::Rms(tail) + 1e-9);
}

double GainDb(CMaxBassFilter& f, double freq, double amplitude, int channels = 1, int rate = 44100) {
  const std::vector<int32_t> x = vxtest::Tone(freq, amplitude, rate, rate, channels);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, 4096);
  EXPECT_TRUE(run.Ok());
  EXPECT_EQ(run.output.size(), x.size());
  const size_t n = static_cast<size_t>(rate / 4 * channels);
  return TailDb(run.output, n) - TailDb(x, n);
}

}  // namespace

TEST(DynaBass, DepthOneSumsTheBandsBackFlatTimesTheOutputLevel) {
  // Depth 1.00: the gain is 1 at every level and the two crossover bands sum back flat above the
  // subsonic high-pass; "Stout Bass" adds the bass band to the whole subsonic-filtered signal, so
  // above the crossover it is flat too.
  struct Case {
    int stout;
    double f;
  };
  for (const Case c : {Case{0, 80}, Case{0, 150}, Case{0, 1000}, Case{0, 8000}, Case{1, 1000}, Case{1, 8000}}) {
    SCOPED_TRACE(::testing::Message() << c.f << " Hz, stout " << c.stout);
    CMaxBassFilter dyna;
    Params(dyna, {-330, 20, 100, 200, -60, 0, c.stout, 0, 100, 1, 120});
    EXPECT_NEAR(GainDb(dyna, c.f, 0.3), -6.0, 0.15);
  }
}

TEST(DynaBass, DepthAboveOneRaisesLoudBassAndLeavesTrebleAlone) {
  CMaxBassFilter bass;
  Params(bass, {-400, 20, 200, 200, 0, 0, 0, 0, 100, 1, 150});
  const double bassGain = GainDb(bass, 60, 0.5);
  EXPECT_GT(bassGain, 3.0);
  CMaxBassFilter treble;
  Params(treble, {-400, 20, 200, 200, 0, 0, 0, 0, 100, 1, 150});
  EXPECT_NEAR(GainDb(treble, 2000, 0.5), 0.0, 0.3);
  // Below the threshold the bass passes as it is.
  CMaxBassFilter quiet;
  Params(quiet, {-100, 20, 200, 200, 0, 0, 0, 0, 100, 1, 150});
  EXPECT_NEAR(GainDb(quiet, 60, 0.05), 0.0, 0.3);
}

TEST(DynaBass, CompanderGainFollowsTheLevelByItsExponent) {
  // Compander mode: g = (T / env)^(10 / p2 - 1) at every level; with p2 = 20 the bass output rises
  // by 1.5 dB per dB of input, so a tone 10 dB louder gains 5 dB more.
  CMaxBassFilter quiet, loud;
  Params(quiet, {-200, 20, 20, 200, 0, 1, 0, 0, 100, 1, 150});
  Params(loud, {-200, 20, 20, 200, 0, 1, 0, 0, 100, 1, 150});
  const double difference = GainDb(loud, 60, 0.05 * std::pow(10.0, 0.5)) - GainDb(quiet, 60, 0.05);
  EXPECT_NEAR(difference, 5.0, 0.7);
}

TEST(DynaBass, BypassIsTransparentAndAConstructedFilterRuns) {
  const std::vector<int32_t> x = vxtest::Tone(70, 0.4, 44100, 20000, 2);
  CMaxBassFilter bypassed;
  Params(bypassed, {-330, 20, 150, 200, -60, 0, 0, 0, 100, 1, 100});
  bypassed.SetBypass(1);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(bypassed, x, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output, x);
  // Crossover 0, depth 0 and response 0 from a damaged preset are held inside the dialog's ranges.
  CMaxBassFilter wild;
  Params(wild, {-330, 20, 0, 0, 0, 1, 0, 0, 0, 0, 0});
  EXPECT_GE(wild.m_nParam[10], 1);
  const vxtest::FilterRun w = vxtest::RunFilterBlocks(wild, x, 2, 44100, 4096);
  ASSERT_TRUE(w.Ok());
  for (int32_t v : w.output) ASSERT_LE(std::abs(v), 8388608);
  CMaxBassFilter fresh;
  const vxtest::FilterRun f = vxtest::RunFilterBlocks(fresh, x, 2, 44100, 4096);
  ASSERT_TRUE(f.Ok());
  EXPECT_GT(fresh.Crossover(), 0);
}

TEST(Subharmonic, AHundredHertzToneGivesFiftyHertzAtTheSubLevel) {
  const int rate = 44100;
  const std::vector<int32_t> x = vxtest::Tone(100, 0.3, rate, 3 * rate, 1);
  auto sub = [&](int level, int fine) {
    CSubharmonicFilter f;
    Params(f, {level, 2000, 0, fine});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, rate, 4096);
    EXPECT_TRUE(run.Ok());
    EXPECT_EQ(run.output.size(), x.size());
    return run.output;
  };
  const std::vector<int32_t> at0 = sub(0, 0), at6 = sub(-60, 0);
  const double a0 = AmplitudeAt(at0, 1, rate, 50), a6 = AmplitudeAt(at6, 1, rate, 50);
  // The band limit (200 Hz, second order) passes 100 Hz at 0.970 and the two high-passes at 0.998.
  const double expected = 0.3 * 0.970 * 0.998 * 0.998;
  EXPECT_NEAR(20 * std::log10(a0 / expected), 0.0, 1.5);
  EXPECT_NEAR(20 * std::log10(a6 / a0), -6.0, 0.3);
  std::printf("subharmonic: 50 Hz at %.2f dB against the band-limited input (sub level 0 dB), %.2f dB at -6 dB\n",
              20 * std::log10(a0 / expected), 20 * std::log10(a6 / expected));
  // The dry tone is still there, and at fine pitch 1200 the "sub" is not shifted at all.
  EXPECT_NEAR(AmplitudeAt(at0, 1, rate, 100), 0.3, 0.01);
  EXPECT_LT(AmplitudeAt(sub(0, 1200), 1, rate, 50), 0.01);
}

TEST(Subharmonic, OutputKeepsTheInputsLengthAndOrderUpToTheLastSample) {
  for (int rate : {8000, 192000}) {
    for (int channels : {1, 2}) {
      const std::vector<int32_t> x = vxtest::Tone(90, 0.4, rate, 12000, channels);
      for (int block : {1, 4096, 65536}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, block " << block);
        // With the sub 60 dB down the output is the dry signal: any sample out of place shows.
        CSubharmonicFilter f;
        Params(f, {-600, 1500, 0, 0});
        const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, block);
        ASSERT_TRUE(run.Ok());
        ASSERT_EQ(run.output.size(), x.size());
        double worst = 0;
        for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(double(run.output[i]) - x[i]));
        EXPECT_LT(worst / 8388608.0, 0.002);
      }
    }
  }
}

TEST(Subharmonic, InvertPhaseInvertsTheSubForTheWholeFile) {
  const int rate = 22050;
  const std::vector<int32_t> x = vxtest::Tone(120, 0.3, rate, rate, 2);
  CSubharmonicFilter plain, inverted;
  Params(plain, {0, 2000, 0, 0, 0, 0, 0});
  Params(inverted, {0, 2000, 0, 0, 0, 0, 1});
  const vxtest::FilterRun a = vxtest::RunFilterBlocks(plain, x, 2, rate, 4096);
  const vxtest::FilterRun b = vxtest::RunFilterBlocks(inverted, x, 2, rate, 4096);
  ASSERT_TRUE(a.Ok() && b.Ok());
  ASSERT_EQ(a.output.size(), x.size());
  ASSERT_EQ(b.output.size(), x.size());
  double subPeak = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    // plain = dry + sub, inverted = dry - sub (the tail written by Finish included).
    EXPECT_NEAR(double(a.output[i]) + b.output[i], 2.0 * x[i], 2.0) << i;
    subPeak = std::max(subPeak, std::fabs(double(a.output[i]) - x[i]));
  }
  EXPECT_GT(subPeak / 8388608.0, 0.1);
}
