#include "filters/restoration/ContinuousNoiseFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>
#include <string>

#include "dsp/WindowFunctions.h"
#include "platform/DebugOutput.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Tick.h"
#include "resources/StringTable.h"

using namespace vxspectral;

namespace {

constexpr double kArrivalOffset = 0.001;  // added to arriving samples before windowing
constexpr uint32_t kSpectrumDisplayMs = 500;
constexpr int kPresetValueCount = 25;
constexpr int kPresetExponentLimit = 30;  // a stored p3 below this is an exponent: B = 2^(p3 + 8)

int RoundDownToPowerOfTwo(int v) {
  int p = 1;
  while (p <= v / 2) p <<= 1;
  return p;
}

// Any requested bin count onto the sizes the filter can run: a power of two in 32 .. 16384.
int ValidBinCount(int requested) {
  return RoundDownToPowerOfTwo(std::clamp(requested, CContNoiseFilter::kMinBins, CContNoiseFilter::kMaxBins));
}

// A stored bin count, which may be an exponent (B = 2^(e+8)).
int BinCountFromPreset(int stored) {
  if (stored < kPresetExponentLimit) {
    const int e = std::clamp(stored, -3, 6);  // 32 .. 16384 bins
    return 1 << (e + 8);
  }
  return ValidBinCount(stored);
}

// Counts the samples the output takes.
class CountingSink : public SampleSink {
 public:
  CountingSink(SampleSink& inner, int64_t& count) : m_inner(inner), m_count(count) {}
  int WriteSample(int32_t value) override {
    if (!m_inner.WriteSample(value)) return 0;
    ++m_count;
    return 1;
  }

 private:
  SampleSink& m_inner;
  int64_t& m_count;
};

}  // namespace

CContNoiseFilter::CContNoiseFilter() {
  SetIdentity(kFilterType, "ContinuousNoise", "Continuous Noise");
  SetDefaultParams({20, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0});
  m_bOldFft = platform::GetProfileInt("VEXOR64", "useOldFFT", 0) != 0;
  m_points.assign(kDefaultPointCount + 2, CurvePoint{});
}

void CContNoiseFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 1, 300);
  m_nParam[1] = std::clamp(m_nParam[1], 1, 1000);
  m_nParam[2] = std::clamp(m_nParam[2], 0, 100);
  m_nParam[3] = ValidBinCount(m_nParam[3]);
  m_nParam[4] = std::clamp(m_nParam[4], 10, 50);
  m_nParam[6] = std::clamp(m_nParam[6], 0, 3);
  for (int i : {7, 8, 9, 10}) m_nParam[i] = m_nParam[i] != 0 ? 1 : 0;
}

// ---- thresholds and curve points ----------------------------------------------------------------

void CContNoiseFilter::SetNoiseSpectrum(const double* left, const double* right, int n, bool takeRoots) {
  if (!left || n <= 0) return;
  n = std::min(n, kMaxBins * 4);
  if (!right) right = left;
  m_nBins = n;
  m_nParam[3] = n;
  m_thresholdLeft.resize(static_cast<size_t>(n));
  m_thresholdRight.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double l = std::max(FiniteOrZero(left[i]), 0.0);
    const double r = std::max(FiniteOrZero(right[i]), 0.0);
    m_thresholdLeft[i] = takeRoots ? std::sqrt(l) : l;
    m_thresholdRight[i] = takeRoots ? std::sqrt(r) : r;
  }
}

void CContNoiseFilter::GetNoiseSpectrum(int* n, double* left, double* right) const {
  const int bins = static_cast<int>(std::min(m_thresholdLeft.size(), m_thresholdRight.size()));
  if (n) *n = bins;
  for (int i = 0; i < bins; ++i) {
    if (left) left[i] = std::sqrt(std::max(m_thresholdLeft[i], 0.0));
    if (right) right[i] = std::sqrt(std::max(m_thresholdRight[i], 0.0));
  }
}

void CContNoiseFilter::GetNoiseSpectrum(int* n, std::vector<double>& left, std::vector<double>& right) const {
  left.assign(m_thresholdLeft.size(), 0.0);
  right.assign(m_thresholdLeft.size(), 0.0);
  GetNoiseSpectrum(n, left.data(), right.data());
}

