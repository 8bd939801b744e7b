/*
 * Reads the tracks of a small CD image into library records and plays them through a fake
 * transport that records what it receives. The fixture writes a disc of two audio tracks and one
 * data track, makes it the reader's only drive and installs the transport globally. ReadTracks has
 * to run before PlayTrack, which refuses tracks until a disc has been read. Playback goes on after
 * PlayTrack returns, so the tests wait for the reader to become idle before they look at the
 * transport.
 */
#include "cd/CdAudioReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "settings/VxGlobals.h"
#include "support/CdImage.h"
#include "support/FakeStreamTransport.h"
#include "support/Fixtures.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace {

using vxtest::AudioTrack;
using vxtest::CdImage;
using vxtest::CdImageSpec;
using vxtest::DataTrack;
using namespace std::chrono_literals;

class CdAudioReaderTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    GetGlobals().AutoCDDB = 0;
    CdImageSpec spec;
    // At 75 blocks a second the tracks last 4 s, 0.4 s and 60 s, 4830 blocks together.
    spec.tracks = {AudioTrack(300, 1), AudioTrack(30, 2), DataTrack(4500)};
    m_image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
    m_reader.drives = {CdDrive{m_image.cuePath.string(), "Image", "disc", "", true}};
    TransportInstance() = &m_transport;
  }
  void TearDown() override {
    // Playback has to end before the global pointer is cleared, as a running track still uses the
    // transport.
    m_reader.StopPlayback();
    TransportInstance() = nullptr;
    GetGlobals().AutoCDDB = 1;
    VxTest::TearDown();
  }
  void WaitUntilIdle() {
    // A failing ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return !m_reader.IsPlaying(); }));
  }

  CdImage m_image;
  vxtest::FakeStreamTransport m_transport;
  CdAudioReader m_reader;
};

TEST_F(CdAudioReaderTest, ADiscsTracksBecomeLibraryRecords) {
  EXPECT_EQ(m_reader.GetDriveName(0), "Image disc");
  // An index past the drive list gives an empty name.
  EXPECT_EQ(m_reader.GetDriveName(1), "");
  // The lead-out lies at 4830 blocks + the 2 s lead-in: 66.4 s.
  EXPECT_EQ(m_reader.GetDiscLabel(0), "Audio CD:  1:06");
  EXPECT_TRUE(m_reader.DiscPresent());

  m_reader.ReadTracks(0);
  EXPECT_EQ(m_reader.Status(), "Ready");
  EXPECT_EQ(m_reader.LabelText(), "Total Time: 1:06");
  std::vector<TuneRecord> tracks;
  m_reader.GetTracks(tracks);
  ASSERT_EQ(tracks.size(), 3u);
  const TuneRecord& audio = tracks[0];
  EXPECT_EQ(audio.Title, "Audio track 01");
  EXPECT_EQ(audio.FileName, "Audio track 01 0:04");
  EXPECT_EQ(audio.Type, "CD Audio");
  EXPECT_EQ(audio.Length, 4);
  // Whole seconds times 4 bytes a frame: 4 * 44100 * 4 = 705600, the same as 300 blocks of 2352
  // bytes.
  EXPECT_EQ(audio.FileSize, 4 * 44100 * 4);
  EXPECT_EQ(audio.TrackNum, 1);
  EXPECT_EQ(audio.IsCdTrack, 1);
  EXPECT_EQ(audio.Bits, 16);
  EXPECT_EQ(audio.SampleRate, 44100);
  const TuneRecord& data = tracks[2];
  EXPECT_EQ(data.Title, "Data track 03");
  EXPECT_EQ(data.Length, 60);                      // seconds, shown as 1:00
  EXPECT_EQ(data.FileSize, 4500LL * 2352);         // bytes
  EXPECT_EQ(data.Type, "");
  EXPECT_EQ(data.IsCdTrack, 0);
  EXPECT_EQ(data.TrackNum, 0);

  CdAudioReader missing;
  missing.drives = {CdDrive{(m_temp / "gone.cue").string(), "Image", "gone", "", true}};
  EXPECT_EQ(missing.GetDiscLabel(0), "ERROR: Could not open the CD drive. It might be in use by another program.");
  missing.ReadTracks(0);
  EXPECT_EQ(missing.Status(), "ERROR: Could not open the CD drive. It might be in use by another program.");
  EXPECT_FALSE(missing.DiscPresent());
}

TEST_F(CdAudioReaderTest, ATrackPlaysExactlyItsBytesThroughTheTransport) {
  m_reader.ReadTracks(0);
  platform::MessageQueueWindow list;
  ASSERT_TRUE(m_reader.PlayTrack(2, &list));
  WaitUntilIdle();
  ASSERT_EQ(m_transport.starts.size(), 1u);
  // The transport is told the length of the whole track in bytes at the start: 30 * 2352 = 70560.
  EXPECT_EQ(m_transport.starts[0], 30u * 2352);
  EXPECT_EQ(m_transport.samples, vxtest::InternalSamples(m_image.tracks[1].bytes));
  EXPECT_EQ(m_transport.stops, 1);
  EXPECT_EQ(list.Count(kCdPlaybackErrorMessage), 0u);
}

TEST_F(CdAudioReaderTest, TrackZeroDataTracksAndNoDiscAreRefused) {
  platform::MessageQueueWindow list;
  EXPECT_FALSE(m_reader.PlayTrack(1, &list));  // no disc read yet
  m_reader.ReadTracks(0);
  // Track 3 is the data track and 4 lies past the last one.
  for (int track : {0, -1, 3, 4}) EXPECT_FALSE(m_reader.PlayTrack(track, &list)) << track;
  EXPECT_TRUE(m_transport.starts.empty());
  // A track that could otherwise play is refused while the transport is recording.
  m_transport.state = kTransportRecording;
  EXPECT_FALSE(m_reader.PlayTrack(1, &list));
  EXPECT_TRUE(m_transport.starts.empty());
}

TEST_F(CdAudioReaderTest, StopAndASecondPlayEndTheTrackAtOnce) {
  m_reader.ReadTracks(0);
  platform::MessageQueueWindow list;
  ASSERT_TRUE(m_reader.PlayTrack(1, &list));  // 12 blocks, 200 ms apart
  while (m_transport.Blocks() == 0) std::this_thread::sleep_for(1ms);
  // A PlayTrack during playback acts as a stop and returns false, so false does not always mean
  // that the track was unsuitable.
  EXPECT_FALSE(m_reader.PlayTrack(1, &list));  // stops instead of starting another
  m_reader.StopPlayback();
  EXPECT_FALSE(m_reader.IsPlaying());
  // Fewer than 3 of the 12 blocks arrived, which shows that the track was cut off and did not run
  // out.
  EXPECT_LT(m_transport.Blocks(), 3u);
  EXPECT_EQ(m_transport.starts.size(), 1u);

  ASSERT_TRUE(m_reader.PlayTrack(2, &list));  // idle again: plays
  WaitUntilIdle();
}

}  // namespace
