#pragma once
// The virtual phono preamp: plays a record transfer with the playback curve of its record type,
// allowing for how it was transferred (through a standard RIAA preamp, a flat preamp or a line
// input), with an optional third-order 40 Hz rumble filter, bass, mids and treble, volume and
// balance, mono (L+R) or verticals (L-R), and a balance meter for its dialog.
//
// Curve numbers: 0 RIAA from a flat transfer, 1 inverse RIAA (acoustical records from an RIAA
// preamp), 2 none, 3 Columbia, 4 American 78, 5 European 78 (from a flat transfer), 6 to 8 the same
// three from an RIAA transfer (the RIAA curve undone first).
#include <array>
#include <cstdint>

#include "dsp/IirDesign.h"
#include "dsp/IirSection.h"
#include "dsp/OnePole.h"
#include "filters/effects/EffectFilter.h"

class CRiaaFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 57;

  CRiaaFilter();

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The curve for a preamp (p0) and record type (p1).
  static int CurveNumber(int preamp, int recordType);
  int Curve() const { return m_nCurve; }
  // The factor the curve multiplies both gains by, and whether the rate-specific section runs.
  double CurveFactor() const { return m_dCurveFactor; }
  bool RateSpecificSection() const { return m_bRateSpecific; }
  double LeftGain() const { return m_dLeftGain; }
  double RightGain() const { return m_dRightGain; }
  // The balance meter: (right level - left level) / full scale.
  double Meter() const { return m_dMeter; }
  // Set when a block clipped; the dialog reads and clears it.
  int32_t m_bClipSeen = 0;
  // The meter as the level display draws it: 8 log10(1 + 10v) above 0, -8 log10(1 - 10v) below.
  static double ScaledMeter(double v);

 private:
  // A section with the states of both channels.
  struct Section {
    std::array<double, 5> b{}, a{};  // a[0] = 1
    int order = 0;
    std::array<std::array<double, 4>, 2> w{};
  };
  // A polynomial prototype in s normalised to `fnorm` Hz, by the bilinear transform.
  static void DesignPrototype(Section& s, std::initializer_list<double> num, std::initializer_list<double> den,
                              double fnorm, int fs);
  static void NewCoefficients(Section& s, const Section& designed);
  static double Run(Section& s, int c, double x);
  // The rate-specific RIAA section in direct form I.
  struct RateSection {
    double b1 = 0, b2 = 0, c1 = 0, c2 = 0;
    std::array<double, 2> x1{}, x2{}, y1{}, y2{};
  };
  double RunRate(int c, double x);
  void Design(int fs);

  int m_nCurve = 0;
  double m_dCurveFactor = 1.0;
  bool m_bRateSpecific = false;
  double m_dLeftGain = 1.0, m_dRightGain = 1.0;
  bool m_bRumble = false, m_bMono = false, m_bTone = true, m_bVerticals = false;

  Section m_rumble, m_inverse, m_curve;
  RateSection m_rate;
  // Bass, mids, treble.
  std::array<dsp::BiquadCoefficients, 3> m_tone{};
  std::array<std::array<dsp::BiquadHistory, 3>, 2> m_toneHist{};
  dsp::OnePoleSection m_smoother;
  std::array<double, 2> m_level{};        // smoothed output levels
  std::array<double, 2> m_smoothState{};  // the smoothers' states
  double m_dMeter = 0;
};
