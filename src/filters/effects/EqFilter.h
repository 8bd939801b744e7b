#pragma once
// The 10-band graphic equaliser: ten octave-wide band-pass resonators (31.25 Hz to 16 kHz) run in
// parallel on the input, each band's output weighted and added to the input, then the master gain.
// A band's weight w gives the gain 1 + w at its centre: 2.0 (about +9.5 dB) at full boost, -0.8
// (about -14 dB) at full cut, 0 flat.
#include <array>
#include <cmath>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CEqFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 20;
  static constexpr int kBands = 10;
  // Slider positions 0..100: 50 is flat, 0 the strongest boost.
  static constexpr int kSliderFlat = 50;

  CEqFilter();

  int GetLookBehind() override { return 32; }
  // values: the ten band weights, then the master gain (eleven doubles); count is not used.
  void SetCurve(double* values, double* a, double* b, double* c, int count) override;
  void GetCurve(double* values, double* a, double* b, double* c, int* countOut) override;
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) override;
  void ClampParams() override;

  int ActiveBands() const { return m_nActiveBands; }
  double BandWeight(int band) const { return m_weight[band]; }
  double MasterGain() const { return m_dMaster; }
  // Bands the equaliser runs at a rate: 10, 9 below 35000 Hz, 8 below 20000 Hz.
  static int ActiveBandsFor(int sampleRate);
  // Centre of a band in Hz: 31.25 doubling per band.
  static double Centre(int band) { return std::ldexp(31.25, band); }
  // Whether a band acts at this rate: within the rate's band count and centred at most 0.49 of the
  // rate (the 4 kHz band of an 8 kHz file would sit on half the rate).
  static bool HoldsBand(int band, int sampleRate);

 private:
  // Weights and master gain from the slider positions p0..p10.
  void WeightsFromParams();
  void Design(int fs);

  std::array<double, kBands> m_weight{};
  double m_dMaster = 1.0;
  int m_nActiveBands = kBands;
  std::array<dsp::ResonatorSection, kBands> m_band{};  // coefficients
  // Per band and channel: the band's last two outputs.
  std::array<std::array<double, kBands>, 2> m_y1{}, m_y2{};
};
