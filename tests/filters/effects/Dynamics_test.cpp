// The dynamics processor measured on generated signals: the static curve from stepped tone levels
// (compressor, ALC, gate), the release time on a level step, the de-esser's split at its crossover,
// the shared stereo detector, and the guards on hostile parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/CompressorFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;
constexpr int kFs = 44100;

double Db(double v) { return 20 * std::log10(v); }

// RMS of channel c over the last `frames` frames.
double TailRms(const std::vector<int32_t>& x, int channels, int c, int frames) {
  double sum = 0;
  const size_t total = x.size() / channels;
  for (size_t n = total - frames; n < total; ++n) sum += double(x[n * channels + c]) * x[n * channels + c];
  return std::sqrt(sum / frames);
}

// Output level in dB of a steady tone at `levelDb` below full scale, over its last 0.1 s of 1 s (both
// envelopes start at full scale and need the release time to come down).
double ToneOut(const std::vector<int>& p, double levelDb, double hz = 1000) {
  CCompressorFilter f;
  Params(f, p);
  const std::vector<int32_t> x = vxtest::Tone(hz, std::pow(10, levelDb / 20), kFs, kFs);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, kFs, 4096);
  EXPECT_TRUE(run.Ok());
  return Db(TailRms(run.output, 1, 0, 4410) / TailRms(x, 1, 0, 4410)) + levelDb;
}

TEST(Dynamics, StaticCurveFollowsThresholdAndRatio) {
  // Threshold -20 dB, attack 1 ms, release 0.1 s, output 0 dB, gate off. Above the threshold every
  // 10 dB of input gives 10/ratio dB of output; below it the tone passes unchanged, unless ALC
  // lifts it along the same slope.
  struct Case {
    int ratioTenths;
    int alc;
  } cases[] = {{20, 0}, {40, 0}, {100, 0}, {40, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratioTenths / 10.0 << (c.alc ? " ALC" : ""));
    const std::vector<int> p = {-200, 10, c.ratioTenths, 10, 0, c.alc, 0, -700, 10, 0, 4000};
    const double slope = 10.0 / c.ratioTenths;
    const double out0 = ToneOut(p, 0), out10 = ToneOut(p, -10);
    EXPECT_NEAR(out0 - out10, 10 * slope, 0.05);
    std::cout << "static curve slope error " << (out0 - out10 - 10 * slope) << " dB per 10 dB\n";
    const double quiet = ToneOut(p, -40), quieter = ToneOut(p, -50);
    if (c.alc) {
      EXPECT_GT(quiet, -40 + 1);  // lifted
      EXPECT_NEAR(quiet - quieter, 10 * slope, 0.05);
    } else {
      EXPECT_NEAR(quiet, -40, 0.01);
      EXPECT_NEAR(quieter, -50, 0.01);
    }
  }
}

TEST(Dynamics, GateAttenuatesBelowItsThresholdByItsRatio) {
  // Gate at -20 dB with ratio 2: below it every 10 dB of input becomes 20 dB of output; above it
  // nothing changes (compressor threshold at 0 dB).
  const std::vector<int> p = {0, 10, 10, 10, 0, 0, 0, -200, 20, 1, 4000};
  EXPECT_NEAR(ToneOut(p, -30) - ToneOut(p, -40), 20, 0.05);
  EXPECT_NEAR(ToneOut(p, -10), -10, 0.01);
  EXPECT_LT(ToneOut(p, -30), -30 - 5);
}

TEST(Dynamics, ReleaseFallsTo038InTheSetTime) {
  // A loud level step down to a quiet one: while the envelope is released, the gain on the quiet
  // part shows it (gain = (env / T)^(1/ratio - 1)). Ratio 2: env = T * gain^-2.
  for (int releaseHundredths : {10, 50}) {
    const double release = releaseHundredths / 100.0;
    CCompressorFilter f;
    Params(f, {-400, releaseHundredths, 20, 10, 0, 0, 0, -700, 10, 0, 4000});
    const int loud = 4410, total = loud + int(release * kFs * 1.5);
    std::vector<int32_t> x(total, 8000);  // -60 dB
    for (int n = 0; n < loud; ++n) x[n] = 7549746;  // 0.9 of full scale
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, kFs, 4096);
    ASSERT_TRUE(run.Ok());
    const double t1 = 0.01;
    auto envAt = [&](double t) {
      const int n = loud + int(std::lround(t * kFs));
      const double gain = double(run.output[n]) / x[n];
      return 0.01 * std::pow(gain, -2.0);
    };
    const double fall = envAt(t1 + release) / envAt(t1);
    const double measured = release * std::log(fall) / std::log(0.38);
    std::cout << "release " << release << " s measured " << measured << " s\n";
    EXPECT_NEAR(measured, release, release * 0.01) << "release error " << (measured / release - 1) * 100 << " %";
  }
}

