#include "filters/restoration/GapInterpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/Globals.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int32_t> Tones(int frames, int rate, const std::vector<std::pair<double, double>>& partials,
                           int channels = 1) {
  std::vector<int32_t> v(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    double s = 0;
    for (const auto& [f, a] : partials) s += a * std::sin(2 * kPi * f * i / rate + f / 100);
    for (int c = 0; c < channels; ++c) v[static_cast<size_t>(i) * channels + c] = static_cast<int32_t>(s);
  }
  return v;
}

double SnrDb(const std::vector<int32_t>& reference, const std::vector<int32_t>& repaired, size_t from, size_t to) {
  double signal = 0, error = 0;
  for (size_t i = from; i < to; ++i) {
    signal += static_cast<double>(reference[i]) * reference[i];
    const double e = static_cast<double>(repaired[i]) - reference[i];
    error += e * e;
  }
  return 10 * std::log10(signal / std::max(error, 1e-9));
}

int32_t Repair(int method, std::vector<int32_t>& data, size_t gapAt, size_t gap, int rate = 44100, int hop = 100) {
  int32_t* d = data.data();
  return InterpolateGap(method, d + gapAt, d, d + data.size(), d + gapAt, d + gapAt + gap, false, rate, 0, hop, 20.0,
                        20000.0);
}

TEST(InterpolateGap, GapsShorterThanThreeSamplesAreLeftAlone) {
  for (int method = 0; method <= 12; ++method) {
    std::vector<int32_t> data(64, 5);
    data[30] = 999;
    data[31] = 999;
    const auto before = data;
    EXPECT_EQ(Repair(method, data, 30, 2), 0) << method;
    EXPECT_EQ(data, before) << method;
  }
}

TEST(InterpolateGap, LinearDrawsFromTheGapStartToTheGapEnd) {
  std::vector<int32_t> data = {7, 100, -1, -1, -1, 200, 9};
  EXPECT_EQ(Repair(1, data, 1, 4), 1);
  EXPECT_EQ(data, (std::vector<int32_t>{7, 100, 125, 150, 175, 200, 9}));
}

struct MethodCase {
  int method;
  size_t gap;
  std::vector<std::pair<double, double>> partials;
  double minSnrDb;  // over the gap, against the undamaged signal
};

// Each method fills a gap cut into a sine or a sum of sines with an error well below the signal.
// The polynomial and the spline see only 128 and 2 samples per side: they get slow waves.
TEST(InterpolateGap, EveryMethodRebuildsSines) {
  const int rate = 44100;
  const std::vector<std::pair<double, double>> music = {{440, 2.0e6}, {1234, 8.0e5}};
  const std::vector<std::pair<double, double>> slow = {{60, 2.0e6}, {95, 1.0e6}};
  const MethodCase cases[] = {
      {1, 9, {{50, 3.0e6}}, 55}, {2, 44, slow, 90},   {3, 9, {{100, 3.0e6}}, 70},
      {5, 44, music, 75},        {5, 441, music, 90}, {7, 44, music, 60},
      {7, 441, music, 60},       {11, 44, music, 50}, {11, 441, music, 50},
  };
  for (const auto& c : cases) {
    const auto reference = Tones(2 * rate, rate, c.partials);
    auto data = reference;
    const size_t gapAt = rate;
    // Damage inside the gap; edges beyond the longest crossfade stay clean.
    const size_t edge = c.gap > 30 ? 15 : 1;
    for (size_t i = edge; i + edge < c.gap; ++i) data[gapAt + i] = 4000000;
    EXPECT_EQ(Repair(c.method, data, gapAt, c.gap, rate), 1) << c.method;
    EXPECT_GT(SnrDb(reference, data, gapAt, gapAt + c.gap), c.minSnrDb) << "method " << c.method << " gap " << c.gap;
    for (size_t i = 0; i < data.size(); ++i) {
      if (i < gapAt || i >= gapAt + c.gap) {
        ASSERT_EQ(data[i], reference[i]) << c.method << " at " << i;
      }
    }
  }
}

TEST(InterpolateGap, PredictionContinuesFromTheSampleBeforeTheGap) {
  // A pure sine: the first rewritten sample is the forward prediction of that very sample.
  const auto reference = Tones(4000, 44100, {{1000, 3.0e6}});
  auto data = reference;
  for (int i = 2000; i < 2100; ++i) data[i] = 0;
  ASSERT_EQ(Repair(5, data, 2000, 100), 1);
  EXPECT_NEAR(data[2000], reference[2000], 50);
  EXPECT_NEAR(data[2099], reference[2099], 50);
  EXPECT_GT(SnrDb(reference, data, 2000, 2100), 60);
}

TEST(InterpolateGap, ReadsStayInsideTheData) {
  // The data is exactly the buffer: a gap right at either end must not read past it (the sanitizer
  // build catches any such read). Methods without enough context fall back or leave the gap.
  for (int method : {1, 2, 3, 5, 7, 9, 10, 11}) {
    std::vector<int32_t> head = Tones(300, 44100, {{300, 1.0e6}});
    std::vector<int32_t>* buffers[] = {&head};
    for (auto* b : buffers) {
      auto& d = *b;
      // Gap at the very start: no context before it.
      InterpolateGap(method, d.data(), d.data(), d.data() + d.size(), d.data(), d.data() + 20, false, 44100, 0, 100, 20,
                     20000);
      // Gap ending at the very end: no right anchor inside the data.
      const auto before = d;
      const int32_t result = InterpolateGap(method, d.data() + 280, d.data(), d.data() + d.size(), d.data() + 280,
                                            d.data() + 300, false, 44100, 0, 100, 20, 20000);
      // Without a right anchor the line, the fit and the spline have nothing to reach for.
      if (method == 1 || method == 2 || method == 3 || method == 9) {
        EXPECT_EQ(result, 0) << method;
        EXPECT_EQ(d, before) << method;
      }
    }
  }
}

