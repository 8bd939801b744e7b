#pragma once
// One computation of a pane's spectrogram or amplitude histogram, column by column. The pane's
// ComputeSpectrogram and ComputeHistogram run one to its end; the view runs them outside its paint
// with a progress object that shows the progress dialog after two seconds and pumps events.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsp/RealFft.h"
#include "views/model/WaveDisp.h"

// What a long analysis shows while it runs. The defaults show nothing and never pump.
class IAnalysisProgress {
 public:
  virtual ~IAnalysisProgress() = default;
  // Milliseconds of a monotonic clock.
  virtual uint64_t NowMs();
  // Opens the progress dialog for the range 0..1000 with the text.
  virtual void Open(const std::string& /*text*/) {}
  // The position after a column (0..1000); the view pumps events here.
  virtual void SetPos(int32_t /*permille*/) {}
  virtual void Close() {}
  // False once the run is to end at this column (its view is going away, the program closes); the
  // run then finishes with the pane as it is. A pane destroyed during the pump is never touched again.
  virtual bool PaneAlive() { return true; }
};

// How a run ended.
enum class AnalysisResult {
  NotStarted,  // nothing computed: open or seek error, no room, no file
  Completed,
  Aborted,    // Cancel (the abort flag): the part done is kept
  Abandoned,  // the pane changed under the run (detached, resized, new range) or went away
};

// The progress dialog opens once a run has taken longer than this.
inline constexpr uint64_t kAnalysisProgressDelayMs = 2000;
// An analysis image never has more columns than this, whatever the zoom.
inline constexpr int32_t kMaxAnalysisColumns = 10000;
inline constexpr const char* kSpectrogramProgressText = "Please Wait, caclulating Spectrogram";
inline constexpr const char* kHistogramProgressText = "Please Wait, caclulating Histogram";

class CAnalysisJob {
 public:
  enum class Kind { Spectrogram, Histogram };

  CAnalysisJob(CWaveDisp& pane, Kind kind) : m_pane(pane), m_kind(kind) {}
  // Runs the whole computation over the plot rectangle.
  AnalysisResult Run(int32_t left, int32_t top, int32_t right, int32_t bottom, IAnalysisProgress& progress);

 private:
  bool Begin(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool BeginSpectrogram();
  bool BeginHistogram();
  // Reads one column's samples from byte position p (aligned); returns the samples placed.
  void ReadColumn(uint32_t position);
  void SpectrogramColumn(int32_t c);
  void HistogramColumn(int32_t c);
  // The pane is still the one the run began with.
  bool PaneUnchanged() const;
  void End(bool computed);
  // The bins of each row from where its span of bins starts (a row ends where the next starts).
  void SetRowBins(int32_t bins, const std::function<double(int32_t)>& rowStart);
  template <typename T>
  T RowPeak(const T* values, int32_t row) const {
    const int32_t first = m_rowFirst[static_cast<size_t>(row)], last = m_rowLast[static_cast<size_t>(row)];
    if (first < 0) return T{0};
    T peak = values[first];
    for (int32_t k = first + 1; k <= last; ++k) peak = std::max(peak, values[k]);
    return peak;
  }
  void WritePixel(int32_t row, int32_t column, COLORREF colour);

  CWaveDisp& m_pane;
  Kind m_kind;
  CWaveBuffer* m_wave = nullptr;
  uint32_t m_generation = 0;
  uint32_t m_viewStart = 0, m_viewEnd = 0, m_viewBytes = 0;
  int32_t m_rows = 0, m_cols = 0;
  double m_hop = 0;
  int32_t m_channels = 1;
  int32_t m_n = 0;       // frame length N (spectrogram) or bin count m (histogram)
  int32_t m_exp = 0;     // resolution exponent n
  int32_t m_decim = 1;   // D
  int32_t m_length = 0;  // transform length: N, or N x D for a finer frequency resolution
  uint32_t m_lead = 0;   // bytes a column's read position lies before the column's time
  double m_scale = 0;    // magnitude scale
  double m_slope = 0, m_intercept = 0;
  int32_t m_boxLow = 0, m_boxHigh = 0;
  bool m_stereoAngles = false;
  bool m_tracking = false;
  std::vector<int32_t> m_samples;
  std::vector<double> m_window;
  std::vector<double> m_block;
  std::vector<double> m_magnitudes;
  std::vector<float> m_values;  // histogram: 2m floats
  // The bins each row stands for (first > last: none). A row shows the largest value among them,
  // so that a peak between two rows' bins (a tone, a clipped level in the outermost bin) is never
  // skipped when the plot has fewer rows than there are bins.
  std::vector<int32_t> m_rowFirst, m_rowLast;
  int64_t m_samplesRead = 0;
  dsp::RealFft m_fft;
};
