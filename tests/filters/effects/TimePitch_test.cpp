// Change Speed and Stretch & Squish, measured on tones: the length they give, the pitch they keep
// or change, the legacy stretcher's set-up figures, and what bypass and the block size do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "EffectTestSupport.h"
#include "dsp/RealFft.h"
#include "filters/effects/PitchFilter.h"
#include "filters/effects/StretchFilter.h"
#include "filters/framework/BlockRun.h"
#include "platform/Globals.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

// Picks channel c out of an interleaved signal, so that each channel can be measured as a mono
// one.
std::vector<int32_t> ChannelOf(const std::vector<int32_t>& x, int channels, int c) {
  std::vector<int32_t> y;
  for (size_t i = static_cast<size_t>(c); i < x.size(); i += static_cast<size_t>(channels)) y.push_back(x[i]);
  return y;
}

// The tone's frequency from the rising zero crossings between the fractions `from` and `to` of x.
double Frequency(const std::vector<int32_t>& x, int rate, double from = 0.25, double to = 0.75) {
  std::vector<double> up;
  // The default range is the middle half, which keeps clear of the start and end of a run. The
  // loop starts no lower than 1 because it reads x[i - 1].
  const size_t a = static_cast<size_t>(x.size() * from), b = static_cast<size_t>(x.size() * to);
  // Each crossing is placed between two samples by a straight line: -100 followed by 300 crosses a
  // quarter of the way along. Without this the result would be limited to whole samples.
  for (size_t i = std::max<size_t>(a, 1); i < b; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) up.push_back(static_cast<double>(i - 1) + -double(x[i - 1]) / (x[i] - x[i - 1]));
  if (up.size() < 2) return 0;
  // There is one period fewer than there are crossings: 11 crossings over 1000 samples at 44100 Hz
  // are 10 x 44100 / 1000 = 441 Hz. With fewer than two crossings the answer is 0.
  return (up.size() - 1) * static_cast<double>(rate) / (up.back() - up.front());
}

// The frequency of the strongest spectral peak of x (Hann window, parabolic interpolation).
double PeakFrequency(const std::vector<int32_t>& x, int rate) {
  // The transform length is the largest power of two that fits, taken from the middle of the
  // signal: 88200 samples give n = 65536, starting at 11332.
  int n = 1;
  while (n * 2 <= static_cast<int>(x.size())) n *= 2;
  std::vector<double> d(static_cast<size_t>(n));
  const size_t start = (x.size() - n) / 2;
  for (int i = 0; i < n; ++i) d[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
  dsp::RealFft fft(n);
  fft.Forward(d.data());
  std::vector<double> m(static_cast<size_t>(n / 2));
  // The real and imaginary parts of bin k lie at 2k - 1 and 2k. The small constant keeps the
  // logarithm finite for an empty bin.
  for (int k = 1; k < n / 2; ++k) m[k] = std::log(std::hypot(d[2 * k - 1], d[2 * k]) + 1e-12);
  int best = 1;
  // The search stops one bin short of the end because the interpolation reads the neighbour on
  // either side of the peak.
  for (int k = 2; k < n / 2 - 1; ++k)
    if (m[k] > m[best]) best = k;
  // The top of the parabola through the three log magnitudes lies towards the larger neighbour:
  // heights 1, 3, 2 give 0.5 x (1 - 2) / (1 - 6 + 2) = 0.17 of a bin upwards.
  const double delta = 0.5 * (m[best - 1] - m[best + 1]) / (m[best - 1] - 2 * m[best] + m[best + 1]);
  return (best + delta) * rate / n;
}

// An octave is 1200 cents and a semitone 100, so hundredths of a semitone compare directly with
// the result. A frequency of 0, from a tone that was not found, gives minus infinity and fails the
// checks.
double Cents(double f, double reference) { return 1200 * std::log2(f / reference); }

}  // namespace

TEST(ChangeSpeed, ConstantFactorsScaleFrequencyAndLength) {
  const int rate = 44100, frames = 44100;
  struct Case {
    int change;  // hundredths of a percent
    // The factor is 1 + change / 10000, so 10000 doubles the speed and -5000 halves it.
    double s;    // the speed factor
  };
  for (int channels : {1, 2}) {
    const std::vector<int32_t> x = vxtest::Tone(441, 0.5, rate, frames, channels);
    for (const Case c : {Case{0, 1.0}, Case{10000, 2.0}, Case{-5000, 0.5}, Case{2500, 1.25}, Case{-2000, 0.8}}) {
      SCOPED_TRACE(::testing::Message() << "factor " << c.s << ", " << channels << " ch");
      CPitchFilter f;
      Params(f, {c.change, c.change});
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, 4096);
      ASSERT_TRUE(run.Ok());
      const double outFrames = static_cast<double>(run.output.size() / channels);
      // Faster playing is shorter: 44100 frames become 22050 at factor 2 and 88200 at factor 0.5.
      EXPECT_NEAR(outFrames, frames / c.s, 2.0);
      for (int ch = 0; ch < channels; ++ch)
        EXPECT_NEAR(Frequency(ChannelOf(run.output, channels, ch), rate), 441 * c.s, 441 * c.s * 1e-4);
      if (c.change == 0) {
        // Every output frame is an input frame, one frame later (the frame before the range first).
        ASSERT_EQ(run.output.size(), x.size() + channels);
        EXPECT_TRUE(std::equal(x.begin(), x.end(), run.output.begin() + channels));
      }
    }
  }
}

