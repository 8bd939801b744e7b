/*
 * Runs each sample through a chain of recursive filters: rumble cut, inverse RIAA, playback curve
 * and tone, each where it applies, then gain with balance. Start comes first: it clears the filter
 * histories, designs the sections that do not depend on the parameters and marks the parameters
 * changed, so that the first Process calls Design. Design picks the curve and folds its level
 * factor into the two channel gains. A later parameter change replaces coefficients but keeps the
 * histories, so the sound runs on. In stereo the same loop smooths both output levels for the
 * balance meter.
 */
#include "filters/effects/RiaaFilter.h"

#include <algorithm>
#include <cmath>

#include "platform/Globals.h"

namespace {
// Time constants of the RIAA curve relative to the 50 Hz normalisation: 3180 us is 1, 318 us 0.1,
// 75 us 0.02356267672.
constexpr double kRiaaLow = 1.02356267672;
// The two constants belong together: (1 + s)(1 + 0.02356267672 s) multiplies out to 1 + kRiaaLow s
// + kRiaaHigh s^2.
constexpr double kRiaaHigh = 0.02356267672;
constexpr double kRiaaNorm = 50.0;      // Hz
constexpr double kColumbiaNorm = 30.0;  // Hz
constexpr double kRumbleHz = 40.0;
constexpr double kBassHz = 175.0, kMidsHz = 900.0, kTrebleHz = 3000.0;
constexpr double kMidsOctaves = 3.0;
constexpr double kMeterHz = 0.5;
constexpr uint32_t kMeterIntervalMs = 100;
constexpr int kMeterSlot = 0;

// The rate-specific RIAA sections (direct form I) and their gain factors.
struct RateRow {
  int rate;
  double b1, b2, c1, c2;
};
// Looked up by exact rate; Design falls back to the bilinear prototype for a rate not listed.
constexpr RateRow kRateRows[] = {
    {44100, -0.7218922, -0.1860520545, 1.700724, -0.7029381524},
    {48000, -0.7555521, -0.1646257113, 1.7327655, -0.7345534436},
    {88200, -0.8479577, -0.1127631993, 1.8554648, -0.8559721393},
    {96000, -0.8535331, -0.1104595113, 1.8666083, -0.8670382873},
};
constexpr double kRateFactorBase = 0.237137371;     // 44100 and 48000 Hz
constexpr double kRateFactorDouble = 0.1185686855;  // 88200 and 96000 Hz

// Curve numbers by preamp (rows: standard RIAA, flat, line) and record type (columns).
constexpr int kCurves[3][5] = {{2, 6, 7, 8, 1}, {0, 3, 4, 5, 2}, {2, 2, 2, 2, 2}};
}  // namespace

CRiaaFilter::CRiaaFilter() {
  SetIdentity(kFilterType, "Phono", "Phono Preamp");
  // "Enable Tone Controls" is on when the dialog opens.
  SetDefaultParams({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
}

// Volume and tone are in tenths of a dB (600 is 60 dB), balance is in percent, and the last four
// are switches.
void CRiaaFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, 2);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 4);
  m_nParam[2] = std::clamp(m_nParam[2], -600, 600);
  m_nParam[3] = std::clamp(m_nParam[3], -100, 100);
  for (int i = 4; i <= 6; ++i) m_nParam[i] = std::clamp(m_nParam[i], -300, 300);
  for (int i = 7; i <= 10; ++i) m_nParam[i] = std::clamp(m_nParam[i], 0, 1);
}

// Both indices are clamped, so the lookup stays in the table for any arguments. Preamp 1 with
// record type 2 gives curve 4; preamp 0 with the same type gives 7, which undoes RIAA first.
int CRiaaFilter::CurveNumber(int preamp, int recordType) {
  return kCurves[std::clamp(preamp, 0, 2)][std::clamp(recordType, 0, 4)];
}

// The 1 inside the logarithm makes the scale start at 0 and stay finite there: 0.1 gives about
// 2.41, 1 gives about 8.33, and negative values mirror this.
double CRiaaFilter::ScaledMeter(double v) {
  if (v > 0) return 8 * std::log10(1 + 10 * v);
  if (v < 0) return -8 * std::log10(1 - 10 * v);
  return 0;
}

// Coefficients are listed from the constant term up, at most five each. The shorter list is padded
// with zeros: {1, 0.1} over three denominator terms gives order 2 with no s^2 term above.
void CRiaaFilter::DesignPrototype(Section& s, std::initializer_list<double> num, std::initializer_list<double> den,
                                  double fnorm, int fs) {
  double n[5] = {}, d[5] = {};
  std::copy(num.begin(), num.end(), n);
  std::copy(den.begin(), den.end(), d);
  s.order = static_cast<int>(std::max(num.size(), den.size())) - 1;
  dsp::BilinearFromPrototype(n, d, s.order, fnorm, fs, s.b.data(), s.a.data());
}

