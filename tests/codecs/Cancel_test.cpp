// Cancel pressed while a conversion or a save runs: the run fails, what it created is removed, and
// an existing file of the name it was given stays byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "CodecFilesSupport.h"
#include "codecs/AiffToWave.h"
#include "codecs/FlacWaveIO.h"
#include "codecs/Mp3FileIO.h"
#include "codecs/OggWaveIO.h"
#include "codecs/WmaFiles.h"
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

// Runs every listed codec conversion and save through one parameterized test body, each described
// by a table row that pairs a source-making command line with a call to the codec function. The
// body writes a WAV, has the outside tool turn it into the source format where a tool is named,
// and installs a pump handler that raises the global g_Abort while the codec function is working.
// The outcome is judged by the return code, the folder's files before and after, and the message
// boxes counted.
struct CancelCase {
  const char* name;
  // Must not be null, because the test reads tool[0]; when that is the terminator, the generated
  // WAV itself is the source.
  const char* tool;  // the reference tool that makes the source
  std::vector<std::string> (*make)(const std::string& wav, const std::string& out);
  // Appended straight to the stem "source", so it carries its own dot and may hold more than an
  // extension: "_ima.wav" gives source_ima.wav.
  const char* sourceExtension;
  const char* outputExtension;
  // Runs the conversion or save of `source` to `output`; its result.
  std::function<int(const std::string& source, std::string& output)> run;
};

std::vector<std::string> ViaFlac(const std::string& wav, const std::string& out) {
  return {"flac", "-s", "-f", "-o", out, wav};
}
std::vector<std::string> ViaOggenc(const std::string& wav, const std::string& out) {
  return {"oggenc", "-Q", "-o", out, wav};
}
std::vector<std::string> ViaLame(const std::string& wav, const std::string& out) {
  return {"lame", "--quiet", "-b", "128", wav, out};
}
std::vector<std::string> ViaSox(const std::string& wav, const std::string& out) { return {"sox", wav, out}; }
std::vector<std::string> ViaSoxIma(const std::string& wav, const std::string& out) {
  return {"sox", wav, "-e", "ima-adpcm", out};
}
std::vector<std::string> ViaFfmpegWma(const std::string& wav, const std::string& out) {
  return {"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "wmav2", out};
}
std::vector<std::string> Same(const std::string&, const std::string&) { return {}; }

class CancelTest : public vxtest::VxTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CancelLeavesNothingAndKeepsTheExistingFile) {
  const CancelCase& c = GetParam();
  if (c.tool[0] && !vxtest::HaveTool(c.tool)) GTEST_SKIP() << c.tool << " not installed";
  // Three seconds of stereo: several blocks, so the run is inside its loop when Cancel arrives.
  const fs::path wav = m_temp / "tone.wav";
  vxtest::WavSpec spec;
  spec.channels = 2;
  vxtest::WriteWav(wav, spec, vxtest::Tone(440.0, 0.5, 44100, 3 * 44100, 2));
  fs::path source = wav;
  if (c.tool[0]) {
    source = m_temp / (std::string("source") + c.sourceExtension);
    ASSERT_EQ(RunTool(c.make(wav.string(), source.string())), 0);
  }
  const fs::path existing = m_temp / (std::string("out") + c.outputExtension);
  vxtest::WriteBytes(existing, "the user's file");
  // Taken after the source and the existing output are in place, so any file the run adds or
  // removes makes the later comparison differ.
  const auto before = FilesIn(m_temp.path());

  int pumps = 0;
  // The flag is raised from inside the pump, not before the call, so the cancel arrives while the
  // function is running.
  auto previous = platform::SetPumpHandler([&] {
    ++pumps;
    g_Abort = 1;  // the progress dialog's Cancel
  });
  // A copy, since run takes the name by non-const reference and could change it; the checks below
  // use the untouched path.
  std::string output = existing.string();
  const int rc = c.run(source.string(), output);
  // The handler holds a reference to the local pumps, so it must not stay installed once this body
  // returns.
  platform::SetPumpHandler(previous);

  EXPECT_NE(rc, 0);
  // Without a pump the handler never raised g_Abort, and a nonzero result would only show some
  // other failure.
  EXPECT_GE(pumps, 1);
  EXPECT_EQ(FilesIn(m_temp.path()), before);
  EXPECT_EQ(ReadBytes(existing), "the user's file");
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();  // Cancel is not an error to report
}

// Built on first use and shared by the decoding cases that run in the same process.
CWaveBuffer& Work() {
  static CWaveBuffer work(4096, 4096);
  return work;
}

// The lambdas hide the differing argument orders of the codec functions. The last one turns each
// case's name into the test's suffix, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryConversionAndSave, CancelTest,
    ::testing::Values(
        CancelCase{"flac_to_wav", "flac", ViaFlac, ".flac", ".wav",
                   [](const std::string& s, std::string& o) { return ConvertFlacToWave(o, &Work(), s, 0); }},
        CancelCase{"ogg_to_wav", "oggenc", ViaOggenc, ".ogg", ".wav",
                   [](const std::string& s, std::string& o) { return ConvertOggToWave(&Work(), o, s, 0); }},
        CancelCase{"mp3_to_wav", "lame", ViaLame, ".mp3", ".wav",
                   [](const std::string& s, std::string& o) { return ConvertMp3ToWave(o, &Work(), s, 0); }},
        CancelCase{"aiff_to_wav", "sox", ViaSox, ".aiff", ".wav",
                   [](const std::string& s, std::string& o) { return ConvertAiffToWave(&Work(), o, s, 0); }},
        CancelCase{"wma_to_wav", "ffmpeg", ViaFfmpegWma, ".wma", ".wav",
                   [](const std::string& s, std::string& o) { return ConvertWmaToWave(o, &Work(), s, 0); }},
        CancelCase{"adpcm_to_pcm", "sox", ViaSoxIma, "_ima.wav", ".wav",
                   [](const std::string& s, std::string& o) { return DecompressWaveFile(o, &Work(), s); }},
        CancelCase{"encode_flac", "", Same, "", ".flac",
                   [](const std::string& s, std::string& o) { return EncodeFlacFile(nullptr, s, o, 5); }},
        CancelCase{
            "encode_ogg", "", Same, "", ".ogg",
            [](const std::string& s, std::string& o) { return EncodeOggFile(nullptr, nullptr, s, o, 0, 0, 4.0); }}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace
