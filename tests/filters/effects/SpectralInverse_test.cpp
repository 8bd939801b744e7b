// The spectral inverse decoder: inverting twice gives the input back, the sign pattern runs on
// across blocks of any length, the modulation decoder's corner and carrier limits, its gain, and a
// scrambled tone brought back to its own frequency.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/SpectralInverseFilter.h"
#include "filters/framework/BlockRun.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

TEST(SpectralInverse, EveryOtherFrameIsNegatedAcrossBlocksOfAnyLength) {
  const std::vector<int32_t> input = vxtest::Noise(0.3, 9001, 2, 7);
  for (int block : {1, 4095, 4096, 9001}) {
    CSpectralInverseFilter f;
    Params(f, {0, 0, 0, 0});
    const vxtest::FilterRun once = vxtest::RunFilterBlocks(f, input, 2, 8000, block);
    ASSERT_TRUE(once.Ok());
    for (size_t i = 0; i < input.size(); ++i) {
      const double sign = (i / 2) % 2 == 0 ? 1.0 : -1.0;
      ASSERT_EQ(once.output[i], static_cast<int32_t>(sign * (input[i] + 0.01))) << "block " << block << " at " << i;
    }
    CSpectralInverseFilter g;
    Params(g, {0, 0, 0, 0});
    const vxtest::FilterRun twice = vxtest::RunFilterBlocks(g, once.output, 2, 8000, block);
    // Each pass adds 0.01 and truncates toward zero: a negative sample may move up twice.
    for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(twice.output[i], input[i], 2) << i;
  }
}

TEST(SpectralInverse, ModulationCornerCarrierAndGain) {
  struct Case {
    int offset, carrier, gainTenths, rate;
    double corner, carrierOut, gain;
  } cases[] = {
      {200, 3000, 0, 8000, 2800, 3000, 1.0},
      {2950, 3000, 0, 8000, 100, 3000, 1.0},
      {200, 30000, 0, 44100, 0.95 * 22050 - 200, 0.95 * 22050, 1.0},
      {200, 3000, -60, 8000, 2800, 3000, 0.501187},
  };
  for (const Case& c : cases) {
    CSpectralInverseFilter f;
    Params(f, {1, c.offset, c.carrier, c.gainTenths});
    ASSERT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Silence(64, 1), 1, c.rate, 64).Ok());
    EXPECT_DOUBLE_EQ(f.LowPassCorner(), c.corner);
    EXPECT_DOUBLE_EQ(f.Carrier(), c.carrierOut);
    EXPECT_NEAR(f.GainFactor(), c.gain, 1e-6);
  }
}

TEST(SpectralInverse, ModulationBringsAScrambledToneBack) {
  // A 1000 Hz voice tone scrambled about a 3000 Hz carrier sits at 2000 Hz; decoding with the
  // same carrier gives 1000 Hz (the 5000 Hz product is filtered away).
  const std::vector<int32_t> input = vxtest::Tone(2000, 0.3, 16000, 16384, 1);
  CSpectralInverseFilter f;
  Params(f, {1, 200, 3000, 0});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, 1, 16000, 4096);
  ASSERT_TRUE(run.Ok());
  vxtest::FilterResponse r;
  r.output = run.output;
  r.sampleRate = 16000;
  r.amplitude = 1;
  const double at1000 = std::abs(r.At(1000)), at5000 = std::abs(r.At(5000)), at2000 = std::abs(r.At(2000));
  EXPECT_GT(at1000, 100 * at5000);
  EXPECT_GT(at1000, 100 * at2000);
}

}  // namespace
