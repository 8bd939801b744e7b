/*
 * Tests a ring buffer that keeps recent output so that it can be replayed with a delay. Blocks go
 * in through StoreBlock, SkipSeconds moves the replay point back or forward, and PlayDelayedBlock
 * hands a block to the global transport, replaced here by one that records it. Delay and free room
 * are counted in samples; at 100 Hz mono one second is 100 of them, which keeps the expected
 * values easy to work out.
 */
#include "filters/framework/Flashback.h"

#include "FrameworkTestUtil.h"

namespace vxtest {
namespace {

// A transport that only takes the queued blocks.
class QueueTransport : public ITransport {
 public:
  int GetState() const override { return kTransportPlaying; }
  int GetLiveMode() const override { return 1; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return true; }
  IFlashback* GetFlashback() const override { return nullptr; }
  int QueueStreamBlock(CWaveBuffer* buffer) override {
    // Takes a copy of the samples, so the recorded block stays as it was even if the ring uses its
    // replay buffer again.
    blocks.emplace_back(buffer->m_pDataStart, buffer->m_pEndPtr);
    return 1;
  }
  std::string GetOutputFileName() const override { return {}; }
  std::vector<std::vector<int32_t>> blocks;
};

// A 100 Hz mono ring of 10 seconds: 1000 slots; blocks of 50 samples (half a second).
class FlashbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_source.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 1, 100, 16));
    ASSERT_TRUE(m_ring.AllocateDelay(&m_source, 10.0));
    ASSERT_EQ(m_ring.RingLength(), 1000);
  }
  // Stores `seconds` of output whose samples count on from m_next.
  void Live(double seconds) {
    // Whole blocks of 50 are stored, so `seconds` should be a multiple of 0.5; Live(2.0) makes
    // four blocks.
    int n = static_cast<int>(seconds * 100);
    for (int done = 0; done < n; done += 50) {
      std::vector<int32_t> block;
      // The sample number sits above the low 8 bits, which the ring does not keep, so it comes
      // back exact. Counting from 1 keeps stored samples apart from silent slots.
      for (int i = 0; i < 50; ++i) block.push_back((m_next++) * 256);
      // The block lives for one round only, so both pointers are set anew each time.
      m_source.m_pReadPtr = block.data();
      m_source.m_pEndPtr = block.data() + block.size();
      m_ring.StoreBlock(&m_source);
    }
  }
  CWaveBuffer m_source;
  CFlashback m_ring;
  int m_next = 1;
};

TEST_F(FlashbackTest, SkipBackEarlyReplaysSilenceBeforeTheOutput) {
  Live(2.0);
  EXPECT_TRUE(m_ring.SkipSeconds(-5.0));
  EXPECT_TRUE(m_ring.IsReplaying());
  // Only 200 samples were stored, yet the delay is the full 500: the other 300 are the silence
  // before the output began.
  EXPECT_EQ(m_ring.Delay(), 500);
  EXPECT_EQ(m_ring.FreeRoom(), 500);
}

TEST_F(FlashbackTest, SkipForwardEndsOrShortensTheReplay) {
  Live(3.0);
  m_ring.SkipSeconds(-3.0);
  m_ring.SkipSeconds(5.0);
  EXPECT_FALSE(m_ring.IsReplaying()) << "forward past the live output";
  Live(8.0);
  m_ring.SkipSeconds(-8.0);
  m_ring.SkipSeconds(5.0);
  EXPECT_TRUE(m_ring.IsReplaying());
  // 800 samples back and 500 forward leaves a delay of 300. In the first half, 300 back and 500
  // forward passes the live point and ends the replay.
  EXPECT_EQ(m_ring.Delay(), 300);
}

