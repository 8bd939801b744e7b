/*
 * Distorts one band of the signal through a polynomial curve and blends it back in. Start clears
 * the channel states and marks the parameters as changed, so the next Process calls Recompute,
 * which turns them into coefficients and factors that stay fixed for the block. Each sample is
 * split into the emphasis band S and the rest; S feeds an envelope that scales its own drive,
 * passes the curve and a high-pass, and rejoins the rest before the tone filters. Process ends by
 * publishing the block's lowest and highest operating points in the two globals.
 */
#include "filters/effects/TubeFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Globals.h"

double g_TubeOperatingLow = 0;
double g_TubeOperatingHigh = 0;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFullScale = 8388608.0;
constexpr double kEnvelopeHz = 150, kHiNoiseEnvelopeHz = 5000;
constexpr double kToneLowHz = 175, kToneMidHz = 900, kToneMidOctaves = 3, kToneHighHz = 3000;
constexpr double kDetailScale = 76800;

double Poly(double u, std::initializer_list<double> c) {
  double v = 0, p = 1;
  for (double k : c) v += k * p, p *= u;
  return v;
}
// The clamp keeps u inside the interval a curve is used on; beyond it the output stays flat
// instead of running away with the high powers. In Triode12AX7, x + b from -1 to 1 maps to u from
// 0.6 to -0.4.
double U(double value, double lo, double hi) { return std::clamp(value, lo, hi); }

// The thirteen transfer curves: s = x + b, u formed from s (or x) and clamped, the polynomial in u.
double Triode12AX7(double x, double b) {
  return Poly(U(0.1 - (x + b) / 2, -0.4, 0.6), {0.3833, -2.3046, 2.0504, 8.8085, -10.585, -13.751, 17.338});
}
double Triode12AT7(double x, double b) {
  return Poly(U(-(x + b) / 2 - 0.4, -0.9, 0.1), {0.1584, -3.0246, -4.156, -2.5713, -0.4509, 0.1386});
}
double Triode2A3(double x, double b) {
  return Poly(U(-(x + b) / 2 - 0.3, -0.8, 0.12), {0.1675, -2.6164, 3.3633, 51.831, 263.07, 589.57, 458.79});
}
double Triode12AU7(double x, double b) {
  return Poly(U(-(x + b) / 2 - 0.4, -0.9, 0.1), {0.1272, -1.7053, 2.5421, 23.276, 60.829, 67.826, 27.132});
}
double Pentode6EJ7(double x, double b) {
  return Poly(U(-(x + b) / 2 - 0.5, -1, 0), {0.081, 0.2699, -1.119, -12.799, -16.31, -5.8861});
}
double PushPull2A3(double x, double b) {
  return Poly(U(-(x + b) / 2, -0.5, 0.5), {1e-12, -2.6665, 3e-10, 3.4662, 6e-10, 114.87});
}
double TwoStageClassA(double x, double b) {
  return Poly(U(0.5 - (x + b) / 2, 0, 1), {-0.1053, -2.6452, 2.889, -1.2186});
}
double TwoStageClassAB(double x, double /*b*/) {
  return Poly(U(-x / 2, -0.5, 0.5), {2e-16, -1.886, -8e-15, 6.3889, 3e-14, -11.491});
}
// This curve has no clamp. Negative input is doubled in one factor, so the two halves differ: with
// b = 0, x = 0.5 gives 0.025 and x = -0.5 gives -0.1.
double Exciter(double x, double b) {
  const double xp = x >= 0 ? x : 2 * x;
  return -0.1 * ((b + (1 - b) * x) * xp - x);
}
double TransformerClassAB(double x, double /*b*/) {
  return Poly(U(x, -0.5, 0.5), {-0.0002, 2.0992, -0.0017, -7.6713, 0.0415, 13.102, -0.1293});
}
double Mosfet2SK175(double x, double b) {
  return Poly(U(0.3 - (x + b) / 2, 0, 0.8), {1.1136, -1.2334, 15.11815, -117.31, 284.64, -281.32, 99.105});
}
double PentodeEF86(double x, double b) {
  return Poly(U(-(x + b) / 2 - 0.5, -1, -0.2), {-0.3597, -9.4447, -75.919, -259.43, -398.04, -281.74, -75.273});
}
double Thirteenth(double x, double b) {
  return Poly(U(0.3 - (x + b) / 2, -0.2, 0.8), {0.7534, -2.348, -0.8811, 13.151, -19.519, 9.2432});
}

// The order is the meaning of parameter 4, and Recompute picks out entries 7 and 9 by position, so
// a reordering must take both into account.
constexpr CTubeFilter::TransferCurve kCurves[CTubeFilter::kCurveCount] = {
    Triode12AX7, Triode12AT7,  Triode2A3,          Triode12AU7,  Pentode6EJ7, PushPull2A3, TwoStageClassA,
    TwoStageClassAB, Exciter, TransformerClassAB, Mosfet2SK175, PentodeEF86, Thirteenth};

