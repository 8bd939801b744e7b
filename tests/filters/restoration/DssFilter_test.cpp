#include "filters/restoration/DssFilter.h"

#include <gtest/gtest.h>

#include <memory>

#include "BandSignal.h"
#include "SpeechSignalTestSupport.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "resources/StringTable.h"

namespace {

using speech_test::RunFilter;

constexpr int kRate = 44100;

class DssFilterTest : public vxtest::PresetTest {};

// With a silent reference nothing is subtracted: the frames must add back up to the input, in
// step with it, whatever the hop and the transform size.
TEST_F(DssFilterTest, SilentReferenceGivesTheInputBack) {
  struct Case {
    int sizeIndex, hop, block;
  } cases[] = {{3, 50, 4096}, {0, 50, 1}, {1, 25, 333}, {2, 75, 4096}, {0, 90, 32768}, {5, 10, 5000}, {4, 60, 7}};
  const int frames = 20000;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.3 * 8388607);
  const auto input = speech_test::Interleave(speech, std::vector<double>(frames, 0.0));
  for (const Case& c : cases) {
    CDssFilter filter;
    filter.SetParams(70, 0, CDssFilter::kRightReference, c.sizeIndex, c.hop, 0, 0, 0, 0, 0, 0);
    const auto r = RunFilter(filter, input, 2, kRate, c.block);
    ASSERT_EQ(r.output.size(), input.size()) << c.sizeIndex << "/" << c.hop;
    const auto left = speech_test::Channel(r.output, 2, 0);
    EXPECT_GT(speech_test::SnrDb(speech, left), 60.0)
        << "size " << c.sizeIndex << " hop " << c.hop << " block " << c.block;
  }
}

// The offset delays the frames of one channel; what a channel carries is still written in step
// with the input.
TEST_F(DssFilterTest, OffsetChannelsStayInStep) {
  struct Case {
    int mode, offset, carried;  // the input channel both outputs carry
  } cases[] = {{CDssFilter::kRightReference, -777, 0},
               {CDssFilter::kRightReference, 777, 0},
               {CDssFilter::kLeftReference, 777, 1},
               {CDssFilter::kLeftReference, -5000, 1}};
  const int frames = 15000;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.3 * 8388607);
  const std::vector<double> silent(frames, 0.0);
  for (const Case& c : cases) {
    const auto input =
        c.carried == 0 ? speech_test::Interleave(speech, silent) : speech_test::Interleave(silent, speech);
    for (int block : {4096, 1}) {
      CDssFilter filter;
      filter.SetParams(70, c.offset, c.mode, 1, 50, 0, 0, 0, 0, 0, 0);
      const auto r = RunFilter(filter, input, 2, kRate, block);
      ASSERT_EQ(r.output.size(), input.size()) << c.mode << " " << c.offset;
      for (int ch : {0, 1}) {
        EXPECT_GT(speech_test::SnrDb(speech, speech_test::Channel(r.output, 2, ch)), 60.0)
            << "mode " << c.mode << " offset " << c.offset << " channel " << ch << " block " << block;
      }
    }
  }
}

TEST_F(DssFilterTest, BinauralReferenceRemovesTheNoise) {
  const int frames = 3 * kRate;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.25 * 8388607);
  struct Case {
    const char* name;
    std::vector<double> noise;
    double minimumGainDb;
  } cases[] = {
      // Measured: 2.1 -> 14.5 dB (white) and 2.1 -> 11.0 dB (pink).
      {"white", speech_test::WhiteNoise(frames, 0.03 * 8388607, 21), 10.0},
      {"pink", speech_test::PinkNoise(frames, 0.03 * 8388607, 22), 7.5},
  };
  for (const Case& c : cases) {
    // The left microphone hears speech and noise, the right one the noise alone.
    const auto input = speech_test::Interleave(speech_test::Add(speech, c.noise), c.noise);
    CDssFilter filter;
    filter.SetParams(35, 0, CDssFilter::kRightReference, 3, 50, 0, 0, 0, 0, 0, 0);  // k = 2 x 0.525
    const auto r = RunFilter(filter, input, 2, kRate);
    ASSERT_EQ(r.output.size(), input.size());
    const double before = speech_test::SnrDb(speech, speech_test::Add(speech, c.noise));
    const double after = speech_test::SnrDb(speech, speech_test::Channel(r.output, 2, 0));
    EXPECT_GT(after - before, c.minimumGainDb) << c.name << ": " << before << " -> " << after;
    // Mode 2 copies the cleaned left channel into the right.
    EXPECT_EQ(speech_test::Channel(r.output, 2, 0), speech_test::Channel(r.output, 2, 1)) << c.name;
  }
}

