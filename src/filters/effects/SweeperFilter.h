#pragma once
// The filter sweeper: a first-order low-pass, a first-order high-pass or a third-of-an-octave notch
// whose frequency moves from the start frequency (p0) to the stop frequency (p1) over the processed
// range, linearly or (p3 other than 0) logarithmically. The coefficients follow every frame's
// position in the range; at the end of the range the sweep starts again (a looping preview).
#include <array>
#include <cstdint>

#include "dsp/IirSection.h"
#include "dsp/OnePole.h"
#include "filters/effects/EffectFilter.h"

class CSweeperFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 44;
  static constexpr int kLowPass = 0, kHighPass = 1, kNotch = 2;

  CSweeperFilter();

  int GetLookBehind() override { return 64; }
  // "Set": p0..p4 and six zeros.
  int SavePreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The frequency at position n of a range of `length` samples (all channels counted).
  double FrequencyAt(int64_t n, int64_t length, int fs) const;
  int64_t RangeLength() const { return m_nLength; }
  int64_t Position() const { return m_nPos; }

 private:
  void Coefficients(double f, int fs);

  // The working copies taken at the last design.
  double m_dStart = 10, m_dStop = 10000;
  int m_nKind = kLowPass;
  bool m_bLog = false;

  int64_t m_nPos = 0;     // samples handled since the start of the range
  int64_t m_nLength = 0;  // samples in the range
  dsp::OnePoleSection m_pole;
  dsp::ResonatorSection m_notch;         // coefficients
  std::array<double, 2> m_w1{};          // first-order states
  std::array<double, 2> m_y1{}, m_y2{};  // the notch's last outputs
};
