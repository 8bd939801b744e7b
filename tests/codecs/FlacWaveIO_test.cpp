/*
 * Tests FLAC reading, writing and conversion in both directions against the reference tools, which
 * serve as the judge of every expected byte. The usual path is seeded noise written to a wave
 * file, encoded by the flac tool, then read through CFlacWaveIO and compared with the tool's own
 * raw decode. Other tests go the opposite way, encoding here and letting flac, metaflac or ffmpeg
 * inspect the result. Some patch or damage the bytes of a good stream to reach the error paths.
 * Files are made under the fixture's temporary directory, and the whole set is skipped when flac
 * or metaflac is not installed.
 */
#include "codecs/FlacWaveIO.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CodecFilesSupport.h"
#include "codecs/EncoderInterface.h"
#include "codecs/RegisterCodecs.h"
#include "platform/Globals.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

class FlacTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    // A skip raised in SetUp also keeps the test body from running, so no test has to check for
    // the two tools itself.
    if (!vxtest::HaveTool("flac") || !vxtest::HaveTool("metaflac")) GTEST_SKIP() << "flac not installed";
  }
  // A noise wave file of `frames` frames encoded by the reference encoder.
  fs::path MakeFlac(const std::string& name, int bits, int channels, int frames, std::vector<std::string> extra = {}) {
    // The extra arguments go before the input path on the flac command line. The fixed seed 77
    // gives the same noise on every run.
    vxtest::WavSpec spec;
    spec.bitsPerSample = bits;
    spec.channels = channels;
    // The ".src.wav" ending leaves the plain ".wav" name free. A conversion in the tests writes to
    // that name and would otherwise meet the source file there.
    const fs::path wav = m_temp / (name + ".src.wav");
    vxtest::WriteWav(wav, spec, Noise(0.7, frames, channels, 77));
    const fs::path flac = m_temp / (name + ".flac");
    std::vector<std::string> argv = {"flac", "-s", "-f", "-o", flac.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(wav.string());
    // This is EXPECT and not ASSERT because a fatal assertion can only be used in a function
    // returning void. After a failure the path is still returned, and the caller's Open then fails
    // as well.
    EXPECT_EQ(RunTool(argv), 0);
    return flac;
  }
  // Decodes with the flac tool to headerless little-endian signed samples. Each call overwrites
  // the same ref.raw, which is why the bytes are returned and not the path.
  std::string ReferenceRaw(const fs::path& flac) {
    const fs::path raw = m_temp / "ref.raw";
    EXPECT_EQ(RunTool({"flac", "-s", "-f", "-d", "--force-raw-format", "--endian=little", "--sign=signed", "-o",
                       raw.string(), flac.string()}),
              0);
    return ReadBytes(raw);
  }
  static std::vector<int32_t> Noise(double a, int frames, int channels, uint32_t seed) {
    return vxtest::Noise(a, frames, channels, seed);
  }
};

// Wave files carry 8-bit samples unsigned; the reference writes them signed.
std::string ToSigned8(std::string bytes) {
  // Flipping the top bit moves the zero line: unsigned silence 0x80 becomes 0x00, and the lowest
  // value 0x00 becomes 0x80, which is -128. The same operation would convert back.
  for (char& c : bytes) c = static_cast<char>(static_cast<uint8_t>(c) ^ 0x80);
  return bytes;
}

