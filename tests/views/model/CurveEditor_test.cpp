// The breakpoint-curve editors without their widgets: the multipoint curve's scales, window,
// scroll bars and zoom, and the point rules shared with the noise-print graph (hits, drags,
// insertion, deletion, markers), on a laid-out editor as the dialogs draw it.
#include <gtest/gtest.h>

#include <cmath>

#include "views/model/MultipointCurve.h"
#include "views/model/NoisePrintGraph.h"

namespace {

// Eleven points spread logarithmically over 1024 bins of 0 .. 22050 Hz, levels stepping down.
std::vector<CurvePoint> ElevenPoints() {
  std::vector<CurvePoint> p;
  // Bins must ascend, as the editor's insertion and drag rules rely on neighbours. With 1024 bins
  // the last index is 1023, and bin 1 stands for 22050 / 1024, about 21.5 Hz.
  const int bins[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1023};
  for (int i = 0; i < 11; ++i) {
    const double level = CurveDbToLevel(-6.0 * i);
    // Left and right channels get the same level, so tests may read either one.
    p.push_back({bins[i], level, level});
  }
  return p;
}

// An editor as the spectral dialog sets it up, laid out on a 600 x 300 rectangle.
CDispMPCurve MakeEditor() {
  CDispMPCurve e;
  e.Init(10.0, 22050.0, 40.0, -100.0, 1024);
  const auto points = ElevenPoints();
  e.SetPoints(points.data(), 11);
  // The corners are inclusive, so 600 x 300 pixels end at 599 and 299. The last two arguments are
  // the label width and height that the plot area gives up.
  e.Layout(0, 0, 599, 299, 40, 16);
  return e;
}

// Mouse handling takes the editor's rectangle on each call; it has to match the one given to
// Layout in MakeEditor. The editor argument is not read.
CurveRect Area(const CDispMPCurve&) { return {0, 0, 599, 299}; }

// 0 dB is level 2^21 = 2097152. The second argument of CurveLevelToDb is a floor, returned for
// levels below it, for zero, which has no logarithm, and for NaN, which fails every ordered
// comparison and so slips past a plain "less than" test. Level 1 is about -126 dB at 20 dB per
// decade, hence the -100 floor.
TEST(CurveEditor, LevelsAndDbConvertOnTheTwoToTheTwentyFirstScale) {
  EXPECT_DOUBLE_EQ(CurveDbToLevel(0.0), 2097152.0);
  EXPECT_NEAR(CurveLevelToDb(CurveDbToLevel(-37.0), -100.0), -37.0, 1e-9);
  EXPECT_EQ(CurveLevelToDb(1.0, -100.0), -100.0);
  EXPECT_EQ(CurveLevelToDb(0.0, -120.0), -120.0);
  EXPECT_EQ(CurveLevelToDb(std::nan(""), -120.0), -120.0);
}

TEST(CurveEditor, LayoutMapsTheVisibleWindowOntoThePlotArea) {
  CDispMPCurve e = MakeEditor();
  // x0 = left + tw + 1, x1 = right - 1; yb = bottom - th, yt = top + th / 2.
  EXPECT_EQ(e.FrequencyToX(e.VisFMin), 41);
  EXPECT_EQ(e.FrequencyToX(22050.0), 598);
  EXPECT_EQ(e.DbToY(-100.0), 283);
  EXPECT_EQ(e.DbToY(40.0), 8);
  // 0 Hz has no place on a logarithmic axis. It is drawn where 1 Hz would be, whose logarithm is
  // 0, leaving just the offset.
  EXPECT_EQ(e.FrequencyToX(0.0), static_cast<int>(e.XOffset));
  EXPECT_EQ(e.PlotRect.left, 0);
  EXPECT_EQ(e.PlotArea.left, 40);
  EXPECT_EQ(e.PlotRect.bottom, 284);
}

// The asked minimum is cut down to a whole number of bins, then raised to 10 Hz if it falls below.
// 100 Hz over bins of 21.53 Hz is 4.64, so 4 bins or 86.13 Hz; 30 Hz is less than one 86.13 Hz
// bin, so 10 Hz.
TEST(CurveEditor, MinimumFrequencyIsAWholeBinOfAtLeastTenHertz) {
  struct Case {
    double asked;
    int bins;
    double want;
  } cases[] = {{5.0, 1024, 10.0}, {10.0, 1024, 10.0}, {100.0, 1024, 4 * 22050.0 / 1024}, {30.0, 256, 10.0}};
  for (const Case& c : cases) {
    CDispMPCurve e;
    e.Init(c.asked, 22050.0, 40.0, -100.0, c.bins);
    EXPECT_DOUBLE_EQ(e.VisFMin, c.want) << c.asked;
    // The full range starts at the whole hertz below, so 86.13 Hz gives 86.
    EXPECT_EQ(e.FullFMin, std::trunc(c.want)) << c.asked;
  }
}

TEST(CurveEditor, AddingAndDeletingPointsKeepsTheOrder) {
  CDispMPCurve e = MakeEditor();
  // Halfway in pixels is the geometric mean on this axis, near bin 11, well clear of both
  // neighbours. The new point must therefore land at index 4, behind bins 1, 2, 4 and 8.
  const int x = (e.FrequencyToX(e.Axes().BinFrequency(8)) + e.FrequencyToX(e.Axes().BinFrequency(16))) / 2;
  ASSERT_TRUE(e.AddPointAt(true, x, e.DbToY(-10.0)));
  ASSERT_EQ(e.PointCount, 12);
  EXPECT_GT(e.Points[4].bin, 8);
  EXPECT_LT(e.Points[4].bin, 16);
  // One pixel is about half a decibel here (140 dB over 275 pixels), so a level set by mouse can't
  // be checked more tightly than this.
  EXPECT_NEAR(CurveLevelToDb(e.Points[4].left, -100.0), -10.0, 1.0);
  EXPECT_EQ(e.Points[5].bin, 16);
  // Without the left-button flag, outside the curve, or with fewer than two points: nothing.
  EXPECT_FALSE(e.AddPointAt(false, x, 50));
  EXPECT_FALSE(e.AddPointAt(true, e.FrequencyToX(e.Axes().BinFrequency(1)) - 5, 50));

  // After the insertion index 5 is bin 16 and index 6 is bin 32. Deleting 5 must close the gap,
  // moving bin 32 down to index 5.
  const int formerSix = e.Points[6].bin;
  ASSERT_TRUE(e.DeletePoint(5));
  EXPECT_EQ(e.PointCount, 11);
  EXPECT_EQ(e.Points[5].bin, formerSix);
  // Eleven points remain, so 11 is the first index past the end.
  EXPECT_FALSE(e.DeletePoint(11));
  EXPECT_FALSE(e.DeletePoint(-1));
  ASSERT_TRUE(e.DeletePoint(10));  // the last point
  EXPECT_EQ(e.PointCount, 10);
  while (e.PointCount > 2) ASSERT_TRUE(e.DeletePoint(0));
  EXPECT_FALSE(e.DeletePoint(0)) << "a curve keeps two points";
  EXPECT_EQ(e.PointCount, 2);
}

TEST(CurveEditor, InsertingBetweenNeighboursOneBinApartIsRefused) {
  CDispMPCurve e = MakeEditor();
  // Bins 1 and 2 leave no bin between them.
  const int x = e.FrequencyToX(e.Axes().BinFrequency(2));
  EXPECT_FALSE(e.AddPointAt(true, x, 100));
  EXPECT_EQ(e.PointCount, 11);
}

// A dragged point must stay strictly between its neighbours' bins. Index 5 is bin 32 between 16
// and 64, so it is held to 17 .. 63. The first point may go down to bin 0 but stops at 1, below
// its neighbour at 2, and the last point changes level without changing bin.
TEST(CurveEditor, DraggedPointsStayBetweenTheirNeighbours) {
  struct Case {
    const char* name;
    int index;
    double toFrequency;  // where the mouse goes
    int wantBin;         // -1: the bin stays
  } cases[] = {
      {"middle onto the next", 5, 22050.0 * 200 / 1024, 63}, {"middle onto the previous", 5, 22050.0 * 2 / 1024, 17},
      {"middle inside", 5, 22050.0 * 40 / 1024, 40},         {"first below zero", 0, 1.0, 0},
      {"first onto the next", 0, 22050.0 * 30 / 1024, 1},    {"last keeps its bin", 10, 1000.0, 1023},
  };
  for (const Case& c : cases) {
    CDispMPCurve e = MakeEditor();
    const CurvePoint& p = e.Points[c.index];
    // The press is taken three pixels off in both directions, so the hit test has to allow some
    // slack around a point.
    ASSERT_EQ(e.HitTestPoint(e.Axes().PointX(p) + 3, e.Axes().PointY(p) - 3), c.index) << c.name;
    // A move with the button down drags whichever point is selected; the hit test itself is not
    // relied on to select it.
    e.Selected = c.index;
    // The extra pixel makes up for rounding to whole columns. A column is about 1.4% in frequency,
    // so at bin 40 the rounded one can fall near bin 39.8, and the next one lies near 40.3.
    const int x = c.toFrequency < e.VisFMin ? 0 : e.FrequencyToX(c.toFrequency) + 1;
    EXPECT_EQ(e.OnMouseMove(true, x, e.DbToY(-20.0), Area(e)), CurveMouseResult::kPointDragged) << c.name;
    EXPECT_EQ(e.Points[c.index].bin, c.wantBin) << c.name;
    EXPECT_NEAR(CurveLevelToDb(e.Points[c.index].left, -100.0), -20.0, 1.0) << c.name;
  }
}

// A drag sets the mean of both channels to the mouse level and scales them by the same factor,
// keeping 2:1 as 4/3 and 2/3 of the target. With both channels at zero there is no mean to scale
// from, so dividing by it would give infinity or NaN; such a point takes the target level instead.
TEST(CurveEditor, DraggingKeepsTheChannelRatioAndSurvivesZeroLevels) {
  CDispMPCurve e = MakeEditor();
  e.Points[3].left = 2.0 * CurveDbToLevel(-30.0);
  e.Points[3].right = CurveDbToLevel(-30.0);
  e.Points[4].left = e.Points[4].right = 0.0;
  for (int i : {3, 4}) {
    e.Selected = i;
    // Moving in the point's own column makes this a purely vertical drag.
    e.OnMouseMove(true, e.Axes().PointX(e.Points[i]), e.DbToY(-12.0), Area(e));
  }
  const double want = CurveDbToLevel(-12.0);
  // 15% is about 1.2 dB, a little over two pixels of height.
  EXPECT_NEAR((e.Points[3].left + e.Points[3].right) / 2.0, want, want * 0.15);
  EXPECT_NEAR(e.Points[3].left / e.Points[3].right, 2.0, 1e-9);
  EXPECT_TRUE(std::isfinite(e.Points[4].left));
  EXPECT_NEAR(e.Points[4].left, want, want * 0.15);
}

TEST(CurveEditor, ViewWindowRefusesSlivers) {
  CDispMPCurve e = MakeEditor();
  // Arguments run lowest frequency, highest frequency, top dB, bottom dB. Windows half a hertz or
  // half a decibel wide are refused.
  EXPECT_FALSE(e.SetViewWindow(100.0, 100.5, 0.0, -50.0));
  EXPECT_FALSE(e.SetViewWindow(100.0, 1000.0, 0.0, -0.5));
  // An oversized window is not refused but cut to the full range.
  EXPECT_TRUE(e.SetViewWindow(1.0, 1.0e6, 100.0, -200.0));
  EXPECT_EQ(e.VisFMin, e.FullFMin);
  EXPECT_EQ(e.VisFMax, 22050.0);
  EXPECT_EQ(e.VisMaxDb, 40.0);
  EXPECT_EQ(e.VisMinDb, -100.0);
}

// Both sides of the box must span at least ten pixels: 100 to 109 is nine and fails, 100 to 110
// passes. Corners may come in any order, since a box can be drawn from right to left.
TEST(CurveEditor, ZoomBoxesUnderTenPixelsAreIgnored) {
  struct Case {
    int l, t, r, b;
    bool zooms;
  } cases[] = {
      {100, 50, 109, 200, false}, {100, 50, 300, 59, false}, {300, 200, 100, 50, true}, {100, 50, 110, 60, true}};
  for (const Case& c : cases) {
    CDispMPCurve e = MakeEditor();
    EXPECT_EQ(e.ZoomToPixelRect(c.l, c.t, c.r, c.b), c.zooms) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
  CDispMPCurve e = MakeEditor();
  // Both frequencies are read before the zoom, which changes the axes that convert them.
  const double f1 = e.Axes().XToFrequency(100), f2 = e.Axes().XToFrequency(300);
  ASSERT_TRUE(e.ZoomToPixelRect(100, 50, 300, 200));
  EXPECT_EQ(e.VisFMin, f1);
  EXPECT_EQ(e.VisFMax, f2);
  EXPECT_EQ(e.VisMaxDb, std::trunc((50 - e.YOffset) / e.YScale));
  e.ResetZoom();
  EXPECT_EQ(e.VisFMax, 22050.0);
  EXPECT_EQ(e.VisMinDb, -100.0);
  // The bar's page is the visible share in thousandths, so 1000 means the whole dB range shows.
  EXPECT_EQ(e.VScroll.page, 1000);
}

// Frequency shrinks around its middle in decades, about 470 Hz, and level around its middle in dB.
// From 40 .. -100 the middle is -30 and half the span is 70, giving 5 .. -65. The bar then shows a
// page of 70 / 140 = 500 thousandths at (40 - 5) / 140 = 250.
TEST(CurveEditor, ZoomByHalvesTheDecadesAndTheDecibelsAroundTheMiddle) {
  CDispMPCurve e = MakeEditor();
  const double decades = std::log10(e.VisFMax) - std::log10(e.VisFMin);
  const double middle = (std::log10(e.VisFMax) + std::log10(e.VisFMin)) / 2.0;
  e.ZoomBy(2.0);
  EXPECT_NEAR(std::log10(e.VisFMax) - std::log10(e.VisFMin), decades / 2.0, 1e-9);
  EXPECT_NEAR((std::log10(e.VisFMax) + std::log10(e.VisFMin)) / 2.0, middle, 1e-9);
  EXPECT_DOUBLE_EQ(e.VisMaxDb, 5.0);
  EXPECT_DOUBLE_EQ(e.VisMinDb, -65.0);
  EXPECT_EQ(e.VScroll.page, 500);
  EXPECT_EQ(e.VScroll.position, 250);
}

TEST(CurveEditor, ScrollingMovesTheWindowAndStopsAtTheEnds) {
  CDispMPCurve e = MakeEditor();
  e.SetViewWindow(100.0, 1000.0, 0.0, -40.0);
  // Frequency: a quarter of the window's decades per line, a whole window per page.
  e.OnHScroll(kCurveLineDown, 0);
  EXPECT_NEAR(std::log10(e.VisFMin), 2.25, 1e-9);
  EXPECT_NEAR(std::log10(e.VisFMax), 3.25, 1e-9);
  e.OnHScroll(kCurveLineUp, 0);
  EXPECT_NEAR(std::log10(e.VisFMin), 2.0, 1e-9);
  e.OnHScroll(kCurvePageDown, 0);
  EXPECT_NEAR(std::log10(e.VisFMin), 3.0, 1e-9);
  e.OnHScroll(kCurvePageDown, 0);  // would pass 22050 Hz: ends there, one decade wide
  // The window stood at 10^3 .. 10^4 Hz, and a full page would reach 10^5. It is shifted back
  // rather than cut, so its width survives and it starts at 2205 Hz.
  EXPECT_DOUBLE_EQ(e.VisFMax, 22050.0);
  EXPECT_NEAR(std::log10(e.VisFMax) - std::log10(e.VisFMin), 1.0, 1e-9);
  // The thumb at the bar's start shows the lowest frequency, at its end the highest.
  e.OnHScroll(kCurveThumbTrack, e.HScroll.minimum);
  EXPECT_NEAR(e.VisFMin, e.FullFMin, 0.5);
  EXPECT_EQ(e.HScroll.position, e.HScroll.minimum);
  // A thumb that has a page size travels only as far as the maximum less the page.
  e.OnHScroll(kCurveThumbTrack, e.HScroll.maximum - e.HScroll.page);
  EXPECT_GT(e.VisFMax, 20000.0);
  e.OnHScroll(kCurveThumbPosition, 0);  // nothing

  // Decibels: line and page steps are the same both ways.
  e.SetViewWindow(100.0, 1000.0, 0.0, -40.0);
  // A line is a quarter of the visible 40 dB, so 10 dB, and a page is all 40. Up raises the window
  // towards louder levels.
  e.OnVScroll(kCurveLineUp, 0);
  EXPECT_DOUBLE_EQ(e.VisMaxDb, 10.0);
  e.OnVScroll(kCurveLineDown, 0);
  EXPECT_DOUBLE_EQ(e.VisMaxDb, 0.0);
  e.OnVScroll(kCurvePageDown, 0);
  EXPECT_DOUBLE_EQ(e.VisMaxDb, -40.0);
  e.OnVScroll(kCurvePageUp, 0);
  e.OnVScroll(kCurvePageUp, 0);
  EXPECT_DOUBLE_EQ(e.VisMaxDb, 40.0) << "stops at the top";
  EXPECT_DOUBLE_EQ(e.VisMinDb, 0.0);
  // Position 1000 would put the top at -100 dB, leaving nothing below it, so the 40 dB window
  // rests on the bottom. The bar then reports where the window really is: (40 + 60) / 140 gives
  // 714.
  e.OnVScroll(kCurveThumbTrack, 1000);
  EXPECT_DOUBLE_EQ(e.VisMinDb, -100.0) << "stops at the bottom";
  EXPECT_DOUBLE_EQ(e.VisMaxDb, -60.0);
  EXPECT_EQ(e.VScroll.position, 714);
}

TEST(CurveEditor, MarkersAreGrabbedNearTheirLineAndDraggedToTheMouse) {
  CDispMPCurve e = MakeEditor();
  e.Marker1 = 0.0;  // drawn at 1 Hz, never grabbed
  e.Marker2 = 5000.0;
  // The curve's points lie between 0 and -60 dB, so at -90 dB the mouse is far from all of them
  // and only the markers can be hit.
  const int y = e.DbToY(-90.0);
  EXPECT_EQ(e.OnMouseMove(false, e.FrequencyToX(5000.0) + 3, y, Area(e)), CurveMouseResult::kMarkerCursor);
  // Leaving the marker asks for the arrow cursor once; the same move repeated is not used, so the
  // editor has to remember which cursor it last asked for.
  EXPECT_EQ(e.OnMouseMove(false, e.FrequencyToX(5000.0) + 30, y, Area(e)), CurveMouseResult::kArrowCursor);
  EXPECT_EQ(e.OnMouseMove(false, e.FrequencyToX(5000.0) + 30, y, Area(e)), CurveMouseResult::kNotUsed);
  // The press starts the drag, and the marker follows from the next move on.
  EXPECT_EQ(e.OnMouseMove(true, e.FrequencyToX(5000.0) + 2, y, Area(e)), CurveMouseResult::kMarkerDragStarted);
  EXPECT_EQ(e.OnMouseMove(true, e.FrequencyToX(2000.0), y, Area(e)), CurveMouseResult::kMarkerDragged);
  // The marker takes the frequency of a whole pixel column, about 1.4% wide.
  EXPECT_NEAR(e.Marker2, 2000.0, 2000.0 * 0.02);
  // EndDrag is true when a marker was being dragged and false after a zoom box.
  EXPECT_TRUE(e.EndDrag());
  // Marker 1 at 0 Hz lies left of the plot; a press on empty plot tracks a zoom box.
  EXPECT_EQ(e.OnMouseMove(true, e.PlotArea.left + 5, y, Area(e)), CurveMouseResult::kRubberBand);
  EXPECT_FALSE(e.EndDrag());
  EXPECT_EQ(e.OnMouseMove(true, -50, y, Area(e)), CurveMouseResult::kNotUsed);
}

TEST(CurveEditor, DecadeLabelsSkipThoseTooCloseToThePreviousLabel) {
  CDispMPCurve e = MakeEditor();
  auto texts = [](const std::vector<CurveLabel>& labels) {
    std::string all;
    for (const CurveLabel& l : labels) all += l.text + "|";
    return all;
  };
  // 10000 Hz is left out too: at x near 541 it is 57 pixels from the right end, less than two
  // label widths of 40.
  EXPECT_EQ(texts(e.FrequencyLabels(40)), "10Hz|100Hz|1000Hz|22kHz|");
  // Wide labels: 100 Hz comes closer than one label width to the first label, and 1000 Hz lies
  // within two label widths of the right end.
  EXPECT_EQ(texts(e.FrequencyLabels(170)), "10Hz|22kHz|");
  // Labels run from the bottom of the range up, index 10 being the top.
  EXPECT_EQ(e.DbLabels().front().text, "-100");
  EXPECT_EQ(e.DbLabels()[10].text, "40");
  EXPECT_EQ(e.DbGridLines().size(), 10u);
  e.Selected = 0;
  // The first point is bin 1 at 0 dB, and its 21.53 Hz is rounded to 22. The padding keeps the
  // text at a steady width.
  EXPECT_EQ(e.SelectedReadout(), "  0.0dB,     22Hz");
}

TEST(CurveEditor, SpectrumPolylineSkipsTheZeroFrequencyBin) {
  CDispMPCurve e = MakeEditor();
  std::vector<double> spectrum(1024, CurveDbToLevel(-50.0));
  // A huge level in bin 0 would show up as a stray height if that bin were drawn; 0 Hz has no
  // place on the logarithmic axis.
  spectrum[0] = 1.0e12;
  const auto line = e.SpectrumLine(spectrum);
  // Without this check an empty line would pass the loop below unseen.
  ASSERT_FALSE(line.empty());
  for (const auto& [x, y] : line) EXPECT_EQ(y, e.DbToY(-50.0));
  EXPECT_EQ(line.size(), 1u + 1023);  // the start, then bins 1 (10 Hz lies inside it) to 1023
}

TEST(NoisePrintGraphAxes, EndsOfTheAxesMeetTheInsetRectangle) {
  NoisePrintGraph g;
  // 10.77 Hz is one bin's width, 22050 / 2048. The axes end one pixel inside the left and top
  // edges and two inside the right and bottom ones: 10 becomes 11, 510 becomes 508.
  g.Layout({10, 20, 510, 320}, 10.77, 22050.0, 2048);
  EXPECT_EQ(g.axes.X(10.77), 11);
  EXPECT_EQ(g.axes.X(22050.0), 508);
  EXPECT_EQ(g.axes.Y(0.0), 21);
  EXPECT_EQ(g.axes.Y(-120.0), 318);
  EXPECT_EQ(g.DbLabels().size(), 11u);
  EXPECT_EQ(g.DbLabels().front().text, "-120");
  EXPECT_EQ(g.DbGridLines().size(), 10u);
  std::string labels;
  for (const CurveLabel& l : g.FrequencyLabels(40)) labels += l.text + "|";
  // Unlike the multipoint curve, the last label here is a decade and not the upper end of the
  // range.
  EXPECT_EQ(labels, "11Hz|100Hz|1000Hz|10000Hz|");
  // Clamping keeps to the rectangle itself and not to the inset axes: left and top count as
  // inside, right and bottom do not, so 900 becomes 509.
  EXPECT_EQ(g.ClampX(900), 509);
  EXPECT_EQ(g.ClampY(-4), 20);
}

}  // namespace
