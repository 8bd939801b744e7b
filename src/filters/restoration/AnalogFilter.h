#pragma once
// Dynamic noise filter: a one-pole low-pass whose cutoff follows the signal's high-frequency level.
// Quiet passages lose their hiss; loud, bright passages open the cutoff towards half the sample
// rate. The enhancer mode adds the band above the cutoff instead of removing it.
#include <array>
#include <string_view>

#include "filters/framework/VxFilter.h"

class CAnalogFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 18;
  static constexpr int kTableSize = 1024;
  // The meter of the dialog runs 0..1024 and shows how far the cutoff sits below fs/2.
  static constexpr int kMeterRange = 1024;
  static constexpr int kMeterControlId = 1543;

  CAnalogFilter();

  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The table index the last block ended on (0 = cutoff at the chosen frequency).
  int LastIndex() const { return m_nLastIndex; }
  double HeldLevel() const { return m_dHeld; }

 private:
  void ComputeDerived(int sampleRate);

  // Parameters as the arithmetic uses them.
  double m_dThreshold = 0;  // T, internal 24-bit scale
  double m_dGain = 1;       // G
  bool m_bEnhancer = false;
  double m_dRelease = 0;  // r: the held level's factor per sample

  // High-pass at the lowest cutoff (detector): b0, b1, a1 and one state.
  double m_hpB0 = 0, m_hpB1 = 0, m_hpA1 = 0, m_hpW1 = 0;
  // Attack smoother: b0 = b1, a1 and one state.
  double m_atB0 = 0, m_atA1 = 0, m_atZ1 = 0;
  // Held level (starts at 1023) and the index the last block ended on.
  double m_dHeld = 1023;
  int m_nLastIndex = 0;
  // Table of one-pole low-passes from the lowest cutoff up to fs/2.
  std::array<double, kTableSize> m_tableB{};
  std::array<double, kTableSize> m_tableA{};
  // Table low-pass state per channel.
  double m_lpC1[2] = {0, 0};
};
