// AIFF and text exports of wave files: samples exact against sox, the long-file question, and
// failures that keep an existing output.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "CodecFilesSupport.h"
#include "codecs/AiffToWave.h"
#include "codecs/TextExport.h"
#include "dsp/RateConverter.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

using namespace codectest;
using vxtest::ReadBytes;
using vxtest::RunTool;

namespace {

// Exports generated wave files through an open CWaveBuffer and compares the result with the source
// bytes or with exact text. Wav() makes the source, the test opens it in the buffer, and the
// exporter reads from that buffer, so the open has to succeed first. Failure cases plant an old
// file at the target and check that its bytes and the folder contents survive.
class WaveExportTest : public vxtest::VxTest {
 protected:
  fs::path Wav(const std::string& name, int channels, int bits, int frames, bool isFloat = false) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    if (isFloat) spec.kind = vxtest::SampleKind::Float;
    const fs::path wav = m_temp / name;
    auto samples = vxtest::Tone(300.0, 0.7, 44100, frames, channels);
    const auto noise = vxtest::Noise(0.2, frames, channels, 5);
    // Noise is added so that samples vary beyond a smooth tone and a lost or swapped byte shows in
    // an exact comparison. The levels 0.7 and 0.2 add up to at most 0.9, which leaves room below
    // full scale.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] += noise[i];
    vxtest::WriteWav(wav, spec, samples);
    return wav;
  }
  std::vector<std::string> Files() { return FilesBesideSettings(m_temp.path()); }
};

// The AIFF writer and the sample-rate converter both use libsox, whose set-up aborts the program
// when it runs a second time: an AIFF saved, then a file resampled (or the other way round), in one
// session.
TEST_F(WaveExportTest, AnAiffSaveAndARateConversionWorkInOneSession) {
  const fs::path wav = Wav("a.wav", 2, 16, 4410);
  CWaveBuffer source(4096, 4096);
  ASSERT_EQ(source.Open(wav.string(), true), 0);
  ASSERT_EQ(ConvertWaveToAiff((m_temp / "a.aiff").string(), &source), 0);
  RateConverter converter;
  ASSERT_TRUE(converter.Start(44100, 48000, 2));
  const std::vector<int32_t> tone(4410, 1 << 20);
  std::vector<int32_t> out;
  ASSERT_TRUE(converter.Flow(tone.data(), tone.size(), out));
  // Flow alone may hold back samples inside the resampler's filter; Drain fetches them, and only
  // then is the count complete.
  ASSERT_TRUE(converter.Drain(out));
  // 4410 values times 48000/44100 make 4800; the filter may round the end by up to two.
  EXPECT_NEAR(static_cast<double>(out.size()), 4800.0, 2.0);
}

TEST_F(WaveExportTest, AiffHoldsTheSourceSamplesExactly) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  struct Case {
    int channels, bits;
    const char* encoding;
    int soxBits;
  };
  // WAV keeps 8-bit samples unsigned and wider ones signed, so sox has to be told the matching
  // encoding for the raw bytes to be comparable.
  for (const Case& c :
       {Case{1, 8, "unsigned", 8}, Case{2, 16, "signed", 16}, Case{2, 24, "signed", 24}, Case{1, 32, "signed", 32}}) {
    SCOPED_TRACE(std::to_string(c.channels) + "x" + std::to_string(c.bits));
    const std::string stem = "s" + std::to_string(c.bits);
    const fs::path wav = Wav(stem + ".wav", c.channels, c.bits, 30000);
    const fs::path aiff = m_temp / (stem + ".aiff");
    CWaveBuffer source(4096, 4096);
    ASSERT_EQ(source.Open(wav.string(), true), 0);
    ASSERT_EQ(ConvertWaveToAiff(aiff.string(), &source), 0);
    std::string info;
    RunTool({"soxi", aiff.string()}, &info);
    EXPECT_NE(info.find("Precision      : " + std::to_string(c.soxBits) + "-bit"), std::string::npos) << info;
    const fs::path raw = m_temp / (stem + ".raw");
    // AIFF stores samples high byte first and WAV low byte first; -L makes sox write them in WAV
    // order.
    ASSERT_EQ(RunTool({"sox", aiff.string(), "-t", "raw", "-e", c.encoding, "-b", std::to_string(c.soxBits), "-L",
                       raw.string()}),
              0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print up to 180,000 bytes of binary
    // data.
    EXPECT_TRUE(ReadBytes(raw) == WavData(wav));
  }
  // 32-bit float: written as true 32-bit integers.
  const fs::path f32 = Wav("f.wav", 2, 32, 1000, true);
  CWaveBuffer source(4096, 4096);
  ASSERT_EQ(source.Open(f32.string(), true), 0);
  ASSERT_EQ(ConvertWaveToAiff((m_temp / "f.aiff").string(), &source), 0);
  std::string info;
  RunTool({"soxi", (m_temp / "f.aiff").string()}, &info);
  EXPECT_NE(info.find("Precision      : 32-bit"), std::string::npos) << info;
  EXPECT_NE(info.find("1000 samples"), std::string::npos) << info;
}

