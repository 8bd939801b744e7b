#pragma once
// Sub-harmonic synthesiser: band-limits the input, shifts it down by about one octave with the
// time-stretch library's pitch shifter (tempo 1) and mixes the result with the dry signal. The
// output is exactly as long as the input: the shifted stream and the dry stream are paired sample
// by sample, and what the shifter has not given back at the end is the dry signal alone.
#include <array>
#include <vector>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"
#include "filters/effects/ShiftedVoices.h"

class CSubharmonicFilter : public CShiftedVoicesFilter {
 public:
  static constexpr int kFilterType = 60;
  CSubharmonicFilter();
  ~CSubharmonicFilter() override;

  int GetLookBehind() override { return 0xC000; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

 private:
  void Recompute(int fs);
  // The output of a dry sample with its sub sample (24-bit scale, before the 20 Hz high-pass).
  int32_t Mix(int c, int32_t dry, double sub);

  double m_Gs = 1, m_Gout = 1, m_phase = 1;
  dsp::IirSection4 m_bandDesign;  // band-limit low-pass (second or fourth order)
  double m_hp40[4] = {}, m_hp40A[4] = {}, m_hp20[4] = {}, m_hp20A[4] = {};
  struct Channel {
    dsp::IirSection4 band;
    double hp40W[3] = {}, hp20W[3] = {};
  };
  std::array<Channel, 2> m_ch{};
};
