/*
 * Checks a WAV reader and writer down to single bytes of the files it handles. Input files come
 * from the vxtest builders, from hand-joined chunks or from the class's own writer, and results
 * are compared both as raw bytes and as samples read back through wavetest::ReadInternal. Samples
 * are integers on a 24-bit scale, so a 16-bit file holds the value shifted right by 8. Writing
 * follows one order: Create, BeginBufferedWrite, ReserveWriteRoom ahead of each PutSample,
 * EndBufferedWrite, Close. The last argument of Create picks the mode: 1 makes a new file, 0
 * appends to an existing one, 2 writes over its data from the start.
 */
#include "wave/BW32WaveIO.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "WaveTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/Riff.h"

namespace {

using vxtest::Chunk;
using vxtest::Le16;
using vxtest::Le32;

// Works on files under the base fixture's m_temp, so tests may reuse plain names such as "bad.wav"
// within their own folder.
class BW32WaveIOTest : public vxtest::VxTest {
 protected:
  std::string Path(const std::string& name) { return (m_temp / name).string(); }

  // A new file written through the buffered path, as the sample writer does it.
  void WriteFile(const std::string& path, const WAVEFORMATEX& format, const std::vector<int32_t>& samples,
                 bool bwf = false) {
    // The broadcast fields are filled in before Create, which is what lets the bext chunk stand
    // ahead of the data.
    CBW32WaveIO io;
    if (bwf) {
      io.GetBext().SetDefaults();
      io.SetBroadcastWave(true);
    }
    // Create takes a pointer it may write through (an append changes the bit depth in it), so the
    // caller's const format is copied first.
    WAVEFORMATEX f = format;
    // A failed ASSERT leaves only this helper, not the test that called it; the test then runs on
    // and meets the incomplete file in its own checks.
    ASSERT_EQ(io.Create(path, &f, 1), 0);
    ASSERT_EQ(io.BeginBufferedWrite(), 0);
    for (int32_t s : samples) {
      ASSERT_TRUE(io.ReserveWriteRoom());
      io.PutSample(s);
    }
    ASSERT_EQ(io.EndBufferedWrite(MMIO_DIRTY, 0), 0);
    io.Close();
  }
};

TEST_F(BW32WaveIOTest, FormatTagNames) {
  CBW32WaveIO io;
  EXPECT_EQ(io.GetFormatTagName(85), "MP3");
  EXPECT_EQ(io.GetFormatTagName(1), "Linear PCM");
  EXPECT_EQ(io.GetFormatTagName(101), "G722 ADPCM");
  // Tags without a name of their own, the extensible tag 0xFFFE among them, share one fallback
  // name.
  for (int tag : {0, 4, 0xFFFE}) EXPECT_EQ(io.GetFormatTagName(tag), "Unknown");
  WAVEFORMATEX f = MakeWaveFormat(1, 1, 8000, 20);
  io.SetFormat(f);
  // Bits are rounded up to whole bytes: 20 bits need 3 bytes, not 2.5.
  EXPECT_EQ(io.GetBytesPerSample(), 3);
  f.wBitsPerSample = 32;
  io.SetFormat(f);
  EXPECT_EQ(io.GetBytesPerSample(), 4);
}

TEST_F(BW32WaveIOTest, WritesTheSpecifiedLayout) {
  const std::string path = Path("new.wav");
  WriteFile(path, MakeWaveFormat(1, 2, 44100, 16), {256, -256, 512, -512});
  const std::string bytes = vxtest::ReadBytes(path);
  // The 44 bytes are 12 for RIFF, size and WAVE, 24 for the fmt chunk with its header, and 8 for
  // the data header; four 16-bit samples add 8.
  ASSERT_EQ(bytes.size(), 44u + 8u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(4, 4), Le32(44 + 8 - 8));
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(16, 4), Le32(16));
  // Two channels of 2 bytes make a block of 4, and 44100 * 4 = 176400 bytes per second.
  EXPECT_EQ(bytes.substr(20, 16), Le16(1) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16));
  EXPECT_EQ(bytes.substr(36, 8), "data" + Le32(8));
  // The 24-bit scale is brought down to 16 bits: 256 >> 8 = 1, -256 gives -1 (0xFFFF), 512 gives 2
  // and -512 gives -2 (0xFFFE).
  EXPECT_EQ(bytes.substr(44), Le16(1) + Le16(0xFFFF) + Le16(2) + Le16(0xFFFE));

  const std::string bwf = Path("new_bwf.wav");
  WriteFile(bwf, MakeWaveFormat(1, 1, 48000, 24), {1, 2, 3}, true);
  const std::string b = vxtest::ReadBytes(bwf);
  // The bext header takes the place at 36 where a plain file has its data header; its body starts
  // at 44 and pushes the data header to 44 + 858 = 902.
  EXPECT_EQ(b.substr(36, 8), "bext" + Le32(858));
  EXPECT_EQ(b.substr(44 + 858, 8), "data" + Le32(9));
  EXPECT_EQ(b.size(), 44u + 858u + 8u + 9u + 1u);  // odd data padded
  // The data chunk states 9 bytes without the pad, but the RIFF size counts the pad: 920 bytes in
  // all, less 8, is 912.
  EXPECT_EQ(b.substr(4, 4), Le32(static_cast<uint32_t>(b.size() - 8)));
}

