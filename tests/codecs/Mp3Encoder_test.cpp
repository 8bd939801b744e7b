// MP3 saving: the encoder-library stream with a fake library (call pattern, missing entry points,
// errors) and with the real libmp3lame (read back by ffprobe and mpg123), ID3 tags, and failures
// that must leave an existing destination as it was.
#include <gtest/gtest.h>
#include <id3/tag.h>

#include <map>

#include "CodecFilesSupport.h"
#include "codecs/Id3Tags.h"
#include "codecs/Mp3Encoder.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

// ---- the fake library: records every call

struct FakeLibrary {
  // A copy of what the last stream opening asked for, kept even when that opening is told to fail.
  BeConfig config;
  std::vector<uint32_t> encodeCalls;  // samples per beEncodeChunk call
  int deinitCalls = 0, closeCalls = 0, vbrHeaderCalls = 0;
  BeErr initResult = kBeSuccessful;
  // With -1 no call fails, since the number of recorded calls never equals it.
  int failEncodeAt = -1;  // the call (0-based) that fails
  std::string vbrHeaderPath;
};
// The entry points are plain functions without a context argument, so what they record has to live
// in a global. The fixture resets it before each test.
FakeLibrary g_Fake;

BeErr FakeInit(const BeConfig* config, uint32_t* samples, uint32_t* bufferSize, BeStream* stream) {
  g_Fake.config = *config;
  // The failure leaves the three outputs unset, so a caller must not use them after an error. On
  // success the call size is 2304 samples counted over both channels, or 1152 stereo frames.
  if (g_Fake.initResult != kBeSuccessful) return g_Fake.initResult;
  *samples = 2304;
  *bufferSize = 8192;
  *stream = 1;
  return kBeSuccessful;
}
BeErr FakeEncode(BeStream, uint32_t samples, const int16_t*, uint8_t* output, uint32_t* bytes) {
  // The number of recorded calls is the index of the current one. A failing call is not recorded,
  // so trying again would fail again.
  if (static_cast<int>(g_Fake.encodeCalls.size()) == g_Fake.failEncodeAt) return kBeBufferTooSmall;
  g_Fake.encodeCalls.push_back(samples);
  // Each successful call yields 100 bytes of 0xAB whatever its input, which lets a test work out
  // the number of calls from the output file.
  std::memset(output, 0xAB, 100);
  *bytes = 100;
  return kBeSuccessful;
}
BeErr FakeDeinit(BeStream, uint8_t* output, uint32_t* bytes) {
  ++g_Fake.deinitCalls;
  // The final flush uses another byte value, so its place after the encoded data can be seen in
  // the file.
  std::memset(output, 0xCD, 10);
  *bytes = 10;
  return kBeSuccessful;
}
BeErr FakeClose(BeStream) {
  ++g_Fake.closeCalls;
  return kBeSuccessful;
}
void FakeVersion(BeVersion* v) { v->dllMajor = 9; }
BeErr FakeVbrHeader(const char* path) {
  ++g_Fake.vbrHeaderCalls;
  g_Fake.vbrHeaderPath = path;
  return kBeSuccessful;
}

// The table is returned by value, so a test can clear one entry to play a library that lacks it
// without affecting other tests.
BeEntryPoints FullTable() {
  BeEntryPoints e;
  e.beInitStream = FakeInit;
  e.beEncodeChunk = FakeEncode;
  e.beDeinitStream = FakeDeinit;
  e.beCloseStream = FakeClose;
  e.beVersion = FakeVersion;
  e.beWriteVBRHeader = FakeVbrHeader;
  return e;
}

