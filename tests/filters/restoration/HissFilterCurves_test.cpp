/*
 * Checks hiss reduction curves against values worked out by hand. Control points, given as a bin
 * with a left and a right level, become one threshold per bin; they can also be derived from a
 * noise print. The tests of resampling, shifting and display work on a HissCurveState, which keeps
 * points, print and thresholds together and is changed in place, so later expectations in a test
 * build on the calls before them.
 */
#include "filters/restoration/HissFilterCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HissFilterCurves, ThresholdCurveIsPiecewiseLinearWithExtendedEnds) {
  const CurvePoint pts[3] = {{2, 10, 1}, {4, 20, 2}, {8, 0, 3}};
  std::vector<double> l(12), r(12);
  // The fourth argument picks the right level instead of the left; the fifth squares the results.
  BuildThresholdCurve(pts, 3, 12, false, false, l.data());
  BuildThresholdCurve(pts, 3, 12, true, false, r.data());
  // Before the first point the first segment is extended; after the last, the last one.
  const double expectL[12] = {0.01, 5, 10, 15, 20, 15, 10, 5, 0.01, 0.01, 0.01, 0.01};
  // The last left segment falls by 20 / 4 = 5 per bin and reaches 0 at bin 8, so the 0.01 floor
  // holds from there on.
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(l[i], expectL[i]) << i;
  EXPECT_DOUBLE_EQ(r[0], 0.01);  // 1 - 2 x 0.5 = 0: raised to 0.01
  EXPECT_DOUBLE_EQ(r[1], 0.5);
  // The last right segment rises by 1 / 4 per bin: 3 + 2 x 0.25.
  EXPECT_DOUBLE_EQ(r[10], 3.5);
}

TEST(HissFilterCurves, EqualBinsCountAsOneBinAndSquaringGivesPowers) {
  const CurvePoint pts[3] = {{0, 4, 4}, {3, 4, 4}, {3, 10, 10}};
  std::vector<double> l(6);
  BuildThresholdCurve(pts, 3, 6, false, true, l.data());
  // Two points share bin 3, and the earlier one supplies the value there: 4, squared.
  EXPECT_DOUBLE_EQ(l[3], 16.0);
  EXPECT_DOUBLE_EQ(l[4], 100.0);  // 4 + (4 - 3) x (10 - 4) / 1, squared
  EXPECT_DOUBLE_EQ(l[5], 256.0);
  std::vector<double> one(3);
  BuildThresholdCurve(pts, 1, 3, false, true, one.data());
  EXPECT_EQ(one, (std::vector<double>{16, 16, 16}));
  // Without points the 0.01 floor is used, and it is squared like any other level.
  BuildThresholdCurve(pts, 0, 3, false, true, one.data());
  EXPECT_DOUBLE_EQ(one[0], 0.0001);
}

TEST(HissFilterCurves, HostileBinsDoNotOverflow) {
  // These bins lie 2^32 - 1 apart, more than an int32_t difference can hold.
  const CurvePoint pts[2] = {{INT32_MIN, 1, 1}, {INT32_MAX, 3, 3}};
  std::vector<double> l(4);
  BuildThresholdCurve(pts, 2, 4, false, false, l.data());
  for (double v : l) EXPECT_TRUE(std::isfinite(v));
}

TEST(HissFilterCurves, AutomaticPointsFollowTheNoisePrint) {
  std::vector<double> print(2048, 100.0);
  HissAutoPointsInput in;
  in.count = 11;
  in.bins = 2048;
  in.nyquist = 22050;
  in.highestFrequency = 22050;
  in.stereo = true;
  in.noiseSampled = true;
  in.noiseLeft = print.data();
  in.noiseRight = print.data();
  const auto p = HissAutoSetCurvePoints(in);
  // Two more records follow the 11 points asked for.
  ASSERT_EQ(p.size(), 13u);
  EXPECT_EQ(p[10].bin, 2048);
  EXPECT_EQ(p[11].bin, 2047);
  for (int i = 1; i < 11; ++i) EXPECT_GT(p[i].bin, p[i - 1].bin);
  // Points after the first sit a factor 10^0.3 (6 dB) above the print, plus 1: about 200.5. The
  // first gets no such factor.
  for (int i = 1; i < 11; ++i) EXPECT_NEAR(p[i].left, std::pow(10, 0.3) * 100 + 1, 1e-9) << i;
  EXPECT_NEAR(p[0].right, 101, 1e-9);

  in.noiseSampled = false;
  const auto flat = HissAutoSetCurvePoints(in);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(flat[i].left, 1.0);
  in.noiseSampled = true;
  in.upperCutoff = true;
  in.cutoffFrequency = 5000;
  const auto cut = HissAutoSetCurvePoints(in);
  // 5000 Hz falls near bin 464 of 2048, far below the last point, which goes to unit level.
  EXPECT_EQ(cut[10].left, kCurveUnitLevel);
  EXPECT_LT(cut[2].left, kCurveUnitLevel);
}

}  // namespace