TEST(InterpolateGap, PolynomialAndSplineClampToTheCurrentFullScale) {
  platform::ResetRunState();
  ASSERT_EQ(g_FullScaleMax.load(), 8388352);
  std::vector<int32_t> data(600, 0);
  for (int i = 0; i < 600; ++i) data[i] = i < 300 ? 8300000 + 300 * i : 8300000 + 300 * (600 - i);
  for (int method : {2, 3}) {
    auto d = data;
    ASSERT_EQ(Repair(method, d, 295, 10), 1);
    for (int i = 295; i < 305; ++i) EXPECT_LE(d[i], 8388352) << method;
  }
  g_FullScaleMax = 8388607;
  auto d = data;
  ASSERT_EQ(Repair(3, d, 295, 10), 1);
  EXPECT_GT(*std::max_element(d.begin() + 295, d.begin() + 305), 8388352);
  platform::ResetRunState();
}

TEST(InterpolateGap, FullScaleFillTouchesOnlyTheChannelGiven) {
  std::vector<int32_t> data(40, 3);
  int32_t* d = data.data();
  // Right channel of frames 5 .. 9.
  EXPECT_EQ(InterpolateGap(8, d + 11, d + 1, d + 40, d + 11, d + 21, true, 44100, 0, 100, 20, 20000), 1);
  for (int i = 0; i < 40; ++i) {
    const bool rewritten = i % 2 == 1 && i >= 11 && i < 21;
    EXPECT_EQ(data[i], rewritten ? 8388607 : 3) << i;
  }
}

TEST(InterpolateGap, NeighbourCopyMovesTheChannelOneFrameEarlierAndReportsNothingRepaired) {
  std::vector<int32_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Repair(9, data, 2, 4), 0);
  EXPECT_EQ(data, (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 7, 8}));
}

TEST(InterpolateGap, HornDetectionChoosesBetweenKeepingAndPrediction) {
  const int rate = 44100;
  // Brass-like: a weak fundamental with strong harmonics above 700 Hz.
  std::vector<std::pair<double, double>> brass = {{233, 2.0e5}};
  for (int h = 3; h <= 10; ++h) brass.push_back({233.0 * h, 8.0e5});
  auto horn = Tones(16384, rate, brass);
  EXPECT_EQ(DetectHorn(horn.data() + 4000, 12000, false, rate), 1.0);
  const auto hornBefore = horn;
  EXPECT_EQ(Repair(10, horn, 8000, 50), 0);  // method 9: not counted as repaired

  // Noise with falling spectrum (like speech, most energy low): integrated white noise.
  std::vector<int32_t> noise(16384);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1.0e5, 1.0e5);
  double level = 0;
  for (auto& v : noise) {
    level = 0.995 * level + d(rng);
    v = static_cast<int32_t>(level);
  }
  EXPECT_EQ(DetectHorn(noise.data() + 4000, 12000, false, rate), 0.0);
  EXPECT_EQ(Repair(10, noise, 8000, 50), 1);  // method 5
}

TEST(InterpolateGap, HornDetectionAtEightKilohertzDoesNotDivideByZero) {
  // 8000 Hz with a 4096-point transform makes the frequency step 0: no horn, prediction repairs.
  const int rate = 8000;
  auto mono = Tones(16384, rate, {{300, 1.0e6}, {900, 8.0e5}, {1500, 8.0e5}});
  EXPECT_EQ(DetectHorn(mono.data(), 16384, false, rate), 0.0);
  EXPECT_EQ(Repair(10, mono, 8192, 40, rate), 1);
  auto stereo = Tones(16384, rate, {{300, 1.0e6}}, 2);
  int32_t* s = stereo.data();
  EXPECT_EQ(InterpolateGap(10, s + 16384, s, s + stereo.size(), s + 16384, s + 16464, true, rate, 0, 100, 20, 20000),
            1);
}

TEST(InterpolateGap, ToRingCopiesTheRepairedChannelAndWraps) {
  std::vector<int32_t> data(400, 0);
  for (int i = 0; i < 200; ++i) data[2 * i] = 1000 * i;  // left channel rises; right is 0
  std::vector<int32_t> ring(8, -1);
  int32_t* write = ring.data() + 6;  // one frame before the ring end
  int32_t* d = data.data();
  const int32_t result =
      InterpolateGapToRing(44100, d + 400, d + 200, &write, d, d + 206, 1, ring.data() + 8, ring.data());
  EXPECT_EQ(result, 1);
  // Frames 100 .. 102 of the left channel: 100000, 101000, 102000; the second wraps to the start.
  EXPECT_EQ(ring[6], 100000);
  EXPECT_EQ(ring[0], 101000);
  EXPECT_EQ(ring[2], 102000);
  EXPECT_EQ(write, ring.data() + 4);
  // The copy runs also when nothing was repaired.
  write = ring.data();
  EXPECT_EQ(InterpolateGapToRing(44100, d + 400, d + 200, &write, d, d + 204, 1, ring.data() + 8, ring.data()), 0);
  EXPECT_EQ(write, ring.data() + 4);
}

}  // namespace
