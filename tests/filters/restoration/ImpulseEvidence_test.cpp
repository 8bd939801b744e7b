#include "filters/restoration/ImpulseEvidence.h"

#include <gtest/gtest.h>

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

}  // namespace