TEST_F(FlacTest, DecodesLikeTheReferenceAtEveryWidthAndChannelCount) {
  for (int bits : {8, 16, 24}) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels");
      const fs::path flac = MakeFlac("n" + std::to_string(bits) + "_" + std::to_string(channels), bits, channels, 10000);
      const std::string reference = ReferenceRaw(flac);
      CFlacWaveIO io;
      ASSERT_EQ(io.Open(flac.string(), true), 0);
      WAVEFORMATEX f;
      io.GetFormat(&f);
      // One frame across the channels in bytes: 24 bits in stereo gives 2 * 24 / 8 = 6, so the
      // 10000 frames make a data size of 60000.
      EXPECT_EQ(f.nBlockAlign, channels * bits / 8);
      EXPECT_EQ(io.GetDataSize(), reference.size());
      std::string ours = ReadAll(io);
      // The reader hands out 8-bit samples unsigned, as a wave file holds them, so they need
      // converting before they can match the signed reference. Wider samples are signed on both
      // sides.
      if (bits == 8) ours = ToSigned8(ours);
      EXPECT_TRUE(ours == reference);
      // At the end a read delivers nothing, again and again.
      char byte;
      EXPECT_EQ(io.Read(&byte, 1), 0);

      // The conversion writes the same samples into a wave file beside the source.
      std::string wavePath = (m_temp / ("n" + std::to_string(bits) + "_" + std::to_string(channels) + ".wav")).string();
      CWaveBuffer work(4096, 4096);
      // The path is passed as a variable and read again afterwards, because the conversion may put
      // another name into it when the wanted one is taken.
      ASSERT_EQ(ConvertFlacToWave(wavePath, &work, flac.string(), 0), 0);
      std::string data = WavData(wavePath);
      if (bits == 8) data = ToSigned8(data);
      EXPECT_TRUE(data == reference);
    }
  }
}

TEST_F(FlacTest, TwelveAndTwentyBitStreamsAreLeftJustifiedInWholeBytes) {
  if (!vxtest::HaveTool("ffmpeg")) GTEST_SKIP();
  for (int bits : {12, 20}) {
    SCOPED_TRACE(bits);
    // Rounds up to whole bytes: 12 bits take (12 + 7) / 8 = 2 bytes and 20 bits take 3.
    const int width = (bits + 7) / 8;
    const int channels = bits == 20 ? 1 : 2;
    // Our own writer makes the fixture: the reference tools write no such widths.
    std::vector<uint8_t> pcm;
    uint32_t state = 99;
    for (int i = 0; i < 3000 * channels; ++i) {
      // A small generator whose unsigned state wraps at 32 bits, so the samples are the same on
      // every run.
      state = state * 1664525u + 1013904223u;
      // Shifting the signed state right keeps its top bits together with the sign, which gives
      // values over the full 12-bit or 20-bit range.
      const int32_t v = static_cast<int32_t>(state) >> (32 - bits);
      // Moves the sample to the top of its container, leaving four zero bits below it at both
      // widths. A 12-bit -1 is stored as 0xFFF0, written low byte first as F0 FF.
      const uint32_t stored = static_cast<uint32_t>(v) << (width * 8 - bits);
      for (int b = 0; b < width; ++b) pcm.push_back(static_cast<uint8_t>(stored >> (8 * b)));
    }
    const fs::path flac = m_temp / ("w" + std::to_string(bits) + ".flac");
    WAVEFORMATEX f;
    f.nChannels = static_cast<uint16_t>(channels);
    f.wBitsPerSample = static_cast<uint16_t>(bits);
    f.nSamplesPerSec = 22050;
    {
      // The inner block ends the writer's life before the flac tool and the reader open the same
      // file.
      CFlacWaveIO writer;
      ASSERT_EQ(writer.Create(flac.string(), &f, 0), 0);
      ASSERT_EQ(writer.Write(pcm.data(), static_cast<int64_t>(pcm.size())), static_cast<int64_t>(pcm.size()));
      ASSERT_EQ(writer.AscendChunks(MMIO_DIRTY), 0);
    }
    EXPECT_EQ(RunTool({"flac", "-s", "-t", flac.string()}), 0);
    std::string s32;
    const fs::path raw = m_temp / "ff.raw";
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-i", flac.string(), "-f", "s32le", raw.string()}), 0);
    s32 = ReadBytes(raw);
    // ffmpeg gives four bytes for each sample whatever the source width. The 12-bit stereo case
    // has 6000 samples, so 12000 bytes of input become 24000.
    ASSERT_EQ(s32.size(), pcm.size() / width * 4);

    CFlacWaveIO reader;
    ASSERT_EQ(reader.Open(flac.string(), true), 0);
    WAVEFORMATEX g;
    reader.GetFormat(&g);
    EXPECT_EQ(g.nBlockAlign, channels * width);
    EXPECT_EQ(g.wBitsPerSample, bits);
    const std::string ours = ReadAll(reader, 777);
    ASSERT_EQ(ours.size(), pcm.size());
    EXPECT_TRUE(std::memcmp(ours.data(), pcm.data(), pcm.size()) == 0);
    for (size_t i = 0; i < s32.size() / 4; ++i) {
      int32_t ref;
      std::memcpy(&ref, s32.data() + 4 * i, 4);
      uint32_t v = 0;
      // Rebuilds the sample from its bytes, low byte first. The cast to uint8_t comes first
      // because a negative char would otherwise spread its sign over the higher bytes.
      for (int b = 0; b < width; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(ours[i * width + b])) << (8 * b);
      // Lifts the container to the top of 32 bits, where ffmpeg puts the sample too: 0xFFF0 in two
      // bytes becomes 0xFFF00000.
      ASSERT_EQ(static_cast<int32_t>(v << (32 - 8 * width)), ref) << "sample " << i;
    }
  }
}

