// The filters that hold a tail back until Finish drop it on Cancel. A run with a context of its
// own (a worker thread's chain) must answer only to its own Cancel, never to the main thread's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "SpeechSignalTestSupport.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/DssFilter.h"
#include "filters/restoration/HumFilter.h"
#include "filters/restoration/SpectralFilter.h"
#include "platform/Globals.h"
#include "support/Fixtures.h"
#include "wave/RunContext.h"

namespace {

constexpr int kRate = 44100;

struct Case {
  const char* name;
  int channels;
  std::function<std::unique_ptr<CVxFilter>()> make;
};

std::vector<Case> Cases() {
  return {
      {"spectral", 1,
       [] {
         auto f = std::make_unique<CSpectralFilter>();
         f->SetParams(0, 0, 0, 3, 50, 11, 1, 0, 0, 0, 0);
         f->ResetCurvePoints(11, 2048);  // a flat curve
         return f;
       }},
      {"continuous noise", 1,
       [] {
         auto f = std::make_unique<CContNoiseFilter>();
         f->SetParams(1, 100, 0, 1024, 50, 11, 0, 0, 0, 0, 0);
         return f;
       }},
      {"harmonic reject (transform)", 1,
       [] {
         auto f = std::make_unique<CHumFilter>();
         f->SetParams(6000, 40, 25, 0, 0, 0, 100, 1, 0, 0, 0);
         return f;
       }},
      {"spectral subtraction", 2,
       [] {
         auto f = std::make_unique<CDssFilter>();
         f->SetParams(70, 0, CDssFilter::kRightReference, 3, 50, 0, 0, 0, 0, 0, 0);
         return f;
       }},
  };
}

// Runs `filter` over `input` into a buffer on `context`; `beforeFinish` plays the Cancel.
size_t RunOnContext(CVxFilter& filter, const std::vector<int32_t>& input, int channels, CRunContext& context,
                    const std::function<void()>& beforeFinish, int* finishResult) {
  const WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), kRate, 24);
  const int blockSamples = 4096 * channels;
  CWaveBuffer in(4096, blockSamples);
  CWaveBuffer out(4096, blockSamples + 70000);
  in.SetFormat(format);
  out.SetFormat(format);
  in.SetRunContext(&context);
  out.SetRunContext(&context);
  in.SetPreroll(std::max(filter.GetLookBehind(), 2));
  std::vector<int32_t> output;
  EXPECT_TRUE(filter.Start(&in, &out));
  for (size_t pos = 0; pos < input.size(); pos += static_cast<size_t>(blockSamples)) {
    const size_t end = std::min(input.size(), pos + blockSamples);
    for (size_t i = pos; i < end; ++i) in.WriteSample(input[i]);
    filter.Process(&in, &out);
    in.ResetKeepHistory();
    speech_test::Collect(out, output);
  }
  beforeFinish();
  *finishResult = filter.Finish(&in, &out);
  speech_test::Collect(out, output);
  return output.size();
}

class RunCancelTest : public vxtest::VxTest {
 protected:
  void TearDown() override {
    g_Abort = 0;
    VxTest::TearDown();
  }
};

TEST_F(RunCancelTest, TailFollowsTheRunsOwnCancelOnly) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> input(static_cast<size_t>(30000 * c.channels));
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int32_t>(1.0e6 * std::sin(0.01 * i));

    // The main thread's Cancel arrives while a worker's run finishes: the worker's output is whole.
    CRunContext worker;
    auto filter = c.make();
    int result = 0;
    const size_t whole = RunOnContext(
        *filter, input, c.channels, worker, [] { g_Abort = 1; }, &result);
    g_Abort = 0;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(whole, input.size());

    // The run's own Cancel drops the tail and Finish does not ask to be called again.
    CRunContext cancelled;
    filter = c.make();
    const size_t cut = RunOnContext(
        *filter, input, c.channels, cancelled, [&] { cancelled.abort = 1; }, &result);
    EXPECT_EQ(result, 1);
    EXPECT_LT(cut, input.size());
  }
}

}  // namespace
