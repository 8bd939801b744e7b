// The shared playback ring driven by a simulated play cursor: pull playback forward and reverse
// with exact positions, skips, seeks and direction changes, one end report; stream playback with
// pre-roll, stalls and restarts; pause; pan gains and speed rates.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/PlayRing.h"
#include "wave/WaveBuffer.h"

namespace {

// 16-bit mono at 1 kHz: frame i holds the value i, so every byte taken names its source position.
constexpr int kRate = 1000;
constexpr int kFrames = 20000;

WAVEFORMATEX Mono16() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = kRate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = kRate * 2;
  return f;
}

class CountingSource : public IRingSource {
 public:
  CountingSource() {
    for (int i = 0; i < kFrames; ++i) {
      data.push_back(static_cast<uint8_t>(i & 0xFF));
      data.push_back(static_cast<uint8_t>(i >> 8));
    }
    m_Frames.SetFormat(Mono16());
  }
  int64_t Read(uint8_t* d, int64_t bytes) override {
    int64_t n = std::clamp<int64_t>(static_cast<int64_t>(data.size()) - pos, 0, bytes);
    std::memcpy(d, data.data() + pos, static_cast<size_t>(n));
    pos += n;
    return n;
  }
  bool SeekTo(int64_t p) override {
    pos = p;
    return p >= 0 && p <= static_cast<int64_t>(data.size());
  }
  void ReverseFrames(uint8_t* raw, int64_t bytes) override { m_Frames.ReverseFrames(raw, bytes); }
  std::vector<uint8_t> data;
  int64_t pos = 0;

 private:
  CWaveBuffer m_Frames{0, 16};
};

// Frame values of what the consumer took (silence is 0).
std::vector<int> TakeFrames(CPlayRing& ring, int frames) {
  std::vector<uint8_t> raw(static_cast<size_t>(frames) * 2);
  EXPECT_EQ(ring.Take(raw.data(), static_cast<int64_t>(raw.size())), static_cast<int64_t>(raw.size()));
  std::vector<int> out;
  for (int i = 0; i < frames; ++i) out.push_back(raw[2 * i] | (raw[2 * i + 1] << 8));
  return out;
}

struct PullFixture : ::testing::Test {
  void Start(uint32_t startFrame, uint32_t endFrame, bool reverse = false) {
    ASSERT_TRUE(ring.Configure(Mono16(), false, 0));
    ring.SetReverse(reverse);
    ring.StartPull(&source, startFrame * 2, endFrame * 2, kFrames * 2);
  }
  CountingSource source;
  CPlayRing ring;
};

TEST_F(PullFixture, RingIsThreeSecondsInThirtyTwoWholeFrameChunks) {
  Start(0, 0);
  EXPECT_EQ(ring.ChunkBytes(), 186);  // 1000 x 3 x 2 / 32 = 187.5, down to a whole frame
  EXPECT_EQ(ring.RingBytes(), 32 * 186);
}

TEST_F(PullFixture, ForwardPlaysTheRangeThenSilenceAndReportsTheEndOnce) {
  Start(1000, 9001);
  int ends = 0;
  std::vector<int> heard;
  for (int step = 0; heard.size() < 9500; ++step) {
    // Uneven steps so that chunk boundaries fall inside and at the edges of a take.
    const int frames = 37 + step % 150;
    EXPECT_EQ(ring.Position(), 2u * (1000 + std::min<int>(static_cast<int>(heard.size()), 8001)));
    auto got = TakeFrames(ring, frames);
    heard.insert(heard.end(), got.begin(), got.end());
    ends += ring.TakeEnded() ? 1 : 0;
    if (heard.size() < 8001) {
      EXPECT_FALSE(ring.Ended()) << heard.size();
    }
  }
  ASSERT_GT(heard.size(), 8001u + 1000u);
  for (int i = 0; i < 8001; ++i) ASSERT_EQ(heard[i], 1000 + i) << i;
  for (size_t i = 8001; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ring.Position(), 9001u * 2);
}

