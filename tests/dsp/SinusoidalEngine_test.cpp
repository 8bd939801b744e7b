#include "dsp/SinusoidalEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/SignalPrimitives.h"
#include "dsp/WindowFunctions.h"
#include "platform/Globals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A packed spectrum whose bin levels are the given values when peakScale = floats x 0.42.
std::vector<float> SpectrumOfLevels(const std::vector<double>& levels) {
  std::vector<float> s(2 * levels.size(), 0.0f);
  for (size_t k = 0; k < levels.size(); ++k) s[2 * k] = static_cast<float>(levels[k]);
  return s;
}

std::vector<dsp::SpectralPeak> Peaks(const std::vector<double>& levels, int* count, int* kept) {
  const auto s = SpectrumOfLevels(levels);
  std::vector<dsp::SpectralPeak> peaks(levels.size());
  const int floats = static_cast<int>(s.size());
  *kept = dsp::FindSpectralPeaks(s.data(), floats, static_cast<int>(peaks.size()), peaks.data(), count, floats * 0.42,
                                 44100);
  return peaks;
}

TEST(FindSpectralPeaks, ConfirmsOnlyPeaksThatFallFarEnough) {
  // Bin 3 rises to 50000 and falls by 1000 or more; bin 8 turns upward again before dropping 1000
  // below its first falling bin, so it is not stored.
  std::vector<double> levels = {0,     1000,  20000, 50000, 30000, 10000, 20000, 40000,
                                45000, 44500, 44200, 60000, 5000,  2000,  1900,  1800};
  int count = 0, kept = 0;
  const auto peaks = Peaks(levels, &count, &kept);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(peaks[0].bin, 2 * 3);
  EXPECT_EQ(peaks[1].bin, 2 * 11);
  EXPECT_EQ(kept, 2);
}

TEST(FindSpectralPeaks, PrunesOutwardFromTheStrongest) {
  // Peaks at bins 2, 6, 10, 14, 18 over a floor of 2000: the strongest at 10; 14 lies 40 dB below
  // it and is discarded, and so is 18 (still below 0.0316 of the last kept one, 10); 6 is kept and
  // 2 is weaker than 0.0316 of 6. The pruning level is the first falling bin's (v / 2).
  std::vector<double> levels(24, 2000.0);
  auto peak = [&](int k, double v) {
    levels[k - 1] = v / 4;
    levels[k] = v;
    levels[k + 1] = v / 2;
  };
  peak(2, 1.0e4);
  peak(6, 2.0e6);
  peak(10, 4.0e6);
  peak(14, 4.0e4);
  peak(18, 1.0e5);
  int count = 0, kept = 0;
  const auto peaks = Peaks(levels, &count, &kept);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(peaks[0].bin, 0);
  EXPECT_EQ(peaks[1].bin, 12);
  EXPECT_EQ(peaks[2].bin, 20);
  EXPECT_EQ(peaks[3].bin, 0);
  EXPECT_EQ(peaks[4].bin, 0);
  EXPECT_EQ(kept, 2);
}

TEST(FindSpectralPeaks, SilentNeighbourGivesTheBinCentreNotNaN) {
  // Bin 4 is silent: its logarithm must not reach the frequency or the amplitude.
  std::vector<double> levels(16, 0.0);
  levels[5] = 50000;
  levels[6] = 20000;
  levels[7] = 10000;
  levels[8] = 5000;
  int count = 0, kept = 0;
  const auto peaks = Peaks(levels, &count, &kept);
  ASSERT_EQ(kept, 1);
  EXPECT_DOUBLE_EQ(peaks[0].frequency, 5.0 * 44100 / 32);
  EXPECT_DOUBLE_EQ(peaks[0].amplitude, 50000);
}

TEST(FindSpectralPeaks, IgnoresPeaksWhoseFallStaysBelowTheFloor) {
  // Nothing between the threshold and 0.0001 of full scale: the candidate is never confirmed.
  std::vector<double> levels = {0, 100, 600, 300, 200, 100, 50, 0};
  int count = 0, kept = 0;
  Peaks(levels, &count, &kept);
  EXPECT_EQ(count, 0);
}

