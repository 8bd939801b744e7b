/*
 * Scales the signal by gains derived from its own level. Each frame first feeds the expander's
 * envelope; the expander's gain then weights the level that the compressor's envelope follows, so
 * a gated passage also looks quieter to the compressor. New settings only raise m_bParamsChanged,
 * and Process turns them into coefficients through Recompute before it touches the next block.
 * Start has to run first: it clears the envelopes and filter histories, which then carry on from
 * block to block. In stereo one pair of gains serves both channels.
 */
#include "filters/effects/CompressorFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/IirDesign.h"
#include "wave/GlobalHelpers.h"

namespace {
// 2^23 - 1, the largest 24-bit sample. Detector input is divided by it, so the thresholds compare
// as levels relative to full scale.
constexpr double kFullScale = 8388607.0;
constexpr double kSqrt2 = 1.41421356;
constexpr double kReleaseTarget = 0.38;  // a released envelope falls to this share in the set time
constexpr int kDefaultCrossover = 4000;
constexpr int kLowestCrossover = 200, kHighestCrossover = 11000;
// An envelope never reaches 0, so that a lifting (ALC) gain stays finite on digital silence.
constexpr double kLowestEnvelope = 1e-12;
}  // namespace

CCompressorFilter::CCompressorFilter() {
  SetIdentity(kFilterType, "Dynamics", "Dynamics");
  SetDefaultParams({-330, 20, 100, 200, 60, 0, 0, -200, 50, 4000, 4000});
}

void CCompressorFilter::ClampParams() {
  // Ratios of at least 1:1 (a ratio of 0 divides by zero); times of at least one step, so that the
  // detector's corner and the release exponent stay finite; levels within ±140 dB.
  m_nParam[0] = std::clamp(m_nParam[0], -1400, 200);
  m_nParam[1] = std::clamp(m_nParam[1], 1, 100000);
  m_nParam[2] = std::clamp(m_nParam[2], 10, 10000);
  m_nParam[3] = std::clamp(m_nParam[3], 1, 1000000);
  m_nParam[4] = std::clamp(m_nParam[4], -1400, 1400);
  m_nParam[7] = std::clamp(m_nParam[7], -1400, 200);
  m_nParam[8] = std::clamp(m_nParam[8], 10, 10000);
  // An out-of-range crossover is replaced, not moved to the nearest limit: 150 becomes 4000, not
  // 200.
  if (m_nParam[10] < kLowestCrossover || m_nParam[10] > kHighestCrossover) m_nParam[10] = kDefaultCrossover;
}

int CCompressorFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, v, &count) != 0 || count < 1) return 1;
  // A short preset leaves the remaining parameters as they are: with 9 values read, p9 and p10
  // keep their current settings. A failed read returns before anything is changed.
  for (int i = count; i < kPresetParamCount; ++i) v[i] = m_nParam[i];
  SetParams(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
  return 0;
}

void CCompressorFilter::SetOutputEq(bool on, double centreHz, double gain, double octaves) {
  m_eqOn = on;
  m_eqCentre = effects::ClampFinite(centreHz, 1.0, 1e6, 1000.0);
  m_eqGain = effects::ClampFinite(gain, 0.0, 1e5, 1.0);
  m_eqWidth = effects::ClampFinite(octaves, 0.01, 10.0, 0.5);
  m_bParamsChanged = 1;
}

void CCompressorFilter::DesignCrossover(int fs) {
  // At half the rate the tangent below has its pole, so the corner stops at 0.45 of the rate: at
  // 8000 Hz a setting of 4000 becomes 3600.
  m_crossover = std::min<double>(m_nParam[10], std::trunc(0.45 * fs));
  const double k = 1.0 / std::tan(M_PI * m_crossover / fs);
  const double d = 1 + kSqrt2 * k + k * k;
  m_x0 = 1 / d;
  m_x1 = 2 / d;
  m_x2 = 1 / d;
  m_xa1 = (2 - 2 * k * k) / d;
  m_xa2 = (1 - kSqrt2 * k + k * k) / d;
}

