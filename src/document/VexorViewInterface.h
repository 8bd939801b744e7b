#pragma once
// What the audio document needs of its main wave view (CVexorView): the flags that choose the
// edit target, the two panes and the few view operations the document's commands call. The view
// widget implements it over the pane model; the document's tests use fakes. Every operation but
// the pane getters has a harmless default.
#include <cstdint>
#include <string>

#include "platform/Window.h"

class IWavePane;

class IVexorView {
 public:
  virtual ~IVexorView() = default;

  // ---- the panes: source (upper) and destination (lower)
  virtual IWavePane* GetSourcePane() = 0;
  virtual IWavePane* GetDestPane() = 0;

  // ---- flags the edit-target rule and the update rules read
  // 1 = the upper (source) pane is active; a click in the lower pane clears it.
  virtual bool GetSourceActive() const { return true; }
  virtual void SetSourceActive(bool /*active*/) {}
  // The view's copy of "SingleFileMode", taken when the view was made.
  virtual bool GetFastEdit() const { return false; }
  // The lower pane (or the only pane in FastEdit mode) shows a spectrogram, histogram or phase
  // display of the source.
  virtual bool GetAnalysisDisplay() const { return false; }
  virtual bool GetHistogram() const { return false; }
  // The box selection of a frequency band and its limits.
  virtual bool GetFrequencyBox() const { return false; }
  virtual double GetBoxFMin() const { return 0.0; }
  virtual double GetBoxFMax() const { return 0.0; }
  // The x coordinate (view client) of the last context-menu click.
  virtual int32_t GetContextMenuX() const { return 0; }

  // The view's window: playback reports to it.
  virtual platform::HWND GetWindowHandle() const { return nullptr; }

  // ---- operations
  // factor 0: to the selection (zoom in) or back one zoom-history entry (zoom out).
  virtual void ZoomIn(int /*factor*/) {}
  virtual void ZoomOut(int /*factor*/) {}
  virtual void ScrollToStart() {}
  virtual void ScrollToEnd() {}
  // What the lower pane shows ("" = nothing). The document keeps its own destination path.
  virtual void SetDestinationPath(const std::string& /*path*/) {}
  virtual std::string GetDestinationPath() const { return {}; }
  // The document's source became another file (a Save As): the upper pane shows it, keeping the
  // visible range and selection where the new file is long enough.
  virtual void SetSourcePath(const std::string& /*path*/) {}
  virtual void ShowAnalysisDisplay(bool /*show*/, bool /*histogram*/) {}
  virtual void ResetFrequencyRange() {}
  virtual void UpdatePaneCursor() {}
  // Stops the play-cursor timer (1217).
  virtual void KillPlayCursorTimer() {}
  // Repaints the view.
  virtual void Invalidate() {}
};
