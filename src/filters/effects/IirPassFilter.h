#pragma once
// What the low-pass, high-pass and band-pass filters share: IIR sections of order 1 to 4 (p0 + 1,
// Butterworth or Chebyshev with 3 dB ripple by p4) in direct form II, run per channel; "Keep
// Residue" (p5 or the flag) gives the filtered signal minus the input. Their presets store the
// parameters in the order p1, p2, p0, p3, p4, p5, p6, then zeros ("order A"), which the spectral
// inverse decoder shares.
#include <array>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

namespace effects {
// Order A: writes p1, p2, p0, p3, p4, p5, p6 and four zeros under "Set". 1 when written.
int SaveOrderAPreset(CVxFilter& filter, std::string_view name);
// Reads an order-A preset and hands it to SetParams(v3, v1, v2, v4, v5, v6, 0, 0, 0, 0, 0).
// 0 when loaded; 1 when the preset is missing or empty (nothing changes).
int LoadOrderAPreset(CVxFilter& filter, std::string_view name);
}  // namespace effects

class CIirPassFilter : public CEffectFilter {
 public:
  static constexpr int kMaxSections = 2;

  int SavePreset(std::string_view name) override { return effects::SaveOrderAPreset(*this, name); }
  int LoadPreset(std::string_view name) override { return effects::LoadOrderAPreset(*this, name); }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  int Order() const { return m_nParam[0] + 1; }
  // The coefficients of section i as last designed.
  const dsp::IirSection4& Section(int i) const { return m_section[0][i]; }

 protected:
  // One section of the filter's order and characteristic at fc Hz.
  dsp::IirSection4 DesignSection(bool highpass, double fc, double fs) const;
  // Designs m_nSections sections into `into` for the rate fs.
  virtual void Design(int fs, std::array<dsp::IirSection4, kMaxSections>& into) = 0;

  int m_nSections = 1;

 private:
  void Redesign(int fs);
  // Per channel, the sections in cascade with their states.
  std::array<std::array<dsp::IirSection4, kMaxSections>, 2> m_section{};
};
