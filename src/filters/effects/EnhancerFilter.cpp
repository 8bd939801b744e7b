#include "filters/effects/EnhancerFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/IirDesign.h"
#include "wave/GlobalHelpers.h"

namespace {
constexpr double kFullScale = 8388607.0;
// Added to every driven sample so that the sections and detectors never decay into denormal
// numbers on digital silence. It is taken out of the lowest band again before the gains, so that
// a band gain never lifts it into a DC offset at the output.
constexpr double kOffset = 1e-6;
// The envelope never falls below the offset's detector level, so a lifting gain (ALC) stays finite.
constexpr double kLowestEnvelope = 0.5 * kOffset;
constexpr double kCrossoverLimit = 0.45;  // of the rate
constexpr double kLowestCrossover = 10.0;
constexpr double kHighestCrossover = 1e6;
// Detector corners (times 1 / attack) and release speeds of bands 1..4.
constexpr double kDetectorCorner[CEnhancerFilter::kBands] = {1, 2, 5, 7};
constexpr double kReleaseSpeed[CEnhancerFilter::kBands] = {1, 3, 5, 7};
constexpr double kReleaseTarget = 0.38;

double Run3(double x, double* w, const double* b, const double* a) {
  const double v = x - a[1] * w[0] - a[2] * w[1] - a[3] * w[2];
  const double y = b[0] * v + b[1] * w[0] + b[2] * w[1] + b[3] * w[2];
  w[2] = w[1];
  w[1] = w[0];
  w[0] = v;
  return y;
}
}  // namespace

CEnhancerFilter::CEnhancerFilter() {
  SetIdentity(kFilterType, "PunchAndCrunch", "Punch and Crunch");
  // The dialog's start values: thresholds 0 dB, ratio 10:1, attack 20 ms, release 1.5 s.
  SetDefaultParams({0, 0, 0, 0, 100, 200, 150, 0, kCompressor, 0, 0});
}

void CEnhancerFilter::ClampParams() {
  // Thresholds and output level within +-140 dB; a ratio of at least 1:1 (its exponent divides by
  // it); a release above 0 (the release factor divides by it); a known mode; a drive factor of at
  // least 0. The ranges hold what the EZ enhancer passes (tone positions -1000..1000).
  for (int i = 0; i < kBands; ++i) m_nParam[i] = std::clamp(m_nParam[i], -1400, 1400);
  m_nParam[4] = std::clamp(m_nParam[4], 10, 100000);
  m_nParam[5] = std::clamp(m_nParam[5], 0, 100000);
  m_nParam[6] = std::clamp(m_nParam[6], 1, 100000);
  m_nParam[7] = std::clamp(m_nParam[7], -1400, 1400);
  if (m_nParam[8] < kCompressor || m_nParam[8] > kAlc) m_nParam[8] = kCompressor;
  m_nParam[9] = m_nParam[9] ? 1 : 0;
  m_nParam[10] = std::clamp(m_nParam[10], -105, 10000);
}

void CEnhancerFilter::SetCurve(double* values, double*, double*, double*, int count) {
  if (!values || count < 0 || count > 4) return;
  for (int i = 0; i < count && i < 3; ++i)
    m_fc[static_cast<size_t>(i)] =
        effects::ClampFinite(values[i], kLowestCrossover, kHighestCrossover, m_fc[static_cast<size_t>(i)]);
  if (count == 4) m_graphTop = effects::ClampFinite(values[3], kLowestCrossover, kHighestCrossover, kGraphTop);
  m_bParamsChanged = 1;
}

void CEnhancerFilter::GetCurve(double* values, double*, double*, double*, int* countOut) {
  if (values) {
    std::copy(m_fc.begin(), m_fc.end(), values);
    values[3] = m_graphTop;
  }
  if (countOut) *countOut = 4;
  m_graphTop = kGraphTop;
}

int CEnhancerFilter::SavePreset(std::string_view name) {
  if (CVxFilter::SavePreset(name) != 1) return 0;
  return WritePresetString(name, "Freqs", effects::FormatValuesWithTrailingCommas(m_fc.data(), 3)) ? 1 : 0;
}

int CEnhancerFilter::LoadPreset(std::string_view name) {
  int values[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, values, &count) != 0) return 1;
  const std::string freqs = ReadPresetString(name, "Freqs");
  double fc[3] = {m_fc[0], m_fc[1], m_fc[2]};
  if (!freqs.empty()) {
    // Three frequencies above 0 or none: a damaged list leaves the whole filter as it was.
    if (ParseDoubleList(freqs, fc, 3) != 3) return 1;
    for (double f : fc)
      if (!(f > 0) || !std::isfinite(f)) return 1;
  }
  std::copy_n(values, count, m_nParam);
  ParamsArrived();
  SetCurve(fc, nullptr, nullptr, nullptr, 3);
  return 0;
}

int CEnhancerFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  for (Band& b : m_band) b = Band{};
  m_ch = {};
  Recompute(effects::SampleRateOf(in));
  m_bParamsChanged = 1;
  return 1;
}

