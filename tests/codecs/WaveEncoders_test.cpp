// Saves through FFmpeg's encoders and the AAC helpers: WMA, the compressed wave formats of Save As
// and AAC with tags, each read back by ffprobe, ffmpeg or sox; failures keep an existing file.
#include <gtest/gtest.h>

#include "CodecFilesSupport.h"
#include "codecs/ExternalConverters.h"
#include "codecs/WaveEncoders.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

// Drives the save functions end to end: a test synthesises a WAV in the temporary folder, encodes
// it, and has ffprobe, ffmpeg or sox judge the result from outside. The format to use travels
// through GetGlobals() or through a callback that takes the dialog's place, so it has to be set
// before the encoder is called; TearDown clears the callbacks. Failure tests first plant a small
// file at the target path, force an error, then compare that file's bytes and the folder listing.
class WaveEncoderTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // GTEST_SKIP returns from SetUp at once, so neither the helper folder is set nor the test body
    // run; TearDown still runs.
    for (const char* tool : {"ffmpeg", "ffprobe", "sox"})
      if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
    SetCodecHelperFolder(VX_HELPER_DIR);
  }
  void TearDown() override {
    // The callbacks are global and some tests' lambdas capture locals by reference, so one left in
    // place would reach into a finished test's stack frame.
    SetWmaFormatDialog(nullptr);
    SetAacSetupDialog(nullptr);
    VxTest::TearDown();
  }
  // The frame count is rate times seconds, cut to a whole number: 8000 Hz for 0.01 s gives 80
  // frames per channel.
  fs::path Tone(const std::string& name, int channels, int rate, double seconds, int bits = 16) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    spec.bitsPerSample = bits;
    const fs::path wav = m_temp / name;
    vxtest::WriteWav(wav, spec, vxtest::Tone(440.0, 0.5, rate, static_cast<int>(rate * seconds), channels));
    return wav;
  }
  // The nw=1 option drops ffprobe's section wrappers and leaves bare key=value lines, which lets
  // callers match several neighbouring lines as one string. The exit status is not checked: if
  // ffprobe prints nothing, the callers' searches fail and show the empty text.
  std::string Probe(const fs::path& file, const std::string& entries) {
    std::string out;
    RunTool({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1", file.string()}, &out);
    return out;
  }
  // The file decoded by ffmpeg to 16-bit samples at its own rate and channels.
  std::vector<int16_t> Decoded(const fs::path& file) {
    const fs::path raw = m_temp / "decoded.raw";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "s16le", raw.string()}), 0);
    std::vector<int16_t> samples = Samples16(ReadBytes(raw));
    // Removed so that it does not turn up in the folder listings that tests compare through
    // Files().
    fs::remove(raw);
    return samples;
  }
  // Tests compare the whole list with the names they made themselves, so a temporary file left
  // behind by an encoder fails them.
  std::vector<std::string> Files() { return FilesBesideSettings(m_temp.path()); }
  // Index of the WMA format of codec `codec` with that description.
  int WmaFormat(int codec, const std::string& description) {
    // The global setting is a position in this list; looking it up by description keeps the tests
    // independent of the order of the formats. The list needs a name of its own because `formats`
    // refers into it. An unknown description fails the test but still returns 0, a usable index; a
    // codec outside the list makes at() throw.
    const auto list = WmaCodecList(false);
    const auto& formats = list.at(static_cast<size_t>(codec)).formats;
    for (size_t i = 0; i < formats.size(); ++i)
      if (formats[i].description == description) return static_cast<int>(i);
    ADD_FAILURE() << "no format " << description;
    return 0;
  }
};

