// What the pane painter computes: ruler label texts, colour steps, tick columns, envelope columns
// with their gap repeats, the line with its points, marker flags and frequency-label rows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "PaneTestSupport.h"
#include "platform/Globals.h"
#include "views/model/AnalysisColours.h"
#include "views/model/PaneLayout.h"

namespace panetest {
namespace {

TEST(PaneColours, LightenAddsFiftyBelow206AndDarkenTakesTheAmountWhereItCan) {
  EXPECT_EQ(LightenColour(settings::Rgb(0, 0, 128)), settings::Rgb(50, 50, 178));
  EXPECT_EQ(LightenColour(settings::Rgb(205, 206, 255)), settings::Rgb(255, 206, 255));
  EXPECT_EQ(DarkenColour(settings::Rgb(100, 20, 255), 30), settings::Rgb(70, 20, 225));
  EXPECT_EQ(DarkenColour(settings::Rgb(30, 29, 0), 30), settings::Rgb(0, 29, 0));
}

class PaneLabelTest : public PaneTest {
 protected:
  // A 16-bit stereo pane whose bands have a half-height of 100 pixels.
  void SetUp() override {
    PaneTest::SetUp();
    FullScaleLevel = kStartupFullScaleMax;
    const std::string path = MakeWav("s.wav", std::vector<int32_t>(2000, 0), 2);
    ASSERT_EQ(wave.Open(path, true), 0);
    pane.AttachWave(&wave, 1);
    pane.SetPaneRect(10, 30, 810, 30 + 400 + 4 + 10);  // plot 400 high above a 10-pixel time axis
    pane.TimeAxisHeight = 10;
  }
  void TearDown() override {
    FullScaleLevel = kStartupFullScaleMax;
    PaneTest::TearDown();
  }
  CWaveBuffer wave{4096, 4096};
};

TEST_F(PaneLabelTest, TopLabelOfABandReadsFullScaleInEachFormatAndLabelsBelowAreNegative) {
  const int32_t top = pane.PaneRect.top;
  const int32_t centre = top + 100;
  struct Case {
    int format;
    const char* topText;
    const char* bottomPrefix;
  } cases[] = {{0, "32k ", "-32k"}, {1, "  0.0 ", "  0.0"}, {2, "100% ", "-100%"}};
  for (const Case& c : cases) {
    pane.AmpLabelFormat = c.format;
    // The label at the band's top row is computed from the mirrored (bottom) row.
    EXPECT_EQ(FormatAmplitudeLabel(pane, centre + 100), c.topText) << c.format;
    EXPECT_EQ(FormatAmplitudeLabel(pane, centre - 100).rfind(c.bottomPrefix, 0), 0u)
        << c.format << " " << FormatAmplitudeLabel(pane, centre - 100);
  }
  // A zero level lies infinitely far below full scale.
  pane.AmpLabelFormat = 1;
  EXPECT_EQ(FormatAmplitudeLabel(pane, centre), "-Inf ");
  pane.AmpLabelFormat = 7;
  EXPECT_EQ(FormatAmplitudeLabel(pane, centre), "");
}

TEST_F(PaneLabelTest, OffsetMovesTheZeroTickAndTheZeroLabel) {
  pane.Gain = 100;
  pane.Offset = 5000;
  EXPECT_EQ(ZeroTickOffset(pane, 100), 100);
  EXPECT_EQ(ZeroTickOffset(pane, 60), 60);  // kept inside the band
  pane.AmpLabelFormat = 0;
  const int32_t centre = pane.PaneRect.top + 100;
  // The row 100 pixels below the centre shows level 0: its mirror is 100 above.
  EXPECT_EQ(FormatAmplitudeLabel(pane, centre - 100), "0 ");
}

TEST_F(PaneLabelTest, RulerLabelsFallOnRoundLevelsSpacedForTheirText) {
  // A band of half-height 100 and 12-pixel text: labels at least 30 pixels apart, top to bottom.
  const int32_t b = pane.PaneRect.top + 100;
  struct Case {
    int format;
    std::vector<std::string> texts;
  } cases[] = {{0, {"30k ", "20k ", "10k ", "0 ", "-10k ", "-20k ", "-30k "}},
               {1, {"0 ", "-6 ", "-Inf ", "-6 ", "0 "}},
               {2, {"100% ", "50% ", "0% ", "-50% ", "-100% "}}};
  for (const Case& c : cases) {
    pane.AmpLabelFormat = c.format;
    const auto labels = AmplitudeRulerLabels(pane, 100, b, 12, 2);
    std::vector<std::string> texts;
    for (size_t i = 0; i < labels.size(); ++i) {
      texts.push_back(labels[i].text);
      EXPECT_GE(labels[i].textTop, b - 100) << c.format;
      EXPECT_LE(labels[i].textTop + 14, b + 100) << c.format;
      if (i > 0) {
        EXPECT_GE(labels[i].row - labels[i - 1].row, 30) << c.format;
      }
    }
    EXPECT_EQ(texts, c.texts) << c.format;
  }
  // 30000 of 32768 lies 92 pixels above the centre; 0 dB at the band's edge.
  pane.AmpLabelFormat = 0;
  EXPECT_EQ(AmplitudeRulerLabels(pane, 100, b, 12, 2).front().row, b - 92);
  pane.AmpLabelFormat = 1;
  EXPECT_EQ(AmplitudeRulerLabels(pane, 100, b, 12, 2).front().row, b - 100);
  // Zoomed in fourfold the step shrinks with it: 8192 is labelled "8k", never "8.1k".
  pane.AmpLabelFormat = 0;
  pane.Gain = 400;
  const auto zoomed = AmplitudeRulerLabels(pane, 100, b, 12, 2);
  ASSERT_FALSE(zoomed.empty());
  EXPECT_EQ(zoomed.front().text, "5k ");
  EXPECT_TRUE(AmplitudeRulerLabels(pane, 20, b, 12, 2).empty());  // no room for two labels
}

TEST_F(PaneLabelTest, SelectionTextShowsOnlyTheEdgesInsideTheView) {
  pane.SetVisibleRange(0, pane.Length);
  pane.SelStart = 0;
  pane.SelEnd = pane.Length;
  EXPECT_EQ(SelectionText(pane), "");
  pane.SelStart = 400;
  EXPECT_EQ(SelectionText(pane).rfind("Start=", 0), 0u);
  EXPECT_EQ(SelectionText(pane).find("Stop="), std::string::npos);
  pane.SelStart = 0;
  pane.SelEnd = 800;
  EXPECT_EQ(SelectionText(pane).rfind("   Stop=", 0), 0u);
}

TEST(PaneLayout, TimeRulerStepIsTheSmallestRoundValueThatLeavesRoomForTheLabels) {
  struct Case {
    double pixelsPerUnit;
    int32_t minSpacing;
    int timeFormat;
    double step;
  } cases[] = {
      {100.0, 90, 2, 1.0},      {100.0, 101, 2, 2.0},     {100.0, 201, 2, 5.0},    {100.0, 501, 2, 10.0},
      {1000.0, 90, 1, 0.1},     {1000.0, 150, 1, 0.2},    {10000.0, 90, 1, 0.01},  {1.0, 90, 2, 100.0},
      {1.0, 90, 1, 120.0},      {10.0, 120, 1, 15.0},     {10.0, 200, 1, 30.0},    {0.01, 90, 1, 18000.0},
      {100.0, 90, 0, 1.0},      {0.5, 90, 0, 200.0},      {0.001, 90, 0, 100000.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TimeRulerStep(c.pixelsPerUnit, c.minSpacing, c.timeFormat), c.step)
        << c.pixelsPerUnit << " px per unit, " << c.minSpacing << " px, format " << c.timeFormat;
  EXPECT_EQ(TimeRulerStep(0.0, 90, 1), 0.0);
}

TEST_F(PaneLabelTest, TimeRulerLabelsFallOnRoundValuesAtEvenSpacingInEveryFormat) {
  // 1000 frames at 44.1 kHz (22.68 ms) over an 800-pixel plot, viewed from an odd offset.
  pane.ViewStart = 4 * 137;
  pane.ViewEnd = 4 * 911;
  struct Case {
    int format;
    double step;
    const char* first;
  } cases[] = {{0, 100.0, "200"}, {1, 0.002, "00:00.004"}, {2, 0.002, "0.004"}};
  for (const Case& c : cases) {
    pane.TimeFormat = c.format;
    const auto ticks = TimeRulerTicks(pane, 60);
    ASSERT_GE(ticks.size(), 3u) << c.format;
    EXPECT_EQ(ticks[0].text, c.first) << c.format;
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_NEAR(std::remainder(ticks[i].value, c.step), 0.0, 1e-9) << c.format << " label " << ticks[i].text;
      EXPECT_GE(ticks[i].x - 30, pane.PlotLeft());
      EXPECT_LE(ticks[i].x + 30, pane.PaneRect.right);
      if (i >= 2) {
        EXPECT_NEAR((ticks[i].x - ticks[i - 1].x) - (ticks[i - 1].x - ticks[i - 2].x), 0, 1) << c.format;
      }
      if (i >= 1) {
        EXPECT_GE(ticks[i].x - ticks[i - 1].x, 60 + 30);
      }
    }
  }
  // A Broadcast Wave start time moves the labels onto round times of day, not of the file.
  pane.TimeFormat = 1;
  pane.ViewStart = 0;
  pane.ViewEnd = 4 * 1000;
  pane.SetStartTime(3600.0 + 7.2546);
  const auto ticks = TimeRulerTicks(pane, 80);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0].text, "01:00:07.260");
}

