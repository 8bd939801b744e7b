// Every layout sox and ffmpeg write, taken through a filter run and through a Broadcast Wave copy:
// the results must open in sox, ffprobe and our own reader with the source's format and samples,
// and the copy must keep the source's other chunks.
#include <gtest/gtest.h>

#include "WaveTestUtil.h"
#include "filters/framework/HeadlessRun.h"
#include "support/TestWav.h"
#include "wave/BW32WaveIO.h"
#include "wave/Riff.h"

namespace {

// One row of the parameter table. The name becomes part of the test's name, so it must be unique
// and use only letters, digits and underscores; codec must match ffprobe's codec_name exactly.
struct Layout {
  const char* name;
  std::vector<std::string> make;  // argv writing the source into "{}"; the marker is replaced
  const char* codec;              // what ffprobe calls it
};

// GoogleTest prints a parameter through this operator; without it a failure would show the struct
// as raw bytes.
std::ostream& operator<<(std::ostream& os, const Layout& l) { return os << l.name; }

// Two different tones give a stereo file unlike channels, so swapped channels would show up in the
// sample comparison.
const std::vector<std::string> kSoxTone = {"synth", "0.05", "sine", "440", "sine", "1234", "gain", "-1"};

// Order matters to sox: the format and comment options must precede the output marker they apply
// to, and the effects must follow it.
std::vector<std::string> Sox(std::vector<std::string> format, const char* rate = "44100", const char* channels = "2") {
  std::vector<std::string> argv{"sox", "-n", "-r", rate, "-c", channels};
  argv.insert(argv.end(), format.begin(), format.end());
  argv.push_back("--comment");
  argv.push_back("kept comment");
  argv.push_back("{}");
  argv.insert(argv.end(), kSoxTone.begin(), kSoxTone.end());
  return argv;
}

// The rate is set in the generated tone itself, so the source needs no resampling. The title holds
// the word "kept", which the test later looks for in the copy.
std::vector<std::string> Ffmpeg(const char* codec, const char* rate = "44100", const char* channels = "2") {
  return {"ffmpeg",    "-v",
          "error",     "-y",
          "-f",        "lavfi",
          "-i",        std::string("sine=frequency=440:duration=0.05:sample_rate=") + rate,
          "-ac",       channels,
          "-c:a",      codec,
          "-metadata", "title=kept title",
          "{}"};
}

class WrittenFilesOpenTest : public vxtest::VxTest, public ::testing::WithParamInterface<Layout> {
 protected:
  // A skip raised here keeps the test body from running, so the body can assume all three tools
  // exist.
  void SetUp() override {
    VxTest::SetUp();
    if (!vxtest::HaveTool("sox") || !vxtest::HaveTool("ffprobe") || !vxtest::HaveTool("ffmpeg"))
      GTEST_SKIP() << "sox, ffmpeg or ffprobe not installed";
  }
  std::string Path(const std::string& name) { return (m_temp / name).string(); }

