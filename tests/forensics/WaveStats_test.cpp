// Waveform statistics: the figures against sox, the runs and clip rules, silence and empty input,
// and the report's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "filters/framework/FilterTypes.h"
#include "filters/framework/HeadlessRun.h"
#include "forensics/RegisterForensicFilters.h"
#include "forensics/Sha1.h"
#include "forensics/WaveStatsFilter.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using vxtest::kFullScale;

// Fixture whose Run sends samples through a real WAV file and the filter framework. It leaves the
// input's path in m_lastInput, so a test can give the same bytes to sox or to the hash, but only
// after calling Run.
class WaveStatsTest : public vxtest::VxTest {
 protected:
  // The figures come back by value, so they outlive the local filter used when the caller passes
  // none. A caller passes its own filter to have parameters set before the run.
  WaveStatsResults Run(const std::vector<int32_t>& samples, int channels, int bits = 24, int rate = 44100,
                       CWaveStatsFilter* filter = nullptr) {
    vxtest::WavSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    spec.sampleRate = rate;
    // The counter goes up before use, giving in1.wav, in2.wav and so on, so repeated runs in one
    // test keep separate inputs; out.wav has one name for all of them.
    const auto in = m_temp / ("in" + std::to_string(++m_files) + ".wav");
    vxtest::WriteWav(in, spec, samples);
    CWaveStatsFilter own;
    if (!filter) filter = &own;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and this
    // method must return one.
    EXPECT_EQ(RunFiltersOverWav({filter}, in, m_temp / "out.wav"), kRunDone);
    m_lastInput = in.string();
    return filter->Results();
  }
  int m_files = 0;
  std::string m_lastInput;
};

// sox's "stats" line value of the overall column.
double SoxStat(const std::string& text, const std::string& name) {
  // strtod skips the padding after the name and stops at the first number, which is the overall
  // column. A missing name gives NAN, which fails any EXPECT_NEAR instead of passing unnoticed.
  const size_t at = text.find(name);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + name.size(), nullptr);
}

TEST_F(WaveStatsTest, LevelsAgreeWithSoxStats) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox missing";
  for (int channels : {1, 2}) {
    for (int bits : {8, 16, 24}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bits) + " bits");
      std::vector<int32_t> s = vxtest::Tone(440, 0.4, 44100, 22050, channels);
      const std::vector<int32_t> noise = vxtest::Noise(0.2, 22050, channels, 5);
      for (size_t i = 0; i < s.size(); ++i) s[i] += noise[i];
      const WaveStatsResults r = Run(s, channels, bits);
      std::string out;
      ASSERT_EQ(vxtest::RunTool({"sox", m_lastInput, "-n", "stats"}, &out), 0);
      // The extremes are in sample units, while rms is already a fraction of full scale, so only
      // the peak is divided here.
      const double peak =
          std::max(std::abs(static_cast<double>(r.largest)), std::abs(static_cast<double>(r.smallest))) / kFullScale;
      EXPECT_NEAR(20 * std::log10(r.rms), SoxStat(out, "RMS lev dB"), 0.01);
      EXPECT_NEAR(20 * std::log10(peak), SoxStat(out, "Pk lev dB"), 0.01);
      // For stereo, sox prints a dash in the overall column of this line, so there is no figure to
      // compare.
      if (channels == 1) {
        EXPECT_NEAR(r.crest, SoxStat(out, "Crest factor"), 0.01);
      }
    }
  }
}

// Noise surrounds a planted stretch of equal values. Five in a row are enough and four are not,
// six still make one run, and 0.01 of full scale (20 log10 0.01 = -40 dB) is too loud to count.
TEST_F(WaveStatsTest, RunsOfEqualValuesAreCountedInsideTheLevelWindowAndNotAtTheStart) {
  struct Case {
    const char* name;
    double level;
    int length;
    int at;
    size_t runs;
  } cases[] = {
      {"six at -60 dBFS", 0.001, 6, 1000, 1},
      {"six at -40 dBFS", 0.01, 6, 1000, 0},
      {"five", 0.001, 5, 1000, 1},
      {"four", 0.001, 4, 1000, 0},
      {"within the first ten samples", 0.001, 6, 2, 0},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> s = vxtest::Noise(0.5, 4000, 1, 11);
    for (int i = 0; i < c.length; ++i) s[static_cast<size_t>(c.at + i)] = static_cast<int32_t>(c.level * kFullScale);
    const WaveStatsResults r = Run(s, 1);
    ASSERT_EQ(r.runPositions.size(), c.runs) << c.name;
    if (c.runs) {
      // One mono 24-bit frame is 3 bytes, so a stretch starting at 1000 is reported at 1004 * 3 =
      // 3012. The six-value case gives the same position: it marks where the run reaches five, not
      // where it ends.
      EXPECT_EQ(r.runPositions[0], int64_t{c.at + 4} * 3) << c.name;  // the fifth value, in bytes
    }
  }
}

// Samples are interleaved, even indices left and odd right: 200 is frame 100 left, 401 is frame
// 200 right, and 600 with 601 is frame 300 in both channels, which counts twice. That makes 4.
TEST_F(WaveStatsTest, ClippedSamplesCountInEachChannel) {
  std::vector<int32_t> stereo = vxtest::Silence(1000, 2);
  stereo[200] = kFullScale;   // left only
  stereo[401] = -kFullScale;  // right
  stereo[600] = stereo[601] = kFullScale;
  EXPECT_EQ(Run(stereo, 2).clipped, 4);
  std::vector<int32_t> square(4410);
  // Each half-wave lasts 50 samples and every sample sits at one of the two limits, so all 4410
  // count as clipped, and RMS equals peak, a crest factor of 1.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? kFullScale : -kFullScale;
  const WaveStatsResults r = Run(square, 1);
  EXPECT_EQ(r.clipped, 4410);
  EXPECT_NEAR(r.crest, 1.0, 1e-6);
}

