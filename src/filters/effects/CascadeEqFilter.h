#pragma once
// The cascaded graphic equalisers (20 bands about half an octave apart, 30 bands a third of an
// octave apart): one peaking section per band in series, then the master gain. The gains arrive
// in tenths of a decibel (SetCurve) or as linear factors in "Amp" presets; a band centred above
// 0.49 of the rate stays flat. Sections are designed at the first block and again at
// the block after any change, without clearing the histories.
#include <array>
#include <span>
#include <vector>

#include "dsp/IirDesign.h"
#include "filters/effects/EffectFilter.h"

// How one cascaded equaliser is laid out.
struct CascadeEqLayout {
  std::span<const double> centres;  // Hz, used as listed
  double edgeExponent;              // the band's upper edge is fc x e^edgeExponent
  double octaves;                   // bandwidth of each peaking section
  // Active bands below 36000, 25000, 18000 and 13000 Hz.
  std::array<int, 4> bandsBelow;
};

class CCascadeEqFilter : public CEffectFilter {
 public:
  // Largest band count of the family (the gains hold one entry more: the master gain).
  static constexpr int kMaxBands = 30;
  // Gains from presets and curves are kept inside +-100 dB.
  static constexpr double kMinGain = 1e-5;
  static constexpr double kMaxGain = 1e5;

  explicit CCascadeEqFilter(const CascadeEqLayout& layout);

  int GetLookBehind() override { return 64; }
  bool UseSilentHistory() override { return true; }
  // values[i] in tenths of a dB (fractions kept) for i below min(count, N + 1); entry N is the
  // master gain.
  void SetCurve(double* values, double* a, double* b, double* c, int count) override;
  void GetCurve(double* values, double* a, double* b, double* c, int* countOut) override;
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;

  int Bands() const { return static_cast<int>(m_layout.centres.size()); }
  int ActiveBandsFor(int sampleRate) const;
  int ActiveBands() const { return m_nActiveBands; }
  double Centre(int band) const { return m_layout.centres[band]; }
  // Whether band `band` acts at this rate: the top bands are dropped at low rates, and a band
  // centred above 0.49 of the rate is left flat.
  bool HoldsBand(int band, int sampleRate) const;
  double Gain(int i) const { return m_gain[i]; }
  // The section of band i as designed for the current run (flat bands included).
  const dsp::BiquadCoefficients& Section(int i) const { return m_section[i]; }

 private:
  void Design(int fs);

  CascadeEqLayout m_layout;
  std::array<double, kMaxBands + 1> m_gain{};  // linear; entry Bands() the master
  int m_nActiveBands = 0;
  std::array<dsp::BiquadCoefficients, kMaxBands> m_section{};
  // Per channel and band: the band's outputs one, two and three samples back. The next band reads
  // Y2 and Y3 of the band before it as its own input one and two samples back.
  struct History {
    std::array<double, kMaxBands + 1> y1{}, y2{}, y3{};
  };
  std::array<History, 2> m_hist{};
};
