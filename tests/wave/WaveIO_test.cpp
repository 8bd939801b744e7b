/*
 * Checks what the program reads from wave and AIFF headers: format, sizes, length, type name and
 * return code. Test files come from the wave writer, from sox, or from small functions that
 * assemble AIFF chunks byte by byte, which allows headers no tool would write. Results are
 * compared with worked-out numbers or with sox's own report, and tests that need sox skip
 * themselves when it is not installed. The last tests use OpenWaveFile, whose handle stays open at
 * the sample data until CloseWaveFile releases it.
 */
#include "wave/WaveIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "WaveTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

class WaveIOTest : public vxtest::VxTest {
 protected:
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  // Starts with zeros and a failing code, so a value the call leaves unwritten shows up as a plain
  // mismatch instead of random memory.
  struct Info {
    int rc = -1;
    uint32_t bytes = 0;
    int channels = 0, rate = 0, bits = 0, align = 0;
    double seconds = 0;
    std::string name;
    bool bwf = false;
  };
  Info Get(const std::string& path) {
    Info i;
    i.rc = CWaveIO::GetFileInfo(path, &i.bytes, &i.channels, &i.rate, &i.bits, &i.align, &i.seconds, &i.name, &i.bwf);
    return i;
  }
};

TEST_F(WaveIOTest, InformationOfWaveFiles) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(m_temp / "a.wav", spec, vxtest::Silence(4410, 2));
  Info i = Get(Path("a.wav"));
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.name, "Linear PCM");
  // A frame is 2 channels of 3 bytes, so 4410 frames take 26460 bytes, and at 44100 Hz they last
  // 0.1 seconds.
  EXPECT_EQ(i.bytes, 4410u * 6u);
  EXPECT_EQ(i.align, 6);
  EXPECT_EQ(i.bits, 24);
  EXPECT_DOUBLE_EQ(i.seconds, 0.1);
  // The same wave under another kind of name, or none, is described by its header.
  for (const char* name : {"a.mp3", "a.bwf", "a"}) {
    SCOPED_TRACE(name);
    std::filesystem::copy_file(m_temp / "a.wav", m_temp / name);
    const Info renamed = Get(Path(name));
    EXPECT_EQ(renamed.rc, 0);
    EXPECT_EQ(renamed.name, "Linear PCM");
    EXPECT_EQ(renamed.bytes, 4410u * 6u);
  }
  // The spec is reused, so this file is still 24-bit stereo PCM; the bext chunk alone adds the
  // name's suffix and sets the flag.
  spec.bext = vxtest::MakeBextBody("d", "o", "r", "2020-01-01", "00-00-00", 0);
  vxtest::WriteWav(m_temp / "b.wav", spec, vxtest::Silence(10, 2));
  i = Get(Path("b.wav"));
  EXPECT_EQ(i.name, "Linear PCM Broadcast Wave");
  EXPECT_TRUE(i.bwf);

  // The fields agree with each other: 3 channels of 2 bytes make 6 per frame, and 6 * 8000 = 48000
  // bytes per second. That leaves the channel count as the reason for code 104.
  std::string fmt =
      vxtest::Le16(1) + vxtest::Le16(3) + vxtest::Le32(8000) + vxtest::Le32(48000) + vxtest::Le16(6) + vxtest::Le16(16);
  std::string body = "WAVE" + vxtest::Chunk("fmt ", fmt) + vxtest::Chunk("data", std::string(60, '\0'));
  vxtest::WriteBytes(m_temp / "three.wav", "RIFF" + vxtest::Le32(static_cast<uint32_t>(body.size())) + body);
  i = Get(Path("three.wav"));
  EXPECT_EQ(i.rc, 104);
  EXPECT_EQ(i.name, "Unknown");

  // No notes.txt is ever written, so code 111 is given without a readable file, while a missing
  // file with a .wav name gives 103.
  i = Get(Path("notes.txt"));
  EXPECT_EQ(i.rc, 111);
  EXPECT_EQ(i.name, "Unknown");
  EXPECT_EQ(Get(Path("missing.wav")).rc, 103);
}

TEST_F(WaveIOTest, CompressedWaveFormatsAreDescribedFromTheHeader) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  ASSERT_EQ(vxtest::RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-e", "ms-adpcm", Path("adpcm.wav"), "synth", "1",
                             "sine", "440"}),
            0);
  Info i = Get(Path("adpcm.wav"));
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.name, "ADPCM");
  EXPECT_EQ(i.channels, 1);
  EXPECT_EQ(i.rate, 8000);
  EXPECT_EQ(i.bits, 4);
  EXPECT_EQ(i.align, 256);
  // One second of 8000 four-bit samples is about 4000 bytes plus block headers, so the bound is
  // kept loose instead of fixing sox's exact block count.
  EXPECT_GT(i.bytes, 3000u);
}

