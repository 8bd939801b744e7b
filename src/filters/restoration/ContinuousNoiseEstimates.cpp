// The per-frame routines of the continuous noise filter that follow the signal: the automatic
// threshold estimates of modes 2 and 3, and the Artifact Suppression gain rule (a decision-directed
// a priori SNR estimate with over-subtraction).
#include <algorithm>
#include <cmath>
#include <limits>

#include "filters/restoration/ContinuousNoiseFilter.h"

using namespace vxspectral;

namespace {
// 8 x 8388607^2: a threshold never exceeds the power of a full-scale frame.
constexpr double kMaxAutoThreshold = 562949819203592.0;
// A bin whose own magnitude stands this far above the threshold keeps it in Artifact Suppression.
constexpr double kOwnBinAboveNoise = 3.0;
// Normal CNF under Artifact Suppression works from the user's threshold curve, which the dialog
// places about 6 dB above the noise print: the noise power the rule estimates the SNR against is
// this share of the threshold's square (the print's level), and a bin twice the threshold is
// programme judged by itself.
constexpr double kCurveNoisePower = 0.2;
constexpr double kOwnBinAboveCurve = 2.0;
// Mode 3's estimate: the span of each half of the least-power search (CContNoiseFilter), and the
// lift of the least ring mean above which a bin counts as programme.
constexpr double kLeastSpanSeconds = CContNoiseFilter::kLeastSpanSeconds;
constexpr double kLeastLift = 3.0;
constexpr int kLeastNeighbours = 2;
// Noise against a held note: the bins each side a bin's least power is compared with, and how far
// above the lowest of them it may stand and still be noise (well beyond the scatter of noise).
constexpr int kToneWindow = 32;
constexpr double kToneRoom = 4.0;
// Estimate A's top value: bins each side of the top bin it is averaged over, and the lift of its
// least over frames above which it counts as programme.
constexpr int kTopNeighbours = 8;
constexpr double kTopLift = 2.0;
// Half-width of the frequency smoothing of Artifact Suppression.
constexpr int kSmoothingHalfWidth = 10;
// A threshold of 0 (after a level jump, or from a silent noise print) is read as this.
constexpr double kTinyThreshold = 1e-30;

// The over-subtraction factor of Artifact Suppression for an a priori SNR: 1 above 20 dB, rising
// to 3.5 as the SNR falls to 0.
double OverSubtraction(double xi) { return 10.0 * std::log10(xi) > 20.0 ? 1.0 : std::min(3.0 - std::log10(xi), 3.5); }
}  // namespace

// Ring slot advance and the per-entry ring values; false when the thresholds are not due this
// frame (the estimate counter runs 2, 1: every second frame).
bool CContNoiseFilter::AdvanceRingAndStore() {
  const int B = m_nRunBins;
  m_ring.index = (m_ring.index + 1) % m_nRingLength;
  float* slot = m_ring.powers[m_ring.index].data();
  if (m_nChannels == 2) {
    for (int k = 0; k <= B - 2; ++k) slot[k] = static_cast<float>(0.5 * (m_powers[0][k] + m_powers[1][k]));
  } else {
    for (int k = 0; k < B; ++k) slot[k] = m_powers[0][k];
  }
  if (--m_nEstimateCounter == 0) {
    m_nEstimateCounter = 2;
    return false;
  }
  return true;
}