// Leaves s.w alone on purpose: assigning the whole section would wipe both channels' histories in
// mid-stream.
void CRiaaFilter::NewCoefficients(Section& s, const Section& designed) {
  s.b = designed.b;
  s.a = designed.a;
  s.order = designed.order;
}

// Direct form II: poles and zeros share one history, w[0] being the newest entry. Four entries per
// channel limit the order to 4.
double CRiaaFilter::Run(Section& s, int c, double x) {
  std::array<double, 4>& w = s.w[c];
  double w0 = x;
  for (int k = 1; k <= s.order; ++k) w0 -= s.a[k] * w[k - 1];
  double y = s.b[0] * w0;
  for (int k = 1; k <= s.order; ++k) y += s.b[k] * w[k - 1];
  // Shifts from the oldest entry down, so that no value is overwritten before it has moved.
  for (int k = s.order - 1; k > 0; --k) w[k] = w[k - 1];
  w[0] = w0;
  return y;
}

double CRiaaFilter::RunRate(int c, double x) {
  RateSection& r = m_rate;
  // The feedback terms are added, so c1 and c2 hold the denominator coefficients with their signs
  // already turned.
  const double y = x + r.b1 * r.x1[c] + r.b2 * r.x2[c] + r.c1 * r.y1[c] + r.c2 * r.y2[c];
  r.x2[c] = r.x1[c];
  r.x1[c] = x;
  r.y2[c] = r.y1[c];
  r.y1[c] = y;
  return y;
}

int CRiaaFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = effects::SampleRateOf(in);
  // Clearing removes coefficients as well as histories, so it has to come before the designs
  // below.
  m_rumble = {};
  m_inverse = {};
  m_curve = {};
  m_rate = {};
  m_toneHist = {};
  m_level = {};
  m_smoothState = {};
  m_dMeter = 0;
  DesignPrototype(m_rumble, {0, 0, 0, 1}, {1, 2, 2, 1}, kRumbleHz, fs);
  // The inverse curve has two zeros but only one pole of its own; this second pole stops its
  // treble rise. It lies at 50 / 0.003, about 16.7 kHz, or at 10 kHz for rates below 44100, where
  // the higher one could pass half the sample rate.
  const double extraPole = fs < 44100 ? 0.005 : 0.003;
  DesignPrototype(m_inverse, {1, kRiaaLow, kRiaaHigh}, {1, 0.1 + extraPole, 0.1 * extraPole}, kRiaaNorm, fs);
  DesignPrototype(m_curve, {1, 0.1}, {1, kRiaaLow, kRiaaHigh}, kRiaaNorm, fs);
  m_smoother = dsp::DesignOnePoleLowpass(kMeterHz, fs);
  m_bParamsChanged = 1;
  return 1;
}

