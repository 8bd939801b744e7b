// Each restoration filter on a short generated signal with the damage it exists for: the faults the
// quality bench (bench/quality) found, so that a change that brings one back fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "SpeechSignalTestSupport.h"
#include "dsp/RealFft.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "filters/restoration/DeClipperFilter.h"
#include "filters/restoration/EzClickFilter.h"
#include "filters/restoration/HissFilterCurves.h"
#include "filters/restoration/NoisePrint.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "filters/restoration/SpeechNRFilter.h"
#include "support/Signals.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = std::numbers::pi;

// A voice-like signal: a 140 Hz buzz with twelve falling harmonics, in syllables of 0.2 s with
// pauses, after `leadIn` frames of silence.
std::vector<double> Voice(int frames, int leadIn, double peak) {
  std::vector<double> v(static_cast<size_t>(frames), 0.0);
  for (int i = leadIn; i < frames; ++i) {
    const double t = static_cast<double>(i - leadIn) / kRate;
    const double syllable = std::fmod(t, 0.3);
    if (syllable > 0.2) continue;
    const double env = std::sin(kPi * syllable / 0.2);
    const double f0 = 140.0 * (1.0 + 0.05 * std::sin(2 * kPi * 3 * t));
    double s = 0;
    for (int h = 1; h <= 12; ++h) s += std::sin(2 * kPi * f0 * h * t + h) / h;
    v[static_cast<size_t>(i)] = peak * env * s / 2.0;
  }
  return v;
}

std::vector<double> WhiteNoise(int frames, double rms, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, rms);
  std::vector<double> v(static_cast<size_t>(frames));
  for (double& s : v) s = g(rng);
  return v;
}

std::vector<int32_t> Sum(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<int32_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = static_cast<int32_t>(std::lround(a[i] + (b.empty() ? 0 : b[i])));
  return out;
}

std::unique_ptr<CVxFilter> MadeByType(int type) {
  RegisterRestorationFilters();
  CVxFilter* f = nullptr;
  EXPECT_EQ(CreateFilterObject(type, &f, false), 1);
  return std::unique_ptr<CVxFilter>(f);
}

class RestorationQuality : public vxtest::VxTest {};

// --- made by type --------------------------------------------------------------------------------

TEST_F(RestorationQuality, AFilterMadeByTypeStartsAtItsDialogsStartValues) {
  struct Case {
    int type;
    FilterStartValues start;
  } cases[] = {
      {CContNoiseFilter::kFilterType, {20, 200, 50, 2048, 50, 11, 0, 1}},
      {CEzClickFilter::kFilterType, {500, 600, 1, 0, 0}},
      {49, {500, 600, 20, 0}},                     // VO Rarad
      {54, {10, 3}},                               // narrow crackle
      {47, {70, 0, 0, 3, 50}},                     // dynamic spectral subtraction
      {30, {500, 0, 2, 128, 32, 0, 0, 0, -1000}},  // adaptive
  };
  for (const Case& c : cases) {
    auto f = MadeByType(c.type);
    ASSERT_TRUE(f) << c.type;
    for (int i = 0; i < kPresetParamCount; ++i) EXPECT_EQ(f->m_nParam[i], c.start[i]) << c.type << " p" << i;
  }
}