TEST_F(WaveEncoderTest, WmaListsCbrFormatsOnly) {
  const auto cbr = WmaCodecList(false);
  // Fatal, since the next lines index both entries.
  ASSERT_EQ(cbr.size(), 2u);
  EXPECT_EQ(cbr[0].name, "Windows Media Audio 1");
  EXPECT_EQ(cbr[1].name, "Windows Media Audio 2");
  for (const auto& codec : cbr) {
    EXPECT_GE(codec.formats.size(), 8u);
    for (const auto& f : codec.formats) EXPECT_GT(f.format.nAvgBytesPerSec, 0u) << f.description;
  }
  // The same call with true still may name codecs, but none of them may offer a format.
  for (const auto& codec : WmaCodecList(true)) EXPECT_TRUE(codec.formats.empty());
}

TEST_F(WaveEncoderTest, WmaDecodesBackLikeTheSourceAtEveryWidth) {
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const fs::path wav = Tone("s" + std::to_string(bits) + ".wav", 2, 44100, 3.0, bits);
    const fs::path wma = m_temp / ("s" + std::to_string(bits) + ".wma");
    GetGlobals().WMACodecIdx = 1;
    // The last argument of EncodeWmaFile below is false, so no dialog is asked and these two
    // globals alone decide the format.
    GetGlobals().WMAFormatIdx = WmaFormat(1, "44100 Hz, Stereo, 128 kbit/s CBR");
    ASSERT_EQ(EncodeWmaFile(nullptr, wav.string(), wma.string(), false), 0);
    const std::string stream = Probe(wma, "stream=codec_name,sample_rate,channels,bit_rate:format=duration");
    EXPECT_NE(stream.find("codec_name=wmav2"), std::string::npos) << stream;
    EXPECT_NE(stream.find("sample_rate=44100"), std::string::npos) << stream;
    EXPECT_NE(stream.find("bit_rate=128000"), std::string::npos) << stream;
    const size_t at = stream.find("duration=");
    // Fatal, because the 9 characters of "duration=" are skipped from here and npos plus 9 would
    // wrap round to a position near the start of the text.
    ASSERT_NE(at, std::string::npos);
    // Within one packet (2048 samples) of the source's three seconds.
    EXPECT_NEAR(std::stod(stream.substr(at + 9)), 3.0, 2048.0 / 44100 + 0.001) << stream;
    // Packets start at 0 and follow each other without gaps.
    std::string packets;
    RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "packet=pts", "-of", "csv=p=0",
             wma.string()},
            &packets);
    // The line break belongs to the comparison: it keeps a first timestamp that merely begins with
    // 0 from passing.
    EXPECT_EQ(packets.substr(0, 2), "0\n") << packets.substr(0, 40);
    const auto decoded = Decoded(wma);
    // Decoded() yields 16-bit samples whatever the source held, so the 24-bit source is also
    // compared with a 16-bit version of the same tone.
    const auto reference = Samples16(WavData(Tone("ref16.wav", 2, 44100, 3.0)));
    // WMA is lossy, so samples cannot be equal; a correlation above 0.99 is asked for in their
    // place.
    EXPECT_GT(BestCorrelation(reference, decoded, 2 * 4096, 40000, 2), 0.99);
  }
}