// One bin is half the rate divided by the bin count. 48000 / 32 leaves no remainder, so the result
// is 2 x 750 = 1500; a rate of 0 gives a fixed 10.
TEST(HissFilterCurves, LowestGraphFrequencyIsOneBinOrTwoWhenTheBinsDivideTheRate) {
  struct Case {
    int rate, bins;
    double want;
  } cases[] = {{48000, 32, 1500.0},           {44100, 2048, 22050.0 / 2048},
               {48000, 2048, 24000.0 / 2048}, {65536, 2048, 2 * 32768.0 / 2048},
               {8000, 16384, 4000.0 / 16384}, {0, 2048, 10.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(HissLowestFrequency(c.rate, c.bins), c.want) << c.rate << "/" << c.bins;
}

TEST(HissFilterCurves, NoisePrintIsResampledWhenTheBinCountChanges) {
  HissCurveState s;
  s.bins = 4;
  s.displayLeft = {1, 2, 3, 4, 0, 0, 0, 0};
  s.displayRight = {5, 6, 7, 8, 0, 0, 0, 0};
  ASSERT_TRUE(HissAllocateSpectrumArrays(s, 8));  // more bins: each value twice
  EXPECT_EQ(s.bins, 8);
  EXPECT_EQ(s.displayLeft, (std::vector<double>{1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(s.thresholdLeft.size(), 16u);
  ASSERT_TRUE(HissAllocateSpectrumArrays(s, 2));  // fewer: bin i to i x 2 / 8, the later one wins
  // Old bins 0 to 3 land on 0 and 4 to 7 on 1, so the last of each group remains.
  EXPECT_EQ(s.displayRight, (std::vector<double>{6, 8, 0, 0}));
  // A refused size leaves the bin count as it was.
  EXPECT_FALSE(HissAllocateSpectrumArrays(s, 0));
  EXPECT_EQ(s.bins, 2);
}

TEST(HissFilterCurves, ShiftMovesThePointsWithinTheirLimitsAndOnlyInTheCurveModes) {
  HissCurveState s;
  s.bins = 64;
  s.pointCount = 2;
  // The slots beyond pointCount take the end records.
  s.points = {{1, kCurveUnitLevel / 1.1, 100.0}, {63, 0.105, 0.2}, {}, {}};
  s.displayLeft.assign(128, 10.0);
  s.displayRight.assign(128, 10.0);
  ASSERT_TRUE(HissShiftThreshold(s, true, true, nullptr));
  EXPECT_DOUBLE_EQ(s.points[0].left, kCurveUnitLevel) << "capped at 0 dB";
  EXPECT_DOUBLE_EQ(s.points[0].right, 113.0);
  EXPECT_EQ(s.points[2].bin, 63) << "end record follows";
  EXPECT_DOUBLE_EQ(s.points[2].left, s.points[1].left);
  ASSERT_TRUE(HissShiftThreshold(s, false, true, nullptr));
  ASSERT_TRUE(HissShiftThreshold(s, false, true, nullptr));
  EXPECT_DOUBLE_EQ(s.points[1].left, 0.1) << "floor";
  EXPECT_DOUBLE_EQ(s.displayLeft[5], 10.0) << "the print stays in Normal CNF";

  s.mode = 1;  // Spectral Subtraction scales the print too
  HissShiftThreshold(s, true, true, nullptr);
  EXPECT_DOUBLE_EQ(s.displayLeft[5], 11.0);
  EXPECT_FALSE(HissShiftThreshold(s, true, false, nullptr));
  // These modes refuse the shift, and the points must stay untouched.
  for (int mode : {2, 3}) {
    s.mode = mode;
    const auto before = s.points;
    EXPECT_FALSE(HissShiftThreshold(s, true, true, nullptr));
    EXPECT_EQ(s.points[0].left, before[0].left);
  }
}

TEST(HissFilterCurves, ThresholdsShowAsTheirRootSixDecibelsDown) {
  HissCurveState s;
  s.bins = 3;
  s.thresholdLeft = {100.0, 4.0, 0.0, 0, 0, 0};
  s.thresholdRight = {1.0, 1.0, 1.0, 0, 0, 0};
  HissThresholdToDisplay(s);
  // 10^(-6 / 20) is about 0.501, so a power of 100 shows as 10 x 0.501.
  const double f = std::pow(10.0, -0.3);
  EXPECT_DOUBLE_EQ(s.displayLeft[0], 10.0 * f);
  EXPECT_DOUBLE_EQ(s.displayLeft[1], 2.0 * f);
  EXPECT_DOUBLE_EQ(s.displayLeft[2], 0.0);
  EXPECT_DOUBLE_EQ(s.displayRight[2], f);
}