TEST_F(RestorationQuality, EzImpulseMadeByTypeSoundsLikeItsDialog) {
  // A tone with small ticks every few milliseconds.
  const int frames = kRate;
  std::vector<double> clean(frames), ticks(frames, 0.0);
  for (int i = 0; i < frames; ++i) clean[i] = 0.3 * vxtest::kFullScale * std::sin(2 * kPi * 440 * i / kRate);
  std::mt19937 rng(5);
  for (int i = 500; i < frames - 4; i += 100 + static_cast<int>(rng() % 200))
    ticks[i] = (rng() & 1 ? 1 : -1) * 0.03 * vxtest::kFullScale;
  const auto input = Sum(clean, ticks);

  auto byType = MadeByType(CEzClickFilter::kFilterType);
  CEzClickFilter configured;
  configured.SetParams(500, 600, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const auto a = speech_test::RunFilter(*byType, input, 1, kRate);
  const auto b = speech_test::RunFilter(configured, input, 1, kRate);
  ASSERT_EQ(a.output.size(), input.size());
  EXPECT_EQ(a.output, b.output);
}

// --- continuous noise filter ---------------------------------------------------------------------

struct HissCase {
  std::vector<int32_t> input, clean;
  HissCurveState state;
};

// Voice under white hiss at about 10 dB SNR, a noise-only lead-in, and the curve the dialog's
// "Sample Noise" makes of a noise print of that lead-in.
HissCase MakeHissCase() {
  const int frames = 2 * kRate, leadIn = kRate / 2;
  HissCase h;
  const auto voice = Voice(frames, leadIn, 0.4 * vxtest::kFullScale);
  h.clean = Sum(voice, {});
  h.input = Sum(voice, WhiteNoise(frames, 0.02 * vxtest::kFullScale, 9));
  CAverageFFT print;
  print.SetParams(2048, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(print.StartPass(1));
  print.Accumulate(h.input.data(), static_cast<size_t>(leadIn), 1);
  print.FinishPass();
  print.CopySpectrum(h.state.displayLeft, h.state.displayRight);
  HissAutoPointsInput in;
  in.bins = 2048;
  in.nyquist = kRate / 2;
  in.highestFrequency = kRate / 2.0;
  in.stereo = false;
  in.noiseSampled = true;
  in.noiseLeft = h.state.displayLeft.data();
  in.noiseRight = h.state.displayRight.data();
  h.state.points = HissAutoSetCurvePoints(in);
  h.state.pointCount = kCurveDefaultPointCount;
  h.state.bins = 2048;
  return h;
}

TEST_F(RestorationQuality, ContinuousNoiseSoundsTheSameFromTheDialogAndFromItsCurvePointsAlone) {
  const HissCase h = MakeHissCase();
  const double before = vxtest::SnrDb(h.clean, h.input);
  for (int artifactSuppression : {1, 0}) {
    HissCurveState state = h.state;
    state.artifactSuppression = artifactSuppression != 0;
    CContNoiseFilter viaDialog, viaPoints;
    HissCurveLink dialog(state, &viaDialog);
    viaDialog.m_pDialog = &dialog;
    viaPoints.SetCurvePoints(state.pointCount, state.points.data());
    for (CContNoiseFilter* f : {&viaDialog, &viaPoints})
      f->SetParams(20, 200, 50, 2048, 50, 11, 0, artifactSuppression, 0, 0, 0);
    const auto a = speech_test::RunFilter(viaDialog, h.input, 1, kRate);
    const auto b = speech_test::RunFilter(viaPoints, h.input, 1, kRate);
    viaDialog.m_pDialog = nullptr;
    ASSERT_EQ(a.output.size(), h.input.size());
    EXPECT_EQ(a.output, b.output) << "Artifact Suppression " << artifactSuppression;
    EXPECT_GT(vxtest::SnrDb(h.clean, a.output), before + 2.0) << "Artifact Suppression " << artifactSuppression;
  }
}

// The least-squares gain of the output on the voice, in dB.
double VoiceLevelDb(const std::vector<int32_t>& clean, const std::vector<int32_t>& output) {
  double cross = 0, power = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    cross += static_cast<double>(clean[i]) * output[i];
    power += static_cast<double>(clean[i]) * clean[i];
  }
  return 20 * std::log10(cross / power);
}

// Musical noise: steady hiss broken up into lone time-frequency peaks. Over the short-time spectra
// of frames [from, to), each cell's power is taken over its bin's mean: the 99.9th percentile over
// the median, in dB (about 10 dB for hiss as it is).
double PeakinessDb(const std::vector<int32_t>& x, size_t from, size_t to) {
  constexpr int n = 1024;
  dsp::RealFft fft(n);
  std::vector<std::vector<double>> frames;
  for (size_t s = from; s + n <= to; s += n / 4) {
    std::vector<double> r(n);
    for (int i = 0; i < n; ++i) r[i] = x[s + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / n));
    fft.Forward(r.data());
    std::vector<double> p(n / 2 - 1);
    for (int k = 1; k < n / 2; ++k) p[k - 1] = r[2 * k - 1] * r[2 * k - 1] + r[2 * k] * r[2 * k];
    frames.push_back(p);
  }
  std::vector<double> cells;
  for (size_t k = 4; k < frames[0].size(); ++k) {  // above 200 Hz
    double mean = 0;
    for (const auto& p : frames) mean += p[k] / frames.size();
    for (const auto& p : frames) cells.push_back(p[k] / std::max(mean, 1e-30));
  }
  std::sort(cells.begin(), cells.end());
  return 10 * std::log10(cells[cells.size() * 999 / 1000] / cells[cells.size() / 2]);
}

