/*
 * Drives the continuous noise filter through its public calls and compares the samples that come
 * out with known signals. The signals are synthetic and seeded, so each run sees the same input.
 * Tests either pass a whole signal through a helper or call StartRun, ProcessSamples and FinishRun
 * themselves, in that order, when they must change settings, curves or the sink in mid-run. Some
 * runs use settings that must return the input almost unchanged, which shows up lost, doubled or
 * shifted samples. Others measure SNR, tone level or RMS away from the signal's edges. The rest
 * check thresholds, curve points, presets and parameter limits, mostly without processing audio.
 */
#include "filters/restoration/ContinuousNoiseFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>

#include "SpectralFilterTestSupport.h"
#include "filters/restoration/HissFilterCurves.h"
#include "filters/restoration/NoisePrint.h"
#include "platform/DebugOutput.h"
#include "platform/Profile.h"
#include "support/TestWav.h"

namespace {

using spectral_test::RunFilter;
constexpr int kRate = 44100;

// Gains of 1 everywhere: no attenuation (the floor is 1) and the shortest attack.
void SetTransparent(CContNoiseFilter& f, int bins, int overlap = 50, int mode = 0) {
  // Bins, overlap and mode are the values callers vary. The leading 1 is also the lowest value the
  // filter accepts there, as the clamping test at the end shows.
  f.SetParams(1, 100, 0, bins, overlap, 11, mode, 0, 0, 0, 0);
}

class ContNoiseTest : public spectral_test::PresetFixture {};

// The comparison goes sample by sample, so an output late by a single sample fails just as a wrong
// gain does. The noise fills all bins, where the tone alone would exercise only a few.
TEST_F(ContNoiseTest, TransparentSettingsReproduceTheInputInLineOnBothTransformPaths) {
  for (int oldFft : {0, 1}) {
    platform::WriteProfileInt("VEXOR64", "useOldFFT", oldFft);
    // Hops of 25% and more overshoot in the attack smoother's first frames; these do not.
    for (int overlap : {50, 20, 10}) {
      // A new filter for each combination keeps overlap buffers and gains of the previous run out
      // of this one.
      CContNoiseFilter f;
      SetTransparent(f, 512, overlap);
      const auto in = spectral_test::Add(vxtest::Tone(440, 0.4, kRate, 20000), vxtest::Noise(0.05, 20000));
      const auto out = RunFilter(f, in, kRate, 1, 4096);
      ASSERT_EQ(out.size(), in.size()) << "oldFft " << oldFft << " overlap " << overlap;
      // The limit is 8 integer steps of a sample, which leaves room for rounding in the transform
      // and back but not for an audible gain error.
      EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 8) << "oldFft " << oldFft << " overlap " << overlap;
    }
  }
}

// With gains of 1 the filter removes nothing, so the residue must be almost zero. An RMS limit is
// used here because only the overall level matters, not each sample.
TEST_F(ContNoiseTest, KeepResidueOfTransparentRunIsNearSilence) {
  CContNoiseFilter f;
  SetTransparent(f, 1024);
  f.SetKeepResidue(1);
  const auto in = vxtest::Tone(1000, 0.5, kRate, 30000, 2);
  const auto out = RunFilter(f, in, kRate, 2, 1000);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_LT(vxtest::Rms(out), 2.0);
}

// Noise-only lead-in, then a tone in the same noise.
struct NoisyTone {
  // In samples: the lead-in is 44100 long and the whole signal 132300. The measured section starts
  // at 44100 + 8820 = 52920 and ends at 132300 - 8820 = 123480, so 0.2 s is left out at each end
  // of the tone, where the gains are still moving.
  static constexpr int kLead = kRate, kTotal = 3 * kRate;
  std::vector<int32_t> tone, noisy;
  // The tone track stays at zero through the lead-in, so it has the same length and positions as
  // the noisy track and both can be cut with the same indices.
  NoisyTone() : tone(kTotal, 0) {
    const auto toneOnly = vxtest::Tone(1000, 0.3, kRate, kTotal - kLead);
    std::copy(toneOnly.begin(), toneOnly.end(), tone.begin() + kLead);
    noisy = spectral_test::Add(tone, vxtest::Noise(0.01, kTotal, 1, 7));
  }
  // The tone section without its edges.
  static constexpr size_t kFrom = kLead + kRate / 5, kTo = kTotal - kRate / 5;
  // The pure tone is the reference, so a change of its level or a time shift counts as error just
  // as leftover noise does. The signal passed in must reach at least to kTo.
  double SnrDb(const std::vector<int32_t>& x) const {
    return vxtest::SnrDb(spectral_test::Channel(tone, 1, 0, kFrom, kTo), spectral_test::Channel(x, 1, 0, kFrom, kTo));
  }
};

// A noise print of the lead-in, breakpoints made from it as the dialog makes them (raised six
// steps of its threshold shift, x 1.13 each, as a user sets them), and a run over everything.
std::vector<int32_t> ReduceWithNoisePrint(const NoisyTone& s) {
  // The print, the curve points and the filter must share this bin count, since point positions
  // are given in bins.
  const int bins = 2048;
  CAverageFFT print;
  print.SetParams(bins, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(print.StartPass(1));
  // Only the lead-in is measured. If the tone got into the print, its bins would receive high
  // thresholds and the filter would take the tone for noise.
  print.Accumulate(s.noisy.data(), NoisyTone::kLead, 1);
  print.FinishPass();
  std::vector<double> left, right;
  print.CopySpectrum(left, right);

  // The input holds bare pointers to the two spectra, so left and right must stay alive and keep
  // their size until the points have been made.
  HissAutoPointsInput input;
  input.count = 24;
  input.bins = bins;
  input.nyquist = kRate / 2;
  input.highestFrequency = kRate / 2.0;
  input.stereo = false;
  input.noiseSampled = true;
  input.noiseLeft = left.data();
  input.noiseRight = right.data();
  auto points = HissAutoSetCurvePoints(input);
  // 1.13 to the sixth power is about 2.08, so each threshold ends up at roughly twice the measured
  // noise. Noise varies from frame to frame around its average, and without this margin many
  // frames would rise above the curve and pass.
  const double shift = std::pow(1.13, 6);
  for (auto& p : points) p.left *= shift, p.right *= shift;

  CContNoiseFilter f;
  // The point count given here and the one given with the points are the same value, 24, and must
  // stay in step.
  f.SetParams(20, 200, 40, bins, 50, input.count, 0, 0, 0, 0, 0);
  f.SetCurvePoints(input.count, points.data());
  return RunFilter(f, s.noisy, kRate, 1, 4096);
}

TEST_F(ContNoiseTest, NoisePrintCurveImprovesSnrAndKeepsTheToneLevel) {
  const NoisyTone s;
  const auto out = ReduceWithNoisePrint(s);
  ASSERT_EQ(out.size(), s.noisy.size());
  const double before = s.SnrDb(s.noisy), after = s.SnrDb(out);
  const auto section = [](const std::vector<int32_t>& x) {
    return spectral_test::Channel(x, 1, 0, NoisyTone::kFrom, NoisyTone::kTo);
  };
  // The tone level is checked apart from the SNR. The noisy input is the reference for the level,
  // so what the noise adds at 1000 Hz is in both terms.
  const double toneChange = 20 * std::log10(spectral_test::ToneAmplitude(section(out), 1000, kRate) /
                                            spectral_test::ToneAmplitude(section(s.noisy), 1000, kRate));
  std::printf("CNF: SNR %.2f dB -> %.2f dB, tone level change %.3f dB\n", before, after, toneChange);
  EXPECT_GT(after - before, 10.0);
  // 0.3 dB allows the amplitude to change by about 3.5 percent either way.
  EXPECT_LT(std::fabs(toneChange), 0.3);
  // The noise-only lead-in loses most of its noise.
  EXPECT_LT(vxtest::Rms(spectral_test::Channel(out, 1, 0, kRate / 5, NoisyTone::kLead)),
            0.2 * vxtest::Rms(spectral_test::Channel(s.noisy, 1, 0, kRate / 5, NoisyTone::kLead)));
}

// sox's own noise reduction (a noise profile of the same lead-in) as the yardstick.
TEST_F(ContNoiseTest, ReducesNoiseAboutAsWellAsSoxNoisered) {
  // The skip also returns from the test, so nothing below runs without the tool.
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  const NoisyTone s;
  vxtest::WavSpec spec;
  spec.bitsPerSample = 24;
  const auto all = m_temp / "noisy.wav", lead = m_temp / "lead.wav", prof = m_temp / "noise.prof",
             cleaned = m_temp / "cleaned.raw";
  vxtest::WriteWav(all, spec, s.noisy);
  // The profile for sox comes from exactly the samples that ReduceWithNoisePrint measures, so both
  // methods know the same noise.
  vxtest::WriteWav(lead, spec, std::vector<int32_t>(s.noisy.begin(), s.noisy.begin() + NoisyTone::kLead));
  ASSERT_EQ(vxtest::RunTool({"sox", lead.string(), "-n", "noiseprof", prof.string()}), 0);
  ASSERT_EQ(vxtest::RunTool({"sox", all.string(), "-t", "raw", "-e", "signed", "-b", "32", cleaned.string(), "noisered",
                             prof.string(), "0.21"}),
            0);
  const std::string bytes = vxtest::ReadBytes(cleaned);
  // Four bytes make one sample. The division drops an incomplete sample at the end.
  std::vector<int32_t> sox(bytes.size() / 4);
  for (size_t i = 0; i < sox.size(); ++i) {
    int32_t v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    // sox puts a 24-bit sample in the upper bits of the 32-bit word, and the shift brings it back
    // to the scale of the tone track. A sample of 1000 arrives as 256000, and 256000 >> 8 is 1000
    // again.
    sox[i] = v >> 8;
  }
  // SnrDb cuts out samples up to kTo, 123480, so up to 8820 of the 132300 samples may be missing
  // before the comparison would read past the end.
  ASSERT_GE(sox.size(), NoisyTone::kTo);  // noisered may leave off the last window
  const double ours = s.SnrDb(ReduceWithNoisePrint(s)), theirs = s.SnrDb(sox);
  std::printf("SNR after: ours %.2f dB, sox noisered %.2f dB (before %.2f dB)\n", ours, theirs, s.SnrDb(s.noisy));
  EXPECT_GT(ours, theirs - 3.0);
}

TEST_F(ContNoiseTest, MonoSubtractionNeverAmplifiesNorScalesTheSignalDown) {
  // Attenuation 100 gives a mono subtraction strength of 1.5, attenuation 50 one of 0.75: a bin far
  // above its threshold keeps its level, neither growing by half nor turned down by the strength
  // (which scaled speech down by 2.5 dB at attenuation 50).
  for (int attenuation : {20, 50, 100}) {
    CContNoiseFilter f;
    f.SetParams(20, 200, attenuation, 1024, 50, 2, 1, 0, 0, 0, 0);
    // Two points of equal height at both ends of the range give a flat threshold of 0.5 over all
    // bins, which the tone exceeds by far.
    const CurvePoint pts[2] = {{0, 0.5, 0.5}, {1024, 0.5, 0.5}};
    f.SetCurvePoints(2, pts);
    const auto in = vxtest::Tone(2000, 0.5, kRate, 40000);
    const auto out = RunFilter(f, in, kRate, 1, 4096);
    // The section leaves out the first and last 5000 samples. A level scaled by a strength of 0.75
    // would give a ratio of 0.75, which is the 2.5 dB loss, and one grown by half would give 1.5;
    // both are far outside the 1 percent allowed.
    const double ratio = spectral_test::ToneAmplitude(spectral_test::Channel(out, 1, 0, 5000, 35000), 2000, kRate) /
                         spectral_test::ToneAmplitude(spectral_test::Channel(in, 1, 0, 5000, 35000), 2000, kRate);
    EXPECT_NEAR(ratio, 1.0, 0.01) << "attenuation " << attenuation;
  }
}

// Zero input makes every bin's magnitude zero, so a gain formed by dividing by the signal or by
// the noise estimate would become 0/0. All four modes are run with Artifact Suppression off and
// on.
TEST_F(ContNoiseTest, SilenceInEveryModeGivesSilenceWithoutNaN) {
  for (int mode = 0; mode <= 3; ++mode) {
    for (int as : {0, 1}) {
      CContNoiseFilter f;
      f.SetParams(20, 200, 60, 256, 50, 11, mode, as, 0, 0, 1);
      const auto in = vxtest::Silence(6000, 2);
      const auto out = RunFilter(f, in, kRate, 2, 512);
      ASSERT_EQ(out.size(), in.size());
      EXPECT_EQ(spectral_test::MaxAbsDifference(in, out), 0) << "mode " << mode << " as " << as;
      // The mean gain is checked directly, since a NaN there need not show in the output samples.
      EXPECT_TRUE(std::isfinite(f.m_dMeanGain));
    }
  }
}

TEST_F(ContNoiseTest, AutomaticModesReduceSteadyNoiseAtAnyRate) {
  // 4000 Hz makes a ring of no frames by the formula; one frame is used instead.
  for (int rate : {4000, 8000, 44100, 192000}) {
    for (int mode : {2, 3}) {
      for (int as : {0, 1}) {
        CContNoiseFilter f;
        f.SetParams(20, 200, 40, 512, 50, 11, mode, as, 0, 0, 0);
        // Two seconds of noise at whichever rate is in use. Only the second one is measured below,
        // so the estimate has one second to settle.
        const auto in = vxtest::Noise(0.05, rate * 2, 1, 3);
        const auto out = RunFilter(f, in, rate, 1, 4096);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_GE(f.RingLength(), 1);
        const double reduction = vxtest::Rms(spectral_test::Channel(out, 1, 0, rate, rate * 2)) /
                                 vxtest::Rms(spectral_test::Channel(in, 1, 0, rate, rate * 2));
        // 0.8 asks for about 2 dB of reduction. The limit is loose because it has to hold for all
        // 16 combinations of rate, mode and suppression.
        EXPECT_LT(reduction, 0.8) << "rate " << rate << " mode " << mode << " as " << as;
      }
    }
  }
}

// A held chord (three notes of six harmonics, panned apart in stereo): as steady as hiss in time,
// and so taken for noise by the automatic estimates, which left it 1 to 13 dB SNR against itself.
std::vector<double> HeldChord(int frames, int channels) {
  // The samples stay in floating point so that the caller can add hiss first and round only once.
  std::vector<double> x(static_cast<size_t>(frames) * channels, 0.0);
  const double pans[3][2] = {{1.0, 0.4}, {0.5, 1.0}, {0.8, 0.8}};
  for (int i = 0; i < frames; ++i) {
    for (int note = 0; note < 3; ++note) {
      // The highest partial is 6 x 330 = 1980 Hz. Partials fall off as 1/h and start at different
      // phases. Their amplitudes sum to at most 0.05 x 2.45 = 0.1225 of full scale per note, so
      // the chord stays below 0.4 of full scale in either layout and leaves headroom for the hiss.
      const double hz = std::array{220.0, 277.2, 330.0}[note];
      double s = 0;
      for (int h = 1; h <= 6; ++h)
        s += 0.05 * vxtest::kFullScale / h * std::sin(2 * std::numbers::pi * hz * h * i / kRate + h);
      if (channels == 1) {
        // Mono folds both pan gains of a note into one channel, scaled by 0.7.
        x[i] += 0.7 * s * (pans[note][0] + pans[note][1]);
      } else {
        x[2 * static_cast<size_t>(i)] += s * pans[note][0];
        x[2 * static_cast<size_t>(i) + 1] += s * pans[note][1];
      }
    }
  }
  return x;
}

// The automatic modes as the dialog leaves them (mode 2 turns Artifact Suppression off, mode 3 keeps
// it on), mode 3 without it, and mode 2 with it as a preset may hold it: a clean recording comes out
// as it went in, and white hiss 12 dB under the chord still goes.
TEST_F(ContNoiseTest, AutomaticModesKeepAHeldChordAndStillTakeTheHissUnderIt) {
  struct Case {
    int mode, artifactSuppression, attenuation;
    // The SNR gain each case must reach. The cases with Artifact Suppression ask for less, and the
    // one with attenuation 20 for the least.
    double leastGainDb;
  } cases[] = {{2, 0, 50, 6.0}, {3, 1, 50, 4.0}, {3, 0, 50, 6.0}, {2, 1, 20, 1.0}};
  const int frames = 3 * kRate;
  for (int channels : {1, 2}) {
    const auto chord = HeldChord(frames, channels);
    double power = 0;
    for (double v : chord) power += v * v;
    // The hiss level is taken from the chord's own RMS over all channels: 10 to the power -12/20
    // is about 0.25, so the hiss has a quarter of the chord's RMS.
    const double hissRms = std::sqrt(power / static_cast<double>(chord.size())) * std::pow(10.0, -12 / 20.0);
    // The fixed seed makes the hiss repeatable, and as it is drawn before the loop over the cases,
    // all of them are judged on the same samples.
    std::mt19937 rng(9);
    std::normal_distribution<double> gauss(0.0, hissRms);
    std::vector<int32_t> clean(chord.size()), hissy(chord.size());
    for (size_t i = 0; i < chord.size(); ++i) {
      clean[i] = static_cast<int32_t>(std::lround(chord[i]));
      hissy[i] = static_cast<int32_t>(std::lround(chord[i] + gauss(rng)));
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " AS " << c.artifactSuppression << " channels "
                                      << channels);
      // One filter for each signal, with equal settings. The automatic modes learn from what they
      // hear, so a shared filter would carry thresholds from the clean run into the hissy one.
      CContNoiseFilter a, b;
      a.SetParams(20, 200, c.attenuation, 2048, 50, 11, c.mode, c.artifactSuppression, 0, 0, 0);
      b.SetParams(20, 200, c.attenuation, 2048, 50, 11, c.mode, c.artifactSuppression, 0, 0, 0);
      const auto kept = RunFilter(a, clean, kRate, channels, 4096);
      const auto cleaned = RunFilter(b, hissy, kRate, channels, 4096);
      ASSERT_EQ(kept.size(), clean.size());
      ASSERT_EQ(cleaned.size(), hissy.size());
      // More than 40 dB means that the error stays below a hundredth of the chord's RMS.
      EXPECT_GT(vxtest::SnrDb(clean, kept), 40.0);
      // The hissy input lies near 12 dB by construction, so a least gain of 6 asks for about 18 dB
      // after filtering.
      EXPECT_GT(vxtest::SnrDb(clean, cleaned), vxtest::SnrDb(clean, hissy) + c.leastGainDb);
    }
  }
}

