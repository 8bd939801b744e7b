#include "filters/restoration/HumFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "SpeechSignalTestSupport.h"
#include "ToneFilterTestSupport.h"
#include "filters/framework/FilterTypes.h"
#include "filters/restoration/AutoHumFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "support/Signals.h"

namespace {

using tone_test::Channel;
using tone_test::Db;
using tone_test::ToneAmplitude;

// Tones at these frequencies, each with amplitude `amplitude` of full scale; a slow amplitude
// modulation makes them speech-like.
std::vector<int32_t> Tones(const std::vector<double>& hz, double amplitude, int fs, int frames, int channels,
                           double modulationHz = 0) {
  std::vector<int32_t> out(static_cast<size_t>(frames) * channels);
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / fs;
    const double envelope = modulationHz > 0 ? 0.6 + 0.4 * std::sin(2 * std::numbers::pi * modulationHz * t) : 1.0;
    double v = 0;
    int k = 0;
    for (double f : hz) v += std::sin(2 * std::numbers::pi * f * t + 0.9 * k++);
    for (int c = 0; c < channels; ++c)
      out[n * channels + c] = static_cast<int32_t>(envelope * amplitude * vxtest::kFullScale * v);
  }
  return out;
}

struct HumCase {
  const char* name;
  int p0, p3, p5, p7;          // frequency, even only, use IIR, range
  std::vector<double> hum;     // treated components
  std::vector<double> speech;  // tones between them
  double minCutDb;
};

class HumRemoval : public ::testing::TestWithParam<HumCase> {};