double PowerDb(const std::vector<int32_t>& x, size_t from, size_t to, const std::vector<int32_t>& reference) {
  double a = 0, b = 0;
  for (size_t i = from; i < to; ++i) {
    a += static_cast<double>(x[i]) * x[i];
    b += static_cast<double>(reference[i]) * reference[i];
  }
  return 10 * std::log10(a / b);
}

// At the values the dialog starts at (Artifact Suppression on, attenuation 50) with the curve of a
// noise print, hiss goes down by about the attenuation asked for, evenly (no musical noise), and
// the voice keeps its level. The rule once took hiss down by 7.6 dB at most.
TEST_F(RestorationQuality, ContinuousNoiseAtItsStartValuesTakesHissDownEvenly) {
  const HissCase h = MakeHissCase();
  auto made = MadeByType(CContNoiseFilter::kFilterType);
  auto& f = static_cast<CContNoiseFilter&>(*made);
  f.SetCurvePoints(h.state.pointCount, h.state.points.data());
  const auto r = speech_test::RunFilter(f, h.input, 1, kRate);
  ASSERT_EQ(r.output.size(), h.input.size());
  const size_t from = kRate / 10, to = kRate * 45 / 100;  // inside the noise-only lead-in
  EXPECT_LT(PowerDb(r.output, from, to, h.input), -30.0);
  EXPECT_LT(PeakinessDb(r.output, from, to), PeakinessDb(h.input, from, to) + 3.0);
  EXPECT_GT(vxtest::SnrDb(h.clean, r.output), vxtest::SnrDb(h.clean, h.input) + 8.0);
  EXPECT_GT(VoiceLevelDb(h.clean, r.output), -0.5);
}

// The automatic estimates follow the noise, not the voice: the voice keeps its level and the SNR
// goes up. (Mode 3's estimate once sat at ten times the programme's own power: -3 to -5 dB.)
TEST_F(RestorationQuality, AutomaticEstimatesKeepTheVoiceLevel) {
  const HissCase h = MakeHissCase();
  struct Case {
    int mode, artifactSuppression;
  } cases[] = {{2, 1}, {3, 0}, {3, 1}};
  for (const Case& c : cases) {
    CContNoiseFilter f;
    f.SetParams(20, 200, 50, 2048, 50, 11, c.mode, c.artifactSuppression, 0, 0, 0);
    const auto r = speech_test::RunFilter(f, h.input, 1, kRate);
    ASSERT_EQ(r.output.size(), h.input.size());
    // A flat turn-down shows as about -7 dB.
    EXPECT_GT(VoiceLevelDb(h.clean, r.output), -1.0) << "mode " << c.mode << " AS " << c.artifactSuppression;
    EXPECT_GT(vxtest::SnrDb(h.clean, r.output), vxtest::SnrDb(h.clean, h.input))
        << "mode " << c.mode << " AS " << c.artifactSuppression;
  }
}