// Mode 0 on a stereo recording subtracts what the two channels do not share: a programme panned
// between them passes, noise of each channel's own is lowered. The mean of the channels as the
// reference took the programme itself away.
TEST_F(DssFilterTest, StereoStartValuesKeepThePannedProgrammeAndLowerUncommonNoise) {
  const int frames = 4 * kRate;
  const auto speech = speech_test::SpeechLike(frames, kRate, 0.3 * 8388607);
  std::vector<double> left(speech), right(speech);
  for (double& v : right) v *= 0.5;
  const auto noiseLeft = speech_test::WhiteNoise(frames, 0.02 * 8388607, 31);
  const auto noiseRight = speech_test::WhiteNoise(frames, 0.02 * 8388607, 32);
  struct Case {
    const char* name;
    bool noisy;
  } cases[] = {{"clean", false}, {"noisy", true}};
  for (const Case& c : cases) {
    const auto l = c.noisy ? speech_test::Add(left, noiseLeft) : left;
    const auto r = c.noisy ? speech_test::Add(right, noiseRight) : right;
    RegisterRestorationFilters();
    CVxFilter* made = nullptr;  // made by type: the dialog's start values
    ASSERT_EQ(CreateFilterObject(CDssFilter::kFilterType, &made, false), 1);
    std::unique_ptr<CVxFilter> filter(made);
    const auto run = RunFilter(*filter, speech_test::Interleave(l, r), 2, kRate);
    const auto outLeft = speech_test::Channel(run.output, 2, 0);
    const auto outRight = speech_test::Channel(run.output, 2, 1);
    if (!c.noisy) {
      EXPECT_GT(speech_test::SnrDb(left, outLeft), 40.0);
      EXPECT_GT(speech_test::SnrDb(right, outRight), 40.0);
    } else {
      EXPECT_GT(speech_test::SnrDb(left, outLeft), speech_test::SnrDb(left, l) + 3.0);
      EXPECT_GT(speech_test::SnrDb(right, outRight), speech_test::SnrDb(right, r) + 3.0);
    }
  }
}

// Segmental SNR of `test` against `clean` (interleaved): the mean over 20 ms frames where the clean
// signal is within 40 dB of its loudest frame, each frame's figure held to -10 .. 35 dB.
double SegmentalSnrDb(const std::vector<int32_t>& clean, const std::vector<int32_t>& test) {
  const size_t frame = 2 * kRate / 50;
  std::vector<std::pair<double, double>> powers;  // clean, error
  for (size_t at = 0; at + frame <= std::min(clean.size(), test.size()); at += frame) {
    double c = 0, e = 0;
    for (size_t i = at; i < at + frame; ++i) {
      c += double(clean[i]) * clean[i];
      e += (double(test[i]) - clean[i]) * (double(test[i]) - clean[i]);
    }
    powers.push_back({c, e});
  }
  double loudest = 0;
  for (const auto& p : powers) loudest = std::max(loudest, p.first);
  double sum = 0;
  int counted = 0;
  for (const auto& [c, e] : powers) {
    if (c < loudest * 1e-4) continue;
    sum += std::clamp(10 * std::log10(c / std::max(e, 1e-9)), -10.0, 35.0);
    ++counted;
  }
  return counted ? sum / counted : 0.0;
}

// Drums panned their own ways put several sources in the same bins at once, and for a moment the
// channels differ there as two microphones' noise does: the reference must find the moments
// between the hits, where a bin holds one source, and not take the kit for noise.
TEST_F(DssFilterTest, StereoStartValuesLeaveABandWithDrumsAsItIs) {
  const auto band = band_test::Band(kRate, 8 * kRate);
  RegisterRestorationFilters();
  CVxFilter* made = nullptr;
  ASSERT_EQ(CreateFilterObject(CDssFilter::kFilterType, &made, false), 1);
  std::unique_ptr<CVxFilter> filter(made);
  const auto run = vxtest::RunFilterBlocks(*filter, band, 2, kRate, 4096);
  ASSERT_EQ(run.output.size(), band.size());
  EXPECT_GE(vxtest::SnrDb(band, run.output), 40.0);
  EXPECT_GE(SegmentalSnrDb(band, run.output), 34.8) << "no 20 ms of it noticeably changed";
}