TEST_F(PullFixture, ReversePlaysBackwardsAndEndsAtTheRangeStart) {
  Start(2000, 7000, true);
  EXPECT_EQ(ring.Position(), 7000u * 2);
  std::vector<int> heard;
  int ends = 0;
  while (heard.size() < 9000) {
    auto got = TakeFrames(ring, 211);
    heard.insert(heard.end(), got.begin(), got.end());
    ends += ring.TakeEnded() ? 1 : 0;
  }
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(heard[i], 6999 - i) << i;
  EXPECT_EQ(heard[5000], 0);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ring.Position(), 2000u * 2);  // never before the range start
}

TEST_F(PullFixture, SkipBackGoesFiveSecondsBackButNeverBeforeTheRangeStart) {
  struct Case {
    int playedFrames;
    bool reverse;
    int expectFrame;
  };
  // Range 1000..15000; 5 s = 5000 frames.
  const Case cases[] = {
      {3000, false, 1000},   // within the first 5 s: the range start, not the file start
      {8000, false, 4000},   // 9000 - 5000
      {2000, true, 15000},   // reverse from 15000 at 13000: back means later, clamped to the end
      {9000, true, 11000},   // reverse at 6000: 11000
  };
  for (const Case& c : cases) {
    Start(1000, 15000, c.reverse);
    TakeFrames(ring, c.playedFrames);
    ring.SkipBack();
    EXPECT_EQ(ring.Position(), 2u * c.expectFrame) << c.playedFrames << " " << c.reverse;
    auto next = TakeFrames(ring, 2);
    EXPECT_EQ(next[0], c.reverse ? c.expectFrame - 1 : c.expectFrame);
  }
}

TEST_F(PullFixture, SkipForwardJumpsByWhatWasBufferedAhead) {
  Start(0, 0);
  TakeFrames(ring, 500);
  // The five chunks left behind were refilled: reading stands a whole ring past their end.
  const int chunkFrames = static_cast<int>(ring.ChunkBytes() / 2);
  const int readAhead = (500 / chunkFrames) * chunkFrames + static_cast<int>(ring.RingBytes() / 2);
  ring.SkipForward();
  EXPECT_EQ(ring.Position(), 2u * readAhead);
  EXPECT_EQ(TakeFrames(ring, 1)[0], readAhead);
}

TEST_F(PullFixture, DirectionChangeAndSeekKeepThePositionHeard) {
  Start(0, 0);
  TakeFrames(ring, 4321);
  ring.SetReverse(true);
  EXPECT_EQ(ring.Position(), 4321u * 2);
  auto back = TakeFrames(ring, 3);
  EXPECT_EQ(back, (std::vector<int>{4320, 4319, 4318}));
  ring.SetReverse(false);
  EXPECT_EQ(TakeFrames(ring, 2), (std::vector<int>{4318, 4319}));

  ring.SeekPermille(500);
  EXPECT_EQ(ring.Position(), 10000u * 2);
  EXPECT_EQ(TakeFrames(ring, 1)[0], 10000);
}

