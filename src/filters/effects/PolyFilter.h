#pragma once
// The polynomial waveshaper: every sample through Y = A5 X^5 + A4 X^4 + A3 X^3 + A2 X^2 + A1 X + A0,
// with X = the sample x input gain (p1 thousandths, full scale = 1) + offset (p0 hundredths), the
// result x output gain (p4 thousandths), mixed with the dry signal (p2 percent wet). In mono a
// 10 Hz high-pass takes the curve's constant part out of the wet signal.
#include <array>

#include "dsp/OnePole.h"
#include "filters/effects/EffectFilter.h"

class CPolyFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 34;
  static constexpr int kCoefficients = 7;  // A0..A5 and one slot kept but not evaluated
  static constexpr int kCurveValues = 6;
  // Coefficients and curve values from presets and the dialog stay inside +-1e9.
  static constexpr double kLimit = 1e9;

  CPolyFilter();

  // (coefficients A0 first, curve data, ...): seven coefficients and six curve values.
  void SetCurve(double* coefficients, double* curve, double* b, double* c, int count) override;
  // The third argument, when given, receives 0; countOut 7.
  void GetCurve(double* coefficients, double* curve, double* third, double* c, int* countOut) override;
  // "Set" (p0..p10), then "Cof": A0..A5 and the six curve values.
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  double Coefficient(int i) const { return m_coef[i]; }
  double CurveValue(int i) const { return m_curve[i]; }

 private:
  void Design(int fs);

  std::array<double, kCoefficients> m_coef{};
  std::array<double, kCurveValues> m_curve{};
  double m_dOffset = 0, m_dInScale = 0, m_dOutScale = 0, m_dWet = 0, m_dDry = 1;
  dsp::OnePoleSection m_highPass;
  double m_dState = 0;  // the mono high-pass's state
};