TEST_F(BW32WaveIOTest, ChunksAroundFmtAndDataAreFoundAndKept) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 16;
  // The length 18 is given because the text holds zero bytes, at which a plain C string would end.
  // The 3-byte body of "junk" makes the reader step over a pad byte as well.
  spec.chunksBefore = {{"LIST", std::string("INFOISFT\x05\x00\x00\x00test\x00\x00", 18)}, {"junk", "odd"}};
  spec.chunksAfter = {{"LIST", "INFOtrail"}, {"axml", "<x/>"}};
  const auto samples = vxtest::Tone(1000, 0.5, 44100, 500, 2);
  // A chunk ahead of "fmt " too.
  std::string bytes = vxtest::MakeWavBytes(spec, samples);
  // Offset 12 is just behind "WAVE". The body of 27 bytes is odd, so a search that ignored padding
  // would miss the fmt chunk; the RIFF size is then written anew for the longer file.
  bytes.insert(12, Chunk("JUNK", std::string(27, '\0')));
  bytes.replace(4, 4, Le32(static_cast<uint32_t>(bytes.size() - 8)));
  const std::string path = Path("chunky.wav");
  vxtest::WriteBytes(path, bytes);

  auto read = wavetest::ReadInternal(path);
  ASSERT_EQ(read.size(), samples.size());
  // A 16-bit file loses the low 8 bits, so the expected value has them cleared: 1000 becomes 3 and
  // reads back as 768.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(read[i], samples[i] >> 8 << 8) << i;

  CBW32WaveIO io;
  ASSERT_EQ(io.Open(path, true), 0);
  EXPECT_EQ(std::string(io.GetAxmlChunk().begin(), io.GetAxmlChunk().end()), "<x/>");
  io.Close();
  WAVEFORMATEX f = MakeWaveFormat(1, 2, 48000, 16);
  ASSERT_EQ(io.UpdateHeader(path, &f), 0);
  std::string after = vxtest::ReadBytes(path);
  ASSERT_EQ(after.size(), bytes.size());
  const size_t fmtAt = bytes.find("fmt ");
  // From the chunk's start, 8 bytes of header, 2 of tag and 2 of channels lead to the sample rate
  // at 12; the byte rate follows at 16.
  EXPECT_EQ(after.substr(fmtAt + 12, 4), Le32(48000));
  // Putting back the 8 bytes of both rates must give the old file again, which proves that the
  // update touched nothing outside them.
  after.replace(fmtAt + 12, 8, bytes.substr(fmtAt + 12, 8));
  EXPECT_EQ(after, bytes);  // nothing else changed
}

TEST_F(BW32WaveIOTest, ReusedReaderForgetsThePreviousBroadcastWave) {
  vxtest::WavSpec bwfSpec;
  bwfSpec.bext = vxtest::MakeBextBody("desc", "orig", "ref", "2020-01-01", "10-00-00", 0);
  vxtest::WriteWav(m_temp / "a.wav", bwfSpec, vxtest::Silence(10));
  vxtest::WriteWav(m_temp / "b.wav", vxtest::WavSpec{}, vxtest::Silence(10));
  CBW32WaveIO io;
  ASSERT_EQ(io.Open(Path("a.wav"), true), 0);
  EXPECT_EQ(io.GetFileType(), WAVE_FILETYPE_BWF);
  EXPECT_FALSE(io.GetBext().Empty());
  io.Close();
  // The same object opens a plain file after a broadcast one; a type or bext left over here could
  // end up in the next header it writes.
  ASSERT_EQ(io.Open(Path("b.wav"), true), 0);
  EXPECT_EQ(io.GetFileType(), WAVE_FILETYPE_WAV);
  EXPECT_TRUE(io.GetBext().Empty());
}

