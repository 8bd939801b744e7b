#pragma once
// Continuous noise filter: removes steady broadband noise (hiss, tape and amplifier noise).
// Hamming-windowed frames are transformed, each spectrum entry is compared with a threshold
// spectrum and given a gain (attack and release smoothing, optional smoothing across frequency, a
// floor set by the attenuation), and the frames are transformed back and overlap-added.
//
// The thresholds come from the dialog's curve (through SetCurvePoints / SetNoiseSpectrum), from
// the curve points of a preset, from the noise print itself (spectral subtraction, mode 1) or from
// a running estimate (modes 2 and 3, ContinuousNoiseEstimates.cpp). Artifact Suppression (p7)
// replaces the gain rule by a decision-directed SNR estimate.
//
// Spectrum entries pair transform positions as noise prints and curves saved by earlier versions
// are indexed, so some entries combine values of two neighbouring bins (kept on purpose: stored
// curves depend on it). The library path (single precision) and the "useOldFFT" path (double
// precision FFTPACK) lay their spectra out differently; each rule names positions of the array.
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsp/RealFft.h"
#include "dsp/SignalPrimitives.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/HissFilterCurves.h"
#include "filters/restoration/SpectralFilterFrames.h"

class CContNoiseFilter : public CSpectralFrameFilter {
 public:
  static constexpr int kFilterType = 8;
  // The FFT sizes the dialog offers, in bins; every size the filter uses lies here.
  static constexpr int kMinBins = 32;
  static constexpr int kMaxBins = 16384;
  static constexpr int kDefaultPointCount = kCurveDefaultPointCount;
  static constexpr int kMaxPresetPoints = kCurvePresetMaxPoints;
  static constexpr int kMaxCurvePoints = 999;
  // Frames in the power history of the automatic estimates.
  static constexpr int kMaxRingLength = 9;
  // The automatic estimates take nothing for noise until they have seen this much of the run.
  static constexpr double kLeastSpanSeconds = 0.75;
  static constexpr double kMaxPrimeSeconds = 4.0;
  // Once they take noise, the thresholds that follow from it settle over a few estimates more.
  static constexpr double kPrimeSettleSeconds = 0.5;

  CContNoiseFilter();

  int GetLookBehind() override { return m_nLookBehind; }
  int SavePreset(std::string_view name) override;
  // 0 = loaded, 1 = missing or damaged (nothing changed).
  int LoadPreset(std::string_view name) override;
  void ClampParams() override;

  // --- the dialog's interface ---
  // B = n, p3 = n; copies n values per channel into the thresholds (square roots with takeRoots).
  void SetNoiseSpectrum(const double* left, const double* right, int n, bool takeRoots);
  // B and the square roots of the thresholds; the arrays hold at least B values.
  void GetNoiseSpectrum(int* n, double* left, double* right) const;
  void GetNoiseSpectrum(int* n, std::vector<double>& left, std::vector<double>& right) const;
  // The point records (count + 2 of them), the point count and B.
  void GetCurvePoints(std::vector<CurvePoint>& points, int* count, int* bins) const;
  // Takes `count` points (2 .. 999); any other count changes nothing.
  void SetCurvePoints(int count, const CurvePoint* points);
  // T_L and T_R over B bins from the points, in the units the dialog would hand over: squared
  // (powers) in Normal CNF without Artifact Suppression, as they stand (amplitudes) otherwise.
  void BuildThresholdsFromPoints(const CurvePoint* points);

  // --- a run without wave buffers (Start/Process/Finish forward here) ---
  bool StartRun(const FilterRunSpec& spec) override;
  void ProcessSamples(const int32_t* samples, size_t count, int sampleRate, vxspectral::SampleSink& sink) override;
  int FinishRun(vxspectral::SampleSink& sink, bool outputInReadMode) override;

  int BinCount() const { return m_nBins; }
  int PointCount() const { return m_nPointCount; }
  const std::vector<double>& LeftThresholds() const { return m_thresholdLeft; }
  const std::vector<double>& RightThresholds() const { return m_thresholdRight; }
  bool IsAutomatic() const { return m_bAutomatic; }
  int RingLength() const { return m_nRingLength; }

  // Mean gain of the last frame (1.0 outside a run); the VO Rarad chain shows it.
  double m_dMeanGain = 1.0;

 private:
  void UpdateParameters(int sampleRate);
  void ProcessFrame(bool flushing);
  void ForwardTransform(int channel);
  void InverseTransform(int channel);
  void FormFramePowers();
  void NormalRule(int channel, double& gainSum);
  void SubtractionRule(int channel, double& gainSum);
  void ArtifactSuppressionRule(int channel, double& gainSum);
  void EstimateA();
  void EstimateB();
  bool AdvanceRingAndStore();
  // The least of the ring means per bin over the last second or two, lifted above the scatter of
  // noise: the most that can be noise there (both automatic estimates).
  const std::vector<double>& UpdateLeastRingMeans();
  void ReleaseRunArrays();
  // Thresholds handed over for another bin count during a run are mapped onto the run's bins.
  void FitThresholdsToRun();
  // The end of a run: a trace line when the output did not get as many samples as the input.
  void TraceMissingOutput() const;
  double& Threshold(int channel, int k) { return channel == 0 ? m_thresholdLeft[k] : m_thresholdRight[k]; }

