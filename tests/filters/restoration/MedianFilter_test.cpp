#include "filters/restoration/MedianFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ToneFilterTestSupport.h"
#include "support/Signals.h"

namespace {

// The centred median over the whole signal, ends extended by the first and last samples.
std::vector<int32_t> ReferenceMedian(const std::vector<int32_t>& x, int channels, int width) {
  const int mask = (width & 1) ? width : width - 1;
  const int half = mask / 2;
  const long frames = static_cast<long>(x.size()) / channels;
  std::vector<int32_t> out(x.size());
  std::vector<int32_t> window(mask);
  for (int c = 0; c < channels; ++c)
    for (long n = 0; n < frames; ++n) {
      for (int j = -half; j <= half; ++j) window[j + half] = x[std::clamp(n + j, 0L, frames - 1) * channels + c];
      std::nth_element(window.begin(), window.begin() + half, window.end());
      out[n * channels + c] = window[half];
    }
  return out;
}

// The value at descending rank `rank` of the current sample and the width - 1 before it (silence
// before the first).
std::vector<int32_t> ReferenceRank(const std::vector<int32_t>& x, int width, int rank) {
  std::vector<int32_t> out(x.size());
  for (long n = 0; n < static_cast<long>(x.size()); ++n) {
    std::vector<int32_t> window;
    for (int i = 0; i < width; ++i) window.push_back(n - i >= 0 ? x[n - i] : 0);
    std::sort(window.begin(), window.end(), std::greater<>());
    out[n] = window[rank];
  }
  return out;
}

std::vector<int32_t> SineWithImpulses(int frames, int channels) {
  auto x = vxtest::Tone(100, 0.5, 44100, frames, channels);
  for (int f = 50; f < frames; f += 997) vxtest::AddClick(x, channels, f, 0.4);
  return x;
}

TEST(MedianFilter, RemovesImpulsesWithoutBlockEdgeArtefacts) {
  const auto clean = vxtest::Tone(100, 0.5, 44100, 20000, 2);
  const auto noisy = SineWithImpulses(20000, 2);
  const auto expected = ReferenceMedian(noisy, 2, 5);
  for (int block : {1, 100, 4096, 32768}) {
    CMedianFilter f;
    f.SetParams(0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto run = tone_test::RunFilter(f, noisy, 2, 44100, block);
    ASSERT_EQ(run.output.size(), noisy.size()) << "block " << block;
    EXPECT_EQ(run.output, expected) << "block " << block;
  }
  CMedianFilter f;
  f.SetParams(0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, noisy, 2, 44100, 4096).output;
  // Impulses of 40 % full scale are gone: what is left is the median's rounding of a slow sine.
  EXPECT_GT(vxtest::SnrDb(clean, noisy), 10.0);
  EXPECT_GT(vxtest::SnrDb(clean, out), 60.0);
  RecordProperty("snr_in_dB", std::to_string(vxtest::SnrDb(clean, noisy)));
  RecordProperty("snr_out_dB", std::to_string(vxtest::SnrDb(clean, out)));
}

TEST(MedianFilter, EvenWidthUsesOneSampleLess) {
  const auto x = vxtest::Noise(0.3, 3000, 1);
  CMedianFilter f;
  f.SetParams(0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(tone_test::RunFilter(f, x, 1, 44100, 512).output, ReferenceMedian(x, 1, 3));
}

TEST(MedianFilter, WeightingPicksRankFromTheCausalWindow) {
  const auto x = vxtest::Noise(0.3, 3000, 1);
  struct Case {
    int weighting;
    int rank;  // in descending order of the five samples
  } cases[] = {{100, 4}, {-100, 0}, {50, 3}, {-50, 1}};
  for (const auto& c : cases) {
    CMedianFilter f;
    f.SetParams(0, 5, c.weighting, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(tone_test::RunFilter(f, x, 1, 44100, 700).output, ReferenceRank(x, 5, c.rank)) << c.weighting;
  }
}

TEST(MedianFilter, KeepResidueOutputsWhatWasRemoved) {
  const auto noisy = SineWithImpulses(5000, 1);
  CMedianFilter f;
  f.SetParams(0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, noisy, 1, 44100, 4096).output;
  const auto median = ReferenceMedian(noisy, 1, 5);
  ASSERT_EQ(out.size(), noisy.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], noisy[i] - median[i]) << i;
}

class MedianPresetTest : public tone_test::PresetFixture {};

TEST_F(MedianPresetTest, PresetKeepsWidthWeightingSlopeAndClearsKeepResidue) {
  CMedianFilter f;
  f.SetParams(2, 9, -40, 0, 0, 1, 0, 0, 0, 0, 0);
  ASSERT_EQ(f.SavePreset("Mine"), 1);
  EXPECT_EQ(f.ReadPresetString("Mine", "Set"), "9,-40,2,0,0,0,0,0,0,0,0");
  CMedianFilter g;
  g.SetParams(0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0);
  g.m_bParamsChanged = 0;
  ASSERT_EQ(g.LoadPreset("Mine"), 0);
  EXPECT_EQ(g.m_nParam[0], 2);
  EXPECT_EQ(g.m_nParam[1], 9);
  EXPECT_EQ(g.m_nParam[2], -40);
  EXPECT_EQ(g.m_nParam[5], 0);
  EXPECT_EQ(g.m_bParamsChanged, 1);
  EXPECT_EQ(g.LoadPreset("Missing"), 1);
  EXPECT_EQ(g.SavePreset(""), 0);
}

TEST_F(MedianPresetTest, HostilePresetValuesAreClamped) {
  CMedianFilter f;
  ASSERT_TRUE(f.WritePresetString("Bad", "Set", "100000,-999,77"));
  ASSERT_EQ(f.LoadPreset("Bad"), 0);
  EXPECT_EQ(f.m_nParam[1], CMedianFilter::kMaxWidth);
  EXPECT_EQ(f.m_nParam[2], -100);
  EXPECT_EQ(f.m_nParam[0], 3);
}

}  // namespace
