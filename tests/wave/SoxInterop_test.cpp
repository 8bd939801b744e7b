// Real tools judge the reader and writer: files sox writes read sample-exact against sox's own
// values, and files we write are read by sox and ffprobe with the right format.
#include <gtest/gtest.h>

#include <cstdlib>

#include "WaveTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveBuffer.h"

namespace {

// Skipping in SetUp keeps the test body from running, so the tests here may start sox and ffprobe
// without looking for them first. ffmpeg is not part of that check, which is why the one block
// that needs it asks for it separately.
class SoxInteropTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    if (!vxtest::HaveTool("sox") || !vxtest::HaveTool("ffprobe")) GTEST_SKIP() << "sox or ffprobe not installed";
  }
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
};

// For each format, sox synthesizes a short tone into a file, and that file is then decoded twice:
// by sox through SoxS32 and by our reader through ReadInternal. Comparing two decodings of one
// file means that the tone and its dither need not be known here.
TEST_F(SoxInteropTest, ReadsEveryFormatSoxWritesSampleExact) {
  struct Case {
    const char* name;
    std::vector<std::string> format;  // sox output options
    int channels;
    int tolerance;  // float: sox scales by 2^31 and rounds, we by 8388607 and truncate
  } cases[] = {
      {"u8", {"-b", "8", "-e", "unsigned-integer", "-t", "wav"}, 1, 0},
      {"s16", {"-b", "16", "-e", "signed-integer", "-t", "wav"}, 2, 0},
      {"s24 extensible", {"-b", "24", "-e", "signed-integer", "-t", "wav"}, 2, 0},
      {"s24 plain", {"-b", "24", "-e", "signed-integer", "-t", "wavpcm"}, 1, 0},
      {"s32 extensible", {"-b", "32", "-e", "signed-integer", "-t", "wav"}, 2, 0},
      {"s32 plain", {"-b", "32", "-e", "signed-integer", "-t", "wavpcm"}, 2, 0},
      {"f32", {"-b", "32", "-e", "floating-point", "-t", "wav"}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("sox.wav");
    std::vector<std::string> argv{"sox", "-n", "-r", "44100", "-c", std::to_string(c.channels)};
    argv.insert(argv.end(), c.format.begin(), c.format.end());
    argv.insert(argv.end(), {path, "synth", "0.05", "sine", "440", "sine", "1234", "gain", "-1", "dither", "-s"});
    ASSERT_EQ(vxtest::RunTool(argv), 0);
    auto reference = wavetest::SoxS32(path);
    int rc = -1;
    auto ours = wavetest::ReadInternal(path, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(ours.size(), reference.size());
    // Guards against two empty results comparing equal. A tone of 0.05 s at 44100 Hz has 2205
    // frames, so even the mono cases exceed 1000 values.
    ASSERT_GT(ours.size(), 1000u);
    int worst = 0;
    // The reference is on a 32-bit scale and ours on a 24-bit one, so the reference drops its low
    // 8 bits first. A 16-bit sample of 1 is 65536 in the reference and 256 in ours.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - (reference[i] >> 8)));
    EXPECT_LE(worst, c.tolerance);
  }
  // sox writes float as plain tag 3 for one or two channels; ffmpeg writes it extensible.
  if (vxtest::HaveTool("ffmpeg")) {
    SCOPED_TRACE("f32 extensible");
    const std::string path = Path("ffmpeg.wav");
    ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.05",
                               "-ac", "2", "-c:a", "pcm_f32le", path}),
              0);
    // Byte 20 follows the 12-byte RIFF header and the 8-byte header of the fmt chunk, so it holds
    // the format tag. Without this check the block could pass on a plain float file and no longer
    // cover the extensible layout.
    ASSERT_EQ(vxtest::ReadBytes(path).substr(20, 2), vxtest::Le16(0xFFFE));
    auto reference = wavetest::SoxS32(path);
    int rc = -1;
    auto ours = wavetest::ReadInternal(path, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(ours.size(), reference.size());
    ASSERT_GT(ours.size(), 1000u);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - (reference[i] >> 8)));
    EXPECT_LE(worst, 2);
  }
}

