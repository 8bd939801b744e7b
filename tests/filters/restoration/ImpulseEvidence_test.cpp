#include "filters/restoration/ImpulseEvidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

// The quick confirmation gives the same answer as the full measure followed by the repair rule
// (measured on a thread of its own, so with no model kept from earlier questions): clicks,
// programme, runs at the data's edges, both channels of interleaved data, and the same edges asked
// about again after a sample of the context changed (a repair in place).
TEST(ImpulseEvidence, QuickConfirmationAnswersAsTheFullMeasure) {
  constexpr int kFrames = 6000;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<int32_t> x(2 * kFrames);
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < 2; ++c)
      x[2 * f + c] = static_cast<int32_t>(800000 * std::sin(0.031 * f + c) + 300000 * std::sin(0.17 * f) + noise(rng));
  for (int f = 700; f < kFrames; f += 411) x[2 * f] += (f % 2 ? 1 : -1) * 900000;  // clicks on the left only
  int clicks = 0, programme = 0;
  auto compare = [&](int stride, int offset, long from, long to, long minimum, double threshold) {
    const int32_t* data = x.data() + offset;
    const int32_t* end = x.data() + x.size();
    const int32_t* gapStart = data + from * stride;
    const int32_t* gapEnd = data + to * stride;
    long first = -7, last = -7, quickFirst = -7, quickLast = -7;
    bool full = false;
    std::thread([&] {
      full = ClickCoreToRepair(MeasureImpulseEvidence(data, end, gapStart, gapEnd, stride), to - from, minimum, first,
                               last, threshold);
    }).join();
    const bool quick = ConfirmClickCore(data, end, gapStart, gapEnd, stride, minimum, quickFirst, quickLast, threshold);
    ASSERT_EQ(quick, full) << from << " .. " << to << " stride " << stride;
    EXPECT_EQ(quickFirst, first);
    EXPECT_EQ(quickLast, last);
    (full ? clicks : programme)++;
  };
  for (int stride : {1, 2})
    for (int offset = 0; offset < stride; ++offset)
      for (long from : {0L, 3L, 698L, 699L, 700L, 1111L, 2000L, 2935L, kFrames / stride - 4L})
        for (long length : {1L, 3L, 9L})
          for (double threshold : {kImpulseEvidenceThreshold, 100.0}) {
            const long to = std::min<long>(from + length, (static_cast<long>(x.size()) - offset + stride - 1) / stride);
            compare(stride, offset, from, to, 3, threshold);
            compare(stride, offset, from, to, 1, threshold);
          }
  // A small click whose context before it holds a big one, asked about again once the big one is
  // repaired: the context level falls and the small click stands out.
  x[2 * 705] += 40000;
  for (int pass = 0; pass < 2; ++pass) {
    compare(2, 0, 705, 706, 1, kImpulseEvidenceThreshold);
    compare(2, 0, 705, 706, 1, 100.0);
    x[2 * 700] = (x[2 * 699] + x[2 * 701]) / 2;
  }
  EXPECT_GT(clicks, 0);
  EXPECT_GT(programme, 0);
}

// The detector judges each sample against the error level around it, with the other channel of
// the pair as a reference: a click on both channels of loud, partly unpredictable programme is
// found on both, a click on one channel flags nothing on the other, and the programme elsewhere is
// hardly ever taken for a click.
TEST(ImpulseEvidence, DetectorFlagsClicksOnTheirOwnChannels) {
  constexpr int kFrames = 8192;
  std::mt19937 rng(3);
  std::normal_distribution<double> shared(0.0, 200000.0), own(0.0, 20000.0);
  std::vector<int32_t> x(2 * kFrames);
  for (int f = 0; f < kFrames; ++f) {
    const double common = shared(rng);
    for (int c = 0; c < 2; ++c)
      x[2 * f + c] = static_cast<int32_t>(1500000 * std::sin(0.02 * f + c) + common * (c ? 0.8 : 1.0) + own(rng));
  }
  const int leftOnly = 3000, both = 6000;
  for (int j = 0; j < 8; ++j) {
    const int32_t bump = static_cast<int32_t>(500000 * (0.5 - 0.5 * std::cos(2 * M_PI * (j + 0.5) / 8)));
    x[2 * (leftOnly + j)] += bump;
    x[2 * (both + j)] += 6 * bump;
    x[2 * (both + j) + 1] += 6 * bump;
  }
  auto flagged = [](const std::vector<uint8_t>& flags, int from, int to) {
    return std::any_of(flags.begin() + from, flags.begin() + to, [](uint8_t v) { return v != 0; });
  };
  UnpredictedSampleDetector detector;
  std::vector<uint8_t> left, right;
  const int32_t* d = x.data();
  const int32_t* end = d + x.size();
  detector.Flag(d, end, d, end, 2, d + 1, left);
  detector.Flag(d + 1, end, d + 1, end, 2, d, right);
  ASSERT_EQ(left.size(), static_cast<size_t>(kFrames));
  EXPECT_FALSE(flagged(right, leftOnly - 64, leftOnly + 64));
  EXPECT_TRUE(flagged(left, both, both + 8));
  EXPECT_TRUE(flagged(right, both, both + 8));
  const auto count = [](const std::vector<uint8_t>& f) { return std::count(f.begin(), f.end(), 1); };
  EXPECT_LT(count(left) + count(right), 80);
}

// A smooth one-channel bump under loud, noise-like programme that both channels share (a drum
// kit panned off the middle): against its own channel's error level alone it is lost in the
// programme; with the other channel as the reference the shared programme cancels and the bump is
// flagged over its width, and the programme nowhere else on either channel. (Which of two
// channels that carry the same programme holds a smooth bump, what is left cannot always tell: the
// clean channel may be nominated too, and its confirmation leaves it alone.)
TEST(ImpulseEvidence, OtherChannelRevealsABumpTheChannelAloneMisses) {
  constexpr int kFrames = 8192;
  std::mt19937 rng(5);
  std::normal_distribution<double> shared(0.0, 600000.0), own(0.0, 3000.0);
  std::vector<int32_t> x(2 * kFrames);
  for (int f = 0; f < kFrames; ++f) {
    const double common = shared(rng);
    for (int c = 0; c < 2; ++c)
      x[2 * f + c] = static_cast<int32_t>((2000000 * std::sin(0.013 * f) + common) * (c ? 0.7 : 1.0) + own(rng));
  }
  const int at = 4000, width = 32;
  for (int j = 0; j < width; ++j)
    x[2 * (at + j)] += static_cast<int32_t>(400000 * (0.5 - 0.5 * std::cos(2 * M_PI * (j + 0.5) / width)));
  auto flagged = [](const std::vector<uint8_t>& flags, int from, int to) {
    return static_cast<int>(std::count(flags.begin() + from, flags.begin() + to, 1));
  };
  const int32_t* d = x.data();
  const int32_t* end = d + x.size();
  UnpredictedSampleDetector detector;
  std::vector<uint8_t> alone, left, right;
  detector.Flag(d, end, d, end, 2, nullptr, alone);
  detector.Flag(d, end, d, end, 2, d + 1, left);
  detector.Flag(d + 1, end, d + 1, end, 2, d, right);
  EXPECT_EQ(flagged(alone, at - 64, at + width + 64), 0);
  EXPECT_GE(flagged(left, at, at + width), width / 2);
  EXPECT_EQ(flagged(left, 0, kFrames) - flagged(left, at - 64, at + width + 64) + flagged(right, 0, kFrames) -
                flagged(right, at - 64, at + width + 64),
            0);
}

}  // namespace
