/*
 * Exercises the model behind a numeric edit box tied to a slider, without any window: text goes
 * through the readText and writeText callbacks, and slider positions through applyPosition. A
 * binding fixes range, scale and starting value; typed text and scroll codes then change the
 * value, and the position follows. Values are whole units, shown divided by the scale when that is
 * above 1. Positions run from 0 at the maximum to 10000 at the minimum, so a higher value has a
 * lower position. The scroll throttle is shared by all models, so timed tests reset it first.
 */
#include "ui/NumEditModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui::NumEditModel;

TEST(NumEditModel, SliderBindingShowsInitialValueAndPosition) {
  NumEditModel m;
  m.BindSlider(false, 100, -200, 0, 10);
  // The arguments are maximum 100, minimum -200, value 0 and scale 10. Zero lies 100 units below
  // the top of a 300-unit range: 100 / 300 * 10000 = 3333 after truncation.
  EXPECT_EQ(m.position(), 3333);
  EXPECT_EQ(m.GetValue(), 0);
  EXPECT_EQ(m.FormatValue(0), "   0.0");
}

TEST(NumEditModel, TypedValueIsClampedOnRead) {
  NumEditModel m;
  std::string text;
  m.readText = [&] { return text; };
  m.writeText = [&](const std::string& t) { text = t; };
  m.BindSlider(false, 100, -200, 0, 10);
  text = "150";
  // GetValue does the clamping: "150" at scale 10 is 1500 units, cut to the maximum of 100.
  // SetValue then writes that back as 10.0 and moves the slider to the top.
  m.SetValue(m.GetValue());  // what focus loss does
  EXPECT_EQ(text, "  10.0");
  EXPECT_EQ(m.position(), 0);
  text = "-99";
  EXPECT_EQ(m.GetValue(), -200);
}

// Rounding comes first, so 12.96 becomes 13.0 and reads 13, while 12.94 becomes 12.9 and is cut to
// 12. Negative numbers are cut toward zero, and empty or non-numeric text reads as 0. The bound
// range is wide enough that clamping plays no part.
TEST(NumEditModel, GetValueRoundsOneDecimalThenTruncates) {
  struct Case {
    const char* text;
    int scale;
    int expected;
  } cases[] = {
      {"12.96", 1, 13}, {"12.94", 1, 12}, {"-12.94", 1, -12}, {"-12.96", 1, -13}, {"1.25", 10, 12},
      {"  7", 1, 7},    {"", 1, 0},       {"abc", 1, 0},      {"1e2", 1, 100},    {"0.5", 1000, 500},
  };
  for (const auto& c : cases) {
    NumEditModel m;
    m.BindSlider(false, 100000, -100000, 0, c.scale);
    EXPECT_EQ(m.ValueOfText(c.text), c.expected) << c.text << " scale " << c.scale;
  }
}

// The scale picks the number of decimals in steps, and the two kinds step differently: at scale 10
// a NumEdit shows one decimal, a SliderEditLink two. With decimals the text is padded to at least
// six characters, and longer results such as 0.00005 are not cut. Scales 0 and 1 give a plain
// integer without padding.
TEST(NumEditModel, TextFormatFollowsScale) {
  struct Case {
    NumEditModel::Kind kind;
    int scale;
    int value;
    const char* text;
  } cases[] = {
      {NumEditModel::Kind::NumEdit, 1, 5, "5"},
      {NumEditModel::Kind::NumEdit, 0, -7, "-7"},
      {NumEditModel::Kind::NumEdit, 2, 5, "   2.5"},
      {NumEditModel::Kind::NumEdit, 10, 5, "   0.5"},
      {NumEditModel::Kind::NumEdit, 11, 11, "  1.00"},
      {NumEditModel::Kind::NumEdit, 100, -1234, "-12.34"},
      {NumEditModel::Kind::NumEdit, 1000, 1500, " 1.500"},
      {NumEditModel::Kind::NumEdit, 10000, 5, "0.0005"},
      {NumEditModel::Kind::NumEdit, 100000, 5, "0.00005"},
      {NumEditModel::Kind::SliderEditLink, 1, 5, "5"},
      {NumEditModel::Kind::SliderEditLink, 10, 5, "  0.50"},
      {NumEditModel::Kind::SliderEditLink, 100, 5, "  0.05"},
      {NumEditModel::Kind::SliderEditLink, 101, 101, " 1.000"},
  };
  for (const auto& c : cases) {
    NumEditModel m(c.kind);
    m.BindSlider(false, 1000000, -1000000, 0, c.scale);
    EXPECT_EQ(m.FormatValue(c.value), c.text) << "scale " << c.scale;
  }
}