TEST_F(ContNoiseTest, FreezeKeepsTheThresholdsWhileGainsStillFollowTheSignal) {
  CContNoiseFilter f;
  f.SetParams(20, 200, 40, 256, 50, 11, 2, 0, 0, 0, 0);
  VectorSampleSink sink;
  ASSERT_TRUE(f.StartRun({.sampleRate = kRate, .channels = 1}));
  const auto first = vxtest::Noise(0.05, 20000, 1, 5);
  f.ProcessSamples(first.data(), first.size(), kRate, sink);
  // This takes a copy, so it keeps the thresholds as they stood after the first block, whatever
  // the filter does next.
  const auto learned = f.LeftThresholds();
  // Only Freeze changes, from 0 to 1, and the run goes on without a new start. The noise that
  // follows is given six times the level, so thresholds still being learnt would move visibly.
  f.SetParams(20, 200, 40, 256, 50, 11, 2, 0, 1, 0, 0);
  const auto second = vxtest::Noise(0.3, 20000, 1, 6);
  f.ProcessSamples(second.data(), second.size(), kRate, sink);
  EXPECT_EQ(f.LeftThresholds(), learned);
  f.FinishRun(sink, false);
  ASSERT_EQ(sink.samples.size(), 40000u);
  // The louder noise lies above the frozen thresholds and passes.
  const double passed = vxtest::Rms(spectral_test::Channel(sink.samples, 1, 0, 25000, 40000)) /
                        vxtest::Rms(spectral_test::Channel(second, 1, 0, 5000, 20000));
  EXPECT_GT(passed, 0.5);
}

