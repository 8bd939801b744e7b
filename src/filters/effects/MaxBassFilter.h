#pragma once
// Dyna Bass: splits off the band below a crossover and raises it with the level of the bass itself
// (normal mode: above a threshold by the depth as an exponent; "Compander Mode": at every level),
// after a subsonic high-pass. One detector serves both channels of a stereo file.
#include <array>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CMaxBassFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 83;
  CMaxBassFilter();

  int GetLookBehind() override { return 8820; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer*, CWaveBuffer*) override {
    m_nFinishState = kFinishDone;
    return 1;
  }
  void ClampParams() override;

  // The gains of the last sample of the last block (1 where the mode is off), as the meters get them.
  double CompanderGain() const { return m_gc; }
  double NormalGain() const { return m_gn; }
  double Crossover() const { return m_fx; }

 private:
  void Recompute(int fs);

  double m_T = 1, m_normalExp = 0, m_companderExp = 0, m_release = 0, m_G = 1;
  bool m_compander = false, m_stout = false;
  double m_detB = 0, m_detA = 0;  // detector low-pass (first order)
  double m_detState = 0, m_env = 0;
  double m_gc = 1, m_gn = 1;
  double m_fx = 0;
  double m_lp[4] = {}, m_lpA[4] = {}, m_hp[4] = {}, m_hpA[4] = {};  // crossover, third order
  dsp::IirSection4 m_subsonicDesign;
  struct Channel {
    double lpW[3] = {}, hpW[3] = {};
    dsp::IirSection4 subsonic;
  };
  std::array<Channel, 2> m_ch{};
  // What the first channel of a frame computed for the frame's second channel.
  double m_pending[2] = {};
};