TEST_F(BW32WaveIOTest, InfoOfReadFormats) {
  // A true 20-bit header: three bytes per sample, rate follows the block align.
  std::string fmt = Le16(1) + Le16(2) + Le32(44100) + Le32(44100 * 2 * 20 / 8) + Le16(6) + Le16(20);
  std::string body = "WAVE" + Chunk("fmt ", fmt) + Chunk("data", std::string(600, '\0'));
  vxtest::WriteBytes(m_temp / "20.wav", "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body);
  CBW32WaveIO io;
  ASSERT_EQ(io.Open(Path("20.wav"), true), 0);
  WAVEFORMATEX f;
  io.GetFormat(&f);
  // The header claims 44100 * 2 * 20 / 8 = 220500 bytes per second, but the reader reports rate
  // times block align, 264600.
  EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 6u);
  // The file's fmt body has 16 bytes and no cbSize field, so this value is the reader's own.
  EXPECT_EQ(f.cbSize, 18);
  io.Close();

  vxtest::WavSpec mono8;
  mono8.bitsPerSample = 8;
  mono8.sampleRate = 8000;
  vxtest::WriteWav(m_temp / "m8.wav", mono8, vxtest::Silence(4000));
  uint32_t bytes = 0;
  int channels = 0, rate = 0, align = 0, bits = 0;
  double seconds = 0;
  std::string name;
  // Starts as true so that the false expected below can only come from GetInfo.
  bool bwf = true;
  ASSERT_EQ(io.GetInfo(Path("m8.wav"), &bytes, &channels, &rate, &align, &bits, nullptr, &seconds, &name, &bwf), 0);
  EXPECT_EQ(bytes, 4000u);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 8);
  // 4000 one-byte mono samples at 8000 per second last half a second.
  EXPECT_DOUBLE_EQ(seconds, 0.5);
  EXPECT_EQ(name, "Linear PCM");
  EXPECT_FALSE(bwf);
  // GetInfo opens and closes the file by itself, so ReportInfo, which needs an open file, answers
  // 116 afterwards.
  EXPECT_FALSE(io.IsOpen());
  EXPECT_EQ(io.ReportInfo(&bytes, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 116);
}

