#pragma once
// Whisper enhancer (filter type 71): keeps the speech band (200 Hz high-pass, 4500 Hz low-pass,
// both fourth-order Butterworth), follows its level and multiplies the band, while the level is
// above a threshold, by a power of the level's ratio to the threshold, then applies an output gain.
// Keep Residue gives what the processing took away.
//
// Parameters: p0 threshold (tenths of a dB), p1 ratio (100 = no change, below turns quiet passages
// up, above turns loud ones down), p2 output level (tenths of a dB), p3 level smoothing on when not
// 0, p4 response in ms (release time; smoothing corner 10000 / p4 Hz), p5..p9 stored only, p10 an
// upper cut-off kept for the presets (200..11000 Hz, else 4000 when a preset is loaded).
#include <array>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CForensicClipperFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 71;
  static constexpr int kLookBehind = 8820;

  CForensicClipperFilter();

  int GetLookBehind() override { return kLookBehind; }
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // The designs of the last Start (tests measure them).
  const dsp::IirSection4& HighPass() const { return m_design[0]; }
  const dsp::IirSection4& LowPass() const { return m_design[1]; }
  // The low-pass corner of the last Start: 4500 Hz, or 0.45 of the rate below 10 kHz.
  double LowPassCorner() const { return m_lowCorner; }
  // The gain of the last frame processed.
  double LastGain() const { return m_gain; }

 private:
  void Recompute();
  void ClearSections();

  int m_fs = 44100;
  double m_lowCorner = 4500;
  std::array<dsp::IirSection4, 2> m_design{};
  std::array<std::array<dsp::IirSection4, 2>, 2> m_band{};  // [channel][high-pass, low-pass]
  double m_threshold = 1, m_exponent = 0, m_output = 1, m_release = 1;
  bool m_smooth = true;
  double m_sb0 = 1, m_sa1 = 0, m_sw1 = 0;
  double m_envelope = 0;
  double m_gain = 1;
};
