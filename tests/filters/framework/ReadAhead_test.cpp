// Reading a filter's input ahead of its block: a filter reading its source sees what of the run's
// range follows each block, and the blocks after it come as they would without the reading; a
// filter reading a link between filters is told it cannot.
#include "filters/framework/ReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "filters/framework/HeadlessRun.h"
#include "filters/framework/VxFilter.h"
#include "platform/Globals.h"
#include "support/Fixtures.h"
#include "support/FrameworkTestUtil.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

namespace {

using namespace vxtest;

// Passes its input on; at every block notes the block and what it reads ahead of it.
class CReadAheadSpy : public CVxFilter {
 public:
  explicit CReadAheadSpy(int64_t want) : m_want(want) {}
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    blocks.emplace_back(in->m_pReadPtr, in->m_pEndPtr);
    std::vector<int32_t> ahead(static_cast<size_t>(m_want));
    const int64_t got = ReadAheadOfBlock(in, ahead.data(), m_want);
    ahead.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    answers.push_back(got);
    aheads.push_back(ahead);
    return out->WriteSampleBlock(in->m_pReadPtr, in->m_pEndPtr - in->m_pReadPtr) == 1 ? 1 : 0;
  }
  std::vector<std::vector<int32_t>> blocks, aheads;
  std::vector<int64_t> answers;

 private:
  int64_t m_want;
};

class ReadAheadTest : public VxTest {};

TEST_F(ReadAheadTest, AFilterReadsWhatFollowsItsBlockInTheRangeAndOnlyFromItsSource) {
  struct Case {
    const char* name;
    int channels;
    int64_t startByte, endByte;  // -1: the end
    bool ownRange;
  } cases[] = {
      {"whole file, the main thread's range", 1, 0, -1, false},
      {"a range of its own", 1, 3000, 12000, true},
      {"stereo, a range on the main thread", 2, 1200, 30000, false},
  };
  constexpr int kFrames = 5000, kBlockFrames = 512;
  constexpr int64_t kWant = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> input(static_cast<size_t>(kFrames) * c.channels);
    for (size_t i = 0; i < input.size(); ++i) input[i] = (static_cast<int32_t>(i * 37 % 60000) - 30000) * 256;
    WavSpec spec;
    spec.channels = c.channels;
    spec.bitsPerSample = 24;
    WriteWav(m_temp / "in.wav", spec, input);
    CReadAheadSpy first(kWant), second(kWant);
    HeadlessRunOptions options;
    options.startByte = c.startByte;
    options.endByte = c.endByte;
    options.ownRange = c.ownRange;
    options.blockSamples = kBlockFrames * c.channels;
    ASSERT_EQ(RunFiltersOverWav({&first, &second}, m_temp / "in.wav", m_temp / "out.wav", options), kRunDone);

    const int64_t from = c.startByte / 3, to = c.endByte < 0 ? static_cast<int64_t>(input.size()) : c.endByte / 3;
    const std::vector<int32_t> range(input.begin() + from, input.begin() + to);
    EXPECT_EQ(ReadWavSamples(m_temp / "out.wav"), range) << "the blocks come as without reading ahead";
    ASSERT_FALSE(first.blocks.empty());
    int64_t next = 0;  // the range's sample after the current block
    for (size_t b = 0; b < first.blocks.size(); ++b) {
      next += static_cast<int64_t>(first.blocks[b].size());
      const int64_t expected = std::min<int64_t>(kWant, static_cast<int64_t>(range.size()) - next);
      ASSERT_EQ(first.answers[b], expected) << "block " << b;
      EXPECT_TRUE(std::equal(first.aheads[b].begin(), first.aheads[b].end(), range.begin() + next)) << "block " << b;
    }
    EXPECT_EQ(next, static_cast<int64_t>(range.size()));
    // The second filter reads a link: nothing ahead of its block exists yet.
    EXPECT_TRUE(std::all_of(second.answers.begin(), second.answers.end(), [](int64_t a) { return a == -1; }));
  }
}

}  // namespace
