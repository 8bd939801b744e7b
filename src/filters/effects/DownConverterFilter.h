#pragma once
// Voice garbler: the band-limited voice goes to two pitch shifters (tempo 1) whose pitches are
// redrawn at random as the run goes on, and the output is the two shifted voices alone, so that a
// speaker cannot be recognised. The random pitches come from a generator of the filter's own,
// seeded from the clock at Start unless a seed was set (tests).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "filters/effects/EffectFilter.h"
#include "filters/effects/ShiftedVoices.h"

class CDownConverterFilter : public CShiftedVoicesFilter {
 public:
  static constexpr int kFilterType = 67;
  // Pitch offsets (octaves): the second voice's below the first, the random depth, and the
  // smallest drawn pitch that stereo applies.
  static constexpr double kSecondVoiceOffset = 0.15;
  static constexpr double kRandomDepth = 0.5;
  static constexpr double kSmallestDrawnPitch = 0.15;

  CDownConverterFilter();
  ~CDownConverterFilter() override;

  int GetLookBehind() override { return 0xC000; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // Every later Start seeds the generator with `seed` instead of the clock.
  void SetRandomSeed(uint32_t seed) { m_fixedSeed = seed; }
  // The pitches (octaves) the two voices were last given.
  double FirstPitch() const { return m_pitch[0]; }
  double SecondPitch() const { return m_pitch[1]; }

 private:
  void Recompute(int fs);
  // Uniform over 0 .. 32767.
  int NextRandom();
  double Draw() { return NextRandom() / 32767.0; }
  void SetPitch(int voice, double octaves);
  int32_t Mix(int c, int32_t dry, const double* voices);

  double m_G1 = 1, m_G2 = 1, m_q = 0;
  std::array<double, 2> m_pitch{};
  int m_counter = 0;
  std::optional<uint32_t> m_fixedSeed;
  uint32_t m_random = 1;
  double m_hp200[3] = {}, m_hp200A[3] = {}, m_lp[4] = {}, m_lpA[4] = {}, m_hp20[4] = {}, m_hp20A[4] = {};
  struct Channel {
    double hp200W[2] = {}, lpW[3] = {}, hp20W[3] = {};
  };
  std::array<Channel, 2> m_ch{};
};