TEST_F(WaveIOTest, AiffSizesComeFromItsFrames) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  ASSERT_EQ(
      vxtest::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", Path("a.aiff"), "synth", "1", "sine", "440"}),
      0);
  Info i = Get(Path("a.aiff"));
  EXPECT_EQ(i.rc, 0);
  EXPECT_EQ(i.name, "AIFF");
  EXPECT_EQ(i.rate, 44100);
  EXPECT_EQ(i.channels, 2);
  EXPECT_EQ(i.bits, 16);
  EXPECT_EQ(i.bytes, 176400u);  // the sample data, not the file with its header
  EXPECT_DOUBLE_EQ(i.seconds, 1.0);
  vxtest::WriteBytes(m_temp / "bad.aif", "FORM nonsense");
  EXPECT_EQ(Get(Path("bad.aif")).rc, -1);
}

TEST_F(WaveIOTest, AiffLayoutsSoxWritesAreDescribedAsSoxSeesThem) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  const std::vector<std::vector<std::string>> layouts = {
      {"-b", "8", "-c", "1", "-r", "8000", "-t", "aiff"},
      {"-b", "16", "-c", "2", "-r", "44100", "-t", "aiff"},
      {"-b", "24", "-c", "2", "-r", "96000", "-t", "aiff"},
      {"-b", "32", "-c", "1", "-r", "192000", "-t", "aiff"},
      {"-b", "16", "-c", "2", "-r", "48000", "-t", "aifc"},
      {"-e", "floating-point", "-b", "32", "-c", "2", "-t", "aifc"},
  };
  for (const auto& layout : layouts) {
    const std::string path = Path("sox.aif");
    std::vector<std::string> argv{"sox", "-n"};
    argv.insert(argv.end(), layout.begin(), layout.end());
    // sox applies format options to the file name that follows them and reads effects after it, so
    // the path has to stand between the two.
    argv.insert(argv.end(), {path, "synth", "0.1", "sine", "440"});
    SCOPED_TRACE(argv[3] + " " + argv[5] + " " + argv[7] + " " + argv.back());
    ASSERT_EQ(vxtest::RunTool(argv), 0);
    Info i = Get(path);
    ASSERT_EQ(i.rc, 0);
    EXPECT_EQ(std::to_string(i.rate), wavetest::ToolOutput({"sox", "--i", "-r", path}));
    EXPECT_EQ(std::to_string(i.channels), wavetest::ToolOutput({"sox", "--i", "-c", path}));
    EXPECT_EQ(std::to_string(i.bits), wavetest::ToolOutput({"sox", "--i", "-b", path}));
    // sox counts samples per channel here, hence the factor. The 24-bit stereo row at 96000 Hz has
    // 9600 * 2 = 19200 samples, or 57600 bytes.
    const int64_t samples = std::stoll(wavetest::ToolOutput({"sox", "--i", "-s", path})) * i.channels;
    EXPECT_EQ(i.bytes, samples * (i.bits / 8));
    EXPECT_EQ(i.align, i.channels * i.bits / 8);
  }
}

