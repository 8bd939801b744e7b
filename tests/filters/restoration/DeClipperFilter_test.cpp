#include "filters/restoration/DeClipperFilter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/restoration/ClickFilterTestSupport.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;

BlockRun DeclipRun(int channels, int blockFrames) {
  return {channels, kRate, blockFrames, channels == 2 ? 2048 : 4096, CDeClipperFilter::kLookAhead};
}

std::vector<int32_t> HardClip(std::vector<int32_t> x, int32_t limit) {
  for (auto& v : x) v = std::clamp(v, -limit, limit);
  return x;
}

double ErrorRms(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  double e = 0;
  for (size_t i = 0; i < a.size(); ++i) e += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
  return std::sqrt(e / a.size());
}

// A sine clipped at 90 % of its peak: every peak is a short plateau, and the curve repair lifts
// each one back towards the sine.
TEST(DeClipperFilter, CurveRepairBringsAClippedSineCloser) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int32_t> original = Tone(700.0, 0.6, kRate, 20000, channels);
    const std::vector<int32_t> clipped = HardClip(original, static_cast<int32_t>(0.54 * kFullScale));
    CDeClipperFilter filter;
    filter.SetParams(40, 2, 0, 20, 1, 0, 0, 0, 0, 0, 0);
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, clipped, DeclipRun(channels, 4096), out));
    ASSERT_EQ(out.samples.size(), clipped.size());
    const double before = ErrorRms(clipped, original);
    const double after = ErrorRms(out.samples, original);
    EXPECT_LT(after, before * 0.9) << "error rms before " << before << " after " << after;
    // 700 Hz over 20000 frames: 635 peaks per channel.
    EXPECT_NEAR(filter.ClipsFixed(), 635 * channels, 5 * channels);
  }
}

// Music whose loudest peaks were clipped: prediction from the unclipped signal around each peak
// restores most of what clipping took.
TEST(DeClipperFilter, PredictionRestoresSparseClipsInMusic) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<int32_t> original = MusicLike(kRate, 30000, channels);
    for (auto& v : original) v = static_cast<int32_t>(v * 2.6);
    const std::vector<int32_t> clipped = HardClip(original, static_cast<int32_t>(0.6 * kFullScale));
    int clippedSamples = 0;
    for (size_t i = 0; i < original.size(); ++i) clippedSamples += original[i] != clipped[i];
    ASSERT_GT(clippedSamples, 100);
    CDeClipperFilter filter;
    filter.SetParams(55, 2, 0, 20, 0, 0, 0, 0, 0, 0, 0);
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, clipped, DeclipRun(channels, 4096), out));
    ASSERT_EQ(out.samples.size(), clipped.size());
    const double before = ErrorRms(clipped, original);
    const double after = ErrorRms(out.samples, original);
    EXPECT_LT(after, before * 0.5) << "error rms before " << before << " after " << after << ", " << filter.ClipsFixed()
                                   << " clips";
  }
}

// Music clipped hard, 6 dB over (the peaks at twice the clipping level): half the waveform is flat
// tops and their neighbours are clipped too. The prediction repair must bring back at least what the
// open tools do (adeclip: +9 dB on the bench's music); it once gained less than 1 dB because the
// model learnt the neighbouring flat tops and each top's first sample stayed at the clipping level.
TEST(DeClipperFilter, PredictionRebuildsMusicClippedSixDecibelsOver) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::vector<int32_t> original = MusicLike(kRate, 44100, channels);
    int32_t peak = 0;
    for (int32_t v : original) peak = std::max(peak, std::abs(v));
    for (auto& v : original) v = static_cast<int32_t>(static_cast<double>(v) / peak * 0.9 * kFullScale);
    const std::vector<int32_t> clipped = HardClip(original, static_cast<int32_t>(0.45 * kFullScale));
    CDeClipperFilter filter;
    filter.SetParams(44, 2, 0, 20, 0, 0, 0, 0, 0, 0, 0);
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, clipped, DeclipRun(channels, 4096), out));
    ASSERT_EQ(out.samples.size(), clipped.size());
    const double gainDb = 20 * std::log10(ErrorRms(clipped, original) / ErrorRms(out.samples, original));
    EXPECT_GT(gainDb, 9.0) << filter.ClipsFixed() << " clips";
  }
}