TEST_F(FlashbackTest, LiveRunningLongerThanTheRingKeepsTheLatestOutput) {
  // The 1000 slots now hold samples 1501 to 2500, so the write position has wrapped twice and
  // stands in the middle of the ring.
  Live(25.0);  // two and a half ring lengths
  m_ring.SkipSeconds(-5.0);
  QueueTransport transport;
  // TransportInstance gives a reference to a global pointer. It is set back to null because the
  // transport is a local of this test.
  TransportInstance() = &transport;
  ASSERT_NE(m_ring.ReplayBuffer().m_nBlockSize, 0);
  EXPECT_TRUE(m_ring.PlayDelayedBlock());
  TransportInstance() = nullptr;
  ASSERT_EQ(transport.blocks.size(), 1u);
  // 2500 samples were played; five seconds back is sample 2001.
  EXPECT_EQ(transport.blocks[0][0], 2001 * 256);
  EXPECT_EQ(transport.blocks[0][1], 2002 * 256);
}

TEST_F(FlashbackTest, ReplayKeepsTheTopSixteenBits) {
  m_source.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 1, 100, 16));
  std::vector<int32_t> block = {1000, -1000, 8388607, -8388608, 255};
  m_source.m_pReadPtr = block.data();
  m_source.m_pEndPtr = block.data() + block.size();
  ASSERT_TRUE(m_ring.StoreBlock(&m_source));
  m_ring.SkipSeconds(-0.05);
  QueueTransport transport;
  TransportInstance() = &transport;
  m_ring.PlayDelayedBlock();
  TransportInstance() = nullptr;
  ASSERT_FALSE(transport.blocks.empty());
  EXPECT_EQ(std::vector<int32_t>(transport.blocks[0].begin(), transport.blocks[0].begin() + 5),
            std::vector<int32_t>({768, -1024, 8388352, -8388608, 0}));
}

TEST_F(FlashbackTest, AFullRingRefusesBlocksWhileReplaying) {
  Live(9.5);
  m_ring.SkipSeconds(-9.5);
  // 950 samples of delay leave 50 slots. A block of 50 would bring the delay to 1000, which in a
  // ring of that length is the same position as 0, so 49 is the most that fits.
  EXPECT_EQ(m_ring.FreeRoom(), 50);
  std::vector<int32_t> block(50, 7);
  m_source.m_pReadPtr = block.data();
  m_source.m_pEndPtr = block.data() + block.size();
  EXPECT_FALSE(m_ring.StoreBlock(&m_source)) << "a full ring would look empty";
  m_source.m_pEndPtr = block.data() + 49;
  EXPECT_TRUE(m_ring.StoreBlock(&m_source));
  EXPECT_EQ(m_ring.Delay(), 999);
}

TEST_F(FlashbackTest, SkippingBackPastTheOldestOutputStopsAtIt) {
  Live(20.0);
  // Three skips ask for 1500 samples, more than the ring holds. The delay must stop at 999, since
  // wrapping round would leave it at 500.
  for (int i = 0; i < 3; ++i) m_ring.SkipSeconds(-5.0);
  EXPECT_EQ(m_ring.Delay(), 999) << "the whole ring back, not round to no delay";
  m_ring.SkipSeconds(-5.0);
  EXPECT_EQ(m_ring.Delay(), 999);
  EXPECT_TRUE(m_ring.IsReplaying());
}

TEST(FlashbackAllocation, NoSourceOrNoRoomMeansNoRing) {
  CFlashback ring;
  EXPECT_FALSE(ring.AllocateDelay(nullptr, 300));
  CWaveBuffer source;
  // A sample rate of 0 gives a ring of no length, which is refused just like a missing source.
  source.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 0, 16));
  EXPECT_FALSE(ring.AllocateDelay(&source, 300));
  EXPECT_EQ(ring.RingLength(), 0);
  // Without a ring a skip still returns true but starts no replay, while storing a block returns
  // false.
  EXPECT_TRUE(ring.SkipSeconds(-5));
  EXPECT_FALSE(ring.IsReplaying());
  EXPECT_FALSE(ring.StoreBlock(&source));
  source.SetFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16));
  EXPECT_TRUE(ring.AllocateDelay(&source, 300));
  // 300 seconds at 48000 Hz in two channels: the length counts single samples, not frames.
  EXPECT_EQ(ring.RingLength(), 28800000);
  ring.FreeRing();
  EXPECT_EQ(ring.RingLength(), 0);
}

}  // namespace
}  // namespace vxtest
