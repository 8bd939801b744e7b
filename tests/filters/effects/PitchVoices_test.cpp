// The overtone synthesiser and the voice garbler, measured on tones. Overtones: the octave above
// the band edge at the overtone level, nothing added below the edge, the rate rules (string 407
// below 16 kHz, the 10 kHz low-pass from 22 kHz, the band edge at 0.45 fs, the dry offset), and
// the input's length with the dry signal in order at any block size. Garbler: the two voices
// move at random but repeat with a fixed seed, the dry voice never reaches the output, the
// channels stay apart and the output keeps the input's length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/DoublerFilter.h"
#include "filters/effects/DownConverterFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/Signals.h"

namespace {

using vxtest::AmplitudeAt;
using vxtest::Params;

vxtest::FilterRun RunOver(CVxFilter& f, const std::vector<int32_t>& x, int channels, int rate, int block = 4096) {
  vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, block);
  EXPECT_TRUE(run.Ok()) << run.result;
  EXPECT_EQ(run.output.size(), x.size());
  return run;
}

}  // namespace

TEST(Overtones, AToneAboveTheEdgeGainsItsOctaveAtTheOvertoneLevel) {
  const int rate = 44100;
  const std::vector<int32_t> high = vxtest::Tone(4500, 0.3, rate, 3 * rate, 2);
  auto octave = [&](int level, const std::vector<int32_t>& x, double f) {
    CDoublerFilter d;
    Params(d, {level, 3000, 0, 0});
    return AmplitudeAt(RunOver(d, x, 2, rate).output, 2, rate, f);
  };
  // The band edge's third-order Butterworth high-pass passes 4500 Hz at 0.958.
  const double expected = 0.3 / std::sqrt(1 + std::pow(3000.0 / 4500.0, 6));
  const double at0 = octave(0, high, 9000), at6 = octave(-60, high, 9000);
  std::printf("overtones: 9 kHz at %.2f dB against the band-passed input (level 0 dB), %.2f dB at -6 dB\n",
              20 * std::log10(at0 / expected), 20 * std::log10(at6 / expected));
  EXPECT_NEAR(20 * std::log10(at0 / expected), 0.0, 1.0);
  EXPECT_NEAR(20 * std::log10(at6 / at0), -6.0, 0.3);
  // The dry tone stays; a tone an octave below the edge gets its octave 18 dB down, as the
  // high-pass has it.
  CDoublerFilter dry;
  Params(dry, {0, 3000, 0, 0});
  EXPECT_NEAR(AmplitudeAt(RunOver(dry, high, 2, rate).output, 2, rate, 4500), 0.3, 0.005);
  const std::vector<int32_t> low = vxtest::Tone(1500, 0.3, rate, 3 * rate, 2);
  const double lowExpected = 0.3 / std::sqrt(1 + std::pow(3000.0 / 1500.0, 6));
  EXPECT_NEAR(20 * std::log10(octave(0, low, 3000) / lowExpected), 0.0, 1.0);
}

TEST(Overtones, RatesBelowSixteenKilohertzAreRefusedWithTheirMessage) {
  struct Case {
    int rate, edge;
    bool runs, lowPass;
    double designedEdge;
  };
  const Case cases[] = {
      {8000, 3600, false, false, 0},   {15999, 3600, false, false, 0},   {16000, 9000, true, false, 7200},
      {22050, 3600, true, true, 3600}, {21999, 9000, true, false, 9000}, {192000, 9000, true, true, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    platform::MessageBoxResponder::Instance().Clear();
    CDoublerFilter d;
    Params(d, {0, c.edge, 0, 0});
    const std::vector<int32_t> x = vxtest::Tone(1000, 0.2, c.rate, 20000, 1);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(d, x, 1, c.rate, 4096);
    const auto shown = platform::MessageBoxResponder::Instance().Shown();
    if (!c.runs) {
      EXPECT_FALSE(run.Ok());
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, "The Sample Rate is too low for this filter. The sample rate must be at least 16kHz");
      continue;
    }
    EXPECT_TRUE(run.Ok());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(d.LowPassUsed(), c.lowPass);
    EXPECT_DOUBLE_EQ(d.BandEdge(), c.designedEdge);
  }
}