TEST(Dynamics, DeEsserCompressesOnlyAboveTheCrossover) {
  // Crossover 4 kHz, threshold -30 dB, ratio 10: a 300 Hz tone passes, an 8 kHz tone at the same
  // level loses well over 10 dB.
  const std::vector<int> p = {-300, 10, 100, 10, 0, 0, 1, -700, 10, 0, 4000};
  EXPECT_NEAR(ToneOut(p, -6, 300), -6, 0.2);
  EXPECT_LT(ToneOut(p, -6, 8000), -6 - 10);
}

TEST(Dynamics, StereoDetectorHearsBothChannels) {
  // A tone on the left only is detected at half its level: the left gain equals the mono gain of a
  // tone of half the amplitude, and the silent right stays silent.
  const std::vector<int> p = {-300, 10, 40, 10, 0, 0, 0, -700, 10, 0, 4000};
  const int frames = kFs;
  const std::vector<int32_t> tone = vxtest::Tone(1000, 0.5, kFs, frames);
  std::vector<int32_t> stereo(frames * 2, 0);
  for (int n = 0; n < frames; ++n) stereo[2 * n] = tone[n];
  CCompressorFilter s;
  Params(s, p);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(s, stereo, 2, kFs, 4096);
  ASSERT_TRUE(run.Ok());
  const double stereoGain = TailRms(run.output, 2, 0, 4410) / TailRms(stereo, 2, 0, 4410);
  EXPECT_EQ(TailRms(run.output, 2, 1, 4410), 0);
  const double monoGain = std::pow(10, (ToneOut(p, Db(0.25)) - Db(0.25)) / 20);
  EXPECT_NEAR(Db(stereoGain), Db(monoGain), 0.05);
  EXPECT_LT(Db(stereoGain), -3);
}

TEST(Dynamics, HostileParametersAreBroughtIntoRange) {
  CCompressorFilter f;
  Params(f, {-200, 0, 0, 0, 0, 0, 0, -200, 0, 1, 150});
  EXPECT_EQ(f.m_nParam[2], 10);  // ratio 1:1
  EXPECT_EQ(f.m_nParam[8], 10);
  EXPECT_EQ(f.m_nParam[1], 1);
  EXPECT_EQ(f.m_nParam[3], 1);
  EXPECT_EQ(f.m_nParam[10], 4000);
  // A ratio of 1:1 leaves a loud tone as it was (no NaN, no division by zero).
  const std::vector<int32_t> x = vxtest::Tone(1000, 0.9, kFs, 4410);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, kFs, 1000);
  ASSERT_TRUE(run.Ok());
  for (size_t i = 2205; i < x.size(); ++i) ASSERT_NEAR(run.output[i], x[i], 1) << i;
  // The crossover rule, and the design limit of 0.45 fs.
  struct Case {
    int p10, fs;
    double designed;
  } cases[] = {{199, 44100, 4000}, {200, 44100, 200}, {11000, 44100, 11000}, {11001, 44100, 4000},
               {10000, 8000, 3600}};
  for (const Case& c : cases) {
    CCompressorFilter g;
    Params(g, {-200, 20, 40, 20, 0, 0, 0, -200, 50, 0, c.p10});
    const vxtest::FilterRun r = vxtest::RunFilterBlocks(g, vxtest::Silence(100), 1, c.fs, 100);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(g.Crossover(), c.designed) << c.p10 << " at " << c.fs;
  }
}

TEST(Dynamics, SilenceGivesSilenceAndBypassStillMeters) {
  for (int alc : {0, 1}) {
    CCompressorFilter f;
    Params(f, {-200, 10, 40, 10, 0, alc, 0, -700, 10, 0, 4000});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Silence(20000), 1, kFs, 4096);
    ASSERT_TRUE(run.Ok());
    for (int32_t v : run.output) ASSERT_EQ(v, 0);
    EXPECT_TRUE(std::isfinite(f.CompressorGain()));
  }
  CCompressorFilter b;
  Params(b, {-400, 10, 100, 10, 0, 0, 0, -700, 10, 0, 4000});
  b.SetBypass(1);
  const std::vector<int32_t> x = vxtest::Tone(1000, 0.9, kFs, 8000);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(b, x, 1, kFs, 4096);
  EXPECT_TRUE(run.output == x);
  EXPECT_LT(b.CompressorGain(), 0.5);  // the detector ran
}

}  // namespace
