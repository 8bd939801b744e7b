#pragma once
// The brick-wall filter: a long windowless-sinc FIR (up to 4095 taps) as a low-pass, high-pass,
// band-pass or band-stop. Its output is in step with its input: output n is the taps' sum around
// input n (the centre tap N / 2 on it), from the samples before it (the real ones before the range,
// through the look-behind) and after it (the filter holds its output back until they have arrived;
// Finish writes the rest, with silence after the range's end). Long tap arrays are run by FFT
// convolution in fixed segments, which stays within float rounding of the direct sum; the segments
// lie at fixed positions, so the output does not depend on the block sizes.
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/effects/EffectFilter.h"

class CRealFirFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 31;
  static constexpr int kMaxTaps = 4095;
  static constexpr int kTapArray = 4096;
  static constexpr int kLowpass = 0, kHighpass = 1, kBandpass = 2, kBandstop = 3;
  // Tap arrays up to this length are summed directly; longer ones by FFT convolution.
  static constexpr int kDirectMaxTaps = 64;

  CRealFirFilter();

  int GetLookBehind() override { return kMaxTaps; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  const double* Taps() const { return m_taps.data(); }
  int TapCount() const { return m_nTaps; }
  // Designs the taps for the current parameters at a rate (what the first block does).
  void Design(int fs);

 private:
  // Frames before and after an output sample that any tap array reaches.
  static constexpr int kReach = kMaxTaps / 2;

  int32_t InputAt(int c, int64_t frame) const;
  // Computes the outputs of the segment starting at m_nNextOut into m_pending.
  void ComputeSegment();
  double DirectSum(int c, int64_t n) const;
  // Writes the pending outputs: false when the writer refused one (it stays pending).
  bool WritePending(CWaveBuffer* out);

  std::vector<double> m_taps;  // kTapArray entries
  int m_nTaps = 64;
  int m_nChannels = 1;
  bool m_bPrimed = false;  // the samples before the range are in
  // FFT convolution: transform length, outputs per segment, the taps' spectrum.
  int m_nFft = 0;
  int m_nSegment = 256;
  dsp::RealFft m_fft;
  std::vector<double> m_spectrum, m_work;
  // Per channel the input from frame m_nBase on; m_nReceived frames arrived so far.
  std::array<std::vector<int32_t>, 2> m_in;
  int64_t m_nBase = 0;
  int64_t m_nReceived = 0;
  int64_t m_nNextOut = 0;
  std::vector<int32_t> m_pending;  // interleaved outputs not yet written
  size_t m_nPendingPos = 0;
  bool m_bPassing[2] = {false, false};
};
