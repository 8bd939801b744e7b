#pragma once
// Sub-harmonic synthesiser: band-limits the input, shifts it down by about one octave with the
// time-stretch library's pitch shifter (tempo 1) and mixes the result with the dry signal. The
// output is exactly as long as the input: the shifted stream and the dry stream are paired sample
// by sample, and what the shifter has not given back at the end is the dry signal alone.
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CTimeStretcher;

class CSubharmonicFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 60;
  CSubharmonicFilter();
  ~CSubharmonicFilter() override;

  int GetLookBehind() override { return 0xC000; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // Set when the writer clipped; the dialog's timer reads and clears it.
  bool m_bClipped = false;

 private:
  void Recompute(int fs);
  // Appends what the shifter has, mixed with the dry samples it belongs to.
  void Receive(std::vector<int32_t>& into, unsigned framesPerCall);
  // The output of the oldest dry sample with the sub sample `sub`.
  int32_t Mix(double sub);

  std::unique_ptr<CTimeStretcher> m_shifter;
  std::vector<float> m_put, m_received;
  int m_channels = 1;
  int m_fs = 44100;
  double m_Gs = 1, m_Gout = 1, m_phase = 1;
  dsp::IirSection4 m_bandDesign;  // band-limit low-pass (second or fourth order)
  double m_hp40[4] = {}, m_hp40A[4] = {}, m_hp20[4] = {}, m_hp20A[4] = {};
  struct Channel {
    dsp::IirSection4 band;
    double hp40W[3] = {}, hp20W[3] = {};
  };
  std::array<Channel, 2> m_ch{};
  // Dry samples given to the shifter and not yet written, oldest first.
  std::deque<int32_t> m_dry;
  std::vector<int32_t> m_scratch;  // one block's output
};
