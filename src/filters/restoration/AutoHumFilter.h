#pragma once
// Automatic hum filter: a fixed cascade of three resonator notches at the mains frequency (50 or
// 60 Hz) and its second and third harmonics, with a meter of the hum's strength relative to the
// signal. It is the hum stage of the VO Rarad chain and has no dialog of its own.
//
// Besides the two fixed choices it can find the mains frequency itself: both cascades then run on
// the input, and the one whose fundamental band carries clearly more hum writes the output.
#include <array>
#include <cstdint>
#include <string_view>

#include "dsp/IirSection.h"
#include "dsp/OnePole.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/HumPresence.h"

class CAutoHumFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 50;
  static constexpr int kLookBehind = 32;
  static constexpr int kMeterMax = 990;
  static constexpr int kStages = 3;

  // p0. Any value other than these means 60 Hz.
  static constexpr int kHumOff = 0;
  static constexpr int kHum60 = 1;
  static constexpr int kHum50 = 2;
  static constexpr int kHumDetect = 3;

  CAutoHumFilter();

  int GetLookBehind() override { return kLookBehind; }
  int SavePreset(std::string_view name) override;
  int LoadPreset(std::string_view name) override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // Hum strength for the chain's meter, 0 .. 990; 0 after Finish.
  int GetMeter() const { return m_nMeter; }
  double HumRatio() const { return m_dHumRatio; }
  // The mains frequency in use: the one the parameters choose, or the one found in the signal.
  double MainsHz() const;
  bool DetectsMains() const { return m_nParam[0] == kHumDetect; }

  // Resonator coefficients like ComputeBandCoefficientsOctaves, but with 0.01 Hz as the lowest
  // lower band edge (the upper edge then stays fc 2^(octaves/2)).
  static void ComputeStageCoefficients(dsp::ResonatorSection& r, double fc, double fs, double octaves);

 private:
  // The two mains frequencies, each with its own cascade.
  static constexpr int kSets = 2;
  static constexpr double kSetHz[kSets] = {60.0, 50.0};

  void Design(int fs);
  static int SetFor(int mode) { return mode == kHum50 ? 1 : 0; }
  // One sample of channel c through the cascade of `set`; `band1` receives the first stage's band
  // output (the hum at the fundamental).
  double RunCascade(int set, int c, double x, double& band1);
  double Envelope(double in, double& state) const;

  int m_fs = 44100;
  int m_nChannels = 1;
  bool m_bDesigned = false;
  // Per mains frequency and channel the three stages; x1 and x2 hold each stage's input one and
  // two samples back without the offsets added in front of it.
  std::array<std::array<std::array<dsp::ResonatorSection, kStages>, 2>, kSets> m_stage{};
  // How much of each stage's notch is applied: only as much as its band holds a steady tone.
  std::array<std::array<std::array<HumPresence, kStages>, 2>, kSets> m_presence{};
  // The 0.5 Hz envelope low-passes: b0 = b1, a1, and one state each (the hum envelope per mains
  // frequency).
  dsp::OnePoleSection m_envelope;
  double m_humW1[kSets] = {0, 0};
  double m_humEnvelope[kSets] = {0, 0};
  double m_sigW1 = 0;
  // The cascade that writes the output (an index into kSetHz).
  int m_nSet = 0;
  double m_dHumRatio = 0;
  int m_nMeter = 0;
};
