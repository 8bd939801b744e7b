#include "filters/restoration/AdaptiveFilter.h"

#include <gtest/gtest.h>

#include "SpeechSignalTestSupport.h"

namespace {

using speech_test::RunFilter;

constexpr int kRate = 44100;

// Speech in the right channel together with a filtered copy of the noise that the left channel
// picks up alone: the two-microphone set-up the canceller is made for.
struct TwoMicrophones {
  std::vector<double> speech, noiseAtSpeech;
  std::vector<int32_t> stereo;
};

TwoMicrophones MakeTwoMicrophones(int frames, std::vector<double> noise) {
  TwoMicrophones m;
  m.speech = speech_test::SpeechLike(frames, kRate, 0.1 * 8388607);
  // The path from the noise to the speech microphone: a delay of 3 samples and an echo.
  m.noiseAtSpeech.assign(noise.size(), 0.0);
  for (size_t i = 0; i < noise.size(); ++i) {
    const double d3 = i >= 3 ? noise[i - 3] : 0.0;
    const double d9 = i >= 9 ? noise[i - 9] : 0.0;
    m.noiseAtSpeech[i] = 0.8 * d3 - 0.3 * d9;
  }
  m.stereo = speech_test::Interleave(noise, speech_test::Add(m.speech, m.noiseAtSpeech));
  return m;
}

class AdaptiveFilterTest : public vxtest::VxTest {};

// Residual noise after cancellation against the noise the speech channel held, in dB, over the
// second half of the run.
double CancellationDb(const TwoMicrophones& m, const std::vector<int32_t>& output) {
  const std::vector<double> right = speech_test::Channel(output, 2, 1);
  std::vector<double> residual(right.size());
  for (size_t i = 0; i < right.size(); ++i) residual[i] = right[i] - m.speech[i];
  const size_t half = right.size() / 2;
  return 20.0 * std::log10(speech_test::Rms(m.noiseAtSpeech, half) / speech_test::Rms(residual, half));
}

TEST_F(AdaptiveFilterTest, CancelsTheReferenceNoiseUnderSpeech) {
  struct Case {
    const char* name;
    bool normalised;
    bool pink;
    int convergence;  // p0
    double minimumDb;
  } cases[] = {
      // Measured: 30.2, 21.0, 36.6 and 19.5 dB.
      {"normalised, white", true, false, 50, 26.0},
      {"normalised, pink", true, true, 20, 17.0},
      {"library LMS, white", false, false, 200, 32.0},
      {"library LMS, pink", false, true, 500, 16.0},
  };
  for (const Case& c : cases) {
    const int frames = 3 * kRate;
    const auto noise =
        c.pink ? speech_test::PinkNoise(frames, 0.05 * 8388607, 3) : speech_test::WhiteNoise(frames, 0.05 * 8388607, 3);
    const TwoMicrophones m = MakeTwoMicrophones(frames, noise);
    CAdaptiveFilter filter;
    // Reference in the left channel, predict the right, keep the residue (the speech).
    filter.SetParams(c.convergence, 0, CAdaptiveFilter::kRightChannel, 64, 0, 0, c.normalised, 1, -1000, 0, 0);
    filter.SetKeepResidue(1);
    const auto result = RunFilter(filter, m.stereo, 2, kRate);
    ASSERT_EQ(result.output.size(), m.stereo.size()) << c.name;
    const double db = CancellationDb(m, result.output);
    EXPECT_GT(db, c.minimumDb) << c.name;
  }
}

TEST_F(AdaptiveFilterTest, ThresholdAtZeroDecibelsNeverAdapts) {
  const auto m = MakeTwoMicrophones(8000, speech_test::WhiteNoise(8000, 0.05 * 8388607, 5));
  for (int normalised : {0, 1}) {
    CAdaptiveFilter prediction, residue;
    prediction.SetParams(500, 0, 0, 64, 0, 0, normalised, 0, 0, 0, 0);
    residue.SetParams(500, 0, 0, 64, 0, 0, normalised, 1, 0, 0, 0);
    residue.SetKeepResidue(1);
    const auto p = RunFilter(prediction, m.stereo, 2, kRate);
    const auto r = RunFilter(residue, m.stereo, 2, kRate);
    for (size_t i = 0; i < p.output.size(); ++i) ASSERT_EQ(p.output[i], 0) << i;
    // The residue is the desired signal itself (the right channel), to within float rounding.
    for (size_t i = 0; i < r.output.size(); i += 2) ASSERT_NEAR(r.output[i], m.stereo[i + 1], 2) << i;
    uint8_t notAdapting = 0;
    float taps[64];
    EXPECT_EQ(prediction.GetTaps(64, &notAdapting, taps), 64);
    EXPECT_EQ(notAdapting, 1);
  }
}

TEST_F(AdaptiveFilterTest, IdenticalChannelsConvergeToTheDelayedRightChannel) {
  const int frames = kRate;
  const auto x = speech_test::WhiteNoise(frames, 0.05 * 8388607, 9);
  CAdaptiveFilter filter;
  const int q = 5;
  filter.SetParams(500, 0, 0, 64, 0, 0, 1, 1, -1000, q, 0);
  filter.SetKeepResidue(1);
  const auto result = RunFilter(filter, speech_test::Interleave(x, x), 2, kRate);
  const auto out = speech_test::Channel(result.output, 2, 0);
  EXPECT_LT(speech_test::Rms(out, frames / 2), 0.01 * speech_test::Rms(x));
  // The taps hold a single 1 at lag q.
  float taps[64];
  filter.GetTaps(64, nullptr, taps);
  EXPECT_NEAR(taps[q], 1.0, 0.02);
  EXPECT_NEAR(taps[q + 1], 0.0, 0.02);
}

TEST_F(AdaptiveFilterTest, FrozenTapsCarryIntoTheNextRun) {
  const auto m = MakeTwoMicrophones(kRate, speech_test::WhiteNoise(kRate, 0.05 * 8388607, 4));
  for (int normalised : {1, 0}) {
    CAdaptiveFilter filter;
    filter.SetParams(500, 0, 0, 64, 0, 0, normalised, 1, -1000, 0, 0);
    filter.SetKeepResidue(1);
    RunFilter(filter, m.stereo, 2, kRate);  // the "preview" that learns
    float learned[64];
    filter.GetTaps(64, nullptr, learned);
    filter.SetParams(500, 0, 0, 64, 0, 1, normalised, 1, -1000, 0, 0);  // freeze
    const auto frozen = RunFilter(filter, m.stereo, 2, kRate);
    float kept[64];
    uint8_t notAdapting = 0;
    filter.GetTaps(64, &notAdapting, kept);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(kept[i], learned[i]) << normalised << " tap " << i;
    // The library form shows the level against the threshold instead.
    if (normalised) {
      EXPECT_EQ(notAdapting, 1);
    }
    // The frozen filter cancels from its first sample on.
    EXPECT_GT(CancellationDb(m, frozen.output), 12.0) << normalised;
  }
}

TEST_F(AdaptiveFilterTest, TheWindowReachesIntoTheLookBehind) {
  // A frozen predictor run on B with A in the input's history gives what it gives for B when it
  // runs over A and B in one go.
  const int frames = 6000;
  const auto x = speech_test::WhiteNoise(frames, 0.05 * 8388607, 12);
  const auto stereo = speech_test::Interleave(x, x);
  CAdaptiveFilter filter;
  filter.SetParams(500, 0, 0, 64, 0, 0, 1, 0, -1000, 5, 0);
  RunFilter(filter, stereo, 2, kRate);
  filter.SetParams(500, 0, 0, 64, 0, 1, 1, 0, -1000, 5, 0);
  const auto whole = RunFilter(filter, stereo, 2, kRate, 8192).output;

  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, kRate, 24);
  CWaveBuffer in(4096, 16384), out(4096, 16384);
  in.SetFormat(format);
  out.SetFormat(format);
  in.SetPreroll(2 * CAdaptiveFilter::kLookBehind);
  const size_t split = 2 * 3000;
  for (size_t i = 0; i < split; ++i) in.WriteSample(stereo[i]);
  in.ResetKeepHistory();
  ASSERT_EQ(filter.Start(&in, &out), 1);
  for (size_t i = split; i < stereo.size(); ++i) in.WriteSample(stereo[i]);
  ASSERT_EQ(filter.Process(&in, &out), 1);
  std::vector<int32_t> tail;
  speech_test::Collect(out, tail);
  EXPECT_EQ(tail, std::vector<int32_t>(whole.begin() + split, whole.end()));
}

