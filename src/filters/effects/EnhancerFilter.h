#pragma once
// Multiband dynamics ("Punch and Crunch"): the signal is split into four bands by three crossovers
// (fixed at 125, 900 and 4500 Hz, or the user's in variable mode), each band gets its own detector
// and a compressor, upward expander or automatic level control gain, and the bands are summed
// again. The dialog's band meters receive the four gains and envelopes after every block.
#include <array>
#include <string_view>

#include "filters/effects/EffectFilter.h"

class CEnhancerFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 33;
  static constexpr int kBands = 4;
  // The crossovers of fixed mode, and where a new filter starts in variable mode.
  static constexpr double kFixedCrossovers[3] = {125.0, 900.0, 4500.0};
  // The fourth value exchanged with the dialog's band graph.
  static constexpr double kGraphTop = 22000.0;
  enum Mode { kCompressor = 0, kExpander = 1, kAlc = 2 };

  CEnhancerFilter();

  // values[0..2] are the crossovers, values[3] the graph's top; up to four values, more changes
  // nothing.
  void SetCurve(double* values, double* a, double* b, double* c, int count) override;
  // The four values (count 4); the graph's top then returns to 22000.
  void GetCurve(double* values, double* a, double* b, double* c, int* countOut) override;
  // "Set" and then the crossovers under "Freqs" ("%g," each): 1 when both were written.
  int SavePreset(std::string_view name) override;
  // "Set", then the crossovers of "Freqs" when the preset has them (a preset without them keeps
  // the current crossovers). A missing "Set" or a damaged "Freqs" loads nothing: 1.
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  const std::array<double, 3>& Crossovers() const { return m_fc; }
  double BandGain(int band) const { return m_band[band].gain; }
  double Envelope(int band) const { return m_band[band].env; }
  double Drive() const { return m_drive; }

 private:
  struct Section3 {
    double b[4] = {1, 0, 0, 0}, a[4] = {1, 0, 0, 0};
  };
  struct Band {
    double s = 1.0, env = 0.001, gain = 1.0;  // detector state, envelope, gain
    double b = 1, a = 0, release = 0;         // detector low-pass and release factor
    double threshold = 1;
  };
  struct Channel {
    double hp[3][3] = {}, lp[3][3] = {};  // section histories
  };
  void Recompute(int fs);
  // The four bands of one sample of channel c (drive and offset applied).
  void Split(int c, double x, double* bands);
  double Detect(Band& band, double u) const;
  double GainOf(const Band& band) const;

  std::array<double, 3> m_fc{kFixedCrossovers[0], kFixedCrossovers[1], kFixedCrossovers[2]};
  double m_graphTop = kGraphTop;
  double m_drive = 1.05, m_outputGain = 1, m_exponent = 0;
  int m_mode = kCompressor;
  bool m_variable = false;
  Section3 m_hpDesign[3], m_lpDesign[3];
  std::array<Band, kBands> m_band{};
  std::array<Channel, 2> m_ch{};
  double m_right = 0;  // the right output of the frame being written
};