TEST(NumEditModel, LogarithmicBindingReplacesZeroBounds) {
  NumEditModel m;
  // A minimum of 0 has no logarithm, so it is replaced by 1. The value 10 is a third of the way up
  // from 1 to 1000, which puts it two thirds down from the top: 6666.
  m.BindSlider(true, 1000, 0, 10, 1);
  EXPECT_EQ(m.minimum(), 1);
  EXPECT_EQ(m.PositionOf(1), 10000);
  EXPECT_EQ(m.PositionOf(1000), 0);
  EXPECT_EQ(m.position(), 6666);  // ln 10 / ln 1000 of the way up
}

TEST(NumEditModel, ScrollBarBindingsHaveFixedRanges) {
  NumEditModel edit;
  ASSERT_TRUE(edit.BindScrollBar(0));
  EXPECT_EQ(edit.maximum(), 2000);
  EXPECT_EQ(edit.minimum(), -10000);
  EXPECT_EQ(edit.lineStep(), 1);
  EXPECT_EQ(edit.scale(), 100);
  NumEditModel link(NumEditModel::Kind::SliderEditLink);
  ASSERT_TRUE(link.BindScrollBar(0));
  EXPECT_EQ(link.maximum(), 10000);
  EXPECT_EQ(link.minimum(), -5000);
  EXPECT_EQ(link.lineStep(), 2);
  NumEditModel level(NumEditModel::Kind::SliderEditLink);
  level.BindLevelSlider();
  EXPECT_EQ(level.FormatValue(-1000), "-100.00");
  EXPECT_EQ(level.maximum(), 120);
}

// Every test starts its clock at 100000, so a stamp left by an earlier test could swallow its
// first message; the reset prevents that. Scroll advances the clock by 100 ms, beyond the 50 ms
// throttle, so its messages are not dropped.
class NumEditScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    NumEditModel::ResetScrollThrottle();
    m.readText = [this] { return text; };
    m.writeText = [this](const std::string& t) { text = t; };
  }
  NumEditModel m;
  std::string text;
  uint32_t now = 100000;
  bool Scroll(int code, int thumb = 0) {
    now += 100;
    return m.OnSliderScroll(code, thumb, now);
  }
};

// Here position = 10000 - value, so thumb 2500 gives 7500. Each step starts from the value the
// previous one left, so the order of the rows matters.
TEST_F(NumEditScroll, CodesMoveTheValue) {
  m.BindSlider(false, 10000, 0, 0, 1);  // one position per unit: the arithmetic is exact
  struct Step {
    int code;
    int thumb;
    int value;
  } steps[] = {
      {6, 0, 10000},    // Home: maximum
      {7, 0, 0},        // End: minimum
      {4, 2500, 7500},  // thumb position
      {5, 0, 10000},    // thumb track to the top
      {3, 0, 9000},     // page down: 1000 positions
      {2, 0, 10000},    // page up
      {1, 0, 9999},     // line down
      {0, 0, 10000},    // line up
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(Scroll(s.code, s.thumb)) << s.code;
    EXPECT_EQ(m.GetValue(), s.value) << "code " << s.code;
    EXPECT_EQ(m.position(), m.PositionOf(s.value)) << "code " << s.code;
  }
  EXPECT_FALSE(Scroll(8));  // end of scrolling changes nothing
  EXPECT_EQ(m.GetValue(), 10000);
}

TEST_F(NumEditScroll, LineStepAlwaysMovesOneUnitAndConversionsTruncate) {
  m.BindSlider(false, 100, -200, 0, 10);
  EXPECT_TRUE(Scroll(5, 0));
  EXPECT_EQ(m.GetValue(), 99);  // position 0 reads 99.99..., truncated
  EXPECT_EQ(m.position(), m.PositionOf(99));
  // A unit spans about 33 positions. From 99 at position 33, one position up is 32, which reads
  // 99.04 and truncates to 99 again; without the added unit the key would seem dead.
  EXPECT_TRUE(Scroll(0));  // one position up does not reach 100: one unit is added
  EXPECT_EQ(m.GetValue(), 100);
  EXPECT_TRUE(Scroll(1));
  EXPECT_EQ(m.GetValue(), 99);
}

