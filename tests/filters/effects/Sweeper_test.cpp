// The filter sweeper: its frequency along the range (linear and logarithmic midpoints, the limit
// below half the rate, a fixed filter for equal ends), the guarded cases (a logarithmic sweep from
// 0 Hz, an empty range), the notch near the top, and the restart at the range end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/SweeperFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

// Takes the parameters into the working copies, as the first block does.
void Prime(CSweeperFilter& f, int rate) { vxtest::RunFilterBlocks(f, vxtest::Silence(16, 1), 1, rate, 16); }

TEST(Sweeper, FrequencyAlongTheRange) {
  struct Case {
    int start, stop, sweep;
    int64_t n, length;
    double expected;
  } cases[] = {
      {100, 10000, 1, 50, 100, 1000},           // logarithmic: the geometric middle
      {100, 10000, 2, 50, 100, 1000},           // "Exponential" sweeps logarithmically too
      {100, 10000, 0, 50, 100, 5050},           // linear
      {100, 10000, 0, 0, 100, 100},             // the start
      {100, 40000, 0, 100, 100, 0.95 * 22050},  // above the limit the sweep stops rising
      {700, 700, 1, 37, 100, 700},              // equal ends: a fixed filter
      {100, 10000, 1, 10, 0, 100},              // an empty range holds the start
      {0, 10000, 1, 0, 100, 1},                 // a logarithmic sweep from 0 Hz starts at 1 Hz
  };
  for (const Case& c : cases) {
    CSweeperFilter f;
    Params(f, {c.start, c.stop, 0, c.sweep});
    Prime(f, 44100);
    const double got = f.FrequencyAt(c.n, c.length, 44100);
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_NEAR(got, c.expected, 1e-6 * c.expected) << c.start << "-" << c.stop << " at " << c.n << "/" << c.length;
  }
}

TEST(Sweeper, ALowPassSweepDarkensAsItGoes) {
  // White noise through a low-pass swept from 10 kHz down to 200 Hz: the level falls along the run.
  const std::vector<int32_t> input = vxtest::Noise(0.3, 44100, 2, 4);
  CSweeperFilter f;
  Params(f, {10000, 200, CSweeperFilter::kLowPass, 1});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  auto rms = [&](size_t from, size_t to) {
    return vxtest::Rms(std::vector<int32_t>(run.output.begin() + from, run.output.begin() + to));
  };
  const size_t quarter = run.output.size() / 4;
  EXPECT_GT(rms(0, quarter), 2 * rms(3 * quarter, 4 * quarter));
  EXPECT_EQ(f.Position(), 0) << "the range ended: the sweep starts again";
  EXPECT_EQ(f.RangeLength(), static_cast<int64_t>(input.size()));
}

TEST(Sweeper, AHighPassSweepFromZeroHertzStaysFinite) {
  const std::vector<int32_t> input = vxtest::Tone(1000, 0.3, 44100, 8000, 1);
  CSweeperFilter f;
  Params(f, {0, 50, CSweeperFilter::kHighPass, 1});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 1, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  // A 1 kHz tone passes a high-pass below 50 Hz.
  EXPECT_NEAR(vxtest::Rms(run.output), vxtest::Rms(input), 0.01 * vxtest::Rms(input));
}

TEST(Sweeper, ANotchAtTheTopStaysStable) {
  const std::vector<int32_t> input = vxtest::Noise(0.3, 8000, 1, 5);
  CSweeperFilter f;
  Params(f, {20000, 22000, CSweeperFilter::kNotch, 0});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 1, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  EXPECT_LT(vxtest::Rms(run.output), 1.5 * vxtest::Rms(input));
}

TEST(Sweeper, AFixedNotchRemovesItsFrequency) {
  CSweeperFilter f;
  Params(f, {1000, 1000, CSweeperFilter::kNotch, 0});
  EXPECT_LT(vxtest::MeasureToneGainDb(f, 1000, 44100), -30);
  CSweeperFilter g;
  Params(g, {1000, 1000, CSweeperFilter::kNotch, 0});
  EXPECT_NEAR(vxtest::MeasureToneGainDb(g, 200, 44100), 0, 0.2);
}

}  // namespace
