#pragma once
// Reverb: an all-pass network with tapped early reflections, four room sizes and three tone
// settings. It adds no tail: the output is as long as the input.
#include <array>
#include <vector>

#include "filters/effects/EffectFilter.h"

class CReverbFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 23;
  CReverbFilter();

  int GetLookBehind() override { return static_cast<int>(0.2 * m_rate); }
  // Takes p0 .. p5 of the "Set" values; the rest keep theirs.
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  // Writes nothing: there is no tail. 0 with finish state 0, so that nobody calls it again.
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The largest prime not above n (n itself below 2).
  static int LargestPrimeAtMost(int n);
  // The lengths of the last recompute: all-pass stages 1 .. 7, and early taps 1 .. 5.
  const std::array<int, 8>& StageLengths() const { return m_len; }
  const std::array<int, 5>& TapLengths() const { return m_tap; }

 private:
  struct Stage {
    std::vector<double> data;
    int pos = 0;
  };
  struct FirstOrder {
    double b0 = 1, b1 = 0, a1 = 0, s = 0;
    double Run(double u) {
      const double w = u - a1 * s;
      const double y = b0 * w + b1 * s;
      s = w;
      return y;
    }
  };
  void Recompute(int fs);
  double AllPass(int i, double u);
  // The early reflections at interleaved input sample x, `index` samples into the run.
  double Early(const int32_t* x);

  int m_rate = 96000;
  std::array<Stage, 8> m_stage;
  std::array<int, 8> m_len{};
  std::array<double, 8> m_coef{};
  std::array<int, 5> m_tap{};
  std::array<double, 5> m_tapGain{};
  double m_wet = 0, m_dry = 1, m_gain = 1;
  int m_tone = 0;
  FirstOrder m_lp5000, m_lp2500, m_tapLowPass;
  // The early taps read the input low-passed along the interleaved samples; the input buffer stays
  // as it came (it is shared with previews and chain links), the low-passed copy lives here.
  std::vector<double> m_lowPassed;
  int64_t m_count = 0;  // interleaved samples since Start
  double m_right = 0;
};