// Hand-built headers that a damaged or hostile file may carry; each gives its code, never a crash.
TEST_F(BW32WaveIOTest, DamagedHeadersGiveTheirCodes) {
  const std::string pcmFmt = Le16(1) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16);
  const std::string data = Chunk("data", std::string(16, '\x01'));
  // Fills in a correct RIFF size, so that a case fails for the damage it names; cases about the
  // RIFF size itself are joined by hand.
  auto riff = [](const std::string& body) { return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body; };
  auto withFmt = [&](const std::string& fmtBody) { return riff("WAVE" + Chunk("fmt ", fmtBody) + data); };
  // A full 40-byte extensible body with a sub-format the reader does not know. Cut to 24 bytes, it
  // still announces 22 extra bytes but ends before the sub-format.
  std::string extFloatBad = Le16(0xFFFE) + Le16(2) + Le32(44100) + Le32(352800) + Le16(8) + Le16(32) + Le16(22) +
                            Le16(32) + Le32(3) + Le32(0x55) + std::string(12, '\x07');
  // Code 0 marks damage the reader gets along with, such as a data size larger than the file. In
  // the wrapping case, 0xFFFFFFF7 plus a pad byte plus the 8-byte header is exactly 2^32, so a
  // search counting in 32 bits would move by zero and stay on the same chunk.
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"empty file", "", 104},
      {"not RIFF", "RIFX" + Le32(4) + "WAVE", 104},
      {"not WAVE", riff("AVI " + Chunk("fmt ", pcmFmt) + data), 104},
      {"no fmt", riff("WAVE" + data), 104},
      {"data before fmt", riff("WAVE" + data + Chunk("fmt ", pcmFmt)), 104},
      {"no data", riff("WAVE" + Chunk("fmt ", pcmFmt)), 104},
      {"short fmt", withFmt(pcmFmt.substr(0, 14)), 104},
      {"fmt size beyond file", riff("WAVE" + std::string("fmt ") + Le32(0xFFFFFFF0u) + pcmFmt), 104},
      {"truncated in fmt", withFmt(pcmFmt).substr(0, 30), 104},
      {"zero channels", withFmt(Le16(1) + Le16(0) + Le32(44100) + Le32(0) + Le16(0) + Le16(16)), 104},
      {"three channels", withFmt(Le16(1) + Le16(3) + Le32(44100) + Le32(264600) + Le16(6) + Le16(16)), 104},
      {"zero rate", withFmt(Le16(1) + Le16(1) + Le32(0) + Le32(0) + Le16(2) + Le16(16)), 104},
      {"rate above 1 MHz", withFmt(Le16(1) + Le16(1) + Le32(1000001) + Le32(2000002) + Le16(2) + Le16(16)), 104},
      {"rate 2^31-1", withFmt(Le16(1) + Le16(1) + Le32(2147483647) + Le32(0) + Le16(2) + Le16(16)), 104},
      {"block align zero", withFmt(Le16(1) + Le16(2) + Le32(44100) + Le32(0) + Le16(0) + Le16(16)), 104},
      {"bits 4", withFmt(Le16(1) + Le16(1) + Le32(8000) + Le32(4000) + Le16(1) + Le16(4)), 104},
      {"bits 64 float", withFmt(Le16(3) + Le16(1) + Le32(8000) + Le32(64000) + Le16(8) + Le16(64)), 104},
      {"adpcm", withFmt(Le16(2) + Le16(1) + Le32(8000) + Le32(4000) + Le16(256) + Le16(4) + Le16(0)), 104},
      {"extensible unknown sub-format", withFmt(extFloatBad), 104},
      {"extensible too short", withFmt(extFloatBad.substr(0, 24)), 104},
      {"mpeg fmt too short", withFmt(Le16(80) + Le16(2) + Le32(44100) + Le32(16000) + Le16(1) + Le16(0)), 104},
      {"huge bext", riff("WAVE" + std::string("bext") + Le32(999999) + std::string(10, 'x')), 104},
      {"huge data chunk", riff("WAVE" + Chunk("fmt ", pcmFmt) + "data" + Le32(0xFFFFFFF0u) + "abcd"), 0},
      // A writer killed before its first size update: the chunks run to the end of the file.
      {"riff size zero", "RIFF" + Le32(0) + "WAVE" + Chunk("fmt ", pcmFmt) + data, 0},
      {"riff size huge", "RIFF" + Le32(0xFFFFFFFFu) + "WAVE" + Chunk("fmt ", pcmFmt) + data, 0},
      {"odd chunk before fmt", riff("WAVE" + Chunk("odd ", "abc") + Chunk("fmt ", pcmFmt) + data), 0},
      {"chunk size wraps the search",
       riff("WAVE" + std::string("junk") + Le32(0xFFFFFFF7u) + Chunk("fmt ", pcmFmt) + data), 104},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("bad.wav");
    vxtest::WriteBytes(path, c.bytes);
    // A new object for each case keeps the state of one damaged file out of the next.
    CBW32WaveIO io;
    EXPECT_EQ(io.Open(path, true), c.code);
    if (c.code == 0) {
      // The stated size must be cut to what the file holds: the huge data chunk claims 0xFFFFFFF0
      // bytes, while only 4 follow its header.
      EXPECT_LE(io.GetDataOffset() + io.GetDataSize(), c.bytes.size());
      std::vector<uint8_t> all(io.GetDataSize() + 16);
      EXPECT_GE(io.Read(all.data(), io.GetDataSize()), 0);
    } else {
      // A refused file must not stay open in the object.
      EXPECT_FALSE(io.IsOpen());
    }
  }
  CBW32WaveIO io;
  // A file that does not exist has its own code, apart from the 104 of the empty file above.
  EXPECT_EQ(io.Open(Path("missing.wav"), true), 103);
}

