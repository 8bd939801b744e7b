#include "filters/effects/MaxBassFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/IirDesign.h"
#include "platform/Globals.h"
#include "platform/Pump.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kFullScale = 8388607.0;
constexpr double kCompanderDetectorHz = 5000;
constexpr double kStoutSubsonicHz = 25, kSubsonicHz = 30;
}  // namespace

CMaxBassFilter::CMaxBassFilter() {
  SetIdentity(kFilterType, "DynaBass", "Dyna Bass");
  // The crossover starts inside the dialog's 50 .. 250 Hz, so a filter made without a preset runs.
  SetDefaultParams({-330, 20, 100, 200, 60, 0, 0, -200, 50, 4000, 100});
}

void CMaxBassFilter::ClampParams() {
  // Depth divides (the compander exponent 10 / p2) and the response time gives the detector's
  // corner 1 / tr: both stay within the dialog's ranges, as do threshold, level and crossover.
  m_nParam[0] = std::clamp(m_nParam[0], -600, 0);
  m_nParam[2] = std::clamp(m_nParam[2], 10, 400);
  m_nParam[3] = std::clamp(m_nParam[3], 50, 1000);
  m_nParam[4] = std::clamp(m_nParam[4], -300, 60);
  m_nParam[10] = std::clamp(m_nParam[10], 1, 20000);
}

int CMaxBassFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  ClampParams();
  m_ch = {};
  m_detState = m_env = 0;
  m_gc = m_gn = 1;
  m_bParamsChanged = 1;
  return 1;
}

void CMaxBassFilter::Recompute(int fs) {
  const int32_t* p = m_nParam;
  m_T = std::pow(10.0, p[0] / 200.0);
  m_normalExp = p[2] / 100.0 - 1;
  m_companderExp = 10.0 / p[2] - 1;
  m_G = std::pow(10.0, p[4] / 200.0);
  m_compander = p[5] == 1;
  m_stout = p[6] != 0;
  const double tr = p[3] / 10000.0;
  m_release = std::pow(0.38, 1 / (fs * 5 * tr));
  const double fc = effects::LimitCorner(m_compander ? kCompanderDetectorHz : 1 / tr, fs);
  const double k = 1 / std::tan(kPi * fc / fs);
  m_detB = 1 / (1 + k);
  m_detA = (1 - k) / (1 + k);
  m_fx = std::min<double>(p[10], std::trunc(0.45 * fs));
  dsp::DesignLowpassOrder3(0, m_lp[0], m_lp[1], m_lp[2], m_lp[3], m_lpA[1], m_lpA[2], m_lpA[3], m_fx, fs);
  dsp::DesignHighpassOrder3(0, m_hp[0], m_hp[1], m_hp[2], m_hp[3], m_hpA[1], m_hpA[2], m_hpA[3], m_fx, fs);
  dsp::IirSection4& s = m_subsonicDesign;
  dsp::DesignHighpassOrder4(m_stout ? 1 : 0, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2, s.a3, s.a4,
                            m_stout ? kStoutSubsonicHz : kSubsonicHz, fs);
  // New coefficients, the states kept.
  for (Channel& ch : m_ch) {
    dsp::IirSection4 next = s;
    next.w1 = ch.subsonic.w1, next.w2 = ch.subsonic.w2, next.w3 = ch.subsonic.w3, next.w4 = ch.subsonic.w4;
    ch.subsonic = next;
  }
}

int CMaxBassFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    Recompute(effects::SampleRateOf(in));
    m_bParamsChanged = 0;
  }
  const int channels = effects::FrameChannels(in);
  // One frame: every channel's bands, one detector for the frame, then each channel's output.
  auto frame = [&](const int32_t* x) {
    double h[2] = {}, low[2] = {}, high[2] = {};
    for (int c = 0; c < channels; ++c) {
      h[c] = dsp::FilterIirSection(x[c], m_ch[c].subsonic);
      low[c] = dsp::FilterIirOrder3(h[c], m_ch[c].lpW, m_lp, m_lpA);
      high[c] = dsp::FilterIirOrder3(h[c], m_ch[c].hpW, m_hp, m_hpA);
    }
    const double d = channels == 2 ? std::fabs(low[0] + low[1]) * 0.5 / kFullScale : std::fabs(low[0]) / kFullScale;
    const double sNew = d - m_detA * m_detState;
    const double y = m_detB * (m_detState + sNew);
    m_detState = sNew;
    m_env = y >= m_env ? y : m_env * m_release;
    double g;
    if (m_compander) {
      g = std::pow(m_T / std::max(m_env, 1e-12), m_companderExp);
      m_gc = g;
      m_gn = 1;
    } else {
      g = m_env >= m_T ? std::pow(m_env / m_T, m_normalExp) : 1;
      m_gn = g;
      m_gc = 1;
    }
    for (int c = 0; c < channels; ++c) m_pending[c] = m_G * (g * low[c] + (m_stout ? h[c] : high[c]));
  };
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    if (c == 0) frame(x);
    return m_pending[c];
  });
  if (result == 0) return 0;
  PostLevels(m_gc, m_gn);
  // Whatever a dialog handler does here (new parameters, the abort flag, closing the dialog) is
  // seen at the next block: nothing of this block is touched after the pump.
  platform::PumpMessages();
  return 1;
}