  // Settings chosen once.
  bool m_bOldFft = false;  // "useOldFFT": the double-precision FFTPACK path

  // Mode flags from p6 (and p7, p8).
  bool m_bFreeze = false;
  bool m_bAutomatic = false;
  int32_t m_bSubtraction = 0;

  // Threshold curve.
  int m_nPointCount = kDefaultPointCount;
  std::vector<CurvePoint> m_points;
  std::vector<double> m_thresholdLeft;   // T_L, B values
  std::vector<double> m_thresholdRight;  // T_R

  // Run geometry.
  int m_nBins = 0;     // B as the dialog and the presets see it
  int m_nRunBins = 0;  // B of the run in progress (the dialog may hand over curves mid-run)
  int m_nLength = 0;   // N = 2B of the run
  int m_nHop = 0;      // H
  int m_nChannels = 1;
  int m_nSampleRate = 44100;
  int m_nLookBehind = 0;
  int m_nLowBand = 10, m_nHighBand = 20, m_nTopBin = 0;
  double m_dInvN = 0.0, m_dInvN2 = 0.0;

  // Gain rule state.
  double m_dGainFloor = 0.0;
  double m_dAlpha = 0.1;
  double m_dStrength = 0.0;
  double m_dMinAttack = 0.0, m_dAttackSeconds = 0.0, m_dReleaseSeconds = 0.0;
  double m_b0 = 0.0, m_b1 = 0.0, m_a1 = 0.0, m_dDecay = 0.0;
  std::vector<float> m_powers[2];  // P_L, P_R (P for mono)

  // What a run carries from one frame to the next: the frames in flight and the gain rules' memory.
  struct RunState {
    vxspectral::SpectralFrameScheme frames;
    std::vector<double> releaseGains[2];  // R, per bin
    std::vector<double> lowpassState[2];  // z, per bin
    std::vector<double> gatePower[2];     // the normal rule's power, smoothed over bins and frames
    bool gainsStarted = false;            // the normal rule has run on a frame
    // Artifact Suppression: clean estimates, magnitudes (B + 1), smoothed magnitudes, per channel.
    int32_t decisionState = 0;
    std::vector<double> clean[2], magnitude[2], smoothed[2];
  };
  RunState m_run;

  // Automatic estimates.
  int m_nEstimateCounter = 2;
  int m_nRingLength = 1;
  bool m_bFirstFill = true;
  // The least ring mean per bin over this span and the last, and that lifted (the noise bound).
  std::vector<double> m_leastCurrent, m_leastPrevious, m_leastNoise;
  std::vector<double> m_leastBoth;  // this span's and the last's least, per bin
  // Mode 2: the least of the top value averaged around the top bin, over this span and the last.
  double m_dTopLeastCurrent = 0.0, m_dTopLeastPrevious = 0.0;
  int m_nLeastUpdates = 0;
  int m_nRingUpdates = 0;  // estimates since Start
  std::vector<double> m_ringMeans;
  // The power ring: per-bin frame powers of the last frames, their means, and the current slot.
  struct PowerRing {
    std::vector<float> powers[kMaxRingLength];
    double frameMeans[kMaxRingLength] = {};
    int index = 0;
  };
  PowerRing m_ring;

  // Transforms and frame buffers.
  dsp::FloatRealFft m_floatFft;
  dsp::RealFft m_doubleFft;
  std::vector<float> m_spectrum[2];   // the frame's spectrum (float in both paths)
  std::vector<float> m_floatFrame;    // library path in/out
  std::vector<double> m_doubleFrame;  // FFTPACK path in/out
  std::vector<double> m_window;
  int64_t m_nOutputSamples = 0;  // samples the output took in this run
  // The automatic estimates prime over the run's opening before any of it is written: the opening
  // is held and analysed as it arrives until the estimates take noise (or kMaxPrimeSeconds have
  // passed), then processed from its first sample with what they learnt. The output then lags the
  // input and is queued in the frame scheme. The run state at the run's start is kept in
  // m_primeStart and goes back in when the held opening is processed.
  struct PrimeStart {
    RunState run;
    double meanGain = 1.0;
    // The power ring as it stood once filled with the opening's frames: the held opening is
    // judged for steadiness against its own frames, not against those the priming ended on.
    bool ringTaken = false;
    PowerRing ring;
    int64_t primedAt = -1;  // input count when the estimates first took noise
  };
  bool m_bPriming = false, m_bQueued = false;
  std::vector<int32_t> m_primeHold;
  PrimeStart m_primeStart;
  bool EstimatesPrimed() const;
  void StartPriming();
  void EndPriming(vxspectral::SampleSink& sink);
  uint32_t m_lastDisplayTime = 0;
};