TEST_F(PullFixture, MetersGetExactlyTheSoundThatWasHeard) {
  std::vector<int> metered;
  ASSERT_TRUE(ring.Configure(Mono16(), false, 0));
  ring.SetMeterSink([&](const uint8_t* raw, int64_t bytes) {
    for (int64_t i = 0; i + 1 < bytes; i += 2) metered.push_back(raw[i] | (raw[i + 1] << 8));
  });
  ring.StartPull(&source, 0, 1000 * 2, kFrames * 2);
  for (int i = 0; i < 20; ++i) TakeFrames(ring, 300);
  ASSERT_EQ(metered.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(metered[i], i);
}

TEST_F(PullFixture, PauseFreezesThePositionAndTakesNothing) {
  Start(0, 0);
  TakeFrames(ring, 700);
  ring.Pause();
  uint8_t buf[64];
  EXPECT_EQ(ring.Take(buf, sizeof buf), 0);
  EXPECT_EQ(ring.Position(), 1400u);
  ring.Resume();
  EXPECT_EQ(TakeFrames(ring, 1)[0], 700);
}

TEST_F(PullFixture, EmptyRangeEndsAtOnce) {
  Start(500, 500);
  TakeFrames(ring, 1);
  EXPECT_TRUE(ring.TakeEnded());
  EXPECT_FALSE(ring.TakeEnded());
}

// A track queued to follow: its first frame comes right after the last frame of the range, with
// no silence between; the position and range become its own once its first frame is heard (a
// jump back into the first track before then keeps it queued), and only its end is reported.
TEST_F(PullFixture, AQueuedTrackFollowsWithoutAGapAndTakesOverThePosition) {
  for (const int seekAfter : {0, 3000}) {
    SCOPED_TRACE(seekAfter);
    CountingSource next;
    Start(15000, 0);
    ASSERT_TRUE(ring.QueueNext(&next, 4000 * 2));
    std::vector<int> heard;
    if (seekAfter > 0) {
      // By now the ring has read past the first track's end into the next one.
      heard = TakeFrames(ring, seekAfter);
      ring.SeekPermille(900);  // frame 18000
      heard.clear();
      ASSERT_TRUE(ring.HasNext());
    }
    const int first = seekAfter > 0 ? 18000 : 15000;
    const size_t firstLength = static_cast<size_t>(20000 - first);
    int advanced = 0, ends = 0;
    for (int step = 0; heard.size() < firstLength + 6000; ++step) {
      const uint32_t expected = heard.size() <= firstLength
                                    ? 2u * static_cast<uint32_t>(first + heard.size())
                                    : 2u * static_cast<uint32_t>(std::min<size_t>(heard.size() - firstLength, 4000));
      ASSERT_EQ(ring.Position(), expected) << heard.size();
      auto got = TakeFrames(ring, 37 + step % 150);
      heard.insert(heard.end(), got.begin(), got.end());
      if (ring.TakeAdvanced()) {
        ++advanced;
        EXPECT_GT(heard.size(), firstLength);
        EXPECT_EQ(ring.RangeStart(), 0);
        EXPECT_EQ(ring.RangeEnd(), 8000);
      }
      ends += ring.TakeEnded() ? 1 : 0;
      if (heard.size() < firstLength + 4000) {
        EXPECT_FALSE(ring.Ended()) << heard.size();
      }
    }
    for (size_t i = 0; i < firstLength; ++i) ASSERT_EQ(heard[i], first + static_cast<int>(i)) << i;
    for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(heard[firstLength + i], static_cast<int>(i)) << i;
    for (size_t i = firstLength + 4000; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ends, 1);
  }
}

// A range shorter than the ring has all been read when it starts: a track queued before its last
// frame is heard still follows it directly, in place of the silence read after it (whether the
// join falls in the chunk being played or a later one, and whether the next track fills the ring
// or ends inside the chunk it starts in).
TEST_F(PullFixture, ARangeReadToItsEndIsJoinedUntilItsLastFrameIsHeard) {
  for (const auto& [before, nextFrames] : {std::pair{0, 4000}, {500, 4000}, {999, 4000}, {500, 20}, {950, 20}}) {
    SCOPED_TRACE(testing::Message() << before << " " << nextFrames);
    CountingSource next;
    Start(19000, 0);  // one second: the ring has read it all
    std::vector<int> heard = before > 0 ? TakeFrames(ring, before) : std::vector<int>{};
    ASSERT_TRUE(ring.QueueNext(&next, static_cast<uint32_t>(nextFrames) * 2));
    const size_t total = 1000u + static_cast<size_t>(nextFrames);
    int advanced = 0, ends = 0;
    for (int step = 0; heard.size() < total + 3000; ++step) {
      auto got = TakeFrames(ring, 41 + step % 130);
      heard.insert(heard.end(), got.begin(), got.end());
      if (ring.TakeAdvanced()) {
        ++advanced;
        EXPECT_GT(heard.size(), 1000u);
        EXPECT_EQ(ring.RangeEnd(), nextFrames * 2);
      }
      ends += ring.TakeEnded() ? 1 : 0;
      if (heard.size() < total) {
        EXPECT_FALSE(ring.Ended()) << heard.size();
      }
    }
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(heard[i], 19000 + static_cast<int>(i)) << i;
    for (size_t i = 0; i < static_cast<size_t>(nextFrames); ++i) ASSERT_EQ(heard[1000 + i], static_cast<int>(i)) << i;
    for (size_t i = total; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ring.Position(), static_cast<uint32_t>(nextFrames) * 2);
  }
}

TEST_F(PullFixture, NothingIsQueuedBehindReversePlayOrARangeHeardToItsEnd) {
  CountingSource next;
  Start(0, 0, true);
  EXPECT_FALSE(ring.QueueNext(&next, 8000));
  Start(19000, 0);
  TakeFrames(ring, 1000);
  EXPECT_FALSE(ring.QueueNext(&next, 8000)) << "the last frame has been played";
}

// ---------------------------------------------------------------- stream playback

struct StreamFixture : ::testing::Test {
  void Start(int preroll, uint32_t start, uint32_t end) {
    ASSERT_TRUE(ring.Configure(Mono16(), true, preroll));
    ring.StartStream(start, end);
  }
  bool QueueFrames(int frames) {
    std::vector<uint8_t> raw(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      raw[2 * i] = static_cast<uint8_t>(next & 0xFF);
      raw[2 * i + 1] = static_cast<uint8_t>(next >> 8);
      ++next;
    }
    bool ok = ring.Queue(raw.data(), static_cast<int64_t>(raw.size()));
    if (!ok) next -= frames;
    return ok;
  }
  CPlayRing ring;
  int next = 0;
};

TEST_F(StreamFixture, PrerollTwoStartsAfterTheSecondBlock) {
  Start(2, 0, 0);
  EXPECT_EQ(ring.RingBytes(), 3 * 4096 * 2);
  uint8_t buf[8];
  ASSERT_TRUE(QueueFrames(1000));
  EXPECT_EQ(ring.Take(buf, 8), 0);
  EXPECT_FALSE(ring.Playing());
  ASSERT_TRUE(QueueFrames(1000));
  EXPECT_TRUE(ring.Playing());
  auto got = TakeFrames(ring, 1500);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1499], 1499);
  // End 0 means no end: the position still moves.
  EXPECT_EQ(ring.Position(), 3000u);
}

