#pragma once
// One capture of the comparative histograms: the amplitude distribution of a selection and its
// standard deviation, RMS and crest factor, in one streaming pass (hours of audio are never held
// in memory).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWaveBuffer;

struct HistogramOptions {
  int bins = 4000;        // 4..10000, else 1000
  bool absolute = false;  // histogram of magnitudes
  int channels = 1;
  bool leftOnly = false;  // stereo: the channel the view shows alone
  bool rightOnly = false;
  double rangeMax = 8388607;  // the x range's top; raised by a larger magnitude
};

struct HistogramResult {
  std::vector<double> x, y;   // bins: position and height in percent of the tallest
  double sd = 0;              // relative to full scale
  double rms = 0;             // relative to full scale
  double crest = 0;           // 0 for silence
  double peak = 0;            // largest magnitude
  double rangeMax = 8388607;  // the range top after the capture
  int64_t frames = 0;
};

// Supplies interleaved samples: up to `most` into `destination`; the count given, 0 at the end.
using SampleReader = std::function<int64_t(int32_t* destination, int64_t most)>;

HistogramResult HistogramCapture(const SampleReader& reader, const HistogramOptions& options);

// A reader over [startByte, endByte) of a wave file (the buffer is opened for reading and closed
// when the reader reports the end). Empty when the file cannot be opened.
SampleReader WaveRangeReader(CWaveBuffer& buffer, const std::string& path, int64_t startByte, int64_t endByte);

// The status texts of a capture.
std::string FormatHistogramStats(const HistogramResult& r, std::string* crestText, std::string* rmsText);
