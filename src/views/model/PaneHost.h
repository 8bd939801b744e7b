#pragma once
// What a wave pane asks of the view that owns it. The pane is a model: it keeps every value the
// view draws (ranges, cursors, control positions, texts) and tells the view when to look again.
// Without a view (documents and tests without a display) the defaults do nothing.
#include <cstdint>

// A rectangle in the view's client coordinates (right and bottom exclusive, as the platform's).
struct PaneRectangle {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const PaneRectangle&) const = default;
};

class IPaneHost {
 public:
  virtual ~IPaneHost() = default;
  // The current rectangle of a control of the view's form (view client coordinates).
  virtual PaneRectangle GetControlRect(int /*controlId*/) { return {}; }
  // The pane and overview rectangles need painting (no erase); `now` asks for it at once, erased.
  virtual void InvalidatePane(const PaneRectangle& /*pane*/, const PaneRectangle& /*overview*/, bool /*now*/) {}
  // The control values the pane keeps (scroll bar, trackbars, format label) changed.
  virtual void ControlsChanged() {}
  // The cursor-position window takes the new selection texts.
  virtual void UpdateSelectionTimes() {}
  // The main frame's cursor-time status pane.
  virtual void UpdateCursorTime() {}
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // Logical pixels per inch of the screen, vertically.
  virtual int LogicalPixelsY() { return 96; }
};

// The host of a pane that is bound to no view.
inline IPaneHost& NullPaneHost() {
  static IPaneHost host;
  return host;
}