TEST_F(StreamFixture, AFullRingRefusesTheBlockAndStartsPlaying) {
  Start(8, 0, 0);
  ASSERT_TRUE(QueueFrames(9 * 4096 - 10));
  EXPECT_FALSE(ring.Playing());
  EXPECT_FALSE(QueueFrames(100));
  EXPECT_TRUE(ring.Playing());
  EXPECT_EQ(ring.QueuedBytes(), (9 * 4096 - 10) * 2);
}

TEST_F(StreamFixture, AStalledProducerStopsPlaybackUntilThePrerollIsQueuedAgain) {
  Start(2, 0, 0);
  ASSERT_TRUE(QueueFrames(3000));
  ASSERT_TRUE(QueueFrames(3000));
  std::vector<uint8_t> raw(8000 * 2);
  EXPECT_EQ(ring.Take(raw.data(), static_cast<int64_t>(raw.size())), 6000 * 2);  // ran dry
  EXPECT_TRUE(ring.EndFlag());
  EXPECT_FALSE(ring.Playing());
  ASSERT_TRUE(QueueFrames(100));
  EXPECT_FALSE(ring.EndFlag()) << "queued blocks: the stream goes on, waiting for its pre-roll";
  EXPECT_FALSE(ring.Playing());
  ASSERT_TRUE(QueueFrames(100));
  EXPECT_TRUE(ring.Playing());
  EXPECT_EQ(TakeFrames(ring, 1)[0], 6000);
}