void CCompressorFilter::Recompute(int fs) {
  m_t1 = effects::TenthsDbToFactor(m_nParam[0]);
  // p2 holds ten times the ratio R, and the exponent is 1/R - 1. For p2 = 100 it is -0.9: an
  // envelope 10 dB over the threshold gets -9 dB and comes out 1 dB over.
  m_e1 = 10.0 / m_nParam[2] - 1;
  m_gain = effects::TenthsDbToFactor(m_nParam[4]);
  m_t2 = effects::TenthsDbToFactor(m_nParam[7]);
  // Here the exponent is R - 1: p8 = 50 gives 4, so 5 dB below the threshold the gain is -20 dB.
  m_e2 = m_nParam[8] / 10.0 - 1;
  m_alc = m_nParam[5] != 0;
  m_deEss = m_nParam[6] != 0;
  m_expand = m_nParam[9] != 0;
  // The attack's corner stays below half the rate (an attack shorter than two samples).
  const double fc = effects::LimitCorner(1.0 / (m_nParam[3] / 10000.0), fs);
  const double k = 1.0 / std::tan(M_PI * fc / fs);
  m_b = 1 / (1 + k);
  m_a = (1 - k) / (1 + k);
  // p1 counts hundredths of a second: 20 at 44100 Hz makes 8820 samples, and this factor applied
  // 8820 times gives 0.38.
  m_release = std::pow(kReleaseTarget, 1.0 / (fs * m_nParam[1] / 100.0));
  DesignCrossover(fs);
  if (m_eqOn) {
    double g = m_eqGain <= 0 ? 0.0001 : m_eqGain;
    double f = std::min(m_eqCentre, 0.49 * fs);
    // The band's upper edge is f x 2^(width/2). If it passes 0.49 of the rate, the section is made
    // flat instead: 18000 Hz with a width of 1 octave reaches 25456 Hz, above the 21609 Hz allowed
    // at 44100.
    if (f * std::exp(0.69315 * m_eqWidth / 2) > 0.49 * fs) g = 1, f = 1;
    m_eq = dsp::DesignPeakingOctaves(f, fs, m_eqWidth, std::sqrt(g));
  }
}

double CCompressorFilter::Detect(Detector& d, double u) const {
  const double s = std::abs(u) - m_a * d.s;
  const double y = m_b * (s + d.s);
  d.s = s;
  // Rises follow the smoothed level at once, so the low-pass alone sets the attack; falls are
  // slowed to the release factor per sample.
  d.env = y >= d.env ? y : std::max(d.env * m_release, kLowestEnvelope);
  return d.env;
}

double CCompressorFilter::Crossover(int c, double v) {
  std::array<double, 2>& s = m_xState[c];
  const double w = v - m_xa1 * s[0] - m_xa2 * s[1];
  const double y = m_x0 * w + m_x1 * s[0] + m_x2 * s[1];
  s[1] = s[0];
  s[0] = w;
  return y;
}

int CCompressorFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_comp = {};
  m_exp = {};
  m_xState = {};
  m_eqHistory = {};
  m_alc = m_deEss = m_expand = false;
  // The envelopes restart at full scale. With thresholds below 0 dB the expander therefore begins
  // open and the compressor begins at full reduction, easing off as its envelope falls.
  m_gc = m_ge = 1;
  DesignCrossover(effects::SampleRateOf(in));
  m_bParamsChanged = 1;
  return 1;
}

int CCompressorFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Recompute(effects::SampleRateOf(in));
  }
  const int channels = effects::FrameChannels(in);
  auto gains = [&](double d, double* ge) {
    *ge = 1;
    if (m_expand) {
      const double env = Detect(m_exp, d);
      // The gain is exactly 1 at the threshold, so it does not jump when the envelope crosses it.
      if (env <= m_t2) *ge = std::pow(env / m_t2, m_e2);
    }
    return *ge;
  };
  auto compress = [&](double d) {
    const double env = Detect(m_comp, d);
    // In ALC mode the same curve also runs below the threshold, where the negative exponent lifts:
    // at 10:1, 20 dB under gives +18 dB.
    return m_alc || env >= m_t1 ? std::pow(env / m_t1, m_e1) : 1.0;
  };
  auto equalise = [&](int c, double o) { return m_eqOn ? dsp::RunBiquad(o, m_eq, m_eqHistory[c]) : o; };

  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    if (channels == 1) {
      const double v = x[0];
      double d = (v + effects::kInputOffset) / kFullScale;
      d *= gains(d, &m_ge);
      double y = 0;
      if (m_deEss) {
        y = Crossover(0, (v + effects::kInputOffset) * m_ge);
        d = (v - y) / kFullScale;
      }
      m_gc = compress(d);
      const double o = m_deEss ? m_gc * (v - y) + m_gain * m_ge * y : v * m_gain * m_gc * m_ge;
      return equalise(0, o);
    }
    // Both outputs are computed on the call for channel 0, which must come first; the detectors
    // and filters then advance once per frame, not twice.
    if (c == 1) return m_right;
    const double l = x[0], r = x[1];
    double d = (l + r + effects::kInputOffset) * 0.5 / kFullScale;
    d *= gains(d, &m_ge);
    double yl = 0, yr = 0;
    if (m_deEss) {
      yl = Crossover(0, l + effects::kInputOffset);
      yr = Crossover(1, r + effects::kInputOffset);
      d = ((l - yl) + (r - yr)) * 0.5 * m_ge / kFullScale;
    }
    m_gc = compress(d);
    double ol, orr;
    if (m_deEss) {
      ol = m_gc * (l - yl) + m_gain * m_ge * yl;
      orr = m_gc * (r - yr) + m_gain * m_ge * yr;
    } else {
      ol = l * m_gc * m_ge * m_gain;
      orr = r * m_gc * m_ge * m_gain;
    }
    m_right = equalise(1, orr);
    return equalise(0, ol);
  });
  if (result == 0) return 0;
  PostLevels(m_gc, m_ge);
  // Whatever a dialog handler does here (new parameters, the abort flag, closing the dialog) is
  // seen at the next block: nothing of this block is touched after the pump.
  PumpMessages();
  return 1;
}