// The automatic estimate of VO Rarad's noise stage takes nothing for noise until it has seen a whole
// span of the run (a programme that opens the recording is not noise), so the run's opening is held
// and analysed first: hiss goes from the first sample as it does later (it stayed for the first
// second), and a chord that opens the run with no hiss passes as it is. Blocks of 512 frames make
// the held opening span many blocks.
TEST_F(RestorationQuality, VoRaradTakesHissFromTheFirstSampleAndKeepsAProgrammeThatOpensTheRun) {
  const int frames = 4 * kRate;
  std::vector<double> chord(2 * static_cast<size_t>(frames), 0.0);
  for (int i = 0; i < frames; ++i)
    for (double hz : {220.0, 277.2, 330.0})
      for (int h = 1; h <= 6; ++h) {
        const double s = 0.03 * vxtest::kFullScale / h * std::sin(2 * kPi * hz * h * i / kRate + h) *
                         (1 + 0.3 * std::sin(2 * kPi * 1.5 * i / kRate));
        chord[2 * static_cast<size_t>(i)] += s;
        chord[2 * static_cast<size_t>(i) + 1] += 0.7 * s;
      }
  const auto clean = Sum(chord, {});
  const auto hissy = Sum(chord, WhiteNoise(2 * frames, 0.01 * vxtest::kFullScale, 9));
  // The residual hiss's level over [from, to) seconds.
  auto residualDb = [&](const std::vector<int32_t>& out, double from, double to) {
    double e = 0;
    const size_t a = 2 * static_cast<size_t>(from * kRate), b = 2 * static_cast<size_t>(to * kRate);
    for (size_t i = a; i < b; ++i) {
      const double d = static_cast<double>(out[i]) - clean[i];
      e += d * d;
    }
    return 10 * std::log10(e / static_cast<double>(b - a) + 1e-9);
  };
  auto a = MadeByType(49);
  const auto kept = speech_test::RunFilter(*a, clean, 2, kRate, 512);
  ASSERT_EQ(kept.output.size(), clean.size());
  EXPECT_GT(vxtest::SnrDb(clean, kept.output), 40.0);

  auto b = MadeByType(49);
  const auto r = speech_test::RunFilter(*b, hissy, 2, kRate, 512);
  ASSERT_EQ(r.output.size(), hissy.size());
  const double before = residualDb(hissy, 0.0, 0.5);
  EXPECT_LT(residualDb(r.output, 0.0, 0.5), before - 5.0) << "the opening keeps its hiss";
  EXPECT_LT(residualDb(r.output, 2.5, 3.5), before - 3.0);

  // The hiss by itself: what the opening keeps of it against what later seconds keep. (Over the
  // chord the later seconds also held the harm done to its held notes, now gone.)
  const auto hissOnly = Sum(WhiteNoise(2 * frames, 0.01 * vxtest::kFullScale, 9), {});
  auto c = MadeByType(49);
  const auto h = speech_test::RunFilter(*c, hissOnly, 2, kRate, 512);
  ASSERT_EQ(h.output.size(), hissOnly.size());
  auto levelDb = [&](double from, double to) {
    double e = 0;
    const size_t a = 2 * static_cast<size_t>(from * kRate), b = 2 * static_cast<size_t>(to * kRate);
    for (size_t i = a; i < b; ++i) e += static_cast<double>(h.output[i]) * h.output[i];
    return 10 * std::log10(e / static_cast<double>(b - a) + 1e-9);
  };
  EXPECT_LT(levelDb(0.0, 0.5), levelDb(2.5, 3.5) + 1.5) << "the opening keeps its hiss";
}

// --- speech noise reduction ----------------------------------------------------------------------

TEST_F(RestorationQuality, SpeechNoiseReductionAtItsStartValuesGainsSnrOnHiss) {
  const HissCase h = MakeHissCase();
  auto f = MadeByType(CSpeechNRFilter::kFilterType);
  const auto r = speech_test::RunFilter(*f, h.input, 1, kRate);
  ASSERT_EQ(r.output.size(), h.input.size());
  EXPECT_GT(vxtest::SnrDb(h.clean, r.output), vxtest::SnrDb(h.clean, h.input) + 1.0);
}

// --- VO Rarad -----------------------------------------------------------------------------------

// A voice over a hi-hat on every eighth: noise-like hits that reach the top of the band. The noise
// stage's automatic estimate read the hits near 20 kHz as hiss in every bin and turned the
// programme down (about 20 dB SNR against the input); at its start values the chain now leaves it
// as it is, and still takes hiss down.
TEST_F(RestorationQuality, VoRaradAtItsStartValuesKeepsAProgrammeWithAHiHat) {
  const int frames = 3 * kRate;
  // Stereo: the voice in the middle over a held chord panned left, the hi-hat panned right.
  const std::vector<double> voice = Voice(frames, kRate / 4, 0.4 * vxtest::kFullScale);
  std::vector<double> programme(2 * static_cast<size_t>(frames), 0.0);
  std::mt19937 rng(21);
  std::normal_distribution<double> g(0.0, 1.0);
  double hp = 0, prev = 0;
  for (int i = 0; i < frames; ++i) {
    double chord = 0;
    if (i >= kRate / 4)
      for (double hz : {110.0, 277.2, 330.0, 660.0})
        for (int h = 1; h <= 8; ++h)
          chord += 0.02 * vxtest::kFullScale / h * std::sin(2 * kPi * hz * h * i / kRate + h) *
                   (1 + 0.3 * std::sin(2 * kPi * 2.0 * i / kRate));
    const double n = g(rng);
    hp = 0.6 * (hp + n - prev);
    prev = n;
    const double t = static_cast<double>(i % (kRate / 4)) / kRate;
    const double hat = 0.03 * vxtest::kFullScale * hp * std::exp(-t / 0.03);
    programme[2 * static_cast<size_t>(i)] = voice[static_cast<size_t>(i)] + chord + 0.5 * hat;
    programme[2 * static_cast<size_t>(i) + 1] = voice[static_cast<size_t>(i)] + 0.4 * chord + hat;
  }
  const auto clean = Sum(programme, {});
  auto f = MadeByType(49);
  const auto a = speech_test::RunFilter(*f, clean, 2, kRate);
  ASSERT_EQ(a.output.size(), clean.size());
  EXPECT_GT(vxtest::SnrDb(clean, a.output), 40.0);

  const auto hissy = Sum(programme, WhiteNoise(2 * frames, 0.03 * vxtest::kFullScale, 4));
  auto g2 = MadeByType(49);
  const auto b = speech_test::RunFilter(*g2, hissy, 2, kRate);
  ASSERT_EQ(b.output.size(), hissy.size());
  EXPECT_GT(vxtest::SnrDb(clean, b.output), vxtest::SnrDb(clean, hissy) + 1.0);
}

