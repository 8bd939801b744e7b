#pragma once
// Sound search (filter type 84): a sampled sound (at most 5 seconds) is slid along the audio and
// the normalised correlation between the two at every position becomes one output sample, so that
// the result is a match curve whose peaks (near full scale) mark where the sound recurs.
//
// Parameters: p0 mode (1 sample, 0 search), p1 correlation form (0 zero-mean, else the plain
// normalised correlation), p2 match threshold in thousandths (kept for the dialog only).
//
// The correlation of every window is taken from one FFT per segment of the audio (overlap-save),
// and each window's energy from exact integer sums, so the curve is the full per-window
// computation's at a fraction of its cost, and it never drifts over long files.
//
// A search also lists the curve's peaks (Matches): each value that is the highest within one
// sample length either side of it, from the lowest threshold the dialog offers on, so that the
// dialog shows every peak above whatever threshold is set without searching again.
#include <cstdint>
#include <deque>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/framework/VxFilter.h"

namespace soundsearch {

// The sample as the search compares it: one value per position of the search sequence (a mono
// sample, or the mean of a stereo frame's two samples), centred on its mean for the zero-mean form.
struct Template {
  int channels = 1;
  bool zeroMean = true;
  std::vector<double> values;
  double sum = 0;     // of `values` (0 up to rounding for the zero-mean form)
  double energy = 0;  // sum of squares of `values`
};

// A sample of `count` interleaved values; false when it holds no whole frame.
bool MakeTemplate(const int32_t* sample, int64_t count, int channels, bool zeroMean, Template& out);

// The curve value of one window from its correlation with the template and its energy (0 when
// either energy is 0): trunc(r x 8388607) with r kept in -1 .. 1.
int32_t CurveValue(double correlation, double windowEnergy, double templateEnergy);

// The direct computation, window by window (the reference the tests and the benchmark compare the
// filter with): the curve of `input` (interleaved), one value per window position.
std::vector<int32_t> DirectCurve(const Template& t, const int32_t* input, int64_t count);

// The streaming computation. Values arrive frame by frame; Compute hands out the curve values of
// every window that lies before the newest value held.
// One peak of the match curve: the window position (frames from the start of the searched range)
// and the curve value there as a fraction of full scale.
struct Match {
  int64_t position = 0;
  double value = 0;
};

// Picks the curve's peaks as its values arrive: a value is a peak when it is above every value in
// the `reach` positions before it and not below any in the `reach` positions after it, and at
// least `floor`. (A match curve rises and falls with the sound's own periods around a match: one
// sample length either side holds them all.)
class PeakPicker {
 public:
  void Reset(int64_t reach, double floor);
  void Push(double value);
  // The last peak waits for the positions after it; at the end of the curve it is taken as it is.
  void Finish();
  const std::vector<Match>& Peaks() const { return m_peaks; }

 private:
  int64_t m_reach = 1;
  double m_floor = 0;
  int64_t m_next = 0;
  std::deque<Match> m_window;  // the falling maxima of the last `reach` positions, oldest first
  bool m_pending = false;
  Match m_candidate;
  std::vector<Match> m_peaks;
};

class Correlator {
 public:
  // False when the buffers cannot be had.
  bool Init(const Template& t);
  void Push(const int32_t* interleaved, int64_t frames);
  // Appends the values of the windows ready; without `final` only whole segments are computed
  // (the rest waits for more input).
  void Compute(bool final, std::vector<int32_t>& out);
  int64_t Positions() const { return m_next; }

 private:
  void Segment(int64_t count, std::vector<int32_t>& out);

  const Template* m_t = nullptr;
  int m_length = 0;  // template length L
  int m_size = 0;    // transform length N
  dsp::RealFft m_fft;
  std::vector<double> m_spectrum;  // of the template
  std::vector<double> m_work;
  // The search sequence kept from position m_base on: mono samples, or L + R of stereo frames.
  std::vector<int64_t> m_values;
  int64_t m_base = 0;
  int64_t m_received = 0;
  int64_t m_next = 0;  // the next window position
  __int128 m_s1 = 0, m_s2 = 0;
  bool m_sumsSet = false;
};

}  // namespace soundsearch

class CSoundSearchFilter : public CVxFilter {
 public:
  static constexpr int kFilterType = 84;
  static constexpr double kMaxSampleSeconds = 5.0;

  CSoundSearchFilter();

  bool IsAnalysisOnly() override { return m_nParam[0] != 0; }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // The stored sample: false when none.
  bool GetStoredSample(const int32_t** data, int64_t* length, int* channels, int* sampleRate) const;
  double Threshold() const { return m_threshold; }
  // The peaks of the last search's curve from kLowestThreshold on, and where its range began.
  const std::vector<soundsearch::Match>& Matches() const { return m_peaks.Peaks(); }
  int64_t SearchStartByte() const { return m_searchStart; }
  int64_t SampleFrames() const { return static_cast<int64_t>(m_template.values.size()); }
  // The lowest threshold the dialog offers (in thousandths).
  static constexpr int kLowestThreshold = 250;

 private:
  bool WritePending(CWaveBuffer* out);
  // The peaks among the curve values from `from` on.
  void PickPeaks(size_t from);

  bool m_sampling = false;
  bool m_haveSample = false;
  std::vector<int32_t> m_sample;
  int64_t m_expected = 0;
  int m_sampleChannels = 1;
  int m_sampleRate = 44100;
  double m_threshold = 0;

  int m_channels = 1;
  soundsearch::Template m_template;
  soundsearch::Correlator m_correlator;
  std::vector<int32_t> m_curve;  // values computed and not yet written
  soundsearch::PeakPicker m_peaks;
  int64_t m_searchStart = 0;
  size_t m_written = 0;
};