TEST_F(ContNoiseTest, RunsAtEveryRateAndBlockSize) {
  for (int rate : {8000, 44100, 192000}) {
    // A block of 1 makes the filter gather a frame over many calls, while 32768 is more than the
    // whole signal of 6000 values and hands it over at once.
    for (size_t block : {size_t{1}, size_t{4096}, size_t{32768}}) {
      CContNoiseFilter f;
      SetTransparent(f, 256, 20);
      const auto in = vxtest::Noise(0.2, 3000, 2, 11);
      const auto out = RunFilter(f, in, rate, 2, block);
      ASSERT_EQ(out.size(), in.size()) << rate << " " << block;
      EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 8) << rate << " " << block;
    }
  }
}

// A hundred samples never fill a frame at this size, so the output depends on the end of the run
// pushing out what is still held.
TEST_F(ContNoiseTest, RunShorterThanOneFrameStillWritesEverySample) {
  CContNoiseFilter f;
  SetTransparent(f, 4096);
  const auto in = vxtest::Noise(0.2, 100, 1, 2);
  const auto out = RunFilter(f, in, kRate, 1, 4096);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 8);
}

TEST_F(ContNoiseTest, FinishIntoAChainLinkAsksAgainUntilEverythingIsWritten) {
  // A chain's link takes a limited number of samples per call.
  class LimitedSink : public SampleSink {
   public:
    // The return value tells the filter whether the sample was taken: 0 means refused, and the
    // same sample has to be offered again later.
    int WriteSample(int32_t v) override {
      if (room == 0) return 0;
      --room;
      samples.push_back(v);
      return 1;
    }
    size_t room = 0;
    std::vector<int32_t> samples;
  };
  CContNoiseFilter f;
  SetTransparent(f, 2048);
  const auto in = vxtest::Noise(0.2, 10000, 2, 4);
  LimitedSink sink;
  ASSERT_TRUE(f.StartRun({.sampleRate = kRate, .channels = 2}));
  // No limit applies while the input goes in, so only the finish meets a full sink.
  sink.room = SIZE_MAX;
  f.ProcessSamples(in.data(), in.size(), kRate, sink);
  int calls = 0;
  int result = 0;
  // Each call writes at most 1000 samples, then returns 0 with the state at kFinishAgain until the
  // rest fits. The limit of 100 calls ends the loop if the filter never gets done; 100000 samples
  // would be far more than the 20000 of the run.
  do {
    sink.room = 1000;
    result = f.FinishRun(sink, true);
    ++calls;
  } while (result == 0 && f.m_nFinishState == kFinishAgain && calls < 100);
  EXPECT_EQ(result, 1);
  // At least three calls shows that the finish really was interrupted and resumed. The size and
  // content checks that follow catch a sample lost or written twice at such a break.
  EXPECT_GT(calls, 2);
  ASSERT_EQ(sink.samples.size(), in.size());
  EXPECT_LE(spectral_test::MaxAbsDifference(in, sink.samples), 8);
}

