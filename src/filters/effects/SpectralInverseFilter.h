#pragma once
// The spectral inverse decoder undoes the spectrum inversion of simple speech scramblers: either by
// negating every other frame (which mirrors the spectrum about a quarter of the rate), or by
// multiplying with a sine carrier and low-pass filtering the product ("Modulation Decode", a
// fourth-order Chebyshev low-pass with 3 dB ripple at the carrier minus the offset).
#include <array>
#include <cstdint>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CSpectralInverseFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 74;
  static constexpr int kInvertMode = 0, kModulationMode = 1;

  CSpectralInverseFilter();

  // Presets in order A, read back by the low-pass filters' loader.
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  double Carrier() const { return m_dCarrier; }
  double LowPassCorner() const { return m_dCorner; }
  double GainFactor() const { return m_dGain; }

 private:
  void Design(int fs);

  double m_dGain = 1.0;
  double m_dCarrier = 0, m_dCorner = 0;
  int64_t m_nFrame = 0;                         // frames since Start: the carrier's phase and the inversion's sign
  std::array<dsp::IirSection4, 2> m_lowPass{};  // per channel, with its states
};
