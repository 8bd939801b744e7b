#include "filters/restoration/AutoHumFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/NumericalToolkit.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr double kLn2 = 0.69315;
constexpr double kLowestEdgeHz = 0.01;
constexpr double kEnvelopeHz = 0.5;
constexpr double kStageOctaves[CAutoHumFilter::kStages] = {0.07, 0.05, 0.05};
// Small offsets added in front of each stage so that silence never sits exactly at zero.
constexpr double kOffset = 0.01;
// Finding the mains: the other frequency's fundamental band must carry this many times the hum of
// the one in use before the output changes over (keeps speech near 50 or 60 Hz from toggling it).
constexpr double kDetectSwitchRatio = 2.0;

}  // namespace

CAutoHumFilter::CAutoHumFilter() {
  SetIdentity(kFilterType, "AutoHum", "AutoHum");
  // Unconfigured, it finds the mains (50 or 60 Hz) in the recording rather than doing nothing.
  SetDefaultParams({kHumDetect});
}

void CAutoHumFilter::ClampParams() {
  // Whatever a preset holds keeps its meaning: values beyond the known ones stand for 60 Hz.
  if (m_nParam[0] < kHumOff || m_nParam[0] > kHumDetect) m_nParam[0] = kHum60;
}

double CAutoHumFilter::MainsHz() const { return kSetHz[DetectsMains() ? m_nSet : SetFor(m_nParam[0])]; }

int CAutoHumFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  // The layout shared with the notch filter: p1, p2, p0, p3, then zeros.
  const int values[kPresetParamCount] = {m_nParam[1], m_nParam[2], m_nParam[0], m_nParam[3], 0, 0, 0, 0, 0, 0, 0};
  return WritePresetValues(name, values, kPresetParamCount);
}

int CAutoHumFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  const int order[4] = {1, 2, 0, 3};
  for (int i = 0; i < 4 && i < count; ++i) m_nParam[order[i]] = values[i];
  std::fill(m_nParam + 4, m_nParam + kPresetParamCount, 0);
  ParamsArrived();
  return 0;
}

void CAutoHumFilter::ComputeStageCoefficients(dsp::ResonatorSection& r, double fc, double fs, double octaves) {
  const double ratio = std::exp(octaves * kLn2 / 2);
  double low = fc / ratio;
  double high = fc * ratio;
  if (low < kLowestEdgeHz) {
    low = kLowestEdgeHz;
  } else if (high > fs / 2) {
    low = fc - (fs / 2 - fc);
    high = fs / 2;
  }
  dsp::ComputeBandCoefficientsFromEdges(r.gamma, r.alpha, r.beta, fc, fs, low, high);
}

void CAutoHumFilter::Design(int fs) {
  for (int set = 0; set < kSets; ++set) {
    for (auto& channel : m_stage[set]) {
      for (int s = 0; s < kStages; ++s) {
        ComputeStageCoefficients(channel[s], kSetHz[set] * (s + 1), fs, kStageOctaves[s]);
        dsp::ClearResonatorState(channel[s]);
      }
    }
    for (auto& channel : m_presence[set])
      for (int s = 0; s < kStages; ++s) channel[s].Design(kSetHz[set] * (s + 1), fs);
    m_humW1[set] = m_humEnvelope[set] = 0;
  }
  m_envelope = dsp::DesignOnePoleLowpass(kEnvelopeHz, fs);
  m_sigW1 = 0;
  // Finding the mains starts from 60 Hz, the choice for every value but 50 Hz.
  m_nSet = SetFor(m_nParam[0]);
}

int CAutoHumFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_fs = in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_nChannels = in->GetChannels() == 2 ? 2 : 1;
  m_bDesigned = false;
  m_dHumRatio = 0;
  m_nMeter = 0;
  return 1;
}

int CAutoHumFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nMeter = 0;
  return 1;
}

double CAutoHumFilter::RunCascade(int set, int c, double x, double& band1) {
  // Each stage: band output y from its offset input, the input two samples back taken as it was
  // (without the offset); the stage passes its input minus the band.
  const double u = x + kOffset;
  double raw = x;
  double in0 = u + kOffset;
  double stageOut = 0;
  for (int s = 0; s < kStages; ++s) {
    dsp::ResonatorSection& r = m_stage[set][c][s];
    const double y = 2 * (r.alpha * (in0 - r.x2) + r.gamma * r.y1 - r.beta * r.y2);
    r.x2 = r.x1;
    r.x1 = raw;
    r.y2 = r.y1;
    r.y1 = y;
    // The meter reads the whole band; the output loses only the steady tone found in it.
    if (s == 0) band1 = std::fabs(u - (in0 - y));
    stageOut = in0 - m_presence[set][c][s].Update(y) * y;
    raw = stageOut;
    in0 = stageOut + kOffset;
  }
  return stageOut;
}

double CAutoHumFilter::Envelope(double in, double& state) const {
  return dsp::RunOnePoleLowpass(in, m_envelope, state);
}

int CAutoHumFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (!m_bDesigned || m_bParamsChanged) {
    ClampParams();
    Design(m_fs);
    m_bDesigned = true;
    m_bParamsChanged = 0;
  }
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  const int64_t frames = end > x ? (end - x) / m_nChannels : 0;
  const bool off = m_nParam[0] == kHumOff;
  const bool detect = DetectsMains();
  // Finding the mains runs both cascades; otherwise only the chosen one.
  const int firstSet = detect ? 0 : m_nSet;
  const int lastSet = detect ? kSets - 1 : m_nSet;

  for (int64_t n = 0; n < frames; ++n, x += m_nChannels) {
    double processed[kSets][2] = {};
    double humSum[kSets] = {0, 0};
    double uSum = 0;
    for (int c = 0; c < m_nChannels; ++c) {
      for (int set = firstSet; set <= lastSet; ++set) {
        double band1 = 0;
        processed[set][c] = RunCascade(set, c, x[c], band1);
        humSum[set] += band1;
      }
      uSum += x[c] + kOffset;
    }
    for (int set = firstSet; set <= lastSet; ++set)
      m_humEnvelope[set] = Envelope(humSum[set] / m_nChannels, m_humW1[set]);
    if (detect) {
      const int other = 1 - m_nSet;
      if (m_humEnvelope[other] > kDetectSwitchRatio * m_humEnvelope[m_nSet]) m_nSet = other;
    }
    const double signal = Envelope(std::fabs(uSum) / m_nChannels, m_sigW1);
    const double hum = m_humEnvelope[m_nSet];
    m_dHumRatio = off ? 0.0 : (signal > 0 ? hum / signal : 0.0);

    for (int c = 0; c < m_nChannels; ++c) {
      const bool leftAlone = m_nChannels == 2 && ((c == 0 && m_bRightOnly) || (c == 1 && m_bLeftOnly));
      int32_t value;
      if (m_bBypass || leftAlone || off)
        value = x[c];
      else
        value = dsp::TruncToInt32(m_bKeepResidue ? x[c] - processed[m_nSet][c] : processed[m_nSet][c]);
      if (!out->WriteSample(value)) return 0;
    }
  }
  m_nMeter = static_cast<int>(std::min(m_dHumRatio * kMeterMax, static_cast<double>(kMeterMax)));
  if (m_nMeter < 0) m_nMeter = 0;
  platform::PumpMessages();
  return 1;
}