void CContNoiseFilter::EstimateA() {
  FormFramePowers();
  if (m_bFreeze) return;
  const int B = m_nRunBins;
  const int n = m_nRingLength;
  const bool stereo = m_nChannels == 2;

  // Frame sum and the value at the top bin (the hiss level near 20 kHz), from this frame; the top
  // value also averaged over the bins around the top bin (see below).
  double frameSum = 0.0;
  double top = 0.0, topAround = 0.0;
  const int topLimit = stereo ? B - 2 : B - 1;
  const int topLo = std::max(0, m_nTopBin - kTopNeighbours), topHi = std::min(topLimit, m_nTopBin + kTopNeighbours);
  auto value = [&](int k) {
    return stereo ? static_cast<double>(m_powers[0][k]) + m_powers[1][k] : 2.0 * m_powers[0][k];
  };
  if (stereo) {
    for (int k = 0; k <= B - 2; ++k) frameSum += 0.5 * (static_cast<double>(m_powers[0][k]) + m_powers[1][k]);
  } else {
    for (int k = 0; k < B; ++k) frameSum += 2.0 * m_powers[0][k];
  }
  if (m_nTopBin >= 0 && m_nTopBin <= topLimit) {
    top = value(m_nTopBin);
    for (int k = topLo; k <= topHi; ++k) topAround += value(k);
    topAround /= topHi - topLo + 1;
  }
  if (!AdvanceRingAndStore()) return;

  const double E = frameSum / B;
  double meanSum = 0.0;
  for (int j = 0; j < n; ++j) meanSum += m_ring.frameMeans[j];
  const double G = (1.0 + meanSum) / n;
  // A sudden change of level: start the thresholds again from the ring's statistics.
  if (std::fabs((E - G) / G) > 70.0) std::fill(m_thresholdLeft.begin(), m_thresholdLeft.end(), 0.0);
  m_ring.frameMeans[m_ring.index] = E;
  if (m_bFirstFill) {
    m_bFirstFill = false;
    for (int j = 0; j < n; ++j)
      if (j != m_ring.index) m_ring.powers[j] = m_ring.powers[m_ring.index];
  }

  // Steadiness alone takes the noise-like parts of a programme for noise: a hi-hat, a snare, a
  // breath. A bin's threshold never exceeds the least power its ring means have held over the last
  // second or two (lifted above the noise's scatter), which hiss keeps and programme falls below.
  const std::vector<double>& noise = UpdateLeastRingMeans();
  // The top value stands for hiss spread evenly over the band. A cymbal or a hi-hat reaches the top
  // bin too, in hits: the top value counts only as far as it stays through the quietest frame of
  // the last second or two, as hiss does (the least over frames of its average around the top bin,
  // lifted above the scatter of that average).
  if (m_nLeastUpdates == 1) {
    m_dTopLeastPrevious = m_dTopLeastCurrent;
    m_dTopLeastCurrent = std::numeric_limits<double>::max();
  }
  m_dTopLeastCurrent = std::min(m_dTopLeastCurrent, topAround);
  top = std::min(top, kTopLift * std::min(m_dTopLeastCurrent, m_dTopLeastPrevious));
  const double rateFactor = 44100.0 / m_nSampleRate;
  const double level = m_nParam[2] / 100.0 + 0.4;
  for (int i = 0; i <= B - 2; ++i) {
    double mu = 0.0;
    for (int j = 0; j < n; ++j) mu += m_ring.powers[j][i];
    mu /= n;
    double var = 0.0;
    for (int j = 0; j < n; ++j) {
      const double d = mu - m_ring.powers[j][i];
      var += d * d;
    }
    const double sigma = std::sqrt(var / n);
    // An entry that is exactly silent in every frame is as steady as it gets.
    double c = mu > 0.0 ? sigma / mu : 0.0;
    if (m_nLowBand < i && i < m_nHighBand) c += 0.25;
    c = std::max(c, 0.1);
    double T = 1.0 + (0.9 * m_thresholdLeft[i] + 0.9 * rateFactor * top) * level / (c + 0.001);
    T = std::min({T, kMaxAutoThreshold, noise[i]});
    m_thresholdLeft[i] = m_thresholdRight[i] = T;
  }
}

