#include "filters/restoration/WindNoiseFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "ToneFilterTestSupport.h"
#include "filters/framework/HeadlessRun.h"
#include "support/Fixtures.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestFilters.h"
#include "support/TestWav.h"

namespace {

using tone_test::Channel;
using tone_test::Db;
using tone_test::ToneAmplitude;

constexpr double kMinGustCutDb = 1.0;

// Wind blowing on each channel apart (vxtest::Rumble), switched on for [from, to) seconds.
std::vector<int32_t> Rumble(int fs, int frames, int channels, double from, double to, double amplitude) {
  std::vector<int32_t> out = vxtest::Rumble(8.0 * amplitude, fs, frames, channels, 77);
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / fs;
    if (t < from || t >= to)
      for (int c = 0; c < channels; ++c) out[static_cast<size_t>(n) * channels + c] = 0;
  }
  return out;
}

std::vector<double> Slice(const std::vector<double>& x, int fs, double from, double to) {
  return std::vector<double>(x.begin() + static_cast<long>(from * fs), x.begin() + static_cast<long>(to * fs));
}

double PowerDb(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p += v * v;
  return 10 * std::log10(p / static_cast<double>(x.size()) + 1e-30);
}

// A sustained gust, blowing on each microphone apart, at the start values and at the higher
// thresholds a user tries next: it is lowered once the detector has heard it steady. Programme that
// starts as the gust stops passes untouched within a few tens of milliseconds, and the gains are
// back at unity.
TEST(WindNoiseFilter, LowersASustainedGustAndLetsTheProgrammeAfterItThrough) {
  struct Case {
    int fs, threshold, attenuation;
  } cases[] = {{44100, 100, 10}, {44100, 250, 10}, {44100, 400, 10}, {44100, 100, 80}, {8000, 100, 80}};
  for (const Case& k : cases) {
    const int fs = k.fs;
    const int frames = 2 * fs;
    std::vector<int32_t> input = Rumble(fs, frames, 2, 0.0, 1.2, 0.1);
    const auto tone = vxtest::Tone(1000, 0.01, fs, frames, 2);
    for (size_t i = static_cast<size_t>(1.2 * fs) * 2; i < input.size(); ++i) input[i] += tone[i];
    CWindNoiseFilter f;
    f.SetParams(k.threshold, 0, k.attenuation, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
    ASSERT_EQ(out.size(), input.size()) << fs;
    const auto x = Channel(input, 2, 0), y = Channel(out, 2, 0);
    const double cut = PowerDb(Slice(y, fs, 0.5, 1.2)) - PowerDb(Slice(x, fs, 0.5, 1.2));
    RecordProperty("gust_cut_dB_" + std::to_string(fs) + "_T" + std::to_string(k.threshold), std::to_string(cut));
    EXPECT_LT(cut, -kMinGustCutDb) << fs << " T " << k.threshold;
    const auto xq = Slice(x, fs, 1.3, 2.0), yq = Slice(y, fs, 1.3, 2.0);
    for (size_t i = 0; i < xq.size(); ++i)
      ASSERT_LE(std::abs(yq[i] - xq[i]), 1.0) << fs << " T " << k.threshold << " at " << i;
    for (int b = 0; b < CWindNoiseFilter::kLowBands; ++b)
      EXPECT_EQ(f.BandGain(b), 1.0) << fs << " T " << k.threshold << " band " << b;
  }
}

// Wind as an outdoor microphone takes it: noise with a 1/f spectrum (pink, through two poles at
// 300 Hz), in [from, to) seconds at `peak` of full scale, starting at once.
std::vector<int32_t> Gust(int fs, int frames, double from, double to, double peak) {
  std::mt19937 rng(5);
  std::normal_distribution<double> white(0.0, 1.0);
  std::vector<double> v(static_cast<size_t>(frames));
  const double a = std::exp(-2 * std::numbers::pi * 300.0 / fs);
  double b0 = 0, b1 = 0, b2 = 0, y1 = 0, y2 = 0, most = 0;
  for (double& x : v) {
    const double w = white(rng);
    b0 = 0.99765 * b0 + w * 0.0990460;
    b1 = 0.96300 * b1 + w * 0.2965164;
    b2 = 0.57000 * b2 + w * 1.0526913;
    y1 = a * y1 + (1 - a) * (b0 + b1 + b2 + w * 0.1848);
    y2 = a * y2 + (1 - a) * y1;
    x = y2;
    most = std::max(most, std::fabs(x));
  }
  std::vector<int32_t> out(v.size(), 0);
  for (size_t i = static_cast<size_t>(from * fs); i < static_cast<size_t>(to * fs) && i < out.size(); ++i)
    out[i] = static_cast<int32_t>(std::lround(v[i] / most * peak * vxtest::kFullScale));
  return out;
}

// A voice-like programme (tones from 200 Hz to 3 kHz) with a gust that starts at once at 1.0 s and
// blows to 2.2 s, louder than the programme.
struct GustOverProgramme {
  int fs = 44100;
  std::vector<int32_t> programme, gust, input;
  explicit GustOverProgramme(int rate) : fs(rate) {
    const int frames = 3 * fs;
    programme = vxtest::Tone(200, 0.05, fs, frames, 1);
    for (auto [hz, level] : {std::pair{700.0, 0.03}, std::pair{1500.0, 0.02}, std::pair{3000.0, 0.01}})
      programme = tone_test::Mix(programme, vxtest::Tone(hz, level, fs, frames, 1));
    gust = Gust(fs, frames, 1.0, 2.2, 0.4);
    input = tone_test::Mix(programme, gust);
  }
};

// The detector needs a while to hear a gust steady, but the look-ahead lowers the gust from its
// onset; the programme before and after it comes out sample for sample where it went in (the
// delay line hands its tail out at the end, whatever the block size), and the output is as long as
// the input.
TEST(WindNoiseFilter, LowersAGustFromItsOnsetAndKeepsLengthAndAlignment) {
  // The least cut over the gust's first 0.3 s (without the look-ahead: 0.3 dB at 44.1 kHz, 0.1 dB
  // at 8 kHz, where the detector's window is longer).
  struct Case {
    int fs;
    double onsetCutDb;
  } cases[] = {{44100, 3.0}, {8000, 1.5}};
  for (const Case& c : cases) {
    const int fs = c.fs;
    const GustOverProgramme k(fs);
    for (int block : {4096, 3 * fs, 700}) {
      SCOPED_TRACE(::testing::Message() << fs << " Hz, block " << block);
      CWindNoiseFilter f;
      const auto out = tone_test::RunFilter(f, k.input, 1, fs, block).output;
      ASSERT_EQ(out.size(), k.input.size());
      for (auto [from, to] : {std::pair{0.0, 0.95}, std::pair{2.6, 3.0}})
        for (size_t i = static_cast<size_t>(from * fs); i < static_cast<size_t>(to * fs); ++i)
          ASSERT_LE(std::abs(out[i] - k.input[i]), 1) << "at " << i;
      // What is left of the gust over its first 0.3 s, against the gust itself.
      std::vector<double> left, gust;
      for (size_t i = static_cast<size_t>(1.0 * fs); i < static_cast<size_t>(1.3 * fs); ++i) {
        left.push_back(static_cast<double>(out[i]) - k.programme[i]);
        gust.push_back(k.gust[i]);
      }
      const double onsetCut = PowerDb(left) - PowerDb(gust);
      RecordProperty("onset_cut_dB_" + std::to_string(fs) + "_" + std::to_string(block), std::to_string(onsetCut));
      EXPECT_LT(onsetCut, -c.onsetCutDb);
    }
  }
}

// In a Multi-Filter chain the link to the next filter takes a block at a time: the delayed tail
// goes out in pieces, and the chain gives what the filter alone gives.
TEST(WindNoiseFilter, ChainGivesTheTailInPiecesAsTheFilterAloneGivesIt) {
  vxtest::TempDir dir;
  const GustOverProgramme k(44100);
  vxtest::WavSpec spec;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(dir / "in.wav", spec, k.input);
  CWindNoiseFilter alone, first;
  vxtest::CGainFilter unity;
  ASSERT_EQ(RunFiltersOverWav({&alone}, dir / "in.wav", dir / "alone.wav"), kRunDone);
  ASSERT_EQ(RunFiltersOverWav({&first, &unity}, dir / "in.wav", dir / "chain.wav"), kRunDone);
  const auto single = vxtest::ReadWavSamples(dir / "alone.wav");
  EXPECT_EQ(single.size(), k.input.size());
  EXPECT_TRUE(vxtest::ReadWavSamples(dir / "chain.wav") == single);
  EXPECT_FALSE(single == k.input);
  EXPECT_EQ(first.m_nFinishState, kFinishDone);
}

// Low tones in both channels alike (a bass line, a hum) are programme, not wind: they pass.
TEST(WindNoiseFilter, LowTonesArePassedAsProgramme) {
  constexpr int fs = 44100;
  std::vector<int32_t> input(static_cast<size_t>(fs) * 2 * 2);
  for (int n = 0; n < 2 * fs; ++n) {
    double v = 0;
    for (double hz : {41.0, 55.0, 82.0, 110.0, 165.0}) v += std::sin(2 * std::numbers::pi * hz * n / fs);
    input[2 * n] = input[2 * n + 1] = static_cast<int32_t>(0.05 * vxtest::kFullScale * v);
  }
  CWindNoiseFilter f;
  const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::abs(out[i] - input[i]), 2) << i;  // unity sections
  for (int b = 0; b < CWindNoiseFilter::kLowBands; ++b) EXPECT_EQ(f.BandGain(b), 1.0) << b;
}

