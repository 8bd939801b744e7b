#pragma once
// The channel blender mixes the two channels of a stereo recording into each other (p0 / 200 of
// the right channel into the left, p1 / 200 of the left into the right), can invert either
// channel's phase, and can make the recording mono above or below a crossover (third-order
// Butterworth low- and high-pass, which sum flat) while the other band keeps the blend. Mono
// recordings pass unchanged.
#include <array>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CBlenderFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 29;
  static constexpr int kMaxBlend = 200;

  CBlenderFilter();

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  double Crossover() const { return m_dCrossover; }

 private:
  void Design(int fs);

  double m_dKeepL = 1, m_dTakeL = 0, m_dKeepR = 1, m_dTakeR = 0;
  double m_dSignL = 1, m_dSignR = 1;
  bool m_bToMono = false, m_bBelow = false;
  double m_dCrossover = 0;
  // Third-order sections: b[0..3], a[1..3] (a[0] unused), and per channel their states.
  std::array<double, 4> m_hb{}, m_ha{}, m_lb{}, m_la{};
  std::array<std::array<double, 3>, 2> m_hw{}, m_lw{};
};