TEST(FindSpectralPeaks, MeasuresFrequencyAmplitudeAndPhaseOfWindowedSines) {
  const int n = 1768, N = 8192, rate = 44100;
  std::vector<double> w(n + 1);
  dsp::MakeBlackmanWindow(w.data(), n + 1);
  std::vector<float> x(N, 0.0f);
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<float>(w[i] * (2.0e6 * std::cos(2 * kPi * 1000.3 * i / rate + 0.7) +
                                      5.0e5 * std::cos(2 * kPi * 3333.0 * i / rate - 1.2)));
  }
  dsp::FloatRealFft fft;
  ASSERT_TRUE(fft.Init(N));
  fft.Forward(x.data(), x.data());
  std::vector<dsp::SpectralPeak> peaks(n);
  int count = 0;
  const int kept = dsp::FindSpectralPeaks(x.data(), N, n, peaks.data(), &count, 2.0 * N / n, rate);
  ASSERT_EQ(kept, 2);
  std::vector<dsp::SpectralPeak> found;
  for (int i = 0; i < count; ++i) {
    if (peaks[i].bin) found.push_back(peaks[i]);
  }
  EXPECT_NEAR(found[0].frequency, 1000.3, 0.5);
  EXPECT_NEAR(found[0].amplitude, 2.0e6, 0.02 * 2.0e6);
  EXPECT_NEAR(std::remainder(found[0].phase - 0.7, 2 * kPi), 0.0, 0.05);
  EXPECT_NEAR(found[1].frequency, 3333.0, 0.5);
  EXPECT_NEAR(found[1].amplitude, 5.0e5, 0.02 * 5.0e5);
}

TEST(MatchPeaksToTracks, NearestLaterPeakLinksAndACloserClaimReplacesAWeakerOne) {
  auto peak = [](int bin, double f) {
    dsp::SpectralPeak p;
    p.bin = bin;
    p.frequency = f;
    return p;
  };
  std::vector<dsp::SpectralPeak> a = {peak(2, 1000), peak(4, 1045), peak(0, 2000), peak(8, 5000)};
  std::vector<dsp::SpectralPeak> b = {peak(2, 1040), peak(6, 3000), peak(10, 5600)};
  dsp::MatchPeaksToTracks(a.data(), 4, b.data(), 3, 0.1);
  // 1000 -> 1040 first; 1045 is closer to 1040 and takes it over; 5000 -> 5600 is 12 % away.
  EXPECT_EQ(a[0].next, -1);
  EXPECT_EQ(a[1].next, 0);
  EXPECT_EQ(b[0].prev, 1);
  EXPECT_EQ(a[2].next, -1);
  EXPECT_EQ(a[3].next, -1);
  EXPECT_EQ(b[2].prev, -1);
}

std::vector<int32_t> TwoTones(int frames, int rate, int channels = 1) {
  std::vector<int32_t> v(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const double s = 2.0e6 * std::sin(2 * kPi * 440 * i / rate) + 8.0e5 * std::sin(2 * kPi * 1234 * i / rate + 1);
    for (int c = 0; c < channels; ++c) v[static_cast<size_t>(i) * channels + c] = static_cast<int32_t>(s);
  }
  return v;
}

double GapSnrDb(const std::vector<int32_t>& reference, const std::vector<int32_t>& repaired, size_t from, size_t to,
                size_t stride = 1) {
  double signal = 0, error = 0;
  for (size_t i = from; i < to; i += stride) {
    signal += static_cast<double>(reference[i]) * reference[i];
    const double e = static_cast<double>(repaired[i]) - reference[i];
    error += e * e;
  }
  return 10 * std::log10(signal / std::max(error, 1e-9));
}

struct EngineCase {
  const char* name;
  int hopMode;
  int rate;
  int gap;
  double minSnrDb;
};