void CContNoiseFilter::GetCurvePoints(std::vector<CurvePoint>& points, int* count, int* bins) const {
  points = m_points;
  if (count) *count = m_nPointCount;
  if (bins) *bins = m_nBins > 0 ? m_nBins : m_nParam[3];
}

void CContNoiseFilter::SetCurvePoints(int count, const CurvePoint* points) {
  // Fewer than two points make no curve; a count outside the range would leave a stale count
  // beside the new records, so such a call changes nothing.
  if (!points || count < 2 || count > kMaxCurvePoints) return;
  m_points = CurveRecords(points, count);
  m_nPointCount = count;
  m_nParam[5] = count;
}

void CContNoiseFilter::BuildThresholdsFromPoints(const CurvePoint* points) {
  const int bins = m_nBins > 0 ? m_nBins : ValidBinCount(m_nParam[3]);
  if (!points) points = m_points.data();
  const int count = std::min(m_nPointCount, static_cast<int>(m_points.size()));
  // The units the dialog hands over for the same points: powers for Normal CNF, amplitudes when
  // Artifact Suppression is on and in the modes that work on the noise print's magnitudes, so a
  // preset, a chain node or a batch run sounds as the dialog does.
  const bool square = m_nParam[6] == 0 && m_nParam[7] == 0;
  m_thresholdLeft.assign(static_cast<size_t>(bins), 0.0);
  m_thresholdRight.assign(static_cast<size_t>(bins), 0.0);
  BuildThresholdCurve(points, count, bins, false, square, m_thresholdLeft.data());
  BuildThresholdCurve(points, count, bins, true, square, m_thresholdRight.data());
}

// ---- presets ------------------------------------------------------------------------------------

int CContNoiseFilter::SavePreset(std::string_view name) {
  return SaveCurvePreset(*this, name, m_nParam, m_points, m_nPointCount);
}

int CContNoiseFilter::LoadPreset(std::string_view name) {
  int v[kPresetValueCount] = {};
  int count = kPresetValueCount;
  if (ReadPresetValues(name, v, &count) != 0) return 1;

  const std::string nameText(name);
  std::vector<CurvePoint> points;
  // Refused before anything is stored, so the filter keeps its previous settings.
  if (!LoadCurvePresetPoints(*this, name, v[5], points)) return 1;
  const int pointCount = static_cast<int>(points.size());

  m_nParam[0] = v[0];
  m_nParam[1] = v[1];
  m_nParam[2] = v[2];
  m_nBins = BinCountFromPreset(v[3]);
  m_nParam[3] = m_nBins;
  m_nParam[4] = std::clamp(v[4], 10, 50);
  m_nParam[5] = v[5];
  m_nParam[6] = v[6];
  if (v[6] >= 0 && v[6] <= 3) {
    m_bSubtraction = v[6] == 1;
    m_bAutomatic = v[6] == 2 || v[6] == 3;
  }
  m_nParam[7] = v[7];
  m_nParam[8] = 0;
  m_nParam[10] = v[10];
  ClampParams();
  m_nRingLength = 8;
  m_ring.index = 0;

  m_nPointCount = 0;  // SetCurvePoints accepts any count of 2 .. 999
  SetCurvePoints(pointCount, points.data());
  m_nParam[5] = v[5];
  BuildThresholdsFromPoints(m_points.data());
  m_strCurrentPreset = nameText;
  m_bParamsChanged = 1;
  return 0;
}

// ---- the run ------------------------------------------------------------------------------------

