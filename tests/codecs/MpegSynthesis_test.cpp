// The fast synthesis (32-point transform and folded window) against the standard's matrixing written
// out directly, on random subband input, before the conversion to PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "codecs/mpeg/MpegSynthesis.h"

TEST(MpegSynthesis, FastPathEqualsStandardMatrixing) {
  auto state = std::make_unique<mpeg::SynthesisState>();
  std::memset(static_cast<void*>(state.get()), 0, sizeof(*state));
  mpeg::ResetSynthesis(*state);
  std::vector<double> v(1024, 0.0);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  double worst = 0;
  for (int block = 0; block < 200; ++block) {
    float sb[32];
    for (float& x : sb) x = dist(rng);
    float fast[32];
    double direct[32];
    mpeg::SynthesizeFloatBlock(*state, 0, sb, fast);
    mpeg::ReferenceSynthesisBlock(v.data(), sb, direct);
    for (int j = 0; j < 32; ++j) worst = std::max(worst, std::abs(fast[j] - direct[j]));
  }
  EXPECT_LT(worst, 1e-4);
}