TEST(WindNoiseFilter, WithoutLowFrequencyExcessOutputIsTheInput) {
  constexpr int fs = 22050;
  const auto input = tone_test::Mix(vxtest::Tone(1000, 0.3, fs, fs, 1), vxtest::Noise(0.05, fs, 1));
  CWindNoiseFilter f;
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::abs(out[i] - input[i]), 1) << i;
  EXPECT_EQ(f.BandCount(), 25);
}

TEST(WindNoiseFilter, BandCountFollowsTheSampleRate) {
  struct Case {
    int fs, bands;
  } cases[] = {{8000, 23}, {12999, 23}, {13000, 24}, {18000, 25}, {22050, 25}, {25000, 28}, {36000, 30}, {192000, 30}};
  for (const auto& c : cases) EXPECT_EQ(CWindNoiseFilter::BandCountFor(c.fs), c.bands) << c.fs;
}

TEST(WindNoiseFilter, CurveExchangesGainsInTenthsOfADecibel) {
  CWindNoiseFilter f;
  double in[31];
  for (int i = 0; i < 31; ++i) in[i] = -(i * 5.0);
  in[3] = -5000;  // beyond the gain floor
  f.SetCurve(in, nullptr, nullptr, nullptr, 31);
  double out[31] = {};
  int count = 0;
  f.GetCurve(out, nullptr, nullptr, nullptr, &count);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[10], -50);
  EXPECT_EQ(out[3], -200);
  EXPECT_NEAR(f.BandGain(3), CWindNoiseFilter::kMinGain, 1e-12);
}

TEST(WindNoiseFilter, MeterCountsWindUpdatesAndRefreshesTheDialog) {
  constexpr int fs = 44100;
  CWindNoiseFilter f;
  tone_test::MeterDialog dialog;
  f.AttachDialog(&dialog);
  f.m_bLiveDisplay = 1;
  tone_test::RunFilter(f, Rumble(fs, fs / 2, 1, 0.0, 1.0, 0.1), 1, fs, fs / 2);
  ASSERT_EQ(dialog.meters.size(), 1u);
  EXPECT_EQ(dialog.meters[0].control, CWindNoiseFilter::kMeterControlId);
  EXPECT_GT(dialog.meters[0].position, 0);  // the updates after the wind was heard steady
  EXPECT_EQ(dialog.meters[0].position % 10, 0);
  EXPECT_EQ(dialog.refreshes, 1);
  EXPECT_EQ(f.WindCount(), 0);
  f.AttachDialog(nullptr);
}

}  // namespace
