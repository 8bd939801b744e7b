#pragma once
// Noise print: the averaged magnitude spectrum of a stretch of noise. The continuous-noise and
// spectral dialogs run one pass of it over the source (filter types 9 and 85) and copy the
// spectra out. The pass only analyses: Process writes nothing.
//
// Entry k of the spectrum pairs positions 2k and 2k+1 of the half-complex transform (entry 0 pairs
// X(0) with Re X(1)); the spectral filter reads its bins the same way, so curves made from a noise
// print line up with the bins they act on. Each frame's magnitude / N is truncated to an integer
// before it is summed, so noise whose per-frame magnitudes stay below 1 averages to 0.
#include <cstdint>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/framework/FilterTypes.h"
#include "filters/framework/VxFilter.h"

class CAverageFFT : public CVxFilter {
 public:
  static constexpr int kFilterType = kNoisePrintType;
  static constexpr int kFilterType2 = kNoisePrintType2;
  static constexpr int kDefaultBins = 2048;
  // The bin counts the dialogs ask for lie in 32 .. 65536; p0 is kept within this range because
  // it sizes the pass's memory.
  static constexpr int kMinBins = 16;
  static constexpr int kMaxBins = 65536;

  CAverageFFT();

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // Copies 2B values of each spectrum (the second half zeros); a mono pass fills `right` with the
  // left spectrum. The arrays hold at least 2B doubles each; `right` may be null.
  void CopySpectrum(double* left, double* right) const;
  // The same into vectors sized by the copy.
  void CopySpectrum(std::vector<double>& left, std::vector<double>& right) const;
  bool HasSpectrum() const { return !m_leftSpectrum.empty(); }
  int BinCount() const { return m_nBins; }
  int FrameCount() const { return m_nFrames; }

  // The pass without wave buffers (the wrappers above call these).
  bool StartPass(int channels);
  void Accumulate(const int32_t* samples, size_t count, int channels);
  void FinishPass();

 private:
  void AccumulateFrame(int channel);
  bool EnsureRight();

  int m_nLength = 0;           // N = 2B
  int m_nBins = kDefaultBins;  // B
  int m_nFrames = 0;
  int m_nFill = 0;  // shared by both channels
  int m_bDone = 0;
  int m_nChannels = 1;
  dsp::RealFft m_fft;
  std::vector<double> m_window;
  std::vector<double> m_frame[2];
  std::vector<double> m_leftSpectrum;   // 2B values; entries B .. 2B-1 stay 0
  std::vector<double> m_rightSpectrum;  // only after stereo input
  std::vector<int64_t> m_sums[2];
};