TEST_F(DssFilterTest, ModeOneCarriesTheCleanedRightChannelInBoth) {
  const int frames = 10000;
  const auto a = speech_test::WhiteNoise(frames, 0.02 * 8388607, 1);
  const auto b = speech_test::SpeechLike(frames, kRate, 0.2 * 8388607);
  CDssFilter filter;
  filter.SetParams(50, 0, CDssFilter::kLeftReference, 2, 50, 0, 0, 0, 0, 0, 0);
  const auto r = RunFilter(filter, speech_test::Interleave(a, speech_test::Add(a, b)), 2, kRate);
  EXPECT_EQ(speech_test::Channel(r.output, 2, 0), speech_test::Channel(r.output, 2, 1));
  EXPECT_GT(speech_test::SnrDb(b, speech_test::Channel(r.output, 2, 1)), speech_test::SnrDb(b, speech_test::Add(a, b)));
}

// A mono run takes the same channel delayed as its reference. Without a delay that reference is the
// signal itself and every attenuation from 67 up wrote silence: the run is refused with a message, and
// no attenuation writes less than the recording.
TEST_F(DssFilterTest, MonoWithoutDelayIsRefusedAndNeverWritesSilence) {
  const auto x = speech_test::ToSamples(speech_test::SpeechLike(12000, kRate, 0.5 * 8388607));
  for (int attenuation : {10, 50, 67, 70, 100}) {
    CDssFilter filter;
    filter.SetParams(attenuation, 0, CDssFilter::kMonoDelay, 2, 50, 0, 0, 0, 0, 0, 0);
    const size_t shown = m_boxes.Count();
    const auto r = RunFilter(filter, x, 1, kRate);
    EXPECT_EQ(r.startResult, 0) << attenuation;
    EXPECT_TRUE(r.output.empty()) << attenuation;
    EXPECT_EQ(m_boxes.Count(), shown + 1) << attenuation;
    EXPECT_NE(m_boxes.LastText().find("delay"), std::string::npos) << attenuation;
  }
  // The dialog's start values on a mono file, made by type as a chain node is.
  RegisterRestorationFilters();
  CVxFilter* made = nullptr;
  ASSERT_TRUE(CreateFilterObject(CDssFilter::kFilterType, &made, false));
  std::unique_ptr<CVxFilter> owned(made);
  EXPECT_EQ(RunFilter(*made, x, 1, kRate).startResult, 0);
  // With a delay the reference is another part of the recording, and the run goes ahead.
  CDssFilter delayed;
  delayed.SetParams(70, 441, CDssFilter::kMonoDelay, 2, 50, 0, 0, 0, 0, 0, 0);
  const auto r = RunFilter(delayed, x, 1, kRate);
  ASSERT_NE(r.startResult, 0);
  EXPECT_EQ(r.output.size(), x.size());
  EXPECT_GT(speech_test::Rms(speech_test::Channel(r.output, 1, 0), 2048), 0.0);
}

TEST_F(DssFilterTest, OutputLevelOfTwentyDecibelsMultipliesByTen) {
  const int frames = 8000;
  const auto x = speech_test::SpeechLike(frames, kRate, 0.05 * 8388607);
  CDssFilter filter;
  filter.SetParams(70, 0, CDssFilter::kRightReference, 1, 50, 200, 0, 0, 0, 0, 0);
  const auto r = RunFilter(filter, speech_test::Interleave(x, std::vector<double>(frames, 0.0)), 2, kRate);
  const auto left = speech_test::Channel(r.output, 2, 0);
  std::vector<double> ten(x.size());
  for (size_t i = 0; i < x.size(); ++i) ten[i] = 10.0 * x[i];
  EXPECT_GT(speech_test::SnrDb(ten, left), 50.0);
}

