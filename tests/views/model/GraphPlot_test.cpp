/*
 * Checks a graph's geometry and label text by reading back its fields and the rectangles, points
 * and strings it computes, with no drawing. MakeGraph supplies fixed text extents, so pixel
 * positions follow from the control rectangle and the label lengths. Points go in through
 * SetPoint, and the pixel mapping then feeds bars, lines, hit tests and drags. Selection and drag
 * state live in the graph between calls, so the order of steps within the picking test matters.
 */
#include "views/model/GraphPlot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Labels 5 pixels a character, 12 high: " -100.00" makes the plot start 35 pixels in.
CGraphPlot MakeGraph(bool linearX, double xMin, double xMax, double yMin, double yMax, int points = 4,
                     GraphRect control = {0, 0, 800, 300}) {
  // The text measure must be set before Create, which derives the plot's left edge from the width
  // of the level labels.
  CGraphPlot graph;
  graph.SetTextMeasure([](const std::string& text) { return GraphTextExtent{static_cast<int>(text.size()) * 5, 12}; });
  graph.Create(points, 1401, control, kGraphDrawLine, false, linearX, xMin, xMax, yMin, yMax);
  return graph;
}

// Expects the two end labels first in the layout. The rest are sorted as text, not by value: a
// blank sorts before a digit and '.' before '0', so "  10.0k" comes before "  1000".
std::vector<std::string> InnerXLabels(const CGraphPlot& graph) {
  std::vector<std::string> texts;
  const GraphAxesLayout layout = graph.AxesLayout();
  for (size_t i = 2; i < layout.xLabels.size(); ++i) texts.push_back(layout.xLabels[i].text);  // after the two ends
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(GraphPlot, CreateSizesFontOnceAndLaysOutThePlotFromTheLabelWidth) {
  CGraphPlot graph = MakeGraph(false, 10, 22000, -100, 0, 8, {10, 20, 810, 190});
  EXPECT_EQ(graph.m_nFontSize, 70);  // 170 x 7 / 17
  EXPECT_EQ(graph.m_rcPlot, (GraphRect{10 + 45, 20 + 12, 810, 190 - 12}));  // "-100.00  " whole
  // The range's ends land exactly on the plot's edges, and rows count downwards, so the highest
  // level has the smallest row.
  EXPECT_EQ(graph.XToPixel(10), 55);
  EXPECT_EQ(graph.XToPixel(22000), 810);
  EXPECT_EQ(graph.YToPixel(0), 32);
  EXPECT_EQ(graph.YToPixel(-100), 178);
  // A stored point and a selection are planted here so that the second Create can be seen to clear
  // both.
  graph.SetPoint(3, 100, -10);
  graph.m_nSelPoint = 3;
  graph.Create(16, 1401, {0, 0, 400, 400}, kGraphDrawBars, false, false, 10, 22000, -100, 0);
  EXPECT_EQ(graph.m_nFontSize, 70) << "only the first Create sizes the font";
  EXPECT_EQ(graph.m_nPoints, 16);
  EXPECT_TRUE(std::all_of(graph.m_pX.begin(), graph.m_pX.end(), [](double v) { return v == 0; }));
  EXPECT_EQ(graph.m_nSelPoint, -1);
  // A height of 1000 would give 1000 x 7 / 17 = 411, so the limit of 100 applies; sizes are in
  // tenths of a point.
  EXPECT_EQ(MakeGraph(false, 10, 100, 0, 1, 1, {0, 0, 100, 1000}).m_nFontSize, 100) << "at most 10 points";
}

TEST(GraphPlot, SetPointRefusesIndicesOutsideTheSeriesAndClampsOnALogAxis) {
  CGraphPlot log = MakeGraph(false, 10, 22000, -20, 20);
  EXPECT_EQ(log.SetPoint(-1, 100, 0), 1);
  EXPECT_EQ(log.SetPoint(4, 100, 0), 1);
  EXPECT_EQ(log.m_pX, std::vector<double>(4, 0.0));
  // Both coordinates lie outside the ranges: x 5 is raised to 10 and y 500 lowered to 20, yet the
  // call still succeeds with 0.
  EXPECT_EQ(log.SetPoint(0, 5, 500), 0);
  EXPECT_EQ(log.m_pX[0], 10);
  EXPECT_EQ(log.m_pY[0], 20);
  EXPECT_EQ(log.XToPixel(0), log.XToPixel(10)) << "x of 0 or less plots at the axis start";
  EXPECT_EQ(log.XToPixel(-3), log.XToPixel(10));

  CGraphPlot linear = MakeGraph(true, 0, 100, 0, 1);
  // A linear axis stores out-of-range values unchanged, so the limit has to come later, when a
  // level is turned into a pixel.
  EXPECT_EQ(linear.SetPoint(1, -50, 7), 0);
  EXPECT_EQ(linear.m_pX[1], -50);
  EXPECT_EQ(linear.m_pY[1], 7);
  EXPECT_EQ(linear.YToPixel(-1e300), 100000000) << "a far level stays a valid pixel";
}

TEST(GraphPlot, FormatsTickLabels) {
  // The scaled value is padded to six characters. In dB the sign is dropped, 8388608 is the 0 dB
  // reference, and the floor is -120: a level of 1 would otherwise read about -138.5.
  struct Case {
    double x;
    bool db;
    const char* text;
  } cases[] = {
      {50, false, "  50.0"},     {-50, false, " -50.0"},      {1000, false, "  1000"},    {1000.5, false, "  1.00k"},
      {50000, false, "  50.0k"}, {500000, false, "   0.5M"},  {99.99, false, " 100.0"},   {8388608, true, "   0.0dB"},
      {0, true, "-120.0dB"},     {1, true, "-120.0dB"},       {-8388608, true, "   0.0dB"},
  };
  CGraphPlot graph = MakeGraph(false, 10, 22000, -100, 0);
  for (const Case& c : cases) {
    graph.m_bDbLabels = c.db;
    EXPECT_EQ(graph.FormatTickLabel(c.x), c.text) << c.x;
  }
  // Labels in a file's own sample values: a 16-bit file's, a float file's; dB labels keep their level.
  graph.m_dXLabelScale = 1.0 / 256;
  graph.m_bDbLabels = false;
  // -8388608 / 256 is -32768, shown in thousands with one decimal.
  EXPECT_EQ(graph.FormatTickLabel(-8388608), " -32.8k");
  EXPECT_EQ(graph.FormatTickLabel(256 * 500), "   500");
  graph.SetRanges(-8388608, 8388607, 0, 100);
  // -0.5 / 256 is about -0.002, which plain rounding would print as "-0.0".
  EXPECT_EQ(graph.FormatTickLabel(-0.5), "   0.0") << "the middle step of the range, a rounding error off 0";
  graph.m_dXLabelScale = 1.0 / 8388607;
  EXPECT_EQ(graph.FormatTickLabel(-4194304), "-0.500");
  graph.SetRanges(10, 22000, -100, 0);
  graph.m_bDbLabels = true;
  // The label scale is still 1 / 8388607 here; applied to a dB label it would push the level down
  // to the floor.
  EXPECT_EQ(graph.FormatTickLabel(8388608), "   0.0dB");
  graph.m_nDecimals = 0;
  // The decimals setting shortens the axis labels, while the point readout keeps two decimals.
  EXPECT_EQ(graph.FormatYLabel(-50), "   -50");
  graph.SetPoint(0, 1000, -12.5);
  EXPECT_EQ(graph.PointReadout(0), " 1000.00Hz,   -12.50dB");
}

TEST(GraphPlot, LabelsDecadesOnlyOnAWideLogAxisAndEveryFreeLineOnANarrowOne) {
  CGraphPlot wide = MakeGraph(false, 10, 22000, -100, 0);
  EXPECT_EQ(InnerXLabels(wide), (std::vector<std::string>{"   100", "  10.0k", "  1000"}));
  const GraphAxesLayout layout = wide.AxesLayout();
  EXPECT_EQ(layout.xLabels[0].text, "  10.0");
  EXPECT_EQ(layout.xLabels[0].anchor, GraphLabelAnchor::TopCentre);
  EXPECT_EQ(layout.xLabels[1].text, "  22.0k");
  EXPECT_EQ(layout.xLabels[1].anchor, GraphLabelAnchor::TopRight);
  EXPECT_EQ(layout.xLabels[1].y, wide.m_rcPlot.bottom + 3);
  // Lines at 20..100, 100..1000, 1000..10000, 10000 and 20000 (a decade's line is drawn twice).
  EXPECT_EQ(layout.verticalColumns.size(), 31u);
  // One label every 10 dB from -100 to 0 makes 11; the two ends get no grid row, which leaves 9.
  EXPECT_EQ(layout.yLabels.size(), 11u);
  EXPECT_EQ(layout.horizontalRows.size(), 9u) << "no grid on the range's ends";
  EXPECT_EQ(layout.yLabels.front().text, "-100.00  ");

  EXPECT_EQ(InnerXLabels(MakeGraph(false, 1000, 5000, -100, 0)),
            (std::vector<std::string>{"  2.00k", "  3.00k", "  4.00k"}));
  // Linear: every line is labelled when the range spans more than 1, none when it does not.
  EXPECT_EQ(InnerXLabels(MakeGraph(true, 0, 1000, 0, 1)).size(), 9u) << "100 .. 900; 1000 is the end label";
  // Leaving out the labels does not remove the grid: the same axis still has ten lines.
  EXPECT_TRUE(InnerXLabels(MakeGraph(true, 0, 1, 0, 1)).empty());
  EXPECT_EQ(MakeGraph(true, 0, 1, 0, 1).AxesLayout().verticalColumns.size(), 10u);
}

TEST(GraphPlot, BarsOnePixelApartMergeIntoOneWithTheHigherValue) {
  // Plot 44..135 for x 0..100 (the level labels' room with their two blanks).
  CGraphPlot graph = MakeGraph(true, 0, 100, -100, 0, 3, {0, 0, 135, 212});
  // At 0.9 pixel per unit from column 45, x 10 and 11 fall at 54 and 54.9, both column 54, and x
  // 20 falls at 63.
  const double x[] = {10, 11, 20};
  const double y[] = {-50, -20, -80};
  const std::vector<GraphRect> bars = graph.Bars(x, y, 3);
  ASSERT_EQ(bars.size(), 2u);
  // The first bar starts at the control's left edge and the next where it ended. The -20 that
  // shares column 54 is carried into the following bar, where it beats -80.
  EXPECT_EQ(bars[0], (GraphRect{0, graph.YToPixel(-50), 54, 212}));
  EXPECT_EQ(bars[1], (GraphRect{54, graph.YToPixel(-20), 63, 212}));
}

TEST(GraphPlot, TraceLinesKeepTheFirstPointOfEachColumn) {
  CGraphPlot graph = MakeGraph(true, 0, 100, -100, 0, 3, {0, 0, 135, 212});
  // The first three positions truncate to column 54, so only -10 is kept there; 12 falls at 55.8
  // and starts column 55.
  const double x[] = {10, 10.4, 10.9, 12};
  const double y[] = {-10, -90, -90, -50};
  const std::vector<GraphPoint> line = graph.TraceLine(x, y, 4);
  ASSERT_EQ(line.size(), 2u);
  EXPECT_EQ(line[0], (GraphPoint{54, graph.YToPixel(-10)}));
  EXPECT_EQ(line[1], (GraphPoint{55, graph.YToPixel(-50)}));
  // With the plot spanning rows 12 to 200, a level of -200 would land on row 388, far below the
  // control.
  graph.SetPoint(0, 10, -200);
  EXPECT_EQ(graph.SeriesLine()[1].y, 212) << "the series never runs below the control";
}

TEST(GraphPlot, PicksAndDragsPoints) {
  CGraphPlot graph = MakeGraph(false, 10, 22000, -100, 0, 3);
  graph.SetPoint(0, 100, -50);
  graph.SetPoint(1, 1000, -20);
  graph.SetPoint(2, 5000, -60);
  const int x1 = graph.XToPixel(1000), y1 = graph.YToPixel(-20);
  EXPECT_FALSE(graph.HitTest(0, x1, y1)) << "needs the left button";
  // A hit need not be exact, and it sets both the selection and the point that later DragPoint
  // calls move.
  EXPECT_TRUE(graph.HitTest(kGraphLeftButton, x1 + 7, y1 - 5));
  EXPECT_EQ(graph.m_nSelPoint, 1);
  EXPECT_EQ(graph.m_nDragPoint, 1);
  // A drag on the logarithmic frequency axis gives whole hertz.
  ASSERT_TRUE(graph.DragPoint(kGraphLeftButton, x1 + 37, y1 + 20));
  EXPECT_GT(graph.m_pX[1], 1000);
  EXPECT_EQ(graph.m_pX[1], std::trunc(graph.m_pX[1]));
  const double span = graph.m_rcPlot.bottom - graph.m_rcPlot.top;
  // The level follows the mouse row itself; the offset at which the point was grabbed is not kept.
  // Row 87 gives -100 + 100 x 201 / 276, about -27.17.
  EXPECT_NEAR(graph.m_pY[1], -100 + 100.0 * (graph.m_rcPlot.bottom - (y1 + 20)) / span, 1e-9) << "not rounded";
  // Past the right end: the axis end, truncated.
  ASSERT_TRUE(graph.DragPoint(kGraphLeftButton, 5000, y1));
  EXPECT_EQ(graph.m_pX[1], 22000);
  graph.m_nDragPoint = -1;
  EXPECT_FALSE(graph.HitTest(kGraphLeftButton, x1 + 8, y1)) << "8 columns away is a miss";
  EXPECT_EQ(graph.m_nSelPoint, -1);
  EXPECT_FALSE(graph.DragPoint(kGraphLeftButton, 2, 2));

  // The drag left this point at 22000, so it is put back to restore ascending x before picking by
  // column.
  graph.SetPoint(1, 1000, -20);
  graph.m_bPickByX = true;
  // The row is ignored in this mode, and point 0, exactly under the mouse column, is passed over
  // for the next one.
  EXPECT_TRUE(graph.HitTest(kGraphLeftButton, graph.XToPixel(100), 0));
  EXPECT_EQ(graph.m_nSelPoint, 1) << "the first point right of the mouse";
  graph.m_nDragPoint = -1;
  EXPECT_FALSE(graph.HitTest(kGraphLeftButton, graph.XToPixel(22000) - 1, 0));
  EXPECT_EQ(graph.m_nSelPoint, -1) << "right of the last point picks nothing";
}

}  // namespace
