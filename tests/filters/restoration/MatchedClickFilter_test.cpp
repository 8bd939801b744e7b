#include "filters/restoration/MatchedClickFilter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/restoration/ClickFilterTestSupport.h"
#include "support/Fixtures.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;

BlockRun CellRun(int channels, int blockFrames) {
  return {channels, kRate, blockFrames, CMatchedClickFilter::kLookBehind, 0};
}

// One burst of the interference: 3 ms of a 900 Hz buzz, starting hard.
std::vector<int32_t> Pulse(int channels) {
  const int frames = static_cast<int>(0.003 * kRate);
  std::vector<int32_t> p(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c)
      p[static_cast<size_t>(f) * channels + c] =
          static_cast<int32_t>(0.6 * kFullScale * std::sin(2 * M_PI * 900.0 * f / kRate));
  return p;
}

// Quiet music with the pulse added every 217 ms (the frame rhythm of the interference).
std::vector<int32_t> Interfered(const std::vector<int32_t>& clean, int channels, std::vector<int>& marks) {
  std::vector<int32_t> x = clean;
  const std::vector<int32_t> pulse = Pulse(channels);
  const int frames = static_cast<int>(clean.size()) / channels;
  for (int at = 9000; at + 200 < frames - 20000; at += static_cast<int>(0.217 * kRate)) {
    marks.push_back(at + 66);
    for (size_t i = 0; i < pulse.size(); ++i) x[static_cast<size_t>(at) * channels + i] += pulse[i];
  }
  return x;
}

class MatchedClickTest : public VxTest {};

// Capture one pulse, then remove the interference with the matched filter: every pulse is found,
// most of its energy goes, and the rest of the music is untouched.
TEST_F(MatchedClickTest, CapturedPulseFindsTheInterference) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    CMatchedClickFilter filter;
    filter.SetParams(0, 140, 0, 0, 100, 1, 0, 0, 0, 0, 0);
    EXPECT_TRUE(filter.IsAnalysisOnly());
    VectorSink none;
    std::vector<int32_t> selection = Pulse(channels);
    ASSERT_TRUE(RunBlocks(filter, selection, CellRun(channels, 4096), none));
    EXPECT_TRUE(none.samples.empty());
    EXPECT_EQ(filter.CaptureFill(), static_cast<int32_t>(selection.size()));

    // The interference of a quiet passage (about -40 dB).
    std::vector<int32_t> clean = MusicLike(kRate, 100000, channels);
    for (auto& v : clean) v = static_cast<int32_t>(v * 0.04);
    std::vector<int> marks;
    const std::vector<int32_t> input = Interfered(clean, channels, marks);
    filter.SetParams(0, 140, 0, 0, 100, 0, 1, 0, 0, 0, 0);
    EXPECT_FALSE(filter.IsAnalysisOnly());
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, input, CellRun(channels, 4096), out));
    ASSERT_EQ(out.samples.size(), input.size());
    EXPECT_EQ(filter.m_nClicksFixed, static_cast<int>(marks.size()) * channels);
    const double before = EnergyNear(input, clean, channels, marks, 400);
    const double after = EnergyNear(out.samples, clean, channels, marks, 400);
    EXPECT_LT(after, before * 0.1) << "error energy ratio " << after / before;
    EXPECT_EQ(DifferencesOutside(out.samples, input, channels, marks, 4000), 0);
  }
}

// The deviation detector alone finds the same pulses.
TEST_F(MatchedClickTest, DeviationDetectorFindsThePulsesToo) {
  std::vector<int32_t> clean = MusicLike(kRate, 100000, 1);
  for (auto& v : clean) v = static_cast<int32_t>(v * 0.04);
  std::vector<int> marks;
  const std::vector<int32_t> input = Interfered(clean, 1, marks);
  CMatchedClickFilter filter;
  VectorSink out;
  ASSERT_TRUE(RunBlocks(filter, input, CellRun(1, 1024), out));
  ASSERT_EQ(out.samples.size(), input.size());
  EXPECT_EQ(filter.m_nClicksFixed, static_cast<int>(marks.size()));
  EXPECT_LT(EnergyNear(out.samples, clean, 1, marks, 400), EnergyNear(input, clean, 1, marks, 400) * 0.1);
}

// A matched run refuses to start with message 429 when no pulse was captured, also after a capture
// that stored nothing.
TEST_F(MatchedClickTest, MatchedRunWithoutAPulseIsRefused) {
  CMatchedClickFilter filter;
  filter.SetParams(0, 140, 0, 0, 100, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(filter.StartRun({.sampleRate = kRate, .channels = 1}), 0);
  EXPECT_EQ(m_boxes.LastText(), "No Sample Data, you must sample a click before running this filter");

  filter.SetParams(0, 140, 0, 0, 100, 1, 1, 0, 0, 0, 0);
  VectorSink none;
  ASSERT_TRUE(RunBlocks(filter, std::vector<int32_t>{}, CellRun(1, 4096), none));
  filter.SetParams(0, 140, 0, 0, 100, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(filter.StartRun({.sampleRate = kRate, .channels = 1}), 0);
  EXPECT_EQ(m_boxes.Count(), 2u);
}

// A selection longer than 50 ms: the first 50 ms are kept and the run ends without a failure.
TEST_F(MatchedClickTest, CaptureKeepsTheFirst50Milliseconds) {
  std::vector<int32_t> selection = Tone(300.0, 0.5, kRate, 10000, 2);
  CMatchedClickFilter filter;
  filter.SetParams(0, 140, 0, 0, 100, 1, 0, 0, 0, 0, 0);
  VectorSink none;
  ASSERT_TRUE(RunBlocks(filter, selection, CellRun(2, 1000), none));
  EXPECT_EQ(filter.CaptureFill(), 2 * static_cast<int>(0.05 * kRate));
  EXPECT_TRUE(std::equal(filter.CapturedSample().begin(), filter.CapturedSample().begin() + filter.CaptureFill(),
                         selection.begin()));
}

}  // namespace
}  // namespace vxtest
