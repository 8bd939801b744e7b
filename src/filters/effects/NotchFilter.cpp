#include "filters/effects/NotchFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/NumericalToolkit.h"

namespace {
constexpr double kOctaveLog = 0.69315;  // 2^x as exp(0.69315 x)
constexpr double kLowestEdge = 0.01;    // Hz
constexpr int kMaxWidth = 1000;         // hundredths of an octave
}  // namespace

CNotchFilter::CNotchFilter() {
  SetIdentity(kFilterType, "Notch", "Notch");
  SetDefaultParams({0, 1000, 200});
}

void CNotchFilter::ClampParams() {
  m_nParam[1] = std::clamp(m_nParam[1], 1, 1000000);
  m_nParam[2] = std::clamp(m_nParam[2], 1, kMaxWidth);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 1);
}

int CNotchFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  const int values[kPresetParamCount] = {m_nParam[1], m_nParam[2], m_nParam[0], m_nParam[3]};
  return WritePresetValues(name, values, kPresetParamCount);
}

int CNotchFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, v, &count) != 0 || count < 1) return 1;
  SetParams(v[2], v[0], v[1], v[3], 0, 0, 0, 0, 0, 0, 0);
  return 0;
}

void CNotchFilter::Design(int fs) {
  // The centre stays below half the rate, so that the band's edges can be ordered below it.
  const double fc = effects::LimitCorner(m_nParam[1], fs);
  const double k = std::exp(kOctaveLog * (m_nParam[2] / 100.0) * 0.5);
  m_dLower = std::max(fc / k, kLowestEdge);
  // An upper edge past half the rate stops there; the lower edge stays where the width puts it,
  // below the centre and so below the upper edge.
  m_dUpper = std::min(fc * k, fs / 2.0);
  dsp::ComputeBandCoefficientsFromEdges(m_band.gamma, m_band.alpha, m_band.beta, fc, fs, m_dLower, m_dUpper);
  m_bSlot = m_nParam[3] != 0;
}

int CNotchFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_y1 = {};
  m_y2 = {};
  Design(effects::SampleRateOf(in));
  m_bParamsChanged = 0;
  return 1;
}

int CNotchFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Design(effects::SampleRateOf(in));
  }
  const int channels = effects::FrameChannels(in);
  return ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    const double v = x[0] + effects::kInputOffset;
    const double y = 2 * (m_band.alpha * (v - (x[-2 * channels] + effects::kInputOffset)) + m_band.gamma * m_y1[c] -
                          m_band.beta * m_y2[c]);
    m_y2[c] = m_y1[c];
    m_y1[c] = y;
    return m_bSlot ? y : v - y;
  });
}
