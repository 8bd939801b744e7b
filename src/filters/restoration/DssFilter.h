#pragma once
// Dynamic spectral subtraction: removes noise by subtracting, frame by frame, the magnitude
// spectrum of a reference recorded at the same time (the other channel, the mean of both, or the
// same channel delayed) from the spectrum of the signal. Hamming-windowed frames, overlap-add.
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/framework/VxFilter.h"

class CDssFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 47;
  static constexpr int kMaxOffset = 100000;  // |p1|, samples
  static constexpr int kMinSizeIndex = 0;    // p3: B = 2^(p3 + 8) bins
  static constexpr int kMaxSizeIndex = 5;
  static constexpr int kMaxBins = 1 << (kMaxSizeIndex + 8);

  // p2.
  enum Mode : int32_t { kMonoDelay = 0, kLeftReference = 1, kRightReference = 2, kStoredReference = 3 };

  CDssFilter();
  ~CDssFilter() override;

  int GetLookBehind() override { return m_nLookBehind; }
  // Writes p0..p8 and two zeros.
  int SavePreset(std::string_view name) override;
  // 0 = loaded, 1 = not loaded. The hop of a preset is limited to 50..90 %.
  int LoadPreset(std::string_view name) override;
  void ClampParams() override;

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // The reference magnitudes formed by the last frames (B values each); mode 3 subtracts them.
  const std::vector<double>& ReferenceSpectrum(int which) const { return m_reference[which ? 1 : 0]; }
  int Bins() const { return m_nBins; }

 private:
  bool Allocate();
  void UpdateParameters();
  void PushFrame(const int32_t* frame);
  // The input sample of channel c at stream time t (0 before the run).
  int32_t Input(int c, int64_t t) const;
  // Fills both frames for positions 0..filled-1, zero after; position i is stream time
  // m_nTime - filled + i.
  void BuildFrames(int filled);
  void TransformAndSubtract();
  void Subtract(double* spectrum, const std::vector<double>& reference, double k);
  // Delay of the content that output channel c carries (the offset delays one channel's frames).
  int ContentDelay(int c) const;
  // Takes the output of positions 0..count-1 of the frame that ends at position filled-1 into
  // the output rings, by the stream time of the content each channel carries.
  void Produce(int count, int filled);
  // Writes every stream time below `limit` that all channels have produced. False when the writer
  // refused a sample.
  bool Emit(CWaveBuffer* out, int64_t limit);
  // A full frame: transform, subtract, produce, keep the overlap and move on by the hop.
  void ProcessFullFrame();
  void SaveOverlap();
  void MakeNormalisation(int advance);

  // Parameters as the run uses them.
  int m_nBins = kMaxBins;        // B
  int m_nLength = 2 * kMaxBins;  // N
  int m_nLookBehind = 131070;    // until Start sets N x channels
  int m_nHop = kMaxBins;         // H
  int m_nAdvance = kMaxBins;     // frame advance behind the overlap buffers
  double m_dHopOverlap = 50.0;
  double m_dStrength = 0.75;  // s
  double m_dOutputGain = 1.0;
  int m_nChannels = 1;

  // Each channel's input, a ring of a power of two holding at least N + the largest offset.
  std::vector<int32_t> m_ring[2];
  int64_t m_nRingMask = 0;
  int64_t m_nTime = 0;      // frames pushed in this run (with Finish's trailing silence)
  int64_t m_nReceived = 0;  // frames received from the input
  int m_nFill = 0;          // frame positions filled

  // Each output channel's values by stream time, so that a channel whose frames were delayed by
  // the offset is written in step with its input; same size as the input rings.
  std::vector<double> m_produced[2];
  int64_t m_nProduced[2] = {0, 0};  // the next stream time each output channel produces
  int64_t m_nEmitted = 0;           // the next stream time to write

  std::vector<double> m_signal, m_referenceFrame;
  std::vector<double> m_overlap[2];
  std::vector<double> m_window;
  std::vector<double> m_normalisation;  // (1/N) / sum of the squared windows that overlap
  dsp::RealFft m_fft;

  // Reference magnitudes; a stored spectrum stays for later runs of mode 3.
  std::vector<double> m_reference[2];
  bool m_bReferenceStored[2] = {false, false};

  // Stereo mode 0: the two channels' power and cross spectra averaged over the recent frames
  // (per bin: left, right, cross real and imaginary), from which the uncommon part is taken.
  std::vector<double> m_crossSpectra;
  int64_t m_nFramesAveraged = 0;
  std::vector<double> m_minimumCurrent, m_minimumPrevious;  // least estimates of this and the last span
  int m_nBlockFrames = 0;
  std::vector<double> m_least;  // per bin, the least estimate over time
  // The current frame's spectral-matrix terms summed over the bins below each bin (prefix sums),
  // for the average over a bin's neighbours.
  std::vector<double> m_frameCross;
  double m_dSampleRate = 44100.0;
  void UncommonPart(std::vector<double>& reference);
};
