#pragma once
// Speech-enhancement primitives: the minima-controlled recursive averaging (MCRA) noise estimator
// of Cohen and Berdugo, and the Wiener and Ephraim-Malah (MMSE short-time spectral amplitude)
// gains computed from a priori and a posteriori SNRs.
//
// Each primitive has a double form (the mathematics) and a fixed-point form for the filters that
// keep their spectra in int32: power spectra and noise powers as plain int32 values, SNRs in Q15
// (value / 2^15) and gains in Q31 (value / 2^31, saturated to 2^31 - 1).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

// Status of the fixed-point forms.
enum class NsStatus : int {
  kOk = 0,
  kOverflow = 1,      // some results were saturated (a warning: the results are still usable)
  kBadArgument = -1,  // null arrays or a non-positive length: nothing was written
};

inline constexpr int32_t kQ31One = 2147483647;  // the largest Q31 value, standing for 1.0
inline constexpr int32_t kQ15One = 32768;

// Tuning of the MCRA estimator. The defaults are the published ones for speech.
struct McraParameters {
  double alphaS = 0.8;         // time smoothing of the frequency-smoothed periodogram
  double alphaD = 0.95;        // noise averaging while speech is absent
  double alphaP = 0.2;         // smoothing of the speech-presence probability
  double delta = 5.0;          // S / Smin above which a bin holds speech
  double windowSeconds = 1.0;  // span of the minimum search
};

// Minima-controlled recursive averaging. Per bin k and frame l, with the periodogram P:
//   Sf = 0.25 P[k-1] + 0.5 P[k] + 0.25 P[k+1]            (frequency smoothing, edges mirrored)
//   S  = alphaS S + (1 - alphaS) Sf                        (time smoothing)
//   Smin = min(Smin, S), Stmp = min(Stmp, S); every L frames Smin = min(Stmp, S), Stmp = S
//   p  = alphaP p + (1 - alphaP) [S > delta Smin]          (speech-presence probability)
//   a  = alphaD + (1 - alphaD) p
//   D  = a D + (1 - a) P                                   (noise power)
// The first frame starts S, Smin and Stmp at the frame's smoothed periodogram and leaves D as the
// caller set it, so that a run opening with speech does not begin with the speech as its noise.
class McraNoiseEstimator {
 public:
  McraNoiseEstimator() = default;
  // frameLength is the transform length (frameLength/2 + 1 bins); hop is the frame advance in
  // samples (0: half the frame). Returns false for a rate or length that is not positive.
  bool Init(int sampleRate, int frameLength, int hop = 0, const McraParameters& parameters = {});
  int Bins() const { return m_bins; }
  // Frames in one minimum-search window.
  int WindowFrames() const { return m_windowFrames; }
  // Forgets every frame seen (the next Update starts afresh).
  void Reset();

  // One frame: the periodogram `power` (Bins() values) updates the noise power `noise` in place.
  void Update(const double* power, double* noise);
  // Fixed-point form: the noise power is read and written as int32 (rounded, at least 1).
  NsStatus Update(const int32_t* power, int32_t* noise);

  // The speech-presence probability of bin k after the last update (for tests and displays).
  double PresenceProbability(int k) const { return m_presence[static_cast<size_t>(k)]; }

 private:
  McraParameters m_parameters;
  int m_bins = 0;
  int m_windowFrames = 1;
  int m_framesInWindow = 0;
  bool m_started = false;
  std::vector<double> m_smoothed;   // S
  std::vector<double> m_minimum;    // Smin
  std::vector<double> m_running;    // Stmp
  std::vector<double> m_presence;   // p
  std::vector<double> m_work;       // Sf
  std::vector<double> m_powerCopy;  // the fixed-point form's arguments in double
  std::vector<double> m_noiseCopy;
};

// Wiener gain xi / (1 + xi) for the a priori SNR xi (0 for xi <= 0).
double WienerGain(double prioriSnr);
// Fixed point: Q15 a priori SNRs -> Q31 gains.
NsStatus WienerGainUpdate(const int32_t* prioriSnrQ15, int32_t* gainQ31, int count);

// Ephraim-Malah MMSE short-time spectral amplitude gain from the Wiener gain W = xi / (1 + xi)
// and the a posteriori SNR gamma, with v = W gamma:
//   G = sqrt(pi)/2 sqrt(v)/gamma exp(-v/2) [(1 + v) I0(v/2) + v I1(v/2)]
// G approaches W for large v and grows without bound as gamma approaches 0 (the fixed-point form
// then saturates at 1.0).
double EphraimMalahGain(double wienerGain, double postSnr);
// Fixed point: Q31 Wiener gains and Q15 a posteriori SNRs -> Q31 gains. kOverflow when any gain
// was limited to 2^31 - 1.
NsStatus EphraimMalahGainUpdate(const int32_t* wienerQ31, const int32_t* postSnrQ15, int32_t* gainQ31, int count);

// exp(-x) I0(x) and exp(-x) I1(x) for x >= 0 (modified Bessel functions, scaled so that they stay
// finite for large x); relative error below 1e-6.
double ScaledBesselI0(double x);
double ScaledBesselI1(double x);

}  // namespace dsp
