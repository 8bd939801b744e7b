#pragma once
// Echo: two delay lines with levels, feedback, an optional low-pass, high-pass and inversion of the
// echo, a wet/dry mix and four stereo modes. The output is as long as the input.
#include <array>
#include <vector>

#include "filters/effects/EffectFilter.h"

class CEchoFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 53;
  // The longest line: 5 s at 192 kHz.
  static constexpr int kMaxDelay = 960000;
  CEchoFilter();

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The line lengths of the last recompute, samples.
  int Delay1() const { return m_len[0]; }
  int Delay2() const { return m_len[1]; }

 private:
  struct FirstOrder {
    double b0 = 1, b1 = 0, a1 = 0;
  };
  void Recompute(int fs);
  // Reads the line's value written `length` samples ago and writes v in its place.
  int32_t Step(int line, double v);
  double Treat(int line, double y, double g);

  // The lines are made at the first Start, so that throw-away filters (batch lists, the chain
  // palette) stay small; they live as long as the filter.
  std::array<std::vector<int32_t>, 2> m_line;
  std::array<int, 2> m_len{}, m_pos{};
  double m_g1 = 0, m_g2 = 0, m_feedback = 0, m_wet = 0.5, m_dry = 0.5;
  int m_mode = 0;
  bool m_lowPass = false, m_highPass = false, m_invert = false;
  double m_fl = 0, m_fr = 0;
  FirstOrder m_lp, m_hp;
  std::array<double, 2> m_lpState{}, m_hpState{};
  double m_right = 0;
};
