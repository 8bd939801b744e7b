#pragma once
// Spectral filter: an equaliser with one gain per FFT bin. Blackman-windowed frames are
// transformed (double-precision FFTPACK), each bin is multiplied by a gain curve and the frames are
// overlap-added. The curve is the user's breakpoint curve (EQ mode 0), or the sampled spectrum of
// the recording normalised to its maximum (1, Spectral Copy), inverted against its mean (2,
// Spectral Inverse), or the ratio of a source spectrum to the sampled one inside a band (3,
// Spectral Difference), each times the breakpoint curve. While it runs the filter samples the
// spectrum of the signal and keeps the magnitudes of the last frame for display.
//
// Bin j pairs positions 2j and 2j+1 of the half-complex transform, as the noise print does, so
// curves made from a noise print line up with the bins they act on.
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/framework/VxFilter.h"
#include "filters/restoration/HissFilterCurves.h"
#include "filters/restoration/SpectralFilterFrames.h"

class CSpectralFilter : public CSpectralFrameFilter {
 public:
  static constexpr int kFilterType = 36;
  static constexpr int kMaxSizeIndex = 8;  // p3: B = 2^(p3 + 8), 256 .. 65536 bins
  static constexpr int kMaxBins = 65536;
  static constexpr int kDefaultPointCount = kCurveDefaultPointCount;
  static constexpr int kMaxPresetPoints = kCurvePresetMaxPoints;
  static constexpr int kMaxCurvePoints = 10000;
  static constexpr int kLookBehind = 1024;

  CSpectralFilter();

  int GetLookBehind() override { return kLookBehind; }
  int SavePreset(std::string_view name) override;
  // 0 = loaded, 1 = missing or damaged (nothing changed).
  int LoadPreset(std::string_view name) override;
  void ClampParams() override;

  // --- the curve interface of the dialog and the composite filters ---
  // B and both curves (B values each; the arrays hold at least B).
  void GetCurves(int* n, double* right, double* left) const;
  void BuildCurves(int rate, int bins);
  // A default curve of n points at unit gain (n outside 2 .. 10000 becomes 11), then rebuilt.
  void ResetCurvePoints(int n, int bins);
  void SetCurvePoints(const CurvePoint* points, int n, int bins, int rate);
  // The sampled spectrum (B = n values) / the source spectrum of Spectral Difference.
  void SetSourceSpectrum(const double* values, int n);
  void SetDestSpectrum(const double* values, int n);
  // The mean sampled so far (zeros before the first sampled frame); count values at most.
  void GetSampledSpectrum(double* values, int count) const;
  // The magnitudes of the last frame (stereo: the mean of both channels).
  void GetSpectrum(int n, double* values) const;
  // Starts live sampling again (the dialog's "Sample Spectrum" during a preview).
  void RestartSampling(int eqMode);
  // The dialog's EQ mode, ahead of its parameters, with sampling armed.
  void SetEqMode(int eqMode);

  // --- a run without wave buffers ---
  bool StartRun(const FilterRunSpec& spec) override;
  void ProcessSamples(const int32_t* samples, size_t count, int sampleRate, vxspectral::SampleSink& sink) override;
  int FinishRun(vxspectral::SampleSink& sink, bool outputInReadMode) override;

  int BinCount() const { return m_nBins; }
  int PointCount() const { return m_nPointCount; }
  const std::vector<CurvePoint>& Points() const { return m_points; }
  const std::vector<double>& LeftCurve() const { return m_curveLeft; }
  bool IsSampled() const { return m_bSampled; }
  int SampledCount() const { return m_nSampledCount; }
  int SamplingTarget() const { return m_nSamplingTarget; }

 protected:
  // Set before every block by the swept form: the curves never follow the signal.
  bool m_bNoSampling = false;

 private:
  void UpdateParameters(int sampleRate);
  void ProcessFrame(bool flushing);
  void BuildBreakpointCurve(std::vector<double>& o) const;
  void ReleaseRunArrays();
  // Curves and spectra set for another bin count during a run are rebuilt or mapped for the run's.
  void FitRunArrays();
  bool Running() const { return m_frames.Started(); }

  // Curve.
  int m_nPointCount = kDefaultPointCount;
  std::vector<CurvePoint> m_points;
  std::vector<double> m_curveLeft, m_curveRight;  // c_L, c_R
  std::vector<double> m_sampled;                  // S: sum, then mean, of sampled magnitudes
  std::vector<double> m_display;                  // magnitudes of the last frame
  std::vector<double> m_source;                   // D: the target of Spectral Difference
  double m_dLowEdge = 0.0, m_dHighEdge = 0.0;     // p8, p9 in Hz
  int m_nEqMode = 0;
  int m_nSampledCount = 0;
  int m_nSamplingTarget = 0;
  bool m_bSampled = false, m_bSourceSet = false, m_bSamplingOn = false, m_bAuto = false;

  // Run.
  double m_dGain = 1.0;   // G = 10^(p2/20) / 2^21
  int m_nBins = 8192;     // B
  int m_nRunBins = 0;     // B of the run in progress; curves handed over mid-run are built for it
  int m_nLength = 16384;  // N
  int m_nHop = 0;
  int m_nChannels = 1;
  int m_nSampleRate = 44100;
  double m_dInvN = 0.0;
  std::vector<double> m_window;
  dsp::RealFft m_fft;
  vxspectral::SpectralFrameScheme m_frames;
};
