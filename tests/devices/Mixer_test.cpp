// The fader arithmetic between a slider position and a mixer line's channel values: every mode on
// one and two channels, vertical sliders, more steps than units, and a control whose minimum is
// not 0; and a line the ALSA mixer does not have.
#include <gtest/gtest.h>

#include "devices/Mixer.h"

namespace {

using Values = std::vector<double>;

TEST(MixerFader, PositionShownForTheValues) {
  const MixerRange percent{0, 100, 10}, fine{0, 10, 100}, decibels{-60, 0, 60};
  struct Case {
    const char* what;
    int mode;
    Values values;
    MixerRange range;
    bool vertical;
    int position;
  } cases[] = {
      {"left", kFaderLeft, {80, 20}, percent, false, 8},
      {"right", kFaderRight, {80, 20}, percent, false, 2},
      {"level is the louder channel", kFaderBoth, {80, 20}, percent, false, 8},
      {"balance to the left", kFaderBalance, {80, 20}, percent, false, 1},
      {"balance centred", kFaderBalance, {50, 50}, percent, false, 5},
      {"balance of a silent line shows nothing", kFaderBalance, {0, 0}, percent, false, -1},
      {"one channel", kFaderBoth, {30}, percent, false, 3},
      {"vertical counts from the top", kFaderBoth, {30, 30}, percent, true, 7},
      {"more steps than units", kFaderBoth, {5}, fine, false, 50},
      {"minimum below 0", kFaderBoth, {-30, -45}, decibels, false, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaderPositionFor(c.mode, c.values, c.range, c.vertical), c.position) << c.what;
  }
}

TEST(MixerFader, ValuesWrittenForThePosition) {
  const MixerRange percent{0, 100, 10}, fine{0, 10, 100}, decibels{-60, 0, 60};
  struct Case {
    const char* what;
    int mode;
    int position;
    Values current;
    MixerRange range;
    bool vertical;
    Values written;
  } cases[] = {
      {"left only", kFaderLeft, 3, {80, 40}, percent, false, {30, 40}},
      {"right only", kFaderRight, 3, {80, 40}, percent, false, {80, 30}},
      {"level keeps a left balance", kFaderBoth, 10, {80, 40}, percent, false, {100, 50}},
      {"level keeps a right balance", kFaderBoth, 5, {40, 80}, percent, false, {25, 50}},
      {"balance right lowers the left", kFaderBalance, 8, {60, 60}, percent, false, {24, 60}},
      {"balance left lowers the right", kFaderBalance, 2, {60, 60}, percent, false, {60, 24}},
      {"one channel level", kFaderBoth, 4, {90}, percent, false, {40}},
      {"vertical slider", kFaderBoth, 2, {30, 30}, percent, true, {80, 80}},
      // Integer steps would give 0 units per step here and silence the line.
      {"more steps than units", kFaderBoth, 100, {5}, fine, false, {10}},
      {"the minimum is added", kFaderBoth, 45, {-30, -30}, decibels, false, {-15, -15}},
      {"the bottom is the minimum", kFaderBoth, 0, {-30, -30}, decibels, false, {-60, -60}},
  };
  for (const Case& c : cases) {
    const Values written = FaderValuesFor(c.mode, c.position, c.current, c.range, c.vertical);
    ASSERT_EQ(written.size(), c.written.size()) << c.what;
    for (size_t i = 0; i < written.size(); ++i) EXPECT_NEAR(written[i], c.written[i], 1e-9) << c.what << " " << i;
  }
  // What is shown is what was written.
  const Values written = FaderValuesFor(kFaderBoth, 37, {-30, -30}, decibels, false);
  EXPECT_EQ(FaderPositionFor(kFaderBoth, written, decibels, false), 37);
}

TEST(MixerFader, ALineNoMixerHasIsNotOpened) {
  EXPECT_EQ(OpenAlsaMixerControl(MixerLine::Main, "hw:NoSuchCard"), nullptr);
}

}  // namespace
