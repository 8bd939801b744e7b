/*
 * Adds a pitch-shifted copy of the low band to the signal. Start prepares one voice and the two
 * fixed high-passes. Process rebuilds the adjustable settings when the parameters have changed,
 * then filters each input sample for the shifter and lets Mix join what comes back to its dry
 * sample. Finish passes the remainder through the same Mix, so the tail gets the same gains.
 */
#include "filters/effects/SubharmonicFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/IirDesign.h"

namespace {
constexpr double kShifterInputHighPass = 40, kShifterOutputHighPass = 20;
}  // namespace

CSubharmonicFilter::CSubharmonicFilter() {
  SetIdentity(kFilterType, "Subharmonic", "Subharmonic");
  // A band limit inside the dialog's 60 .. 300 Hz, so a filter made without a preset runs.
  SetDefaultParams({0, 1000, 0, 0, 0, 0, 0});
}

CSubharmonicFilter::~CSubharmonicFilter() = default;

void CSubharmonicFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], -600, 150);
  m_nParam[1] = std::clamp(m_nParam[1], 100, 100000);  // tenths of a Hz: a corner above 0
  m_nParam[2] = std::clamp(m_nParam[2], -600, 100);
  m_nParam[3] = std::clamp(m_nParam[3], -1200, 2400);
}

int CSubharmonicFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  if (!StartVoices(1, in)) return 0;
  m_voices.Shifter(0).SetPitchOctaves(-1.0);
  dsp::DesignHighpassOrder3(0, m_hp40[0], m_hp40[1], m_hp40[2], m_hp40[3], m_hp40A[1], m_hp40A[2], m_hp40A[3],
                            kShifterInputHighPass, m_fs);
  dsp::DesignHighpassOrder3(0, m_hp20[0], m_hp20[1], m_hp20[2], m_hp20[3], m_hp20A[1], m_hp20A[2], m_hp20A[3],
                            kShifterOutputHighPass, m_fs);
  m_ch = {};
  return 1;
}

void CSubharmonicFilter::Recompute(int fs) {
  // Levels are in tenths of a dB: -600 gives 10^-3 = 0.001 and 150 gives 5.62.
  m_Gs = std::pow(10.0, m_nParam[0] / 200.0);
  m_Gout = std::pow(10.0, m_nParam[2] / 200.0);
  m_phase = m_nParam[6] ? -1 : 1;
  // A parameter of 0 gives 2^0 - 2 = -1 octave, 1200 gives 0 (no shift) and 2400 gives +2 octaves.
  m_voices.Shifter(0).SetPitchOctaves(std::pow(2.0, m_nParam[3] / 1200.0) - 2);
  const double fb = effects::LimitCorner(m_nParam[1] / 10.0, fs);
  dsp::IirSection4 s;
  if (m_nParam[5] || m_nParam[4])
    dsp::DesignLowpassOrder4(m_nParam[5] ? 1 : 0, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2, s.a3, s.a4, fb, fs);
  else
    dsp::DesignLowpassOrder2(0, s.b0, s.b1, s.b2, s.a1, s.a2, fb, fs);
  m_bandDesign = s;
  for (Channel& ch : m_ch) {
    dsp::IirSection4 next = s;
    // Only the coefficients are replaced; the filter memory is carried over, so a parameter change
    // during a run does not restart the band filter from silence.
    next.w1 = ch.band.w1, next.w2 = ch.band.w2, next.w3 = ch.band.w3, next.w4 = ch.band.w4;
    ch.band = next;
  }
}

int32_t CSubharmonicFilter::Mix(int c, int32_t dry, double sub) {
  // The high-pass runs even in bypass, so its memory keeps following the shifted stream and is not
  // stale when bypass ends.
  sub = dsp::FilterIirOrder3(sub, m_ch[c].hp20W, m_hp20, m_hp20A);
  if (m_bBypass) return dry;
  return dsp::TruncToInt32(m_Gout * (m_phase * m_Gs * sub + dry));
}

int CSubharmonicFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_voices.Started()) return 0;
  if (m_bParamsChanged) {
    Recompute(m_fs);
    m_bParamsChanged = 0;
  }
  auto prepare = [&](int c, int32_t v) {
    const double b = dsp::FilterIirSection(v, m_ch[c].band);
    return dsp::FilterIirOrder3(b, m_ch[c].hp40W, m_hp40, m_hp40A);
  };
  return PutAndWrite(in, out, prepare, m_channels == 2 ? 2048 : 4096,
                     [&](int c, int32_t dry, const double* sub) { return Mix(c, dry, sub[0]); });
}

int CSubharmonicFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* out) {
  // What the shifter has not given back counts as silence: the output keeps the input's length and
  // its end is never reversed.
  return FinishVoices(out, [&](int c, int32_t dry, const double* sub) { return Mix(c, dry, sub[0]); });
}