TEST_F(FlacTest, TagsAreReadWithoutRegardToCase) {
  // The field names are deliberately given in lower, mixed and upper case, and the date is a full
  // one, of which only the year 1999 may reach the record.
  const fs::path flac = MakeFlac("tags", 16, 1, 2000, {"-T", "title=Song", "-T", "Artist=Band", "-T", "tracknumber=7",
                                                       "-T", "DATE=1999-05-01", "-T", "genre=Folk"});
  CFlacWaveIO io;
  ASSERT_EQ(io.Open(flac.string(), true), 0);
  EXPECT_EQ(io.Tags().Title, "Song");
  EXPECT_EQ(io.Tags().Artist, "Band");
  EXPECT_EQ(io.Tags().Genre, "Folk");
  EXPECT_EQ(io.Tags().TrackNum, 7);
  EXPECT_EQ(io.Tags().Year, 1999);
  EXPECT_EQ(io.Tags().FileName, "tags.flac");

  const fs::path plain = MakeFlac("plain", 16, 1, 2000);
  CFlacWaveIO none;
  uint32_t bytes = 0;
  double seconds = 0;
  std::string name;
  // GetInfo works on an object that was never opened, and outputs the caller does not want are
  // passed as null. The 2000 mono frames of 16 bits account for the 4000 bytes.
  ASSERT_EQ(none.GetInfo(plain.string(), &bytes, nullptr, nullptr, nullptr, nullptr, nullptr, &seconds, &name, nullptr), 0);
  EXPECT_EQ(none.Tags().Title, "");
  EXPECT_EQ(bytes, 4000u);
  EXPECT_NEAR(seconds, 2000.0 / 44100, 1e-9);
  EXPECT_EQ(name, "Linear PCM FLAC");
  EXPECT_EQ(none.Tags().Type, "FLAC");
}

