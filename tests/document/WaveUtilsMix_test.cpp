// Paste over, paste mix, crossfade (written and previewed), interpolation and test tones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DocumentTestUtil.h"
#include "document/WaveUtils.h"
#include "filters/restoration/GapInterpolation.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/Signals.h"
#include "wave/WaveTestUtil.h"

namespace fs = std::filesystem;

namespace {

// Builds files whose channels each hold one constant level, so an expected sample can be worked
// out by hand from the levels of a mix. Files from Constant are 24-bit: byte offsets count 3 per
// mono frame and 6 per stereo frame.
class WaveUtilsMixTest : public vxtest::VxTest {
 protected:
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  std::string Constant(const std::string& name, int channels, int frames, int32_t left, int32_t right,
                       int rate = 44100) {
    std::vector<int32_t> s;
    for (int i = 0; i < frames; ++i) {
      s.push_back(left);
      // The right level is ignored for a mono file, which is why the mono calls pass 0 for it.
      if (channels == 2) s.push_back(right);
    }
    doctest::WriteWav(Path(name), channels, 24, s, rate);
    return Path(name);
  }
};

TEST_F(WaveUtilsMixTest, PasteOverMixesByLevelsAndHonoursTheChannelFlags) {
  struct Case {
    const char* name;
    int sourceLevel, destinationLevel;
    int leftOnly, rightOnly;
    int32_t left, right;
    bool clipped;
  } cases[] = {
      {"plain paste", 100, 0, 0, 0, 4000000, -2000000, false},
      {"average", 50, 50, 0, 0, 2500000, 0, false},
      {"sum beyond full scale", 100, 100, 0, 0, 5000000, 0, false},
      {"left only", 100, 0, 1, 0, 4000000, 2000000, false},
      {"right only", 100, 0, 0, 1, 1000000, -2000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = Constant("src.wav", 2, 2000, 4000000, -2000000);
    const std::string dst = Constant("dst.wav", 2, 3000, 1000000, 2000000);
    g_LeftOnly = c.leftOnly;
    g_RightOnly = c.rightOnly;
    CWaveUtils utils;
    // Destination offset 600 is frame 100, and the 2000 source frames cover frames 100 to 2099.
    // The checks below look at the first frame of the file, the first pasted frame and the first
    // frame behind the paste.
    ASSERT_EQ(utils.PasteOver(src, dst, 0, 0, 600, 0, c.sourceLevel, c.destinationLevel), 1);
    g_LeftOnly = g_RightOnly = 0;
    const auto s = wavetest::ReadInternal(dst);
    ASSERT_EQ(s.size(), 6000u);
    EXPECT_EQ(s[0], 1000000);  // before the range
    EXPECT_EQ(s[2 * 100], c.left);
    EXPECT_EQ(s[2 * 100 + 1], c.right);
    EXPECT_EQ(s[2 * 2100], 1000000);  // after it
  }
  // Beyond full scale the sum is clipped and the clip flag raised.
  const std::string loud = Constant("loud.wav", 1, 100, 6000000, 0);
  const std::string dst = Constant("dst1.wav", 1, 100, 6000000, 0);
  // The flag is cleared before the loud paste, whose sum of 12000000 has to raise it.
  g_Clipped = 0;
  CWaveUtils utils;
  ASSERT_EQ(utils.PasteOver(loud, dst, 0, 0, 0, 0, 100, 100), 1);
  EXPECT_EQ(wavetest::ReadInternal(dst)[50], 8388607);
  EXPECT_EQ(g_Clipped.load(), 1);
}

TEST_F(WaveUtilsMixTest, PasteOverExtendsTheDestinationAndRefusesAnotherFormat) {
  const std::string src = Constant("src.wav", 1, 2000, 3000, 0);
  const std::string dst = Constant("dst.wav", 1, 1000, 7, 0);
  CWaveUtils utils;
  // The paste starts at frame 500 of 1000 and brings 2000 frames, so the destination grows to
  // 2500. A destination level of 0 makes it a plain replacement in the overlapping part too.
  ASSERT_EQ(utils.PasteOver(src, dst, 0, 0, 500 * 3, 0, 100, 0), 1);
  const auto s = wavetest::ReadInternal(dst);
  ASSERT_EQ(s.size(), 500u + 2000u);
  EXPECT_EQ(s[499], 7);
  EXPECT_EQ(s[500], 3000);
  EXPECT_EQ(s.back(), 3000);

  // It differs from the source in sample rate alone, which is enough for the refusal.
  const std::string other = Constant("other.wav", 1, 1000, 7, 0, 48000);
  const std::string before = vxtest::ReadBytes(other);
  EXPECT_EQ(utils.PasteOver(src, other, 0, 0, 0, 0, 100, 0), 0);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_FORMATS_DIFFER));
  EXPECT_TRUE(vxtest::ReadBytes(other) == before);
}