// An output that stops taking samples before the run's end leaves a trace line with the number of
// samples missing; a complete run leaves none.
TEST_F(ContNoiseTest, OutputShortOfTheInputLeavesATraceLine) {
  class RefusingSink : public SampleSink {
   public:
    int WriteSample(int32_t v) override {
      if (!open) return 0;
      samples.push_back(v);
      return 1;
    }
    bool open = true;
    std::vector<int32_t> samples;
  };
  // The handler appends to this string by reference. It is cleared at the start of each pass, so
  // each comparison sees only that pass's lines.
  std::string traced;
  platform::DebugOutputHandler previous =
      platform::SetDebugOutputHandler([&traced](std::string_view line) { traced += line; });
  const auto in = vxtest::Noise(0.2, 10000, 2, 4);
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    traced.clear();
    CContNoiseFilter f;
    SetTransparent(f, 2048);
    RefusingSink sink;
    ASSERT_TRUE(f.StartRun({.sampleRate = kRate, .channels = 2}));
    f.ProcessSamples(in.data(), in.size(), kRate, sink);
    // The sink closes only after all input has been processed, so what goes missing is just the
    // part still held for the finish.
    sink.open = !refuse;
    // With false the finish does not ask to be called again: it returns 1 even though the sink
    // refuses the rest.
    EXPECT_EQ(f.FinishRun(sink, false), 1);
    if (refuse) {
      // This must hold before the subtraction below, which is unsigned. The trace counts single
      // values, not stereo frames: 18000 written of 20000 would read "-2000 missing".
      ASSERT_LT(sink.samples.size(), in.size());
      EXPECT_EQ(traced,
                "CNF BAD, wrote wrong byte count -" + std::to_string(in.size() - sink.samples.size()) + " missing\n");
    } else {
      EXPECT_EQ(sink.samples.size(), in.size());
      EXPECT_EQ(traced, "");
    }
  }
  platform::SetDebugOutputHandler(previous);
}

