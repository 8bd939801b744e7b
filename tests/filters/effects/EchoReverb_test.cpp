// Echo and reverb by their impulse responses: the echo's taps in every mode, mono and stereo, the
// delay cap and the guard on a delay of 0 samples; the reverb's prime lengths, its all-pass paths
// with the decay at 0, and no tail past the input.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/EchoFilter.h"
#include "filters/effects/ReverbFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

struct Tap {
  int channel;
  int delay;
  double gain;
};

TEST(Echo, ImpulseResponseInEveryMode) {
  // 10 kHz, so that ten-thousandths of a second are samples: N1 = 100, N2 = 250; levels 0.5 and
  // 0.25; a 50 % mix. A click of height A in the left channel (or the mono one). What feeds back is
  // the echo of the frame before, so each round of feedback is one sample longer than its lines.
  constexpr int kFs = 10000, kN1 = 100, kN2 = 250, kClick = 10;
  constexpr double kA = 1000000, kWet = 0.5, kG1 = 0.5, kG2 = 0.25;
  struct Case {
    const char* name;
    int channels, mode, feedback;
    std::vector<Tap> taps;  // besides the dry click
    int frames = 1200;      // before the next round of feedback
  } cases[] = {
      {"mono", 1, 0, 0, {{0, kN1 + kN2, kG1 * kG2}}},
      {"mono, feedback 0.5", 1, 0, 50, {{0, kN1 + kN2, kG1 * kG2}, {0, 2 * (kN1 + kN2) + 1, kG1 * kG2 * 0.5 * kG1 * kG2}}, 1000},
      {"discrete stereo", 2, 0, 0, {{0, kN1, kG1}}},
      {"discrete stereo, feedback 0.5", 2, 0, 50, {{0, kN1, kG1}, {0, 2 * kN1 + 1, kG1 * 0.5 * kG1}}, 300},
      {"discrete stereo reverse", 2, 1, 0, {{1, kN1, kG1}}},
      // Reversed with feedback: the left echo feeds the right line, whose echo returns to the left.
      {"reverse, feedback 0.5", 2, 1, 50, {{1, kN1, kG1}, {0, kN1 + kN2 + 1, kG1 * 0.5 * kG2}}, 450},
      {"summed mono, stereo out", 2, 2, 0, {{0, kN1, kG1 / 2}, {1, kN2, kG2 / 2}}},
      {"summed mono, mono out", 2, 3, 0, {{0, kN1 + kN2, kG1 * kG2 / 2}, {1, kN1 + kN2, kG1 * kG2 / 2}}},
      {"mode 4: lines rest", 2, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = c.frames;
    std::vector<int32_t> x(static_cast<size_t>(frames) * c.channels, 0);
    x[static_cast<size_t>(kClick) * c.channels] = static_cast<int32_t>(kA);
    std::vector<double> expected(x.size(), 0.0);
    expected[static_cast<size_t>(kClick) * c.channels] = (1 - kWet) * kA;
    for (const Tap& t : c.taps) expected[static_cast<size_t>(kClick + t.delay) * c.channels + t.channel] += kWet * t.gain * kA;
    CEchoFilter f;
    Params(f, {kN1, 50, kN2, 25, 50, c.feedback, c.mode});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, c.channels, kFs, 333);
    ASSERT_TRUE(run.Ok());
    ASSERT_EQ(run.output.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(run.output[i], expected[i], 1) << "sample " << i;
  }
}

TEST(Echo, DelaysAreCappedAndNeverZero) {
  struct Case {
    int p0, fs, expected;
  } cases[] = {{50000, 192000, 960000}, {60000, 192000, 960000}, {1, 8000, 1}, {0, 44100, 4}, {2500, 44100, 11025}};
  for (const Case& c : cases) {
    CEchoFilter f;
    Params(f, {c.p0, 50, c.p0, 50, 50, 90});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Noise(0.2, 2000), 1, c.fs, 700);
    ASSERT_TRUE(run.Ok());
    EXPECT_EQ(f.Delay1(), c.expected) << c.p0 << " at " << c.fs;
    EXPECT_EQ(f.Delay2(), c.expected) << c.p0 << " at " << c.fs;
  }
}

TEST(Reverb, LengthsAreTheLargestPrimesNotAbove) {
  struct Case {
    int n, prime;
  } primes[] = {{1102, 1097}, {926, 919}, {2, 2}, {13, 13}, {1, 1}, {8191, 8191}, {8200, 8191}};
  for (const Case& c : primes) EXPECT_EQ(CReverbFilter::LargestPrimeAtMost(c.n), c.prime) << c.n;
  CReverbFilter f;
  Params(f, {30, 70, 0, 0, 60, 0});
  ASSERT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Noise(0.1, 1000), 1, 44100, 1000).Ok());
  EXPECT_EQ(f.StageLengths()[0], 1097);
  EXPECT_EQ(f.TapLengths()[4], 919);
  for (int i = 1; i < 7; ++i) EXPECT_EQ(f.StageLengths()[i], CReverbFilter::LargestPrimeAtMost(int(0.8 * f.StageLengths()[i - 1])));
  // The very large room's first stage is held at 8191 samples.
  Params(f, {30, 70, 3, 0, 60, 0});
  ASSERT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Noise(0.1, 1000), 1, 96000, 1000).Ok());
  EXPECT_EQ(f.StageLengths()[0], 8191);
}

TEST(Reverb, AllPassPathsWithoutDecayAreDelays) {
  // Decay 0 turns every stage into a plain delay, early level 0 silences the taps: a mono click
  // comes out fully wet along the three paths D1/D2/D3 + D4 + D5 + D6 + D7.
  CReverbFilter f;
  Params(f, {100, 0, 0, 0, 0, 0});
  const int frames = 8000, click = 100;
  std::vector<int32_t> x(frames, 0);
  x[click] = 1000000;
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, 44100, 1024);
  ASSERT_TRUE(run.Ok());
  const auto& d = f.StageLengths();
  const int tail = d[3] + d[4] + d[5] + d[6];
  std::vector<double> expected(frames, 0.0);
  for (int i = 0; i < 3; ++i) expected[click + d[i] + tail] += 1000000;
  for (int n = 0; n < frames; ++n) ASSERT_NEAR(run.output[n], expected[n], 1) << n;
}

TEST(Reverb, NoTailAndFinishWritesNothing) {
  // Loud noise then silence: the output is exactly as long as the input, and Finish adds nothing.
  std::vector<int32_t> x = vxtest::Noise(0.5, 20000, 2, 4);
  x.resize(x.size() + 2000, 0);
  CReverbFilter f;
  Params(f, {60, 90, 2, 1, 80, 0});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.output.size(), x.size());
  EXPECT_EQ(f.Finish(nullptr, nullptr), 0);
  EXPECT_EQ(f.m_nFinishState, 0);
}

}  // namespace