TEST(PaneLayout, EnvelopeRepeatsAColumnOnePixelLeftAfterAGapAndClipsToTheBand) {
  std::vector<int16_t> values = {32767, -5, 16384, 0};
  ChannelWaveInput in;
  in.values = values.data();
  in.count = 4;
  in.channels = 2;
  in.channel = 0;
  in.centre = 100;
  in.halfHeight = 50;
  in.gain = 100;
  in.left = 0;
  in.right = 40;
  const auto columns = EnvelopeColumns(in);
  // Columns at x = 0 and x = 20; the second repeats at 19.
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0], (EnvelopeColumn{0, 150, 50, 116, 84}));
  EXPECT_EQ(columns[1].x, 19);
  EXPECT_EQ(columns[2].x, 20);
  EXPECT_EQ(columns[2].outerTop, 125);
  in.gain = 200;  // full scale at double gain stays at the band's edge
  EXPECT_EQ(EnvelopeColumns(in)[0].outerTop, 150);
  in.gain = 100;
  in.offsetTerm = 100;  // the zero line 100 pixels below the centre, limited to the band
  EXPECT_EQ(EnvelopeColumns(in)[0].outerBottom, 150);
}

TEST(PaneLayout, LineStartsAtTheBandCentreAndPlacesPositiveLevelsAbove) {
  std::vector<int16_t> values = {16384, -16384};
  ChannelWaveInput in;
  in.values = values.data();
  in.count = 2;
  in.channels = 1;
  in.centre = 100;
  in.halfHeight = 50;
  in.left = 10;
  in.right = 110;
  const auto points = WaveLinePoints(in);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], (PanePoint{10, 100}));
  EXPECT_EQ(points[1], (PanePoint{10, 75}));
  EXPECT_EQ(points[2], (PanePoint{60, 125}));
}