TEST_F(ContNoiseTest, OneHugeBlockAndCurvesHandedOverMidRunForAnotherSize) {
  CContNoiseFilter f;
  SetTransparent(f, 256);
  const auto in = vxtest::Noise(0.2, 80000, 2, 8);
  VectorSampleSink sink;
  ASSERT_TRUE(f.StartRun({.sampleRate = kRate, .channels = 2}));
  // The counts are in values, both channels together. With N = 256 the bound is 4 x 256 + 32768 =
  // 33792, and this block is about three times that.
  f.ProcessSamples(in.data(), 100000, kRate, sink);  // far beyond 4N + 32768
  const std::vector<double> big(4096, 1.0), small(3, 1.0);
  // 4096 entries against the 256 bins in use, and later only 3. The filter must neither read past
  // the short curve nor take on the size of the long one in the middle of a run.
  f.SetNoiseSpectrum(big.data(), big.data(), 4096, false);
  f.ProcessSamples(in.data() + 100000, 30000, kRate, sink);
  f.SetNoiseSpectrum(small.data(), small.data(), 3, true);
  f.ProcessSamples(in.data() + 130000, in.size() - 130000, kRate, sink);
  f.FinishRun(sink, false);
  ASSERT_EQ(sink.samples.size(), in.size());
  // The settings are transparent, so the output must still match the input, whatever curves were
  // handed over.
  EXPECT_LE(spectral_test::MaxAbsDifference(in, sink.samples), 8);
}