TEST_F(NumEditScroll, ThrottleDropsQuickMessagesButKeepsTheFinalThumbPosition) {
  m.BindSlider(false, 10000, 0, 0, 1);
  EXPECT_TRUE(m.OnSliderScroll(5, 5000, now));
  EXPECT_EQ(m.GetValue(), 5000);
  // A second slider's message inside the same 50 ms is dropped too: the stamp is process-wide.
  NumEditModel other;
  other.BindSlider(false, 10, 0, 0, 1);
  EXPECT_FALSE(other.OnSliderScroll(6, 0, now + 10));
  EXPECT_FALSE(m.OnSliderScroll(5, 4000, now + 20));
  EXPECT_EQ(m.GetValue(), 5000);
  EXPECT_FALSE(m.OnSliderScroll(5, 3000, now + 40));
  // The release of the thumb is applied however soon it comes.
  EXPECT_TRUE(m.OnSliderScroll(4, 3000, now + 45));
  EXPECT_EQ(m.GetValue(), 7000);
  // This message comes 55 ms after the release, so it passes whether or not the release renewed
  // the stamp.
  EXPECT_TRUE(m.OnSliderScroll(5, 2000, now + 100));
  EXPECT_EQ(m.GetValue(), 8000);
}

TEST_F(NumEditScroll, EndOfScrollPutsTheSliderBackOnTheShownValue) {
  m.BindSlider(false, 10000, 0, 5000, 1);
  std::vector<int> positions;
  m.applyPosition = [&](int p) { positions.push_back(p); };
  EXPECT_TRUE(m.OnSliderScroll(1, 0, now));
  EXPECT_EQ(m.GetValue(), 4999);
  EXPECT_FALSE(m.OnSliderScroll(1, 0, now + 5));  // dropped: the trackbar moved, the value did not
  // Only the call made by the end-of-scroll message should be counted. That message returns true
  // here, after a dropped step, but false in CodesMoveTheValue, where nothing was dropped.
  positions.clear();
  // The end of scrolling counts however soon it follows (a quick key press and release).
  EXPECT_TRUE(m.OnSliderScroll(8, 0, now + 10));
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0], m.PositionOf(4999));
}

TEST_F(NumEditScroll, LinkCorrectsLineStepsWhenTheValueStands) {
  NumEditModel link(NumEditModel::Kind::SliderEditLink);
  std::string linkText;
  link.readText = [&] { return linkText; };
  link.writeText = [&](const std::string& t) { linkText = t; };
  link.BindLevelSlider();  // about 9 positions per unit
  // One position is only about a ninth of a unit, so the value would truncate back to 0; the model
  // moves it a full unit instead, shown as 0.10.
  EXPECT_TRUE(link.OnSliderScroll(0, 0, now));
  EXPECT_EQ(link.GetValue(), 1);
  EXPECT_EQ(linkText, "  0.10");
  EXPECT_TRUE(link.OnSliderScroll(1, 0, now + 100));
  EXPECT_EQ(link.GetValue(), 0);
}

// The two results are separate: a refused character such as 'x' may still let the slider follow,
// while a second '.' or a second exponent is refused and stops it too. A '-' passes at the start,
// after an exponent sign or in front of a digit.
TEST(NumEditModel, CharacterFilter) {
  struct Case {
    const char* text;
    int caret;
    char32_t ch;
    bool pass;
    bool follows;
  } cases[] = {
      {"12", 2, '3', true, true},    {"12", 2, 0x08, true, true},   {"", 0, '-', true, true},
      {"-1", 0, '-', false, true},   {"1e", 2, '-', true, true},    {"12", 1, '-', true, true},  // a digit at the caret
      {"12", 2, '-', false, true},   {"1.2", 3, '.', false, false},                              // a second '.'
      {"1e5", 3, '.', false, false},                               // '.' after an exponent
      {"12", 2, '.', true, true},    {"12", 0, 'e', false, true},  // 'e' at the start
      {"-1", 1, 'e', false, false},                                // 'e' right after a leading '-'
      {"1e2", 3, 'E', false, false},                               // a second exponent
      {"12", 2, 'E', true, true},    {"12", 2, 'x', false, true},   {"12", 2, ' ', false, true},
  };
  for (const auto& c : cases) {
    auto d = NumEditModel::FilterChar(c.text, c.caret, c.ch);
    EXPECT_EQ(d.pass, c.pass) << c.text << " @" << c.caret << " '" << static_cast<char>(c.ch) << "'";
    EXPECT_EQ(d.sliderFollows, c.follows) << c.text << " @" << c.caret << " '" << static_cast<char>(c.ch) << "'";
  }
}

TEST(NumEditModel, EmptyRangeDoesNotDivideByZero) {
  NumEditModel m;
  m.BindSlider(false, 5, 5, 5, 1);
  EXPECT_EQ(m.GetValue(), 5);
  // Maximum and minimum are both 5, so the span is zero and any thumb position has to give 5.
  // Thumb release is exempt from the throttle, so no reset is needed.
  EXPECT_TRUE(m.OnSliderScroll(4, 1234, 999999));
  EXPECT_EQ(m.GetValue(), 5);
}

}  // namespace