void CRiaaFilter::Design(int fs) {
  m_nCurve = CurveNumber(m_nParam[0], m_nParam[1]);
  const double g = effects::TenthsDbToFactor(m_nParam[2]);
  m_dLeftGain = m_dRightGain = g;
  // Balance only turns one side down: -30 leaves the left at 0.7 g and the right at g.
  if (m_nParam[3] < 0)
    m_dLeftGain = g * (1 + m_nParam[3] / 100.0);
  else
    m_dRightGain = g * (1 - m_nParam[3] / 100.0);

  // The designs take the square root of the amplitude gain, hence 40 and not 20: a setting of 60
  // is 6 dB and gives 1.41, whose square is about 2.
  const double bass = std::pow(10.0, m_nParam[4] / 10.0 / 40.0);
  const double mids = std::pow(10.0, m_nParam[5] / 10.0 / 40.0);
  const double treble = std::pow(10.0, m_nParam[6] / 10.0 / 40.0);
  m_tone[0] = dsp::DesignLowShelf(kBassHz, fs, bass);
  m_tone[1] = dsp::DesignPeakingOctaves(kMidsHz, fs, kMidsOctaves, mids);
  m_tone[2] = dsp::DesignHighShelf(kTrebleHz, fs, treble);
  m_bRumble = m_nParam[7] != 0;
  m_bMono = m_nParam[8] != 0;
  m_bTone = m_nParam[9] != 0;
  m_bVerticals = m_nParam[10] != 0;

  m_bRateSpecific = false;
  Section designed;
  // An extra zero at 30 / 0.002 = 15 kHz for the Columbia curves, left out at low rates.
  const double tz = fs < 44100 ? 0 : 0.002;
  switch (m_nCurve) {
    case 0: {
      const RateRow* row = nullptr;
      for (const RateRow& r : kRateRows)
        if (r.rate == fs) row = &r;
      if (row) {
        m_bRateSpecific = true;
        m_rate.b1 = row->b1, m_rate.b2 = row->b2, m_rate.c1 = row->c1, m_rate.c2 = row->c2;
        m_dCurveFactor = fs < 88200 ? kRateFactorBase : kRateFactorDouble;
      } else {
        DesignPrototype(designed, {1, 0.1}, {1, kRiaaLow, kRiaaHigh}, kRiaaNorm, fs);
        // At 1 kHz the prototype passes about 0.101, so 10 brings the middle of the band back to
        // about 1.
        m_dCurveFactor = 10;
      }
      break;
    }
    case 1: m_dCurveFactor = 0.1; break;
    case 2: m_dCurveFactor = 1; break;
    case 3:
    case 6:
      // The same shape serves both curves. Curve 6 needs no make-up gain, because the inverse RIAA
      // section ahead of it already raises the middle of the band about ten times.
      DesignPrototype(designed, {1, 0.1 + tz, 0.1 * tz}, {1, 1.01875, 0.01875}, kColumbiaNorm, fs);
      m_dCurveFactor = m_nCurve == 3 ? 10.902 : 1;
      break;
    case 4:
    case 7:
      DesignPrototype(designed, {1, 0.1}, {1, 1}, kRiaaNorm, fs);
      m_dCurveFactor = m_nCurve == 4 ? 9.1727593 : 1;
      break;
    default:
      DesignPrototype(designed, {1, 0.2}, {1, 2}, kRiaaNorm, fs);
      m_dCurveFactor = m_nCurve == 5 ? 10 : 1;
      break;
  }
  // The order is still 0 when no prototype was designed (curves 1 and 2, or a table rate); m_curve
  // then keeps its old coefficients and Process does not run it.
  if (designed.order > 0) NewCoefficients(m_curve, designed);
  m_dLeftGain *= m_dCurveFactor;
  m_dRightGain *= m_dCurveFactor;
}

int CRiaaFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    Design(effects::SampleRateOf(in));
    m_bParamsChanged = 0;
  }
  const int channels = effects::FrameChannels(in);
  const int32_t* x = in->GetReadPtr();
  const int32_t* end = in->GetEndPtr();
  if (!x || !end) return 1;
  // Drops an incomplete last frame, so the loop never reads half a frame.
  const int32_t* last = end - (end - x) % channels;
  // Curves 6 to 8 pass through both the inverse and the curve section, curve 1 only the inverse,
  // curve 2 neither.
  const bool usesInverse = m_nCurve == 1 || m_nCurve >= 6;
  const bool usesCurve = m_nCurve >= 3 || (m_nCurve == 0 && !m_bRateSpecific);
  const double fullScale = in->m_nClipMax > 0 ? in->m_nClipMax : 8388607;
  const bool pass[2] = {PassesChannel(channels, 0), PassesChannel(channels, 1)};
  double y[2] = {0, 0};
  for (; x < last; x += channels) {
    for (int c = 0; c < channels; ++c) {
      double v = x[c];
      if (m_bRumble) v = Run(m_rumble, c, v);
      if (usesInverse) v = Run(m_inverse, c, v);
      if (m_bRateSpecific && m_nCurve == 0) v = RunRate(c, v);
      if (usesCurve) v = Run(m_curve, c, v);
      if (m_bTone)
        for (int t = 0; t < 3; ++t) v = dsp::RunBiquad(v, m_tone[t], m_toneHist[c][t]);
      y[c] = v * (c == 0 ? m_dLeftGain : m_dRightGain);
    }
    if (channels == 2) {
      // Levels are taken before the mono mix, which would make both sides equal and hold the meter
      // at 0.
      for (int c = 0; c < 2; ++c) m_level[c] = dsp::RunOnePoleLowpass(std::abs(y[c]), m_smoother, m_smoothState[c]);
      m_dMeter = (m_level[1] - m_level[0]) / fullScale;
      if (m_bMono) y[0] = y[1] = m_bVerticals ? (y[0] - y[1]) / 2 : (y[0] + y[1]) / 2;
    }
    // A passed channel gets its input sample unchanged, although its filters have run and their
    // histories stay current.
    for (int c = 0; c < channels; ++c)
      if (!out->WriteSample(pass[c] ? x[c] : dsp::TruncToInt32(y[c]))) return 0;
  }
  if (channels != 2) m_dMeter = 0;
  if (g_Clipped.exchange(0)) m_bClipSeen = 1;
  if (CanReport() && ReportDue(kMeterSlot, kMeterIntervalMs)) m_pDialog->UpdateLevelDisplay(ScaledMeter(m_dMeter));
  return 1;
}