const std::vector<double>& CContNoiseFilter::UpdateLeastRingMeans() {
  const int B = m_nRunBins;
  const int n = m_nRingLength;
  if (m_leastCurrent.size() != static_cast<size_t>(B)) {
    m_leastCurrent.assign(static_cast<size_t>(B), std::numeric_limits<double>::max());
    m_leastPrevious.assign(static_cast<size_t>(B), std::numeric_limits<double>::max());
    m_nLeastUpdates = m_nRingUpdates = 0;
  }
  const double updateSeconds = 2.0 * m_nHop / std::max(1, m_nSampleRate);
  const int span = std::max(1, static_cast<int>(std::lround(kLeastSpanSeconds / updateSeconds)));
  if (m_nLeastUpdates >= span) {
    m_leastPrevious.swap(m_leastCurrent);
    std::fill(m_leastCurrent.begin(), m_leastCurrent.end(), std::numeric_limits<double>::max());
    m_nLeastUpdates = 0;
  }
  ++m_nLeastUpdates;
  const bool ringFilled = ++m_nRingUpdates * 2 > n;
  // The fewer frames a ring mean holds, the further its least value falls below the noise.
  const double lift = kLeastLift * (1.0 + 1.0 / n);
  // The ring means, each also averaged with its neighbours (noise is smooth across frequency):
  // a short ring at a low rate holds too few frames for a steady least value otherwise.
  std::vector<double>& means = m_ringMeans;
  means.assign(static_cast<size_t>(B), 0.0);
  for (int i = 0; i < B; ++i) {
    for (int j = 0; j < n; ++j) means[i] += m_ring.powers[j][i];
    means[i] /= n;
  }
  std::vector<double>& least = m_leastBoth;
  least.assign(static_cast<size_t>(B), 0.0);
  for (int i = 1; i <= B - 2; ++i) {
    const int lo = std::max(1, i - kLeastNeighbours), hi = std::min(B - 2, i + kLeastNeighbours);
    double mu = 0.0;
    for (int k = lo; k <= hi; ++k) mu += means[k];
    mu /= hi - lo + 1;
    // The ring starts filled with placeholders: its means count once it holds the run's frames.
    if (ringFilled) m_leastCurrent[i] = std::min(m_leastCurrent[i], mu);
    least[i] = std::min(m_leastCurrent[i], m_leastPrevious[i]);
  }
  // A held note is as steady as hiss, so its bins keep a least power as high as the note itself and
  // were taken for noise: a clean chord came out 5 to 20 dB SNR against itself. Noise is smooth
  // across frequency, a note a narrow peak: a bin's least may stand at most kToneRoom above the
  // lowest least of its neighbourhood (kToneWindow bins each side) and still count as noise.
  m_leastNoise.assign(static_cast<size_t>(B), 0.0);
  for (int i = 1; i <= B - 2; ++i) {
    // Until a whole span has been seen, the least so far is the programme the run opened with (a
    // recording that starts with its music, not with a pause): nothing is taken for noise yet.
    if (!(m_leastPrevious[i] < std::numeric_limits<double>::max())) continue;
    const int lo = std::max(1, i - kToneWindow), hi = std::min(B - 2, i + kToneWindow);
    const double floor = *std::min_element(least.begin() + lo, least.begin() + hi + 1);
    m_leastNoise[i] = lift * std::min(least[i], kToneRoom * floor);
  }
  m_leastNoise[0] = m_leastNoise[std::min(1, B - 1)];
  if (B >= 2) m_leastNoise[B - 1] = m_leastNoise[std::max(0, B - 2)];
  return m_leastNoise;
}

void CContNoiseFilter::EstimateB() {
  FormFramePowers();
  if (m_bFreeze) return;
  if (!AdvanceRingAndStore()) return;
  const int B = m_nRunBins;
  const bool amplitudes = m_nParam[7] != 0;
  // The threshold is the noise the ring has seen: the least of the ring's mean powers over the
  // last second or two, lifted above the noise's own scatter. The recent mean itself, summed with
  // nine tenths of the last threshold, put the threshold at ten times the programme's own power
  // and turned speech and music down by several dB.
  const std::vector<double>& noise = UpdateLeastRingMeans();
  for (int i = 1; i <= B - 2; ++i) {
    double T = noise[i];
    if (amplitudes) T = std::sqrt(std::max(T, 0.0));
    m_thresholdLeft[i] = m_thresholdRight[i] = T;
  }
}