TEST(Overtones, OutputKeepsTheInputsLengthWithTheDryAheadOfTheShiftedCopy) {
  // With the overtones 60 dB down the output is the dry signal in order up to the last sample,
  // at any block size; the first 1330 frames (at 44.1 kHz) are the dry signal exactly.
  for (int rate : {16000, 44100, 192000}) {
    for (int channels : {1, 2}) {
      const std::vector<int32_t> x = vxtest::Tone(5000, 0.4, rate, 12000, channels);
      for (int block : {1, 4096, 65536}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, block " << block);
        CDoublerFilter d;
        Params(d, {-600, 2000, 0, 0});
        const vxtest::FilterRun run = RunOver(d, x, channels, rate, block);
        ASSERT_EQ(run.output.size(), x.size());
        const size_t offset = d.DryOffset();
        EXPECT_EQ(offset % static_cast<size_t>(channels), 0u);
        if (rate == 44100) {
          EXPECT_EQ(offset, 1330u * static_cast<size_t>(channels));
        }
        EXPECT_TRUE(std::equal(x.begin(), x.begin() + static_cast<long>(offset), run.output.begin()));
        double worst = 0;
        for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(double(run.output[i]) - x[i]));
        EXPECT_LT(worst / 8388608.0, 0.002);
      }
    }
  }
}

TEST(VoiceGarbler, RepeatsWithAFixedSeedAndMovesWithAnother) {
  const std::vector<int32_t> x = vxtest::Tone(300, 0.3, 22050, 40000, 2);
  auto run = [&](uint32_t seed) {
    CDownConverterFilter g;
    Params(g, {0, 0, 0});
    g.SetRandomSeed(seed);
    std::vector<double> pitches;
    const vxtest::FilterRun r = vxtest::RunFilterBlocks(g, x, 2, 22050, 2048, [&] {
      pitches.push_back(g.FirstPitch());
      pitches.push_back(g.SecondPitch());
    });
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.output.size(), x.size());
    return std::make_pair(r.output, pitches);
  };
  const auto a = run(7), b = run(7), c = run(8);
  EXPECT_TRUE(a.first == b.first);
  EXPECT_FALSE(a.first == c.first);
  // Base pitch 0: the voices start at 0 and -0.15 octave; the draws keep the first within
  // 0 .. +0.5 and the second within -0.5 .. 0, both applied only beyond 0.15 octave.
  ASSERT_GE(a.second.size(), 4u);
  EXPECT_EQ(a.second[0], 0.0);
  EXPECT_EQ(a.second[1], -0.15);
  bool moved = false;
  for (size_t i = 2; i < a.second.size(); i += 2) {
    EXPECT_TRUE(a.second[i] == 0.0 || (a.second[i] > 0.15 && a.second[i] <= 0.5)) << a.second[i];
    EXPECT_TRUE(a.second[i + 1] == -0.15 || (a.second[i + 1] < -0.15 && a.second[i + 1] >= -0.5)) << a.second[i + 1];
    moved = moved || a.second[i] != 0.0;
  }
  EXPECT_TRUE(moved);
}

TEST(VoiceGarbler, TheDryVoiceNeverReachesTheOutputAndTheChannelsStayApart) {
  // A 400 Hz tone in the left channel only, both voices shifted well away from it: the left
  // output carries the shifted voices and almost none of the tone, the right output stays silent,
  // up to the file's last sample.
  const int rate = 44100;
  std::vector<int32_t> x = vxtest::Tone(400, 0.3, rate, 2 * rate, 2);
  for (size_t i = 1; i < x.size(); i += 2) x[i] = 0;
  for (int block : {4096, 65536}) {
    SCOPED_TRACE(block);
    CDownConverterFilter g;
    Params(g, {0, 700, 0});
    g.SetRandomSeed(3);
    const vxtest::FilterRun run = RunOver(g, x, 2, rate, block);
    double left = 0;
    int32_t rightPeak = 0;
    for (size_t i = 0; i < run.output.size(); i += 2) {
      left += double(run.output[i]) * run.output[i];
      rightPeak = std::max(rightPeak, std::abs(run.output[i + 1]));
    }
    EXPECT_GT(std::sqrt(left / (run.output.size() / 2)) / 8388608.0, 0.02);
    EXPECT_LE(rightPeak, 2);
    EXPECT_LT(AmplitudeAt(run.output, 2, rate, 400), 0.3 * 0.05);
    // The file ends in the shifted voices, never in the speaker's own.
    std::vector<int32_t> end(run.output.end() - 4000, run.output.end());
    std::vector<int32_t> dryEnd(x.end() - 4000, x.end());
    EXPECT_LT(vxtest::SnrDb(dryEnd, end), 3.0);
  }
}
