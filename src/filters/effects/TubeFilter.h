#pragma once
// Virtual valve: isolates an emphasis band, drives it through one of thirteen polynomial transfer
// curves of valve (and transistor) stages, high-passes the distorted result, mixes it with the
// untouched rest of the signal and ends with a three-band tone control. The EZ enhancer uses one
// as its second stage.
#include <array>

#include "dsp/IirDesign.h"
#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

// The lowest and highest operating point (driven sample plus bias) of the last block, which the
// "Virtual Valve Amplifier" dialog draws. Process-wide, as that dialog reads them.
extern double g_TubeOperatingLow;
extern double g_TubeOperatingHigh;

class CTubeFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 24;
  static constexpr int kCurveCount = 13;
  using TransferCurve = double (*)(double x, double b);

  CTubeFilter();

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer*, CWaveBuffer*) override {
    m_nFinishState = kFinishDone;
    return 1;
  }
  void ClampParams() override;

  // Curve i (any index outside 0..11 gives the thirteenth).
  static TransferCurve Curve(int index);
  // Set by the dialog's timer reading and clearing them.
  bool m_bClipped = false;
  bool m_bExpanding = false;
  double OutputScale() const { return m_B; }
  double MeanSlope() const { return m_slope; }

 private:
  void Recompute(int fs);

  TransferCurve m_curve = nullptr;
  double m_b = 0;      // bias
  double m_dr = 0;     // drive factor
  double m_c0 = 0;     // the curve at the bias
  double m_slope = 0;  // mean slope m
  double m_B = 0;      // output scale
  double m_Kw = 0, m_Kd = 0, m_H = 0, m_release = 0;
  bool m_hiNoise = false;
  struct FirstOrder {
    double b = 0, a = 0;  // envelope low-pass
  } m_env;
  double m_hpB0 = 0, m_hpB1 = 0, m_hpA1 = 0;
  dsp::BiquadCoefficients m_emphasis;
  std::array<dsp::BiquadCoefficients, 3> m_tone{};
  struct Channel {
    double w1 = 0, w2 = 0;  // emphasis filter
    double s = 0;           // envelope low-pass state
    double R = 0;           // expander envelope
    double q = 0;           // output high-pass
    std::array<dsp::BiquadHistory, 3> tone{};
  };
  std::array<Channel, 2> m_ch{};
};