void CContNoiseFilter::ArtifactSuppressionRule(int c, double& gainSum) {
  const int B = m_nRunBins;
  float* spec = m_spectrum[c].data();
  double* M = m_run.magnitude[c].data();
  double* S = m_run.smoothed[c].data();
  double* C = m_run.clean[c].data();
  for (int t = 0; t < B; ++t) {
    const float a = spec[2 * t], b = spec[2 * t + 1];
    M[t] = std::sqrt(a * a + b * b) * m_dInvN;
  }
  M[B] = 0.0;

  static const double* const weights = [] {
    static double w[kSmoothingHalfWidth + 1];
    for (int d = 0; d <= kSmoothingHalfWidth; ++d) w[d] = 1.0 / std::sqrt(d + 1.0);
    return w;
  }();
  for (int t = 0; t < B; ++t) {
    double sum = 0.0, weightSum = 0.0;
    const int lo = std::max(t - kSmoothingHalfWidth, 1);
    const int hi = std::min(t + kSmoothingHalfWidth, B);
    for (int m = lo; m <= hi; ++m) {
      const double u = weights[std::abs(m - t)];
      sum += M[m] * u;
      weightSum += u;
    }
    S[t] = sum / (weightSum + 1e-300);
  }

  const double alpha = m_dAlpha;
  const double beta = (1.0 + alpha) / 2.0;
  const double s = m_dStrength;
  // The rule compares magnitudes. The Auto Spectrum estimate keeps its thresholds as powers (its
  // next update builds on them), so the rule takes their square roots; compared as they are, every
  // bin looked like noise and the whole file was turned down by the same amount.
  const bool powerThresholds = m_bAutomatic && m_nParam[6] != 3;
  // Normal CNF (thresholds from the noise print's curve): the SNR is estimated in powers against
  // the print's level and the gain is the over-subtracted power gain, floored at the attenuation
  // in dB. The rule below (the SNR as the magnitude's excess over the threshold, the gain mixed
  // towards 1 by the strength p2/300) never took noise down by more than 7.6 dB at the
  // attenuation of 50 the dialog starts at, and judged speech a few dB above the noise as noise.
  const bool fromCurve = !m_bAutomatic && !m_bSubtraction;
  for (int t = 0; t < B; ++t) {
    const double threshold = powerThresholds ? std::sqrt(std::max(Threshold(c, t), 0.0)) : Threshold(c, t);
    const double T = std::max(threshold, kTinyThreshold);
    if (fromCurve) {
      const double level = M[t] > kOwnBinAboveCurve * T ? std::max(S[t], M[t]) : S[t];
      const double post = (level / T) * (level / T) / kCurveNoisePower;
      const double previous = (C[t] / T) * (C[t] / T) / kCurveNoisePower;
      double xiA = std::max(post - 1.0, 0.0), xiB = xiA;
      if (m_run.decisionState) {
        xiA = (1.0 - alpha) * xiA + alpha * previous;
        xiB = (1.0 - beta) * xiB + beta * previous;
      }
      const double f = OverSubtraction(xiB);
      const double G = std::clamp(1.0 - f / (xiA + 1.0), 0.0, 1.0);
      C[t] = G * level;
      const double g = std::max(G, m_dGainFloor);
      gainSum += g;
      const float gf = static_cast<float>(g);
      spec[2 * t] *= gf;
      spec[2 * t + 1] *= gf;
      continue;
    }
    // The smoothing across frequency keeps lone noise peaks from standing out (musical noise);
    // across a harmonic of speech or music it averages the peak with the valleys beside it and
    // turned the programme down. A bin far above the noise is programme: it is judged by itself.
    const double level = M[t] > kOwnBinAboveNoise * T ? std::max(S[t], M[t]) : S[t];
    const double gamma = std::max(level / T - 1.0, 0.0);
    double xiA = gamma, xiB = gamma;
    if (m_run.decisionState) {
      xiA = (1.0 - alpha) * gamma + alpha * C[t] / T;
      xiB = (1.0 - beta) * gamma + beta * C[t] / T;
    }
    const double f = OverSubtraction(xiB);
    const double G = 1.0 - f / (xiA + 1.0);
    C[t] = std::max(G * M[t], 0.0);
    const double atten = std::clamp((1.0 - G) * s, 0.0, 1.0);
    const double g = 1.0 - atten;
    gainSum += g;
    const float gf = static_cast<float>(g);
    spec[2 * t] *= gf;
    spec[2 * t + 1] *= gf;
  }
}
