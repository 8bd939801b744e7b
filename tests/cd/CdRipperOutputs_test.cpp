// MP3, command-line encoder, Ogg Vorbis and preview outputs of the ripper, judged by ffprobe and by
// the bytes a fake transport or a fake encoder received.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "cd/CdRipper.h"
#include "platform/Profile.h"
#include "support/CdImage.h"
#include "support/FakeStreamTransport.h"
#include "support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// Rips a two-track image to each output format. The options set here end up in the tags that
// ExpectTags looks for, so the two have to be changed together.
class CdRipperOutputsTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    vxtest::CdImageSpec spec;
    spec.tracks = {vxtest::AudioTrack(150, 1), vxtest::AudioTrack(40, 2)};  // 2.0 s and 0.53 s
    m_image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
    m_ripper.options.artist = "Ann";
    m_ripper.options.discTitle = "Songs";
    m_ripper.options.genre = "Rock";
    m_ripper.options.lastTrackNumber = 2;
    m_ripper.trackTitle = "First Light";
  }
  // The result says only that the rip was started, not that it succeeded. Errors on the way appear
  // in the message boxes or in LastError. There is nothing to wait for when the start was refused.
  bool Rip(int track, const fs::path& target) {
    bool started = m_ripper.RipTrack(m_image.cuePath.string(), track, target.string());
    if (started) m_ripper.WaitForTrack();
    return started;
  }
  // The output format leaves out the section wrappers, so each entry is a plain "key=value" line.
  std::string Probe(const fs::path& file, const std::string& entries) {
    std::string out;
    vxtest::RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1", file.string()}, &out);
    return out;
  }
  double Duration(const fs::path& file) {
    std::string out = Probe(file, "format=duration");
    size_t at = out.find("duration=");
    // 9 is the length of "duration=". With no such line the result is -1, which fails the
    // comparison in the caller.
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 9);
  }
  void ExpectTags(const fs::path& file, const std::string& track) {
    // Vorbis comment names come back in capitals, ID3 frames in small letters.
    std::string tags = Probe(file, "format_tags:stream_tags");
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes outside ASCII can be.
    for (char& c : tags) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The tags are searched as substrings, so a wanted track of "1" would also match "1/2".
    for (const std::string& want : std::vector<std::string>{"title=first light", "artist=ann", "album=songs", "track=" + track})
      EXPECT_NE(tags.find(want), std::string::npos) << want << " in\n" << tags;
  }

  vxtest::CdImage m_image;
  CdRipper m_ripper;
};

TEST_F(CdRipperOutputsTest, Mp3ThroughTheEncoderLibraryAndTheCommandLineEncoderDecodeToTheTracksLength) {
  if (!vxtest::HaveTool("ffprobe") || !vxtest::HaveTool("lame")) GTEST_SKIP() << "ffprobe or lame missing";
  platform::WriteProfileInt("VEXOR64", "MP3DefBitRate", 192);
  m_ripper.options.format = kCdRipMp3;
  m_ripper.options.mp3BitRate = 192;

  m_ripper.options.mp3UseDll = true;
  ASSERT_TRUE(Rip(1, m_temp / "library.mp3"));
  ASSERT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  // MP3 comes in frames of 1152 samples, about 26 ms each, and encoders add padding; the tolerance
  // leaves room for about three frames.
  EXPECT_NEAR(Duration(m_temp / "library.mp3"), 2.0, 0.08);
  // The total after the slash is lastTrackNumber from the fixture.
  ExpectTags(m_temp / "library.mp3", "1/2");

  // From here the encoder named in the profile does the work instead of the library; the tags and
  // the length have to come out the same.
  m_ripper.options.mp3UseDll = false;
  platform::WriteProfileInt("VEXOR64", "MP3EncoderType", 1);
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", "lame");
  // The space in the file name shows that the path reaches the encoder in one piece.
  ASSERT_TRUE(Rip(1, m_temp / "command line.mp3"));
  ASSERT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  EXPECT_NEAR(Duration(m_temp / "command line.mp3"), 2.0, 0.08);
  ExpectTags(m_temp / "command line.mp3", "1/2");
  // The temporary WAV is gone: only the two MP3 files and the image remain besides settings.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_EQ(entry.path().filename().string().rfind("vxtmp", 0), std::string::npos) << entry.path();
}

