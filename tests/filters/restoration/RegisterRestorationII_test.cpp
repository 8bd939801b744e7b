#include "filters/restoration/RegisterRestorationFilters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/SpectralFilter.h"
#include "filters/restoration/SweptSpectralFilter.h"
#include "RestorationIITestSupport.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFormat.h"

namespace {

constexpr int kRate = 44100;

TEST(RestorationII, EveryFilterIsCreatableByItsTypeNumber) {
  RegisterRestorationFilters();
  RegisterRestorationFilters();
  struct Case {
    int type;
    const char* shortName;
  } cases[] = {{8, "ContinuousNoise"}, {9, "AverageFFT"}, {85, "AverageFFT"}, {36, "Spectral"}, {62, "SweptSpectral"}};
  for (const auto& c : cases) {
    CVxFilter* f = nullptr;
    ASSERT_EQ(CreateFilterObject(c.type, &f, false), 1) << c.type;
    ASSERT_NE(f, nullptr) << c.type;
    std::unique_ptr<CVxFilter> owner(f);
    EXPECT_EQ(f->GetShortName(), c.shortName);
    EXPECT_EQ(f->m_strSection, c.shortName);
  }
}

// One run of any of the three processing filters, set to a strong, audible change so that the
// flags show: the continuous noise filter removes a noise floor, the spectral filters cut 20 dB.
struct Subject {
  const char* name;
  std::function<std::unique_ptr<CVxFilter>()> make;
  std::function<std::vector<int32_t>(CVxFilter&, const std::vector<int32_t>&)> run;
};

template <class F>
std::vector<int32_t> RunAs(CVxFilter& f, const std::vector<int32_t>& in) {
  return rest2::RunFilter(static_cast<F&>(f), in, kRate, 2, 1500);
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

class RestorationIIFlags : public vxtest::VxTest {};

TEST_F(RestorationIIFlags, BypassKeepResidueAndChannelSelection) {
  const auto in = vxtest::Noise(0.02, 12000, 2, 77);
  for (const auto& s : Subjects()) {
    // Bypass: the output is the input, sample for sample.
    auto f = s.make();
    f->SetBypass(1);
    EXPECT_EQ(s.run(*f, in), in) << s.name;

    // Processed and residue add up to the input.
    f = s.make();
    const auto processed = s.run(*f, in);
    ASSERT_EQ(processed.size(), in.size()) << s.name;
    EXPECT_LT(vxtest::Rms(processed), 0.5 * vxtest::Rms(in)) << s.name;
    f = s.make();
    f->SetKeepResidue(1);
    const auto residue = s.run(*f, in);
    ASSERT_EQ(residue.size(), in.size()) << s.name;
    EXPECT_LE(rest2::MaxAbsDifference(rest2::Add(processed, residue), in), 2) << s.name;

    // Left only: the right channel passes untouched, the left is processed.
    for (int side : {0, 1}) {
      f = s.make();
      f->SetChannelBypass(side == 0, side == 1);
      const auto out = s.run(*f, in);
      const int kept = side == 0 ? 1 : 0;
      EXPECT_EQ(rest2::Channel(out, 2, kept), rest2::Channel(in, 2, kept)) << s.name << " side " << side;
      EXPECT_EQ(rest2::Channel(out, 2, side), rest2::Channel(processed, 2, side)) << s.name << " side " << side;
    }
  }
}

// The run contract through memory wave buffers, as a chain runs a node: Start, Process per block,
// Finish again while the filter asks for it (the output link is emptied in between).
std::vector<int32_t> RunThroughBuffers(CVxFilter& f, const std::vector<int32_t>& input, int channels, int blockFrames,
                                       bool growableOutput, int* finishCalls = nullptr) {
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), kRate, 24);
  const int blockSamples = blockFrames * channels;
  CWaveBuffer in(4096, std::max(blockSamples, 16));
  CWaveBuffer out(4096, std::max(blockSamples, 16));
  in.SetFormat(format);
  out.SetFormat(format);
  in.SetPreroll(std::max(f.GetLookBehind(), 2));
  in.m_bClipping = false;
  out.m_bClipping = false;
  std::vector<int32_t> result;
  auto collect = [&] {
    result.insert(result.end(), out.GetReadPtr(), out.GetEndPtr());
    out.ResetKeepHistory();
  };
  if (!f.Start(&in, &out)) return {};
  for (size_t pos = 0; pos < input.size(); pos += blockSamples) {
    const size_t end = std::min(input.size(), pos + blockSamples);
    for (size_t i = pos; i < end; ++i) in.WriteSample(input[i]);
    EXPECT_EQ(f.Process(&in, &out), 1);
    in.ResetKeepHistory();
    collect();
  }
  // A link that cannot grow takes the drain one block at a time.
  out.m_bGrowable = growableOutput;
  int calls = 0;
  do {
    f.Finish(&in, &out);
    collect();
    ++calls;
  } while (f.m_nFinishState == kFinishAgain && calls < 1000);
  if (finishCalls) *finishCalls = calls;
  return result;
}

class RestorationIIBuffers : public vxtest::VxTest {};

TEST_F(RestorationIIBuffers, WaveBufferRunsMatchTheHeadlessRuns) {
  const auto in = vxtest::Noise(0.02, 20000, 2, 78);
  for (const auto& s : Subjects()) {
    auto headless = s.make();
    const auto expected = s.run(*headless, in);
    for (int block : {1, 4096, 32768}) {
      auto f = s.make();
      EXPECT_EQ(RunThroughBuffers(*f, in, 2, block, true), expected) << s.name << " block " << block;
    }
    // An output link that cannot grow at the end still receives the whole drain.
    auto f = s.make();
    EXPECT_EQ(RunThroughBuffers(*f, in, 2, 300, false), expected) << s.name;
  }
}

TEST_F(RestorationIIBuffers, NoisePrintPassWritesNothingAndAveragesTheSource) {
  CAverageFFT pass;
  pass.SetParams(256, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto in = vxtest::Tone(4000, 0.3, kRate, 5000, 2);
  EXPECT_TRUE(RunThroughBuffers(pass, in, 2, 1000, true).empty());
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

TEST_F(RestorationIIBuffers, ContinuousNoiseAsksItsDialogForThresholdsAndDisplay) {
  CContNoiseFilter f;
  FakeHissDialog dialog;
  dialog.filter = &f;
  f.m_pDialog = &dialog;
  f.m_bLiveDisplay = 1;
  f.SetParams(20, 200, 50, 2048, 50, 2, 2, 0, 0, 1, 0);
  const auto in = vxtest::Noise(0.01, 4000, 1, 3);
  RunThroughBuffers(f, in, 1, 1000, true);
  EXPECT_EQ(dialog.builds, 1);
  EXPECT_EQ(f.BinCount(), 256);   // the dialog's bin count holds for the run
  EXPECT_EQ(dialog.displays, 1);  // at most once per 500 ms
  EXPECT_EQ(f.LeftThresholds().size(), 256u);
  dialog.state.mode = 0;
  f.SetParams(20, 200, 50, 256, 50, 2, 0, 0, 0, 1, 0);
  RunThroughBuffers(f, in, 1, 1000, true);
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
