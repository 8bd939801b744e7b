/*
 * Checks Ogg Vorbis reading, writing and conversion against the Vorbis command-line tools. Test
 * tones become WAV files, and oggenc or our own encoder turns them into Ogg. Decoded bytes are
 * compared with oggdec's raw output, while files we write go through ogginfo, vorbiscomment or
 * oggdec and are then opened again with COggWaveIO. The later tests cover refusals, chained
 * streams, damaged input and a failed write, where the directory and the old target must stay as
 * they were.
 */
#include "codecs/OggWaveIO.h"

#include <gtest/gtest.h>

#include <functional>

#include "CodecFilesSupport.h"
#include "codecs/ConverterInterface.h"
#include "codecs/RegisterCodecs.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

// Gives each test its WAV and Ogg sources and the reference decode; a test is skipped when one of
// the four tools is missing.
class OggTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    for (const char* tool : {"oggenc", "oggdec", "ogginfo", "vorbiscomment"})
      if (!vxtest::HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  }
  // The tone's frequency grows with the channel count: 440 Hz for mono, 880 Hz for stereo, 2640 Hz
  // for six channels.
  fs::path MakeWav(const std::string& name, int channels, int frames, int rate = 44100, int bits = 16) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    spec.bitsPerSample = bits;
    const fs::path wav = m_temp / (name + ".wav");
    vxtest::WriteWav(wav, spec, vxtest::Tone(440.0 * channels, 0.5, rate, frames, channels));
    return wav;
  }
  fs::path MakeOgg(const std::string& name, int channels, int frames, int rate = 44100) {
    // The .src part keeps the source apart from a converted name.wav, so a test can write that
    // file without replacing its own input.
    const fs::path wav = MakeWav(name + ".src", channels, frames, rate);
    const fs::path ogg = m_temp / (name + ".ogg");
    // A serial of its own: oggenc's default comes from the clock, and two files made in the same
    // second would chain as one stream.
    const std::string serial = std::to_string(std::hash<std::string>{}(name) % 1000000 + 1);
    // EXPECT rather than ASSERT, since a helper that returns a value cannot use the fatal form.
    // The serial lies between 1 and 1000000.
    EXPECT_EQ(RunTool({"oggenc", "-Q", "-q", "4", "-s", serial, "-o", ogg.string(), wav.string()}), 0);
    return ogg;
  }
  // Returns headerless 16-bit PCM. The raw file is reused by each call, so the bytes are read into
  // a string before another call can overwrite them.
  std::string ReferenceRaw(const fs::path& ogg) {
    const fs::path raw = m_temp / "ref.raw";
    EXPECT_EQ(RunTool({"oggdec", "-Q", "-b", "16", "-R", "-o", raw.string(), ogg.string()}), 0);
    return ReadBytes(raw);
  }
};

TEST_F(OggTest, DecodesLikeTheReference) {
  for (int channels : {1, 2, 6}) {
    SCOPED_TRACE(channels);
    const fs::path ogg = MakeOgg("c" + std::to_string(channels), channels, 30000);
    const std::string reference = ReferenceRaw(ogg);
    COggWaveIO io;
    ASSERT_EQ(io.Open(ogg.string(), true), 0);
    // The size must be right before anything is read, since it comes from the open file and not
    // from counting decoded bytes.
    EXPECT_EQ(io.GetDataSize(), reference.size());
    // Comparing inside EXPECT_TRUE keeps gtest from printing both PCM strings when they differ.
    EXPECT_TRUE(ReadAll(io) == reference);
    std::string wavePath = (m_temp / ("c" + std::to_string(channels) + ".wav")).string();
    CWaveBuffer work(4096, 4096);
    ASSERT_EQ(ConvertOggToWave(&work, wavePath, ogg.string(), 0), 0);
    EXPECT_TRUE(WavData(wavePath) == reference);
  }
}

TEST_F(OggTest, SeeksTakeByteOffsets) {
  const fs::path ogg = MakeOgg("seek", 2, 60000);
  const std::string reference = ReferenceRaw(ogg);
  COggWaveIO io;
  ASSERT_EQ(io.Open(ogg.string(), true), 0);
  // Offsets count decoded PCM bytes, four per stereo frame, so this is the start of frame 25001 at
  // byte 100004.
  const int64_t middle = 4 * 25001;
  ASSERT_EQ(io.Seek(middle, 0), middle);
  EXPECT_EQ(io.Tell(), middle);
  std::string got(4000, '\0');
  ASSERT_EQ(io.Read(got.data(), 4000), 4000);
  EXPECT_TRUE(got == reference.substr(middle, 4000));
  // The read has moved the position to middle + 4000, so 8000 back from there is middle - 4000.
  ASSERT_EQ(io.Seek(-8000, 1), middle - 4000);
  ASSERT_EQ(io.Read(got.data(), 4000), 4000);
  EXPECT_TRUE(got == reference.substr(middle - 4000, 4000));
}

