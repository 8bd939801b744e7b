#include "filters/restoration/CrackleFilter.h"

#include <gtest/gtest.h>

#include <random>

#include "filters/restoration/ClickFilterTestSupport.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;

BlockRun CrackleRun(int channels, int blockFrames, int rate = kRate) {
  return {channels, rate, blockFrames, 2 * 1200, CCrackleFilter::kLookAhead};
}

// One spike in a sine is pulled back to the local mean, the samples whose curvature it raised
// towards it, and everything else passes unchanged and in place.
TEST(CrackleFilter, SpikeIsPulledToTheLocalMean) {
  std::vector<int32_t> input = Tone(440.0, 0.3, kRate, 8000);
  const int at = 3001;
  const int32_t clean = input[at];
  input[at] += 2000000;
  CCrackleFilter filter;
  filter.SetParams(30, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  VectorSink out;
  ASSERT_TRUE(RunBlocks(filter, input, CrackleRun(1, 1024), out));
  ASSERT_EQ(out.samples.size(), input.size());
  // The local mean of 2s + 1 samples still holds a seventh of the spike.
  EXPECT_LT(std::abs(out.samples[at] - clean), 2000000 / 7 + 60000);
  for (size_t i = 0; i < input.size(); ++i) {
    if (std::abs(static_cast<int>(i) - at) <= 2) continue;
    ASSERT_EQ(out.samples[i], input[i]) << "sample " << i;
  }
  EXPECT_GE(filter.m_nEventCount, 6);
}

// Dense crackle on a music-like signal: the spikes are found and most of their energy goes.
TEST(CrackleFilter, RemovesDenseCrackleFromMusic) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int32_t> clean = MusicLike(kRate, 30000, channels);
    std::vector<int32_t> input = clean;
    std::vector<int> marks;
    std::mt19937 rng(3);
    for (int f = 2500; f < 29000; f += 150 + static_cast<int>(rng() % 200)) {
      marks.push_back(f);
      for (int c = 0; c < channels; ++c) input[static_cast<size_t>(f) * channels + c] += (rng() % 2 ? 1 : -1) * 600000;
    }
    CCrackleFilter filter;
    filter.SetParams(40, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, input, CrackleRun(channels, 4096), out));
    ASSERT_EQ(out.samples.size(), input.size());
    const double before = EnergyNear(input, clean, channels, marks, 2);
    const double after = EnergyNear(out.samples, clean, channels, marks, 2);
    // The local mean keeps 1 / (2s + 1) of each spike: about -10 dB.
    EXPECT_LT(after, before * 0.15) << marks.size() << " spikes, energy ratio " << after / before;
  }
}

// Keep Residue gives (filtered - input): zero except at spikes and their neighbours, the tail too.
TEST(CrackleFilter, KeepResidueIsZeroAwayFromSpikes) {
  std::vector<int32_t> input = Tone(300.0, 0.3, kRate, 6000);
  input[2000] -= 1500000;
  CCrackleFilter filter;
  filter.SetParams(30, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  filter.SetKeepResidue(1);
  VectorSink out;
  ASSERT_TRUE(RunBlocks(filter, input, CrackleRun(1, 512), out));
  ASSERT_EQ(out.samples.size(), input.size());
  for (size_t i = 0; i < out.samples.size(); ++i) {
    if (i >= 1998 && i <= 2002) continue;
    ASSERT_EQ(out.samples[i], 0) << i;
  }
  EXPECT_GT(out.samples[2000], 1000000);
}

// The output stays aligned and complete whatever the size, the block size, a size changed during
// the run, or an input shorter than the start lag.
TEST(CrackleFilter, OutputStaysAlignedAndComplete) {
  const std::vector<int32_t> input = Tone(1000.0, 0.2, kRate, 5000);
  struct Case {
    int size, block, frames;
  } cases[] = {{1, 1, 5000}, {4, 4096, 5000}, {15, 333, 5000}, {3, 64, 50}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.size);
    std::vector<int32_t> x(input.begin(), input.begin() + k.frames);
    CCrackleFilter filter;
    filter.SetParams(100, k.size, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, x, CrackleRun(1, k.block), out));
    EXPECT_EQ(out.samples, x);
  }
  // A size change between blocks does not move the examined position.
  CCrackleFilter filter;
  filter.SetParams(100, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  VectorSink out;
  ASSERT_TRUE(filter.StartRun({.sampleRate = kRate, .channels = 1}));
  std::vector<int32_t> area(2400, 0);
  area.insert(area.end(), input.begin(), input.end());
  area.resize(area.size() + 200, 0);
  ClickFilterBlock block;
  block.sampleRate = kRate;
  for (int b = 0; b < 5; ++b) {
    block.read = area.data() + 2400 + b * 1000;
    block.end = block.read + 1000;
    block.heldBegin = block.read - 2400;
    block.heldEnd = block.end + 125;
    filter.SetParams(100, 2 + 3 * b, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(filter.ProcessBlock(block, out));
  }
  ASSERT_TRUE(filter.FinishRun(block, out));
  EXPECT_EQ(out.samples, input);
}

}  // namespace
}  // namespace vxtest