// --- cell-phone noise filter --------------------------------------------------------------------

// At its start values the filter leaves a voice without interference as it is: its detector
// nominates the voice's onsets too, and they were all rebuilt (6 dB SNR against the input).
// Interference pulses in the pauses, up to digital silence, still go.
TEST_F(RestorationQuality, CellPhoneNoiseAtItsStartValuesKeepsAVoiceAndTakesThePulses) {
  const int frames = 2 * kRate, leadIn = kRate / 2;
  const auto voice = Sum(Voice(frames, leadIn, 0.5 * vxtest::kFullScale), {});
  auto clean = MadeByType(68);
  const auto a = speech_test::RunFilter(*clean, voice, 1, kRate);
  ASSERT_EQ(a.output.size(), voice.size());
  EXPECT_GT(vxtest::SnrDb(voice, a.output), 40.0);

  // 2 ms bursts of a 1.1 kHz buzz every 50 ms, in the silent lead-in and in the pauses.
  std::vector<double> pulses(static_cast<size_t>(frames), 0.0);
  for (int at = 2000; at + 100 < frames; at += kRate / 20) {
    const double t = std::fmod(static_cast<double>(at - leadIn) / kRate, 0.3);
    if (at >= leadIn && t < 0.21) continue;
    for (int j = 0; j < 88; ++j)
      pulses[static_cast<size_t>(at + j)] = 0.1 * vxtest::kFullScale * std::sin(2 * kPi * 1100.0 * j / kRate);
  }
  std::vector<double> voiceD(voice.begin(), voice.end());
  const auto input = Sum(voiceD, pulses);
  auto damaged = MadeByType(68);
  const auto b = speech_test::RunFilter(*damaged, input, 1, kRate);
  ASSERT_EQ(b.output.size(), input.size());
  EXPECT_GT(vxtest::SnrDb(voice, b.output), vxtest::SnrDb(voice, input) + 10.0);
}

// --- declipper -----------------------------------------------------------------------------------

TEST_F(RestorationQuality, DeclipperRepairsNeverTurnBackInsideTheClipLevel) {
  // Two tones at 0.9 of full scale clipped at half of that: runs of dozens of samples, whose
  // context is full of other clipped peaks.
  const int frames = kRate / 2;
  const double clip = 0.45 * vxtest::kFullScale;
  for (int channels : {1, 2}) {
    for (int curve : {0, 1}) {
      std::vector<int32_t> clean, clipped;
      for (int i = 0; i < frames; ++i) {
        const double v = 0.9 * vxtest::kFullScale *
                         (0.7 * std::sin(2 * kPi * 220 * i / kRate) + 0.3 * std::sin(2 * kPi * 330 * i / kRate + 1));
        for (int c = 0; c < channels; ++c) {
          clean.push_back(static_cast<int32_t>(v));
          clipped.push_back(static_cast<int32_t>(std::clamp(v, -clip, clip)));
        }
      }
      CDeClipperFilter f;
      f.SetParams(44, 2, 0, 20, curve, 0, 0, 0, 0, 0, 0);
      const auto r = speech_test::RunFilter(f, clipped, channels, kRate);
      ASSERT_EQ(r.output.size(), clipped.size()) << channels << curve;
      EXPECT_GE(vxtest::SnrDb(clean, r.output), vxtest::SnrDb(clean, clipped)) << channels << " curve " << curve;
      int inside = 0;
      for (size_t i = 0; i < clipped.size(); ++i)
        if (std::abs(clipped[i]) >= static_cast<int32_t>(clip) && std::abs(r.output[i]) < std::abs(clipped[i]))
          ++inside;
      EXPECT_EQ(inside, 0) << channels << " curve " << curve;
    }
  }
}

}  // namespace
