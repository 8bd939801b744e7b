#pragma once
// How much of a hum notch's band is a steady tone. Mains hum is one sinusoid that keeps its frequency
// and phase for seconds; speech, music and noise passing through the same narrow band change phase
// and level all the time. The band output is turned down to 0 Hz at the notch's frequency and
// averaged over about a second: a steady tone keeps its full level there, programme material
// averages out. The weight (0..1) says how much of the notch to apply, so a notch set to a
// frequency that carries no hum leaves the recording alone and one that finds hum removes it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

class HumPresence {
 public:
  // `hz`: the notch's centre; `fs`: the sample rate.
  void Design(double hz, double fs) {
    const double w = 2 * std::numbers::pi * hz / fs;
    m_cos = std::cos(w);
    m_sin = std::sin(w);
    m_a = 1.0 - std::exp(-1.0 / (kSeconds * fs));
    m_aShort = 1.0 - std::exp(-1.0 / (kShortSeconds * fs));
    m_holdSamples = std::max(1.0, kHoldSeconds * fs);
    Clear();
  }
  void Clear() {
    m_re = 1.0;
    m_im = 0.0;
    m_i = m_q = m_p = 0.0;
    m_iShort = m_qShort = 0.0;
    m_keep = m_keepShort = 1.0;
    m_held = 0;
    m_count = 0;
  }
  // Takes the notch's band output for one sample; returns the weight of the notch.
  double Update(double band) {
    m_i += m_a * (band * m_re - m_i);
    m_q += m_a * (band * m_im - m_q);
    m_p += m_a * (band * band - m_p);
    m_iShort += m_aShort * (band * m_re - m_iShort);
    m_qShort += m_aShort * (band * m_im - m_qShort);
    m_keep *= 1.0 - m_a;  // what the averages still owe to their zero start
    m_keepShort *= 1.0 - m_aShort;
    const double re = m_re * m_cos + m_im * m_sin;
    m_im = m_im * m_cos - m_re * m_sin;
    m_re = re;
    if (++m_count == kRenormaliseEvery) {
      const double r = std::sqrt(m_re * m_re + m_im * m_im);
      m_re /= r;
      m_im /= r;
      m_count = 0;
    }
    if (!(m_p > 0.0)) return 0.0;
    // 1 for a steady sinusoid, about kNoiseCoherence for noise through the band.
    const double coherence = 2.0 * (m_i * m_i + m_q * m_q) / m_p;
    const double tone = std::clamp((coherence - kNoiseCoherence) / (kToneCoherence - kNoiseCoherence), 0.0, 1.0);
    if (tone == 0.0) return 0.0;
    // Hum keeps its level; a note that happens to sit on a harmonic of the mains (an A at 220 Hz
    // puts its third harmonic on 660 Hz = 11 x 60) swells and decays within its second. The
    // tone's level over the last tenth of a second against its level over the whole average, each
    // freed of its zero start, tells them apart: they stay within a factor of 1.3 for hum.
    const double level = std::sqrt(m_i * m_i + m_q * m_q) / (1.0 - m_keep);
    const double recent = std::sqrt(m_iShort * m_iShort + m_qShort * m_qShort) / (1.0 - m_keepShort);
    if (!(level > 0.0) || !(recent > 0.0)) return 0.0;
    // The tone counts once it has kept its level for a while: a decaying note passes through the
    // level of its own average on the way down, for a moment.
    m_held = std::fabs(std::log(recent / level)) < kSteadyLog ? m_held + 1 : 0;
    return tone * std::min(1.0, static_cast<double>(m_held) / m_holdSamples);
  }

 private:
  static constexpr double kSeconds = 0.75;
  static constexpr double kShortSeconds = 0.1;
  static constexpr double kHoldSeconds = 0.5;
  static constexpr double kSteadyLog = 0.262364;  // ln 1.3
  static constexpr double kNoiseCoherence = 0.25;
  static constexpr double kToneCoherence = 0.7;
  static constexpr int kRenormaliseEvery = 4096;
  double m_cos = 1, m_sin = 0, m_a = 0;
  double m_re = 1, m_im = 0, m_i = 0, m_q = 0, m_p = 0;
  double m_aShort = 0, m_iShort = 0, m_qShort = 0;
  double m_keep = 1, m_keepShort = 1;
  double m_holdSamples = 1;
  int64_t m_held = 0;  // samples the tone has kept its level
  int m_count = 0;
};
