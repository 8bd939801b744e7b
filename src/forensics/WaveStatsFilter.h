#pragma once
// Waveform statistics of a selection (filter type 81, analysis only): RMS, rectified average,
// peaks, crest factor, the level below 10 Hz, clipped samples, zero crossings and runs of equal
// sample values; and the report text built from them. Figures are taken against the 24-bit full
// scale whatever the recording set-up did to the display level, so one file always gives one report.
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/IirSection.h"
#include "filters/framework/VxFilter.h"

// The full scale of every forensic figure.
inline constexpr double kForensicFullScale = 8388607.0;

struct WaveStatsResults {
  int channels = 1;
  int64_t frames = 0;
  double rms = 0;                     // relative to full scale
  double rectified[2] = {0, 0};       // per channel, relative to full scale
  int32_t largest = 0, smallest = 0;  // sample values
  double crest = 0;                   // 0 when the RMS is 0
  double lfMax = 0, lfAverage = 0;    // sample units
  int64_t clipped = 0;
  int64_t zeroCrossings = 0;
  std::vector<int64_t> runPositions;  // byte offsets of the counted runs
};

class CWaveStatsFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 81;
  static constexpr int kLookBehind = 256;

  CWaveStatsFilter();
  int GetLookBehind() override { return kLookBehind; }
  bool IsAnalysisOnly() override { return true; }
  void ClampParams() override;
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // The figures of the last run (complete after Finish).
  const WaveStatsResults& Results() const { return m_results; }
  // The sample index (interleaved samples from the start of the file) of the run's first frame;
  // Start takes it from the run's start position.
  void SetStartSample(int64_t index) {
    m_startSample = index;
    m_startSampleSet = true;
  }

 private:
  // The figures of `frames` frames; Mode: 0 mono, 1 stereo, 2 stereo left only, 3 stereo right only.
  template <int Mode>
  void Block(const int32_t* x, int64_t frames);
  void RunDetector(int32_t h, int64_t index);
  int Mode() const;

  WaveStatsResults m_results;
  int m_channels = 1;
  int m_bytesPerSample = 2;
  int64_t m_startSample = 0;
  bool m_startSampleSet = false;
  int64_t m_index = 0;  // sample index of the next frame
  // Exact integer sums: squares and magnitudes of the samples analysed, in sample units.
  unsigned __int128 m_sumSquares = 0;
  unsigned __int128 m_rectSum[2] = {0, 0};
  int64_t m_clipAt = 0;  // the smallest magnitude counted as clipped
  bool m_positive = true;
  // Low-frequency level: a 10 Hz low-pass per channel and the mean of its last W outputs.
  dsp::IirSection4 m_lowPass[2];
  std::vector<int32_t> m_lfRing[2];
  size_t m_lfCursor = 0;
  int64_t m_lfRunning[2] = {0, 0};
  // The running sums' magnitudes (a level times W), summed and at most, over the channels analysed.
  unsigned __int128 m_lfSum = 0;
  int64_t m_lfMax = 0;
  int64_t m_lfCount = 0;
  // Runs of equal values.
  enum RunState { kIdle, kCounting, kDetected };
  RunState m_runState = kIdle;
  int m_runLength = 0;
  int m_runTarget = 5;
  int32_t m_runValue = 0;
  int64_t m_window = 0;
  int64_t m_lastCounted = 0;
};

// What the report says of the analysed file; the caller takes all of it from the pane of the file
// the filter analysed (never from another pane), texts in that pane's time and bit formats.
struct WaveStatsSource {
  std::string startText, stopText, spanText;
  int channels = 1;
  int sampleRate = 44100;
  int bitsPerSample = 16;
  bool floatSamples = false;
  std::string bitsText;
  double durationSeconds = 0;
  int64_t selectedSamples = 0;
};

// The report, lines ending in CR LF. `hash` is HashFileText of the analysed file; the amplitude
// texts follow `amplitudeFormat` (0 samples, 1 dB, 2 percent); in samples they are the file's own
// sample values, the peaks exact and signed.
std::string BuildReport(const WaveStatsResults& results, const WaveStatsSource& source, const std::string& hash,
                        int amplitudeFormat);
