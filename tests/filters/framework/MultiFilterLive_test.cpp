/*
 * Exercises the helper functions around a live multifilter run without running one: naming and
 * deleting log files, working out the channel mode of a chain, merging markers into logs, and
 * turning mouse positions into node positions. They take plain values, small files in the temp
 * folder or a chain that is only filled, not started. Each test stands alone.
 */
#include "filters/framework/MultiFilterLive.h"

#include <cstring>
#include <fstream>

#include "FrameworkTestUtil.h"
#include "filters/framework/FilterChain.h"
#include "filters/framework/FilterTypes.h"
#include "support/TestWav.h"
#include "wave/PeakFile.h"

namespace vxtest {
namespace {

class MultiFilterLiveTest : public PresetTest {};

// Makes a file of exactly `bytes` bytes. The content is no valid WAV, so it suits only tests that
// look at a file's existence or size.
void Touch(const std::filesystem::path& path, size_t bytes = 0) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

TEST_F(MultiFilterLiveTest, LogNamesAreMadeUniqueWhileEitherLogExists) {
  const std::string base = (m_temp / "LiveLog.wav").string();
  EXPECT_EQ(LogNamesOf(base).output, (m_temp / "LiveLog.output.wav").string());
  EXPECT_EQ(LogNamesOf(base).input, (m_temp / "LiveLog.input.wav").string());

  std::string used = base;
  // The argument is in and out: it stays as given when both names are free, and is otherwise
  // changed to the numbered base without its extension.
  EXPECT_EQ(UniqueLogNames(used).output, (m_temp / "LiveLog.output.wav").string()) << "nothing exists: kept";
  EXPECT_EQ(used, base);

  // The plain base fails on its input log and number 1 on its output log, so 2 is the first number
  // with both names free.
  Touch(m_temp / "LiveLog.input.wav");  // the input log alone is enough to move on
  Touch(m_temp / "LiveLog1.output.wav");
  used = base;
  LiveLogNames names = UniqueLogNames(used);
  EXPECT_EQ(names.output, (m_temp / "LiveLog2.output.wav").string());
  EXPECT_EQ(names.input, (m_temp / "LiveLog2.input.wav").string());
  EXPECT_EQ(used, (m_temp / "LiveLog2").string());
}

// Takes the type number of a file conversion in its constructor, which with the mode parameter is
// enough for the channel calculation.
class CConversionStandIn : public CIdleFilter {
 public:
  CConversionStandIn() { SetIdentity(kFileConversionType, "FileConv", "File Conversion"); }
};

// One node of type 0 whose mode parameter is `mode`.
void AddConversion(CFilterChain& chain, int mode) {
  auto* filter = new CConversionStandIn;
  filter->m_nParam[kFileConversionModeParam] = mode;
  chain.AddFilter(filter);
}

TEST_F(MultiFilterLiveTest, ChannelModeFollowsTheChainsFinalFormat) {
  struct Case {
    const char* what;
    int sourceChannels;
    std::vector<int> modes;
    int expected;
  };
  // The result describes the net change over the whole chain, with -1 for none. In {2, 4} the
  // sound is already mono at the second node, so the first one's mode stands. In {1, 2} mono goes
  // to stereo and back, which is no change.
  const Case cases[] = {
      {"no conversion", 2, {}, -1},
      {"stereo to mono", 2, {2}, 2},
      {"two stereo-to-mono nodes: the second changes nothing", 2, {2, 4}, 2},
      {"mono to stereo on a stereo source changes nothing", 2, {1}, -1},
      {"mono to stereo and back", 1, {1, 2}, -1},
      {"mono to stereo", 1, {1}, 1},
  };
  for (const Case& c : cases) {
    CFilterChain chain;
    for (int mode : c.modes) AddConversion(chain, mode);
    WAVEFORMATEX format{};
    format.nChannels = static_cast<uint16_t>(c.sourceChannels);
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // Two bytes per 16-bit sample times the channels. The dependent fields are filled in by hand
    // so that the format is consistent.
    format.nBlockAlign = static_cast<uint16_t>(2 * c.sourceChannels);
    format.nAvgBytesPerSec = 44100u * format.nBlockAlign;
    EXPECT_EQ(ChainChannelMode(chain, format), c.expected) << c.what;
  }
}

MarkerSlot Slot(uint32_t position, const char* label) {
  MarkerSlot slot;
  slot.position = position;
  std::strncpy(slot.label, label, sizeof slot.label - 1);
  return slot;
}

TEST_F(MultiFilterLiveTest, VoxTriggersFillEachLogUpToOneHundredAtItsOwnOffset) {
  const std::vector<MarkerSlot> triggers = {Slot(10, "a"), Slot(20, "b"), Slot(30, "c")};
  // 98 old markers leave room for two of the three triggers, so "c" is dropped. The offset is
  // added to each trigger: 10 becomes 1010.
  std::vector<MarkerSlot> output(98, Slot(1, "old"));
  EXPECT_EQ(MergeVoxMarkers(output, triggers, 1000), 100);
  EXPECT_EQ(output[98].position, 1010u);
  EXPECT_STREQ(output[99].label, "b");

  std::vector<MarkerSlot> input = {Slot(5, "own")};
  // The same triggers go into the second log with its own offset of 400, giving 410 to 430, so the
  // first merge must not have altered them.
  EXPECT_EQ(MergeVoxMarkers(input, triggers, 400), 4);
  EXPECT_EQ(input[1].position, 410u);
  EXPECT_EQ(input[3].position, 430u);
}

TEST_F(MultiFilterLiveTest, VoxMergeReachesTheLogsPeakFile) {
  WavSpec spec;
  spec.channels = 1;
  spec.bitsPerSample = 16;
  const auto log = m_temp / "log.output.wav";
  WriteWav(log, spec, std::vector<int32_t>(44100, 0));
  const uint32_t prior = LogDataBytes(log.string());
  // 44100 mono samples of 16 bits are 88200 bytes. This length, from before the run, is the offset
  // of the new markers, so trigger 100 ends up at 88300.
  EXPECT_EQ(prior, 88200u);
  ASSERT_TRUE(MergeVoxIntoLog(log.string(), {Slot(100, "10:00:00")}, prior));
  CPeakFile peaks;
  // ReadPeakHeader gets a bare pointer with no length, so the array must have room for the largest
  // number of markers.
  std::vector<MarkerSlot> markers(kMaxMarkers);
  int count = 0;
  ASSERT_TRUE(peaks.ReadPeakHeader(&count, log.string(), markers.data()));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(markers[0].position, 88300u);
  EXPECT_EQ(LogDataBytes((m_temp / "none.wav").string()), 0u);
}

TEST_F(MultiFilterLiveTest, OnlySmallLogsThatThisRunDidNotWriteAreDeleted) {
  Touch(m_temp / "small.wav", 44);
  Touch(m_temp / "big.wav", 100);
  // The second argument says that this run logged to the file, which protects it at any size.
  // Otherwise a file of 44 bytes goes and one of 100 stays. A file that is already gone returns
  // false.
  EXPECT_FALSE(DeleteUnusedSmallLog((m_temp / "small.wav").string(), true));
  EXPECT_FALSE(DeleteUnusedSmallLog((m_temp / "big.wav").string(), false));
  EXPECT_TRUE(DeleteUnusedSmallLog((m_temp / "small.wav").string(), false));
  EXPECT_FALSE(std::filesystem::exists(m_temp / "small.wav"));
  EXPECT_FALSE(DeleteUnusedSmallLog((m_temp / "small.wav").string(), false));
  // A live run opens the output log whether or not it logs: one it made and did not log goes
  // whatever its header's size; one it made and logged stays.
  Touch(m_temp / "made.wav", 4096);
  EXPECT_FALSE(DeleteUnusedSmallLog((m_temp / "made.wav").string(), true, true));
  // The third argument says that this run made the file. Then its size no longer counts, and 4096
  // bytes do not save it.
  EXPECT_TRUE(DeleteUnusedSmallLog((m_temp / "made.wav").string(), false, true));
  EXPECT_FALSE(std::filesystem::exists(m_temp / "made.wav"));
}

TEST_F(MultiFilterLiveTest, DropPositionsFromTheNodesX) {
  CFilterChain chain;
  chain.AddFilter(new CIdleFilter);
  chain.AddFilter(new CIdleFilter);
  LayoutNodes(chain, 2, 2, 560, 80);
  std::vector<int> xs;
  for (auto& node : chain.Nodes()) xs.push_back(node.m_x);
  // Input stands 3 to the right of the area's left edge at 2, and Output ends up at 524. The row
  // is centred: 2 + 40 - 16 puts the top of a node 16 above the middle.
  EXPECT_EQ(xs.front(), 5);
  EXPECT_EQ(xs.back(), 2 + 560 - 38);
  EXPECT_EQ(chain.Nodes().front().m_y, 2 + 40 - 16);
  struct Case {
    int x;
    int insert;
  };
  // Nodes: Input 0, filters 1 and 2, Output 3.
  const Case cases[] = {{0, -1}, {xs[0], 1}, {xs[1] + 5, 2}, {xs[2] + 1, 3}, {xs[3], -1}, {xs[3] + 50, -1}};
  for (const Case& c : cases) EXPECT_EQ(InsertIndexForDrop(xs, c.x), c.insert) << c.x;
  // The index is counted with the dragged node still in the list. That is why node 1 dropped
  // behind node 2 gives 3 and not 2.
  EXPECT_EQ(MoveIndexForDrop(xs, 1, xs[2] + 1), 3) << "after the second filter";
  EXPECT_EQ(MoveIndexForDrop(xs, 2, xs[0] + 1), 1);
  EXPECT_EQ(MoveIndexForDrop(xs, 1, xs[0] + 1), -1) << "onto itself";
  EXPECT_EQ(MoveIndexForDrop(xs, 1, 0), -1) << "left of Input";
  EXPECT_EQ(HitTestNode(xs, chain.Nodes().front().m_y, xs[2] + 31, chain.Nodes().front().m_y), 2);
  // A node is 32 wide with its right edge excluded: an offset of 31 hits and 32 misses.
  EXPECT_EQ(HitTestNode(xs, chain.Nodes().front().m_y, xs[2] + 32, chain.Nodes().front().m_y), -1);
}

}  // namespace
}  // namespace vxtest
