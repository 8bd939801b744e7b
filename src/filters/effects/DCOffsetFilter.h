#pragma once
// Measures the subsonic level of a recording: each channel runs through a 30 Hz low-pass (a third-
// and a fourth-order Chebyshev section), a moving average over p0 milliseconds gives the level, and
// 20 x the level is written as the output. Meanwhile it records where the level crosses a threshold
// (tape start/stop thumps, DC steps) and, when asked, where flat-topped runs beyond a clip level
// begin. The forensic tools run it and read the results afterwards.
//
// Parameters: p0 window in ms (at least 4 frames), p1 "Enhance Gain", p2 event detection, p3
// flat-run detection, p4 minimum flat-run length in samples (2..200), p5 flat-run level in dB of
// full scale, p6 event threshold in dB of full scale. Full scale is read from g_FullScaleMax at
// Start.
#include <vector>

#include "dsp/IirSection.h"
#include "filters/effects/EffectFilter.h"

class CDCOffsetFilter : public CEffectFilter {
 public:
  static constexpr int kFilterType = 70;
  static constexpr double kCornerHz = 30.0;

  CDCOffsetFilter();

  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;
  void ClampParams() override;

  // Results of the last run: byte positions in the source file of the level events and of the
  // flat runs, the largest level magnitude, and the average level over the counted frames (0 when
  // none was counted).
  const std::vector<int64_t>& EventPositions() const { return m_events; }
  const std::vector<int64_t>& FlatRunPositions() const { return m_flatRuns; }
  double PeakLevel() const { return m_peak; }
  double AverageLevel() const { return m_average; }
  int WindowFrames() const { return m_window; }

  // The "Enhance Gain" curve on a level in 24-bit units; 0 stays 0.
  static double Enhance(double level);

 private:
  struct Channel {
    double w3[3] = {};
    dsp::IirSection4 s4;
    double average = 0;
  };
  enum class FlatState { Idle, Counting, Found };

  void FlatRunStep(int32_t v, int64_t samplePos, int bytesPerSample);

  double m_b3[4] = {}, m_a3[4] = {};
  dsp::IirSection4 m_design4;
  Channel m_ch[2];
  // The last N filtered values per channel, for the moving average (frame-interleaved).
  std::vector<double> m_history;
  size_t m_cursor = 0;
  int m_window = 4;
  int m_minRun = 2;
  int32_t m_flatLevel = 0;
  FlatState m_flatState = FlatState::Idle;
  int m_flatCount = 0;
  int32_t m_flatValue = 0;
  int64_t m_lastFlatPos = 0;
  bool m_armed = true;

  std::vector<int64_t> m_events;
  std::vector<int64_t> m_flatRuns;
  double m_peak = 0;
  double m_sum = 0;
  int64_t m_count = 0;
  double m_average = 0;
};
