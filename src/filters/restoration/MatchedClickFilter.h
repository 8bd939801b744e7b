#pragma once
// Matched click filter (cell-phone noise): removes the regular short pulses that mobile-phone
// interference leaves in recordings. It works like the big click filter (same history, burst state
// machine, repairs and output release) with shorter duration limits, and it can detect the pulses
// with a matched filter that correlates the signal with one pulse the user captured before. The level
// detector only nominates: its burst is repaired when the signal around it cannot predict it, as the
// big click filter confirms its bursts, so a voice's onsets and plosives pass untouched.
// Capturing is a run of this same filter in analysis mode (p5 = 1): it stores the first 50 ms of
// the selection and writes nothing.
#include <cstdint>
#include <vector>

#include "filters/restoration/BigClickFilter.h"

class CMatchedClickFilter : public CBigClickFilter {
 public:
  static constexpr int kFilterType = 68;
  static constexpr double kCaptureSeconds = 0.05;
  // A matched run needs a captured pulse of at least this many values.
  static constexpr int kMinCapture = 4;

  CMatchedClickFilter();

  bool IsAnalysisOnly() override { return m_nParam[5] == 1; }
  void ClampParams() override;

  bool StartRun(const FilterRunSpec& spec) override;
  int ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) override;
  int FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) override;

  // The captured pulse (channels interleaved as captured); the dialog shows its length.
  int32_t CaptureFill() const { return m_nCaptureFill; }
  int CaptureChannels() const { return m_nCaptureChannels; }
  const std::vector<int32_t>& CapturedSample() const { return m_capture; }

 protected:
  Durations DurationsFor(int fs) const override;
  void DetectorSettings(int fs, int& windowLength, double& ratio) const override;
  void Detect(int64_t P, double v[2]) override;
  // A match with the pulse the user captured is evidence enough: such a burst is repaired as found.
  // The level detector only nominates, and the signal around its burst must fail to predict it.
  bool ConfirmBurst(int c, int64_t& start, int64_t& end) const override {
    return m_bMatched || CBigClickFilter::ConfirmBurst(c, start, end);
  }

 private:
  // 100000 for a channel whose correlation with the captured pulse around P reaches r x 0.05 of
  // full scale, else 0.
  void MatchDetector(int64_t P, double v[2]);

  std::vector<int32_t> m_capture;
  int32_t m_nCaptureFill = 0;
  int m_nCaptureChannels = 1;
  bool m_bCapture = false;
  bool m_bMatched = false;
  double m_dMatchRatio = 1.4;
};