TEST_F(WaveEncoderTest, WmaDefaultFormatKeepsTheSourcesRate) {
  // The first stored format is 48 kHz stereo 192 kbit/s: a source of another rate takes the stored
  // format of its own rate (its channels, the nearest bit rate) in place of being resampled.
  struct Case {
    int rate, channels;
    const char* expected;
  };
  // The start is 192 kbit/s stereo at 48 kHz. At 44100 Hz stereo the same bit rate is stored and
  // is kept; mono at that rate comes out at 64 kbit/s and 22050 Hz stereo at 32 kbit/s, the
  // nearest stored there. The expected text spans three output lines, so all three values must be
  // right together.
  for (const Case& c : {Case{44100, 2, "sample_rate=44100\nchannels=2\nbit_rate=192000"},
                        Case{44100, 1, "sample_rate=44100\nchannels=1\nbit_rate=64000"},
                        Case{22050, 2, "sample_rate=22050\nchannels=2\nbit_rate=32000"},
                        Case{48000, 2, "sample_rate=48000\nchannels=2\nbit_rate=192000"},
                        // No stored format of 11025 Hz: the chosen one, resampled.
                        Case{11025, 1, "sample_rate=48000\nchannels=2\nbit_rate=192000"}}) {
    // Packs both values into one number for the failure message: 44100 Hz stereo shows as 441002.
    SCOPED_TRACE(c.rate * 10 + c.channels);
    // Set again for each case, so that every one starts from the first format whatever the save
    // before it left in the globals.
    GetGlobals().WMACodecIdx = 1;
    GetGlobals().WMAFormatIdx = 0;
    const fs::path wav = Tone("d.wav", c.channels, c.rate, 0.5);
    const fs::path wma = m_temp / "d.wma";
    ASSERT_EQ(EncodeWmaFile(nullptr, wav.string(), wma.string(), false), 0);
    const std::string stream = Probe(wma, "stream=sample_rate,channels,bit_rate");
    EXPECT_NE(stream.find(c.expected), std::string::npos) << stream;
    // Without this a later case could be probed against the output of an earlier one.
    fs::remove(wma);
  }
  // The dialog offers that format first; what the user picks there is written as picked.
  const fs::path wav = Tone("p.wav", 2, 44100, 0.5);
  GetGlobals().WMACodecIdx = 1;
  GetGlobals().WMAFormatIdx = 0;
  // Stays -1 if the dialog is never called, which no index returned by WmaFormat equals.
  int offered = -1;
  // The callback receives pointers to the proposed indices: it reads the offer from them, and what
  // they hold on IDOK is what gets encoded.
  SetWmaFormatDialog([&](int*, int* format, int*) {
    offered = *format;
    return platform::IDOK;
  });
  ASSERT_EQ(EncodeWmaFile(nullptr, wav.string(), (m_temp / "p.wma").string(), true), 0);
  EXPECT_EQ(offered, WmaFormat(1, "44100 Hz, Stereo, 192 kbit/s CBR"));
  // Index 0 is the 48 kHz format, so the 44.1 kHz source must now be resampled: the rate matching
  // applies to the offer and not to an explicit pick.
  SetWmaFormatDialog([&](int*, int* format, int*) {
    *format = 0;
    return platform::IDOK;
  });
  ASSERT_EQ(EncodeWmaFile(nullptr, wav.string(), (m_temp / "p.wma").string(), true), 0);
  EXPECT_NE(Probe(m_temp / "p.wma", "stream=sample_rate").find("sample_rate=48000"), std::string::npos);
  SetWmaFormatDialog({});
}

