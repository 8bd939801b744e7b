#pragma once
// Dynamics: a single-band compressor with a downward expander (gate), an "ALC" mode that also lifts
// quiet passages, a de-esser mode that compresses only what lies above a crossover, and a peaking
// equaliser on the output (used by composite filters only). The gains of the last sample go to the
// dialog's meters after every block.
#include <array>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CCompressorFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 25;
  static constexpr int kLookBehind = 8820;
  CCompressorFilter();

  int GetLookBehind() override { return kLookBehind; }
  // The base class's "Set" values; a crossover below 200 or above 11000 Hz becomes 4000.
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The output equaliser: centre Hz, linear gain, width in octaves.
  void SetOutputEq(bool on, double centreHz, double gain, double octaves);

  // The gains of the last sample processed (linear): compressor and expander.
  double CompressorGain() const { return m_gc; }
  double ExpanderGain() const { return m_ge; }
  // The crossover frequency of the last design, Hz.
  double Crossover() const { return m_crossover; }

 private:
  struct Detector {
    double s = 0;      // the one-pole low-pass state
    double env = 1.0;  // the envelope, full scale after Start
  };
  void Recompute(int fs);
  void DesignCrossover(int fs);
  double Detect(Detector& d, double u) const;
  double Crossover(int c, double v);

  // Derived values.
  double m_t1 = 1, m_e1 = 0, m_gain = 1, m_t2 = 1, m_e2 = 0;
  double m_b = 1, m_a = 0, m_release = 0;
  bool m_alc = false, m_deEss = false, m_expand = false;
  double m_crossover = 4000;
  double m_x0 = 0, m_x1 = 0, m_x2 = 0, m_xa1 = 0, m_xa2 = 0;
  std::array<std::array<double, 2>, 2> m_xState{};  // per channel, direct form II
  Detector m_comp, m_exp;
  double m_gc = 1, m_ge = 1;
  double m_right = 0;  // the right output of the frame being written

  bool m_eqOn = false;
  double m_eqCentre = 1000, m_eqGain = 1, m_eqWidth = 0.5;
  dsp::BiquadCoefficients m_eq;
  std::array<dsp::BiquadHistory, 2> m_eqHistory{};
};
