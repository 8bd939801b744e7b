#pragma once
// How much of a hum notch's band is a steady tone. Mains hum is one sinusoid that keeps its frequency
// and phase for seconds; speech, music and noise passing through the same narrow band change phase
// and level all the time. The band output is turned down to 0 Hz at the notch's frequency and
// averaged over about a second: a steady tone keeps its full level there, programme material
// averages out. The weight (0..1) says how much of the notch to apply, so a notch set to a
// frequency that carries no hum leaves the recording alone and one that finds hum removes it.
#include <algorithm>
#include <cmath>
#include <numbers>

class HumPresence {
 public:
  // `hz`: the notch's centre; `fs`: the sample rate.
  void Design(double hz, double fs) {
    const double w = 2 * std::numbers::pi * hz / fs;
    m_cos = std::cos(w);
    m_sin = std::sin(w);
    m_a = 1.0 - std::exp(-1.0 / (kSeconds * fs));
    Clear();
  }
  void Clear() {
    m_re = 1.0;
    m_im = 0.0;
    m_i = m_q = m_p = 0.0;
    m_count = 0;
  }
  // Takes the notch's band output for one sample; returns the weight of the notch.
  double Update(double band) {
    m_i += m_a * (band * m_re - m_i);
    m_q += m_a * (band * m_im - m_q);
    m_p += m_a * (band * band - m_p);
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
    return std::clamp((coherence - kNoiseCoherence) / (kToneCoherence - kNoiseCoherence), 0.0, 1.0);
  }

 private:
  static constexpr double kSeconds = 0.75;
  static constexpr double kNoiseCoherence = 0.25;
  static constexpr double kToneCoherence = 0.7;
  static constexpr int kRenormaliseEvery = 4096;
  double m_cos = 1, m_sin = 0, m_a = 0;
  double m_re = 1, m_im = 0, m_i = 0, m_q = 0, m_p = 0;
  int m_count = 0;
};
