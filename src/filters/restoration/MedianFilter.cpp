/*
 * Delays the signal in a ring per channel and replaces only the samples judged to be impulses.
 * Process stores each frame and lets Emit write the one kDelay frames behind it; Emit asks
 * IsImpulse for a verdict and RankValue for the replacement, and Finish drains what is left. Frame
 * numbers count from the start of the run and are masked into ring slots. Frames must be judged in
 * ascending order, because IsImpulse carries a running level and its last verdict from one frame
 * to the next.
 */
#include "filters/restoration/MedianFilter.h"

#include <algorithm>
#include <cmath>

#include "filters/restoration/ImpulseEvidence.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {
// A sample is a candidate when it is this many times the running level of |sample - median| away
// from its median; the evidence then decides.
constexpr double kCandidateFactor = 4.0;
// Each judged frame moves the level by 1/64 of the difference: a level of 10 and a deviation of 74
// give 11.
constexpr double kLevelRate = 1.0 / 64;
// Without a floor, a level of 0 after silence would make the smallest deviation a candidate; with
// it the deviation must exceed 4.
constexpr double kLevelFloor = 1.0;
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

CMedianFilter::CMedianFilter() {
  SetIdentity(kFilterType, "Median", "Median");
  SetDefaultParams({0, 5});
}

void CMedianFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 3);
  m_nParam[1] = std::clamp(m_nParam[1], kMinWidth, kMaxWidth);
  m_nParam[2] = std::clamp(m_nParam[2], -100, 100);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 1);
}

int CMedianFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  const int values[11] = {m_nParam[1], m_nParam[2], m_nParam[0], 0, 0, 0, 0, 0, 0, 0, 0};
  return WritePresetValues(name, values, 11) ? 1 : 0;
}

// Returns 0 once the values are loaded and 1 when they could not be read, whereas SavePreset
// returns 1 for success.
int CMedianFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  // Stored as p1, p2, p0; everything else, "Keep Residue" included, starts cleared.
  SetParams(values[2], values[0], values[1], 0, 0, 0, 0, 0, 0, 0, 0);
  return 0;
}

void CMedianFilter::ComputeDerived() {
  ClampParams();
  m_w = m_nParam[1];
  m_h = m_w / 2;
  m_d = static_cast<int>(static_cast<int64_t>(m_nParam[2]) * m_h / 100);
  // Keeps h + d a valid index into the window: w = 4 with p2 = 100 gives h = 2 and d = 2, so d
  // drops to 1.
  if (m_h + m_d >= m_w) m_d = m_h - 1;
  if (m_h + m_d < 0) m_d = -m_h;
}

int CMedianFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  ComputeDerived();
  for (auto& ring : m_ring) ring.fill(0);
  m_nIn = 0;
  m_nOut = 0;
  m_bPrimed = false;
  m_judged = {};
  m_bParamsChanged = 1;
  return 1;
}

// An even width uses the next smaller odd mask, so w = 4 takes the frames m - 1 to m + 1. While
// last is -1, the frames ahead must already be in the ring, which kDelay ensures. Overwrites
// m_work, as RankValue does.
int32_t CMedianFilter::CentredMedian(int c, int64_t m, int64_t last) {
  // Centred mask of odd size; past either end of the run the end sample stands in.
  const int mask = (m_w & 1) ? m_w : m_w - 1;
  const int half = mask / 2;
  for (int j = -half; j <= half; ++j) {
    int64_t f = std::max<int64_t>(m + j, 0);
    if (last >= 0) f = std::min(f, last);
    m_work[j + half] = At(c, f);
  }
  std::nth_element(m_work.begin(), m_work.begin() + half, m_work.begin() + mask);
  return m_work[half];
}

