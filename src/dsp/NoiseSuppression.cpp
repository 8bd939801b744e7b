/*
 * Tracks the noise power of each frequency bin across successive frames and turns SNRs into
 * spectral gains. The estimator keeps its history in per-bin vectors that Init sizes, and until
 * Init succeeds the bin count is 0 and both Update forms leave the noise untouched. The int32
 * Update wraps the double one: copy in, update, round back. The gain functions hold no state; the
 * fixed-point Ephraim-Malah loop calls its double form, while the Wiener loop does its own integer
 * arithmetic.
 */
#include "dsp/NoiseSuppression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp {

namespace {

constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo15 = 32768.0;

// Rounds to int32, saturating; NaN gives 0. `saturated` is set when the value was limited.
int32_t SaturateToInt32(double v, bool& saturated) {
  if (std::isnan(v)) return 0;
  // A value between 2^31 - 1 and 2^31 - 0.5 still rounds to the maximum, so it is not flagged as
  // limited. The flag is or-ed in, so one variable can collect the result of a whole loop.
  if (v >= 2147483647.0) {
    saturated = saturated || v > 2147483647.5;
    return std::numeric_limits<int32_t>::max();
  }
  if (v <= -2147483648.0) {
    saturated = true;
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(std::lround(v));
}

}  // namespace

// --- MCRA -------------------------------------------------------------------------------------

bool McraNoiseEstimator::Init(int sampleRate, int frameLength, int hop, const McraParameters& parameters) {
  // Checked before any member changes, so a refused Init keeps the earlier set-up. A length of at
  // least 2 also makes the default hop at least 1, which keeps the division below defined.
  if (sampleRate <= 0 || frameLength < 2) return false;
  if (hop <= 0) hop = frameLength / 2;
  m_parameters = parameters;
  m_bins = frameLength / 2 + 1;
  const double framesPerSecond = static_cast<double>(sampleRate) / hop;
  // At 16000 Hz with a hop of 256 there are 62.5 frames per second, so a 1 s window rounds to 63
  // frames. The lower bound of 1 covers windows shorter than half a frame.
  m_windowFrames = std::max(1, static_cast<int>(std::lround(parameters.windowSeconds * framesPerSecond)));
  const size_t n = static_cast<size_t>(m_bins);
  m_smoothed.assign(n, 0.0);
  m_minimum.assign(n, 0.0);
  m_running.assign(n, 0.0);
  m_presence.assign(n, 0.0);
  m_work.assign(n, 0.0);
  m_powerCopy.assign(n, 0.0);
  m_noiseCopy.assign(n, 0.0);
  Reset();
  return true;
}

void McraNoiseEstimator::Reset() {
  // Clearing this flag is enough for the spectra: the next Update overwrites the smoothed, minimum
  // and running values before reading them.
  m_started = false;
  m_framesInWindow = 0;
  std::fill(m_presence.begin(), m_presence.end(), 0.0);
}

void McraNoiseEstimator::Update(const double* power, double* noise) {
  const int n = m_bins;
  if (n <= 0 || power == nullptr || noise == nullptr) return;
  const McraParameters& p = m_parameters;

  // Frequency smoothing with a three-point Hann window; the edges mirror their neighbour.
  for (int k = 0; k < n; ++k) {
    // Bin 0 takes bin 1 on both sides, giving 0.5 P[0] + 0.5 P[1]. The weights still sum to 1 at
    // the edges, so a flat spectrum stays flat.
    const double left = power[k > 0 ? k - 1 : std::min(1, n - 1)];
    const double right = power[k + 1 < n ? k + 1 : std::max(0, n - 2)];
    m_work[static_cast<size_t>(k)] = 0.25 * left + 0.5 * power[k] + 0.25 * right;
  }

  if (!m_started) {
    for (int k = 0; k < n; ++k) {
      const size_t i = static_cast<size_t>(k);
      m_smoothed[i] = m_minimum[i] = m_running[i] = m_work[i];
      m_presence[i] = 0.0;
    }
    m_started = true;
    // The seeding frame counts towards the first window, so that window is as long as the later
    // ones.
    m_framesInWindow = 1;
    return;
  }

  const bool windowEnds = ++m_framesInWindow >= m_windowFrames;
  for (int k = 0; k < n; ++k) {
    const size_t i = static_cast<size_t>(k);
    const double s = p.alphaS * m_smoothed[i] + (1.0 - p.alphaS) * m_work[i];
    m_smoothed[i] = s;
    if (windowEnds) {
      // The running minimum covers just the window now ending, so older minima drop out here. The
      // minimum therefore looks back between one and two windows, which lets the noise floor rise
      // again after a quiet passage.
      m_minimum[i] = std::min(m_running[i], s);
      m_running[i] = s;
    } else {
      m_minimum[i] = std::min(m_minimum[i], s);
      m_running[i] = std::min(m_running[i], s);
    }
    // The comparison is strict, so digital silence (0 against a minimum of 0) counts as speech
    // absent.
    const double present = s > p.delta * m_minimum[i] ? 1.0 : 0.0;
    m_presence[i] = p.alphaP * m_presence[i] + (1.0 - p.alphaP) * present;
    // Presence near 1 pushes a towards 1 and freezes the noise. With the defaults, one speech
    // frame takes presence from 0 to 0.8 and a to 0.99, so noise 100 and power 600 give 105; with
    // presence 0 the result would be 125.
    const double a = p.alphaD + (1.0 - p.alphaD) * m_presence[i];
    noise[k] = a * noise[k] + (1.0 - a) * power[k];
  }
  if (windowEnds) m_framesInWindow = 0;
}

NsStatus McraNoiseEstimator::Update(const int32_t* power, int32_t* noise) {
  if (m_bins <= 0 || power == nullptr || noise == nullptr) return NsStatus::kBadArgument;
  const size_t n = static_cast<size_t>(m_bins);
  for (size_t i = 0; i < n; ++i) {
    m_powerCopy[i] = power[i];
    m_noiseCopy[i] = noise[i];
  }
  Update(m_powerCopy.data(), m_noiseCopy.data());
  bool saturated = false;
  // The floor of 1 applies after the first frame too, so a noise entry of 0 comes back as 1. The
  // caller's rounded array, not the double copy, carries the noise to the next frame.
  for (size_t i = 0; i < n; ++i) noise[i] = std::max<int32_t>(1, SaturateToInt32(m_noiseCopy[i], saturated));
  return saturated ? NsStatus::kOverflow : NsStatus::kOk;
}

// --- Wiener -----------------------------------------------------------------------------------

double WienerGain(double prioriSnr) {
  // Written as a negated test so that NaN also gives 0.
  if (!(prioriSnr > 0.0)) return 0.0;
  return prioriSnr / (1.0 + prioriSnr);
}

NsStatus WienerGainUpdate(const int32_t* prioriSnrQ15, int32_t* gainQ31, int count) {
  if (prioriSnrQ15 == nullptr || gainQ31 == nullptr || count <= 0) return NsStatus::kBadArgument;
  for (int k = 0; k < count; ++k) {
    const int64_t xi = prioriSnrQ15[k];
    if (xi <= 0) {
      gainQ31[k] = 0;
      continue;
    }
    // xi / (1 + xi) in Q31 = xi 2^31 / (xi + 2^15), rounded; always below 2^31.
    const int64_t denominator = xi + 32768;
    // The shifted value stays below 2^62 and fits int64. An SNR of 1.0 (32768) gives 2^46 / 65536
    // = 2^30, a gain of 0.5.
    const int64_t g = ((xi << 31) + denominator / 2) / denominator;
    gainQ31[k] = static_cast<int32_t>(std::min<int64_t>(g, kQ31One));
  }
  return NsStatus::kOk;
}

// --- Ephraim-Malah ----------------------------------------------------------------------------

// Polynomial approximations of the modified Bessel functions (Abramowitz and Stegun 9.8.1-9.8.4).
double ScaledBesselI0(double x) {
  x = std::fabs(x);
  if (x < 3.75) {
    const double t = (x / 3.75) * (x / 3.75);
    const double i0 =
        1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    // The small-argument series yields I0 itself, so the scaling is applied here; the
    // large-argument one below already approximates sqrt(x) exp(-x) I0(x), and no growing
    // exponential is ever formed.
    return std::exp(-x) * i0;
  }
  const double u = 3.75 / x;
  const double p =
      0.39894228 +
      u * (0.01328592 +
           u * (0.00225319 +
                u * (-0.00157565 +
                     u * (0.00916281 + u * (-0.02057706 + u * (0.02635537 + u * (-0.01647633 + u * 0.00392377)))))));
  return p / std::sqrt(x);
}

double ScaledBesselI1(double x) {
  const double ax = std::fabs(x);
  double r;
  if (ax < 3.75) {
    const double t = (ax / 3.75) * (ax / 3.75);
    const double i1 =
        ax * (0.5 + t * (0.87890594 +
                         t * (0.51498869 + t * (0.15084934 + t * (0.02658733 + t * (0.00301532 + t * 0.00032411))))));
    r = std::exp(-ax) * i1;
  } else {
    const double u = 3.75 / ax;
    const double p =
        0.39894228 +
        u * (-0.03988024 +
             u * (-0.00362018 +
                  u * (0.00163801 +
                       u * (-0.01031555 + u * (0.02282967 + u * (-0.02895312 + u * (0.01787654 - u * 0.00420059)))))));
    r = p / std::sqrt(ax);
  }
  // I1 is odd: the magnitude is computed from |x| and the sign put back.
  return x < 0 ? -r : r;
}

double EphraimMalahGain(double wienerGain, double postSnr) {
  // Tested before the SNR, so a zero Wiener gain gives 0 even when the SNR is 0 as well.
  if (!(wienerGain > 0.0)) return 0.0;
  if (!(postSnr > 0.0)) return std::numeric_limits<double>::infinity();
  const double v = wienerGain * postSnr;
  const double half = 0.5 * v;
  // The factor exp(-v/2) is already inside the scaled Bessel values, so a large v does not
  // overflow. With W = 0.5 and gamma = 2, v is 1, the bracket about 1.446 and the gain about
  // 0.641.
  const double bracket = (1.0 + v) * ScaledBesselI0(half) + v * ScaledBesselI1(half);
  constexpr double kHalfSqrtPi = 0.88622692545275801365;
  return kHalfSqrtPi * std::sqrt(v) / postSnr * bracket;
}

NsStatus EphraimMalahGainUpdate(const int32_t* wienerQ31, const int32_t* postSnrQ15, int32_t* gainQ31, int count) {
  if (wienerQ31 == nullptr || postSnrQ15 == nullptr || gainQ31 == nullptr || count <= 0) {
    return NsStatus::kBadArgument;
  }
  bool saturated = false;
  for (int k = 0; k < count; ++k) {
    const double w = wienerQ31[k] / kTwo31;
    const double gamma = postSnrQ15[k] / kTwo15;
    const double g = EphraimMalahGain(w, gamma);
    if (g * kTwo31 > 2147483647.5) saturated = true;
    // An infinite gain, from an SNR of 0 or less with a positive Wiener gain, takes the first
    // branch and becomes the largest Q31 value.
    gainQ31[k] = g * kTwo31 >= 2147483647.0 ? kQ31One : std::max<int32_t>(0, SaturateToInt32(g * kTwo31, saturated));
  }
  return saturated ? NsStatus::kOverflow : NsStatus::kOk;
}

}  // namespace dsp
