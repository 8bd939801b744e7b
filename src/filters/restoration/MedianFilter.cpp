#include "filters/restoration/MedianFilter.h"

#include <algorithm>

#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {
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
  if (m_h + m_d >= m_w) m_d = m_h - 1;
  if (m_h + m_d < 0) m_d = -m_h;
}

int CMedianFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  ComputeDerived();
  for (auto& ring : m_ring) ring.fill(0);
  m_nIn = 0;
  m_nOut = 0;
  m_bPrimed = false;
  m_bParamsChanged = 1;
  return 1;
}

int32_t CMedianFilter::RankValue(int c, int64_t m, int64_t last) {
  int count;
  int rank;
  if (m_d == 0) {
    // Centred mask of odd size; past either end of the run the end sample stands in.
    const int mask = (m_w & 1) ? m_w : m_w - 1;
    const int half = mask / 2;
    for (int j = -half; j <= half; ++j) {
      int64_t f = std::max<int64_t>(m + j, 0);
      if (last >= 0) f = std::min(f, last);
      m_work[j + half] = At(c, f);
    }
    count = mask;
    rank = half;
  } else {
    // The current sample and the w - 1 before it, ranked in descending order: sorted[h + d].
    for (int i = 0; i < m_w; ++i) m_work[i] = At(c, m - i);
    count = m_w;
    rank = m_w - 1 - (m_h + m_d);
  }
  std::nth_element(m_work.begin(), m_work.begin() + rank, m_work.begin() + count);
  return m_work[rank];
}

bool CMedianFilter::Emit(CWaveBuffer* out, int64_t m, int64_t last) {
  for (int c = 0; c < m_nChannels; ++c) {
    const int32_t x = At(c, m);
    const bool leftAlone = m_nChannels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
    int32_t value = x;
    if (!m_bBypass && !leftAlone) {
      const int32_t v = RankValue(c, m, last);
      value = m_nParam[5] ? Saturate(static_cast<int64_t>(x) - v) : v;
    }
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
    for (int64_t f = 1; f <= frames; ++f)
      for (int c = 0; c < m_nChannels; ++c) At(c, -f) = x[-f * m_nChannels + c];
    m_bPrimed = true;
  }

  const int64_t frames = (end - x) / m_nChannels;
  for (int64_t n = 0; n < frames; ++n, x += m_nChannels) {
    for (int c = 0; c < m_nChannels; ++c) At(c, m_nIn) = x[c];
    ++m_nIn;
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
  m_nOut = m_nIn;
  return 1;
}
