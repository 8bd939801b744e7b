// bench-libs: vx_forensics_gui
// The forensic windows' lists, offscreen: the frequency tracker's list filled with its 10,001 rows
// and the Voice ID list with 20 tracks of 200 points. Median of 20 fills each, in milliseconds.
// Prints "ratio freqtracker_fill_vs_budget" and "ratio voiceid_fill_vs_budget" against 100 ms
// (a guess at what feels instant).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "forensics/FrequencyTracker.h"
#include "forensics/gui/FreqTrackerDlg.h"
#include "forensics/gui/VoiceIdWindow.h"

namespace {

constexpr int kRepeats = 20;
constexpr double kBudgetMs = 100.0;

template <class Fill>
double MedianMs(Fill&& fill) {
  std::vector<double> times;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fill();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + kRepeats / 2, times.end());
  return times[kRepeats / 2];
}

// A tracker holding 12,000 points: one peak at 1000 Hz in a 4410-point frame at 44100 Hz.
FrequencyTracker LongTrack() {
  FrequencyTracker track;
  track.Start(1000, 20, 0);
  std::vector<double> spectrum(2205);
  for (size_t k = 0; k < spectrum.size(); ++k)
    spectrum[k] = (3000 + 2e6 * std::exp(-std::pow((double(k) - 100.0) / 1.5, 2))) * 4410 * 0.42;
  for (uint32_t k = 0; k < 12000; ++k) track.TrackFrame(spectrum.data(), 4410, k * 2048, 44100);
  return track;
}

std::list<FormantTrack> Tracks() {
  std::list<FormantTrack> tracks;
  for (int t = 0; t < 20; ++t) {
    FormantTrack track;
    track.firstFrequency = 300 + 200 * t;
    track.frequencies.assign(200, track.firstFrequency);
    track.stepCount = 200;
    track.startPosition = 0;
    track.endPosition = 200 * 1764;
    track.amplitude = 1e6 / (t + 1);
    track.endFrequency = track.firstFrequency;
    tracks.push_back(track);
  }
  return tracks;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const FrequencyTracker track = LongTrack();
  auto* tracker = new forensic_gui::CFreqTrackerDlg;
  tracker->Create(nullptr);
  const double trackerMs = MedianMs([&] { tracker->FillTrackList(track, 44100, 2); });
  const std::list<FormantTrack> tracks = Tracks();
  auto* voice = new forensic_gui::CVoiceID;
  voice->Create(nullptr);
  const double voiceMs = MedianMs([&] { voice->FillFormantList(tracks); });
  std::printf("freqtracker_fill_ms %.2f (%zu points, 10001 rows)\n", trackerMs, track.Points().size());
  std::printf("voiceid_fill_ms %.2f (20 tracks of 200 points)\n", voiceMs);
  std::printf("ratio freqtracker_fill_vs_budget %.3f\n", trackerMs / kBudgetMs);
  std::printf("ratio voiceid_fill_vs_budget %.3f\n", voiceMs / kBudgetMs);
  delete tracker;
  delete voice;
  return 0;
}
