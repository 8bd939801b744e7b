#pragma once
// The "Rudodovuvid" parametric equaliser: up to ten points (frequency, gain, bandwidth in octaves)
// run in series. Points 1 to N-1 are peaking sections (point 1 may be a low shelf instead), point N
// a first-order high shelf, then the master gain. A peaking point centred above 0.49 of the rate
// is flat.
//
// The low shelf takes point 1's linear gain as its shelf parameter, so its gain at low frequencies
// is the square of that gain (+6 dB set gives +12 dB); the dialog draws the same law.
#include <array>

#include "dsp/IirSection.h"
#include "dsp/OnePole.h"
#include "filters/effects/EffectFilter.h"

class CParametricFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 26;
  static constexpr int kPoints = 10;
  // The curve arrays hold one entry more than the points (the master gain after the gains).
  static constexpr int kCurveEntries = 11;
  static constexpr int kMaxSections = 12;
  static constexpr double kMinGain = 1e-5;
  static constexpr double kMaxGain = 1e5;
  static constexpr double kMinOctaves = 0.01;
  static constexpr double kMaxOctaves = 10.0;
  static constexpr double kMinFrequency = 1.0;
  static constexpr double kMaxFrequency = 1e6;

  CParametricFilter();

  int GetLookBehind() override { return 64; }
  bool UseSilentHistory() override { return true; }
  // (bandwidths, gains, frequencies, reserved, count): eleven values from each array, the
  // eleventh gain being the master gain; count is the number of points N.
  void SetCurve(double* bandwidths, double* gains, double* frequencies, double* reserved, int count) override;
  void GetCurve(double* bandwidths, double* gains, double* frequencies, double* reserved, int* countOut) override;
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The gain in dB the filter applies at frequency f for these points (as SetCurve takes them, the
  // master gain left out) at sample rate fs: what the dialog draws.
  static double ResponseDb(const double* gains, const double* frequencies, const double* bandwidths, int count,
                           bool lowShelf, double fs, double f);

  // Whether a peaking point at this frequency acts at rate fs (above 0.49 fs it is left flat).
  static bool HoldsFrequency(double frequency, double fs);

  int Points() const { return m_nFilters; }
  double Gain(int i) const { return m_gain[i]; }
  double Frequency(int i) const { return m_freq[i]; }
  double Bandwidth(int i) const { return m_bw[i]; }
  bool LowShelf() const { return m_bLowShelf; }

 private:
  void Design(int fs);
  struct Sections {
    std::array<dsp::BiquadCoefficients, kMaxSections> peak{};
    dsp::OnePoleSection shelf;
    dsp::BiquadCoefficients low;
  };
  static Sections DesignSections(const double* gains, const double* frequencies, const double* bandwidths, int count,
                                 bool lowShelf, double fs);
  // Keeps every curve value usable: gains and bandwidths positive, frequencies above 0.
  void ClampCurve();

  std::array<double, 15> m_gain{};  // linear; entry 10 the master gain
  std::array<double, 15> m_freq{};  // Hz
  std::array<double, 15> m_bw{};    // octaves
  int m_nFilters = kPoints;
  bool m_bLowShelf = false;

  // Sections 1..N-1 (index = point number), the high shelf, the low shelf.
  std::array<dsp::BiquadCoefficients, kMaxSections> m_peak{};
  dsp::OnePoleSection m_shelf;
  dsp::BiquadCoefficients m_low;
  // Per channel: each section's outputs one, two and three samples back (the high shelf keeps its
  // state in y1 of section N), and the low shelf's own history.
  struct History {
    std::array<double, kMaxSections + 1> y1{}, y2{}, y3{};
    dsp::BiquadHistory low;
  };
  std::array<History, 2> m_hist{};
};