TEST_F(DssFilterTest, StoredReferenceModeNeedsAStoredSpectrum) {
  const int frames = 6000;
  const auto noise = speech_test::WhiteNoise(frames, 0.05 * 8388607, 8);
  const auto mono = speech_test::ToSamples(noise);
  CDssFilter filter;
  filter.SetParams(70, 0, CDssFilter::kStoredReference, 2, 50, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(RunFilter(filter, mono, 1, kRate).startResult, 0);
  EXPECT_EQ(m_boxes.LastText(), resources::FindString(12));
  // A run in mode 0 stores the reference; mode 3 then runs on the same size.
  filter.SetParams(70, 1, CDssFilter::kMonoDelay, 2, 50, 0, 0, 0, 0, 0, 0);
  EXPECT_NE(RunFilter(filter, mono, 1, kRate).startResult, 0);
  EXPECT_GT(filter.ReferenceSpectrum(0)[100], 0.0);
  filter.SetParams(70, 0, CDssFilter::kStoredReference, 2, 50, 0, 0, 0, 0, 0, 0);
  EXPECT_NE(RunFilter(filter, mono, 1, kRate).startResult, 0);
  // Stereo needs both spectra: a mode 1 run stores the second.
  const auto stereo = speech_test::Interleave(noise, noise);
  EXPECT_EQ(RunFilter(filter, stereo, 2, kRate).startResult, 0);
  filter.SetParams(70, 0, CDssFilter::kLeftReference, 2, 50, 0, 0, 0, 0, 0, 0);
  RunFilter(filter, stereo, 2, kRate);
  filter.SetParams(70, 0, CDssFilter::kStoredReference, 2, 50, 0, 0, 0, 0, 0, 0);
  const auto r = RunFilter(filter, stereo, 2, kRate);
  EXPECT_NE(r.startResult, 0);
  EXPECT_LT(speech_test::Rms(speech_test::Channel(r.output, 2, 0), 1024), 0.6 * speech_test::Rms(noise));
}

TEST_F(DssFilterTest, PresetsAreClampedAndLoadAnswersZeroWhenLoaded) {
  CDssFilter filter;
  EXPECT_EQ(filter.LoadPreset("Missing"), 1);
  ASSERT_TRUE(filter.WritePresetString("Hop25", "Set", "70,10,1,3,25,100,0,0,0,0,0"));
  EXPECT_EQ(filter.LoadPreset("Hop25"), 0);
  EXPECT_EQ(filter.m_nParam[4], 50);
  EXPECT_EQ(filter.m_bParamsChanged, 1);
  ASSERT_TRUE(filter.WritePresetString("Hostile", "Set", "-5,-2000000000,77,99,1000,999999,0,0,0,0,0,1,2,3,4,5,6"));
  EXPECT_EQ(filter.LoadPreset("Hostile"), 0);
  const int expected[] = {10, -100000, 3, 5, 90, 200};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(filter.m_nParam[i], expected[i]) << "p" << i;
  EXPECT_EQ(filter.Bins(), 8192);

  filter.SetParams(55, -3, 2, 4, 60, 12, 7, 8, 9, 10, 11);
  EXPECT_EQ(filter.SavePreset(""), 0);
  EXPECT_EQ(filter.SavePreset("Saved"), 1);
  EXPECT_EQ(filter.ReadPresetString("Saved", "Set"), "55,-3,2,4,60,12,7,8,9,0,0");
}

TEST_F(DssFilterTest, LongestOffsetAndLargestTransformStayInBounds) {
  // B = 8192, offset -100000 and +100000, stereo, in one huge block and in single samples.
  const int frames = 240000;
  const auto a = speech_test::WhiteNoise(frames, 0.01 * 8388607, 31);
  const auto input = speech_test::Interleave(a, a);
  for (int offset : {100000, -100000}) {
    CDssFilter filter;
    filter.SetParams(50, offset, CDssFilter::kMonoDelay, 5, 50, 0, 0, 0, 0, 0, 0);
    const auto r = RunFilter(filter, input, 2, kRate, frames);
    EXPECT_EQ(r.output.size(), input.size()) << offset;
  }
  CDssFilter filter;
  filter.SetParams(50, 99999, CDssFilter::kMonoDelay, 0, 50, 0, 0, 0, 0, 0, 0);
  const std::vector<int32_t> shortInput(input.begin(), input.begin() + 4000);
  EXPECT_EQ(RunFilter(filter, shortInput, 2, kRate, 1).output.size(), shortInput.size());
}

}  // namespace
