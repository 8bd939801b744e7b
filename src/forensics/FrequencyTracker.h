#pragma once
// The frequency tracker: follows one spectral component (a hum harmonic, a tone, a carrier) through
// the spectrogram's frames, taking in each frame the peak nearest to the last tracked frequency
// inside a band that moves with it; and the rows and export text of its track.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "views/model/PaneAnalysisInterface.h"

class FrequencyTracker : public IFrequencyTrack {
 public:
  static constexpr int kMaxPeaks = 100;

  const std::vector<FrequencyTrackPoint>& Points() const override { return m_points; }
  // The band is frequency +- tolerance percent of it; the points are cleared.
  void Start(double frequency, double tolerancePercent, uint32_t startPosition) override;
  // One frame's magnitudes (fftSize / 2 values); a peak strictly inside the band, nearest to the
  // current frequency (the lower one of two as near), becomes a point and moves the band.
  void TrackFrame(const double* spectrum, int fftSize, uint32_t framePosition, int sampleRate) override;
  // As TrackFrame; false for a frame before the start position.
  bool Track(const double* spectrum, int fftSize, uint32_t framePosition, int sampleRate);

  double CurrentFrequency() const { return m_current; }
  double BandLow() const { return m_low; }
  double BandHigh() const { return m_high; }

 private:
  std::vector<FrequencyTrackPoint> m_points;
  double m_current = 60.0;
  double m_low = 59.0, m_high = 61.0;
  double m_width = 2.0;
  uint32_t m_start = 0;
};

// How the rows of a track are written.
struct TrackRowFormat {
  std::function<std::string(int32_t position)> time;  // the position's time text
  double bytesPerSecond = 0;                          // of the tracked file: a position's seconds
  bool filter = false;                                // the running mean of the last `average` frequencies
  int average = 20;                                   // 2 .. 5000
  double fullScale = 8388607.0;                       // 0 dB
};

// A row as the window shows it, and its figures as the export writes them.
struct TrackRow {
  std::string time, frequency, amplitude;  // amplitude in dB, as the column's title says
  double seconds = 0;                      // the frame's start
  double hz = 0;                           // the frequency shown (the running mean when filtered)
  double db = 0;                           // the level in dB re full scale
  bool hasLevel = false;                   // a level above 0 (0 has none in dB)
};

// The rows of the points, at most `limit` of them (the window's list shows 10001).
std::vector<TrackRow> FormatTrackRows(const std::vector<FrequencyTrackPoint>& points, const TrackRowFormat& format,
                                      size_t limit = SIZE_MAX);
// The export: a header line and every row, comma- or tab-separated, lines ending in CR LF; each
// column plain numbers in its title's unit, which a spreadsheet reads as numbers (a level the row
// has none of leaves its cell empty).
std::string BuildTrackExport(const std::vector<TrackRow>& rows, bool commaSeparated);