TEST(SinusoidalEngine, RebuildsTonesAcrossAGap) {
  const EngineCase cases[] = {
      {"normal 44.1k 10ms", 0, 44100, 441, 50}, {"normal 44.1k 1ms", 0, 44100, 44, 50},
      {"fine 44.1k 10ms", 1, 44100, 441, 25},   {"fine 44.1k 1ms", 1, 44100, 44, 20},
      {"normal 48k 5ms", 0, 48000, 240, 25},    {"normal 22.05k 20ms", 0, 22050, 441, 50},
  };
  for (const auto& c : cases) {
    const int frames = 2 * c.rate;
    const auto reference = TwoTones(frames, c.rate);
    auto data = reference;
    const int gapAt = frames / 2;
    // The damage lies inside the gap; its edges, which the repair crossfades, are clean.
    const int edge = std::max(c.gap / 8, 14);  // beyond the longest crossfade (0.3 ms)
    for (int i = edge; i < c.gap - edge; ++i) data[gapAt + i] = 0;
    dsp::SinusoidalEngine engine;
    engine.SetParams(false, 0, 20, 20000, c.hopMode, 100, c.rate);
    ASSERT_TRUE(engine.ProcessBlock(data.data(), data.data() + frames, data.data() + gapAt, data.data() + gapAt + c.gap,
                                    data.data() + gapAt))
        << c.name;
    EXPECT_GE(engine.SynthesisedTracks(), 2) << c.name;
    // Outside the gap nothing changed.
    for (int i = 0; i < frames; ++i) {
      if (i < gapAt || i >= gapAt + c.gap) {
        ASSERT_EQ(data[i], reference[i]) << c.name << " at " << i;
      }
    }
    const double snr = GapSnrDb(reference, data, gapAt, gapAt + c.gap);
    EXPECT_GT(snr, c.minSnrDb) << c.name;
  }
}

TEST(SinusoidalEngine, FrameAndTransformSizesFollowTheRate) {
  auto data = TwoTones(88200, 44100);
  dsp::SinusoidalEngine engine;
  engine.SetParams(false, 0, 20, 20000, 0, 100, 44100);
  ASSERT_TRUE(engine.ProcessBlock(data.data(), data.data() + data.size(), data.data() + 44100, data.data() + 44150,
                                  data.data() + 44100));
  EXPECT_EQ(engine.FrameLength(), 1768);
  EXPECT_EQ(engine.FftSize(), 8192);
  EXPECT_EQ(engine.HopDivisions(), 4);
  auto low = TwoTones(44100, 22050);
  engine.SetParams(false, 0, 20, 10000, 0, 100, 22050);
  ASSERT_TRUE(engine.ProcessBlock(low.data(), low.data() + low.size(), low.data() + 22050, low.data() + 22080,
                                  low.data() + 22050));
  EXPECT_EQ(engine.FftSize(), 4096);
}

TEST(SinusoidalEngine, RefusesShortContextsAndLongGapsWithoutWriting) {
  const int rate = 44100;
  auto data = TwoTones(40000, rate);
  const auto before = data;
  dsp::SinusoidalEngine engine;
  engine.SetParams(false, 0, 20, 20000, 0, 100, rate);
  // n + 5 n / 4 = 3978 samples are the least that leaves five frames: 3000 before is too little.
  EXPECT_FALSE(engine.ProcessBlock(data.data(), data.data() + data.size(), data.data() + 3000, data.data() + 3100,
                                   data.data() + 3000));
  // (n + L) x 4 / n above 98 steps: a gap of 42000 samples never fits.
  std::vector<int32_t> longGap(200000, 1000);
  EXPECT_FALSE(engine.ProcessBlock(longGap.data(), longGap.data() + longGap.size(), longGap.data() + 50000,
                                   longGap.data() + 92000, longGap.data() + 50000));
  EXPECT_EQ(data, before);
}

TEST(SinusoidalEngine, WorksOnOneChannelOfStereoAndStaysInsideTheData) {
  // 48 kHz with a 20 kHz top runs the band filter (high-pass mode); the gap ends right where the
  // context needs it, and the buffer is exactly that long so that any read beyond it is caught.
  const int rate = 48000, frames = 12000, gapAt = 6000, gap = 200;
  auto data = TwoTones(frames, rate, 2);
  for (int i = 0; i < frames; ++i) data[2 * i + 1] = -7;
  const auto reference = data;
  for (int i = 20; i < gap - 20; ++i) data[2 * (gapAt + i)] = 5000000;
  dsp::SinusoidalEngine engine;
  engine.SetParams(true, 0, 20, 20000, 0, 100, rate);
  int32_t* start = data.data();
  ASSERT_TRUE(
      engine.ProcessBlock(start, start + data.size(), start + 2 * gapAt, start + 2 * (gapAt + gap), start + 2 * gapAt));
  for (int i = 0; i < frames; ++i) ASSERT_EQ(data[2 * i + 1], -7);
  EXPECT_GT(GapSnrDb(reference, data, 2 * gapAt, 2 * (gapAt + gap), 2), 15);
}

