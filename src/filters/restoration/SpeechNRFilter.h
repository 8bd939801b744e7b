#pragma once
// Speech noise reduction without a noise print: the noise spectrum is estimated continuously by
// minima-controlled recursive averaging, each bin gets a decision-directed Wiener and then an
// Ephraim-Malah gain, and a frame-level speech-presence measure post-processes the gains. All of
// it in fixed point on 16-bit samples, 1024-point frames with a hop of 512.
#include <cstdint>
#include <memory>

#include "dsp/NoiseSuppression.h"
#include "dsp/SignalPrimitives.h"
#include "filters/framework/VxFilter.h"

// The frame routine and everything it keeps between frames. Q31: a signed 32-bit fraction of
// 2^31; Q15: of 2^15.
class SpeechNRState {
 public:
  static constexpr int kFrameLength = 1024;
  static constexpr int kHop = kFrameLength / 2;
  static constexpr int kBins = kFrameLength / 2 + 1;

  // False when the transform cannot be set up (out of memory).
  bool Init(int sampleRate, int32_t gainFloorQ31);
  void SetGainFloor(int32_t gainFloorQ31) { m_gainFloor = gainFloorQ31; }
  // One frame of 1024 16-bit samples in; the first 512 output samples (overlap-added) out.
  // False when a library step fails.
  bool ProcessFrame(const int16_t* in, int16_t* out);

  int32_t SpeechPresence() const { return m_presence; }
  int32_t MeanPresence() const { return m_meanPresence; }
  const int16_t* Window() const { return m_window; }
  const int32_t* NoisePower() const { return m_noise; }
  // The gains applied to the last frame (Q31, bins 0..512).
  const int32_t* Gains() const { return m_gain; }

 private:
  dsp::McraNoiseEstimator m_mcra;
  dsp::FixedRealFft16 m_fft;
  int32_t m_presence = 0;  // q
  int32_t m_meanPresence = 0;
  int32_t m_smoothed[kBins] = {};   // S
  int32_t m_noise[kBins] = {};      // D
  int32_t m_clean[2 * kBins] = {};  // Y, the previous frame's cleaned spectrum
  int16_t m_overlap[kHop] = {};
  int16_t m_window[kFrameLength] = {};
  int32_t m_alpha = 0;  // decision-directed factor, 0.91 .. 0.95
  int32_t m_beta = 0;   // power smoothing factor, 0.9 .. 1.0
  int32_t m_gainFloor = 0;
  int32_t m_gain[kBins] = {};
  int m_framesSeen = 0;  // frames since Init: the noise tracker's first frames see all the power
};

class CSpeechNRFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 69;
  static constexpr int kMinRate = 12001;
  static constexpr int kMaxRate = 48000;

  CSpeechNRFilter();
  ~CSpeechNRFilter() override;

  void ClampParams() override;

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // Set when a written sample clipped; the dialog's timer shows and clears it.
  uint8_t m_bOverload = 0;

 private:
  void UpdateParameters();
  // The analysis lanes: one per channel of a stereo recording (each channel is cleaned as itself,
  // so its stereo picture stays), one for mono or for the one channel chosen.
  int Lanes() const { return m_nLanes; }
  int16_t LaneInput(const int32_t* frame, int lane) const;
  // Writes frame positions 0..count-1: positions below `processedCount` from the frame routine's
  // output, the rest (the tail no further frame covers) as they came in. False on a refused write.
  bool WriteFrame(CWaveBuffer* out, int count, int processedCount);

  std::unique_ptr<SpeechNRState> m_pState[2];
  int16_t m_inputFrame[2][SpeechNRState::kFrameLength] = {};
  int16_t m_outputFrame[2][SpeechNRState::kFrameLength] = {};
  int m_nLanes = 1;
  // The samples behind each input frame position as they came, for bypass and the channel that
  // is left alone.
  int32_t m_rawFrame[2 * SpeechNRState::kFrameLength] = {};
  int m_nFill = 0;
  int m_nChannels = 1;
  int m_nSampleRate = 44100;
  double m_dOutputGain = 1.0;
  int32_t m_nGainFloor = 0;
};
