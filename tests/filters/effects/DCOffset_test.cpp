// The DC offset and subsonic level analysis: the level it writes, the events and flat runs it
// records, and the results a run leaves for the forensic tools.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/DCOffsetFilter.h"
#include "filters/framework/BlockRun.h"
#include "platform/Globals.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;
constexpr int kRate = 44100;
constexpr int kBytes = 3;  // the block runner's files are 24-bit

std::vector<int32_t> Constant(int frames, int channels, int32_t v) {
  return std::vector<int32_t>(static_cast<size_t>(frames) * static_cast<size_t>(channels), v);
}

TEST(DCOffset, ConstantOffsetGivesASteadyNegatedLevel) {
  for (int channels : {1, 2}) {
    CDCOffsetFilter filter;
    Params(filter, {5, 0, 1});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, Constant(kRate, channels, 1000), channels, kRate, 4096);
    ASSERT_TRUE(run.Ok());
    ASSERT_EQ(run.output.size(), static_cast<size_t>(kRate * channels));
    for (size_t i = run.output.size() / 2; i < run.output.size(); ++i) ASSERT_NEAR(run.output[i], -20000, 2) << i;
    // The Chebyshev low-pass overshoots its step by about a sixth at the start.
    EXPECT_GE(filter.PeakLevel(), 1000);
    EXPECT_LT(filter.PeakLevel(), 1200);
    EXPECT_NEAR(filter.AverageLevel(), -1000, 50);  // the first tens of milliseconds ramp up
  }
}

TEST(DCOffset, AStepGivesOneEventUntilTheLevelFallsBack) {
  // Silence, a step (either sign), silence again, and the step once more: two events, each just after
  // its step (the 30 Hz low-pass and the 5 ms window take some tens of milliseconds).
  for (int32_t step : {-100000, 100000}) {
    SCOPED_TRACE(step);
    std::vector<int32_t> x = Constant(2 * kRate, 2, 0);
    auto fill = [&](int from, int to) {
      for (int i = from * 2; i < to * 2; ++i) x[static_cast<size_t>(i)] = step;
    };
    fill(kRate / 4, kRate / 2);
    fill(kRate, 2 * kRate);
    CDCOffsetFilter filter;
    Params(filter, {5, 0, 1, 0, 20, -1, -50});  // E about 0.3 % of full scale, below the step
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, x, 2, kRate, 1000);
    ASSERT_TRUE(run.Ok());
    const std::vector<int64_t>& events = filter.EventPositions();
    ASSERT_EQ(events.size(), 2u);
    const int64_t firstFrame = events[0] / kBytes / 2, secondFrame = events[1] / kBytes / 2;
    EXPECT_GE(firstFrame, kRate / 4);
    EXPECT_LT(firstFrame, kRate / 4 + kRate / 25);
    EXPECT_GE(secondFrame, kRate);
    EXPECT_LT(secondFrame, kRate + kRate / 25);
  }
}

TEST(DCOffset, FlatRunsBeyondTheClipLevel) {
  struct Case {
    int runLength;
    int minRun;
    size_t found;
  };
  const Case cases[] = {{50, 20, 1}, {20, 20, 0}, {21, 20, 1}, {250, 200, 1}};
  const int32_t full = g_FullScaleMax.load();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.runLength << " samples, minimum " << c.minRun);
    std::vector<int32_t> x = vxtest::Tone(200, 0.3, kRate, 5000, 1);
    const int start = 1000;
    for (int i = start; i < start + c.runLength; ++i) x[static_cast<size_t>(i)] = full;
    CDCOffsetFilter filter;
    Params(filter, {5, 0, 0, 1, c.minRun, -1});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, x, 1, kRate, 700);
    ASSERT_TRUE(run.Ok());
    ASSERT_EQ(filter.FlatRunPositions().size(), c.found);
    if (c.found) {
      EXPECT_EQ(filter.FlatRunPositions()[0], int64_t{start + c.minRun} * kBytes);
    }
  }
}

TEST(DCOffset, EnhanceKeepsZeroAndAverageWithoutFramesIsZero) {
  EXPECT_DOUBLE_EQ(CDCOffsetFilter::Enhance(0), 0.0);
  EXPECT_GT(CDCOffsetFilter::Enhance(1000), 1000);  // the curve lifts small levels
  CDCOffsetFilter filter;
  Params(filter, {5, 1, 0});  // event detection off: nothing is counted
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, Constant(2000, 2, 500), 2, kRate, 4096);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(filter.AverageLevel(), 0.0);
  EXPECT_TRUE(filter.EventPositions().empty());
}

TEST(DCOffset, WindowFollowsTheRateAndTakesBlocksLargerThanTheRing) {
  CDCOffsetFilter filter;
  Params(filter, {0, 0, 1});
  // A 4-frame window and blocks far larger than it: the level still settles.
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, Constant(40000, 2, -2000), 2, 8000, 32768);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(filter.WindowFrames(), 4);
  EXPECT_NEAR(run.output.back(), 40000, 2);
}

}  // namespace
