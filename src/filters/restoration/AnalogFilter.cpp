/*
 * Splits every sample with a one-pole low-pass and scales the part above the cutoff by a gain. A
 * side path sets the cutoff: the channel mix is high-passed, gated by a threshold, smoothed and
 * held with a slow release, and the held level picks one of 1024 precomputed low-passes for both
 * channels. Start resets the states and raises m_bParamsChanged, so the first Process call
 * computes the coefficients from its buffer's sample rate.
 */
#include "filters/restoration/AnalogFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/NumericalToolkit.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr double kPi = std::numbers::pi;
// Offset added to the detector and table inputs so that silence never sits exactly at zero.
constexpr double kOffset = 0.01;
// The held level is kept in the table's index scale times 256.
constexpr double kHeldMax = 1023.0 * 256.0;
// The held level falls to this fraction of itself within p3 milliseconds.
constexpr double kReleaseTarget = 0.38;

}  // namespace

CAnalogFilter::CAnalogFilter() {
  SetIdentity(kFilterType, "DynamicNoise", "Dynamic Noise");
  SetDefaultParams({8000, 2000, 20, 200});
}

void CAnalogFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 10000);
  m_nParam[1] = std::clamp(m_nParam[1], 200, 20000);
  m_nParam[2] = std::clamp(m_nParam[2], 1, 300);
  m_nParam[3] = std::clamp(m_nParam[3], 1, 500);
  m_nParam[5] = std::clamp(m_nParam[5], -700, 100);
  m_nParam[6] = std::clamp(m_nParam[6], 0, 1);
}

int CAnalogFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  const int values[11] = {
      m_nParam[2], m_nParam[3], m_nParam[0], m_nParam[1], m_nParam[5], m_nParam[4], m_nParam[6], 0, 0, 0, 0};
  return WritePresetValues(name, values, 11) ? 1 : 0;
}

int CAnalogFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  // The values are read into a local array first, so a failed read leaves the parameters
  // untouched.
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  // Stored order: p2, p3, p0, p1, p5, p4, p6. Values a short preset lacks keep their defaults.
  auto take = [&](int index, int param, int fallback) { m_nParam[param] = index < count ? values[index] : fallback; };
  take(0, 2, 20);
  take(1, 3, 200);
  take(2, 0, 8000);
  take(3, 1, 2000);
  // The stored p4 in slot 5 is passed over; p4 is zero after any load.
  m_nParam[4] = 0;
  take(4, 5, 0);
  take(6, 6, 0);
  ParamsArrived();
  return 0;
}

void CAnalogFilter::ComputeDerived(int fs) {
  ClampParams();
  m_dThreshold = m_nParam[0] * 128.0;
  m_bEnhancer = m_nParam[6] != 0;
  // The cutoff must stay below half the rate, where the tangent below has its pole. At 8000 Hz the
  // limit is 3600 Hz, and the lowered value stays in the parameter.
  m_nParam[1] = std::min(m_nParam[1], static_cast<int>(0.45 * fs));
  const double fc = m_nParam[1];

  // Attack: first-order bilinear low-pass at 500 / (pi p2) Hz, i.e. a time constant of p2 ms.
  const double u = std::tan(500.0 / (kPi * m_nParam[2]) * kPi / fs);
  // These two give unity gain at zero frequency, so a steady level passes the smoother unchanged.
  m_atB0 = 1.0 / (1.0 / u + 1.0);
  m_atA1 = (1.0 - 1.0 / u) / (1.0 / u + 1.0);

  // At 44100 Hz, p3 = 200 gives 8820 samples and a factor of about 0.99989 per sample.
  const int releaseSamples = std::max(1, static_cast<int>(fs * static_cast<double>(m_nParam[3]) / 1000.0));
  m_dRelease = std::pow(kReleaseTarget, 1.0 / releaseSamples);

  // p5 is in tenths of a decibel: 0 gives 1.0 and -200 gives 0.1.
  m_dGain = std::pow(10.0, m_nParam[5] / 200.0);
  if (m_bEnhancer) m_dGain -= 1.0;

  // The cutoffs rise in equal steps and stop one step short of fs/2, which keeps the tangent
  // finite. From 2000 Hz at 44100 Hz a step is about 19.6 Hz, and entry 512 lies at 12025 Hz.
  for (int i = 0; i < kTableSize; ++i) {
    const double fi = fc + i * (fs / 2.0 - fc) / kTableSize;
    const double e = std::tan(kPi * fi / fs);
    m_tableB[i] = 1.0 / (1.0 / e + 1.0);
    m_tableA[i] = (1.0 - 1.0 / e) * m_tableB[i];
  }

  const double v = std::tan(kPi * fc / fs);
  m_hpB0 = 1.0 / (1.0 + v);
  m_hpB1 = -1.0 / (1.0 + v);
  m_hpA1 = -(1.0 - v) / (1.0 + v);
}

int CAnalogFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  // This level stands for index 3, so a run begins with the cutoff near its lowest.
  m_dHeld = 1023;
  m_nLastIndex = 0;
  m_hpW1 = 0;
  m_atZ1 = 0;
  m_lpC1[0] = m_lpC1[1] = 0;
  m_bParamsChanged = 1;
  return 1;
}

int CAnalogFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) { return 1; }

int CAnalogFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int fs = in->GetSampleRate();
  const int channels = in->GetChannels() == 2 ? 2 : 1;
  if (m_bParamsChanged) {
    ComputeDerived(fs > 0 ? fs : 44100);
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const long frames = (end - x) / channels;
  int k = m_nLastIndex;

  for (long n = 0; n < frames; ++n, x += channels) {
    // Both channels follow one detector and so share one cutoff at every moment.
    const double detector = channels == 1 ? x[0] + kOffset : (x[0] + x[1] + kOffset) / 2.0;
    const double w = detector - m_hpA1 * m_hpW1;
    const double h = m_hpB0 * w + m_hpB1 * m_hpW1;
    m_hpW1 = w;
    // Below the threshold the detector sees next to nothing, so the held level decays and the
    // cutoff sinks to its lowest.
    const double m = std::fabs(h) < m_dThreshold ? kOffset : std::fabs(h);

    const double z = m - m_atA1 * m_atZ1;
    const double e = m_atB0 * (z + m_atZ1);
    m_atZ1 = z;

    // A rise is followed at once, since the smoother has already shaped the attack; a fall is
    // slowed by the release factor.
    if (m_dHeld > e)
      m_dHeld *= m_dRelease;
    else
      m_dHeld = e;
    if (m_dHeld > kHeldMax) m_dHeld = kHeldMax;
    // A held level of 25600 gives index 100. The top index is reached at about 3 percent of full
    // scale.
    k = std::clamp(static_cast<int>(m_dHeld / 256.0), 0, kTableSize - 1);

    for (int c = 0; c < channels; ++c) {
      const double xc = x[c];
      const double cc = xc + kOffset - m_tableA[k] * m_lpC1[c];
      // The low-pass runs for bypassed and unselected channels too, so its state is current when
      // they are switched back in.
      const double y = m_tableB[k] * (cc + m_lpC1[c]);
      m_lpC1[c] = cc;
      int32_t value;
      const bool leftAlone = channels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
      // y + G (x - y) is written x + (G - 1)(x - y), so that G = 1 gives x exactly.
      const double processed = m_bEnhancer ? xc + m_dGain * (xc - y) : xc + (m_dGain - 1.0) * (xc - y);
      if (m_bBypass || leftAlone)
        value = x[c];
      else
        value = dsp::TruncToInt32(m_bKeepResidue ? xc - processed : processed);
      if (!out->WriteSample(value)) return 0;
    }
  }

  m_nLastIndex = k;
  // The bar runs against the index: index 0 shows 1024 and index 1023 shows 1.
  if (CanReport()) m_pDialog->SendDlgItemMessage(kMeterControlId, PBM_SETPOS, kMeterRange - m_nLastIndex);
  platform::PumpMessages();
  return 1;
}
