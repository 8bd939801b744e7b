/*
 * Averages by adding up the whole window again for each sample, so Start has no state to reset and
 * the work grows with the window. MovingAverage is separate from the filter and keeps a ring of
 * values with a running sum instead.
 */
#include "filters/effects/AverageFilter.h"

#include <algorithm>

namespace {
constexpr int kMaxMovingAverage = 10000000;
constexpr int kDefaultMovingAverage = 2;
}  // namespace

CAverageFilter::CAverageFilter() {
  SetIdentity(kFilterType, "Averaging", "Average");
  SetDefaultParams({0, 100});
}

void CAverageFilter::ClampParams() {
  m_nParam[1] = std::clamp(m_nParam[1], 1, kLookBehind);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
}

int CAverageFilter::WindowFor(int channels) const {
  // The current sample and N - 1 samples of its channel before it must lie in the look-behind.
  const int most = channels == 2 ? kLookBehind / 2 + 1 : kLookBehind;
  // In stereo the oldest of 129 samples lies 128 * 2 = 256 places back, just inside the
  // look-behind.
  return std::clamp(m_nParam[1], 1, most);
}

int CAverageFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) { return 1; }

int CAverageFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int channels = effects::FrameChannels(in);
  const int n = WindowFor(channels);
  const bool residue = m_nParam[5] != 0 || m_bKeepResidue != 0;
  return ProcessEachSample(in, out, [&](int, const int32_t* x) {
    int64_t sum = 0;
    for (int k = 0; k < n; ++k) sum += x[-k * channels];
    const int64_t average = sum / n;
    return static_cast<double>(residue ? average - x[0] : average);
  });
}

void MovingAverage::Init(int n) {
  if (n < 0 || n > kMaxMovingAverage) n = kDefaultMovingAverage;
  Free();
  N = n;
  values.assign(static_cast<size_t>(n), 0.0);
  cursor = 0;
  sum = 0;
  count = 0;
}

void MovingAverage::Add(double v) {
  if (N <= 0) return;
  // The slot at the cursor holds the oldest value, or 0 while the ring fills, so the sum follows
  // the ring. With N = 3, after 3, 6 and 9 the sum is 18; adding 12 replaces the 3 and gives 27, a
  // mean of 9.
  sum += v - values[cursor];
  values[cursor] = v;
  cursor = (cursor + 1) % static_cast<size_t>(N);
  count = std::min(count + 1, N);
}

void MovingAverage::Free() {
  values.clear();
  values.shrink_to_fit();
  N = 0;
}