TEST_F(WaveExportTest, AiffFailuresKeepTheExistingFile) {
  const fs::path wav = Wav("long.wav", 2, 16, 44100 * 3);
  const fs::path aiff = m_temp / "old.aiff";
  vxtest::WriteBytes(aiff, "the user's file");
  CWaveBuffer source(4096, 4096);
  ASSERT_EQ(source.Open(wav.string(), true), 0);
  // The lambda turns the exporter's -1 into 0 and anything else into 1, so 0 here means that the
  // export failed as expected. The full output would need 529,200 bytes of samples against a limit
  // of 100000.
  EXPECT_EQ(RunWithFileLimit(100000, [&] { return ConvertWaveToAiff(aiff.string(), &source) == -1 ? 0 : 1; }), 0);
  EXPECT_EQ(ReadBytes(aiff), "the user's file");
  // Raises the abort flag from the message pump, as a user cancelling in mid-export would; the old
  // handler returns right after.
  auto previous = platform::SetPumpHandler([] { g_Abort = 1; });
  EXPECT_EQ(ConvertWaveToAiff(aiff.string(), &source), -1);
  platform::SetPumpHandler(previous);
  EXPECT_EQ(ReadBytes(aiff), "the user's file");
  EXPECT_EQ(Files(), (std::vector<std::string>{"long.wav", "old.aiff"}));
}

TEST_F(WaveExportTest, TextHasOneLinePerFrameAndAsksAboveAThousandSamples) {
  // A locale with a decimal comma must not change the file.
  const char* oldLocale = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because the next setlocale call may overwrite the text that the returned pointer
  // refers to.
  const std::string saved = oldLocale ? oldLocale : "C";
  // If this locale is not installed, the call changes nothing and the test runs in the current
  // one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  vxtest::WavSpec spec;
  spec.channels = 1;
  spec.bitsPerSample = 24;
  const fs::path mono = m_temp / "m.wav";
  std::vector<int32_t> values(1000, 0);
  // Values are divided by 8388608 and printed with six significant digits: 8388607 gives
  // 0.99999988, which rounds to "1", and 256 gives 3.05176e-05.
  values[0] = 8388607;
  values[1] = -8388608;
  values[2] = 4194304;
  values[3] = 256;  // the 16-bit LSB: 2^-15
  vxtest::WriteWav(mono, spec, values);
  CWaveBuffer source(4096, 4096);
  ASSERT_EQ(source.Open(mono.string(), true), 0);
  const fs::path text = m_temp / "m.txt";
  ASSERT_EQ(ExportSamplesAsText(text.string(), &source), 0);
  EXPECT_EQ(m_boxes.Count(), 0u);  // 1000 samples: no question
  std::istringstream lines(ReadBytes(text));
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got[0], "1");
  EXPECT_EQ(got[1], "-1");
  EXPECT_EQ(got[2], "0.5");
  EXPECT_EQ(got[3], "3.05176e-05");
  EXPECT_EQ(got[4], "0");

  values.push_back(0);  // 1001 samples ask; No leaves nothing
  vxtest::WriteWav(mono, spec, values);
  // The file was rewritten with one more sample, so the buffer has to open it again to see 1001.
  ASSERT_EQ(source.Open(mono.string(), true), 0);
  // The answer is queued before the export, which asks its question during the call. No makes it
  // return 1, distinct from the 0 of success.
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(ExportSamplesAsText((m_temp / "no.txt").string(), &source), 1);
  EXPECT_NE(m_boxes.LastText().find("larger than 1000 lines"), std::string::npos);
  EXPECT_FALSE(fs::exists(m_temp / "no.txt"));

  const fs::path stereo = Wav("s.wav", 2, 24, 3000);
  ASSERT_EQ(source.Open(stereo.string(), true), 0);
  m_boxes.Answer({platform::IDYES});
  ASSERT_EQ(ExportSamplesAsText((m_temp / "s.txt").string(), &source), 0);
  const std::string all = ReadBytes(m_temp / "s.txt");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3000);
  // Exactly one comma for each stereo frame, between its two values; a decimal comma from the
  // locale would raise the count.
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 3000);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
