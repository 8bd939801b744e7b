#pragma once
// Notch: a second-order band-reject around p1 Hz, p2 hundredths of an octave wide, made as the input
// minus a band-pass resonator; with "Slot Filter" (p3) the resonator's band alone passes.
#include <array>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CNotchFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 13;
  CNotchFilter();

  int GetLookBehind() override { return 32; }
  // Order A with p0..p3 only.
  int SavePreset(std::string_view name) override;
  // SetParams(v3, v1, v2, v4, then zeros).
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The band edges of the last design, Hz.
  double LowerEdge() const { return m_dLower; }
  double UpperEdge() const { return m_dUpper; }

 private:
  void Design(int fs);

  bool m_bSlot = false;
  dsp::ResonatorSection m_band;  // coefficients
  double m_dLower = 0, m_dUpper = 0;
  std::array<double, 2> m_y1{}, m_y2{};  // per channel, the last two resonator outputs
};