TEST(ChangeSpeed, CurveWithEqualPointsIsTheConstantAndALineChangesSpeedAlongTheRange) {
  const int rate = 22050, frames = 22050;
  const std::vector<int32_t> x = vxtest::Tone(300, 0.5, rate, frames, 1);
  CPitchFilter line, curve;
  Params(line, {3000, 3000});
  // The third number turns the curve on, and two pairs of position and change follow. With both
  // ends and both inner points at 3000 the curve is flat, and its output must equal the constant's
  // sample for sample.
  Params(curve, {3000, 3000, 1, 20, 3000, 70, 3000});
  const vxtest::FilterRun a = vxtest::RunFilterBlocks(line, x, 1, rate, 4096);
  const vxtest::FilterRun b = vxtest::RunFilterBlocks(curve, x, 1, rate, 4096);
  ASSERT_TRUE(a.Ok() && b.Ok());
  EXPECT_EQ(a.output, b.output);

  // From speed 1 to speed 2 along the range: the length is the integral of 1/s, N ln 2, and the
  // tone rises from 300 to 600 Hz.
  CPitchFilter rise;
  Params(rise, {0, 10000});
  const vxtest::FilterRun r = vxtest::RunFilterBlocks(rise, x, 1, rate, 1000);
  ASSERT_TRUE(r.Ok());
  // The speed is 1 + u at the fraction u of the input, and the integral of 1 / (1 + u) from 0 to 1
  // is ln 2, so 22050 frames become about 15284.
  EXPECT_NEAR(static_cast<double>(r.output.size()), frames * std::log(2.0), frames * 0.002);
  // At the fraction v of the output the speed is 2^v. The first twentieth therefore covers 300 to
  // about 311 Hz and the last about 580 to 600 Hz, hence the wide tolerances.
  EXPECT_NEAR(Frequency(r.output, rate, 0.0, 0.05), 300 * 1.036, 6);
  EXPECT_NEAR(Frequency(r.output, rate, 0.95, 1.0), 600 * 0.975, 12);
}

TEST(ChangeSpeed, AFactorOfZeroOrBelowIsHeldAboveZeroAndBypassPassesTheInput) {
  const std::vector<int32_t> x = vxtest::Tone(100, 0.5, 8000, 200, 1);
  // These ask for factors of 0 and -1. At 0 the read position would never advance through the
  // input.
  for (int change : {-10000, -20000}) {
    CPitchFilter f;
    Params(f, {change, change, 1, 0, change, 0, change});
    EXPECT_EQ(f.m_nParam[0], CPitchFilter::kMinChange);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, 8000, 4096);
    ASSERT_TRUE(run.Ok());
    // The lower limit amounts to a speed of 0.01, so 200 frames become 20000; the input is short
    // for that reason.
    EXPECT_NEAR(static_cast<double>(run.output.size()), 200 / 0.01, 2.0);
  }
  CPitchFilter bypassed;
  Params(bypassed, {10000, 10000});
  bypassed.SetBypass(1);
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(bypassed, x, 1, 8000, 64);
  ASSERT_TRUE(run.Ok());
  // Bypass gives exactly the input, without the extra leading frame that a factor of 1 produces.
  EXPECT_EQ(run.output, x);
}

TEST(ChangeSpeed, SelectiveFilteringCopiesTheRestOfTheSourceAfterTheRange) {
  vxtest::TempDir dir;
  const std::vector<int32_t> x = vxtest::Tone(200, 0.5, 8000, 8000, 1);
  vxtest::WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = 8000;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(dir / "in.wav", spec, x);
  CPitchFilter f;
  Params(f, {10000, 10000});
  HeadlessRunOptions options;
  options.ownRange = true;
  // The range covers the first 4000 frames, at 3 bytes for a mono 24-bit frame.
  options.endByte = 4000 * 3;
  g_SelectiveFilter = 1;
  const int result = RunFiltersOverWav({&f}, dir / "in.wav", dir / "out.wav", options);
  // The flag is global, so it is put back before the ASSERT; an early return would otherwise leave
  // it on for the tests that follow.
  g_SelectiveFilter = 0;
  ASSERT_EQ(result, kRunDone);
  const std::vector<int32_t> y = vxtest::ReadWavSamples(dir / "out.wav");
  // 4000 frames at twice the speed, then the last 4000 frames as they were.
  ASSERT_NEAR(static_cast<double>(y.size()), 2000 + 4000, 2);
  // The comparison is aligned at the ends because the sped-up part may be a frame or two off. The
  // length check before it makes sure that y holds 4000 frames to compare.
  EXPECT_TRUE(std::equal(x.end() - 4000, x.end(), y.end() - 4000));
}

