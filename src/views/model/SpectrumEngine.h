#pragma once
// The spectrum analyser's engine, apart from its window: the feed buffer that the transport's meter
// update fills from a sound-device thread, collection of the analysis window over one or more
// blocks (with decimation and the channel choice), the three analysers (standard FFT, high
// precision through the chirp-z transform, the 10-band octave and 30-band third-octave resonator
// banks), the Fast/Slow/Averaging display laws, the optional second trace of the right channel,
// the peak and the THD figure, and one pass drawn into the graph model.
//
// Threads: only CSpectrumFeedBuffer is shared with the device thread (a double buffer under its
// own mutex with an atomic new-data flag); everything else runs on the main thread. The engine's
// own lock still guards every pass, reconfiguration and redraw, so that a window message handled
// while a pass pumps messages never sees half-updated arrays.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dsp/RealFft.h"
#include "views/model/GraphPlot.h"

// One block of the transport in the internal sample format (24-bit values in int32), interleaved.
struct SpectrumFeedBlock {
  std::vector<int32_t> samples;
  int channels = 1;
  int sampleRate = 44100;
  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// The latest block from the transport. The device thread stores into the spare half under the lock
// and raises the flag; the main thread swaps the newest block out, so a pass always reads one
// whole block that no thread writes while it is read.
class CSpectrumFeedBuffer {
 public:
  static constexpr size_t kCapacitySamples = 262144;
  // Any thread: keeps at most kCapacitySamples samples (whole frames) of the block.
  void Store(const int32_t* samples, size_t count, int channels, int sampleRate);
  // Main thread: moves the newest block into `block`; false (and `block` unchanged) when nothing
  // new arrived since the last take.
  bool Take(SpectrumFeedBlock& block);
  bool HasNewData() const { return m_new.load(std::memory_order_acquire); }