TEST_F(WaveUtilsMixTest, PasteMixStopsAtTheShorterFileAndReturnsTheRange) {
  const std::string a = Constant("a.wav", 2, 3000, 1000, 2000);
  const std::string b = Constant("b.wav", 2, 1000, 100, 200);
  const std::string out = Path("out.wav");
  CWaveBuffer bufferA;
  bufferA.m_strPath = a;
  // Both values are passed by reference and come back as the range really used. The end of 0
  // stands for the end of the data on the way in.
  int64_t start = 600, end = 0;
  CWaveUtils utils;
  // From frame 100 file A has 2900 frames left and file B has 1000, so the mix stops after 1000
  // and the end comes back as 6600. With levels 0 and 100 the output is B's samples alone, and it
  // holds just the mixed range, not the start of A.
  ASSERT_EQ(utils.PasteMix(bufferA, start, end, b, 0, 0, out, 0, 100), 1);
  EXPECT_EQ(start, 600);
  EXPECT_EQ(end, 600 + 1000 * 6);
  const auto s = wavetest::ReadInternal(out);
  ASSERT_EQ(s.size(), 2000u);
  EXPECT_EQ(s[0], 100);
  EXPECT_EQ(s[1], 200);

  // A file B of another sample rate is refused before anything is written.
  const std::string other = Constant("rate.wav", 2, 1000, 1, 1, 48000);
  // The call above has overwritten the range, so it is set again before the next one.
  start = 0;
  end = 0;
  EXPECT_EQ(utils.PasteMix(bufferA, start, end, other, 0, 0, Path("never.wav"), 50, 50), 0);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_FORMATS_DIFFER));
  EXPECT_FALSE(fs::exists(Path("never.wav")));
}

TEST_F(WaveUtilsMixTest, LinearCrossfadeRunsFromTheSourceToTheDestinationAndExtendsIt) {
  const std::string src = Constant("src.wav", 1, 2000, 4000000, 0);
  const std::string dst = Constant("dst.wav", 1, 1000, -2000000, 0);
  CWaveUtils utils;
  // The four levels are the source's start and end, then the destination's start and end. The
  // source falls from 100 to 0 while the destination rises from 0 to 100 over the first 3000
  // bytes, which are 1000 mono frames.
  ASSERT_TRUE(utils.Crossfade(src, dst, 0, 0, 0, 1000 * 3, 100, 0, 0, 100, 1, false, false));
  const auto s = wavetest::ReadInternal(dst);
  ASSERT_EQ(s.size(), 2000u);
  EXPECT_EQ(s[0], 4000000);
  // The mix moves 6000000 in 1000 frames, so 6000 per frame. Frame 999 is one such step short of
  // the end value, and 8000 leaves room for that.
  EXPECT_NEAR(s[999], -2000000, 8000);
  // Half way it is 2000000 from the source plus -1000000 from the destination.
  EXPECT_NEAR(s[500], 1000000, 8000);
  // Past the ramp the levels keep their end values: the missing destination reads as silence.
  EXPECT_EQ(s[1500], 0);
}

TEST_F(WaveUtilsMixTest, CrossfadePreviewStreamsToTheTransportAndWritesNothing) {
  const std::string src = Constant("src.wav", 2, 5000, 1000, 2000);
  const std::string dst = Constant("dst.wav", 2, 5000, 3000, 4000);
  const std::string before = vxtest::ReadBytes(dst);
  doctest::FakeTransport transport;
  // Declared after the transport it points to, so that it is destroyed first.
  doctest::TransportScope scope(&transport);
  CWaveUtils utils;
  // The levels are constant, 100 for the source and 0 for the destination, so the stream must
  // equal the source sample by sample. The last two flags choose the preview and allow it to start
  // the playback.
  ASSERT_TRUE(utils.Crossfade(src, dst, 0, 0, 0, 0, 100, 100, 0, 0, 1, true, true));
  EXPECT_EQ(transport.starts, 1);
  // 5000 stereo frames of 6 bytes; the same frames arrive as 10000 single samples in the
  // transport.
  EXPECT_EQ(transport.streamBytes, 5000 * 6);
  EXPECT_EQ(transport.releases, 1);
  ASSERT_EQ(transport.played.size(), 10000u);
  // The first two samples differ, which shows that left comes before right in the stream.
  EXPECT_EQ(transport.played[0], 1000);
  EXPECT_EQ(transport.played[1], 2000);
  EXPECT_TRUE(vxtest::ReadBytes(dst) == before);

  // Without the start-playback flag, or when the device refuses, nothing happens.
  EXPECT_FALSE(utils.Crossfade(src, dst, 0, 0, 0, 0, 100, 100, 0, 0, 1, true, false));
  // Set only now, since the first preview above needs a device that accepts the start.
  transport.startResult = -1;
  EXPECT_FALSE(utils.Crossfade(src, dst, 0, 0, 0, 0, 100, 100, 0, 0, 1, true, true));
}