// Cancelling the dialog, running out of room and aborting during the encoding all return 1 and
// must all leave the old file's bytes alone.
TEST_F(WaveEncoderTest, WmaDialogCancelFullDiskAndCancelKeepTheOldFile) {
  GetGlobals().WMACodecIdx = 0;
  GetGlobals().WMAFormatIdx = 0;
  const fs::path wav = Tone("s.wav", 2, 44100, 3.0);
  const fs::path wma = m_temp / "old.wma";
  vxtest::WriteBytes(wma, "the user's file");
  int shown = 0;
  SetWmaFormatDialog([&](int* codec, int* format, int*) {
    ++shown;
    *codec = 0;
    *format = 1;
    return -1;  // Cancel
  });
  EXPECT_EQ(EncodeWmaFile(nullptr, wav.string(), wma.string(), true), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ReadBytes(wma), "the user's file");
  EXPECT_EQ(GetGlobals().WMACodecIdx, 0);
  SetWmaFormatDialog([](int* codec, int* format, int*) {
    *codec = 1;
    *format = 2;
    return platform::IDOK;
  });
  // 20000 bytes over three seconds is about 53 kbit/s; a format with a higher rate cannot finish
  // within the limit and fails part-way.
  EXPECT_EQ(RunWithFileLimit(20000, [&] { return EncodeWmaFile(nullptr, wav.string(), wma.string(), true); }), 1);
  EXPECT_EQ(ReadBytes(wma), "the user's file");
  // Acts as a user who cancels while the encoder pumps messages. The earlier handler is put back
  // straight after the call, or later work in this process would be aborted too.
  auto previous = platform::SetPumpHandler([] { g_Abort = 1; });
  EXPECT_EQ(EncodeWmaFile(nullptr, wav.string(), wma.string(), true), 1);
  platform::SetPumpHandler(previous);
  EXPECT_EQ(ReadBytes(wma), "the user's file");
  // The choice is kept although both saves that followed the OK failed.
  EXPECT_EQ(GetGlobals().WMACodecIdx, 1);  // OK stored the choice
  EXPECT_EQ(GetGlobals().WMAFormatIdx, 2);
  // Only the source and the old file remain, so no partial output was left under another name.
  EXPECT_EQ(Files(), (std::vector<std::string>{"old.wma", "s.wav"}));

  // A source whose samples are compressed: refused (412 when the wave buffer opened it), nothing written.
  const fs::path adpcm = m_temp / "adpcm.wav";
  ASSERT_EQ(RunTool({"sox", wav.string(), "-e", "ima-adpcm", adpcm.string()}), 0);
  EXPECT_EQ(EncodeWmaFile(nullptr, adpcm.string(), (m_temp / "m.wma").string(), false), 1);
  // Whether a box appears depends on who refuses the source, so its text is checked only when
  // there is one; the return value and the absent file hold either way.
  if (m_boxes.Count() > 0) {
    EXPECT_NE(m_boxes.LastText().find("Incorrect source format"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(m_temp / "m.wma"));
}

// ---- "Microsoft Compressed Formats"

// The first format of `codec` with that rate and channel count (and bit rate, when given).
int FindFormat(const EncoderCodecEntry& codec, uint32_t rate, int channels, uint32_t bytesPerSecond = 0) {
  for (size_t i = 0; i < codec.formats.size(); ++i) {
    const WAVEFORMATEX& f = codec.formats[i].format;
    if (f.nSamplesPerSec == rate && f.nChannels == channels &&
        (bytesPerSecond == 0 || f.nAvgBytesPerSec == bytesPerSecond))
      return static_cast<int>(i);
  }
  return -1;
}

TEST_F(WaveEncoderTest, CompressedFormatsEncodeWhatTheyList) {
  CDSEncoder encoder;
  const auto& codecs = encoder.Codecs();
  std::vector<std::string> names;
  for (const auto& c : codecs) names.push_back(c.name);
  // The names are compared in order because the cases below address the codecs by position, such
  // as 3 for IMA ADPCM.
  EXPECT_EQ(names, (std::vector<std::string>{"CCITT u-Law", "CCITT A-Law", "Microsoft ADPCM", "IMA ADPCM",
                                             "Yamaha ADPCM", "G.726 ADPCM", "GSM 6.10", "MPEG Layer-3"}));
  const fs::path mono8k = Tone("m8k.wav", 1, 8000, 1.0);
  const fs::path stereo = Tone("st.wav", 2, 44100, 1.0);
  struct Case {
    int codec;
    uint32_t rate;
    int channels;
    uint32_t bytesPerSecond;
    const fs::path* source;
    const char* probeCodec;
  };
  // Two rows name a byte rate because that format comes in several: 4000 bytes per second is 32
  // kbit/s G.726, 16000 is 128 kbit/s MP3. In the other rows 0 takes the first format of that rate
  // and channel count.
  const Case cases[] = {
      {2, 44100, 2, 0, &stereo, "adpcm_ms"},     {3, 44100, 2, 0, &stereo, "adpcm_ima_wav"},
      {4, 44100, 2, 0, &stereo, "adpcm_yamaha"}, {5, 8000, 1, 4000, &mono8k, "adpcm_g726"},
      {6, 8000, 1, 0, &mono8k, "gsm_ms"},        {7, 44100, 2, 16000, &stereo, "mp3"},
  };
  for (const Case& c : cases) {
    const auto& codec = codecs.at(static_cast<size_t>(c.codec));
    SCOPED_TRACE(codec.name);
    const int format = FindFormat(codec, c.rate, c.channels, c.bytesPerSecond);
    // Lists what the codec does offer and goes on, so one absent format does not hide the results
    // of the other codecs.
    if (format < 0) {
      std::string all;
      for (const auto& f : codec.formats) all += f.description + "; ";
      ADD_FAILURE() << "no format in " << all;
      continue;
    }
    const fs::path out = m_temp / ("c" + std::to_string(c.codec) + ".wav");
    // The format index comes first and the codec index last; both are plain integers, so swapping
    // them would still compile.
    ASSERT_EQ(encoder.EncodeFile(format, c.source->string(), out.string(), c.codec), 0);
    const std::string stream = Probe(out, "stream=codec_name,channels,sample_rate");
    EXPECT_NE(stream.find(std::string("codec_name=") + c.probeCodec), std::string::npos) << stream;
    EXPECT_NE(stream.find("channels=" + std::to_string(c.channels)), std::string::npos) << stream;
    EXPECT_NE(stream.find("sample_rate=" + std::to_string(c.rate)), std::string::npos) << stream;
    const auto reference = Samples16(WavData(*c.source));
    EXPECT_GT(BestCorrelation(reference, Decoded(out), 3000 * c.channels, 6000, c.channels), 0.99);
  }
  // The G.711 laws hold what sox makes of the same samples, up to the rounding at the edges of
  // the code steps (FFmpeg and sox round there differently: a neighbouring code).
  for (const auto& [codec, encoding] : {std::pair{0, "u-law"}, std::pair{1, "a-law"}}) {
    SCOPED_TRACE(encoding);
    const int format = FindFormat(codecs[static_cast<size_t>(codec)], 8000, 1);
    // Fatal, since -1 would otherwise be passed on as a format index.
    ASSERT_GE(format, 0);
    const fs::path ours = m_temp / (std::string(encoding) + "_ours.wav");
    const fs::path theirs = m_temp / (std::string(encoding) + "_sox.wav");
    ASSERT_EQ(encoder.EncodeFile(format, mono8k.string(), ours.string(), codec), 0);
    // -D turns off sox's dither, whose random noise would shift codes and spoil a byte-by-byte
    // comparison.
    ASSERT_EQ(RunTool({"sox", "-D", mono8k.string(), "-e", encoding, theirs.string()}), 0);
    const std::string a = WavData(ours), b = WavData(theirs);
    // Must hold before the loop, which indexes both strings by the length of the first.
    ASSERT_EQ(a.size(), b.size());
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      // Codes count up within each sign half (A-law's are stored with every other bit inverted).
      const int x = static_cast<uint8_t>(a[i]) ^ (codec == 1 ? 0x55 : 0);
      const int y = static_cast<uint8_t>(b[i]) ^ (codec == 1 ? 0x55 : 0);
      same += x == y;
      EXPECT_LE(std::abs(x - y), 1) << i;
    }
    // One step of difference is allowed anywhere, but more than three quarters of the codes must
    // be identical, so a constant shift by one fails.
    EXPECT_GT(same, a.size() * 3 / 4);
  }
  // A source far below 176,400 bytes, and indices outside the lists.
  const fs::path tiny = Tone("tiny.wav", 1, 8000, 0.01);
  EXPECT_EQ(encoder.EncodeFile(FindFormat(codecs[3], 8000, 1), tiny.string(), (m_temp / "tiny_out.wav").string(), 3),
            0);
  // An index outside either list returns -1 before an output file exists.
  EXPECT_EQ(encoder.EncodeFile(100000, tiny.string(), (m_temp / "x.wav").string(), 0), -1);
  EXPECT_EQ(encoder.EncodeFile(0, tiny.string(), (m_temp / "x.wav").string(), 99), -1);
  EXPECT_FALSE(fs::exists(m_temp / "x.wav"));
}

TEST_F(WaveEncoderTest, CompressedFormatFailuresKeepTheOldFile) {
  CDSEncoder encoder;
  const int ima = 3, format = FindFormat(encoder.Codecs()[ima], 44100, 2);
  ASSERT_GE(format, 0);
  const fs::path wav = Tone("s.wav", 2, 44100, 3.0);
  const fs::path out = m_temp / "old.wav";
  vxtest::WriteBytes(out, "the user's file");
  // IMA ADPCM spends 4 bits a sample: three seconds of 44.1 kHz stereo need about 132,000 bytes,
  // far more than the limit of 30000.
  EXPECT_NE(RunWithFileLimit(30000, [&] { return encoder.EncodeFile(format, wav.string(), out.string(), ima); }), 0);
  EXPECT_EQ(ReadBytes(out), "the user's file");
  auto previous = platform::SetPumpHandler([] { g_Abort = 1; });
  EXPECT_EQ(encoder.EncodeFile(format, wav.string(), out.string(), ima), -1);
  platform::SetPumpHandler(previous);
  EXPECT_EQ(ReadBytes(out), "the user's file");
  EXPECT_EQ(Files(), (std::vector<std::string>{"old.wav", "s.wav"}));
}

// ---- AAC through the helpers

TEST_F(WaveEncoderTest, AacIsEncodedAndTaggedByTheHelpers) {
  const fs::path wav = Tone("s.wav", 2, 44100, 2.0);
  // Without the ask flag: no dialog, no tags.
  std::string plain = (m_temp / "plain.m4a").string();
  // The path is passed as a variable because the function may change it, as the next save shows.
  ASSERT_EQ(EncodeAacFile(128000, wav.string(), plain, false), 0);
  std::string probe = Probe(plain, "stream=codec_name,bit_rate:format_tags");
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  EXPECT_EQ(probe.find("TAG:title="), std::string::npos) << probe;
  const size_t at = probe.find("bit_rate=");
  ASSERT_NE(at, std::string::npos);
  // The encoder only averages the asked rate, so 20 kbit/s either way is accepted.
  EXPECT_NEAR(std::stod(probe.substr(at + 9)), 128000, 20000) << probe;

  // With it: the dialog's choice, the seven tags, and a unique name beside an existing file.
  const fs::path existing = m_temp / "song.m4a";
  vxtest::WriteBytes(existing, "the user's file");
  SetAacSetupDialog([](const std::string&, AacSetupChoice* c) {
    c->bitRate = 96000;
    // Quotes, semicolon and $( ) must arrive in the tag literally. If a shell ever read the title,
    // it would create a file named pwned, which is looked for below in both the temporary and the
    // working folder.
    c->title = "A \"quoted\" title; $(touch pwned)";
    c->artist = "Artist";
    c->album = "Album";
    c->genre = "Blues";
    c->track = 4;
    c->year = 2001;
    return true;
  });
  std::string path = existing.string();
  ASSERT_EQ(EncodeAacFile(128000, wav.string(), path, true), 0);
  // The function wrote the name it really used back into `path`; the probe below depends on that.
  EXPECT_NE(path, existing.string());
  EXPECT_EQ(ReadBytes(existing), "the user's file");
  probe = Probe(path, "format_tags");
  // The choice has no separate album artist here: that tag is expected to repeat the artist.
  for (const std::string tag : {"TAG:title=A \"quoted\" title; $(touch pwned)", "TAG:artist=Artist", "TAG:album=Album",
                                "TAG:album_artist=Artist", "TAG:genre=Blues", "TAG:track=4", "TAG:date=2001"}) {
    EXPECT_NE(probe.find(tag), std::string::npos) << tag << "\n" << probe;
  }
  EXPECT_FALSE(fs::exists(m_temp / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  // Cancel in the dialog: nothing is written.
  SetAacSetupDialog([](const std::string&, AacSetupChoice*) { return false; });
  std::string cancelled = (m_temp / "c.m4a").string();
  // The bit rate passed in does not matter once the dialog says no: the save returns -1 before
  // creating the file.
  EXPECT_EQ(EncodeAacFile(128000, wav.string(), cancelled, true), -1);
  EXPECT_FALSE(fs::exists(cancelled));
}

}  // namespace