bool CMedianFilter::IsImpulse(int c, int64_t m, int64_t last) {
  Judgement& j = m_judged[c];
  const int64_t end = last >= 0 ? last + 1 : m_nIn;
  auto deviation = [&](int64_t f) { return std::fabs(static_cast<double>(At(c, f)) - CentredMedian(c, f, last)); };
  const double d = deviation(m);
  const bool candidate = d > kCandidateFactor * std::max(j.level, kLevelFloor);
  // The level moves after the candidate test, so a sample does not raise its own bar, but the rest
  // of the run meets the new one: level 2 and deviation 130 test against 8, then the level is 4
  // and the bar 16.
  j.level += (d - j.level) * kLevelRate;
  // Frames covered by the last judgement reuse its verdict, so a click is judged once as a whole.
  if (m < j.judgedTo) return m >= j.confirmedFrom && m < j.confirmedTo;
  if (!candidate) return false;
  // The run of candidates from m, judged as a whole with a sample either side.
  int64_t runEnd = m + 1;
  const double bar = kCandidateFactor * std::max(j.level, kLevelFloor);
  while (runEnd < end && runEnd - m < kMaxWidth && deviation(runEnd) > bar) ++runEnd;
  const int64_t from = std::max<int64_t>(m - 1, 0), to = std::min(runEnd + 1, end);
  // The context must not reach back to frames the ring has already overwritten.
  const int64_t contextFrom = std::max<int64_t>({from - kEvidenceContext, 0, m_nIn - kRingFrames + 1});
  const int64_t contextTo = std::min<int64_t>(to + kEvidenceContext, end);
  m_evidenceWork.clear();
  // The ring wraps, while the evidence needs contiguous samples, hence the linear copy.
  for (int64_t f = contextFrom; f < contextTo; ++f) m_evidenceWork.push_back(At(c, f));
  const int32_t* base = m_evidenceWork.data() - contextFrom;
  long first = 0, lastCore = -1;
  j.judgedTo = to;
  j.confirmedFrom = j.confirmedTo = 0;
  if (ConfirmClickCore(base + contextFrom, base + contextTo, base + from, base + to, 1, 1, first, lastCore)) {
    // The core is relative to from and its last index is inclusive: from = 499 with a core of 1 to
    // 3 confirms frames 500 to 502.
    j.confirmedFrom = from + first;
    j.confirmedTo = from + lastCore + 1;
  }
  return m >= j.confirmedFrom && m < j.confirmedTo;
}

int32_t CMedianFilter::RankValue(int c, int64_t m, int64_t last) {
  int count;
  int rank;
  if (m_d == 0) {
    return CentredMedian(c, m, last);
  } else {
    // The current sample and the w - 1 before it, ranked in descending order: sorted[h + d].
    for (int i = 0; i < m_w; ++i) m_work[i] = At(c, m - i);
    count = m_w;
    // nth_element ranks in ascending order, so the descending index is mirrored. With w = 5 and h
    // = 2, d = 1 gives rank 1, the second smallest, and d = -1 gives rank 3, the second largest.
    rank = m_w - 1 - (m_h + m_d);
  }
  std::nth_element(m_work.begin(), m_work.begin() + rank, m_work.begin() + count);
  return m_work[rank];
}

bool CMedianFilter::Emit(CWaveBuffer* out, int64_t m, int64_t last) {
  for (int c = 0; c < m_nChannels; ++c) {
    const int32_t x = At(c, m);
    const bool leftAlone = m_nChannels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
    int32_t value = m_nParam[5] ? 0 : x;
    if (!m_bBypass && !leftAlone && IsImpulse(c, m, last)) {
      // The ring keeps the original samples, so a replacement never feeds into the median of a
      // later frame.
      const int32_t v = RankValue(c, m, last);
      value = m_nParam[5] ? Saturate(static_cast<int64_t>(x) - v) : v;
    }
    if (m_bBypass || leftAlone) value = x;
    if (!out->WriteSample(value)) return false;
  }
  return true;
}

int CMedianFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    ComputeDerived();
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (end <= x) return 1;
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;

  if (!m_bPrimed) {
    // The weighted window reaches back before the first sample: take what the input's history
    // holds (silence or the samples before the range).
    const int64_t held = std::min<int64_t>({in->m_nHistoryLength, kLookBehind, x - in->m_pAreaBase}) / m_nChannels;
    const int64_t frames = std::min<int64_t>(held, kMaxWidth - 1);
    // Negative frames wrap to the top of the ring, frame -1 to slot 1023, and are no longer needed
    // by the time the input reaches those slots.
    for (int64_t f = 1; f <= frames; ++f)
      for (int c = 0; c < m_nChannels; ++c) At(c, -f) = x[-f * m_nChannels + c];
    m_bPrimed = true;
  }

  const int64_t frames = (end - x) / m_nChannels;
  for (int64_t n = 0; n < frames; ++n, x += m_nChannels) {
    for (int c = 0; c < m_nChannels; ++c) At(c, m_nIn) = x[c];
    ++m_nIn;
    // Draining after each stored frame keeps the ring from overwriting unwritten frames, however
    // long the block is. Frame 0 goes out when frame 288 has arrived.
    while (m_nOut + kDelay < m_nIn) {
      if (!Emit(out, m_nOut, -1)) return 0;
      ++m_nOut;
    }
  }
  platform::PumpMessages();
  return 1;
}

int CMedianFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    ComputeDerived();
    m_bParamsChanged = 0;
  }
  while (m_nOut < m_nIn) {
    if (!Emit(out, m_nOut, m_nIn - 1)) break;
    ++m_nOut;
  }
  // Also after a refused write, so that another Finish writes nothing more.
  m_nOut = m_nIn;
  return 1;
}