TEST_F(ContNoiseTest, SetCurvePointsTakesTwoOrMoreAndIgnoresOtherCounts) {
  CContNoiseFilter f;
  const CurvePoint two[2] = {{0, 5, 5}, {100, 7, 7}};
  f.SetCurvePoints(2, two);
  EXPECT_EQ(f.PointCount(), 2);
  const CurvePoint one[1] = {{3, 9, 9}};
  f.SetCurvePoints(1, one);
  f.SetCurvePoints(0, one);
  // The array holds a single point, so a count of 1000 has to be refused before any point is read.
  f.SetCurvePoints(1000, one);
  std::vector<CurvePoint> pts;
  int count = 0, bins = 0;
  f.GetCurvePoints(pts, &count, &bins);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pts[1].bin, 100);
  EXPECT_EQ(pts[0].left, 5);
}

TEST_F(ContNoiseTest, ThresholdsFromPointsMatchTheDialogsCurves) {
  CContNoiseFilter f;
  f.SetParams(20, 200, 50, 1024, 50, 4, 0, 0, 0, 0, 0);
  // Two points share bin 40, a span of zero width in which interpolation would divide by 40 - 40 =
  // 0. The first point lies above bin 0 and the last below 1024, so the bins outside the points
  // are compared too.
  const std::vector<CurvePoint> pts = {{5, 100, 50}, {40, 300, 80}, {40, 20, 20}, {900, 2, 1}};
  f.SetCurvePoints(4, pts.data());
  f.BuildThresholdsFromPoints(nullptr);
  std::vector<double> left, right;
  HissBuildThresholdCurves(pts, 4, 1024, left, right);
  // Exact equality of floating-point values, so the filter and the dialog must compute the curve
  // by the same arithmetic, not just closely.
  EXPECT_EQ(f.LeftThresholds(), left);
  EXPECT_EQ(f.RightThresholds(), right);
}

TEST_F(ContNoiseTest, NoiseSpectrumRoundTripsAsAmplitudes) {
  CContNoiseFilter f;
  // The values go in as powers and come back as square roots: 9 becomes 3 and 25 becomes 5. The
  // spectrum's length also sets the bin count.
  const std::vector<double> l = {4, 9, 16, 0}, r = {1, 1, 25, 36};
  f.SetNoiseSpectrum(l.data(), r.data(), 4, false);
  EXPECT_EQ(f.BinCount(), 4);
  int n = 0;
  std::vector<double> ol, orr;
  f.GetNoiseSpectrum(&n, ol, orr);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ol, (std::vector<double>{2, 3, 4, 0}));
  EXPECT_EQ(orr, (std::vector<double>{1, 1, 5, 6}));
  // With true as the last argument the thresholds take on the spectrum's amplitudes as well, so
  // bin 1 holds the root of 9.
  f.SetNoiseSpectrum(l.data(), r.data(), 4, true);
  EXPECT_DOUBLE_EQ(f.LeftThresholds()[1], 3.0);
}

// ---- presets ----

void WritePreset(const std::filesystem::path& root, const std::string& name, const std::string& set,
                 const std::string& bin, const std::string& amp, const std::string& amp2) {
  std::filesystem::create_directories(root / "ContinuousNoise");
  std::ofstream f(root / "ContinuousNoise" / (name + ".pst"));
  // Set holds the eleven parameters in the order of SetParams. Bin, Amp and Amp2 are parallel
  // lists with one entry per curve point.
  f << "[ContinuousNoise]\nSet=" << set << "\nBin=" << bin << "\nAmp=" << amp << "\nAmp2=" << amp2 << "\n";
}

TEST_F(ContNoiseTest, PresetRoundTripsWithItsCurve) {
  CContNoiseFilter a;
  a.SetParams(30, 250, 40, 4096, 40, 3, 0, 1, 1, 1, 1);
  const CurvePoint pts[3] = {{1, 256.5, 512}, {200, 1024, 2048}, {4096, 25600, 128}};
  a.SetCurvePoints(3, pts);
  ASSERT_EQ(a.SavePreset("Hiss"), 1);

  CContNoiseFilter b;
  ASSERT_EQ(b.LoadPreset("Hiss"), 0);
  EXPECT_EQ(b.m_nParam[0], 30);
  EXPECT_EQ(b.m_nParam[3], 4096);
  EXPECT_EQ(b.m_nParam[4], 40);
  EXPECT_EQ(b.m_nParam[8], 0);  // Freeze never comes from a preset
  std::vector<CurvePoint> got;
  int count = 0, bins = 0;
  b.GetCurvePoints(got, &count, &bins);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].bin, pts[i].bin);
    // The heights pass through text in the preset file, so they are compared with a relative
    // tolerance; the bin numbers must match exactly.
    EXPECT_NEAR(got[i].left, pts[i].left, pts[i].left * 1e-5);
    EXPECT_NEAR(got[i].right, pts[i].right, pts[i].right * 1e-5);
  }
  EXPECT_EQ(b.LeftThresholds().size(), 4096u);
}

