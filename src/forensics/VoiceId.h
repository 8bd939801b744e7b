#pragma once
// Voice identification: the formants of speech in a short selection. One analysis computes curves
// of the whole selection (the magnitude spectrum in dB, a power cepstrum and a cepstrum from linear
// prediction) and cuts the selection into frames whose spectral peaks are linked frame to frame
// into formant tracks; the strongest tracks survive. Everything here is pure: the window reads the
// selection and shows what comes back.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "dsp/SinusoidalEngine.h"
#include "views/model/PaneAnalysisInterface.h"

struct VoiceIdSettings {
  double windowSeconds = 0.02;
  int smoothing = 5;  // 0 .. 25
  double maxFormant = 5500;
  double minFormant = 100;
  bool preEmphasis = true;
  int maxFormants = 4;  // 1 .. 20
  int sortOrder = 1;    // 0 amplitude, 1 frequency
  bool startAtF0 = false;
  bool frequencySpectrum = true;
  bool powerCepstrum = false;
  bool complexCepstrum = false;
};

// The selection: interleaved samples in the internal 24-bit scale.
struct VoiceIdInput {
  const int32_t* samples = nullptr;
  int64_t frames = 0;
  int channels = 1;
  int sampleRate = 44100;
  int bytesPerSample = 2;
  double selectionStart = 0;  // byte offset of the first frame in the sample data
};

struct GraphCurve {
  std::vector<double> x, y;
};

struct VoiceIdResult {
  // The whole-selection curves (none for selections outside 32 .. 65535 frames).
  bool curves = false;
  GraphCurve spectrum, powerCepstrum, complexCepstrum;
  std::string graphMessage;  // "Could not calculate Cepstrum. " or ""
  double xMin = 100, xMax = 10000, yMin = -80, yMax = 100;
  // The formant tracks; when `tracked` is false the pane keeps the tracks it had.
  bool tracked = false;
  std::list<FormantTrack> tracks;
  std::string message;  // a message for the user, "" when none
};

// The frame arithmetic: frame length c (even), transform length L, frames F of n.
struct VoiceIdFrames {
  int frameLength = 0;
  int transformLength = 0;
  int64_t frames = 0;
};
VoiceIdFrames FramesFor(int sampleRate, double windowSeconds, int64_t n);

// Amplitudes in dB are taken against `fullScale` (the 24-bit maximum for forensic figures).
VoiceIdResult AnalyseSelection(const VoiceIdInput& input, const VoiceIdSettings& settings,
                               double fullScale = 8388607.0);

// The building blocks, each as the analysis uses it.
// dB magnitude spectrum of the first N = 2^floor(log2 n) values: N / 2 values written, 0 on failure.
int MagnitudeSpectrumDb(const double* x, double* out, int n, double fullScale);
// Power cepstrum: N / 4 values, 0 on failure.
int PowerCepstrum(const double* x, double* out, int n, double fullScale);
// The cepstrum of a prediction of order n / 4 as the graph's third curve: n / 4 values, 0 when the
// prediction fails (silence).
int LpcCepstrum(const double* x, int n, double* out);
// In-place smoothing with a window that widens from one value to about 4 x strength on each side.
void SmoothSpectrum(double* v, int count, double strength);
// The peaks of one frame's B dB values into `peaks` (room for B); returns the list length, the
// discarded entries having bin 0.
int PickFormantPeaks(const VoiceIdSettings& settings, const double* db, int bins, dsp::SpectralPeak* peaks,
                     int sampleRate, double fullScale);