TEST_F(OggTest, WrittenFilesPassTheReferenceWithTheirTags) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const fs::path wav = MakeWav("w" + std::to_string(channels), channels, 22050);
    TuneRecord tags;
    tags.Title = "Title";
    tags.Artist = "Artist";
    tags.Album = "Album";
    tags.Genre = "Genre";
    tags.TrackNum = 3;
    tags.Year = 1987;
    const fs::path out = m_temp / "out.ogg";
    ASSERT_EQ(EncodeOggFile(&tags, nullptr, wav.string(), out.string(), 0, 128000, 4.5), 0) << m_boxes.LastText();
    std::string info;
    EXPECT_EQ(RunTool({"ogginfo", out.string()}, &info), 0) << info;
    std::string comments;
    RunTool({"vorbiscomment", "-l", out.string()}, &comments);
    // One string fixes the order and spelling of the fields as well as their values; it also
    // catches a failed vorbiscomment run, whose exit code is not checked.
    EXPECT_EQ(comments, "TITLE=Title\nARTIST=Artist\nALBUM=Album\nGENRE=Genre\nTRACKNUMBER=3\nDATE=1987\n");
    COggWaveIO back;
    ASSERT_EQ(back.Open(out.string(), true), 0);
    EXPECT_EQ(back.Tags().Title, "Title");
    EXPECT_EQ(back.Tags().TrackNum, 3);
    EXPECT_EQ(back.Tags().Year, 1987);
    EXPECT_EQ(back.GetChannels(), channels);
    // The sample count must survive encoding exactly, without padding from the last block: 44100
    // bytes for mono, 88200 for stereo.
    EXPECT_EQ(back.GetDataSize(), 22050u * 2 * channels);
    fs::remove(out);
  }
  // Average bit rate mode too.
  const fs::path wav = MakeWav("abr", 2, 22050);
  // Both the tags and the second argument may be null.
  ASSERT_EQ(EncodeOggFile(nullptr, nullptr, wav.string(), (m_temp / "abr.ogg").string(), 1, 96000, 6), 0);
  EXPECT_EQ(RunTool({"ogginfo", (m_temp / "abr.ogg").string()}), 0);
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(OggTest, AnyChannelCountIsEncoded) {
  // Five channels of 16-bit PCM, handed over in pieces that split sample frames.
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 11025 * 5; ++i) {
    // Each channel gets its own scale from 1 to 5, so the values stay between -5000 and 4995 and
    // fit 16 bits.
    const int16_t v = static_cast<int16_t>(((i * 37) % 2000 - 1000) * (1 + i % 5));
    pcm.push_back(static_cast<uint8_t>(v));
    pcm.push_back(static_cast<uint8_t>(v >> 8));
  }
  const fs::path out = m_temp / "five.ogg";
  WAVEFORMATEX f;
  f.nChannels = 5;
  f.nSamplesPerSec = 22050;
  {
    COggWaveIO writer;
    ASSERT_EQ(writer.Create(out.string(), &f, 0), 0);
    // A frame is 10 bytes, so pieces of 999 bytes end inside a frame and often inside a sample.
    // The 110250 bytes make 110 such pieces and one of 360, and the writer must carry the
    // remainder from call to call.
    for (size_t at = 0; at < pcm.size(); at += 999) {
      const int64_t n = static_cast<int64_t>(std::min<size_t>(999, pcm.size() - at));
      ASSERT_EQ(writer.Write(pcm.data() + at, n), n);
    }
    // Finishes the stream; the block then destroys the writer before other readers open the file.
    ASSERT_EQ(writer.AscendChunks(MMIO_DIRTY), 0);
  }
  EXPECT_EQ(RunTool({"ogginfo", out.string()}), 0);
  COggWaveIO reader;
  ASSERT_EQ(reader.Open(out.string(), true), 0);
  EXPECT_EQ(reader.GetChannels(), 5);
  EXPECT_EQ(reader.GetDataSize(), pcm.size());
}

TEST_F(OggTest, NothingWrittenStillMakesAValidFile) {
  const fs::path out = m_temp / "empty.ogg";
  WAVEFORMATEX f;
  {
    COggWaveIO writer;
    ASSERT_EQ(writer.Create(out.string(), &f, 0), 0);
    // A null buffer with length 0 is a valid write that stores nothing.
    EXPECT_EQ(writer.Write(nullptr, 0), 0);
    EXPECT_EQ(writer.AscendChunks(MMIO_DIRTY), 0);
  }
  // ogginfo frowns on the empty last page, as it does on oggenc's own empty files; decoders read it.
  EXPECT_EQ(RunTool({"oggdec", "-Q", "-o", (m_temp / "empty.wav").string(), out.string()}), 0);
  COggWaveIO reader;
  ASSERT_EQ(reader.Open(out.string(), true), 0);
  EXPECT_EQ(reader.GetDataSize(), 0u);
}

