/*
 * Bends each sample through a fifth-degree polynomial and mixes the result with the dry signal.
 * Parameter changes reach the sound through m_bParamsChanged, which makes Process call Design for
 * new scales; the coefficients are copied afresh in each Process call and need no flag. The six
 * curve values do not enter the calculation: they are kept, handed back and stored with the
 * preset.
 */
#include "filters/effects/PolyFilter.h"

#include <algorithm>

#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"

namespace {
constexpr const char* kCofKey = "Cof";
constexpr double kFullScale = 8388608.0;
constexpr double kHighPassHz = 10.0;
constexpr int kPresetNumbers = 12;  // A0..A5, then the six curve values
}  // namespace

CPolyFilter::CPolyFilter() {
  SetIdentity(kFilterType, "Polynomial", "Polynomial");
  // Input and output 1.000, dry; the curve y = x as the dialog opens with it.
  SetDefaultParams({0, 1000, 0, 0, 1000});
  m_coef[1] = 1.0;
}

void CPolyFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], -100000, 100000);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 1000000);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 100);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 1);
  // An output gain below 0.001 is raised to it, in the parameter itself.
  m_nParam[4] = std::clamp(m_nParam[4], 1, 1000000);
}

// A null array leaves its part unchanged; otherwise seven coefficients and six curve values are
// read, whatever the count argument says.
void CPolyFilter::SetCurve(double* coefficients, double* curve, double*, double*, int) {
  if (coefficients)
    for (int i = 0; i < kCoefficients; ++i) m_coef[i] = effects::ClampFinite(coefficients[i], -kLimit, kLimit, 0.0);
  if (curve)
    for (int i = 0; i < kCurveValues; ++i) m_curve[i] = effects::ClampFinite(curve[i], -kLimit, kLimit, 0.0);
}

void CPolyFilter::GetCurve(double* coefficients, double* curve, double* third, double*, int* countOut) {
  if (coefficients) std::copy(m_coef.begin(), m_coef.end(), coefficients);
  if (curve) std::copy(m_curve.begin(), m_curve.end(), curve);
  if (third) *third = 0;
  if (countOut) *countOut = kCoefficients;
}

// The parameters go first, and the coefficient list is written only if that succeeded. The seventh
// coefficient is not stored.
int CPolyFilter::SavePreset(std::string_view name) {
  if (CVxFilter::SavePreset(name) != 1) return 0;
  double values[kPresetNumbers];
  std::copy_n(m_coef.begin(), 6, values);
  std::copy(m_curve.begin(), m_curve.end(), values + 6);
  WritePresetString(name, kCofKey, effects::FormatValuesCommaSeparated(values, kPresetNumbers));
  return 1;
}

// Returns 0 on success, where SavePreset returns 1. Both reads finish before a member is touched.
int CPolyFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, v, &count) != 0) return 1;
  double values[kPresetNumbers] = {};
  if (ParseDoubleList(ReadPresetString(name, kCofKey), values, kPresetNumbers) < kPresetNumbers) {
    // A damaged curve changes nothing: neither the curve nor the parameters.
    platform::AfxMessageBox(IDS_RESTORATION2_BAD_PRESET);
    return 1;
  }
  // Only the values read are copied, so parameters beyond count keep what they had.
  std::copy_n(v, count, m_nParam);
  ParamsArrived();
  for (int i = 0; i < 6; ++i) m_coef[i] = effects::ClampFinite(values[i], -kLimit, kLimit, 0.0);
  for (int i = 0; i < kCurveValues; ++i) m_curve[i] = effects::ClampFinite(values[6 + i], -kLimit, kLimit, 0.0);
  return 0;
}

int CPolyFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  // Each run starts its high-pass from rest.
  m_dState = 0;
  m_bParamsChanged = 1;
  return 1;
}

void CPolyFilter::Design(int fs) {
  m_dOffset = m_nParam[0] / 100.0;
  // At input gain 1000 a sample of 4194304 becomes X = 0.5, to which an offset parameter of 50
  // would add 0.5. The output scale reverses the division by full scale.
  m_dInScale = m_nParam[1] / 1000.0 / kFullScale;
  m_dOutScale = m_nParam[4] / 1000.0 * kFullScale;
  m_dWet = m_nParam[2] / 100.0;
  m_dDry = 1 - m_dWet;
  m_highPass = dsp::DesignOnePoleHighpass(kHighPassHz, fs);
}

int CPolyFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Design(effects::SampleRateOf(in));
  }
  const bool stereo = effects::FrameChannels(in) == 2;
  const std::array<double, kCoefficients> a = m_coef;
  // The wet share applies once, in stereo and in mono alike: a 50 % mix is half the curve.
  return ProcessEachSample(in, out, [&](int, const int32_t* x) {
    const double v = x[0] + effects::kInputOffset;
    const double X = v * m_dInScale + m_dOffset;
    // Nested evaluation from the highest coefficient down. With A1 = 1, A3 = -1, the others 0 and
    // X = 0.5, the steps give -0.5, 0.75 and 0.375, which is 0.5 - 0.125.
    const double p = ((((a[5] * X + a[4]) * X + a[3]) * X + a[2]) * X + a[1]) * X + a[0];
    // Stereo leaves here unfiltered, so a constant part such as A0 stays in the wet signal. The
    // dry share is the sample itself, untouched by either gain or the offset.
    if (stereo) return m_dWet * p * m_dOutScale + m_dDry * v;
    // One state is enough because this path serves a single channel. The high-pass runs before the
    // mix, so the dry signal keeps its own constant part.
    const double h = dsp::RunOnePoleHighpass(p * m_dOutScale, m_highPass, m_dState);
    return m_dDry * v + m_dWet * h;
  });
}