TEST_F(BW32WaveIOTest, ExtensibleFloatIsReadAsFloat) {
  vxtest::WavSpec spec;
  spec.kind = vxtest::SampleKind::Float;
  spec.extensible = true;
  spec.channels = 2;
  spec.bitsPerSample = 32;
  vxtest::WriteWav(m_temp / "xf.wav", spec, {8388607, -8388607, 4194304, 0});
  auto v = wavetest::ReadInternal(Path("xf.wav"));
  ASSERT_EQ(v.size(), 4u);
  // Full scale comes back exactly, with either sign.
  EXPECT_EQ(v[0], 8388607);
  EXPECT_EQ(v[1], -8388607);
  EXPECT_EQ(v[2], 4194303);  // truncated toward zero
  // A header update keeps the file extensible, with the sub-format of the new format.
  CBW32WaveIO io;
  WAVEFORMATEX f = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 2, 96000, 32);
  ASSERT_EQ(io.UpdateHeader(Path("xf.wav"), &f), 0);
  ASSERT_EQ(io.Open(Path("xf.wav"), true), 0);
  // Overwrites the format passed to the update, so the checks below see what the file holds.
  io.GetFormat(&f);
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
  EXPECT_EQ(f.nSamplesPerSec, 96000u);
  const std::string bytes = vxtest::ReadBytes(m_temp / "xf.wav");
  // The tag lies at 20, behind 12 bytes of RIFF header and 8 of chunk header. It stays extensible
  // on disk, though GetFormat reports the float tag taken from the sub-format.
  EXPECT_EQ(bytes.substr(20, 2), Le16(0xFFFE));
}

TEST_F(BW32WaveIOTest, AppendAndOverwriteExistingFiles) {
  const std::string path = Path("log.wav");
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.chunksAfter = {{"LIST", "INFOISFTsome"}};
  vxtest::WriteWav(path, spec, vxtest::Tone(440, 0.3, 44100, 100, 2));
  const std::string before = vxtest::ReadBytes(path);

  CBW32WaveIO io;
  WAVEFORMATEX other = MakeWaveFormat(1, 2, 48000, 16);
  // Appending at another sample rate is refused, and the file keeps its bytes.
  EXPECT_EQ(io.Create(path, &other, 0), 104);
  EXPECT_EQ(vxtest::ReadBytes(path), before);

  WAVEFORMATEX same = MakeWaveFormat(1, 2, 44100, 24);  // takes the file's 16 bits
  ASSERT_EQ(io.Create(path, &same, 0), 0);
  EXPECT_EQ(same.wBitsPerSample, 16);
  // The count starts with what the file already has: 100 frames of 4 bytes.
  EXPECT_EQ(io.GetBytesWritten(), 400u);
  ASSERT_EQ(io.BeginBufferedWrite(), 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(io.ReserveWriteRoom());
    io.PutSample(i << 8);
  }
  ASSERT_EQ(io.EndBufferedWrite(MMIO_DIRTY, MMIO_DIRTY), 0);
  io.Close();
  auto v = wavetest::ReadInternal(path);
  ASSERT_EQ(v.size(), 400u);
  // The old 200 values fill 0 to 199, so the first appended one, 0 << 8, is at 200 and the last,
  // 199 << 8, at 399.
  EXPECT_EQ(v[200], 0);
  EXPECT_EQ(v[399], 199 << 8);
  const std::string after = vxtest::ReadBytes(path);
  // The trailing chunk, 8 bytes of header and 12 of body, must have moved behind the longer data.
  EXPECT_EQ(after.substr(after.size() - 20), Chunk("LIST", "INFOISFTsome"));
  EXPECT_EQ(after.substr(4, 4), Le32(static_cast<uint32_t>(after.size() - 8)));

  // Overwrite from the start with fewer samples: the data shrinks, the trailing chunk follows it.
  ASSERT_EQ(io.Create(path, &same, 2), 0);
  ASSERT_EQ(io.BeginBufferedWrite(), 0);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(io.ReserveWriteRoom());
    io.PutSample(-256);
  }
  // With the second flag set as well, the data ends at the last sample written, so 10 samples
  // replace the 400 and 20 bytes of data remain.
  ASSERT_EQ(io.EndBufferedWrite(MMIO_DIRTY, MMIO_DIRTY), 0);
  io.Close();
  const std::string shrunk = vxtest::ReadBytes(path);
  EXPECT_EQ(shrunk.size(), 44u + 20u + 20u);
  EXPECT_EQ(shrunk.substr(shrunk.size() - 20), Chunk("LIST", "INFOISFTsome"));
  EXPECT_EQ(wavetest::ReadInternal(path), std::vector<int32_t>(10, -256));
}