TEST_F(FlacTest, SeeksTakeByteOffsetsAndDropWhatWasBuffered) {
  const fs::path flac = MakeFlac("seek", 24, 2, 50000);
  const std::string reference = ReferenceRaw(flac);
  CFlacWaveIO io;
  ASSERT_EQ(io.Open(flac.string(), true), 0);
  char small[10];
  ASSERT_EQ(io.Read(small, 10), 10);  // leaves decoded bytes buffered
  // A multiple of the six-byte frame, so the seek lands on a frame boundary: 6 * 31111 = 186666 of
  // 300000 bytes.
  const int64_t middle = 6 * 31111;
  ASSERT_EQ(io.Seek(middle, 0), middle);
  EXPECT_EQ(io.Tell(), middle);
  std::string got(6000, '\0');
  ASSERT_EQ(io.Read(got.data(), 6000), 6000);
  // Had the bytes left over from the first small read survived the seek, they would come out here
  // ahead of the wanted ones.
  EXPECT_TRUE(got == reference.substr(middle, 6000));
  // A relative seek moves from the current position.
  ASSERT_EQ(io.Seek(-12000, 1), middle - 6000);
  ASSERT_EQ(io.Read(got.data(), 6000), 6000);
  EXPECT_TRUE(got == reference.substr(middle - 6000, 6000));
  // The end: nothing more to read; back to the start: the stream again.
  EXPECT_EQ(io.Seek(static_cast<int64_t>(reference.size()), 0), static_cast<int64_t>(reference.size()));
  EXPECT_EQ(io.Read(got.data(), 10), 0);
  EXPECT_EQ(io.Seek(0, 0), 0);
  EXPECT_TRUE(ReadAll(io, 65536) == reference);
}

TEST_F(FlacTest, UnknownTotalSamplesConvertsWithoutDividingByIt) {
  const fs::path flac = MakeFlac("unknown", 16, 2, 9000);
  std::string bytes = ReadBytes(flac);
  // STREAMINFO's 36-bit total sample count: the low nibble of byte 21 and bytes 22..25.
  bytes[21] = static_cast<char>(bytes[21] & 0xF0);
  std::memset(bytes.data() + 22, 0, 4);
  const fs::path patched = m_temp / "unknown0.flac";
  vxtest::WriteBytes(patched, bytes);
  CFlacWaveIO io;
  ASSERT_EQ(io.Open(patched.string(), true), 0);
  // A zero total means unknown in FLAC, so the size is reported as 0 although the stream holds
  // samples.
  EXPECT_EQ(io.GetDataSize(), 0u);
  io.Close();
  std::string wavePath = (m_temp / "unknown0.wav").string();
  CWaveBuffer work(4096, 4096);
  ASSERT_EQ(ConvertFlacToWave(wavePath, &work, patched.string(), 2), 0);
  // The reference comes from the unpatched file. The conversion must therefore deliver all 9000
  // frames by reading to the end of the stream, not by trusting the size.
  EXPECT_TRUE(WavData(wavePath) == ReferenceRaw(flac));
}

TEST_F(FlacTest, ConversionNeverReplacesAnExistingFile) {
  const fs::path flac = MakeFlac("keep", 16, 1, 3000);
  vxtest::WriteBytes(m_temp / "keep.wav", "precious");
  std::string wavePath = (m_temp / "keep.wav").string();
  CWaveBuffer work(4096, 4096);
  // The taken name is not an error: the conversion succeeds under another name and returns that
  // name through wavePath. The 3000 mono frames of 16 bits must be found there as 6000 bytes.
  ASSERT_EQ(ConvertFlacToWave(wavePath, &work, flac.string(), 0), 0);
  EXPECT_EQ(ReadBytes(m_temp / "keep.wav"), "precious");
  EXPECT_NE(wavePath, (m_temp / "keep.wav").string());
  EXPECT_EQ(WavData(wavePath).size(), 6000u);
}

