#pragma once
// The rubber band the view tracks for mouse selections. The rule that keeps the band inside the
// pane under the mouse is here; drawing the band (a focus rectangle) belongs to the view.
#include <cstdint>

#include "views/model/PaneHost.h"

class CVexorTk {
 public:
  // Where the band goes for a tracked rectangle: inside the destination pane's frame, or the
  // source pane's when the rectangle begins above the destination frame. The right edge stays
  // inside the frame; top and bottom are the frame's unless in box mode. Left is never greater
  // than right in the result.
  static PaneRectangle BandRect(const PaneRectangle& tracked, const PaneRectangle& sourceFrame,
                                const PaneRectangle& destinationFrame, bool boxMode);
  // Applies BandRect and remembers the result as the last band drawn.
  PaneRectangle DrawTrackerRect(const PaneRectangle& tracked, const PaneRectangle& sourceFrame,
                                const PaneRectangle& destinationFrame);

  PaneRectangle m_rect;  // the tracker's own rectangle
  int32_t TrackLeft = 0;
  int32_t TrackRight = 0;
  int32_t TrackTop = 0;
  int32_t TrackBottom = 0;
  int32_t BoxMode = 0;  // the band keeps its own top and bottom (a box in the analysis display)
};