TEST_F(BW32WaveIOTest, AppendWithoutChunkFlagsStillGrowsTheData) {
  // Writers that end with chunk flags 0 (as a new file needs) must not hide appended samples.
  const std::string path = Path("grow.wav");
  vxtest::WavSpec spec;
  spec.channels = 1;
  spec.chunksAfter = {{"LIST", "INFOISFTkeep"}};
  vxtest::WriteWav(path, spec, std::vector<int32_t>(7, 100 << 8));
  CBW32WaveIO io;
  WAVEFORMATEX f = MakeWaveFormat(1, 1, 44100, 16);
  ASSERT_EQ(io.Create(path, &f, 0), 0);
  ASSERT_EQ(io.BeginBufferedWrite(), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(io.ReserveWriteRoom());
    io.PutSample(-512);
  }
  ASSERT_EQ(io.EndBufferedWrite(MMIO_DIRTY, 0), 0);
  io.Close();
  std::vector<int32_t> expected(7, 100 << 8);
  expected.insert(expected.end(), 5, -512);
  EXPECT_EQ(wavetest::ReadInternal(path), expected);
  const std::string after = vxtest::ReadBytes(path);
  EXPECT_EQ(after.substr(after.size() - 20), Chunk("LIST", "INFOISFTkeep"));
  EXPECT_EQ(after.substr(4, 4), Le32(static_cast<uint32_t>(after.size() - 8)));

  // Patching samples inside the data with flags 0 keeps the size.
  ASSERT_EQ(io.Create(path, &f, 2), 0);
  ASSERT_EQ(io.BeginBufferedWrite(), 0);
  ASSERT_TRUE(io.ReserveWriteRoom());
  io.PutSample(256);
  // Without the second flag the data may grow but is not cut at the write position; otherwise this
  // single sample would drop the 11 behind it.
  ASSERT_EQ(io.EndBufferedWrite(MMIO_DIRTY, 0), 0);
  io.Close();
  expected[0] = 256;
  EXPECT_EQ(wavetest::ReadInternal(path), expected);
  EXPECT_EQ(vxtest::ReadBytes(path).size(), after.size());
}

// A writer closed without being finished (a run cut short, an owner going away) still leaves a
// valid file holding every sample it took, for new files and appends alike.
TEST_F(BW32WaveIOTest, ClosingAnUnfinishedWriterKeepsItsSamplesUnderCorrectSizes) {
  const std::string path = Path("unfinished.wav");
  const WAVEFORMATEX format = MakeWaveFormat(1, 2, 44100, 16);
  std::vector<int32_t> expected;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "new file" : "append");
    CBW32WaveIO io;
    WAVEFORMATEX f = format;
    ASSERT_EQ(io.Create(path, &f, round == 0 ? 1 : 0), 0);
    ASSERT_EQ(io.BeginBufferedWrite(), 0);
    for (int i = 0; i < 5000; ++i) {  // more than one write buffer, the last one partly full
      ASSERT_TRUE(io.ReserveWriteRoom());
      // The second round goes on from 5000, so a lost, repeated or overwritten stretch shows up in
      // the comparison.
      const int32_t s = (i + round * 5000) << 8;
      io.PutSample(s);
      expected.push_back(s);
    }
    // EndBufferedWrite is left out on purpose: Close has to write the partly filled buffer and
    // correct the sizes, and its result tells whether that worked.
    EXPECT_EQ(io.Close(), 0);
    EXPECT_EQ(wavetest::ReadInternal(path), expected);
    const std::string bytes = vxtest::ReadBytes(path);
    EXPECT_EQ(bytes.size(), 44u + expected.size() * 2);
    EXPECT_EQ(bytes.substr(4, 4), Le32(static_cast<uint32_t>(bytes.size() - 8)));
    if (vxtest::HaveTool("sox")) {
      // sox counts samples per channel, hence half the number of values: 2500 after the first
      // round, 5000 after the second.
      EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-s", path}), std::to_string(expected.size() / 2));
    }
  }
  // A file only read is closed as it is.
  const std::string before = vxtest::ReadBytes(path);
  CBW32WaveIO reader;
  ASSERT_EQ(reader.Open(path, false), 0);
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_EQ(vxtest::ReadBytes(path), before);
}

