#include "filters/restoration/WindNoiseFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/NumericalToolkit.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "wave/WaveBuffer.h"

namespace {

// Third-octave centres in Hz (62, 320, 640 and 1300 where the standard series has 63, 315, 630
// and 1250).
constexpr double kCentres[CWindNoiseFilter::kMaxBands] = {
    25,  31.5, 40,   50,   62,   80,   100,  125,  160,  200,  250,  320,   400,   500,   640,
    800, 1000, 1300, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr double kBandOctaves = 0.33333333333;
constexpr double kSmootherHz = 5.0;
// Added to every sample so that silence never feeds exact zeros to the sections.
constexpr double kOffset = 0.00001;
constexpr double kUpdateSeconds = 0.01;
constexpr double kRecoveryTarget = 0.38;
constexpr double kRecoverySeconds = 0.002;
// The section frequency is kept below 0.49 fs, and its upper band edge too (2^(1/6) f).
constexpr double kMaxSectionFraction = 0.49;
constexpr double kSixthOctave = 1.1224620483093730;  // e^0.1155134475
constexpr double kSectionOctaves = 0.3333;
constexpr uint32_t kReportIntervalMs = 50;

}  // namespace

CWindNoiseFilter::CWindNoiseFilter() {
  SetIdentity(kFilterType, "WindNoise", "Wind Noise Filter");
  SetDefaultParams({100, 0, 10});
  m_gain.fill(1.0);
}

int CWindNoiseFilter::BandCountFor(int fs) {
  if (fs >= 36000) return 30;
  if (fs >= 25000) return 28;
  if (fs >= 18000) return 25;
  if (fs >= 13000) return 24;
  return 23;
}

void CWindNoiseFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 10, 500);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 1);
  m_nParam[2] = std::clamp(m_nParam[2], 1, 100);
}

void CWindNoiseFilter::SetCurve(double* values, double* /*a*/, double* /*b*/, double* /*c*/, int count) {
  if (!values) return;
  const int n = std::min(count, kGainCount);
  // Tenths of a decibel; a hostile value cannot push a gain outside what the sections can hold.
  for (int i = 0; i < n; ++i) {
    const double tenths = std::clamp(std::trunc(values[i]), -200.0, 0.0);
    m_gain[i] = std::pow(10.0, tenths / 200.0);
  }
  m_bParamsChanged = 1;
}

void CWindNoiseFilter::GetCurve(double* values, double* /*a*/, double* /*b*/, double* /*c*/, int* countOut) {
  if (values)
    for (int i = 0; i < kGainCount; ++i) values[i] = std::trunc(200.0 * std::log10(m_gain[i]));
  if (countOut) *countOut = kGainCount;
}

int CWindNoiseFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_fs = in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_nBands = BandCountFor(m_fs);
  for (int b = 0; b < kMaxBands; ++b) {
    Band& band = m_bands[b];
    band = Band{};
    if (b < m_nBands)
      dsp::ComputeBandCoefficientsOctaves(band.gamma, band.alpha, kCentres[b], m_fs, kBandOctaves, band.beta);
  }
  m_smoother = dsp::DesignOnePoleLowpass(kSmootherHz, m_fs);
  m_s1 = m_s2 = 0;
  for (Section& s : m_sections) {
    for (int c = 0; c < 2; ++c) s.u1[c] = s.u2[c] = s.y1[c] = s.y2[c] = 0;
  }
  m_dUpdateCounter = 0;
  m_nLastReport = 0;
  m_nWindCount = 0;
  g_Clipped = 0;
  m_bParamsChanged = 1;
  return 1;
}

int CWindNoiseFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) { return 1; }

void CWindNoiseFilter::UpdateGains() {
  double mean = 0;
  for (int b = 0; b < m_nBands; ++b) mean += m_bands[b].level;
  mean /= m_nBands;

  int windy = 0;
  if (mean > 0)
    for (int b = 0; b < kLowBands; ++b)
      if (m_bands[b].level / mean > m_dThreshold) ++windy;

  const double step = 1.0 - m_dRecovery;
  if (windy >= kWindyBandsForWind) {
    for (int b = 0; b < kLowBands; ++b) {
      const double ratio = m_bands[b].level / mean;
      if (ratio > m_dThreshold)
        m_gain[b] = std::clamp(m_dThreshold / ratio * m_dAttenuation, kMinGain, kMaxGain);
      else
        m_gain[b] = std::min(m_gain[b] + step, kMaxGain);
    }
    ++m_nWindCount;
  } else {
    for (int b = 0; b < kLowBands; ++b) m_gain[b] = std::min(m_gain[b] + step, kMaxGain);
  }
}