 private:
  std::mutex m_lock;
  SpectrumFeedBlock m_pending;
  std::atomic<bool> m_new{false};
};

// Centre frequencies of the band analysers, kept exactly as the analyser always showed them.
inline constexpr double kOctaveCentres[10] = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
inline constexpr double kThirdOctaveCentres[30] = {25,   31.5, 40,   50,   62,   80,   100,  125,   160,   200,
                                                   250,  320,  400,  500,  640,  800,  1000, 1300,  1600,  2000,
                                                   2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
inline constexpr int kSpectrumFftSizes[12] = {64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072};
inline constexpr int kSpectrumMaxFftSize = 131072;
inline constexpr int kSpectrumArraySize = 262144;
inline constexpr double kBesselWindowBeta = 10.995574287564276;  // 3.5 pi
inline constexpr const char* kSamplingTitle = "Sampling Please Wait...";

enum class SpectrumChannels { Both, LeftOnly, RightOnly };

// Window Type selections 0..9 ("Bessel" .. "Welsh"); -1 is no selection (Blackman).
void BuildSpectrumWindow(int windowType, double* window, int n);

// The "%6.2fHz" entries of the Freq Resolution list: rate / (2^i N) for i = 0..5.
std::vector<std::string> ResolutionEntries(int sampleRate, int n);
// dB below the offset for the Amp Range selections 0..4 (others -20).
int AmpRangeDb(int selection);

class CSpectrumEngine {
 public:
  CSpectrumEngine();

  // The arrays at their largest sizes, once; false when memory ran out (the engine then runs no pass).
  bool Allocate();
  bool IsAllocated() const { return m_allocated; }

  // The graph the passes draw into and the redraw the window does for DrawDisplay.
  void SetGraph(CGraphPlot* graph) { m_graph = graph; }
  CGraphPlot* Graph() const { return m_graph; }
  std::function<void()> m_redraw;

  // ---- the window's handlers, minus their controls
  // Start and stop from the rate, N from the FFT size index (or rate / 20 in band mode), the graph
  // made again for the analyser's points, arrays zeroed, the window built, placeholders at -200 dB.
  // False (nothing changed) for an FFT size index outside the table.
  bool Reconfigure(int fftSizeIndex);
  void BuildWindow();
  void BuildBandFilters(int sampleRate, bool thirdOctave);
  void ApplyDisplayMode();
  void Clear();
  // The Hold/Run button: a fresh average, accumulator 1 cleared, sampling stopped or resumed.
  void SetHold(bool hold);
  // The y range from the offset and the amplitude range, with the current frequency range.
  void ApplyRanges();

  // ---- one pass
  // With collect set the newest block (if any) is taken from the feed and collected; a full window
  // is transformed and shown. With collect clear the display is only redrawn (or, with a full
  // window collected, its levels recomputed). Nothing at all while held or without arrays.
  void Analyze(bool collect);
  void DrawDisplay();
  // The analysis of one block handed in directly (tests and the window's pass after it took the block).
  void AnalyzeBlock(const SpectrumFeedBlock& block);

  CSpectrumFeedBuffer& Feed() { return m_feed; }
  std::recursive_mutex& Lock() { return m_lock; }

  // ---- steps, public for their tests
  // Runs both banks' resonators over data[0..count-1] and writes one level per band into data[0..].
  void RunBandFilters(double* data, int count, int channel);
  // Standard-FFT smoothing over the half-complex spectrum of data[0..count-1].
  void SmoothSpectrum(double* data, int count);

  // ---- state (the window binds its controls to these)
  int m_nSampleRate = 44100;
  int m_nDecimation = 1;
  bool m_bStereo = true;
  int m_nOffset = 0;     // dB, top of the y range
  int m_nAmpRange = -150;  // dB below the offset
  int m_nN = 1024;
  int m_nAverageCount = 1;
  int m_nCollected = 0;
  double m_dDecay = 0;
  bool m_bHighPrecision = false;
  bool m_bBandMode = false;
  int m_nBandCount = 10;
  bool m_bPowerSpectrum = false;
  int m_nDisplayMode = 0;  // 0 Fast, 1 Slow, 2 Averaging
  bool m_bShowPeak = false;
  bool m_bShowThd = false;
  bool m_bDualDisplay = false;
  bool m_bHold = false;
  bool m_bSmooth = false;
  bool m_bBarGraph = false;
  int m_nWindowType = 0;
  double m_dStartFreq = 10;
  double m_dStopFreq = 22000;
  SpectrumChannels m_Channels = SpectrumChannels::Both;
  double m_dFullScale = 8388352.0;
  std::string m_strThd;
  // The second trace has held data since the analyser was configured (a right trace may be saved).
  bool m_bSecondTraceFilled = false;

  // Arrays (the window reads the traces for the trace files).
  const std::vector<double>& Trace2X() const { return m_trace2X; }
  const std::vector<double>& Trace2Y() const { return m_trace2Y; }
  const std::vector<double>& Data1() const { return m_data1; }
  double LowestBandEdge() const { return m_dLowestEdge; }
  const double* BandUpperEdges() const { return m_dBandUpper; }

 private:
  // The number of FFT bins (N/2 standard, N high precision).
  int BinCount() const;
  double BinFrequency(int k) const;
  // Bin k's two values from a transformed data array.
  void BinParts(const double* data, int k, double& re, double& im) const;
  void Collect(const SpectrumFeedBlock& block);
  void Transform();
  void ShowFftLevels();
  void ShowBandLevels();
  void ResetPlaceholders(double level);
  // The second trace is computed and shown: dual display, a stereo file, both channels, and the
  // collected window split its channels.
  bool SecondTraceShown() const;

  std::recursive_mutex m_lock;
  CSpectrumFeedBuffer m_feed;
  SpectrumFeedBlock m_block;
  CGraphPlot* m_graph = nullptr;
  bool m_allocated = false;
  // True once a full window has been transformed since the last reconfiguration.
  bool m_bTransformed = false;
  bool m_bCollectedSplit = false;

  std::vector<double> m_fftWorkspace;
  std::vector<double> m_window;
  std::vector<double> m_data1, m_data2;
  std::vector<double> m_acc1, m_acc2;
  std::vector<double> m_trace2X, m_trace2Y;
  std::vector<double> m_smoothMag, m_smoothMean;

  const double* m_pBandCentres = kOctaveCentres;
  double m_dBandBeta[30] = {}, m_dBandGamma[30] = {}, m_dBandAlpha[30] = {};
  double m_dBandY1[2][30] = {}, m_dBandY2[2][30] = {};
  double m_dLowestEdge = 0;
  double m_dBandUpper[30] = {};
};