TEST_F(ContNoiseTest, PresetBinCountsAreExponentsOrClampedSizes) {
  const auto root = m_temp / "Presets";
  struct Case {
    // Small values are exponents: 0 gives 256 and 3 gives 256 x 8 = 2048. At 29 the shift would no
    // longer fit an int, and the result is held at 16384. Values from 37 up in this table are
    // sizes, cut to the power of two below: 37 gives 32 and 3000 gives 2048. Results stay within
    // 32 to 16384.
    const char* p3;
    int bins;
  } cases[] = {{"3", 2048},           {"0", 256},     {"-50", 32},       {"29", 16384}, {"37", 32},
               {"2147483647", 16384}, {"3000", 2048}, {"1000000", 16384}};
  for (const auto& c : cases) {
    // The overlap of 60 in each preset is brought down to 50 on loading.
    WritePreset(root, "P", std::string("20,200,50,") + c.p3 + ",60,2,0,0,1,0,0", "1,100,", "1,2,", "1,2,");
    CContNoiseFilter f;
    ASSERT_EQ(f.LoadPreset("P"), 0) << c.p3;
    EXPECT_EQ(f.m_nParam[3], c.bins) << c.p3;
    EXPECT_EQ(f.m_nParam[4], 50) << c.p3;
    EXPECT_EQ(f.LeftThresholds().size(), static_cast<size_t>(c.bins)) << c.p3;
    EXPECT_EQ(f.RingLength(), 8);
  }
}

TEST_F(ContNoiseTest, DamagedPresetIsRefusedAndChangesNothing) {
  const auto root = m_temp / "Presets";
  // Set announces three points, but Amp holds only two values.
  WritePreset(root, "Short", "20,200,50,3,50,3,0,0,0,0,0", "1,100,500,", "1,2,", "1,2,3,");
  CContNoiseFilter f;
  // These values differ from those in the preset, so a load that stored some parameters before
  // finding the damage would show.
  f.SetParams(7, 8, 9, 512, 30, 11, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.LoadPreset("Short"), 1);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Cannot load filter preset, please delete, then re-save this filter preset.");
  EXPECT_EQ(f.m_nParam[0], 7);
  EXPECT_EQ(f.m_nParam[3], 512);
  EXPECT_EQ(f.LoadPreset("Missing"), 1);
  // A point count outside 2..256 reads 11 points.
  WritePreset(root, "Many", "20,200,50,3,50,9999,0,0,0,0,0", "1,2,3,4,5,6,7,8,9,10,11,", "1,1,1,1,1,1,1,1,1,1,1,",
              "1,1,1,1,1,1,1,1,1,1,1,");
  EXPECT_EQ(f.LoadPreset("Many"), 0);
  EXPECT_EQ(f.PointCount(), 11);
}

TEST_F(ContNoiseTest, HostileParametersAreClamped) {
  CContNoiseFilter f;
  // Nearly every argument is out of range. Negative values rise to the lower limit of 1, 1000
  // falls to 100, and an overlap of 0 becomes 10.
  f.SetParams(-5, -100, 1000, 1 << 30, 0, -1, 77, 5, 9, 3, -2);
  EXPECT_EQ(f.m_nParam[0], 1);
  EXPECT_EQ(f.m_nParam[1], 1);
  EXPECT_EQ(f.m_nParam[2], 100);
  EXPECT_EQ(f.m_nParam[3], 16384);
  EXPECT_EQ(f.m_nParam[4], 10);
  f.SetParams(20, 200, 50, 1000, 50, 11, 0, 0, 0, 0, 0);
  EXPECT_EQ(f.m_nParam[3], 512);  // not a power of two: the size below
  const auto in = vxtest::Noise(0.1, 5000);
  // The block size of 777 does not divide evenly by the 512 bins, so frames begin and end inside
  // blocks.
  EXPECT_EQ(RunFilter(f, in, kRate, 1, 777).size(), in.size());
}

}  // namespace
