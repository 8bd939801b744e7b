/*
 * Checks the median filter sample by sample against slow reference models, one taking the median
 * of a centred window and one picking a rank from a window that looks back. A sine carries
 * impulses at known frames, and the expected output is the input with just those frames swapped
 * for the reference value, so a repair in the wrong place fails as surely as a wrong value. The
 * last tests save and load presets and check which settings survive and how stored values are
 * limited.
 */
#include "filters/restoration/MedianFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ToneFilterTestSupport.h"
#include "support/Signals.h"

namespace {

// The centred median over the whole signal, ends extended by the first and last samples.
std::vector<int32_t> ReferenceMedian(const std::vector<int32_t>& x, int channels, int width) {
  // An even width loses one so that the window has a middle sample: width 5 gives mask 5 and half
  // 2, width 4 gives mask 3 and half 1.
  const int mask = (width & 1) ? width : width - 1;
  const int half = mask / 2;
  const long frames = static_cast<long>(x.size()) / channels;
  std::vector<int32_t> out(x.size());
  std::vector<int32_t> window(mask);
  for (int c = 0; c < channels; ++c)
    for (long n = 0; n < frames; ++n) {
      // The frame is clamped before it is multiplied by the channel count, so the window stays in
      // channel c. At n = 0 with width 5 it holds frame 0 three times, then frames 1 and 2.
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
    // Rank 0 is the largest value and rank width - 1 the smallest. The index takes no account of
    // channels, so the input must be mono.
    for (int i = 0; i < width; ++i) window.push_back(n - i >= 0 ? x[n - i] : 0);
    std::sort(window.begin(), window.end(), std::greater<>());
    out[n] = window[rank];
  }
  return out;
}

// The step is far wider than the windows tested, so a window holds at most one impulse. In signals
// of 5000 and 20000 frames the impulses also keep clear of both ends, so the end rules of the
// reference models do not affect the expected output.
constexpr int kImpulseFirst = 50, kImpulseStep = 997;

std::vector<int32_t> SineWithImpulses(int frames, int channels) {
  auto x = vxtest::Tone(100, 0.5, 44100, frames, channels);
  for (int f = kImpulseFirst; f < frames; f += kImpulseStep) vxtest::AddClick(x, channels, f, 0.4);
  return x;
}

// The input with each impulse frame replaced by `reference` there: what the filter must give.
std::vector<int32_t> ReplacedAtImpulses(const std::vector<int32_t>& input, const std::vector<int32_t>& reference,
                                        int channels) {
  // Starting from a full copy demands that frames between the impulses come back bit for bit.
  std::vector<int32_t> out = input;
  const int frames = static_cast<int>(input.size()) / channels;
  for (int f = kImpulseFirst; f < frames; f += kImpulseStep)
    for (int c = 0; c < channels; ++c) out[f * channels + c] = reference[f * channels + c];
  return out;
}

// Impulses become the median of their window; everything else passes untouched, whatever the
// block size.
TEST(MedianFilter, ReplacesImpulsesByTheMedianAndLeavesTheRest) {
  const auto clean = vxtest::Tone(100, 0.5, 44100, 20000, 2);
  const auto noisy = SineWithImpulses(20000, 2);
  const auto expected = ReplacedAtImpulses(noisy, ReferenceMedian(noisy, 2, 5), 2);
  // Blocks of 1 are shorter than the window of five, so the filter must carry samples from one
  // block to the next; 32768 is more than the whole signal.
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

// Noise is programme, not impulses: nothing in it stands out from what its neighbours predict.
TEST(MedianFilter, NoiseWithoutImpulsesPassesUntouched) {
  const auto x = vxtest::Noise(0.3, 20000, 1);
  CMedianFilter f;
  f.SetParams(0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(tone_test::RunFilter(f, x, 1, 44100, 512).output, x);
}

TEST(MedianFilter, EvenWidthUsesOneSampleLess) {
  const auto noisy = SineWithImpulses(5000, 1);
  CMedianFilter f;
  f.SetParams(0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // The reference is asked for width 3 outright, so the expectation does not lean on its own
  // rounding of even widths.
  EXPECT_EQ(tone_test::RunFilter(f, noisy, 1, 44100, 512).output,
            ReplacedAtImpulses(noisy, ReferenceMedian(noisy, 1, 3), 1));
}

TEST(MedianFilter, WeightingPicksRankFromTheCausalWindow) {
  const auto noisy = SineWithImpulses(5000, 1);
  // The four cases fit rank = 2 + weighting / 50: 100 picks the smallest of the five samples and
  // -100 the largest.
  struct Case {
    int weighting;
    int rank;  // in descending order of the five samples
  } cases[] = {{100, 4}, {-100, 0}, {50, 3}, {-50, 1}};
  for (const auto& c : cases) {
    CMedianFilter f;
    f.SetParams(0, 5, c.weighting, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(tone_test::RunFilter(f, noisy, 1, 44100, 700).output,
              ReplacedAtImpulses(noisy, ReferenceRank(noisy, 5, c.rank), 1))
        << c.weighting;
  }
}

TEST(MedianFilter, KeepResidueOutputsWhatWasRemoved) {
  const auto noisy = SineWithImpulses(5000, 1);
  CMedianFilter f;
  f.SetParams(0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, noisy, 1, 44100, 4096).output;
  const auto filtered = ReplacedAtImpulses(noisy, ReferenceMedian(noisy, 1, 5), 1);
  ASSERT_EQ(out.size(), noisy.size());
  // Away from the impulses both terms are equal, so the residue must be exactly zero there.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], noisy[i] - filtered[i]) << i;
}

class MedianPresetTest : public tone_test::PresetFixture {};

TEST_F(MedianPresetTest, PresetKeepsWidthWeightingSlopeAndClearsKeepResidue) {
  CMedianFilter f;
  f.SetParams(2, 9, -40, 0, 0, 1, 0, 0, 0, 0, 0);
  ASSERT_EQ(f.SavePreset("Mine"), 1);
  // The stored order differs from the parameter order: width (1), weighting (2), then slope (0).
  // Keep residue was on when saving but leaves no 1 in the string.
  EXPECT_EQ(f.ReadPresetString("Mine", "Set"), "9,-40,2,0,0,0,0,0,0,0,0");
  CMedianFilter g;
  // Keep residue starts on here, so the 0 expected after loading shows that the load cleared it.
  g.SetParams(0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0);
  // Cleared by hand so that the 1 checked below can come only from LoadPreset, not from SetParams.
  g.m_bParamsChanged = 0;
  ASSERT_EQ(g.LoadPreset("Mine"), 0);
  EXPECT_EQ(g.m_nParam[0], 2);
  EXPECT_EQ(g.m_nParam[1], 9);
  EXPECT_EQ(g.m_nParam[2], -40);
  EXPECT_EQ(g.m_nParam[5], 0);
  EXPECT_EQ(g.m_bParamsChanged, 1);
  // The two calls report in opposite ways: LoadPreset gives 0 on success and 1 for an unknown
  // name, SavePreset 1 on success and 0 for an empty name.
  EXPECT_EQ(g.LoadPreset("Missing"), 1);
  EXPECT_EQ(g.SavePreset(""), 0);
}

TEST_F(MedianPresetTest, HostilePresetValuesAreClamped) {
  CMedianFilter f;
  // Three fields are enough for a preset to load. They are width, weighting and slope, so 77 ends
  // up in parameter 0 and is limited to 3.
  ASSERT_TRUE(f.WritePresetString("Bad", "Set", "100000,-999,77"));
  ASSERT_EQ(f.LoadPreset("Bad"), 0);
  EXPECT_EQ(f.m_nParam[1], CMedianFilter::kMaxWidth);
  EXPECT_EQ(f.m_nParam[2], -100);
  EXPECT_EQ(f.m_nParam[0], 3);
}

}  // namespace