TEST(Stretch, LibraryModeChangesTheLengthByTheFactorAndKeepsThePitch) {
  const int rate = 44100, frames = 2 * 44100;
  for (int channels : {1, 2}) {
    const std::vector<int32_t> x = vxtest::Tone(440, 0.4, rate, frames, channels);
    for (int factor : {500, 800, 1500, 2000}) {
      SCOPED_TRACE(::testing::Message() << "factor " << factor << ", " << channels << " ch");
      CStretchFilter f;
      // The factor is in thousandths. The last number picks the mode: with 0 the second number is
      // a pitch shift, with 1 it is the legacy window length in tenths of a millisecond.
      Params(f, {factor, 0, 500, 0});
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, 4096);
      ASSERT_TRUE(run.Ok());
      const double outFrames = static_cast<double>(run.output.size() / channels);
      // The error is relative: 88200 frames at factor 500 should give 44100, and 1 % either way is
      // allowed.
      const double lengthError = outFrames / (frames * factor / 1000.0) - 1;
      EXPECT_NEAR(lengthError, 0.0, 0.01);
      const double cents = Cents(Frequency(ChannelOf(run.output, channels, 0), rate), 440);
      EXPECT_NEAR(cents, 0.0, 5.0);
      std::printf("library stretch %.3f, %d ch: length error %+.3f %%, pitch %+.2f cents\n", factor / 1000.0,
                  channels, lengthError * 100, cents);
    }
  }
}

TEST(Stretch, LibraryModeShiftsThePitchInHundredthsOfASemitone) {
  const int rate = 44100, frames = 44100;
  const std::vector<int32_t> x = vxtest::Tone(440, 0.4, rate, frames, 1);
  // Seven semitones up, an octave down to 220 Hz, and two and a half semitones up, a shift between
  // the keys. The factor of 1000 must leave the length alone in each case.
  for (int shift : {700, -1200, 250}) {
    SCOPED_TRACE(shift);
    CStretchFilter f;
    Params(f, {1000, shift, 500, 0});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 1, rate, 4096);
    ASSERT_TRUE(run.Ok());
    EXPECT_NEAR(static_cast<double>(run.output.size()), frames, frames * 0.01);
    const double cents = Cents(Frequency(run.output, rate), 440);
    EXPECT_NEAR(cents, shift, 5.0);
    std::printf("pitch shift %d: %.2f cents\n", shift, cents);
  }
}

TEST(Stretch, LegacySetUpHasThePartsFigures) {
  CStretchFilter::Stretcher s;
  // The arguments are the rate, the factor in thousandths, the window in tenths of a millisecond
  // and the overlap in thousandths. The window is 44100 x 0.05 = 2205 samples, and half of it,
  // 1102.5, is cut to 1102.
  ASSERT_TRUE(s.Setup(44100, 1000, 500, 500));
  EXPECT_EQ(s.Nw, 2205);
  EXPECT_EQ(s.Hs, 1102);
  EXPECT_EQ(s.Ha, 1102);
  EXPECT_EQ(s.L, 1102);
  EXPECT_EQ(s.fill, 1102);
  EXPECT_EQ(s.outPos, 1102);
  EXPECT_DOUBLE_EQ(s.ramp.front(), 1.0);
  EXPECT_DOUBLE_EQ(s.ramp.back(), 0.0);
  // Shorter: the input hop is the window times the overlap, the output hop F times that.
  ASSERT_TRUE(s.Setup(48000, 500, 400, 400));
  // The same object is set up again, so the earlier figures must all be replaced: 48000 x 0.04 =
  // 1920, then 1920 x 0.4 = 768, and half of that is 384.
  EXPECT_EQ(s.Nw, 1920);
  EXPECT_EQ(s.Ha, 768);
  EXPECT_EQ(s.Hs, 384);
  EXPECT_EQ(s.L, static_cast<int>(1920 * 0.5));  // 1 - F r = 0.8, held at 0.5
}