void CEnhancerFilter::Recompute(int fs) {
  m_drive = 1 + (m_nParam[10] + 5) / 100.0;
  m_variable = m_nParam[9] != 0;
  if (!m_variable) std::copy(std::begin(kFixedCrossovers), std::end(kFixedCrossovers), m_fc.begin());
  // Every crossover stays below half the rate, the fixed ones too (4500 Hz is above it at 8 kHz).
  for (double& f : m_fc) f = std::clamp(f, kLowestCrossover, kCrossoverLimit * fs);
  for (int i = 0; i < 3; ++i) {
    Section3& h = m_hpDesign[i];
    dsp::DesignHighpassOrder3(0, h.b[0], h.b[1], h.b[2], h.b[3], h.a[1], h.a[2], h.a[3], m_fc[i], fs);
    Section3& l = m_lpDesign[i];
    dsp::DesignLowpassOrder3(0, l.b[0], l.b[1], l.b[2], l.b[3], l.a[1], l.a[2], l.a[3], m_fc[i], fs);
  }
  m_exponent = 10.0 / m_nParam[4] - 1;
  m_mode = m_nParam[8];
  m_outputGain = std::pow(10.0, m_nParam[7] / 200.0);
  const double attack = std::max(m_nParam[5] / 10000.0, 2.2 / fs);
  const double release = m_nParam[6] / 100.0;
  for (int i = 0; i < kBands; ++i) {
    Band& b = m_band[static_cast<size_t>(i)];
    b.threshold = std::pow(10.0, m_nParam[i] / 200.0);
    // The detector's corner stays below half the rate (a short attack at a low rate).
    const double corner = effects::LimitCorner(kDetectorCorner[i] / attack, fs);
    const double k = 1 / std::tan(std::numbers::pi * corner / fs);
    b.b = 1 / (1 + k);
    b.a = (1 - k) / (1 + k);
    b.release = std::pow(kReleaseTarget, kReleaseSpeed[i] / (fs * release));
  }
}

void CEnhancerFilter::Split(int c, double x, double* bands) {
  Channel& ch = m_ch[static_cast<size_t>(c)];
  const double w = x * m_drive / kFullScale + kOffset;
  double hp[3];
  for (int i = 0; i < 3; ++i) hp[i] = Run3(w, ch.hp[i], m_hpDesign[i].b, m_hpDesign[i].a);
  if (m_variable) {
    bands[0] = Run3(w, ch.lp[0], m_lpDesign[0].b, m_lpDesign[0].a);
    bands[1] = Run3(hp[0], ch.lp[1], m_lpDesign[1].b, m_lpDesign[1].a);
    bands[2] = Run3(hp[1], ch.lp[2], m_lpDesign[2].b, m_lpDesign[2].a);
  } else {
    bands[0] = w - hp[0];
    bands[1] = hp[0] - hp[1];
    bands[2] = hp[1] - hp[2];
  }
  bands[3] = hp[2];
}

double CEnhancerFilter::Detect(Band& band, double u) const {
  const double s = u - band.a * band.s;
  const double y = band.b * (s + band.s);
  band.s = s;
  band.env = y >= band.env ? y : std::max(band.env * band.release, kLowestEnvelope);
  return band.env;
}

double CEnhancerFilter::GainOf(const Band& band) const {
  if (band.env < band.threshold && m_mode != kAlc) return 1;
  return m_mode == kExpander ? std::pow(band.threshold / band.env, m_exponent)
                             : std::pow(band.env / band.threshold, m_exponent);
}

int CEnhancerFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Recompute(effects::SampleRateOf(in));
  }
  const int channels = effects::FrameChannels(in);
  auto mix = [&](const double* bands) {
    double sum = -m_band[0].gain * kOffset;
    for (int i = 0; i < kBands; ++i) sum += m_band[static_cast<size_t>(i)].gain * bands[i];
    return kFullScale * m_outputGain * sum;
  };
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    if (channels == 1) {
      double bands[kBands];
      Split(0, x[0], bands);
      for (int i = 0; i < kBands; ++i) {
        Band& b = m_band[static_cast<size_t>(i)];
        Detect(b, 0.5 * std::fabs(bands[i]));
        b.gain = GainOf(b);
      }
      return mix(bands);
    }
    if (c == 1) return m_right;
    // One detector per band for both channels.
    double left[kBands], right[kBands];
    Split(0, x[0], left);
    Split(1, x[1], right);
    for (int i = 0; i < kBands; ++i) {
      Band& b = m_band[static_cast<size_t>(i)];
      Detect(b, 0.5 * std::fabs(left[i] + right[i]));
      b.gain = GainOf(b);
    }
    m_right = mix(right);
    return mix(left);
  });
  if (result == 0) return 0;
  if (CanReport()) {
    double levels[10] = {};
    for (int i = 0; i < kBands; ++i) {
      levels[i] = m_band[static_cast<size_t>(i)].gain;
      levels[5 + i] = m_band[static_cast<size_t>(i)].env;
    }
    PostBandLevels(levels);
  }
  return 1;
}
