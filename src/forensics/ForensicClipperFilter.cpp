#include "forensics/ForensicClipperFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/IirDesign.h"
#include "dsp/NumericalToolkit.h"
#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr double kHighCorner = 200.0;
constexpr double kLowCorner = 4500.0;
// Below 10 kHz the 4500 Hz corner would sit at or past half the rate (an unstable design); the
// band then ends at 0.45 of the rate.
constexpr double kCornerFraction = 0.45;
constexpr double kFullScale = 8388607.0;
// The largest gain applied: far beyond what any threshold gives on real input, and small enough
// that gain x output stays finite (a silent band times an infinite gain would be 0 x inf).
constexpr double kMaxGain = 1e12;

dsp::IirSection4 Design(bool highPass, double fc, int fs) {
  dsp::IirSection4 s;
  if (highPass)
    dsp::DesignHighpassOrder4(0, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2, s.a3, s.a4, fc, fs);
  else
    dsp::DesignLowpassOrder4(0, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2, s.a3, s.a4, fc, fs);
  return s;
}

// The output rounded to a sample of the int32 range; the sample writer clips what lies beyond full
// scale and raises the clip flag the dialog's Clip light shows.
int32_t RoundedSample(double v) { return dsp::TruncToInt32(std::round(v)); }
}  // namespace

CForensicClipperFilter::CForensicClipperFilter() {
  SetIdentity(kFilterType, "VidezirUviziziv", "VidezirUviziziv");
  // Ratio 20.0: a ratio below 10.0 turns levels above the threshold up, so a first run at 2.0 would
  // blow loud passages into hard clipping instead of bringing a whisper up to them.
  SetDefaultParams({-330, 200, 100, 200, 60, 0, 0, -200, 50, 4000, 0});
}

void CForensicClipperFilter::ClampParams() {
  // A ratio of 0 would be an infinite exponent and a response of 0 an undefined release.
  m_nParam[1] = std::max(m_nParam[1], 1);
  m_nParam[4] = std::max(m_nParam[4], 1);
}

int CForensicClipperFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, v, &count) != 0 || count < 1) return 1;
  for (int i = count; i < kPresetParamCount; ++i) v[i] = m_nParam[i];
  if (v[10] < 200 || v[10] > 11000) v[10] = 4000;
  SetParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
  ClearSections();
  return 0;
}

void CForensicClipperFilter::ClearSections() {
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 2; ++k) m_band[c][k] = m_design[k];
  m_sw1 = 0;
}

int CForensicClipperFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  ClampParams();
  m_fs = effects::SampleRateOf(in);
  m_lowCorner = std::min(kLowCorner, kCornerFraction * m_fs);
  m_design[0] = Design(true, std::min(kHighCorner, kCornerFraction * m_fs), m_fs);
  m_design[1] = Design(false, m_lowCorner, m_fs);
  ClearSections();
  // The envelope starts at silence: the first frame sets it to its own level, so a run never
  // begins with the threshold's full gain on a full-scale envelope.
  m_envelope = 0;
  m_gain = 1;
  m_bParamsChanged = 1;
  return 1;
}

void CForensicClipperFilter::Recompute() {
  ClampParams();
  const double fs = m_fs;
  m_threshold = std::pow(10.0, m_nParam[0] / 200.0);
  m_exponent = (100.0 / m_nParam[1] - 1.0) * 2.5;
  m_output = std::pow(10.0, m_nParam[2] / 200.0);
  m_release = std::pow(0.38, 1.0 / (fs * m_nParam[4] / 1000.0));
  m_smooth = m_nParam[3] != 0;
  // The smoother's corner stays below half the rate (a 1 ms response asks for 10 kHz).
  const double fc = std::min(10000.0 / m_nParam[4], kCornerFraction * fs);
  const double k = 1.0 / std::tan(M_PI * fc / fs);
  m_sb0 = 1.0 / (1.0 + k);
  m_sa1 = (1.0 - k) / (1.0 + k);
  m_bParamsChanged = 0;
}

int CForensicClipperFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) Recompute();
  const int channels = effects::FrameChannels(in);
  const bool pass[2] = {PassesChannel(channels, 0), PassesChannel(channels, 1)};
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  const int32_t* last = end - (end - x) % channels;
  for (; x < last; x += channels) {
    double y[2] = {0, 0};
    for (int c = 0; c < channels; ++c) {
      const double h = dsp::FilterIirSection(x[c] + effects::kInputOffset, m_band[c][0]);
      y[c] = dsp::FilterIirSection(h, m_band[c][1]);
    }
    double level = channels == 2 ? std::abs(y[0] + y[1]) * 0.5 / kFullScale : std::abs(y[0]) / kFullScale;
    if (m_smooth) {
      const double w = level - m_sa1 * m_sw1;
      level = m_sb0 * (w + m_sw1);
      m_sw1 = w;
    }
    if (channels == 2 || m_envelope <= level)
      m_envelope = level;
    else
      m_envelope *= m_release;
    const double d = m_envelope;
    m_gain = d < m_threshold ? 1.0 : std::min(std::pow(d / m_threshold, m_exponent), kMaxGain);
    for (int c = 0; c < channels; ++c) {
      const double v = y[c] * m_gain * m_output;
      const double result = m_bKeepResidue ? x[c] - v : v;
      if (!out->WriteSample(pass[c] ? x[c] : RoundedSample(result))) return 0;
    }
  }
  if (CanReport()) {
    PostLevels(2 * m_gain, 0);
    platform::PumpMessages();
  }
  return 1;
}
