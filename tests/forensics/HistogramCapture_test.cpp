// One capture of the comparative histograms: the cells values land in, values beyond full scale,
// empty and silent selections, and the statistics against their closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "forensics/HistogramCapture.h"
#include "support/Fixtures.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

namespace {

// The lambda owns a copy of the samples and its own position, so a temporary such as {8388607}
// stays valid after this function returns. Each call copies at most the requested count and moves
// the position on; once the vector is used up it returns 0, which is how the capture learns of the
// end.
SampleReader VectorReader(const std::vector<int32_t>& samples) {
  size_t at = 0;
  return [samples, at](int32_t* destination, int64_t most) mutable -> int64_t {
    const size_t n = std::min<size_t>(static_cast<size_t>(most), samples.size() - at);
    std::copy_n(samples.begin() + static_cast<long>(at), n, destination);
    at += n;
    return static_cast<int64_t>(n);
  };
}

// The index of the only non-empty bin, -1 when none or several are.
int OnlyBin(const HistogramResult& r) {
  int found = -1;
  for (size_t k = 0; k < r.y.size(); ++k) {
    if (r.y[k] == 0) continue;
    // A second non-empty bin gives -2, not the -1 of an empty histogram, so a case that expects no
    // visible bin fails when values spread over two.
    if (found >= 0) return -2;
    found = static_cast<int>(k);
  }
  return found;
}

TEST(HistogramCaptureTest, ValuesLandInTheirBinsAndNeverPastTheCounters) {
  struct Case {
    const char* name;
    std::vector<int32_t> samples;
    bool absolute;
    int bins;
    int onlyBin;  // -1: no visible bin
    // Differs from the requested bins just in the last case: 20000 asked for gives 1000, and zero
    // then lands in 500, the middle of the reduced count.
    size_t binCount;
  } cases[] = {
      {"silence in the middle bin", std::vector<int32_t>(500, 0), false, 4000, 2000, 4000},
      {"-8388608 in bin 0", {-8388608, -8388608}, false, 4000, 0, 4000},
      {"+full scale in the hidden cell", {8388607}, false, 4000, -1, 4000},
      {"-8388608 as a magnitude past the top", {-8388608}, true, 4000, -1, 4000},
      {"beyond full scale above", {40000000, 40000000}, false, 4000, -1, 4000},
      {"beyond full scale below", {-40000000}, false, 4000, 0, 4000},
      {"empty selection", {}, false, 4000, -1, 4000},
      {"20000 bins become 1000", {0}, false, 20000, 500, 1000},
  };
  for (const Case& c : cases) {
    HistogramOptions o;
    o.absolute = c.absolute;
    o.bins = c.bins;
    const HistogramResult r = HistogramCapture(VectorReader(c.samples), o);
    EXPECT_EQ(r.y.size(), c.binCount) << c.name;
    EXPECT_EQ(OnlyBin(r), c.onlyBin) << c.name;
    // An empty selection has no count to divide by, and silence has an rms of 0 under the peak.
    // Plain divisions would give NaN there, so the statistics must stay finite in these cases too.
    for (double v : {r.sd, r.rms, r.crest}) EXPECT_TRUE(std::isfinite(v)) << c.name;
  }
  // A magnitude beyond the range raises its top for the next capture.
  HistogramOptions o;
  EXPECT_EQ(HistogramCapture(VectorReader({-40000000}), o).rangeMax, 40000000);
}

TEST(HistogramCaptureTest, StatisticsMatchTheClosedForms) {
  const double a = 0.5;
  // The loop below makes 441 runs of 100 samples, one more negative than positive. The mean is
  // therefore -0.5 / 441, about -0.0011, which puts the standard deviation just 1.3e-6 below a,
  // well inside the 1e-4 tolerance.
  std::vector<int32_t> square(44100);
  for (size_t i = 0; i < square.size(); ++i)
    square[i] = static_cast<int32_t>((i / 100) % 2 ? a * vxtest::kFullScale : -a * vxtest::kFullScale);
  struct Case {
    const char* name;
    std::vector<int32_t> samples;
    // As fractions of full scale, not sample values. The sine covers 1000 whole periods, so its
    // mean is 0 and sd equals rms, 0.5 / sqrt(2) = 0.3536; crest is peak over rms, hence sqrt(2).
    double sd, rms, crest;
  } cases[] = {
      {"sine", vxtest::Tone(1000, a, 44100, 44100), a / std::sqrt(2.0), a / std::sqrt(2.0), std::sqrt(2.0)},
      {"square", square, a, a, 1.0},
      {"silence", std::vector<int32_t>(1000, 0), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const HistogramResult r = HistogramCapture(VectorReader(c.samples), {});
    EXPECT_NEAR(r.sd, c.sd, 1e-4) << c.name;
    EXPECT_NEAR(r.rms, c.rms, 1e-4) << c.name;
    EXPECT_NEAR(r.crest, c.crest, 1e-3) << c.name;
  }
  std::string crest, rms;
  const HistogramResult silent = HistogramCapture(VectorReader(std::vector<int32_t>(10, 0)), {});
  // The deviation text is the return value, the other two come back through the pointers. The rms
  // has three decimals, the others two.
  EXPECT_EQ(FormatHistogramStats(silent, &crest, &rms), "Std Dev:   0.00");
  EXPECT_EQ(crest, "Crest Factor:   0.00");
  EXPECT_EQ(rms, "RMS:   0.000");
}

class HistogramFileTest : public vxtest::VxTest {};

TEST_F(HistogramFileTest, AFileSelectionIsReadFrameByFrameWithTheShownChannel) {
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  std::vector<int32_t> s;
  for (int i = 0; i < 3000; ++i) {
    s.push_back(4000000);   // left
    s.push_back(-4000000);  // right
  }
  const auto path = m_temp / "h.wav";
  vxtest::WriteWav(path, spec, s);
  CWaveBuffer buffer(4096, 4096);
  HistogramOptions o;
  o.channels = 2;
  // Both channels: their mean, 0; the selection past the end reads only what the file holds.
  HistogramResult both = HistogramCapture(WaveRangeReader(buffer, path.string(), 600, 1000000), o);
  // Positions are bytes: a frame is 2 channels of 3 bytes, so a start of 600 skips 100 of the 3000
  // frames and leaves 2900.
  EXPECT_EQ(both.frames, 2900);
  EXPECT_EQ(OnlyBin(both), 2000);
  o.leftOnly = true;
  HistogramResult left = HistogramCapture(WaveRangeReader(buffer, path.string(), 0, 600), o);
  // 600 bytes at 6 per frame are 100 frames. The peak of 4000000 shows that the left channel was
  // used and not the mean.
  EXPECT_EQ(left.frames, 100);
  EXPECT_NEAR(left.peak, 4000000, 0.5);
  // A file that cannot be opened gives an empty reader, which tests false, so a caller can check
  // it before capturing.
  EXPECT_FALSE(WaveRangeReader(buffer, (m_temp / "missing.wav").string(), 0, 10));
}

}  // namespace
