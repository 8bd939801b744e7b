// The VU meter's levels, marks and scale without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/model/VuMeterModel.h"

namespace {

constexpr int32_t kFullScale = 8388607;

TEST(VuMeterModel, HeldMarksDecayByTheRateFactorAndMaximaStayUntilReset) {
  EXPECT_NEAR(CVuMeterModel::DecayFactor(44100), 0.993111, 1e-6);
  CVuMeterModel m;
  m.ShowLevels(8000000, 4000000, 44100, kFullScale);
  EXPECT_EQ(m.HeldLeft, 8000000);
  m.ShowLevels(100, 5000000, 44100, kFullScale);
  EXPECT_EQ(m.HeldLeft, 7944886);   // truncated, not rounded
  EXPECT_EQ(m.HeldRight, 5000000);  // a higher level replaces the mark at once
  EXPECT_EQ(m.LevelLeft, 100);
  EXPECT_EQ(m.MaxLeft, 8000000);
  EXPECT_EQ(m.MaxRight, 5000000);
  for (int i = 0; i < 50; ++i) m.ShowLevels(0, 0, 44100, kFullScale);
  EXPECT_EQ(m.MaxLeft, 8000000);
  EXPECT_LT(m.HeldLeft, 6000000);
  m.Reset();
  EXPECT_EQ(m.MaxLeft, 0);
  EXPECT_EQ(m.MaxRight, 0);
  EXPECT_EQ(m.HeldLeft, 0);
  EXPECT_EQ(m.HeldRight, 0);
  EXPECT_EQ(CVuMeterModel::DecayFactor(0), CVuMeterModel::DecayFactor(44100));
}

TEST(VuMeterModel, HeightStaysInsideTheMeterOnBothScales) {
  CVuMeterModel db(true), linear(false);
  struct Case {
    int32_t level;
    double db, linear;
  } cases[] = {
      {0, 0.0, 0.0},                 // silence: log10(0) gives an empty meter, not a wild one
      {-5, 0.0, 0.0},                // a negative level
      {83, 0.0, 83.0 / kFullScale},  // below -100 dB
      {kFullScale / 10, 0.8, 0.1},   // -20 dB
      {kFullScale, 1.0, 1.0},
      {2 * kFullScale / 2 + 1000, 1.0, 1.0},  // above full scale: a full meter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_NEAR(db.Fraction(c.level, kFullScale), c.db, 1e-4);
    EXPECT_NEAR(linear.Fraction(c.level, kFullScale), c.linear, 1e-4);
  }
  EXPECT_EQ(db.LitHeight(0, kFullScale, 300), 0);
  EXPECT_NEAR(db.LitHeight(kFullScale / 10, kFullScale, 300), 240, 1);
}

TEST(VuMeterModel, ClipLampLightsAboveNinetyNineHundredthsOfEitherChannel) {
  CVuMeterModel linear(false);
  EXPECT_FALSE(linear.ShowLevels(kFullScale * 0.98, 0, 44100, kFullScale));
  // A mono file: the right meter stays at 0 and the left channel alone lights the lamp.
  EXPECT_TRUE(linear.ShowLevels(kFullScale, 0, 44100, kFullScale));
  EXPECT_TRUE(linear.ShowLevels(0, kFullScale, 44100, kFullScale));
  CVuMeterModel db(true);
  EXPECT_FALSE(db.ShowLevels(kFullScale / 2, kFullScale / 2, 44100, kFullScale));  // -6 dB is 0.94
  EXPECT_TRUE(db.ShowLevels(kFullScale, 0, 44100, kFullScale));
}

std::vector<std::string> Texts(const std::vector<CVuMeterModel::Label>& labels) {
  std::vector<std::string> texts;
  for (const auto& l : labels) texts.push_back(l.text);
  return texts;
}

TEST(VuMeterModel, ScaleLabels) {
  // Linear scale, ten labels (meter between 10 and 35 text heights).
  auto linear = CVuMeterModel::ScaleLabels(false, 200, 10, kFullScale);
  EXPECT_EQ(Texts(linear),
            (std::vector<std::string>{"-60", "-20", "-14", "-10", "-7.5", "-6.0", "-4.0", "-3.0", "-1.5", "-0.5"}));
  EXPECT_EQ(linear[0].offset, 0);
  EXPECT_EQ(linear[3].offset, 3 * 20);
  // dB scale: 20 labels on a tall meter, 10 in the middle, 5 on a short one.
  auto tall = CVuMeterModel::ScaleLabels(true, 400, 10, kFullScale);
  ASSERT_EQ(tall.size(), 20u);
  EXPECT_EQ(tall[0].text, "-100");
  EXPECT_EQ(tall[1].text, "-95");
  EXPECT_EQ(tall[19].text, "-5");
  EXPECT_EQ(tall[19].offset, 19 * 20);
  EXPECT_EQ(Texts(CVuMeterModel::ScaleLabels(true, 200, 10, kFullScale)),
            (std::vector<std::string>{"-100", "-90", "-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10"}));
  EXPECT_EQ(CVuMeterModel::ScaleLabels(true, 90, 10, kFullScale).size(), 5u);
  EXPECT_EQ(CVuMeterModel::ScaleLabels(false, 400, 10, kFullScale).size(), 15u);
}

}  // namespace