class Mp3EncodeTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // The record outlives a single test, so counts and planned failures from an earlier one must
    // be wiped.
    g_Fake = FakeLibrary{};
  }
  void TearDown() override {
    // A null loader brings back the real one. Without this the fake would still be in place for
    // the tests that need the real library.
    SetBeLibraryLoader(nullptr);
    VxTest::TearDown();
  }
  void UseFake(BeEntryPoints table, bool found = true) {
    // The table is captured by value because the loader runs after the caller's local copy may be
    // gone. It is handed over even when found is false, so only the return value says that there
    // is no library.
    SetBeLibraryLoader([table, found](int, const std::string&, BeEntryPoints* e) {
      *e = table;
      return found;
    });
  }
  fs::path Sine(const std::string& name, int channels, int rate = 44100, double seconds = 2.0) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    const fs::path wav = m_temp / name;
    // The length is given in frames: 0.5 seconds at 44100 Hz makes 22050 for each channel.
    vxtest::WriteWav(wav, spec, vxtest::Tone(1000.0, 0.5, rate, static_cast<int>(rate * seconds), channels));
    return wav;
  }
  std::vector<std::string> Files() { return FilesBesideSettings(m_temp.path()); }
  std::string Probe(const fs::path& file, const std::string& entries) {
    std::string out;
    // The output format drops the section wrappers and leaves plain key=value lines to search. The
    // exit code is not checked; if the probe fails, the searches for expected keys fail in the
    // tests.
    RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1", file.string()}, &out);
    return out;
  }
};

TEST_F(Mp3EncodeTest, PiecesOfAnySizeReachTheLibraryInItsOwnCallSize) {
  UseFake(FullTable());
  platform::WriteProfileInt("VEXOR64", "MP3DefBitRate", 384);  // out of range: used as 128
  CMp3StreamIO stream;
  ASSERT_TRUE(stream.LoadEncoderDll());
  EXPECT_EQ(stream.m_BitRate, 128);
  const fs::path out = m_temp / "out.mp3";
  ASSERT_TRUE(stream.OpenEncodeStream(PcmFormat(2, 44100, 16), out.string()));
  EXPECT_EQ(g_Fake.config.bitRate, 128u);
  EXPECT_EQ(g_Fake.config.mode, kBeModeJointStereo);
  EXPECT_TRUE(g_Fake.config.noReservoir);
  EXPECT_FALSE(g_Fake.config.enableVbr);
  std::vector<int16_t> piece(500);  // 1000 bytes
  // EncodeChunk takes its length in bytes: 1000 for the 500 samples of a piece. No piece fills a
  // library call alone, so the stream has to collect them.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(stream.EncodeChunk(1000, piece.data()));
  // 5000 samples: two whole calls now, the rest at the close.
  EXPECT_EQ(g_Fake.encodeCalls, (std::vector<uint32_t>{2304, 2304}));
  ASSERT_TRUE(stream.CloseEncodeStream());
  // Two calls used 4608 of the 5000 samples, and closing must send the remaining 392 as a short
  // call, neither dropped nor padded.
  EXPECT_EQ(g_Fake.encodeCalls, (std::vector<uint32_t>{2304, 2304, 392}));
  EXPECT_EQ(g_Fake.deinitCalls, 1);
  EXPECT_EQ(g_Fake.closeCalls, 1);
  // The header entry point is called for a constant bit rate too, once per stream.
  EXPECT_EQ(g_Fake.vbrHeaderCalls, 1);
  // Three encode calls of 100 bytes and then the 10 bytes of the flush, in this order and with
  // nothing between them.
  EXPECT_EQ(ReadBytes(out), std::string(300, '\xAB') + std::string(10, '\xCD'));
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.mp3"}));
}

TEST_F(Mp3EncodeTest, VbrMonoAndAMissingHeaderEntryPoint) {
  BeEntryPoints table = FullTable();
  table.beWriteVBRHeader = nullptr;  // optional
  UseFake(table);
  CMp3StreamIO stream;
  ASSERT_TRUE(stream.LoadEncoderDll());
  // The fields are set between loading, which takes settings from the profile, and opening, which
  // passes them to the library. Set earlier they could be overwritten, set later they would have
  // no effect.
  stream.m_Vbr = true;
  stream.m_VbrQuality = 3;
  stream.m_ForceMono = true;
  ASSERT_TRUE(stream.OpenEncodeStream(PcmFormat(2, 44100, 16), (m_temp / "v.mp3").string()));
  EXPECT_EQ(g_Fake.config.mode, kBeModeMono);
  // The input stays at two channels although the output is mono, so the mixing down is left to the
  // library.
  EXPECT_EQ(g_Fake.config.inputChannels, 2);
  EXPECT_TRUE(g_Fake.config.enableVbr);
  EXPECT_TRUE(g_Fake.config.writeVbrHeader);
  EXPECT_EQ(g_Fake.config.vbrQuality, 3);
  EXPECT_EQ(g_Fake.config.maxBitRate, 320u);
  // Closing must succeed with the header entry point missing; the count of 0 below confirms that
  // nothing else reached the fake one.
  EXPECT_TRUE(stream.CloseEncodeStream());
  EXPECT_EQ(g_Fake.vbrHeaderCalls, 0);
}