TEST_F(FlacTest, DamagedFilesFailCleanlyAndLeaveNothingBehind) {
  const fs::path flac = MakeFlac("good", 16, 2, 20000);
  const std::string good = ReadBytes(flac);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  // Damage starts a third of the way in and hits every 97th byte, so the header stays readable and
  // the trouble shows only while decoding.
  for (size_t i = good.size() / 3; i < good.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string badHeader = good;
  // Byte 5 is the high byte of the 24-bit STREAMINFO length, after four bytes of magic and one of
  // block type. The claimed length grows from 34 to 8323106.
  badHeader[5] = 0x7F;
  const Case cases[] = {{"empty", ""},
                        {"magic only", good.substr(0, 4)},
                        {"metadata cut", good.substr(0, 30)},
                        {"half", good.substr(0, good.size() / 2)},
                        {"bit flips", flipped},
                        {"bad streaminfo", badHeader},
                        {"not flac", std::string(5000, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path damaged = m_temp / "damaged.flac";
    vxtest::WriteBytes(damaged, c.bytes);
    std::string wavePath = (m_temp / "damaged.wav").string();
    CWaveBuffer work(4096, 4096);
    const int rc = ConvertFlacToWave(wavePath, &work, damaged.string(), 0);
    // Both results are accepted, since the test does not fix which damage must be fatal. What it
    // demands is one of the two defined codes, and no wave file after a failure.
    EXPECT_TRUE(rc == 0 || rc == -1);
    if (rc != 0) {
      EXPECT_FALSE(fs::exists(m_temp / "damaged.wav"));
    }
    EXPECT_TRUE(ReadBytes(damaged) == c.bytes);
    // Frees the name for the next case. A leftover would make the conversion choose another name
    // and the existence check look at the wrong file.
    fs::remove(m_temp / "damaged.wav");
  }
}

// A stream whose frames disagree with its header stops the decoder for good: every later read and
// seek must answer at once, never spin on a decoder that can no longer move.
TEST_F(FlacTest, AStoppedDecoderAnswersEveryLaterReadAndSeek) {
  const fs::path flac = MakeFlac("mono", 16, 1, 20000);
  std::string bytes = ReadBytes(flac);
  // STREAMINFO's channel count (minus one) is bits 3..1 of byte 20: claim two channels.
  bytes[20] = static_cast<char>(bytes[20] | 0x02);
  const fs::path patched = m_temp / "claims-stereo.flac";
  vxtest::WriteBytes(patched, bytes);
  CFlacWaveIO io;
  // Opening succeeds even though the frames contradict the header; the mismatch comes to light
  // only at the first read.
  ASSERT_EQ(io.Open(patched.string(), true), 0);
  char buffer[4099];
  EXPECT_EQ(io.Read(buffer, sizeof buffer), -1);
  // Seek results are left unchecked on purpose. What counts is that the read after each seek
  // returns, with an error (-1) or the end (0), and never with data.
  io.Seek(0, 0);
  EXPECT_LE(io.Read(buffer, sizeof buffer), 0);
  io.Seek(4 * 1152, 1);
  EXPECT_LE(io.Read(buffer, sizeof buffer), 0);
  // Far past the end: even the claimed 20000 stereo frames would make only 80000 bytes.
  io.Seek(1 << 30, 0);
  EXPECT_LE(io.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(io.Close(), 0);
}

TEST_F(FlacTest, EncodedFilesPassTheReferenceAndReadBackWithTheirTags) {
  for (int bits : {8, 16, 24}) {
    SCOPED_TRACE(bits);
    vxtest::WavSpec spec;
    spec.bitsPerSample = bits;
    spec.channels = 2;
    const fs::path wav = m_temp / "source.wav";
    vxtest::WriteWav(wav, spec, vxtest::Noise(0.5, 30000, 2, 5));
    TuneRecord tags;
    tags.Title = "T";
    tags.Artist = "A";
    tags.Album = "L";
    tags.Genre = "G";
    tags.TrackNum = 12;
    tags.Year = 2001;
    const fs::path out = m_temp / "out.flac";
    ASSERT_EQ(EncodeFlacFile(&tags, wav.string(), out.string(), 5), 0);
    EXPECT_EQ(RunTool({"flac", "-s", "-t", out.string()}), 0);
    std::string listing;
    RunTool({"metaflac", "--list", "--block-type=VORBIS_COMMENT,PADDING", out.string()}, &listing);
    const size_t title = listing.find("TITLE=T"), artist = listing.find("ARTIST=A"), album = listing.find("ALBUM=L"),
                 genre = listing.find("GENRE=G"), track = listing.find("TRACKNUMBER=12"), date = listing.find("DATE=2001");
    // A missing field gives npos, the largest size_t. With the last position known to be real, the
    // strictly rising chain below proves that the other five exist as well as their order.
    ASSERT_NE(date, std::string::npos) << listing;
    EXPECT_TRUE(title < artist && artist < album && album < genre && genre < track && track < date) << listing;
    EXPECT_NE(listing.find("length: 1024"), std::string::npos) << listing;

    CFlacWaveIO back;
    ASSERT_EQ(back.Open(out.string(), true), 0);
    EXPECT_EQ(back.Tags().Title, "T");
    EXPECT_EQ(back.Tags().Album, "L");
    EXPECT_EQ(back.Tags().TrackNum, 12);
    EXPECT_EQ(back.Tags().Year, 2001);
    // No sign conversion is needed at 8 bits here, because the reader and the wave file both use
    // unsigned samples.
    EXPECT_TRUE(ReadAll(back) == WavData(wav));
    fs::remove(out);
  }
  // Fields the user left empty are no fields at all: no "TRACKNUMBER=0" or "DATE=0" for peers to show.
  const fs::path wav = m_temp / "source.wav";
  // The wave file left by the last round, with 24 bits, serves as the source.
  TuneRecord partial;
  partial.Title = "Only a title";
  const fs::path out = m_temp / "partial.flac";
  ASSERT_EQ(EncodeFlacFile(&partial, wav.string(), out.string(), 5), 0);
  std::string listing;
  RunTool({"metaflac", "--export-tags-to=-", out.string()}, &listing);
  // Comparing the whole export, not searching in it, rules out any further field.
  EXPECT_EQ(listing, "TITLE=Only a title\n");
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(FlacTest, EncodeRefusesFloatAndKeepsTheDestinationOnAFullDisk) {
  vxtest::WavSpec spec;
  spec.bitsPerSample = 32;
  spec.kind = vxtest::SampleKind::Float;
  const fs::path wav = m_temp / "float.wav";
  vxtest::WriteWav(wav, spec, vxtest::Noise(0.5, 1000, 1, 5));
  EXPECT_EQ(EncodeFlacFile(nullptr, wav.string(), (m_temp / "float.flac").string(), 5), -1);
  EXPECT_FALSE(fs::exists(m_temp / "float.flac"));
  EXPECT_EQ(m_boxes.LastText(), "ERROR: FLAC conversion does not support floating point formats");

  // A disk that fills in the middle: failure, the old destination as it was, no partial file.
  vxtest::WavSpec big;
  big.channels = 2;
  const fs::path source = m_temp / "big.wav";
  vxtest::WriteWav(source, big, vxtest::Noise(0.9, 200000, 2, 8));
  const fs::path dest = m_temp / "big.flac";
  vxtest::WriteBytes(dest, "old flac");
  // The listing taken before the attempt must match the one after it, which would reveal a
  // temporary file left behind.
  const auto before = FilesIn(m_temp.path());
  const int rc = RunWithFileLimit(100000, [&] { return EncodeFlacFile(nullptr, source.string(), dest.string(), 5); });
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(ReadBytes(dest), "old flac");
  EXPECT_EQ(FilesIn(m_temp.path()), before);

  // Registered for the program's Save As and batch.
  RegisterCodecs();
  ASSERT_TRUE(Encoders().encodeFlac);
  // Here the destination exists and is replaced: after a success the old text is gone and the
  // reference tool accepts the file.
  EXPECT_EQ(Encoders().encodeFlac(source.string(), dest.string(), 0, false, nullptr), 0);
  EXPECT_EQ(RunTool({"flac", "-s", "-t", dest.string()}), 0);
}

}  // namespace
