#pragma once
// Rebuilds a damaged run of samples (a gap) from the sound on both sides: spectral peaks of
// overlapping frames are linked into partial tracks, each track's frequency and amplitude are
// predicted into the gap, tracks leaving the left edge are paired with tracks entering at the right
// edge, and the gap is written as a sum of cosines plus the content outside the engine's band.
#include <cstdint>
#include <vector>

namespace dsp {

// One spectral peak of an analysis frame.
struct SpectralPeak {
  int32_t bin = 0;       // float index of the bin's real part in the packed spectrum; 0 = no peak
  int32_t prev = -1;     // index of the peak in the earlier frame that continues into this one
  int32_t next = -1;     // index of the peak in the later frame
  double amplitude = 0;  // first the pruning level, then the interpolated amplitude (sample units)
  double frequency = 0;  // Hz
  double phase = 0;      // radians at the frame's first sample
};

inline constexpr int kMaxTrackFrames = 100;

// A partial track. Histories run toward the gap: the frame nearest the gap is the last entry.
// Predictions are 0-based: predictions[k - 1] is the k-th hop step into the gap.
struct SinusoidalTrack {
  double phase = 0;
  double amplitudeHistory[kMaxTrackFrames] = {};
  double amplitudeCoefficients[kMaxTrackFrames] = {};
  double amplitudePredictions[kMaxTrackFrames] = {};
  double frequencyHistory[kMaxTrackFrames] = {};
  double frequencyCoefficients[kMaxTrackFrames] = {};
  double frequencyPredictions[kMaxTrackFrames] = {};
  int32_t partner = -1;
  int32_t historyLength = 0;  // entries used (the side's frame count)
};

void ClearTrack(SinusoidalTrack& track);

// Peaks of a packed single-precision spectrum (r0, r(N/2), r1, i1, ...; `floats` = N values).
// Stores at most maxPeaks records in peaks[0 .. count-1], in ascending frequency; pruned ones keep
// bin 0. Returns the number kept.
int FindSpectralPeaks(const float* spectrum, int floats, int maxPeaks, SpectralPeak* peaks, int* count,
                      double peakScale, int sampleRate);

// Links valid peaks of an earlier frame to the nearest valid peak of a later frame when they are
// closer than tolerance x f(earlier).
void MatchPeaksToTracks(SpectralPeak* earlier, int earlierCount, SpectralPeak* later, int laterCount, double tolerance);

class SinusoidalEngine {
 public:
  SinusoidalEngine() { Init(); }
  void Init();
  void FreeBuffers();
  void SetParams(bool stereoIn, int strengthIn, double minFreqIn, double maxFreqIn, int hopModeIn, int percentIn,
                 int sampleRateIn);
  // All pointers into one int32 buffer: contextStart .. gapStart is the sound before the gap,
  // gapEnd .. contextEnd the sound after it. Writes the gap's L samples at out (with the channel
  // step). False when too little context exists, the gap is too long or no track was made; then
  // nothing is written.
  bool ProcessBlock(int32_t* contextStart, int32_t* contextEnd, int32_t* gapStart, int32_t* gapEnd, int32_t* out);

  // What the last ProcessBlock settled (for tests and diagnostics).
  int FrameLength() const { return frameLength; }
  int FftSize() const { return fftSize; }
  int FramesBefore() const { return framesBefore; }
  int FramesAfter() const { return framesAfter; }
  int HopDivisions() const { return hopDivisions; }
  const std::vector<SinusoidalTrack>& PreTracks() const { return preTracks; }
  const std::vector<SinusoidalTrack>& PostTracks() const { return postTracks; }
  int SynthesisedTracks() const { return synthesised; }

 private:
  bool BuildTracks();
  void LinkTracksAcrossGap(int steps);
  bool SynthesizeGapSpline();
  bool SynthesizeGapPhaseMatched();
  void SetupBandFilter(int rate, int taps, double low, double high);
  // Residual of the damaged samples outside the band, aligned with the gap (zero-phase).
  void RunBandFilter(std::vector<double>& residual);
  void Finish(const std::vector<double>& synth, int crossfade);
  bool InRange(double f) const { return f >= minFreq && f <= maxFreq; }
  int32_t Sample(int32_t* base, long frames) const { return base[frames * step]; }

  std::vector<SinusoidalTrack> preTracks, postTracks;
  double peakScale = 1.0;
  int sampleRate = 44100;
  int strength = 0;
  bool stereo = true;
  double frameSeconds = 0.04;
  int framesBefore = 20, framesAfter = 20;
  int hopDivisions = 1;
  int lpcOrderBefore = 10, lpcOrderAfter = 10;
  int fftSize = 1024;
  std::vector<std::vector<SpectralPeak>> peakFramesBefore, peakFramesAfter;
  std::vector<int> peakCountsBefore, peakCountsAfter;
  double maxFreq = 20000, minFreq = 20;
  int hopMode = 0;
  int percent = 100;

  // The band filter: taps and mode (0 high-pass, 1 low-pass, 2 band-stop, 3 everything removed).
  std::vector<double> bandTaps;
  int bandMode = 3;

  // The run in progress.
  int frameLength = 0, hop = 0, gapLength = 0, step = 1, synthesised = 0;
  int32_t* runContextStart = nullptr;
  int32_t* runContextEnd = nullptr;
  int32_t* runOut = nullptr;
};

}  // namespace dsp