TEST_F(WaveUtilsMixTest, CancelledCrossfadePreviewStopsThePlayback) {
  const std::string src = Constant("src.wav", 1, 20000, 1000, 0);
  doctest::FakeTransport transport;
  doctest::TransportScope scope(&transport);
  // The abort comes from the message pump while the preview is running, so the playback has
  // already begun and has to be stopped.
  platform::SetPumpHandler([] { g_Abort = 1; });
  CWaveUtils utils;
  // The same file serves as source and destination, which works here because a preview does not
  // write.
  const bool done = utils.Crossfade(src, src, 0, 0, 0, 0, 100, 100, 0, 0, 1, true, true);
  platform::SetPumpHandler({});
  EXPECT_FALSE(done);
  EXPECT_EQ(transport.stops, 1);
  // A cancelled preview gives the device back once, just as a completed one does.
  EXPECT_EQ(transport.releases, 1);
}

TEST_F(WaveUtilsMixTest, InterpolateRepairsAGapAndChecksItsRange) {
  const std::string path = Path("tone.wav");
  auto tone = vxtest::Tone(300, 0.5, 44100, 16000, 2);
  // Ten frames in both channels are replaced by a value near full scale. A repair that did nothing
  // would miss the tone by far more than the tolerance of 20000.
  for (int f = 2000; f < 2010; ++f) tone[2 * f] = tone[2 * f + 1] = 8000000;
  doctest::WriteWav(path, 2, 16, tone);
  // The same call gives the undamaged tone again as the reference for the repaired frames.
  const auto clean = vxtest::Tone(300, 0.5, 44100, 16000, 2);
  CWaveUtils utils;
  // 16-bit stereo has 4 bytes per frame, so the gap runs from byte 8000 up to but not including
  // byte 8040.
  ASSERT_EQ(utils.Interpolate(path, 2000 * 4, 2010 * 4, kGapSpline, 0, 0, 0, 0, 0), 1);
  const auto s = wavetest::ReadInternal(path);
  for (int f = 2000; f < 2010; ++f) EXPECT_NEAR(s[2 * f], clean[2 * f], 20000) << f;

  // An end beyond the data is reported (-1: said); a gap longer than 50000 bytes is refused (0) and
  // changes nothing.
  const std::string before = vxtest::ReadBytes(path);
  // This range is one frame too long for the data and also above the 50000-byte limit. The result
  // of -1 shows that the size check comes before the length check.
  EXPECT_EQ(utils.Interpolate(path, 0, 16001 * 4, kGapSpline, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(m_boxes.LastText(), "Array size does not match file size");
  // 12501 frames are 50004 bytes. They lie inside the 64000 bytes of data, so it is the length
  // limit that refuses them.
  EXPECT_EQ(utils.Interpolate(path, 0, 12501 * 4, kGapSpline, 0, 0, 0, 0, 0), 0);
  EXPECT_TRUE(vxtest::ReadBytes(path) == before);
}

TEST_F(WaveUtilsMixTest, InterpolateNearTheEndWritesBackOnlyWhatItRead) {
  const std::string path = Path("tone.wav");
  vxtest::WavSpec spec;
  spec.channels = 1;
  // A chunk after the data: a context written past the data's end would overwrite it.
  spec.chunksAfter = {{"LIST", std::string("INFOICMTkeep", 12)}};
  vxtest::WriteWav(path, spec, vxtest::Tone(300, 0.5, 44100, 1000, 1));
  CWaveUtils utils;
  // The gap covers frames 990 to 994 of 1000, which leaves just five frames behind it as context.
  ASSERT_EQ(utils.Interpolate(path, 990 * 2, 995 * 2, kGapLinear, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(wavetest::ReadInternal(path).size(), 1000u);
  EXPECT_NE(vxtest::ReadBytes(path).find("INFOICMTkeep"), std::string::npos);
}

TEST_F(WaveUtilsMixTest, InterpolateLeavesEveryByteOutsideTheGapAsItWas) {
  // 32-bit integer and float samples carry more than the internal scale holds: their lowest byte is
  // set so that a context read and written back would show.
  struct Case {
    const char* name;
    vxtest::SampleKind kind;
  } cases[] = {{"32-bit integer", vxtest::SampleKind::Int}, {"32-bit float", vxtest::SampleKind::Float}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("tone.wav");
    vxtest::WavSpec spec;
    spec.channels = 2;
    spec.bitsPerSample = 32;
    spec.kind = c.kind;
    vxtest::WriteWav(path, spec, vxtest::Tone(300, 0.5, 44100, 4000, 2));
    std::string bytes = vxtest::ReadBytes(path);
    // The samples start after the chunk's four-letter name and its four-byte size.
    const size_t data = bytes.find("data") + 8;
    // Samples are little-endian, so the first of each four bytes is the lowest. The loop runs to
    // the end of the file and so relies on the data chunk being the last one.
    for (size_t i = data; i < bytes.size(); i += 4) bytes[i] = 0x5A;
    vxtest::WriteBytes(path, bytes);
    const int64_t start = 2000 * 8, end = 2010 * 8;
    CWaveUtils utils;
    ASSERT_EQ(utils.Interpolate(path, start, end, kGapSpline, 0, 0, 0, 0, 0), 1);
    const std::string after = vxtest::ReadBytes(path);
    ASSERT_EQ(after.size(), bytes.size());
    // The comparison starts at byte 0 and so covers the header as well as the samples before the
    // gap.
    EXPECT_TRUE(after.compare(0, data + start, bytes, 0, data + start) == 0);
    EXPECT_TRUE(after.compare(data + end, std::string::npos, bytes, data + end, std::string::npos) == 0);
    // The gap itself must differ; otherwise a call that wrote nothing would pass the two
    // comparisons above.
    EXPECT_NE(after.compare(data + start, end - start, bytes, data + start, end - start), 0);
  }
}

TEST_F(WaveUtilsMixTest, TonesHaveTheirLevelFrequencyAndLength) {
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 24);
  struct Case {
    const char* name;
    int type;
    double level;
    double peak;  // fraction of 8388607
  } cases[] = {{"sine at -6 dB", 0, -6, 0.501},
               {"sine at 0 dB", 0, 0, 1.0},
               {"square", 1, -6, 0.501},
               {"triangle", 2, -6, 0.501},
               {"noise", 3, -6, 0.501}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path("tone.wav");
    g_Clipped = 0;
    CWaveUtils utils;
    ASSERT_EQ(utils.GenerateTone(c.type, format, out, 1000, 0.5, c.level), 1);
    EXPECT_EQ(g_Clipped.load(), 0);
    const auto s = wavetest::ReadInternal(out);
    // Half a second at 48000 Hz is 24000 frames, or 48000 samples in two channels.
    ASSERT_EQ(s.size(), 48000u);
    int32_t peak = 0;
    int crossings = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
      peak = std::max(peak, std::abs(s[i]));
      EXPECT_EQ(s[i], s[i + 1]);
      // Only rises from below zero in the left channel count, which gives one per period. 1000 Hz
      // for half a second makes 500, and the tolerance of 2 covers the periods cut at the two
      // ends.
      if (i >= 2 && s[i - 2] < 0 && s[i] >= 0) ++crossings;
    }
    EXPECT_NEAR(peak / 8388607.0, c.peak, 0.01);
    // Noise has no fixed period, so its crossings are not checked.
    if (c.type != 3) {
      EXPECT_NEAR(crossings, 500, 2);
    }
  }
}

TEST_F(WaveUtilsMixTest, ToneFrequenciesOutsideTheStatedRangeAreRefused) {
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, 48000, 16);
  CWaveUtils utils;
  // 24000 is exactly half of the sample rate and is refused as well, not just the values above it.
  for (double frequency : {24000.0, 30000.0, 99.0, 0.0, -5.0}) {
    SCOPED_TRACE(frequency);
    EXPECT_EQ(utils.GenerateTone(0, format, Path("t.wav"), frequency, 1, 0), 0);
    EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_EDIT_FREQUENCY_RANGE));
  }
  EXPECT_FALSE(fs::exists(Path("t.wav")));
}

// The message names the tone's file and the system's cause.
TEST_F(WaveUtilsMixTest, AToneThatCannotBeWrittenIsReported) {
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 48000, 16);
  CWaveUtils utils;
  {
    // One second of 16-bit stereo needs 192000 bytes, so the limit is hit while the samples are
    // being written. The inner block lifts it again before the message is checked.
    doctest::FileSizeLimit limit(20000);
    EXPECT_EQ(utils.GenerateTone(0, format, Path("t.wav"), 1000, 1, 0), 0);
  }
  EXPECT_EQ(m_boxes.LastText(),
            "ERROR: Cannot write to the specified wave file. The file may be in use or there may not be enough free "
            "disk space available.\nFile: " +
                Path("t.wav") + "\nReason: File too large");
}

}  // namespace
