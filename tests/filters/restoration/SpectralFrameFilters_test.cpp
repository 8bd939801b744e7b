// The frequency-domain filters through the program's own block loop give what their runs over
// plain arrays give; the noise print pass; the continuous noise filter's exchange with its dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "SpectralFilterTestSupport.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFormat.h"

namespace {

constexpr int kRate = 44100;

// One run of any of the three processing filters, set to a strong, audible change so that the
// flags show: the continuous noise filter removes a noise floor, the spectral filters cut 20 dB.
struct Subject {
  const char* name;
  std::function<std::unique_ptr<CVxFilter>()> make;
  std::function<std::vector<int32_t>(CVxFilter&, const std::vector<int32_t>&)> run;
};

template <class F>
std::vector<int32_t> RunAs(CVxFilter& f, const std::vector<int32_t>& in) {
  return spectral_test::RunFilter(static_cast<F&>(f), in, kRate, 2, 1500);
}

std::vector<Subject> Subjects() {
  return {
      {"ContinuousNoise",
       [] {
         auto f = std::make_unique<CContNoiseFilter>();
         f->SetParams(1, 100, 60, 512, 50, 2, 0, 0, 0, 0, 0);
         const CurvePoint pts[2] = {{0, 1e6, 1e6}, {512, 1e6, 1e6}};
         f->SetCurvePoints(2, pts);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       RunAs<CContNoiseFilter>},
      {"Spectral",
       [] {
         auto f = std::make_unique<CSpectralFilter>();
         f->SetParams(0, 0, -20, 1, 50, 11, 0, 0, 0, 0, 0);
         f->ResetCurvePoints(11, 512);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       RunAs<CSpectralFilter>},
      {"SweptSpectral",
       [] {
         auto f = std::make_unique<CSweptSpectralFilter>();
         f->SetParams(0, 0, -20, 1, 50, 11, 0, 0, 0, 0, 0);
         f->ResetCurvePoints(11, 512);
         return std::unique_ptr<CVxFilter>(std::move(f));
       },
       RunAs<CSweptSpectralFilter>},
  };
}

// The program's own block loop over `input` (mono or stereo at 44.1 kHz).
std::vector<int32_t> RunThroughBuffers(CVxFilter& f, const std::vector<int32_t>& input, int channels, int blockFrames) {
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, input, channels, kRate, blockFrames);
  EXPECT_TRUE(run.Ok()) << run.result;
  return run.output;
}

class SpectralFrameFilters : public vxtest::VxTest {};

TEST_F(SpectralFrameFilters, WaveBufferRunsMatchTheHeadlessRuns) {
  const auto in = vxtest::Noise(0.02, 20000, 2, 78);
  for (const auto& s : Subjects()) {
    auto headless = s.make();
    const auto expected = s.run(*headless, in);
    for (int block : {1, 4096, 32768}) {
      auto f = s.make();
      EXPECT_EQ(RunThroughBuffers(*f, in, 2, block), expected) << s.name << " block " << block;
    }
    // Blocks shorter than a frame of the transform, so that the drain spans many blocks.
    auto f = s.make();
    EXPECT_EQ(RunThroughBuffers(*f, in, 2, 300), expected) << s.name;
  }
}

TEST_F(SpectralFrameFilters, NoisePrintPassWritesNothingAndAveragesTheSource) {
  CAverageFFT pass;
  pass.SetParams(256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto in = vxtest::Tone(4000, 0.3, kRate, 5000, 2);
  EXPECT_TRUE(RunThroughBuffers(pass, in, 2, 1000).empty());
  ASSERT_TRUE(pass.HasSpectrum());
  std::vector<double> l(512), r(512);
  pass.CopySpectrum(l.data(), r.data());
  const auto peak = std::max_element(l.begin(), l.end()) - l.begin();
  EXPECT_NEAR(static_cast<double>(peak), 4000.0 * 256 / 22050, 1.0);
  EXPECT_EQ(pass.FrameCount(), 9);
}

// The continuous-noise dialog as the filter sees it: asked for thresholds at Start, and for a
// display update while an automatic mode runs with "Update Spectrum Display".
class FakeHissDialog : public CFilterDialogLink {
 public:
  FakeHissDialog() {
    state.bins = 256;
    state.pointCount = 2;
    state.points = {{0, 50, 50}, {256, 50, 50}, {255, 50, 50}, {255, 50, 50}};
  }
  void BuildThresholdCurves() override {
    ++builds;
    HissBuildThresholdCurves(state, filter);
  }
  void UpdateSpectrumDisplay() override { ++displays; }
  CContNoiseFilter* filter = nullptr;
  HissCurveState state;
  int builds = 0;
  int displays = 0;
};

TEST_F(SpectralFrameFilters, ContinuousNoiseAsksItsDialogForThresholdsAndDisplay) {
  CContNoiseFilter f;
  FakeHissDialog dialog;
  dialog.filter = &f;
  f.m_pDialog = &dialog;
  f.m_bLiveDisplay = 1;
  f.SetParams(20, 200, 50, 2048, 50, 2, 2, 0, 0, 1, 0);
  const auto in = vxtest::Noise(0.01, 4000, 1, 3);
  RunThroughBuffers(f, in, 1, 1000);
  EXPECT_EQ(dialog.builds, 1);
  EXPECT_EQ(f.BinCount(), 256);   // the dialog's bin count holds for the run
  EXPECT_EQ(dialog.displays, 1);  // at most once per 500 ms
  EXPECT_EQ(f.LeftThresholds().size(), 256u);
  dialog.state.mode = 0;
  f.SetParams(20, 200, 50, 256, 50, 2, 0, 0, 0, 1, 0);
  RunThroughBuffers(f, in, 1, 1000);
  EXPECT_EQ(dialog.builds, 2);
  EXPECT_EQ(dialog.displays, 1);  // only the automatic modes report
  // Mode 0: the dialog's squared curve is what the filter runs with.
  EXPECT_DOUBLE_EQ(f.LeftThresholds()[100], 2500.0);
  EXPECT_EQ(f.PointCount(), 2);
  // With Artifact Suppression the thresholds go over as amplitudes.
  dialog.state.artifactSuppression = true;
  HissBuildThresholdCurves(dialog.state, &f);
  EXPECT_DOUBLE_EQ(f.LeftThresholds()[100], 50.0);
  // Update Spectrum Display reads the filter's thresholds back as levels.
  dialog.state.updateSpectrumDisplay = true;
  HissUpdateFilterCurves(dialog.state, &f);
  EXPECT_DOUBLE_EQ(dialog.state.displayLeft[100], std::sqrt(50.0));
  f.m_pDialog = nullptr;
}

}  // namespace
