// The channel blender: mixes as a table of cases, the mono band below a crossover with the stereo
// band untouched, and the crossover's two bands summing flat.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/BlenderFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

TEST(Blender, MixesOfTheTwoChannels) {
  std::vector<int32_t> input = vxtest::Noise(0.3, 4000, 2, 3);
  struct Case {
    const char* name;
    std::vector<int> p;
    double ll, lr, rl, rr;  // left out = ll L + lr R; right out = rl L + rr R
  } cases[] = {
      {"mono", {100, 100}, 0.5, 0.5, 0.5, 0.5},
      {"swapped", {200, 200}, 0, 1, 1, 0},
      {"both inverted", {0, 0, 0, 120, 1, 1}, -1, 0, 0, -1},
      {"left inverted, quarter blend", {50, 0, 0, 120, 1}, -0.75, 0.25, 0, 1},
  };
  for (const Case& c : cases) {
    CBlenderFilter f;
    Params(f, c.p);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, 44100, 1000);
    ASSERT_TRUE(run.Ok());
    for (size_t i = 0; i < input.size(); i += 2) {
      const double l = input[i] + 0.01, r = input[i + 1] + 0.01;
      ASSERT_NEAR(run.output[i], c.ll * l + c.lr * r, 1) << c.name;
      ASSERT_NEAR(run.output[i + 1], c.rl * l + c.rr * r, 1) << c.name;
    }
  }
}

TEST(Blender, BlendToMonoBelowACrossover) {
  // Left: a low tone and a high tone; right: silence. Below 150 Hz made mono: the low tone is
  // shared by both outputs at half level, the high tone stays on the left.
  const int fs = 44100, frames = 44100;
  std::vector<int32_t> input(static_cast<size_t>(frames) * 2, 0);
  const auto low = vxtest::Tone(40, 0.3, fs, frames), high = vxtest::Tone(3000, 0.3, fs, frames);
  for (int n = 0; n < frames; ++n) input[2 * n] = low[n] + high[n];
  CBlenderFilter f;
  Params(f, {0, 0, 1, 150, 1, 1, 1});  // both phases inverted: the mono band is not
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 2, fs, 4096);
  ASSERT_TRUE(run.Ok());
  vxtest::FilterResponse r;
  r.output = run.output;
  r.channels = 2;
  r.sampleRate = fs;
  r.amplitude = 0.3 * 8388607 * frames / 2;  // a tone's transform over the whole run
  EXPECT_NEAR(std::abs(r.At(40, 0)), 0.5, 0.02);
  EXPECT_NEAR(std::abs(r.At(40, 1)), 0.5, 0.02);
  EXPECT_NEAR(std::abs(r.At(3000, 0)), 1.0, 0.02);
  EXPECT_LT(std::abs(r.At(3000, 1)), 0.01);
}

TEST(Blender, CrossoverBandsSumFlat) {
  for (int below : {0, 1}) {
    CBlenderFilter f;
    Params(f, {0, 0, 1, 500, 0, 0, below});
    const auto r = vxtest::MeasureImpulseResponse(f, 44100, 65536, 2);
    ASSERT_TRUE(r.ok);
    for (double hz : {20.0, 200.0, 500.0, 1000.0, 5000.0, 15000.0})
      for (int c : {0, 1}) EXPECT_NEAR(r.Db(hz, c), 0.0, 0.01) << hz << " Hz, channel " << c;
  }
}

}  // namespace