TEST_F(CdRipperOutputsTest, TheCommandLineEncoderGetsEachPathAsOneArgumentAndOnlyMp3FilesGetTags) {
  const fs::path record = m_temp / "argv.txt";
  const fs::path encoder = m_temp / "encoder.sh";
  {
    // The inner scope closes the stream before the script runs, as text still in the buffer would
    // be missing from it. The fake encoder appends each argument as a line to argv.txt and writes
    // "encoded" to the file named by the last one.
    std::ofstream script(encoder);
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; last=$a; done\n"
           << "printf 'encoded' > \"$last\"\n";
  }
  fs::permissions(encoder, fs::perms::owner_all);
  platform::WriteProfileInt("VEXOR64", "MP3EncoderType", 1);
  platform::WriteProfileString("VEXOR64", "MP3EncoderPath", encoder.string());
  m_ripper.options.format = kCdRipMp3;
  m_ripper.options.mp3BitRate = 128;

  fs::create_directories(m_temp / "out");
  // The name holds quotes, a semicolon and two forms of command substitution. Cleaning leaves the
  // substitutions in, as checked below, so a command line passed through a shell would run them.
  const std::string name = CleanCdFileName("it's \"loud\"; $(touch pwned) `id`");
  const fs::path target = m_temp / "out" / (name + ".mp3");
  ASSERT_TRUE(Rip(2, target));
  std::ifstream in(record);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  // The bit rate, the temporary WAV and the target. A path split at its spaces would give more
  // lines. The list is read before the second rip, which appends its own arguments to the same
  // file.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "-b128");
  EXPECT_EQ(fs::path(args[1]).extension(), ".wav");
  EXPECT_EQ(fs::path(args[2]).parent_path(), m_temp / "out");
  EXPECT_NE(args[2].find("$(touch pwned) `id`"), std::string::npos) << args[2];
  // A shell that ran the touch would have left this file in the working directory.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(m_temp / "out" / "pwned"));
  // The script wrote only "encoded", so a file starting with "ID3" was given its tag after the
  // encoder had finished.
  EXPECT_EQ(vxtest::ReadBytes(target).substr(0, 3), "ID3");  // tagged

  // With another extension the encoder's output has to stay untouched, byte for byte.
  const fs::path notMp3 = m_temp / "out" / "track.mp2";
  ASSERT_TRUE(Rip(2, notMp3));
  EXPECT_EQ(vxtest::ReadBytes(notMp3), "encoded");
}

TEST_F(CdRipperOutputsTest, OggVorbisDecodesToTheTracksLengthWithItsTags) {
  if (!vxtest::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  m_ripper.options.format = kCdRipOgg;
  ASSERT_TRUE(Rip(1, m_temp / "track.ogg"));
  ASSERT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  // The tolerance is tighter than for MP3, because an Ogg Vorbis stream records its exact end
  // position.
  EXPECT_NEAR(Duration(m_temp / "track.ogg"), 2.0, 0.02);
  ExpectTags(m_temp / "track.ogg", "1");
}

TEST_F(CdRipperOutputsTest, PreviewPlaysTheTracksBytesThroughTheTransport) {
  vxtest::FakeStreamTransport transport;
  TransportInstance() = &transport;
  ASSERT_TRUE(m_ripper.PreviewTrack(m_image.cuePath.string(), 2));
  m_ripper.WaitForTrack();
  // Cleared only after the track has ended, and ahead of the assertions, because the transport is
  // a local that dies with the test.
  TransportInstance() = nullptr;
  // One start, announcing all 40 blocks, 94080 bytes.
  ASSERT_EQ(transport.starts, (std::vector<uint32_t>{40u * 2352}));
  EXPECT_EQ(transport.samples, vxtest::InternalSamples(m_image.tracks[1].bytes));
  EXPECT_EQ(transport.stops, 1);
  EXPECT_TRUE(m_ripper.LastError().empty());
}

}  // namespace