bool CContNoiseFilter::StartRun(const FilterRunSpec& spec) {
  const int channels = spec.channels, sampleRate = spec.sampleRate;
  ClampParams();
  m_nChannels = channels == 2 ? 2 : 1;
  m_nSampleRate = sampleRate > 0 ? sampleRate : 44100;
  m_nBins = ValidBinCount(m_nParam[3]);
  m_nLength = 2 * m_nBins;

  if (m_pDialog) {
    m_pDialog->BuildThresholdCurves();
    // The dialog hands over thresholds for its own bin count.
    m_nBins = ValidBinCount(m_nParam[3]);
    m_nLength = 2 * m_nBins;
  }
  // Without a dialog, or with one that hands nothing over (a stand-in that has no curve), the
  // filter's own points make the thresholds, as a preset's or a chain node's do.
  if (!m_pDialog || m_thresholdLeft.empty()) BuildThresholdsFromPoints(m_points.data());
  if (m_thresholdLeft.empty() || (m_nChannels == 2 && m_thresholdRight.empty())) {
    platform::AfxMessageBox(kStringNoNoiseSample);
    return false;
  }
  if (m_thresholdRight.empty()) m_thresholdRight = m_thresholdLeft;
  if (static_cast<int>(m_thresholdLeft.size()) != m_nBins) m_thresholdLeft = ResampleBins(m_thresholdLeft, m_nBins);
  if (static_cast<int>(m_thresholdRight.size()) != m_nBins) m_thresholdRight = ResampleBins(m_thresholdRight, m_nBins);

  m_nRunBins = m_nBins;
  const int B = m_nBins;
  const int N = m_nLength;
  m_nTopBin = static_cast<int>(static_cast<int64_t>(B) * 40000 / m_nSampleRate);
  if (m_nTopBin > B) m_nTopBin = B - 2;
  m_dMinAttack = B / (m_nSampleRate * std::numbers::pi);

  try {
    m_window.assign(static_cast<size_t>(N), 0.0);
    for (int c = 0; c < 2; ++c) {
      const size_t perBin = c < m_nChannels ? static_cast<size_t>(B) : 0;
      const size_t perSample = c < m_nChannels ? static_cast<size_t>(N) : 0;
      m_run.releaseGains[c].assign(perBin, 0.0);
      m_run.lowpassState[c].assign(perBin, 0.0);
      m_powers[c].assign(perBin, 0.0f);
      m_run.gatePower[c].assign(perBin, 0.0);
      m_spectrum[c].assign(perSample, 0.0f);
      m_run.clean[c].assign(perSample, 0.0);
      m_run.magnitude[c].assign(perSample + (perSample ? 1 : 0), 0.0);
      m_run.smoothed[c].assign(perSample, 0.0);
    }
    for (auto& ring : m_ring.powers) {
      if (ring.size() != static_cast<size_t>(B)) ring.assign(static_cast<size_t>(B), 1.0f);
    }
    if (m_bOldFft) {
      m_doubleFrame.assign(static_cast<size_t>(N), 0.0);
      m_doubleFft.Resize(N);
    } else {
      m_floatFrame.assign(static_cast<size_t>(N), 0.0f);
    }
  } catch (const std::bad_alloc&) {
    ReleaseRunArrays();
    platform::AfxMessageBox(kStringNoMemory, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  if (!m_bOldFft && !m_floatFft.Init(N)) {
    ReleaseRunArrays();
    platform::AfxMessageBox(kStringNoMemory, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  dsp::MakeHammingWindow(m_window.data(), N);
  m_run.decisionState = 0;
  m_run.gainsStarted = false;

  // A run in mode 0 or 1 after an automatic run must not start by discarding its curve.
  if (m_nParam[6] == 2) m_bAutomatic = true;
  if (m_nParam[6] == 0 || m_nParam[6] == 1) m_bAutomatic = false;
  m_bFreeze = m_nParam[8] != 0;
  if (m_bAutomatic && !m_bFreeze) {
    std::fill(m_thresholdLeft.begin(), m_thresholdLeft.end(), 1.0);
    std::fill(m_thresholdRight.begin(), m_thresholdRight.end(), 1.0);
    for (auto& ring : m_ring.powers) std::fill(ring.begin(), ring.end(), 1.0f);
  }
  std::fill(std::begin(m_ring.frameMeans), std::end(m_ring.frameMeans), 0.0);
  m_bFirstFill = true;
  m_nEstimateCounter = 2;
  m_leastCurrent.clear();
  m_leastPrevious.clear();
  m_dTopLeastCurrent = m_dTopLeastPrevious = std::numeric_limits<double>::max();

  m_nHop = std::max(1, static_cast<int>(m_nParam[4] / 100.0 * N));
  if (!m_run.frames.Start(N, m_nChannels, m_window.data(), kArrivalOffset, m_nHop)) {
    ReleaseRunArrays();
    platform::AfxMessageBox(kStringNoMemory, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  m_nOutputSamples = 0;
  m_bPriming = m_bQueued = false;
  m_primeHold.clear();
  m_bParamsChanged = 1;
  return true;
}

void CContNoiseFilter::UpdateParameters(int sampleRate) {
  ClampParams();
  const int N = m_nLength;
  const int B = m_nRunBins;
  m_nHop = std::max(1, static_cast<int>(m_nParam[4] / 100.0 * N));
  m_run.frames.SetHop(m_nHop);
  m_dInvN = 1.0 / N;
  m_dInvN2 = m_dInvN * m_dInvN;
  if (sampleRate > 0) m_nSampleRate = sampleRate;
  const double rate = m_nSampleRate;
  m_nLowBand = static_cast<int>(static_cast<int64_t>(B) * 40 / m_nSampleRate);
  m_nHighBand = static_cast<int>(static_cast<int64_t>(B) * 300 / m_nSampleRate);

  m_dAttackSeconds = std::max(m_nParam[0] / 1000.0, m_dMinAttack);
  m_dReleaseSeconds = m_nParam[1] / 1000.0;
  m_dAlpha = m_dReleaseSeconds;
  const double K = std::tan(m_nHop / (2.0 * m_dAttackSeconds * rate));
  m_b0 = m_b1 = 1.0 / (1.0 + 1.0 / K);
  m_a1 = (1.0 - 1.0 / K) / (1.0 + 1.0 / K);
  m_dDecay = std::pow(0.38, m_nHop / (rate * m_dReleaseSeconds));

  const int mode = m_nParam[6];
  m_bSubtraction = mode == 1;
  m_bAutomatic = mode == 2 || mode == 3;
  const double p2 = m_nParam[2];
  if (m_nParam[7] != 0)
    m_dStrength = p2 / 300.0;
  else if (m_bSubtraction)
    m_dStrength = 1.5 * p2 / 100.0;
  else if (m_bAutomatic)
    m_dStrength = 0.6 * p2 / 110.0 + 0.8;
  else
    m_dStrength = 0.6 * p2 / 100.0 + 0.8;

  m_dGainFloor = std::pow(10.0, -p2 / 20.0);
  m_bFreeze = m_nParam[8] != 0;
  m_nEstimateCounter = 2;
  // Below 5513 Hz the formula gives no frame at all; one frame keeps the estimates defined.
  m_nRingLength = std::clamp(static_cast<int>(8.0 * m_nSampleRate / 44100), 1, kMaxRingLength);
  m_ring.index = std::min(m_ring.index, m_nRingLength - 1);
}

void CContNoiseFilter::ForwardTransform(int c) {
  const int N = m_nLength;
  const double* frame = m_run.frames.Frame(c);
  float* s = m_spectrum[c].data();
  if (m_bOldFft) {
    for (int i = 0; i < N; ++i) m_doubleFrame[i] = static_cast<float>(frame[i]);
    m_doubleFft.Forward(m_doubleFrame.data());
    for (int i = 0; i < N; ++i) s[i] = static_cast<float>(m_doubleFrame[i]);
  } else {
    for (int i = 0; i < N; ++i) m_floatFrame[i] = static_cast<float>(frame[i]);
    m_floatFft.Forward(m_floatFrame.data(), s);
  }
}

void CContNoiseFilter::InverseTransform(int c) {
  const int N = m_nLength;
  double* frame = m_run.frames.Frame(c);
  const float* s = m_spectrum[c].data();
  if (m_bOldFft) {
    for (int i = 0; i < N; ++i) m_doubleFrame[i] = s[i];
    m_doubleFft.Backward(m_doubleFrame.data());
    for (int i = 0; i < N; ++i) frame[i] = m_doubleFrame[i];
  } else {
    m_floatFft.Inverse(s, m_floatFrame.data());
    for (int i = 0; i < N; ++i) frame[i] = m_floatFrame[i];
  }
}

void CContNoiseFilter::FormFramePowers() {
  const int B = m_nRunBins;
  if (m_nChannels == 2) {
    for (int c = 0; c < 2; ++c) {
      const float* s = m_spectrum[c].data();
      float* p = m_powers[c].data();
      for (int k = 0; k <= B - 2; ++k) {
        const double a = s[2 * k + 1], b = s[2 * k + 2];
        p[k] = static_cast<float>((a * a + b * b) * m_dInvN2);
      }
    }
  } else {
    const float* s = m_spectrum[0].data();
    float* p = m_powers[0].data();
    for (int k = 0; k < B; ++k) {
      const double a = s[2 * k], b = s[2 * k + 1];
      p[k] = static_cast<float>((a * a + b * b) * m_dInvN2);
    }
  }
}

void CContNoiseFilter::NormalRule(int c, double& gainSum) {
  const int B = m_nRunBins;
  const bool stereo = m_nChannels == 2;
  const int entries = stereo ? B - 1 : B;
  const int first = stereo ? 1 : 0;          // first position of entry 0
  const int firstSmoothed = stereo ? 5 : 6;  // entries whose first position exceeds 10
  const bool smooth = m_nParam[10] != 0;
  const double s = m_dStrength;
  float* spec = m_spectrum[c].data();
  const float* P = m_powers[c].data();
  double* z = m_run.lowpassState[c].data();
  double* R = m_run.releaseGains[c].data();
  double memory[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
  int memoryPos = 0;
  // The power an entry is compared with: the mean over it and its two neighbours, averaged with the
  // previous frame's. A single entry of steady noise scatters widely about its mean power; compared
  // alone with the threshold, its random peaks opened the gain and the release held it open, so
  // hiss came through at a few dB below its level.
  double* gate = m_run.gatePower[c].data();
  for (int k = 0; k < entries; ++k) {
    const double T = Threshold(c, k);
    const int lo = std::max(k - 1, 0), hi = std::min(k + 1, entries - 1);
    double local = 0.0;
    for (int j = lo; j <= hi; ++j) local += P[j];
    gate[k] = 0.5 * (gate[k] + local / (hi - lo + 1));
    // Mode 3 compares this too: its estimate is the noise bound mode 2 has, and a single entry at
    // the edge of a held note dips below it in some frames and was cut there.
    const double power = gate[k];
    double x = 1.0;
    // How far below the threshold the power lies sets how much of the attenuation a bin gets, in
    // decibels: a bin of noise alone (well below the threshold) goes down towards the
    // attenuation asked for, one just below it is barely touched. Taken as a linear gain,
    // 1 - s (T - P) / T, the same depth left hiss only about 9 dB down at an attenuation of 50 dB
    // (half of steady noise's frames come within a factor of two of the threshold).
    if (power < T) x = std::pow(m_dGainFloor, std::clamp(s * (T - power) / (T + 0.1), 0.0, 1.0));
    // The smoothing starts settled on the first frame's gain. Started at a gain of 0 it faded the
    // run in over the attack time, which left a clean opening 24 dB SNR against itself.
    if (!m_run.gainsStarted) z[k] = x / (1.0 + m_a1);
    const double w = x - m_a1 * z[k];
    const double y = m_b0 * w + m_b1 * z[k];
    z[k] = w;
    R[k] = std::max(y, R[k] * m_dDecay);
    double g = std::max(R[k], m_dGainFloor);
    if (smooth && k >= firstSmoothed) {
      const double unsmoothed = g;
      g = (g + memory[0] + memory[1] + memory[2] + memory[3] + memory[4]) / 6.0;
      memory[memoryPos] = unsmoothed;
      memoryPos = (memoryPos + 1) % 5;
    }
    gainSum += g;
    const float gf = static_cast<float>(g);
    spec[first + 2 * k] *= gf;
    spec[first + 2 * k + 1] *= gf;
  }
}

void CContNoiseFilter::SubtractionRule(int c, double& gainSum) {
  const int B = m_nRunBins;
  const double s = m_dStrength;
  float* spec = m_spectrum[c].data();
  for (int k = 0; k < B; ++k) {
    const float a = spec[2 * k], b = spec[2 * k + 1];
    const double m = std::sqrt(a * a + b * b) * m_dInvN;
    // A silent entry has nothing to subtract from.
    double q = m > 0.0 ? (m - s * Threshold(c, k)) / m : 0.0;
    if (q < 0.0) q = 0.0;
    // The strength is already in q (it scales the subtracted print). Scaling the mono gain by it
    // again turned the whole recording, speech included, down by the strength (2.5 dB at
    // attenuation 50), and never amplifying leaves nothing else for it to do.
    const double g = q;
    gainSum += g;
    spec[2 * k] = static_cast<float>(spec[2 * k] * static_cast<float>(g));
    spec[2 * k + 1] = static_cast<float>(spec[2 * k + 1] * static_cast<float>(g));
  }
}

void CContNoiseFilter::ProcessFrame(bool flushing) {
  for (int c = 0; c < m_nChannels; ++c) ForwardTransform(c);
  double gainSum = 0.0;
  const bool as = m_nParam[7] != 0;
  if (m_bSubtraction) {
    for (int c = 0; c < m_nChannels; ++c) {
      if (as)
        ArtifactSuppressionRule(c, gainSum);
      else
        SubtractionRule(c, gainSum);
    }
    if (as) m_run.decisionState = 1;
  } else if (as) {
    if (m_bAutomatic && !flushing) {
      if (m_nParam[6] == 3)
        EstimateB();
      else
        EstimateA();
    }
    for (int c = 0; c < m_nChannels; ++c) ArtifactSuppressionRule(c, gainSum);
    m_run.decisionState = 1;
  } else {
    if (m_bAutomatic && !flushing) {
      if (m_nParam[6] == 3)
        EstimateB();
      else
        EstimateA();
    } else {
      FormFramePowers();
    }
    for (int c = 0; c < m_nChannels; ++c) NormalRule(c, gainSum);
    m_run.gainsStarted = true;
  }
  for (int c = 0; c < m_nChannels; ++c) InverseTransform(c);
  m_dMeanGain = gainSum / (m_nChannels == 2 ? m_nLength : m_nRunBins);
}

void CContNoiseFilter::FitThresholdsToRun() {
  if (static_cast<int>(m_thresholdLeft.size()) != m_nRunBins)
    m_thresholdLeft = ResampleBins(m_thresholdLeft, m_nRunBins);
  if (static_cast<int>(m_thresholdRight.size()) != m_nRunBins)
    m_thresholdRight = ResampleBins(m_thresholdRight.empty() ? m_thresholdLeft : m_thresholdRight, m_nRunBins);
}

void CContNoiseFilter::ProcessSamples(const int32_t* samples, size_t count, int sampleRate, SampleSink& sink) {
  if (!m_run.frames.Started() || !samples) return;
  FitThresholdsToRun();
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    UpdateParameters(sampleRate);
  }
  // An automatic estimate takes nothing for noise until it has seen a whole span of the run (music
  // that opens the recording is not noise), so the run's opening is held until the estimate has
  // primed over it, and then processed from its first sample: hiss goes from the start too.
  if (m_run.frames.InputCount() == 0 && !m_bPriming && !m_bQueued && m_bAutomatic && !m_bFreeze) StartPriming();
  if (m_bPriming) {
    m_primeHold.insert(m_primeHold.end(), samples, samples + count);
    // Analysed a hop at a time (counted from the run's start), so that where the priming ends does
    // not depend on the block size: the rest of the block is only held.
    VectorSampleSink discard;
    const size_t ch = static_cast<size_t>(m_nChannels);
    size_t at = 0;
    while (m_bPriming && at + ch <= count) {
      const int64_t in = m_run.frames.InputCount();
      const size_t step = std::min((count - at) / ch, static_cast<size_t>(m_nHop - in % m_nHop)) * ch;
      m_run.frames.Feed(samples + at, step, discard, Flags(), [this](bool flushing) { ProcessFrame(flushing); });
      at += step;
      if (!m_primeStart.ringTaken && 2 * m_nRingUpdates >= m_nRingLength) {
        m_primeStart.ringTaken = true;
        m_primeStart.ring = m_ring;
      }
      if (m_primeStart.primedAt < 0 && EstimatesPrimed()) m_primeStart.primedAt = m_run.frames.InputCount();
      const bool settled = m_primeStart.primedAt >= 0 && m_run.frames.InputCount() - m_primeStart.primedAt >=
                                                             static_cast<int64_t>(kPrimeSettleSeconds * m_nSampleRate);
      if (settled || m_run.frames.InputCount() >= static_cast<int64_t>(kMaxPrimeSeconds * m_nSampleRate))
        EndPriming(sink);
    }
  } else if (m_bQueued) {
    CountingSink counted(sink, m_nOutputSamples);
    m_run.frames.FeedQueued(samples, count, counted, Flags(), [this](bool flushing) { ProcessFrame(flushing); });
  } else {
    CountingSink counted(sink, m_nOutputSamples);
    m_run.frames.Feed(samples, count, counted, Flags(), [this](bool flushing) { ProcessFrame(flushing); });
  }

  if (m_bLiveDisplay && m_pDialog) {
    const uint32_t now = platform::GetTickCount();
    if (now - m_lastDisplayTime > kSpectrumDisplayMs) {
      if (m_bAutomatic && m_nParam[9] != 0) m_pDialog->UpdateSpectrumDisplay();
      m_lastDisplayTime = now;
    }
  }
  platform::PumpMessages();
}

void CContNoiseFilter::TraceMissingOutput() const {
  const int64_t input = m_run.frames.InputCount() * m_nChannels;
  if (m_nOutputSamples == input) return;
  char line[96];
  std::snprintf(line, sizeof(line), "CNF BAD, wrote wrong byte count %lld missing\n",
                static_cast<long long>(m_nOutputSamples - input));
  platform::OutputDebugString(line);
}

bool CContNoiseFilter::EstimatesPrimed() const {
  // The least-power search has a whole span behind it (mode 2 and mode 3 share it).
  return !m_leastPrevious.empty() && m_leastPrevious[m_leastPrevious.size() / 2] < std::numeric_limits<double>::max();
}

void CContNoiseFilter::StartPriming() {
  m_bPriming = true;
  m_primeHold.clear();
  m_primeStart.run = m_run;
  m_primeStart.meanGain = m_dMeanGain;
}

void CContNoiseFilter::EndPriming(SampleSink& sink) {
  m_bPriming = false;
  m_bQueued = true;
  // The analysis ran the frames as a run would; only what the estimates learnt stays.
  PrimeStart& p = m_primeStart;
  m_run = std::move(p.run);
  m_dMeanGain = p.meanGain;
  if (p.ringTaken) m_ring = std::move(p.ring);
  p = PrimeStart{};
  std::vector<int32_t> hold;
  hold.swap(m_primeHold);
  CountingSink counted(sink, m_nOutputSamples);
  m_run.frames.FeedQueued(hold.data(), hold.size(), counted, Flags(),
                          [this](bool flushing) { ProcessFrame(flushing); });
}

int CContNoiseFilter::FinishRun(SampleSink& sink, bool outputInReadMode) {
  if (sink.RunAborted() || !m_run.frames.Started()) {
    // A cancelled run (a preview stopped by Run or Stop) ends short by design: nothing to trace.
    m_nFinishState = kFinishDone;
    m_dMeanGain = 1.0;
    ReleaseRunArrays();
    return 1;
  }
  // A run shorter than the priming span is processed now, with what the estimate learnt of it.
  if (m_bPriming) EndPriming(sink);
  if (!m_run.frames.Flushed()) {
    FitThresholdsToRun();
    if (m_bParamsChanged) {
      m_bParamsChanged = 0;
      UpdateParameters(m_nSampleRate);
    }
  }
  CountingSink counted(sink, m_nOutputSamples);
  if (m_run.frames.FinishOutput(counted, Flags(), outputInReadMode,
                                [this](bool flushing) { ProcessFrame(flushing); })) {
    m_nFinishState = kFinishAgain;
    return 0;
  }
  TraceMissingOutput();
  m_nFinishState = kFinishDone;
  m_dMeanGain = 1.0;
  ReleaseRunArrays();
  return 1;
}

void CContNoiseFilter::ReleaseRunArrays() {
  m_run.frames.Release();
  m_primeHold = {};
  m_primeStart = PrimeStart{};
  m_bPriming = false;
  for (int c = 0; c < 2; ++c) {
    m_spectrum[c] = {};
    m_run.clean[c] = {};
    m_run.magnitude[c] = {};
    m_run.smoothed[c] = {};
  }
  m_floatFrame = {};
  m_doubleFrame = {};
  m_floatFft.Init(0);
}
