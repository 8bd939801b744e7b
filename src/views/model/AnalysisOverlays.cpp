// The curves drawn over the spectrogram: the frequency tracker's track and the channel phase curve,
// as points and label boxes in view coordinates.
#include <algorithm>
#include <numbers>

#include "views/model/PaneInternal.h"
#include "views/model/WaveDisp.h"

using pane_internal::TruncToInt;

// Each path sets TrackerActive: it ends at 0 when there is no tracker window or no track can be
// made, otherwise at 1. The track object is made on the first click that needs it and reused by
// later ones.
void CWaveDisp::OnAnalysisClick(int32_t x, int32_t y) {
  IFrequencyTrackerWindow* window = FreqTrackerWindow();
  if (!window) {
    TrackerActive = 0;
    return;
  }
  if (!TrackerTrack && FrequencyTrackFactory()) TrackerTrack = FrequencyTrackFactory()();
  if (!TrackerTrack) {
    TrackerActive = 0;
    return;
  }
  TrackerActive = 1;
  // The point (0, 0) restarts the track at frequency 0 and position 0 without asking for a
  // recompute. It is tested before the area checks, which would drop x = 0 as soon as the ruler
  // has a width.
  if (x == 0 && y == 0) {
    TrackerTrack->Start(0.0, window->GetFreqTolerance(), 0);
    return;
  }
  // A click outside the plot leaves the running track as it is, but TrackerActive is already 1 by
  // then.
  if (x < RulerWidth || y <= PaneRect.top) return;
  if (PaneRect.bottom - TimeAxisHeight - y < 0) return;
  const double frequency = RowToFrequency(y);
  const uint32_t position = PixelToPosition(x);
  TrackerTrack->Start(frequency, window->GetFreqTolerance(), position);
  NeedsRecompute = true;
}

std::vector<PanePoint> CWaveDisp::FrequencyTrackPoints(const PaneRectangle& plot) const {
  std::vector<PanePoint> points;
  if (!TrackerTrack || !FreqTrackerWindow()) return points;
  for (const FrequencyTrackPoint& point : TrackerTrack->Points()) {
    // Without the max a position of -1 would turn into 4294967295 and pass for one beyond the
    // selection.
    const uint32_t position = static_cast<uint32_t>(std::max(0, point.position));
    if (position <= SelStart) continue;
    points.push_back({PositionToPixel(position), FrequencyToY(point.frequency, plot.top, plot.bottom)});
    // Tested after the push, so one point beyond SelEnd is kept and the line runs on past the
    // selection's edge. The break relies on the points coming in ascending position.
    if (position > SelEnd) break;
  }
  return points;
}

int32_t CWaveDisp::PhaseAngleToY(double angle, const PaneRectangle& plot) {
  // An angle of 0 gives the top and pi / 2 the bottom: with top 100 and bottom 300, pi / 4 lands
  // at about 200.
  const double y = plot.top + (plot.bottom - plot.top) * 2.0 * angle / std::numbers::pi;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  return std::clamp(TruncToInt(y), plot.top, std::max(plot.top, plot.bottom));
}

std::vector<PanePoint> CWaveDisp::ChannelPhasePoints(const PaneRectangle& plot) const {
  std::vector<PanePoint> points;
  for (const ChannelAngleRecord& record : AngleRecords) {
    if (record.Position <= ViewStart || record.Position >= ViewEnd) continue;
    points.push_back({PositionToPixel(record.Position), PhaseAngleToY(record.Angle, plot)});
  }
  return points;
}

std::vector<PhaseLabel> CWaveDisp::ChannelPhaseLabels(const PaneRectangle& plot, int32_t w, int32_t h) const {
  // Each label sits at the height the curve has for its angle (0 at the top, 90 degrees at the
  // bottom), so the curve of equal channels runs through " 45 deg".
  const double pi = std::numbers::pi;
  const std::pair<const char*, double> labels[] = {{" 45 deg", pi / 4}, {"67.5deg", 3 * pi / 8}, {"22.5deg", pi / 8}};
  std::vector<PhaseLabel> result;
  for (const auto& [text, angle] : labels) {
    const int32_t top = PhaseAngleToY(angle, plot) - h / 2;
    result.push_back({text, {plot.right - w, top, plot.right, top + h}});
  }
  return result;
}

COLORREF CWaveDisp::ChannelPhaseBaseColour() const {
  switch (PaletteType) {
    case 3:
    case 11: return settings::Rgb(242, 80, 80);
    case 5:
    case 6: return settings::Rgb(200, 200, 250);
    case 8: return settings::Rgb(252, 80, 80);
    default: return settings::Rgb(80, 222, 80);
  }
}