// An AIFF file byte by byte: big-endian sizes, a COMM chunk with an 80-bit rate, an SSND chunk.
std::string Be32(uint32_t v) {
  // Each cast keeps the low eight bits, so 400 becomes 00 00 01 90. The brace list builds a string
  // of exactly four characters, zero bytes included.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// The size field holds the unpadded length: a 5-byte body is stored with size 5 and followed by
// one zero, which keeps the next chunk on an even offset.
std::string AiffChunk(const std::string& id, const std::string& body) {
  return id + Be32(static_cast<uint32_t>(body.size())) + body + (body.size() & 1 ? std::string(1, '\0') : "");
}
// Takes the raw fields, so a case can state values the other overload cannot build, such as a true
// zero, an infinity or a negative rate.
std::string Extended(uint16_t signAndExponent, uint64_t mantissa) {
  std::string s = Be16(signAndExponent);
  for (int i = 7; i >= 0; --i) s += static_cast<char>(mantissa >> (8 * i));
  return s;
}
// For 44100, frexp gives m = 0.6729 and exponent 16, so the stored exponent is 16383 + 15 = 0x400E
// and the mantissa is 0xAC44 shifted left by 48. The rate must be positive; m below 1 keeps the
// mantissa within 64 bits.
std::string Extended(double rate) {
  int exponent = 0;
  const double m = std::frexp(rate, &exponent);  // rate = m * 2^exponent, 0.5 <= m < 1
  return Extended(static_cast<uint16_t>(16383 + exponent - 1), static_cast<uint64_t>(std::ldexp(m, 64)));
}
std::string Comm(uint16_t channels, uint32_t frames, uint16_t bits, const std::string& rate) {
  return AiffChunk("COMM", Be16(channels) + Be32(frames) + Be16(bits) + rate);
}
// The FORM size counts the four type characters as well as the chunks, but not its own eight-byte
// header.
std::string Form(const std::string& chunks, const char* type = "AIFF") {
  return "FORM" + Be32(static_cast<uint32_t>(chunks.size() + 4)) + type + chunks;
}

TEST_F(WaveIOTest, HostileAiffHeadersAnswerAtOnce) {
  // An SSND body opens with 8 bytes for offset and block size, so 400 of its 408 bytes are sound.
  const std::string sound = AiffChunk("SSND", std::string(8, '\0') + std::string(400, '\x11'));
  // The smaller of two sizes is expected as dataBytes: 1000000 mono frames claim 2000000 bytes but
  // only 400 exist, giving 400, while 10 frames give 20. Edits use fixed offsets: the FORM size is
  // at 4, and the first chunk's size at 16. An oversized chunk is fatal before COMM but harmless
  // once COMM and SSND have been read.
  struct Case {
    const char* name;
    std::string bytes;
    int rc;
    int rate;
    uint32_t dataBytes;
  } cases[] = {
      {"plain", Form(Comm(2, 100, 16, Extended(44100.0)) + sound), 0, 44100, 400},
      {"frames beyond the sound data", Form(Comm(1, 1000000, 16, Extended(8000.0)) + sound), 0, 8000, 400},
      {"comment claims 3 GB before COMM",
       Form(AiffChunk("COMT", "") + Comm(2, 100, 16, Extended(44100.0)) + sound).replace(16, 4, Be32(3000000000u)), -1,
       0, 0},
      {"comment claims 3 GB after SSND", Form(Comm(2, 100, 16, Extended(48000.0)) + sound + "COMT" + Be32(3000000000u)),
       0, 48000, 400},
      {"FORM size zero", Form(Comm(2, 100, 16, Extended(44100.0)) + sound).replace(4, 4, Be32(0)), 0, 44100, 400},
      {"one hertz", Form(Comm(1, 10, 16, Extended(1.0)) + sound), 0, 1, 20},
      {"one megahertz", Form(Comm(1, 10, 16, Extended(1000000.0)) + sound), 0, 1000000, 20},
      {"rate above 1 MHz", Form(Comm(1, 10, 16, Extended(1000001.0)) + sound), -1, 0, 0},
      {"rate 2^31-1", Form(Comm(1, 10, 16, Extended(2147483647.0)) + sound), -1, 0, 0},
      {"rate zero", Form(Comm(1, 10, 16, Extended(0, 0)) + sound), -1, 0, 0},
      {"rate negative", Form(Comm(1, 10, 16, Extended(0xC00E, 0xAC44ull << 48)) + sound), -1, 0, 0},
      {"rate infinite", Form(Comm(1, 10, 16, Extended(0x7FFF, 0)) + sound), -1, 0, 0},
      {"rate tiny", Form(Comm(1, 10, 16, Extended(1, 1)) + sound), -1, 0, 0},
      {"no channels", Form(Comm(0, 10, 16, Extended(44100.0)) + sound), -1, 0, 0},
      {"no bits", Form(Comm(1, 10, 0, Extended(44100.0)) + sound), -1, 0, 0},
      {"64 bits", Form(Comm(1, 10, 64, Extended(44100.0)) + sound), -1, 0, 0},
      {"COMM too short", Form(AiffChunk("COMM", Be16(1) + Be32(10)) + sound), -1, 0, 0},
      {"no COMM", Form(sound), -1, 0, 0},
      {"truncated in COMM", Form(Comm(2, 100, 16, Extended(44100.0))).substr(0, 30), -1, 0, 0},
      {"compressed AIFF-C", Form(AiffChunk("COMM", Comm(1, 10, 16, Extended(8000.0)).substr(8) + "ima4"), "AIFC"), -1,
       0, 0},
      {"not AIFF", Form(Comm(1, 10, 16, Extended(8000.0)), "WAVE"), -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::WriteBytes(m_temp / "hostile.aiff", c.bytes);
    int rate = 0, channels = 0, bits = 0;
    uint32_t bytes = 0;
    double seconds = 0;
    EXPECT_EQ(GetAiffFileInfo(Path("hostile.aiff"), &rate, &channels, &bytes, &bits, &seconds), c.rc);
    // After a failure the outputs are not compared; the zeros in those rows merely fill the table.
    if (c.rc == 0) {
      EXPECT_EQ(rate, c.rate);
      EXPECT_EQ(bytes, c.dataBytes);
    }
  }
}

TEST_F(WaveIOTest, OpenWaveFileStopsAtTheData) {
  vxtest::WavSpec spec;
  spec.chunksBefore = {{"LIST", "INFO"}};
  vxtest::WriteWav(m_temp / "o.wav", spec, vxtest::Noise(0.1, 100));
  std::unique_ptr<wave::RiffFile> handle;
  wave::MMCKINFO riff, data;
  WAVEFORMATEX f;
  ASSERT_EQ(CWaveIO::OpenWaveFile(Path("o.wav"), &riff, handle, &data, &f), 0);
  // 100 mono samples of 16 bits are 200 bytes; the LIST chunk placed before the data must not be
  // counted.
  EXPECT_EQ(data.cksize, 200u);
  EXPECT_EQ(handle->Tell(), data.dwDataOffset);
  EXPECT_EQ(f.cbSize, 18);
  uint8_t area[50];
  // The handle already stands at the sample data, yet the fmt body must arrive in area, so this
  // call has to find its way from the RIFF chunk again. The first two bytes are the format tag, 1
  // for PCM.
  ASSERT_EQ(CWaveIO::DescendToData(handle, &data, area, sizeof area, &riff), 0);
  EXPECT_EQ(wave::GetLe16(area), 1);
  CWaveIO::CloseWaveFile(handle);
  // Closing empties the caller's pointer, so the same variable can serve the next open.
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(CWaveIO::OpenWaveFile(Path("none.wav"), &riff, handle, &data, &f), 103);
  CWaveIO transport;
  EXPECT_EQ(transport.GetState(), kTransportStopped);
  EXPECT_EQ(transport.m_nVoxTripLevel, 9999999);
  EXPECT_EQ(CWaveIO::GetFormatTagName(49), "GSM 610");
}

TEST_F(WaveIOTest, OpenWaveFileNamesFloatInsideExtensibleAndCountsWholeBytes) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.kind = vxtest::SampleKind::Float;
  spec.bitsPerSample = 32;
  spec.extensible = true;
  vxtest::WriteWav(m_temp / "xf.wav", spec, vxtest::Noise(0.1, 100, 2));
  std::unique_ptr<wave::RiffFile> handle;
  wave::MMCKINFO riff, data;
  WAVEFORMATEX f;
  ASSERT_EQ(CWaveIO::OpenWaveFile(Path("xf.wav"), &riff, handle, &data, &f), 0);
  // The file's own tag is the extensible one; callers get the sub-format in its place and need no
  // case for extensible files.
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
  CWaveIO::CloseWaveFile(handle);

  // A 20-bit file stores three bytes per sample: the byte rate follows them.
  vxtest::WavSpec twenty;
  twenty.bitsPerSample = 20;
  vxtest::WriteWav(m_temp / "t20.wav", twenty, vxtest::Noise(0.1, 100));
  ASSERT_EQ(CWaveIO::OpenWaveFile(Path("t20.wav"), &riff, handle, &data, &f), 0);
  // Rounding up to whole bytes gives 44100 * 3 = 132300; computing from 20 bits directly would
  // give 110250.
  EXPECT_EQ(f.nAvgBytesPerSec, 44100u * 3);
  CWaveIO::CloseWaveFile(handle);

  // An extensible header with a sub-format that is neither integer nor float is refused.
  std::string bytes = vxtest::ReadBytes(m_temp / "xf.wav");
  // The sub-format follows 16 basic bytes, a 2-byte extra size, 2 bytes of valid bits and a 4-byte
  // channel mask, which makes 24. One byte changes, so the rest of the header stays valid.
  bytes[20 + 24] = 0x55;  // sub-format tag inside the fmt body (fmt body starts at offset 20)
  vxtest::WriteBytes(m_temp / "odd.wav", bytes);
  EXPECT_EQ(CWaveIO::OpenWaveFile(Path("odd.wav"), &riff, handle, &data, &f), 104);
}

}  // namespace
