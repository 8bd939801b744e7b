/*
 * Turns a mouse-tracked rectangle into the band to draw: BandRect picks one pane's frame and fits
 * the band to it, and DrawTrackerRect stores that result in the Track fields.
 */
#include "views/model/VexorTk.h"

#include <algorithm>

PaneRectangle CVexorTk::BandRect(const PaneRectangle& tracked, const PaneRectangle& sourceFrame,
                                 const PaneRectangle& destinationFrame, bool boxMode) {
  const PaneRectangle& frame = tracked.top < destinationFrame.top ? sourceFrame : destinationFrame;
  // The inner max keeps the bounds of the clamp in order even for a frame whose right lies before
  // its left.
  const int32_t right = std::clamp(tracked.right, frame.left, std::max(frame.left, frame.right));
  PaneRectangle band;
  // A drag to the left from 200 to 150 comes out as 150..200.
  band.left = std::min(tracked.left, right);
  band.right = std::max(tracked.left, right);
  band.top = boxMode ? tracked.top : frame.top;
  band.bottom = boxMode ? tracked.bottom : frame.bottom;
  return band;
}

PaneRectangle CVexorTk::DrawTrackerRect(const PaneRectangle& tracked, const PaneRectangle& sourceFrame,
                                        const PaneRectangle& destinationFrame) {
  const PaneRectangle band = BandRect(tracked, sourceFrame, destinationFrame, BoxMode != 0);
  TrackLeft = band.left;
  TrackRight = band.right;
  TrackTop = band.top;
  TrackBottom = band.bottom;
  return band;
}