TEST(PaneLayout, MarkerFlagIsAFivePointFlagOverTheBottom) {
  const auto flag = MarkerFlag(100, 200, 14, 12);
  EXPECT_EQ(flag[0], (PanePoint{100, 182}));
  EXPECT_EQ(flag[1], (PanePoint{93, 188}));
  EXPECT_EQ(flag[2], (PanePoint{93, 199}));
  EXPECT_EQ(flag[3], (PanePoint{107, 199}));
  EXPECT_EQ(flag[4], (PanePoint{107, 188}));
}

TEST(PaneLayout, FrequencyLabelsAgreeWithTheAxisAtTheEnds) {
  for (int axis : {0, 1, 2}) {
    EXPECT_NEAR(LabelRowFrequency(axis, 10.0, 22050.0, 300, 0), 10.0, 1e-6) << axis;
    EXPECT_NEAR(LabelRowFrequency(axis, 10.0, 22050.0, 300, 300), 22050.0, 1e-3) << axis;
  }
  EXPECT_NEAR(LabelRowFrequency(1, 10.0, 1000.0, 200, 100), 100.0, 1e-6);  // halfway on a log axis
}

TEST(PaneLayout, FrequencyLabelsFallOnRoundFrequenciesWithRoomForTheirText) {
  struct Case {
    int axis;
    double fMin, fMax;
    std::vector<double> expected;
  } cases[] = {{1, 10.0, 22050.0, {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}},
               {0, 0.0, 22050.0, {2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000}},
               {2, 10.0, 22050.0, {}}};
  for (const Case& c : cases) {
    const auto labels = RoundFrequencyLabels(c.axis, c.fMin, c.fMax, 400, 14);
    std::vector<double> got;
    int32_t last = 0;
    for (const FrequencyLabel& l : labels) {
      got.push_back(l.frequency);
      EXPECT_GE(l.row - last, 28) << c.axis << " " << l.frequency;
      EXPECT_NEAR(LabelRowFrequency(c.axis, c.fMin, c.fMax, 400, l.row), l.frequency, l.frequency * 0.02);
      last = l.row;
    }
    EXPECT_GE(400 - last, 28) << c.axis;  // clear of the top label
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected) << c.axis;
    } else {
      EXPECT_GE(got.size(), 3u);
      for (double f : got)
        EXPECT_NE(std::set<double>({1, 2, 5}).count(f / std::pow(10.0, std::floor(std::log10(f)))), 0u);
    }
  }
}

}  // namespace
}  // namespace panetest
