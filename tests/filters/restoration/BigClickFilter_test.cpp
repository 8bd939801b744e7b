#include "filters/restoration/BigClickFilter.h"

#include <gtest/gtest.h>

#include <random>

#include "filters/restoration/ClickFilterTestSupport.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;

BlockRun BigRun(int channels, int blockFrames, int rate = kRate) {
  return {channels, rate, blockFrames, CBigClickFilter::kLookBehind, 0};
}

// Adds a big click to every channel: a burst of loud noise of `frames` frames at `at` that decays
// like the ringing of a scratch.
void AddBurst(std::vector<int32_t>& x, int channels, int at, int frames, double height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int f = at; f < at + frames; ++f) {
    const double envelope = height * kFullScale * std::exp(-2.0 * (f - at) / frames);
    for (int c = 0; c < channels; ++c)
      x[static_cast<size_t>(f) * channels + c] += static_cast<int32_t>(envelope * u(rng));
  }
}

struct Burst {
  int at, frames;
};
const std::vector<Burst> kBursts = {{30000, 300}, {52000, 180}, {75000, 700}, {98000, 400}, {120000, 550}};

std::vector<int> Marks() {
  std::vector<int> m;
  for (const auto& b : kBursts) m.push_back(b.at + b.frames / 2);
  return m;
}

// Quiet music (about -20 dB) with big clicks of 4 to 16 ms: each is found and rebuilt; the rest
// comes out unchanged, in place and complete, mono and stereo, whatever the block size.
std::vector<int32_t> QuietMusic(int frames, int channels) {
  std::vector<int32_t> x = MusicLike(kRate, frames, channels);
  for (auto& v : x) v = static_cast<int32_t>(v * 0.4);
  return x;
}

TEST(BigClickFilter, RemovesBurstsAndLeavesTheRestUnchanged) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int32_t> clean = QuietMusic(140000, channels);
    std::vector<int32_t> input = clean;
    uint32_t seed = 1;
    for (const auto& b : kBursts) AddBurst(input, channels, b.at, b.frames, 0.8, seed++);
    CBigClickFilter filter;
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, input, BigRun(channels, channels == 1 ? 4096 : 32768), out));
    ASSERT_EQ(out.samples.size(), input.size());
    EXPECT_EQ(filter.m_nClicksFixed, static_cast<int>(kBursts.size()) * channels);
    const double before = EnergyNear(input, clean, channels, Marks(), 1300);
    const double after = EnergyNear(out.samples, clean, channels, Marks(), 1300);
    EXPECT_LT(after, before * 0.1) << "error energy ratio " << after / before;
    EXPECT_EQ(DifferencesOutside(out.samples, input, channels, Marks(), 1300 + 2000), 0);
  }
}

// At 8 kHz the history holds 7680 frames, less than one block of a chain link (32768 frames): such
// blocks go in pieces, every burst is still found (one straddles a block edge), and nothing is lost
// or moved.
TEST(BigClickFilter, BlocksLongerThanTheHistoryAtLowRates) {
  constexpr int rate = 8000;
  const std::vector<int> starts = {9000, 21000, 32740, 47000, 70000};
  constexpr int burstFrames = 80;  // 10 ms
  std::vector<int> marks;
  for (int at : starts) marks.push_back(at + burstFrames / 2);
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<int32_t> clean = MusicLike(rate, 80000, channels);
    for (auto& v : clean) v = static_cast<int32_t>(v * 0.4);
    std::vector<int32_t> input = clean;
    uint32_t seed = 3;
    for (int at : starts) AddBurst(input, channels, at, burstFrames, 0.8, seed++);
    CBigClickFilter filter;
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, input, BigRun(channels, 32768, rate), out));
    ASSERT_EQ(out.samples.size(), input.size());
    EXPECT_EQ(filter.m_nClicksFixed, static_cast<int>(starts.size()) * channels);
    const double before = EnergyNear(input, clean, channels, marks, 250);
    const double after = EnergyNear(out.samples, clean, channels, marks, 250);
    EXPECT_LT(after, before * 0.1) << "error energy ratio " << after / before;
    EXPECT_EQ(DifferencesOutside(out.samples, input, channels, marks, 600), 0);
  }
}

// Music without clicks passes untouched.
TEST(BigClickFilter, CleanMusicPassesUntouched) {
  const std::vector<int32_t> input = QuietMusic(60000, 2);
  CBigClickFilter filter;
  VectorSink out;
  ASSERT_TRUE(RunBlocks(filter, input, BigRun(2, 1000), out));
  EXPECT_EQ(filter.m_nClicksFixed, 0);
  EXPECT_EQ(out.samples, input);
}

// A Finish that meets a full output stops with finish state 2 and goes on where it stopped when
// called again; a refusal without progress ends it (state 1) instead of asking forever.
TEST(BigClickFilter, FinishResumesAfterAFullOutput) {
  std::vector<int32_t> input = MusicLike(kRate, 30000, 2);
  AddBurst(input, 2, 20000, 400, 0.7, 9);
  CBigClickFilter whole;
  VectorSink reference;
  ASSERT_TRUE(RunBlocks(whole, input, BigRun(2, 4096), reference));

  CBigClickFilter filter;
  ASSERT_TRUE(filter.StartRun({.sampleRate = kRate, .channels = 2}));
  ClickFilterBlock block;
  block.channels = 2;
  block.sampleRate = kRate;
  std::vector<int32_t> copy = input;
  VectorSink out;
  for (size_t pos = 0; pos < copy.size(); pos += 8192) {
    block.read = copy.data() + pos;
    block.end = copy.data() + std::min(copy.size(), pos + 8192);
    ASSERT_TRUE(filter.ProcessBlock(block, out));
  }
  EXPECT_LT(out.samples.size(), input.size());
  int calls = 0;
  long limit = static_cast<long>(out.samples.size());
  do {
    limit += 5001;  // an odd count: the link fills in the middle of a frame
    out.Reset(limit);
    ++calls;
    if (filter.FinishRun(block, out)) break;
    ASSERT_EQ(filter.m_nFinishState, kFinishAgain);
  } while (calls < 100);
  EXPECT_EQ(filter.m_nFinishState, kFinishDone);
  EXPECT_GT(calls, 2);
  EXPECT_EQ(out.samples, reference.samples);

  // No progress at all: done, with failure.
  CBigClickFilter stuck;
  ASSERT_TRUE(stuck.StartRun({.sampleRate = kRate, .channels = 1}));
  VectorSink refusing(0);
  std::vector<int32_t> some(1000, 5);
  block.channels = 1;
  block.read = some.data();
  block.end = some.data() + some.size();
  ASSERT_TRUE(stuck.ProcessBlock(block, refusing));
  EXPECT_EQ(stuck.FinishRun(block, refusing), 0);
  EXPECT_EQ(stuck.m_nFinishState, kFinishDone);
}

TEST(BigClickFilter, HostileParametersAreClamped) {
  CBigClickFilter filter;
  EXPECT_EQ(filter.m_nParam[1], 140);
  filter.SetParams(0, 9999, 0, 7, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(filter.m_nParam[1], 250);
  EXPECT_EQ(filter.m_nParam[3], 1);
}

}  // namespace
}  // namespace vxtest