TEST(SinusoidalEngine, HighRatesGetABandFilterLongerThanTheOldFixedBuffer) {
  // 192 kHz asks for 5224 taps; the filter is sized for them.
  const int rate = 192000, frames = 4 * rate / 5;
  auto data = TwoTones(frames, rate);
  const auto reference = data;
  const int gapAt = frames / 2, gap = 960;
  for (int i = 100; i < gap - 100; ++i) data[gapAt + i] = 0;
  dsp::SinusoidalEngine engine;
  engine.SetParams(false, 0, 20, 20000, 0, 100, rate);
  ASSERT_TRUE(engine.ProcessBlock(data.data(), data.data() + frames, data.data() + gapAt, data.data() + gapAt + gap,
                                  data.data() + gapAt));
  EXPECT_GT(GapSnrDb(reference, data, gapAt, gapAt + gap), 15);
}

TEST(SinusoidalEngine, BandFilterNearTheDataEndReadsOnlyTheData) {
  // At 8 kHz the context after the gap may be shorter than the band filter's reach; with a 100 Hz
  // lower edge the filter runs (low-pass mode). The buffer ends where the context ends.
  const int rate = 8000, gap = 80;
  const int after = 320 + 5 * 320 / 4;  // n + 5 n / hopDivisions: the least that leaves five frames
  const int gapAt = 6000, frames = gapAt + gap + after;
  std::vector<int32_t> data(frames);
  for (int i = 0; i < frames; ++i) {
    data[i] =
        static_cast<int32_t>(1.5e6 * std::sin(2 * kPi * 440 * i / rate) + 3.0e5 * std::sin(2 * kPi * 30 * i / rate));
  }
  const auto reference = data;
  for (int i = 10; i < gap - 10; ++i) data[gapAt + i] = 0;
  dsp::SinusoidalEngine engine;
  engine.SetParams(false, 0, 100, 20000, 0, 100, rate);
  ASSERT_TRUE(engine.ProcessBlock(data.data(), data.data() + frames, data.data() + gapAt, data.data() + gapAt + gap,
                                  data.data() + gapAt));
  EXPECT_EQ(engine.FrameLength(), 320);
  EXPECT_GT(GapSnrDb(reference, data, gapAt, gapAt + gap), 10);
}

TEST(SinusoidalEngine, ATrackEnteringAtTheGapEndRisesToItsMeasuredPhaseAndLevel) {
  // 1500 Hz starts at the gap's end: only a track after the gap knows it. Its envelope runs at the
  // gap's own speed, so near the gap end the repair already carries it at nearly full level and in
  // phase with what follows.
  const int rate = 44100, frames = 2 * rate, gapAt = rate, gap = 441;
  std::vector<int32_t> data(frames), withB(frames);
  for (int i = 0; i < frames; ++i) {
    const double a = 2.0e6 * std::sin(2 * kPi * 440 * i / rate);
    const double b = 1.0e6 * std::sin(2 * kPi * 1500 * i / rate + 0.3);
    withB[i] = static_cast<int32_t>(a + b);
    data[i] = static_cast<int32_t>(i >= gapAt + gap ? a + b : a);
  }
  for (int i = 10; i < gap - 10; ++i) data[gapAt + i] = 0;
  dsp::SinusoidalEngine engine;
  engine.SetParams(false, 0, 20, 20000, 0, 100, rate);
  ASSERT_TRUE(engine.ProcessBlock(data.data(), data.data() + frames, data.data() + gapAt, data.data() + gapAt + gap,
                                  data.data() + gapAt));
  // The last 40 samples before the closing crossfade: close to the sound with both tones.
  EXPECT_GT(GapSnrDb(withB, data, gapAt + gap - 45, gapAt + gap - 5), 20);
}

TEST(SinusoidalEngine, OutputIsClampedTo24Bits) {
  const int rate = 44100, frames = 44100, gapAt = 22050, gap = 100;
  std::vector<int32_t> data(frames);
  for (int i = 0; i < frames; ++i) data[i] = static_cast<int32_t>(8388607 * std::sin(2 * kPi * 440 * i / rate));
  dsp::SinusoidalEngine engine;
  engine.SetParams(false, 0, 20, 20000, 1, 100, rate);
  ASSERT_TRUE(engine.ProcessBlock(data.data(), data.data() + frames, data.data() + gapAt, data.data() + gapAt + gap,
                                  data.data() + gapAt));
  for (int i = gapAt; i < gapAt + gap; ++i) {
    EXPECT_LE(data[i], 8388607);
    EXPECT_GE(data[i], -8388608);
  }
}

}  // namespace
