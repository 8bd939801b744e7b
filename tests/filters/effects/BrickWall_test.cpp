// The brick-wall filter: its pass and stop bands, an output in step with the input (zero phase in
// the pass band), the FFT convolution within float rounding of the direct sum, the band-stop's odd
// length, the tap count kept inside the tap array, and the end of a chain link.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/RealFirFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using vxtest::MeasureImpulseResponse;

using vxtest::Params;

TEST(BrickWall, PassAndStopBandsOfEachType) {
  struct Case {
    const char* name;
    int type;
    std::vector<double> pass, stop;
  } cases[] = {
      {"low-pass 2000", CRealFirFilter::kLowpass, {100, 1000, 1600}, {2400, 5000, 15000}},
      {"high-pass 2000", CRealFirFilter::kHighpass, {2400, 5000, 15000}, {100, 1000, 1600}},
      {"band-pass 2000-6000", CRealFirFilter::kBandpass, {2400, 4000, 5600}, {500, 1600, 6400, 12000}},
      {"band-stop 2000-6000", CRealFirFilter::kBandstop, {500, 1600, 6400, 12000}, {2400, 4000, 5600}},
  };
  double worstPass = 0, worstStop = -999;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRealFirFilter f;
    Params(f, {2000, 6000, 4095, c.type});
    const auto r = MeasureImpulseResponse(f, 44100, 32768, 1, 0.25, 4096);
    ASSERT_TRUE(r.ok);
    for (double hz : c.pass) {
      EXPECT_NEAR(r.Db(hz), 0.0, 0.1) << hz;
      // The output is in step with the input: a symmetric response shows no phase.
      EXPECT_NEAR(r.PhaseDegrees(hz), 0.0, 1.0) << hz;
      worstPass = std::max(worstPass, std::abs(r.Db(hz)));
    }
    for (double hz : c.stop) {
      EXPECT_LT(r.Db(hz), -30) << hz;
      worstStop = std::max(worstStop, r.Db(hz));
    }
  }
  std::cout << "brick wall 4095 taps: pass band within " << worstPass << " dB, stop band below " << worstStop
            << " dB\n";
}

TEST(BrickWall, FftConvolutionStaysWithinFloatRoundingOfTheDirectSum) {
  const int fs = 44100;
  for (int taps : {33, 511, 4095}) {
    CRealFirFilter f;
    Params(f, {3000, 8000, taps, CRealFirFilter::kBandpass});
    const std::vector<int32_t> input = vxtest::Noise(0.4, 20000, 1, 3);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 1, fs, 3000);
    ASSERT_TRUE(run.Ok());
    ASSERT_EQ(run.output.size(), input.size());
    const int n = f.TapCount();
    const double* h = f.Taps();
    int64_t worst = 0;
    for (int i = 0; i < static_cast<int>(input.size()); i += 7) {
      double y = 0;
      for (int k = 0; k < n; ++k) {
        const int j = i + n / 2 - k;
        if (j >= 0 && j < static_cast<int>(input.size())) y += h[k] * static_cast<float>(input[j]);
      }
      worst = std::max<int64_t>(worst, std::llabs(static_cast<int64_t>(static_cast<float>(y)) - run.output[i]));
    }
    EXPECT_LE(worst, 1) << taps << " taps";
  }
}

// sox's fir with the same taps takes its filter's delay out too: the two outputs line up sample for
// sample, to within the two programs' rounding (sox rounds, we truncate).
TEST(BrickWall, MatchesSoxFirMovedByTheCentreTap) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  vxtest::TempDir dir;
  CRealFirFilter f;
  Params(f, {500, 5000, 4095, CRealFirFilter::kBandpass});
  f.Design(44100);
  {
    std::ofstream taps(dir / "taps.txt");
    taps.precision(17);
    for (int k = 0; k < f.TapCount(); ++k) taps << f.Taps()[k] << "\n";
  }
  const std::vector<int32_t> input = vxtest::Noise(0.2, 30000, 1, 12);
  vxtest::WavSpec spec;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(dir / "in.wav", spec, input);
  ASSERT_EQ(vxtest::RunTool({"sox", "-D", (dir / "in.wav").string(), "-b", "24", (dir / "sox.wav").string(), "fir",
                             (dir / "taps.txt").string()}),
            0);
  const std::vector<int32_t> sox = vxtest::ReadWavSamples(dir / "sox.wav");
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 1, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  ASSERT_EQ(sox.size(), input.size());
  int64_t worst = 0;
  for (size_t n = 0; n < input.size(); ++n)
    worst = std::max<int64_t>(worst, std::llabs(int64_t{run.output[n]} - sox[n]));
  EXPECT_LE(worst, 2);
}

TEST(BrickWall, BandStopOfEvenLengthUsesOneTapLess) {
  CRealFirFilter f;
  Params(f, {1000, 3000, 64, CRealFirFilter::kBandstop});
  f.Design(44100);
  EXPECT_EQ(f.TapCount(), 63);
  Params(f, {1000, 3000, 64, CRealFirFilter::kLowpass});
  f.Design(44100);
  EXPECT_EQ(f.TapCount(), 64);
}

TEST(BrickWall, TapCountsAndFrequenciesAreKeptInRange) {
  struct Case {
    int taps, kept;
  } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {4095, 4095}, {4096, 4095}, {1 << 30, 4095}};
  for (const Case& c : cases) {
    CRealFirFilter f;
    Params(f, {1000, 2000, c.taps, 0});
    EXPECT_EQ(f.m_nParam[2], c.kept) << c.taps;
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Noise(0.2, 3000, 2, 1), 2, 8000, 1000);
    EXPECT_TRUE(run.Ok()) << c.taps;
    EXPECT_EQ(run.output.size(), 6000u) << c.taps;
  }
  // A corner above half the rate is the whole band: the low-pass passes everything.
  CRealFirFilter wide;
  Params(wide, {20000, 20000, 255, 0});
  const auto r = MeasureImpulseResponse(wide, 8000, 8192);
  EXPECT_NEAR(r.Db(1000), 0.0, 0.01);
}

TEST(BrickWall, AShortFileAndItsTailComeOutWhole) {
  // Shorter than one segment and than the taps' reach: everything arrives at Finish.
  const std::vector<int32_t> input = vxtest::Tone(300, 0.3, 44100, 700, 2);
  CRealFirFilter f;
  Params(f, {2000, 4000, 4095, 0});
  for (int block : {1, 64, 4096}) {
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, block);
    ASSERT_TRUE(run.Ok()) << block;
    ASSERT_EQ(run.output.size(), input.size()) << block;
    // A 300 Hz tone passes; away from the ends it is the input.
    for (size_t i = 400; i < 1000; ++i) EXPECT_NEAR(run.output[i], input[i], 0.05 * 0.3 * 8388607) << i;
  }
}

}  // namespace