TEST_F(AdaptiveFilterTest, TwoFiltersKeepTheirOwnTapCopies) {
  // b learns with the library LMS form and is then frozen; meanwhile another filter runs its FIR
  // form. b must still copy its own learned taps into its FIR form.
  const auto m = MakeTwoMicrophones(kRate, speech_test::WhiteNoise(kRate, 0.05 * 8388607, 6));
  CAdaptiveFilter a, b;
  b.SetParams(500, 0, 0, 64, 0, 0, 0, 1, -1000, 0, 0);
  b.SetKeepResidue(1);
  RunFilter(b, m.stereo, 2, kRate);
  a.SetParams(500, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0);  // threshold 0 dB: only the FIR form runs
  RunFilter(a, m.stereo, 2, kRate);
  b.SetParams(500, 0, 0, 64, 0, 1, 0, 1, -1000, 0, 0);
  const auto frozen = RunFilter(b, m.stereo, 2, kRate);
  EXPECT_GT(CancellationDb(m, frozen.output), 12.0);
}

TEST_F(AdaptiveFilterTest, HostileParametersAreClamped) {
  CAdaptiveFilter filter;
  filter.SetParams(999999, 7, 9, 1 << 30, -5, 3, 2, 2, 500, 1 << 20, 0);
  const int expected[] = {2000, 7, 2, 8192, 0, 1, 1, 1, 0, 4095};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(filter.m_nParam[i], expected[i]) << "p" << i;
  filter.SetParams(0, 0, -3, 3, 0, 0, 0, 0, -99999, -1, 0);
  EXPECT_EQ(filter.m_nParam[0], 1);
  EXPECT_EQ(filter.m_nParam[2], 0);
  EXPECT_EQ(filter.m_nParam[3], 64);
  EXPECT_EQ(filter.m_nParam[8], -1000);
  EXPECT_EQ(filter.m_nParam[9], 0);

  // A preset file with out-of-range values is clamped as it loads; p7 drives Keep Residue.
  std::filesystem::create_directories(m_temp / "Presets");
  GetGlobals().PresetPath = (m_temp / "Presets").string();
  ASSERT_TRUE(filter.WritePresetString("Hostile", "Set", "500,0,1,100000,77,0,1,1,-1000,99999,0"));
  EXPECT_EQ(filter.LoadPreset("Hostile"), 0);
  EXPECT_EQ(filter.m_nParam[3], 8192);
  EXPECT_EQ(filter.m_nParam[4], 77);
  EXPECT_EQ(filter.m_nParam[9], 4095);
  EXPECT_EQ(filter.m_bKeepResidue, 1);
  // The longest window with the longest offset, stereo, in blocks of one sample: stays in bounds.
  const auto m = MakeTwoMicrophones(600, speech_test::WhiteNoise(600, 0.05 * 8388607, 2));
  const auto r = RunFilter(filter, m.stereo, 2, kRate, 1);
  EXPECT_EQ(r.output.size(), m.stereo.size());
}

TEST_F(AdaptiveFilterTest, PostsRefreshesToItsDialog) {
  const auto m = MakeTwoMicrophones(4000, speech_test::WhiteNoise(4000, 0.05 * 8388607, 2));
  CAdaptiveFilter filter;
  speech_test::RecordingDialog dialog;
  filter.SetParams(500, 0, 0, 64, 0, 0, 1, 0, -1000, 0, 0);
  RunFilter(filter, m.stereo, 2, kRate, 100);  // 40 blocks in far less than 250 ms
  EXPECT_TRUE(dialog.posted.empty());
  filter.AttachDialog(&dialog);
  filter.m_bLiveDisplay = 1;
  RunFilter(filter, m.stereo, 2, kRate, 100);
  ASSERT_EQ(dialog.posted.size(), 1u);
  EXPECT_EQ(dialog.posted[0], WM_FILTER_REFRESH);
  filter.AttachDialog(nullptr);
}

}  // namespace
