#pragma once
// Overtone synthesiser: the part of the signal above a band edge is shifted up by about one
// octave with the time-stretch library's pitch shifter (tempo 1) and mixed with the dry signal,
// the shifted copy following the dry one by a fixed 1330 frames (at 44.1 kHz). The output is
// exactly as long as the input and its end is in order. Rates below 16 kHz are refused.
#include <array>
#include <vector>

#include "filters/effects/EffectFilter.h"
#include "filters/effects/ShiftedVoices.h"

class CDoublerFilter : public CShiftedVoicesFilter {
 public:
  static constexpr int kFilterType = 61;
  static constexpr int kLowestRate = 16000;
  // At and above this rate the shifted band is also low-passed at 10 kHz.
  static constexpr int kLowPassRate = 22000;
  CDoublerFilter();
  ~CDoublerFilter() override;

  int GetLookBehind() override { return 40960; }
  bool UseSilentHistory() override { return true; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The band edge of the last design (Hz), whether the 10 kHz low-pass is used, and how many
  // samples the shifted copy follows the dry signal by.
  double BandEdge() const { return m_edge; }
  bool LowPassUsed() const { return m_lowPass; }
  size_t DryOffset() const { return m_offset; }

 private:
  void Recompute(int fs);
  int32_t Mix(int c, int32_t dry, double shifted) const;

  bool m_refused = false;
  double m_G1 = 1, m_G2 = 1, m_edge = 0;
  bool m_lowPass = false;
  size_t m_offset = 0;
  double m_hp[4] = {}, m_hpA[4] = {}, m_lp[4] = {}, m_lpA[4] = {};
  struct Channel {
    double hpW[3] = {}, lpW[3] = {};
  };
  std::array<Channel, 2> m_ch{};
};