TEST_F(BW32WaveIOTest, HeaderUpdateOfTheBextChunk) {
  vxtest::WavSpec spec;
  spec.bext = vxtest::MakeBextBody("old", "someone", "ref", "2020-01-01", "10-00-00", 77);
  ASSERT_EQ(spec.bext.size(), 602u);
  vxtest::WriteWav(m_temp / "small.wav", spec, vxtest::Silence(10));
  CBW32WaveIO io;
  io.GetBext().SetDefaults();  // 858 bytes
  io.SetBroadcastWave(true);
  // The 858 bytes held by the object do not fit into the file's chunk of 602, and an update in
  // place cannot move the data behind it.
  EXPECT_EQ(io.UpdateHeader(Path("small.wav"), nullptr), 118);

  ASSERT_EQ(io.Open(Path("small.wav"), true), 0);  // the file's own chunk fits in place
  io.Close();
  // Open replaced the defaults with the file's own fields, so the edited chunk goes back into the
  // room it came from.
  ASSERT_EQ(io.GetBext().GetLength(), 603u);
  io.GetBext().SetFields("new", "me", "ref2", "2021-02-02", "11-11-11");
  ASSERT_EQ(io.UpdateHeader(Path("small.wav"), nullptr), 0);
  CBW32WaveIO check;
  ASSERT_EQ(check.Open(Path("small.wav"), true), 0);
  std::string description;
  check.GetBext().GetFields(&description, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(description, "new");

  vxtest::WriteWav(m_temp / "plain.wav", vxtest::WavSpec{}, vxtest::Silence(10));
  // The object still carries a bext chunk, but this file has none to update, which is a different
  // code from one that is too small.
  EXPECT_EQ(io.UpdateHeader(Path("plain.wav"), nullptr), 117);
  // AddBextChunk then writes a copy with the chunk and leaves the file as it was.
  const std::string plainBefore = vxtest::ReadBytes(m_temp / "plain.wav");
  ASSERT_EQ(io.AddBextChunk(Path("plain.wav")), 0);
  EXPECT_EQ(vxtest::ReadBytes(m_temp / "plain.wav"), plainBefore);
  // The copy gets a name chosen by the class, which can be asked for only here.
  ASSERT_FALSE(io.GetBextCopyName().empty());
  CBW32WaveIO copy;
  ASSERT_EQ(copy.Open(io.GetBextCopyName(), true), 0);
  EXPECT_EQ(copy.GetFileType(), WAVE_FILETYPE_BWF);
  // The samples came along unchanged in size: 10 of 2 bytes.
  EXPECT_EQ(copy.GetDataSize(), 20u);

  CBW32WaveIO plainObject;
  EXPECT_EQ(plainObject.AddBextChunk(Path("plain.wav")), 0);  // nothing to add: the header update succeeds
}

TEST_F(BW32WaveIOTest, UnloadedLargeBextIsNeverOverwritten) {
  // The extra million bytes make the chunk too large for the reader to load, yet the file still
  // opens and counts as a broadcast wave.
  std::string big = vxtest::MakeBextBody("mine", "o", "r", "2020-01-01", "10-00-00", 0) + std::string(1000000, 'h');
  vxtest::WavSpec spec;
  spec.bext = big;
  vxtest::WriteWav(m_temp / "big.wav", spec, vxtest::Silence(4));
  const std::string before = vxtest::ReadBytes(m_temp / "big.wav");
  CBW32WaveIO io;
  ASSERT_EQ(io.Open(Path("big.wav"), true), 0);
  EXPECT_EQ(io.GetFileType(), WAVE_FILETYPE_BWF);
  EXPECT_TRUE(io.IsBextUnloaded());
  io.Close();
  // The object does not hold the chunk's contents, so an update from it would replace the user's
  // text with something else; it must be refused with the file untouched.
  EXPECT_NE(io.UpdateHeader(Path("big.wav"), nullptr), 0);
  EXPECT_EQ(vxtest::ReadBytes(m_temp / "big.wav"), before);
}

}  // namespace
