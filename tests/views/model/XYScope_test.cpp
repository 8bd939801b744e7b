// The XY display's trace and its averaged angle without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "views/model/XYScope.h"

namespace {

constexpr int32_t kFull = 8388352;

// A stereo block: a sine on each channel scaled by `left` and `right`.
std::vector<int32_t> Stereo(double left, double right, int frames = 1024) {
  std::vector<int32_t> s;
  for (int i = 0; i < frames; ++i) {
    const double x = std::sin(2 * 3.14159265358979 * i / 64.0) * kFull / 4;
    s.push_back(static_cast<int32_t>(left * x));
    s.push_back(static_cast<int32_t>(right * x));
  }
  return s;
}

TEST(XYScopeModel, AngleOfLeftOnlyRightOnlyAndEqualChannels) {
  struct Case {
    double left, right, degrees;
    const char* text;
  } cases[] = {{1, 1, 45, "45 deg"}, {1, 0, 90, "90 deg"}, {0, 1, 0, "0 deg"}, {1, -1, 45, "45 deg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CXYScopeModel m;
    m.SetAveraging(CXYScopeModel::kShort);
    auto s = Stereo(c.left, c.right);
    m.NewBlock(s.data(), static_cast<int64_t>(s.size()), 2, 1.0, 1.0, kFull);
    EXPECT_NEAR(m.Angle() * 180 / 3.14159265358979, c.degrees, 1e-9);
    EXPECT_EQ(m.AngleText(), c.text);
    EXPECT_TRUE(m.HasAverageLine());
  }
}

TEST(XYScopeModel, TraceOfEqualChannelsIsTheRisingDiagonalAndMonoStaysOnTheVerticalAxis) {
  auto s = Stereo(1, 1, 64);
  auto points = CXYScopeModel::Trace(s.data(), static_cast<int64_t>(s.size()), 2, 1.0, 1.0, 400, kFull);
  ASSERT_EQ(points.size(), 64u);
  for (const auto& p : points) EXPECT_EQ(p.x, p.y);
  // Half of full scale at gain 1 reaches the circle (diameter 400: radius 200).
  const int32_t half[] = {kFull / 2, kFull / 2};
  auto edge = CXYScopeModel::Trace(half, 2, 2, 1.0, 0.0, 400, kFull);
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].x, 0);  // on the circle counts as outside: the trace starts at the centre
  auto inside = CXYScopeModel::Trace(half, 2, 2, 0.99, 0.0, 400, kFull);
  EXPECT_EQ(inside[0].x, 198);

  const int32_t mono[] = {kFull / 8, -kFull / 8, kFull};  // the last lies outside the circle
  auto trace = CXYScopeModel::Trace(mono, 3, 1, 1.0, 1.0, 400, kFull);
  ASSERT_EQ(trace.size(), 3u);  // the centre, then the two inside
  for (const auto& p : trace) EXPECT_EQ(p.x, 0);
  EXPECT_EQ(trace[1].y, 50);
  EXPECT_EQ(trace[2].y, -50);

  CXYScopeModel m;
  m.SetAveraging(CXYScopeModel::kLong);
  m.NewBlock(mono, 3, 1, 1.0, 1.0, kFull);
  EXPECT_FALSE(m.HasAverageLine());
  EXPECT_EQ(m.AverageCount(), 0);
}

TEST(XYScopeModel, ShortAndLongAveragesAdvancePerBlockAndRestart) {
  auto a = Stereo(0, 1);  // 0 degrees
  auto b = Stereo(1, 0);  // 90 degrees
  const auto n = static_cast<int64_t>(a.size());
  CXYScopeModel shortAvg, longAvg, none;
  shortAvg.SetAveraging(CXYScopeModel::kShort);
  longAvg.SetAveraging(CXYScopeModel::kLong);
  for (auto* m : {&shortAvg, &longAvg, &none}) {
    m->NewBlock(a.data(), n, 2, 1, 1, kFull);
    m->NewBlock(b.data(), n, 2, 1, 1, kFull);
  }
  EXPECT_NEAR(shortAvg.Angle(), 3.14159265358979 / 2 * 0.75, 1e-12);  // a quarter old, three quarters new
  EXPECT_NEAR(longAvg.Angle(), 3.14159265358979 / 4, 1e-12);
  EXPECT_EQ(longAvg.AverageCount(), 2);
  EXPECT_EQ(none.AngleText(), "");
  EXPECT_FALSE(none.HasAverageLine());
  // Equal-level blocks keep the length: half of full scale peak -> the same length every time.
  const double length = longAvg.Length();
  EXPECT_GT(length, 0.0);
  longAvg.NewBlock(a.data(), n, 2, 1, 1, kFull);
  EXPECT_NEAR(longAvg.Length(), length, 1e-12);
  // A type change restarts: the next block alone sets the average.
  longAvg.SetAveraging(CXYScopeModel::kShort);
  EXPECT_EQ(longAvg.AverageCount(), 0);
  longAvg.NewBlock(b.data(), n, 2, 1, 1, kFull);
  EXPECT_NEAR(longAvg.Angle(), 3.14159265358979 / 2, 1e-12);
  longAvg.Restart();
  EXPECT_EQ(longAvg.AverageCount(), 0);
}

}  // namespace