// A producer that ran dry once and then finishes: every frame it queued after the stall plays, the
// last of them even short of the pre-roll, and only then is the end flagged.
TEST_F(StreamFixture, AfterRunningDryTheFinishedStreamPlaysToItsLastFrame) {
  for (int tail : {0, 1, 2}) {  // blocks queued after the stall, with a pre-roll of two
    SCOPED_TRACE(tail);
    next = 0;
    Start(2, 0, 0);
    ASSERT_TRUE(QueueFrames(3000));
    ASSERT_TRUE(QueueFrames(3000));
    std::vector<int> heard = TakeFrames(ring, 6000);
    std::vector<uint8_t> raw(4096);
    EXPECT_EQ(ring.Take(raw.data(), static_cast<int64_t>(raw.size())), 0);  // ran dry
    ASSERT_TRUE(ring.EndFlag());
    for (int b = 0; b < tail; ++b) ASSERT_TRUE(QueueFrames(1000));
    EXPECT_EQ(ring.EndFlag(), tail == 0);
    ring.EndStream();
    EXPECT_EQ(ring.EndFlag(), tail == 0) << "the end waits for the queued frames";
    EXPECT_EQ(ring.Playing(), tail > 0);
    for (int b = 0; b < tail; ++b) {
      EXPECT_FALSE(ring.EndFlag());
      const std::vector<int> more = TakeFrames(ring, 1000);
      heard.insert(heard.end(), more.begin(), more.end());
    }
    EXPECT_EQ(ring.Take(raw.data(), static_cast<int64_t>(raw.size())), 0);
    EXPECT_TRUE(ring.EndFlag());
    ASSERT_EQ(heard.size(), static_cast<size_t>(6000 + 1000 * tail));
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], static_cast<int>(i));
  }
}

// A finished stream whose last bytes are still being played out by the consumer: the end comes
// from the consumer running dry, not from the producer finishing.
TEST_F(StreamFixture, FinishingWhileTheConsumerPlaysLeavesTheEndToIt) {
  Start(1, 0, 0);
  ASSERT_TRUE(QueueFrames(500));
  TakeFrames(ring, 500);
  ring.EndStream();
  EXPECT_FALSE(ring.EndFlag());
  EXPECT_TRUE(ring.Running());
  uint8_t raw[8];
  EXPECT_EQ(ring.Take(raw, sizeof raw), 0);
  EXPECT_TRUE(ring.EndFlag());
  EXPECT_FALSE(ring.Running());
  // A stream with nothing queued at all ends at once.
  Start(2, 0, 0);
  ring.EndStream();
  EXPECT_TRUE(ring.EndFlag());
}

TEST_F(StreamFixture, LivePlaybackKeepsRunningWhenTheInputIsLate) {
  Start(1, 0, 0);
  ring.SetLive(true);
  ASSERT_TRUE(QueueFrames(10));
  uint8_t buf[100];
  EXPECT_EQ(ring.Take(buf, sizeof buf), 20);
  EXPECT_TRUE(ring.Playing());
  EXPECT_FALSE(ring.EndFlag());
}

TEST_F(StreamFixture, PassingTheEndSetsTheFlagAndTheCountWrapsRoundTheRange) {
  Start(1, 100, 100 + 2000);  // a 1000-frame range
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(QueueFrames(500));
  TakeFrames(ring, 1200);
  EXPECT_TRUE(ring.EndFlag());
  EXPECT_EQ(ring.Position(), 100u + 400u);
}

// ---------------------------------------------------------------- pan and speed

TEST(PanAndSpeed, GainsAndRates) {
  struct PanCase {
    int pan;
    float left, right;
  };
  const PanCase pans[] = {{0, 1, 1}, {-10000, 1, 0}, {10000, 0, 1}, {-20000, 1, 0}, {-2000, 1, 0.1f}, {600, 0.5011872f, 1}};
  for (const auto& c : pans) {
    PanGains g = PanToGains(c.pan);
    EXPECT_FLOAT_EQ(g.left, c.left) << c.pan;
    EXPECT_FLOAT_EQ(g.right, c.right) << c.pan;
  }
  EXPECT_EQ(SpeedToRate(500, 44100), 22050u);
  EXPECT_EQ(SpeedToRate(-500, 44100), 22050u);
  EXPECT_EQ(SpeedToRate(1000, 48000), 48000u);
  EXPECT_EQ(SpeedToRate(0, 48000), 1u);
}

}  // namespace