TEST_F(OggTest, RefusalsCreateNothing) {
  // Not 16-bit: message 1546.
  const fs::path wav24 = MakeWav("deep", 2, 1000, 44100, 24);
  EXPECT_EQ(EncodeOggFile(nullptr, nullptr, wav24.string(), (m_temp / "deep.ogg").string(), 0, 128000, 6), -1);
  // A search limited to position 0 tests the start of the message, whatever text follows it.
  EXPECT_EQ(m_boxes.LastText().rfind("ERROR: The source file must be a 16bit file.", 0), 0u);
  // A bit rate the encoder cannot serve (the old list's "3200"): a message, no file.
  const fs::path wav = MakeWav("low", 2, 1000);
  EXPECT_EQ(EncodeOggFile(nullptr, nullptr, wav.string(), (m_temp / "low.ogg").string(), 1, 3200, 6), -1);
  // One message from each of the two refusals.
  EXPECT_EQ(m_boxes.Count(), 2u);
  EXPECT_FALSE(fs::exists(m_temp / "deep.ogg"));
  EXPECT_FALSE(fs::exists(m_temp / "low.ogg"));
}

TEST_F(OggTest, ChainedSectionsOfAnotherFormatAreRefused) {
  const fs::path a = MakeOgg("a", 1, 8000, 44100), b = MakeOgg("b", 2, 8000, 48000), c = MakeOgg("c", 1, 8000, 44100);
  const fs::path mixed = m_temp / "mixed.ogg", same = m_temp / "same.ogg";
  // Ogg files joined end to end form a chained stream, here mono at 44100 Hz followed by stereo at
  // 48000 Hz.
  vxtest::WriteBytes(mixed, ReadBytes(a) + ReadBytes(b));
  vxtest::WriteBytes(same, ReadBytes(a) + ReadBytes(c));
  COggWaveIO io;
  EXPECT_EQ(io.Open(mixed.string(), true), WAVERR_CANNOTOPEN);
  std::string wavePath = (m_temp / "mixed.wav").string();
  CWaveBuffer work(4096, 4096);
  EXPECT_EQ(ConvertOggToWave(&work, wavePath, mixed.string(), 0), -1);
  EXPECT_FALSE(fs::exists(m_temp / "mixed.wav"));
  // Sections of one format read on as one stream.
  ASSERT_EQ(io.Open(same.string(), true), 0);
  // Each section holds 8000 mono frames of 2 bytes, 16000 bytes, and the size covers both
  // sections.
  EXPECT_EQ(io.GetDataSize(), 2u * 16000);
}

TEST_F(OggTest, DamagedFilesAndAFullDiskLeaveNothingBehind) {
  const fs::path ogg = MakeOgg("good", 2, 40000);
  const std::string good = ReadBytes(ogg);
  std::string flipped = good;
  // The first quarter stays intact. XOR with a nonzero value changes each byte it touches, so no
  // step leaves the data as it was.
  for (size_t i = good.size() / 4; i < good.size(); i += 61) flipped[i] = static_cast<char>(flipped[i] ^ 0x33);
  const std::pair<const char*, std::string> cases[] = {{"empty", ""},
                                                       {"headers cut", good.substr(0, 200)},
                                                       {"half", good.substr(0, good.size() / 2)},
                                                       {"bit flips", flipped},
                                                       {"not ogg", std::string(3000, 'O')}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const fs::path damaged = m_temp / "damaged.ogg";
    vxtest::WriteBytes(damaged, bytes);
    std::string wavePath = (m_temp / "damaged.wav").string();
    CWaveBuffer work(4096, 4096);
    const int rc = ConvertOggToWave(&work, wavePath, damaged.string(), 0);
    // Damaged input may still convert, for example up to a cut, so success is allowed; a failure
    // must return -1 and leave no WAV.
    if (rc != 0) {
      EXPECT_EQ(rc, -1);
      EXPECT_FALSE(fs::exists(m_temp / "damaged.wav"));
    }
    EXPECT_TRUE(ReadBytes(damaged) == bytes);
    // Clears the output of a case that converted, so the next case cannot find a stale file.
    fs::remove(m_temp / "damaged.wav");
  }

  const fs::path source = MakeWav("big", 2, 300000);
  const fs::path dest = m_temp / "big.ogg";
  vxtest::WriteBytes(dest, "old ogg");
  // Taken once source and target exist, so a temporary file left by the failed encode would show
  // up as a difference.
  const auto before = FilesIn(m_temp.path());
  // The source holds 1.2 million bytes of PCM, enough for the encoded output to run into the limit
  // of 20000.
  EXPECT_EQ(RunWithFileLimit(20000, [&] { return EncodeOggFile(nullptr, nullptr, source.string(), dest.string(), 0, 0, 6); }), -1);
  // The old content must survive, so the target may be replaced only after an encode has
  // succeeded.
  EXPECT_EQ(ReadBytes(dest), "old ogg");
  EXPECT_EQ(FilesIn(m_temp.path()), before);

  // The program's open path converts through the registered converter.
  RegisterCodecs();
  ASSERT_TRUE(Converters().ogg);
  CWaveBuffer work(4096, 4096);
  // The destination comes before the source here, as in ConvertOggToWave.
  EXPECT_EQ(Converters().ogg(&work, (m_temp / "good.wav").string(), ogg.string()), 0);
  EXPECT_TRUE(WavData(m_temp / "good.wav") == ReferenceRaw(ogg));
}

}  // namespace