// Cases that must pass unchanged: a single sample above the level, and the whole signal when the
// 6 dB gain brings a full-scale peak under a 70 % threshold (output = the halved input).
TEST(DeClipperFilter, PassesWhatIsNotAClip) {
  std::vector<int32_t> input = Tone(500.0, 0.3, kRate, 3000);
  input[1000] = 8000000;
  CDeClipperFilter filter;
  filter.SetParams(70, 2, 0, 20, 0, 0, 0, 0, 0, 0, 0);
  VectorSink out;
  ASSERT_TRUE(RunBlocks(filter, input, DeclipRun(1, 1), out));
  EXPECT_EQ(out.samples, input);
  EXPECT_EQ(filter.ClipsFixed(), 0);

  std::vector<int32_t> flat(100, 8388607);
  CDeClipperFilter halved;
  halved.SetParams(70, 2, 0, 20, 0, 1, 0, 0, 0, 0, 0);
  VectorSink out2;
  ASSERT_TRUE(RunBlocks(halved, flat, DeclipRun(1, 64), out2));
  EXPECT_EQ(out2.samples, std::vector<int32_t>(100, 4194303));
  EXPECT_EQ(halved.ClipsFixed(), 0);
}

// Stereo peaks count as clips only when they lie flat, as in mono: a loud, unclipped 3 kHz tone
// passes untouched in both layouts.
TEST(DeClipperFilter, LoudUnclippedTransientsAreNotClips) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int32_t> input = Tone(3000.0, 0.8, kRate, 6000, channels);
    CDeClipperFilter filter;
    filter.SetParams(70, 2, 0, 20, 0, 0, 0, 0, 0, 0, 0);
    VectorSink out;
    ASSERT_TRUE(RunBlocks(filter, input, DeclipRun(channels, 4096), out));
    EXPECT_EQ(filter.ClipsFixed(), 0);
    EXPECT_EQ(out.samples, input);
  }
}

// A constant level above the threshold is cut into runs of 512 that are repaired one by one.
TEST(DeClipperFilter, LongPlateausAreCutIntoRunsOf512) {
  std::vector<int32_t> input(2100, 7000000);
  std::fill(input.begin(), input.begin() + 100, 0);
  CDeClipperFilter filter;
  filter.SetParams(70, 2, 0, 20, 0, 0, 0, 0, 0, 0, 0);
  VectorSink out;
  ASSERT_TRUE(RunBlocks(filter, input, DeclipRun(1, 4096), out));
  EXPECT_EQ(out.samples.size(), input.size());
  EXPECT_EQ(filter.ClipsFixed(), 3);
}

class ClipMeterDialog : public CFilterDialogLink {
 public:
  void ShowClipCount(int clips, int percent) override {
    ++calls;
    lastClips = clips;
    lastPercent = percent;
  }
  int calls = 0, lastClips = -1, lastPercent = -1;
};

// The dialog hears the clip count and the peak level (mono: the peak; stereo: the mean of both),
// whether or not the live display is on.
TEST(DeClipperFilter, ReportsClipCountAndPeakLevel) {
  ClipMeterDialog dialog;
  CDeClipperFilter mono;
  mono.m_pDialog = &dialog;
  VectorSink out;
  ASSERT_TRUE(RunBlocks(mono, std::vector<int32_t>{0, 8388607, 0}, DeclipRun(1, 16), out));
  EXPECT_EQ(dialog.calls, 1);
  EXPECT_EQ(dialog.lastPercent, 100);
  CDeClipperFilter stereo;
  ClipMeterDialog dialog2;
  stereo.m_pDialog = &dialog2;
  VectorSink out2;
  ASSERT_TRUE(RunBlocks(stereo, std::vector<int32_t>{8388607, 0, 0, 0}, DeclipRun(2, 16), out2));
  EXPECT_EQ(dialog2.lastPercent, 49);
}

TEST(DeClipperFilter, DefaultsAndHostileParametersAreInRange) {
  CDeClipperFilter filter;
  EXPECT_EQ(filter.m_nParam[0], 70);
  EXPECT_EQ(filter.m_nParam[1], 2);
  EXPECT_EQ(filter.m_nParam[3], 20);
  filter.SetParams(5000, 20, 0, -3, 9, 9, 0, 0, 0, 0, 0);
  EXPECT_EQ(filter.m_nParam[0], 100);
  EXPECT_EQ(filter.m_nParam[1], 6);
  EXPECT_EQ(filter.m_nParam[3], 0);
  EXPECT_EQ(filter.m_nParam[4], 1);
  EXPECT_EQ(filter.m_nParam[5], 1);
}

}  // namespace
}  // namespace vxtest