struct Spectrum {
  bool lowPass;
  double emphasisHz, outputHz;
};
// Index 0 also serves every value not listed.
constexpr Spectrum kSpectra[] = {{false, 2500, 500}, {false, 700, 200}, {false, 20, 10}, {true, 200, 5}, {false, 4000, 500}};
constexpr int kFullRange = 2, kSilk = 4;

}  // namespace

CTubeFilter::TransferCurve CTubeFilter::Curve(int index) {
  return index >= 0 && index < kCurveCount - 1 ? kCurves[index] : kCurves[kCurveCount - 1];
}

CTubeFilter::CTubeFilter() {
  SetIdentity(kFilterType, "VirtualValve", "Virtual Valve");
  SetDefaultParams({80, 100, 50, 50, 0, 0, 0, 0, 0, 0, 0});
  m_curve = Curve(0);
  g_TubeOperatingLow = g_TubeOperatingHigh = 0;
}

void CTubeFilter::ClampParams() {
  // Drive at least 0.1 (the output scale divides by it), mix and the rest within the dialog's ranges.
  m_nParam[0] = std::clamp(m_nParam[0], 0, 100);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 100);
  m_nParam[2] = std::clamp(m_nParam[2], -100, 100);
  m_nParam[3] = std::clamp(m_nParam[3], 1, 100);
  for (int i : {6, 7, 8}) m_nParam[i] = std::clamp(m_nParam[i], -4000, 4000);
}

int CTubeFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = effects::SampleRateOf(in);
  const double k = 1 / std::tan(kPi * effects::LimitCorner(kEnvelopeHz, fs) / fs);
  m_env = {1 / (1 + k), (1 - k) / (1 + k)};
  m_ch = {};
  m_bParamsChanged = 1;
  return 1;
}

void CTubeFilter::Recompute(int fs) {
  // 1. Tone control (gains in hundredths of a dB, inverted).
  m_tone[0] = dsp::DesignLowShelf(effects::LimitCorner(kToneLowHz, fs), fs, std::pow(10.0, -m_nParam[6] / 100.0 / 40));
  // Dividing by 40 instead of 20 passes the square root of the linear gain: -600 means +6 dB and
  // gives 10^0.15 = 1.41.
  m_tone[1] = dsp::DesignPeakingOctaves(effects::LimitCorner(kToneMidHz, fs), fs, kToneMidOctaves,
                                        std::pow(10.0, -m_nParam[7] / 100.0 / 40));
  m_tone[2] = dsp::DesignHighShelf(effects::LimitCorner(kToneHighHz, fs), fs, std::pow(10.0, -m_nParam[8] / 100.0 / 40));
  // 2. Hi Noise Mode: an expander below H on the driven band.
  m_hiNoise = m_nParam[9] != 0;
  double envelopeHz = kEnvelopeHz;
  if (m_hiNoise) {
    m_H = m_nParam[1] * kFullScale / 300;
    envelopeHz = kHiNoiseEnvelopeHz;
    // With no new peak the held envelope falls to 0.38 of its value in 0.3 s, whatever the sample
    // rate.
    m_release = std::pow(0.38, 1 / (0.3 * fs));
  } else {
    m_H = m_nParam[1] / kDetailScale;
    m_release = 0;
  }
  const double ke = 1 / std::tan(kPi * effects::LimitCorner(envelopeHz, fs) / fs);
  m_env = {1 / (1 + ke), (1 - ke) / (1 + ke)};
  // 3. Spectrum configuration: the emphasis band (2nd-order Butterworth) and the output high-pass.
  const int config = m_nParam[5] >= 0 && m_nParam[5] <= kSilk ? m_nParam[5] : 0;
  const Spectrum& sp = kSpectra[config];
  const double fe = effects::LimitCorner(sp.emphasisHz, fs);
  // One set of formulas serves both types: the low-pass takes the cotangent, the high-pass the
  // tangent, and the high-pass then flips the signs of b1 and a1.
  const double kk = sp.lowPass ? 1 / std::tan(kPi * fe / fs) : std::tan(kPi * fe / fs);
  const double D = kk * kk + 1.41421356 * kk + 1;
  m_emphasis.b0 = 1 / D;
  m_emphasis.b1 = 2 / D;
  m_emphasis.b2 = 1 / D;
  m_emphasis.a1 = (2 - 2 * kk * kk) / D;
  m_emphasis.a2 = (1 - 1.41421356 * kk + kk * kk) / D;
  if (!sp.lowPass) {
    m_emphasis.b1 = -m_emphasis.b1;
    m_emphasis.a1 = -m_emphasis.a1;
  }
  // Zero turns off the detail term (g = 0) or, in Hi Noise Mode, the expander, since ch.R starts
  // at 0 and cannot fall below it.
  if (config == kFullRange) m_H = 0;
  // 4. Output high-pass.
  const double kh = std::tan(kPi * effects::LimitCorner(sp.outputHz, fs) / fs);
  m_hpB0 = 1 / (1 + kh);
  m_hpB1 = -1 / (1 + kh);
  m_hpA1 = (kh - 1) / (1 + kh);
  // 5. Bias and curve.
  m_curve = Curve(m_nParam[4]);
  // These two curves ignore the bias, so it is zeroed here too; otherwise the reported operating
  // points would be shifted by a bias that has no effect.
  m_b = (m_curve == kCurves[7] || m_curve == kCurves[9]) ? 0 : m_nParam[2] / 100.0;
  // 6. Drive, the curve's mean slope around the bias and the output scale.
  const double drive = m_nParam[3] / 10.0;
  m_dr = drive / kFullScale;
  m_c0 = m_curve(0, m_b);
  const double cp = m_curve(0.2, m_b), cm = m_curve(-0.2, m_b);
  // The slope is the average steepness of the chords to either side of the bias. Absolute values
  // are taken because a curve may fall as x rises.
  m_slope = (std::fabs((cm - m_c0) / -0.2) + std::fabs((cp - m_c0) / 0.2)) / 2;
  if (m_slope == 0) m_slope = 0.1;
  // Undoes the drive and the slope: for a small S with h = 1 and g = 0 the curve moves by about S
  // * m_dr * m_slope, so z has a size of about 2 * S * m_Kw whatever the drive.
  m_B = 2 / (m_dr * m_slope + 1e-100);
  // 7. Wet and dry factors.
  const double mix = m_nParam[0] / 100.0;
  if (config == kFullRange) {
    m_Kw = 0.707 * mix;
    m_Kd = 1 - mix;
  } else {
    // A mix of 0.8 gives a wet factor of 0.8 and a dry factor of 0.6; Silk gives 1.44 and 0.28. A
    // mix of 0 gives a dry factor of 1, which leaves the signal unchanged up to the tone control.
    m_Kw = config == kSilk ? 1.8 * mix : mix;
    m_Kd = 0.5 + 0.5 * (1 - m_Kw);
  }
}

int CTubeFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    Recompute(effects::SampleRateOf(in));
    m_bParamsChanged = 0;
  }
  double low = m_b, high = m_b;
  const dsp::BiquadCoefficients& e = m_emphasis;
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* px) {
    Channel& ch = m_ch[c];
    const double x = *px;
    // 1. Emphasis band.
    const double w0 = x + effects::kInputOffset - e.a1 * ch.w1 - e.a2 * ch.w2;
    const double S = e.b0 * w0 + e.b1 * ch.w1 + e.b2 * ch.w2;
    ch.w2 = ch.w1;
    ch.w1 = w0;
    // 2. Envelope of |S|.
    const double sNew = std::fabs(S) - m_env.a * ch.s;
    const double env = m_env.b * (ch.s + sNew);
    ch.s = sNew;
    // 3. Expander or detail.
    double h = 1, g;
    if (m_hiNoise) {
      // The envelope rises at once and decays slowly. Below the threshold the gain is the squared
      // ratio, so an envelope at half of m_H gives h = 0.25.
      ch.R = env >= ch.R ? env : ch.R * m_release;
      if (ch.R < m_H) {
        h = (ch.R / m_H) * (ch.R / m_H);
        m_bExpanding = true;
      }
      g = 20 * env / kDetailScale;
    } else {
      g = m_H * env;
    }
    // 4.-6. Drive through the curve.
    const double xd = h * S * m_dr * 100 / (g + 100);
    low = std::min(low, xd + m_b);
    high = std::max(high, xd + m_b);
    const double yc = m_curve(xd, m_b);
    // 7. Wet path through the output high-pass.
    const double z = (yc - m_c0) * m_B * m_Kw;
    const double q = z - m_hpA1 * ch.q;
    const double hp = m_hpB1 * ch.q + m_hpB0 * q;
    ch.q = q;
    // 8. Mix: outside the emphasis band the signal passes unchanged.
    double y = m_Kw * hp + m_Kd * S + (x - S);
    // 9. Tone control.
    for (int i = 0; i < 3; ++i) y = dsp::RunBiquad(y, m_tone[i], ch.tone[i]);
    return y;
  });
  g_TubeOperatingLow = low;
  g_TubeOperatingHigh = high;
  // The exchange reads and clears in one step, so a clip flagged at the same moment is not lost.
  if (g_Clipped.exchange(0)) m_bClipped = true;
  if (CanReport() && ReportDue(kClipReportSlot + 1, kLevelsIntervalMs)) {
    m_pDialog->DrawOperatingRange(m_bExpanding ? 1 : 0);
    m_bExpanding = false;
  }
  return result;
}
