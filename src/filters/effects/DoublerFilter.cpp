#include "filters/effects/DoublerFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/IirDesign.h"
#include "dsp/IirSection.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"

namespace {
constexpr double kLowPassHz = 10000;
constexpr double kEdgeLimit = 0.45;  // of the rate
// The shifted copy follows the dry signal by this many frames at 44.1 kHz.
constexpr long kOffsetFrames = 1330, kOffsetRate = 44100;
}  // namespace

CDoublerFilter::CDoublerFilter() {
  SetIdentity(kFilterType, "Overtones", "Overtones");
  // The dialog's start values: overtones at 0 dB above 3600 Hz.
  SetDefaultParams({0, 3600, 0, 0, 0});
}

CDoublerFilter::~CDoublerFilter() = default;

void CDoublerFilter::ClampParams() {
  // A band edge above 0 (the high-pass divides by it), levels within the dialog's ranges, the
  // fine pitch within an octave either way.
  m_nParam[0] = std::clamp(m_nParam[0], -600, 100);
  m_nParam[1] = std::clamp(m_nParam[1], 10, 100000);
  m_nParam[2] = std::clamp(m_nParam[2], -600, 100);
  m_nParam[3] = std::clamp(m_nParam[3], -1200, 1200);
}

int CDoublerFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_refused = false;
  if (!StartVoices(1, in)) return 0;
  m_voices.Shifter(0).SetPitchOctaves(1.0);
  m_lowPass = m_fs >= kLowPassRate;
  if (m_lowPass)
    dsp::DesignLowpassOrder3(0, m_lp[0], m_lp[1], m_lp[2], m_lp[3], m_lpA[1], m_lpA[2], m_lpA[3], kLowPassHz, m_fs);
  // Integer arithmetic, and a whole number of frames in stereo.
  long offset = m_channels * static_cast<long>(m_fs) * kOffsetFrames / kOffsetRate;
  if (offset % 2) ++offset;
  m_offset = static_cast<size_t>(offset);
  m_voices.DelayVoice(0, m_offset);
  m_ch = {};
  return 1;
}

void CDoublerFilter::Recompute(int fs) {
  m_G1 = std::pow(10.0, m_nParam[0] / 200.0);
  m_G2 = std::pow(10.0, m_nParam[2] / 200.0);
  m_voices.Shifter(0).SetPitchOctaves(std::pow(2.0, m_nParam[3] / 1200.0));
  m_edge = std::min<double>(m_nParam[1], kEdgeLimit * fs);
  dsp::DesignHighpassOrder3(m_nParam[4] ? 1 : 0, m_hp[0], m_hp[1], m_hp[2], m_hp[3], m_hpA[1], m_hpA[2], m_hpA[3],
                            m_edge, fs);
}

int32_t CDoublerFilter::Mix(int c, int32_t dry, double shifted) const {
  if (PassesChannel(m_channels, c)) return dry;
  return dsp::TruncToInt32((dry + m_G1 * shifted) * m_G2);
}

int CDoublerFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_voices.Started()) return 0;
  if (m_fs < kLowestRate) {
    if (!m_refused) platform::AfxMessageBox(IDS_OVERTONES_RATE_TOO_LOW);
    m_refused = true;
    return 0;
  }
  if (m_bParamsChanged) {
    Recompute(m_fs);
    m_bParamsChanged = 0;
  }
  auto prepare = [&](int c, int32_t v) {
    double y = dsp::FilterIirOrder3(v, m_ch[c].hpW, m_hp, m_hpA);
    if (m_lowPass) y = dsp::FilterIirOrder3(y, m_ch[c].lpW, m_lp, m_lpA);
    return y;
  };
  return PutAndWrite(in, out, prepare, 4096, [&](int c, int32_t dry, const double* v) { return Mix(c, dry, v[0]); });
}

int CDoublerFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  // What the shifter has not given back counts as silence: the dry signal ends in order.
  return FinishVoices(
      out, [&](int c, int32_t dry, const double* v) { return Mix(c, dry, v[0]); }, !m_refused);
}