TEST_F(Mp3EncodeTest, LibraryProblemsAreReportedAndKeepTheDestination) {
  const fs::path wav = Sine("s.wav", 2, 44100, 0.5);
  const fs::path out = m_temp / "keep.mp3";
  struct Case {
    const char* name;
    // Each case prepares the fake through a function and not at the point of definition, because
    // the loop resets the record before every case.
    std::function<void()> setUp;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no library", [&] { UseFake(FullTable(), false); }, "Could not find the MP3 encoder"},
      {"missing entry",
       [&] {
         BeEntryPoints t = FullTable();
         // Unlike the header writer, this entry point is required, so its absence has to stop the
         // encode at loading.
         t.beDeinitStream = nullptr;
         UseFake(t);
       },
       "Could not get the Lame interfaces"},
      {"init error",
       [&] {
         UseFake(FullTable());
         g_Fake.initResult = 7;
       },
       "Error opening encoding stream (7)"},
      {"encoder error midway",
       [&] {
         UseFake(FullTable());
         // The half second of stereo is 44100 samples, or 19 full calls and a rest of 324. Failing
         // the fourth call therefore strikes when some output has already been produced.
         g_Fake.failEncodeAt = 3;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the reset comes before c.setUp(), which would otherwise have its planned
    // failure wiped out.
    g_Fake = FakeLibrary{};
    vxtest::WriteBytes(out, "the user's file");
    const size_t boxes = m_boxes.Count();
    c.setUp();
    EXPECT_EQ(EncodeMp3File(nullptr, wav.string(), out.string(), 128, false, false, 5), -1);
    EXPECT_EQ(ReadBytes(out), "the user's file");
    // Only the source and the untouched destination may remain, so a partly written temporary file
    // fails the test.
    EXPECT_EQ(Files(), (std::vector<std::string>{"keep.mp3", "s.wav"}));
    if (!c.message.empty()) {
      // The last text could stem from an earlier case, so a new message must have appeared in this
      // round before its wording is compared.
      ASSERT_GT(m_boxes.Count(), boxes);
      EXPECT_NE(m_boxes.LastText().find(c.message), std::string::npos) << m_boxes.LastText();
    }
  }
  // Blade and the Ogg Vorbis library exist only on Windows: the real loader finds no library.
  SetBeLibraryLoader(nullptr);
  for (int type : {0, 2}) {
    // The encoder type comes from the profile, so it has to be written before the stream loads its
    // library.
    platform::WriteProfileInt("VEXOR64", "MP3EncoderType", type);
    CMp3StreamIO stream;
    EXPECT_FALSE(stream.LoadEncoderDll());
    EXPECT_NE(m_boxes.LastText().find("Could not find the MP3 encoder"), std::string::npos);
  }
}

TEST_F(Mp3EncodeTest, OnlyCdFormatSourcesAreEncoded) {
  // With a complete fake library in place, the refusal can only come from the 48000 Hz source.
  UseFake(FullTable());
  const fs::path wav = Sine("48k.wav", 2, 48000, 0.2);
  EXPECT_EQ(EncodeMp3File(nullptr, wav.string(), (m_temp / "x.mp3").string(), 128, false, false, 5), -1);
  EXPECT_NE(m_boxes.LastText().find("not 44.1kHz, 16bits"), std::string::npos);
  EXPECT_FALSE(fs::exists(m_temp / "x.mp3"));
  // The source format is checked before any sample is passed to the library.
  EXPECT_TRUE(g_Fake.encodeCalls.empty());
}

// ---- the real libmp3lame

class LameTest : public Mp3EncodeTest {
 protected:
  void SetUp() override {
    Mp3EncodeTest::SetUp();
    for (const char* tool : {"ffprobe", "ffmpeg", "mpg123"})
      if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
    BeEntryPoints probe;
    // Asks the loader directly, without a stream, so a missing library leads to a skip and not to
    // a failure. No test of this class installs the fake.
    if (!LoadLameLibrary(1, {}, &probe)) GTEST_SKIP() << "libmp3lame.so.0 not installed";
  }
};

TEST_F(LameTest, EncodedFilesDecodeLikeTheSource) {
  struct Case {
    const char* name;
    int channels;
    bool mono, vbr;
    int bitRate;
    std::string probeChannels;
  };
  // The cases cover stereo and mono at a constant rate, a variable rate, and a stereo source mixed
  // to mono, where the channel count of the result differs from the source.
  for (const Case& c :
       {Case{"cbr_stereo", 2, false, false, 128, "channels=2"}, Case{"cbr_mono", 1, false, false, 64, "channels=1"},
        Case{"vbr_stereo", 2, false, true, 128, "channels=2"},
        Case{"stereo_made_mono", 2, true, false, 96, "channels=1"}}) {
    SCOPED_TRACE(c.name);
    const fs::path wav = Sine(std::string(c.name) + ".wav", c.channels);
    const fs::path mp3 = m_temp / (std::string(c.name) + ".mp3");
    ASSERT_EQ(EncodeMp3File(nullptr, wav.string(), mp3.string(), c.bitRate, c.mono, c.vbr, 2), 0);
    const std::string stream = Probe(mp3, "stream=codec_name,sample_rate,channels,bit_rate");
    EXPECT_NE(stream.find("codec_name=mp3"), std::string::npos) << stream;
    EXPECT_NE(stream.find("sample_rate=44100"), std::string::npos) << stream;
    EXPECT_NE(stream.find(c.probeChannels), std::string::npos) << stream;
    // Only a constant rate can be predicted exactly, 128 giving "bit_rate=128000". With VBR it
    // depends on the material.
    if (!c.vbr) {
      EXPECT_NE(stream.find("bit_rate=" + std::to_string(c.bitRate * 1000)), std::string::npos) << stream;
    }
    const std::string bytes = ReadBytes(mp3);
    // Every stream carries the header frame ("Xing" for VBR, "Info" for CBR, as lame writes them),
    // filled in (not left as reserved).
    const bool xing = bytes.find("Xing") != std::string::npos;
    EXPECT_EQ(xing, c.vbr);
    EXPECT_EQ(bytes.find("Info") != std::string::npos, !c.vbr);
    if (c.vbr) {
      // The filled header counts the frames: at least one second's worth (38 frames).
      const size_t at = bytes.find("Xing");
      // Guards the reads below, which reach up to at + 11.
      ASSERT_LT(at + 12, bytes.size());
      // The frame count follows the four letters and four bytes of flags, with the high byte
      // first. The casts keep bytes from 0x80 up from being taken as negative.
      const uint32_t frames = (uint8_t(bytes[at + 8]) << 24) | (uint8_t(bytes[at + 9]) << 16) |
                              (uint8_t(bytes[at + 10]) << 8) | uint8_t(bytes[at + 11]);
      EXPECT_GT(frames, 38u);
    }
    const fs::path decoded = m_temp / (std::string(c.name) + "_dec.wav");
    ASSERT_EQ(RunTool({"mpg123", "-q", "-w", decoded.string(), mp3.string()}), 0);
    std::vector<int16_t> reference = Samples16(WavData(wav));
    std::vector<int16_t> test = Samples16(WavData(decoded));
    if (c.mono && c.channels == 2) {
      // The mono stream holds the mix of both (equal) channels.
      std::vector<int16_t> left;
      // Taking every second sample keeps the left channel, which equals the mix because both
      // channels carry the same tone.
      for (size_t i = 0; i < reference.size(); i += 2) left.push_back(reference[i]);
      reference = left;
    }
    // The number of interleaved channels in the decoded result: 1 when mono was forced, otherwise
    // that of the source.
    const int step = c.mono ? 1 : c.channels;
    // MP3 is lossy, so the samples are compared by correlation and not for equality.
    EXPECT_GT(BestCorrelation(reference, test, 3000 * step, 20000, step), 0.99);
    // The header's encoder delay and padding make peers decode exactly the source's samples.
    EXPECT_EQ(test.size(), reference.size());
    const fs::path raw = m_temp / (std::string(c.name) + "_ff.raw");
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", mp3.string(), "-f", "s16le", raw.string()}), 0);
    // Two bytes per sample, with reference already cut to one channel in the mixed case: two
    // seconds of mono are 88200 samples, or 176400 bytes.
    EXPECT_EQ(ReadBytes(raw).size(), reference.size() * 2);
  }
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

TEST_F(LameTest, AFullDiskOrCancelKeepsTheOldFile) {
  const fs::path wav = Sine("long.wav", 2, 44100, 4.0);
  const fs::path out = m_temp / "old.mp3";
  vxtest::WriteBytes(out, "the user's file");
  // Four seconds at 320 kbit/s need about 160000 bytes, so the limit is hit well before the end.
  // The lambda turns the expected -1 into 0, so rc is 0 exactly when the encode failed as it
  // should.
  const int rc = RunWithFileLimit(
      20000, [&] { return EncodeMp3File(nullptr, wav.string(), out.string(), 320, false, false, 5) == -1 ? 0 : 1; });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadBytes(out), "the user's file");
  EXPECT_EQ(Files(), (std::vector<std::string>{"long.wav", "old.mp3"}));

  // Plays a user who cancels: the handler sets the abort flag as soon as the encoder lets the
  // program process its messages.
  auto previous = platform::SetPumpHandler([] { g_Abort = 1; });
  EXPECT_EQ(EncodeMp3File(nullptr, wav.string(), out.string(), 128, false, false, 5), -1);
  // The handler is global and is put back before the checks; left in place, it would cancel
  // encodes in later tests.
  platform::SetPumpHandler(previous);
  EXPECT_EQ(ReadBytes(out), "the user's file");
  EXPECT_EQ(Files(), (std::vector<std::string>{"long.wav", "old.mp3"}));
}

// ---- ID3 tags

std::map<std::string, std::string> ReadTags(const fs::path& file) {
  std::map<std::string, std::string> tags;
  // The tag is loaded from the file and changed only in memory. Nothing writes it back, so the
  // file can still be examined afterwards.
  ID3_Tag tag(file.string().c_str());
  const std::pair<ID3_FrameID, const char*> kinds[] = {{ID3FID_TITLE, "title"}, {ID3FID_LEADARTIST, "artist"},
                                                       {ID3FID_ALBUM, "album"}, {ID3FID_CONTENTTYPE, "genre"},
                                                       {ID3FID_YEAR, "year"},   {ID3FID_TRACKNUM, "track"}};
  for (const auto& [id, name] : kinds) {
    // Frames are taken out of the tag in memory as they are read, so a second one would show.
    int count = 0;
    // Find returns the first match each time, so removing the frame is what moves the loop on and
    // ends it.
    while (ID3_Frame* frame = tag.Find(id)) {
      ++count;
      // The zeroed buffer is offered with one byte less than its size, so even a long text stays
      // terminated.
      char text[256] = {};
      frame->GetField(ID3FN_TEXT)->Get(text, sizeof text - 1);
      tags[name] = text;
      // RemoveFrame detaches the frame and gives it to the caller, who has to delete it.
      delete tag.RemoveFrame(frame);
    }
    // The mark makes the comparison of the value fail when a frame occurs twice. A kind without a
    // frame gets no entry at all, and at() in a test then throws.
    if (count > 1) tags[name] += " (repeated)";
  }
  // Packs both versions into one digit: 1 for version 1 alone, 2 for version 2 alone, 3 for both.
  tags["kinds"] = std::to_string((tag.HasV1Tag() ? 1 : 0) + (tag.HasV2Tag() ? 2 : 0));
  return tags;
}

TEST_F(LameTest, TagsReplaceTheirFramesInBothVersions) {
  const fs::path wav = Sine("t.wav", 2, 44100, 1.0);
  const fs::path mp3 = m_temp / "t.mp3";
  ASSERT_EQ(EncodeMp3File(nullptr, wav.string(), mp3.string(), 128, false, false, 5), 0);
  // A first set of tags, each differing from the second, so that a value left over from it would
  // be noticed.
  ASSERT_TRUE(WriteMp3Tags(mp3.string(), "First", "Someone", "Old album", "Jazz", 3, "1999"));
  // Quotes and $(x) would be altered if the text ever passed through a shell; they must arrive
  // letter for letter.
  ASSERT_TRUE(WriteMp3Tags(mp3.string(), "Title \"quoted\" $(x)", "Artist", "Album", "Blues", 7, "2024"));
  const auto tags = ReadTags(mp3);
  EXPECT_EQ(tags.at("title"), "Title \"quoted\" $(x)");
  EXPECT_EQ(tags.at("artist"), "Artist");
  EXPECT_EQ(tags.at("album"), "Album");
  EXPECT_EQ(tags.at("genre"), "Blues");
  EXPECT_EQ(tags.at("year"), "2024");
  EXPECT_EQ(tags.at("track"), "7");
  EXPECT_EQ(tags.at("kinds"), "3");  // ID3v1 and ID3v2
  std::string format;
  RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", mp3.string()}, &format);
  EXPECT_NE(format.find("TAG:title=Title \"quoted\" $(x)"), std::string::npos) << format;
  EXPECT_NE(format.find("TAG:track=7"), std::string::npos) << format;
  // Still a whole MP3 stream after tagging.
  const fs::path decoded = m_temp / "t_dec.wav";
  ASSERT_EQ(RunTool({"mpg123", "-q", "-w", decoded.string(), mp3.string()}), 0);
  // One second of stereo is 176400 bytes, and nine tenths of it, 158760, must survive. The margin
  // allows for small differences in length, while a stream broken by the tags would fall far
  // short.
  EXPECT_GT(WavData(decoded).size(), 44100u * 4 * 9 / 10);
  EXPECT_EQ(Files(), (std::vector<std::string>{"t.mp3", "t.wav", "t_dec.wav"}));
}

// Ripper and Save As tags carry the names as the user typed them: text outside Latin-1 included,
// as a peer reader (ffprobe) shows it; the version 1 tag holds what Latin-1 can.
TEST_F(LameTest, TagsKeepTextOutsideAscii) {
  const fs::path wav = Sine("u.wav", 2, 44100, 0.5);
  const fs::path mp3 = m_temp / "u.mp3";
  ASSERT_EQ(EncodeMp3File(nullptr, wav.string(), mp3.string(), 128, false, false, 5), 0);
  // The last argument is the number of tracks and turns the track into "3/12". The calls without
  // it in the test above give the bare number.
  ASSERT_TRUE(WriteMp3Tags(mp3.string(), "Café Ärger", "Ñandú 東京", "Łódź – Ωmega", "Jazz", 3, "2024", 12));
  std::string format;
  RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", mp3.string()}, &format);
  for (const char* expected : {"TAG:title=Café Ärger", "TAG:artist=Ñandú 東京", "TAG:album=Łódź – Ωmega",
                               "TAG:genre=Jazz", "TAG:track=3/12", "TAG:date=2024"})
    EXPECT_NE(format.find(expected), std::string::npos) << expected << " in\n" << format;
  EXPECT_EQ(ReadTags(mp3).at("kinds"), "3");  // ID3v1 and ID3v2
  // Writing again replaces the frames: nothing doubles, and an empty year goes.
  ASSERT_TRUE(WriteMp3Tags(mp3.string(), "Zoë", "Ñandú 東京", "Łódź – Ωmega", "Jazz", 4, "", 12));
  // Emptied so that the searches for absent text below cannot find anything from the first
  // listing.
  format.clear();
  RunTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", mp3.string()}, &format);
  // The line break in the pattern pins the end of the title, so remains of the longer old one
  // would be caught.
  EXPECT_NE(format.find("TAG:title=Zoë\n"), std::string::npos) << format;
  EXPECT_NE(format.find("TAG:track=4/12"), std::string::npos) << format;
  EXPECT_EQ(format.find("Café"), std::string::npos) << format;
  EXPECT_EQ(format.find("TAG:date="), std::string::npos) << format;
  EXPECT_EQ(Files(), (std::vector<std::string>{"u.mp3", "u.wav"}));
}

}  // namespace