// Writes one tone in five formats through the buffered writer, then checks the header as sox and
// ffprobe describe it and the samples as sox decodes them.
TEST_F(SoxInteropTest, FilesWeWriteAreReadByPeers) {
  struct Case {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    const char* soxEncoding;
    const char* codec;
  } cases[] = {
      {"8-bit", 1, 8, "Unsigned Integer PCM", "pcm_u8"},    {"16-bit", 1, 16, "Signed Integer PCM", "pcm_s16le"},
      {"24-bit", 1, 24, "Signed Integer PCM", "pcm_s24le"}, {"32-bit", 1, 32, "Signed Integer PCM", "pcm_s32le"},
      {"float", 3, 32, "Floating Point PCM", "pcm_f32le"},
  };
  const auto samples = vxtest::Tone(997, 0.7, 48000, 4800, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tag is part of the name because 32-bit PCM and float share a word length: they become
    // ours_32_1.wav and ours_32_3.wav.
    const std::string path = Path(std::string("ours_") + std::to_string(c.bits) + "_" + std::to_string(c.tag) + ".wav");
    CWaveBuffer out(4096, 4096);
    ASSERT_EQ(out.Create(MakeWaveFormat(c.tag, 2, 48000, c.bits), path, 1, false), 0);
    out.m_nOpenMode = WAVEBUF_WRITE;
    ASSERT_EQ(out.BeginBufferedWrite(), 0);
    // WriteSample returns 0 for a failed write, so any other value counts as success here.
    for (int32_t s : samples) ASSERT_NE(out.WriteSample(s), 0);
    ASSERT_EQ(out.EndBufferedWrite(MMIO_DIRTY), 0);
    out.Close();

    EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-e", path}), c.soxEncoding);
    EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-b", path}), std::to_string(c.bits));
    EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-r", path}), "48000");
    // sox counts frames here, not single samples: the stereo tone holds 9600 values but 4800 per
    // channel.
    EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-s", path}), "4800");
    EXPECT_EQ(wavetest::ToolOutput({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                    "stream=codec_name,channels", "-of", "csv=p=0", path}),
              std::string(c.codec) + ",2");
    // sox's samples equal ours after the word-length conversion.
    auto reference = wavetest::SoxS32(path);
    ASSERT_EQ(reference.size(), samples.size());
    // The number of low bits that the file format cannot hold: 16 for 8-bit, 8 for 16-bit, and 0
    // for 24-bit, 32-bit and float.
    const int shift = c.tag == 3 ? 0 : 24 - std::min<int>(c.bits, 24);
    // The step is odd, so in interleaved stereo the checked samples alternate between left and
    // right.
    for (size_t i = 0; i < samples.size(); i += 97) {
      // Shifting down and up again clears the lost bits and rounds towards minus infinity, as the
      // writer does. At 16 bits, 300 becomes 256 and -1 becomes -256.
      const int32_t expected = samples[i] >> shift << shift;
      EXPECT_NEAR(reference[i] >> 8, expected, c.tag == 3 ? 2 : 0) << i;
    }
  }
}

TEST_F(SoxInteropTest, BroadcastWaveFieldsReachFfprobe) {
  const std::string path = Path("bwf.wav");
  CWaveBuffer out(4096, 4096);
  ASSERT_EQ(out.Create(MakeWaveFormat(1, 1, 44100, 16), path, 1, true), 0);
  BextChunk* bext = out.GetBext();
  ASSERT_NE(bext, nullptr);
  bext->SetFields("Interview 3", "Vexor", "USVXP0123456789AB2024-05-06abcde", "2024-05-06", "07-08-09");
  // 441000 samples are ten seconds at 44100 Hz; ffprobe must report this same count as
  // time_reference below.
  bext->SetTimeReference(441000, 0);
  out.AddCodingHistory("Vexor");
  // The chunk is written when the file is created; rewrite it after the edits above.
  out.m_nOpenMode = WAVEBUF_WRITE;
  ASSERT_EQ(out.BeginBufferedWrite(), 0);
  for (int i = 0; i < 441; ++i) out.WriteSample(i * 1000);
  ASSERT_EQ(out.EndBufferedWrite(MMIO_DIRTY), 0);
  out.Close();
  // Runs after Close, on the finished file, and replaces the chunk from the edited fields. The
  // frame count at the end of the test shows that the audio survived this.
  ASSERT_EQ(out.GetFileIO()->UpdateHeader(path, nullptr), 0);

  std::string tags =
      wavetest::ToolText({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
  EXPECT_NE(tags.find("TAG:comment=Interview 3"), std::string::npos) << tags;
  EXPECT_NE(tags.find("TAG:encoded_by=Vexor"), std::string::npos) << tags;
  EXPECT_NE(tags.find("TAG:date=2024-05-06"), std::string::npos) << tags;
  EXPECT_NE(tags.find("TAG:time_reference=441000"), std::string::npos) << tags;
  // The test passed just the text after T=. The rate, word length and channel mode in the line
  // come from the format given to Create.
  EXPECT_NE(tags.find("A=PCM,F=44100,W=16,M=Mono,T=Vexor"), std::string::npos) << tags;
  EXPECT_EQ(wavetest::ToolOutput({"sox", "--i", "-s", path}), "441");
}

}  // namespace
