#pragma once
// What a wave pane keeps of the forensic analyses: the formant tracks of the Voice ID analysis and
// the frequency tracker's track. The forensics library supplies the tracker through the maker
// below; until it does, a pane has no tracker.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One formant track: count points spaced (endPosition - startPosition) / stepCount bytes apart.
struct FormantTrack {
  double firstFrequency = 0;        // Hz
  std::vector<double> frequencies;  // Hz, one per step
  int32_t stepCount = 0;
  double startPosition = 0;  // byte offsets into the sample data
  double endPosition = 0;
};

// The frequency tracker's record, owned by a pane while tracking is on.
class IFrequencyTrack {
 public:
  virtual ~IFrequencyTrack() = default;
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
