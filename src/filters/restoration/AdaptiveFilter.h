#pragma once
// Adaptive FIR filter: learns, sample by sample by the least-mean-squares rule, to predict a
// desired signal from an input signal, and outputs the prediction (what the two share) or the
// residue. The reference is the other channel or the same channel delayed, so it serves as a
// two-microphone noise canceller and as a linear predictor.
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsp/OnePole.h"
#include "filters/framework/VxFilter.h"

class CAdaptiveFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 30;
  static constexpr int kMinTaps = 64;
  static constexpr int kMaxTaps = 8192;
  static constexpr int kMaxTimeDelay = 128;  // p4, samples
  static constexpr int kMaxOffset = 4095;    // p9, samples
  static constexpr int kLookBehind = 4095;

  // Reference modes (p2).
  enum Mode : int32_t { kRightChannel = 0, kLeftChannel = 1, kTimeDelay = 2 };

  CAdaptiveFilter();
  ~CAdaptiveFilter() override;

  int GetLookBehind() override { return kLookBehind; }
  int LoadPreset(std::string_view name) override;
  void SetKeepResidue(int32_t flag) override;
  void ClampParams() override;

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // For the coefficient display: with p6 set the first min(count, N) normalised taps, otherwise
  // the N library taps in reversed order (at most count). The indicator is 1 while not adapting.
  // Returns the number of taps copied.
  int GetTaps(int count, uint8_t* notAdapting, float* taps) const;
  // Freeze set by the dialog straight into a running filter: it holds or resumes adapting at the
  // next sample, keeping the coefficients it has (a parameter set would clear them).
  void SetFreeze(int32_t flag) {
    m_bFreeze = flag != 0;
    m_nParam[5] = m_bFreeze;
  }

 private:
  void UpdateDerivedValues();
  void ClearTaps();
  // The input window u and the desired value y of the newest frame.
  const float* InputWindow() const;
  float Desired() const;
  // One frame through the normalised form / the library form; returns the value in samples.
  double StepNormalised();
  double StepLibrary();
  double Level(float u);
  void PushFrame(const int32_t* frame);

  // What the run uses (taken from the parameters unless frozen).
  int m_nTaps = 512;  // N
  int m_nDelay = 0;   // q
  int32_t m_nMode = kRightChannel;
  int32_t m_bFreeze = 0;
  double m_dMu = 0.0;
  float m_fThreshold = 0.0f;
  bool m_bTapsValid = false;

  // The normalised form's taps; the library LMS taps (reversed time order), their time-ordered
  // copy for the FIR form, and the delay line the two share.
  std::vector<float> m_normTaps;
  std::vector<float> m_lmsTaps;
  std::vector<float> m_firTaps;
  std::vector<float> m_delayLine;
  int m_nDelayIndex = 0;
  // The LMS form ran since its taps were last copied into the FIR form (per filter, so that two
  // adaptive filters in one chain keep their own copies).
  bool m_bLmsRan = false;

  // 10 Hz level detector of the input.
  dsp::OnePoleSection m_level;
  double m_dLevelState = 0.0;
  uint8_t m_bNotAdapting = 1;

  // Each channel's scaled samples (x s), oldest first, newest at m_nHistoryPos - 1. Kept by the
  // filter so that the input window may reach back N + q samples whatever the block size.
  std::vector<float> m_history[2];
  int m_nHistoryPos = 0;
  // The first block of a run still has to take the samples before it into the history.
  bool m_bFirstBlock = true;
  int m_nChannels = 1;
  int m_nSampleRate = 44100;
};