TEST(Stretch, LegacyModeChangesTheLengthAndKeepsThePitch) {
  const int rate = 44100, frames = 2 * 44100;
  for (int channels : {1, 2}) {
    const std::vector<int32_t> x = vxtest::Tone(440, 0.4, rate, frames, channels);
    for (int factor : {500, 1000, 1500, 2000}) {
      SCOPED_TRACE(::testing::Message() << "factor " << factor << ", " << channels << " ch");
      CStretchFilter f;
      Params(f, {factor, 400, 500, 1});
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, channels, rate, 4096);
      ASSERT_TRUE(run.Ok());
      const double outFrames = static_cast<double>(run.output.size() / channels);
      const double lengthError = outFrames / (frames * factor / 1000.0) - 1;
      // Within one 40 ms window of the set length.
      EXPECT_NEAR(outFrames, frames * factor / 1000.0, rate * 0.04);
      // The legacy stretcher adds its windows without aligning them: a tone's phase moves by the
      // fraction of a period the two hops differ by at every output hop, which shifts its pitch by
      // that fraction per hop (none at F = 1). The tone is found as the spectral peak.
      CStretchFilter::Stretcher hops;
      // These must be the figures the filter above runs with, or the prediction would belong to
      // other hops.
      ASSERT_TRUE(hops.Setup(rate, factor, 400, 500));
      // Whole cycles do not change the phase, so only the fraction counts. At factor 500 the hops
      // are 882 and 441: 440 x 441 / 44100 = 4.4 cycles leaves 0.4, which adds 0.4 x 44100 / 441 =
      // 40 Hz. The prediction is then 480 Hz, about 151 cents up.
      double cycles = 440.0 * (hops.Ha - hops.Hs) / rate;
      cycles -= std::round(cycles);
      const double predicted = Cents(440 + cycles * rate / hops.Hs, 440);
      const double cents = Cents(PeakFrequency(ChannelOf(run.output, channels, 0), rate), 440);
      EXPECT_NEAR(cents, predicted, 5.0);
      std::printf("legacy stretch %.3f, %d ch: length error %+.3f %%, pitch %+.2f cents (hop phase predicts %+.2f)\n",
                  factor / 1000.0, channels, lengthError * 100, cents, predicted);
    }
  }
}

TEST(Stretch, BypassPassesTheInputAndAddsNoStretchedTail) {
  const std::vector<int32_t> x = vxtest::Tone(440, 0.4, 44100, 20000, 2);
  for (int legacy : {0, 1}) {
    CStretchFilter f;
    // Each mode gets settings that would plainly alter the sound: half as long again in both, and
    // three semitones up in the library mode. Output equal to x therefore shows that neither the
    // stretching nor a tail got through.
    Params(f, {1500, legacy ? 400 : 300, 500, legacy});
    f.SetBypass(1);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, x, 2, 44100, 4096);
    ASSERT_TRUE(run.Ok());
    EXPECT_EQ(run.output, x) << legacy;
  }
}

TEST(Stretch, AnyBlockSizeRunsAndTheLegacyOutputDoesNotDependOnIt) {
  for (int rate : {8000, 192000}) {
    for (int channels : {1, 2}) {
      const int frames = 12000;
      const std::vector<int32_t> x = vxtest::Tone(300, 0.4, rate, frames, channels);
      CStretchFilter reference;
      Params(reference, {1300, 300, 400, 1});
      // A block of twice the frame count takes in the whole input at once, even in stereo, and
      // serves as the reference for the smaller blocks.
      const vxtest::FilterRun whole = vxtest::RunFilterBlocks(reference, x, channels, rate, frames * 2);
      ASSERT_TRUE(whole.Ok());
      for (int block : {1, 4096, 65536}) {
        SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, block " << block);
        CStretchFilter legacy;
        Params(legacy, {1300, 300, 400, 1});
        const vxtest::FilterRun a = vxtest::RunFilterBlocks(legacy, x, channels, rate, block);
        ASSERT_TRUE(a.Ok());
        // The legacy output has to match exactly at any block size, while the library mode is held
        // only to its length, 15600 frames within 240.
        EXPECT_EQ(a.output, whole.output);
        CStretchFilter library;
        Params(library, {1300, -200, 400, 0});
        const vxtest::FilterRun b = vxtest::RunFilterBlocks(library, x, channels, rate, block);
        ASSERT_TRUE(b.Ok());
        EXPECT_NEAR(static_cast<double>(b.output.size() / channels), frames * 1.3, frames * 0.02);
        CPitchFilter speed;
        // A curve that slows down, speeds up and slows down again; here it only has to run through
        // and give some output.
        Params(speed, {-2300, 4000, 1, 30, 1000, 60, -1000});
        const vxtest::FilterRun c = vxtest::RunFilterBlocks(speed, x, channels, rate, block);
        ASSERT_TRUE(c.Ok());
        EXPECT_GT(c.output.size(), 0u);
      }
    }
  }
}