  // Returns one comma-separated line of values; p=0 drops the section name that ffprobe would put
  // in front.
  static std::string Probe(const std::string& path, const std::string& entries) {
    return wavetest::ToolOutput(
        {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", entries, "-of", "csv=p=0", path});
  }
  // Tags take one line each, so this needs the whole output, where Probe keeps just the last line.
  static std::string Tags(const std::string& path) {
    return wavetest::ToolText({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
  }
  // The format as sox reports it: encoding, bits, rate, channels, samples.
  static std::string SoxFormat(const std::string& path) {
    // A 0.05 second 16-bit stereo file at 44100 Hz ends in "|16|44100|2|2205|", so comparing two
    // of these strings also compares their length in samples.
    std::string s;
    for (const char* what : {"-e", "-b", "-r", "-c", "-s"}) s += wavetest::ToolOutput({"sox", "--i", what, path}) + "|";
    return s;
  }
  static void AppendInfoList(const std::string& path) {
    std::string bytes = vxtest::ReadBytes(path);
    const std::string title = "kept title";
    // The stored size counts the closing zero but no padding: "kept title" is 10 characters, so
    // the size is 11. The list body is then 8 + 4 + 11 = 23 bytes and gets one pad byte.
    std::string info = "INFOINAM" + vxtest::Le32(static_cast<uint32_t>(title.size() + 1)) + title + '\0';
    if (info.size() & 1) info += '\0';
    // Chunks start on even offsets, so an odd file end needs a filler byte before LIST.
    if (bytes.size() & 1) bytes += '\0';
    bytes += "LIST" + vxtest::Le32(static_cast<uint32_t>(info.size())) + info;
    // The RIFF size at offset 4 covers all but the first eight bytes. Without this update a reader
    // may stop before the new list.
    bytes.replace(4, 4, vxtest::Le32(static_cast<uint32_t>(bytes.size() - 8)));
    vxtest::WriteBytes(path, bytes);
  }
  // The fmt chunk is 16 bytes with a plain tag or 40 with the extensible one.
  static void ExpectWellFormedFmt(const std::string& path) {
    const std::string bytes = vxtest::ReadBytes(path);
    const size_t at = bytes.find("fmt ");
    // A failed ASSERT leaves this helper alone; the calling test goes on with its other checks.
    ASSERT_NE(at, std::string::npos);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    // The chunk's size follows its four-character id, and the body, which opens with the format
    // tag, starts at offset 8.
    const uint32_t size = wave::GetLe32(p + 4);
    const uint16_t tag = wave::GetLe16(p + 8);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
      EXPECT_EQ(size, 40u);
      const uint16_t sub = CBW32WaveIO::ExtensibleSubFormat(p + 8, size);
      EXPECT_TRUE(sub == WAVE_FORMAT_PCM || sub == WAVE_FORMAT_IEEE_FLOAT) << sub;
    } else {
      EXPECT_TRUE(tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT) << tag;
    }
  }
};

TEST_P(WrittenFilesOpenTest, FilterOutputAndBextCopyOpenEverywhere) {
  const Layout& layout = GetParam();
  const std::string source = Path("source.wav");
  std::vector<std::string> argv = layout.make;
  for (auto& a : argv)
    if (a == "{}") a = source;
  ASSERT_EQ(vxtest::RunTool(argv), 0);
  // sox writes no INFO list: give its files one after the data, where a copy must keep it too.
  if (argv[0] == "sox") AppendInfoList(source);
  // Taken after the INFO list is added, so it is the exact content AddBextChunk must leave
  // untouched.
  const std::string sourceBytes = vxtest::ReadBytes(source);
  const std::string soxFormat = SoxFormat(source);
  int rc = -1;
  const auto samples = wavetest::ReadInternal(source, &rc);
  ASSERT_EQ(rc, 0);
  // Guards the comparisons below, which would pass on empty files. The shortest layouts hold 2205
  // stereo frames, or 4410 samples.
  ASSERT_GT(samples.size(), 1000u);
  const std::string sourceTags = Tags(source);
  // If the source carried no tag, finding none in the copy would say nothing about the copying.
  ASSERT_TRUE(sourceTags.find("kept") != std::string::npos) << sourceTags;

  const std::string filtered = Path("filtered.wav");
  // With an empty filter list the run just reads and writes, so any difference comes from the
  // conversion and not from an effect.
  ASSERT_EQ(RunFiltersOverWav({}, source, filtered), kRunDone);

  CBW32WaveIO writer;
  writer.SetBroadcastWave(true);
  writer.GetBext().SetDefaults();
  writer.GetBext().SetFields("copy test", "Vexor", "", "2024-05-06", "07-08-09");
  ASSERT_EQ(writer.AddBextChunk(source), 0);
  const std::string copy = writer.GetBextCopyName();
  ASSERT_FALSE(copy.empty());
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole
  // files.
  EXPECT_TRUE(vxtest::ReadBytes(source) == sourceBytes) << "the source changed";

  for (const std::string& out : {filtered, copy}) {
    SCOPED_TRACE(out);
    ExpectWellFormedFmt(out);
    EXPECT_EQ(SoxFormat(out), soxFormat);
    EXPECT_EQ(Probe(out, "stream=codec_name,sample_rate,channels"),
              Probe(source, "stream=codec_name,sample_rate,channels"));
    EXPECT_EQ(Probe(out, "stream=codec_name"), layout.codec);
    EXPECT_EQ(wavetest::SoxS32(out).size(), samples.size());
    auto ours = wavetest::ReadInternal(out, &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(ours.size(), samples.size());
    // Float samples pass through the 24-bit internal scale in a filter run: one step either way.
    const int tolerance = out == filtered && layout.codec == std::string("pcm_f32le") ? 1 : 0;
    int worst = 0;
    // Keeps the largest difference, so a bad file gives one failure instead of one for each
    // sample.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - samples[i]));
    EXPECT_LE(worst, tolerance);
  }
  // The copy keeps the source's INFO list and carries the new bext.
  const std::string copyTags = Tags(copy);
  EXPECT_NE(copyTags.find("kept"), std::string::npos) << copyTags;
  // ffprobe reports the bext description as the comment tag, so this text proves the first
  // argument of SetFields reached the file.
  EXPECT_NE(copyTags.find("TAG:comment=copy test"), std::string::npos) << copyTags;
}

// The rows vary width, rate, channel count and plain or extensible header. The codec text
// "pcm_f32le" also selects the tolerance in the test, so a float row must spell it exactly so.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WrittenFilesOpenTest,
    ::testing::Values(Layout{"sox_u8", Sox({"-b", "8", "-e", "unsigned-integer", "-t", "wav"}), "pcm_u8"},
                      Layout{"sox_s16", Sox({"-b", "16", "-e", "signed-integer", "-t", "wav"}), "pcm_s16le"},
                      Layout{"sox_s24_extensible", Sox({"-b", "24", "-e", "signed-integer", "-t", "wav"}), "pcm_s24le"},
                      Layout{"sox_s24_mono_96k", Sox({"-b", "24", "-e", "signed-integer", "-t", "wav"}, "96000", "1"),
                             "pcm_s24le"},
                      Layout{"sox_s24_plain", Sox({"-b", "24", "-e", "signed-integer", "-t", "wavpcm"}), "pcm_s24le"},
                      Layout{"sox_s32_extensible", Sox({"-b", "32", "-e", "signed-integer", "-t", "wav"}), "pcm_s32le"},
                      Layout{"sox_s32_plain", Sox({"-b", "32", "-e", "signed-integer", "-t", "wavpcm"}), "pcm_s32le"},
                      Layout{"sox_f32", Sox({"-b", "32", "-e", "floating-point", "-t", "wav"}), "pcm_f32le"},
                      Layout{"ffmpeg_u8", Ffmpeg("pcm_u8"), "pcm_u8"},
                      Layout{"ffmpeg_s16", Ffmpeg("pcm_s16le"), "pcm_s16le"},
                      Layout{"ffmpeg_s16_96k", Ffmpeg("pcm_s16le", "96000"), "pcm_s16le"},
                      Layout{"ffmpeg_s24", Ffmpeg("pcm_s24le"), "pcm_s24le"},
                      Layout{"ffmpeg_s24_mono_192k", Ffmpeg("pcm_s24le", "192000", "1"), "pcm_s24le"},
                      Layout{"ffmpeg_s32", Ffmpeg("pcm_s32le"), "pcm_s32le"},
                      Layout{"ffmpeg_f32_extensible", Ffmpeg("pcm_f32le"), "pcm_f32le"}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