TEST_F(WaveStatsTest, SilenceAndEmptyInputGiveZerosNeverNaN) {
  const WaveStatsResults silent = Run(vxtest::Silence(2000, 2), 2);
  EXPECT_EQ(silent.rms, 0);
  EXPECT_EQ(silent.crest, 0);
  EXPECT_EQ(silent.zeroCrossings, 0);
  CWaveStatsFilter empty;
  // Start followed directly by Finish leaves zero frames, the case where an average would divide
  // by zero.
  ASSERT_EQ(empty.Start(nullptr, nullptr), 1);
  empty.Finish(nullptr, nullptr);
  WaveStatsSource src;
  const std::string report = BuildReport(empty.Results(), src, "Not Calculated", 0);
  EXPECT_EQ(report.find("nan"), std::string::npos);
  EXPECT_EQ(report.find("inf"), std::string::npos);
  EXPECT_NE(report.find("Crest Factor = \t   n/a\r\n"), std::string::npos);
  // Without the low-frequency level the averages still divide by the frames analysed.
  CWaveStatsFilter noLf;
  noLf.SetParams(100, 0, 0, 1, 5, -50, 0, 0, 0, 0, 0);
  // 4194304 is half of 2^23, so the rectified average of this constant input must be 0.5.
  const WaveStatsResults r = Run(std::vector<int32_t>(1000, 4194304), 1, 24, 44100, &noLf);
  EXPECT_NEAR(r.rectified[0], 0.5, 1e-6);
  EXPECT_EQ(r.lfAverage, 0);
}

TEST_F(WaveStatsTest, ASineGivesTheReportByteForByte) {
  const WaveStatsResults r = Run(vxtest::Tone(1000, 0.5, 44100, 44100, 1), 1, 16);
  EXPECT_NEAR(static_cast<double>(r.zeroCrossings), 2000, 2);
  EXPECT_LT(r.lfAverage, 0.001 * kFullScale);
  WaveStatsSource src;
  src.startText = "0:00.000";
  src.stopText = "0:01.000";
  src.spanText = "1.000";
  src.channels = 1;
  src.sampleRate = 44100;
  src.bitsPerSample = 16;
  src.bitsText = "16 Bits";
  src.durationSeconds = 1.0;
  src.selectedSamples = 44100;
  const std::string hash = HashFileText(m_lastInput);
  ASSERT_EQ(hash.size(), 40u);
  // The averages are cut to whole thousands: 0.5 / sqrt 2 * 32768 is about 11585 and prints as
  // 11k. The frequency estimate is half the crossings per second: 1999 / 2 / 1.0 s = 999.5 Hz.
  EXPECT_EQ(BuildReport(r, src, hash, 0),
            "Start Time =\t0:00.000\r\nStop Time =\t0:01.000\r\nSelected Region =\t1.000sec\r\n"
            "Selected Samples (Mono) = 44100\r\nSample rate =\t44100Hz\r\nBit Depth =\t16 Bits\r\n"
            "SHA1 Hash of file= " +
                hash +
                "\r\nRMS =\t\t11k samples\r\nRectified Avg =\t10k samples\r\n"
                "Max Pos Peak = \t16383 samples\r\nMax Neg Peak = \t-16384 samples\r\nCrest Factor = \t  1.41\r\n"
                "Max LF Level (<10Hz) = 28 samples\r\nAvg LF Level (<10Hz) = 3 samples\r\n"
                "Clipped samples = \t0\r\nZero Crossings =\t1999\r\nFreq Estimate =\t 999.500Hz\r\n");
  // In dB the figures are levels re full scale; a run adds the closing line without a line end.
  WaveStatsResults withRun = r;
  withRun.runPositions = {3000};
  // The last argument selects the unit, 0 for sample values and 1 for dB. Here 20 log10(0.5 / sqrt
  // 2) gives -9.0 and 20 log10(0.5) gives -6.0.
  const std::string db = BuildReport(withRun, src, hash, 1);
  EXPECT_NE(db.find("RMS =\t\t -9.0 dB\r\n"), std::string::npos) << db;
  EXPECT_NE(db.find("Max Pos Peak = \t -6.0 dB\r\n"), std::string::npos) << db;
  // 53 is the length of the expected ending, 2 bytes of CR LF and 51 of text; it must change with
  // the wording.
  EXPECT_EQ(db.substr(db.size() - 53), "\r\nFound 1 same value occurrences of 5 samples or more");
}

TEST(ForensicRegistration, TheFactoryMakesEveryForensicFilter) {
  RegisterForensicFilters();
  struct Case {
    int type;
    const char* shortName;
    bool analysisOnly;
  };
  for (const Case c : {Case{58, "ViZederorad", false}, Case{71, "VidezirUviziziv", false}, Case{81, "WaveformStats", true},
                       Case{84, "Sound Search Filter", false}}) {
    SCOPED_TRACE(c.type);
    CVxFilter* made = nullptr;
    ASSERT_EQ(CreateFilterObject(c.type, &made, false), 1);
    // Ownership passes to the unique_ptr at once, so the filter is freed even if a later assertion
    // leaves the test.
    std::unique_ptr<CVxFilter> f(made);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_nFilterType, c.type);
    EXPECT_EQ(f->IsAnalysisOnly(), c.analysisOnly);
    EXPECT_EQ(f->GetShortName(), c.shortName);
  }
}

}  // namespace