TEST_P(HumRemoval, CutsEveryTreatedComponentAndLeavesTheSignalBetween) {
  const HumCase& c = GetParam();
  constexpr int fs = 44100;
  const int frames = 3 * fs;
  const auto hum = Tones(c.hum, 0.02, fs, frames, 2);
  const auto input = tone_test::Mix(hum, Tones(c.speech, 0.05, fs, frames, 2, 3.0));

  CHumFilter f;
  f.SetParams(c.p0, 40, 25, c.p3, 0, c.p5, 100, c.p7, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, input, 2, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  // Judge the last two seconds, after the notches rang in.
  const auto x = Channel(input, 2, 1, fs), y = Channel(out, 2, 1, fs);
  for (double hz : c.hum) {
    const double cut = Db(ToneAmplitude(y, hz, fs) / ToneAmplitude(x, hz, fs));
    EXPECT_LT(cut, -c.minCutDb) << c.name << " at " << hz << " Hz";
    RecordProperty(std::string(c.name) + "_" + std::to_string(static_cast<int>(hz)) + "Hz_dB", std::to_string(cut));
  }
  for (double hz : c.speech)
    EXPECT_NEAR(Db(ToneAmplitude(y, hz, fs) / ToneAmplitude(x, hz, fs)), 0.0, 0.5) << c.name << " at " << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    HumFilter, HumRemoval,
    ::testing::Values(
        HumCase{"Iir60HzOdd", 6000, 0, 1, 1, {60, 180, 300, 420, 540, 660}, {120, 240, 840, 1320, 2400}, 30},
        HumCase{"Iir50HzEven", 5000, 1, 1, 0, {50, 100, 200, 300, 400, 500}, {150, 250, 750, 1250, 2350}, 30},
        HumCase{"Fft60HzOdd", 6000, 0, 0, 1, {60, 180, 300, 420, 540, 660}, {120, 240, 840, 1320, 2400}, 20},
        HumCase{"Fft50HzEven", 5000, 1, 0, 0, {50, 100, 200, 300, 400, 500}, {150, 250, 750, 1250, 2350}, 20},
        // The "120Hz" range carries tenths of a hertz.
        HumCase{"Iir120HzRange", 1200, 1, 1, 5, {120, 240, 480}, {180, 330, 1010}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// Speech with mains hum (the fundamental and seven harmonics) at 15 dB. At their start values the
// harmonic reject filter (60 Hz) and the automatic hum filter (finding the mains) must never leave the
// speech worse, whichever mains frequency the recording carries; the notches used to cut the
// speech's own harmonics where no hum was. The automatic filter removes the hum it finds, and the
// harmonic reject filter the hum it is set to.
TEST(HumFilter, StartValuesNeverLowerTheSnrAndRemoveTheHumTheyFind) {
  constexpr int fs = 44100;
  const int frames = 5 * fs;
  const auto speech = speech_test::SpeechLike(frames, fs, 0.4 * vxtest::kFullScale);
  RegisterRestorationFilters();
  for (double mains : {50.0, 60.0}) {
    std::vector<double> hum(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
      for (int h = 1; h <= 8; ++h)
        hum[n] += (h % 2 ? 1.0 : 0.5) / std::sqrt(h) * std::sin(2 * std::numbers::pi * mains * h * n / fs + h);
    const double scale = speech_test::Rms(speech) / speech_test::Rms(hum) / std::pow(10.0, 15.0 / 20.0);
    for (double& v : hum) v *= scale;
    const auto noisy = speech_test::Add(speech, hum);
    const size_t settle = fs;
    const double before = speech_test::SnrDb(speech, noisy, settle);
    for (int type : {CHumFilter::kFilterType, CAutoHumFilter::kFilterType}) {
      CVxFilter* made = nullptr;
      ASSERT_TRUE(CreateFilterObject(type, &made, false));
      std::unique_ptr<CVxFilter> owned(made);
      const auto out = tone_test::RunFilter(*made, speech_test::ToSamples(noisy), 1, fs, 4096).output;
      ASSERT_EQ(out.size(), noisy.size());
      const double after = speech_test::SnrDb(speech, speech_test::Channel(out, 1, 0), settle);
      const bool aimed = type == CAutoHumFilter::kFilterType || mains == 60.0;
      if (aimed)
        EXPECT_GT(after, before + 3.0) << "type " << type << " mains " << mains << ": " << before << " -> " << after;
      else
        EXPECT_GT(after, before - 0.2) << "type " << type << " mains " << mains << ": " << before << " -> " << after;
    }
  }
}

// Notes that sit on a mains harmonic (an A at 220 Hz has its third harmonic on 660 Hz, the 11th of
// 60 Hz) swell and decay; hum keeps its level. At start values the notes pass, and a steady tone
// at the same frequency under them is still removed.
TEST(HumFilter, NotesOnAMainsHarmonicPassAndASteadyToneThereGoes) {
  constexpr int fs = 44100;
  const int frames = 6 * fs;
  std::vector<double> notes(static_cast<size_t>(frames)), hum(static_cast<size_t>(frames));
  const int noteFrames = fs / 2;
  for (int n = 0; n < frames; ++n) {
    // A melody that comes back to 660 Hz every other note, each note struck afresh.
    const double t = static_cast<double>(n % noteFrames) / fs;
    const double envelope = std::min(1.0, t / 0.02) * std::exp(-5.0 * t);
    const double hz = (n / noteFrames) % 2 ? 587.3 : 660.0;
    notes[n] = 0.3 * vxtest::kFullScale * envelope * std::sin(2 * std::numbers::pi * hz * t);
    hum[n] = 0.01 * vxtest::kFullScale * std::sin(2 * std::numbers::pi * 660.0 * n / fs + 1.0);
  }
  RegisterRestorationFilters();
  auto run = [&](const std::vector<double>& x) {
    CVxFilter* made = nullptr;
    EXPECT_TRUE(CreateFilterObject(CHumFilter::kFilterType, &made, false));
    std::unique_ptr<CVxFilter> owned(made);
    return speech_test::Channel(tone_test::RunFilter(*made, speech_test::ToSamples(x), 1, fs, 4096).output, 1, 0);
  };
  EXPECT_GT(speech_test::SnrDb(notes, run(notes)), 35.0);  // measured 39 dB (12.5 dB when the notes counted as hum)
  const auto y = run(hum);
  const std::vector<double> tail(y.end() - fs, y.end()), tailIn(hum.end() - fs, hum.end());
  EXPECT_LT(Db(ToneAmplitude(tail, 660, fs) / ToneAmplitude(tailIn, 660, fs)), -20.0);
}

// Hum from the first sample on: the start of a recording is cut as deeply as the rest, at a
// fundamental whose period is a whole number of samples and at one whose period is not.
TEST(HumFilter, HumIsRemovedFromTheFirstSample) {
  struct Case {
    const char* name;
    int fs, p0, p7, channels;
    double mains;
  } cases[] = {
      {"50 Hz at 44100", 44100, 5000, 0, 1, 50.0},
      {"60 Hz at 48000, stereo", 48000, 6000, 1, 2, 60.0},
      {"59.94 Hz at 44100", 44100, 5994, 1, 1, 59.94},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int frames = 3 * c.fs;
    const auto hum = Tones({c.mains, 3 * c.mains, 5 * c.mains}, 0.05, c.fs, frames, c.channels);
    CHumFilter f;
    f.SetParams(c.p0, 60, 25, 0, 0, 1, 100, c.p7, 0, 0, 0);
    const auto out = tone_test::RunFilter(f, hum, c.channels, c.fs, 4096).output;
    ASSERT_EQ(out.size(), hum.size());
    // Each quarter second of the first second, and the last second.
    for (double from : {0.0, 0.25, 0.5, 0.75, 2.0}) {
      const double to = from < 2.0 ? from + 0.25 : 3.0;
      const auto a = static_cast<size_t>(from * c.fs) * c.channels, b = static_cast<size_t>(to * c.fs) * c.channels;
      const std::vector<int32_t> x(hum.begin() + a, hum.begin() + b), y(out.begin() + a, out.begin() + b);
      EXPECT_LT(tone_test::Db(vxtest::Rms(y) / vxtest::Rms(x)), -40.0) << from << " s";
    }
  }
}

// Speech over mains hum (the 50 Hz fundamental at -30 dB of full scale and its harmonics 2 to 5),
// the speech starting at once, after a tenth and after a second of hum alone, through "Odd Only".
// Either way of working cuts the treated hum of every tenth of the first second as deeply (within
// 3 dB) as it does once settled: the same recording after about two seconds of its hum alone; and
// so it does each treated harmonic of the first tenth on its own. The speech's components the
// notches touch make part of what is left, the same in both. (The FFT mode's fundamental notch once
// rang in over the first second; the resonator mode once took the fifth harmonic for programme
// material wherever the speech's own harmonics crossed it, and left it untouched for over a second.)
TEST(HumFilter, BothModesCutEveryHarmonicFromTheFirstSampleWheneverTheSpeechStarts) {
  constexpr int fs = 44100;
  // The settling stretch is a whole number of the FFT mode's hops, so that its frames fall on the
  // speech as in the run without it.
  constexpr int frames = 3 * fs, settle = 22 * CHumFilter::kHalfFrame;
  struct Harmonic {
    int number;
    double db;
  };
  constexpr Harmonic harmonics[] = {{1, -30.0}, {2, -38.0}, {3, -36.0}, {4, -42.0}, {5, -40.5}};
  auto treated = [](int number) { return number % 2 == 1; };
  // The hum's harmonics that pass `which`.
  auto hum = [&](int n, auto which) {
    double v = 0;
    for (const Harmonic& h : harmonics)
      if (which(h.number))
        v += std::sqrt(2.0) * std::pow(10.0, h.db / 20) * vxtest::kFullScale *
             std::sin(2 * std::numbers::pi * 50 * h.number * n / fs + 0.7 * h.number);
    return v;
  };
  // RMS level in dB of full scale of a - b over [from, from + 0.1 s).
  auto tenthDb = [&](const std::vector<double>& a, const std::vector<double>& b, double from) {
    double sum = 0;
    const int n0 = static_cast<int>(from * fs), n1 = n0 + fs / 10;
    for (int n = n0; n < n1; ++n) sum += (a[n] - b[n]) * (a[n] - b[n]);
    return 10 * std::log10(sum / (n1 - n0) / (static_cast<double>(vxtest::kFullScale) * vxtest::kFullScale) + 1e-30);
  };
  // Level in dB of full scale (RMS) of the `hz` component of a - b over the first tenth.
  auto firstTenthToneDb = [&](const std::vector<double>& a, const std::vector<double>& b, double hz) {
    std::vector<double> d(fs / 10);
    for (size_t n = 0; n < d.size(); ++n) d[n] = a[n] - b[n];
    return Db(ToneAmplitude(d, hz, fs) / std::sqrt(2.0) / vxtest::kFullScale);
  };
  for (int useIir : {1, 0}) {
    auto run = [&](const std::vector<double>& x) {
      CHumFilter f;
      f.SetParams(5000, 50, 25, 0, 0, useIir, 100, 0, 0, 0, 0);
      const auto out = tone_test::RunFilter(f, speech_test::ToSamples(x), 1, fs, 4096).output;
      EXPECT_EQ(out.size(), x.size());
      return speech_test::Channel(out, 1, 0);
    };
    for (double start : {0.0, 0.1, 1.0}) {
      SCOPED_TRACE(std::string(useIir ? "IIR" : "FFT") + ", speech from " + std::to_string(start) + " s");
      const int first = static_cast<int>(start * fs);
      const auto talk = speech_test::SpeechLike(frames - first, fs, 0.3 * vxtest::kFullScale);
      std::vector<double> speech(frames, 0.0), input(frames), kept(frames), settled(settle + frames);
      for (int n = first; n < frames; ++n) speech[n] = talk[n - first];
      for (int n = 0; n < frames; ++n) {
        input[n] = speech[n] + hum(n, [](int) { return true; });
        kept[n] = speech[n] + hum(n, [&](int h) { return !treated(h); });
      }
      for (int n = 0; n < settle + frames; ++n)
        settled[n] = (n < settle ? 0.0 : speech[n - settle]) + hum(n - settle, [](int) { return true; });
      const auto out = run(input), reference = run(settled);
      ASSERT_EQ(out.size(), input.size());
      ASSERT_EQ(reference.size(), settled.size());
      const std::vector<double> settledOut(reference.begin() + settle, reference.end());
      const std::string tag = std::string(useIir ? "iir" : "fft") + "_start" + std::to_string(first);
      for (int tenth = 0; tenth < 10; ++tenth) {
        const double from = tenth / 10.0;
        const double level = tenthDb(out, kept, from);
        const double steady = tenthDb(settledOut, kept, from);
        RecordProperty(tag + "_tenth" + std::to_string(tenth), std::to_string(level) + " / " + std::to_string(steady));
        EXPECT_LT(level, steady + 3.0) << from << " s; settled " << steady;
      }
      for (const Harmonic& h : harmonics) {
        if (!treated(h.number)) continue;
        const double hz = 50.0 * h.number;
        const double level = firstTenthToneDb(out, kept, hz), steady = firstTenthToneDb(settledOut, kept, hz);
        RecordProperty(tag + "_first_tenth_" + std::to_string(static_cast<int>(hz)) + "Hz",
                       std::to_string(level) + " / " + std::to_string(steady));
        // (45 dB under the hum counts as gone where the settled filter takes it deeper still.)
        EXPECT_LT(level, std::max(steady + 3.0, h.db - 45.0)) << hz << " Hz in the first tenth; settled " << steady;
      }
    }
  }
}

TEST(HumFilter, RangeDecidesTheUnitOfTheFundamental) {
  struct Case {
    int p0, p7;
    double hz;
  } cases[] = {{6000, 1, 60},   {5000, 0, 50}, {1200, 5, 120}, {1150, 5, 115},
               {40000, 2, 400}, {600, 3, 60},  {10000, 4, 100}};
  for (const auto& c : cases) {
    CHumFilter f;
    f.SetParams(c.p0, 40, 25, 0, 0, 1, 100, c.p7, 0, 0, 0);
    EXPECT_DOUBLE_EQ(f.FundamentalHz(), c.hz) << c.p0 << " range " << c.p7;
  }
}

// A source of any length gives output of its own length; with 0 dB attenuation it is the input.
TEST(HumFilter, FftModeOutputHasTheSourceLengthAlsoBelowOneFrame) {
  for (int frames : {1, 100, 4095, 4096, 4097, 8192, 12289}) {
    for (int residue : {0, 1}) {
      const auto input = vxtest::Noise(0.3, frames, 2, 99);
      CHumFilter f;
      f.SetParams(6000, 0, 25, 0, residue, 0, 100, 1, 0, 0, 0);
      const auto out = tone_test::RunFilter(f, input, 2, 44100, 1000).output;
      ASSERT_EQ(out.size(), input.size()) << frames;
      for (size_t i = 0; i < out.size(); ++i) {
        const int expected = residue ? 0 : input[i];
        ASSERT_LE(std::abs(out[i] - expected), 1) << frames << " frames, sample " << i << " residue " << residue;
      }
    }
  }
}

TEST(HumFilter, FftModeShortSourceStillLosesItsHum) {
  constexpr int fs = 44100;
  const int frames = 3000;
  const auto input = tone_test::Mix(Tones({60}, 0.1, fs, frames, 1), Tones({1000}, 0.1, fs, frames, 1));
  CHumFilter f;
  f.SetParams(6000, 40, 25, 0, 0, 0, 200, 1, 0, 0, 0);
  const auto out = tone_test::RunFilter(f, input, 1, fs, 4096).output;
  ASSERT_EQ(out.size(), input.size());
  const auto x = Channel(input, 1, 0, 1000), y = Channel(out, 1, 0, 1000);
  // 68 ms is too short for the notch to ring in fully.
  EXPECT_LT(Db(ToneAmplitude(y, 60, fs) / ToneAmplitude(x, 60, fs)), -6.0);
  EXPECT_NEAR(Db(ToneAmplitude(y, 1000, fs) / ToneAmplitude(x, 1000, fs)), 0.0, 0.5);
}

// The way of working is fixed for a run: a change of "Use IIR" midway takes effect at the next run
// and never loses or adds half a frame.
TEST(HumFilter, SwitchingTheModeDuringARunKeepsTheLength) {
  for (int startIir : {0, 1}) {
    const auto input = vxtest::Noise(0.2, 30000, 2);
    CHumFilter f;
    f.SetParams(6000, 40, 25, 0, 0, startIir, 100, 1, 0, 0, 0);
    const auto out = tone_test::RunFilter(f, input, 2, 44100, 4096, [&] {
                       f.SetParams(6000, 40, 25, 0, 0, 1 - startIir, 100, 1, 0, 0, 0);
                     }).output;
    EXPECT_EQ(out.size(), input.size()) << startIir;
    EXPECT_EQ(f.FftMode(), startIir == 0);
  }
}

TEST(HumFilter, NoComponentsMeansNoChangeInResonatorMode) {
  const auto input = vxtest::Noise(0.3, 5000, 1);
  CHumFilter f;
  f.SetParams(6000, 40, 0, 0, 0, 1, 100, 1, 0, 0, 0);
  EXPECT_EQ(tone_test::RunFilter(f, input, 1, 44100, 777).output, input);
}

TEST(HumFilter, ResonatorModeNeverRunsMoreThan200Sections) {
  CHumFilter f;
  f.SetParams(200, 40, 500, 1, 0, 1, 10, 3, 0, 0, 0);  // 20 Hz: room for 500 below fs/2
  tone_test::RunFilter(f, vxtest::Noise(0.1, 100, 1), 1, 44100, 100);
  EXPECT_EQ(f.ComponentCount(), CHumFilter::kMaxResonatorSections);
  CHumFilter g;
  g.SetParams(6000, 40, 500, 0, 0, 1, 100, 1, 0, 0, 0);  // 60 Hz at 8 kHz: the band ends first
  tone_test::RunFilter(g, vxtest::Noise(0.1, 100, 1), 1, 8000, 100);
  EXPECT_EQ(g.ComponentCount(), 33);
}

}  // namespace
