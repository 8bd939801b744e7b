#pragma once
// What a wave pane keeps of the forensic analyses: the formant tracks of the Voice ID analysis and
// the frequency tracker's track. The forensics library supplies the tracker through the maker
// below; until it does, a pane has no tracker.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

// One formant track: count points spaced (endPosition - startPosition) / stepCount bytes apart.
struct FormantTrack {
  double firstFrequency = 0;        // Hz
  std::vector<double> frequencies;  // Hz, one per step
  int32_t stepCount = 0;
  double startPosition = 0;  // byte offsets into the sample data
  double endPosition = 0;
  double amplitude = 0;      // mean linear amplitude of the points, sample units
  double endFrequency = 0;   // Hz, of the last point
};

// One point of a frequency track.
struct FrequencyTrackPoint {
  int32_t position = 0;  // byte offset of the frame into the sample data
  double frequency = 0;  // Hz
  double level = 0;
};

// The frequency tracker's record, owned by a pane while tracking is on.
class IFrequencyTrack {
 public:
  virtual ~IFrequencyTrack() = default;
  // The points found so far, in frame order.
  virtual const std::vector<FrequencyTrackPoint>& Points() const = 0;
  // Restarts the track at a frequency (Hz) with a tolerance (percent) from a byte position.
  virtual void Start(double frequency, double tolerancePercent, uint32_t startPosition) = 0;
  // One spectrogram frame: spectrum of fftSize / 2 magnitudes at a byte position.
  virtual void TrackFrame(const double* spectrum, int fftSize, uint32_t framePosition, int sampleRate) = 0;
};

using FrequencyTrackMaker = std::function<std::unique_ptr<IFrequencyTrack>()>;
inline FrequencyTrackMaker& FrequencyTrackFactory() {
  static FrequencyTrackMaker maker;
  return maker;
}

// The frequency tracker window while it is open (one process-wide instance); null when closed.
class IFrequencyTrackerWindow {
 public:
  virtual ~IFrequencyTrackerWindow() = default;
  // Reads the window's controls and returns the frequency tolerance in percent.
  virtual double GetFreqTolerance() = 0;
  // Refills the window's list from a pane's track; positions turn into times with the format.
  virtual void FillTrackList(const IFrequencyTrack& track, int sampleRate, int blockAlign) = 0;
};
inline IFrequencyTrackerWindow*& FreqTrackerWindow() {
  static IFrequencyTrackerWindow* window = nullptr;
  return window;
}

// The Voice ID window while it is open; null when closed. Panes draw their formant tracks over the
// spectrogram only while it is set.
class IVoiceIdWindow {
 public:
  virtual ~IVoiceIdWindow() = default;
  // Refills the window's formant list from a pane's tracks.
  virtual void FillFormantList(const std::list<FormantTrack>& tracks) = 0;
};
inline IVoiceIdWindow*& VoiceIdWindow() {
  static IVoiceIdWindow* window = nullptr;
  return window;
}