void CWindNoiseFilter::ComputeSections() {
  const double limit = kMaxSectionFraction * m_fs;
  for (int b = 0; b < kLowBands; ++b) {
    double f = std::min(kCentres[b], limit);
    double g = m_gain[b];
    if (kSixthOctave * f > limit) {
      f = 1.0;
      g = 1.0;
    }
    // Peaking section of the audio-EQ cookbook with peak gain g.
    const double w0 = 2.0 * std::numbers::pi * f / m_fs;
    const double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * kSectionOctaves * w0 / std::sin(w0));
    const double a = std::sqrt(std::max(g, 1e-6));
    const double a0 = 1.0 + alpha / a;
    Section& s = m_sections[b];
    s.b0 = (1.0 + alpha * a) / a0;
    s.b1 = -2.0 * std::cos(w0) / a0;
    s.b2 = (1.0 - alpha * a) / a0;
    s.a2 = (1.0 - alpha / a) / a0;
  }
}

int CWindNoiseFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    ClampParams();
    m_dThreshold = m_nParam[0] / 100.0;
    m_dRecovery = std::pow(kRecoveryTarget, 1.0 / (kRecoverySeconds * m_fs));
    m_dAttenuation = 1.0 - m_nParam[2] / 100.0;
    m_bParamsChanged = 0;
  }
  const int channels = in->GetChannels() == 2 ? 2 : 1;
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / channels : 0;
  const double fullScale = g_FullScaleMax.load();

  for (int64_t n = 0; n < frames; ++n, x += channels) {
    const double s =
        channels == 1 ? (x[0] + kOffset) / fullScale : ((x[0] + kOffset) + (x[1] + kOffset)) / 2.0 / fullScale;
    for (int b = 0; b < m_nBands; ++b) {
      Band& band = m_bands[b];
      const double y = 2.0 * (band.alpha * (s - m_s2) + band.gamma * band.y1 - band.beta * band.y2);
      band.y2 = band.y1;
      band.y1 = y;
      band.level = dsp::RunOnePoleLowpass(std::fabs(y), m_smoother, band.w1);
    }
    m_s2 = m_s1;
    m_s1 = s;

    if (m_dUpdateCounter > 0) {
      m_dUpdateCounter -= 1;
    } else {
      m_dUpdateCounter = static_cast<int>(kUpdateSeconds * m_fs);
      UpdateGains();
      ComputeSections();
    }

    for (int c = 0; c < channels; ++c) {
      // The first section's previous inputs are the channel's previous samples as they are.
      double u = x[c] + kOffset;
      for (int k = 0; k < kLowBands; ++k) {
        Section& sec = m_sections[k];
        const double y = sec.b0 * u + sec.b1 * sec.u1[c] + sec.b2 * sec.u2[c] - sec.b1 * sec.y1[c] - sec.a2 * sec.y2[c];
        sec.u2[c] = sec.u1[c];
        sec.u1[c] = k == 0 ? x[c] : u;
        sec.y2[c] = sec.y1[c];
        sec.y1[c] = y;
        u = y;
      }
      const bool leftAlone = channels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
      int32_t value = x[c];
      if (!m_bBypass && !leftAlone) value = dsp::TruncToInt32(m_bKeepResidue ? x[c] - u : u);
      if (!out->WriteSample(value)) return 0;
    }
  }

  if (CanReport()) {
    const uint32_t now = platform::GetTickCount();
    if (now - m_nLastReport > kReportIntervalMs) {
      m_nLastMeter = static_cast<int>(m_nWindCount * 10.0);
      m_pDialog->SendDlgItemMessage(kMeterControlId, PBM_SETPOS, m_nLastMeter);
      m_pDialog->UpdateData(false);
      m_nWindCount = 0;
      m_nLastReport = now;
    }
  }
  platform::PumpMessages();
  return 1;
}
