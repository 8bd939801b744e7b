#pragma once
// Remembers where a dialog or tool window stood and puts it there again, kept on the visible
// desktop even when the monitor layout has changed since. The place lives in the registry profile
// under the window's own section ("LastXPos", "LastYPos", "LastWidth", "LastHeight", "LastState").
#include <QRect>

#include <string>

class QWidget;

namespace ui {

// The virtual screen (all monitors), the monitor count, the primary monitor's width and the
// height of a caption button, in pixels.
struct DesktopMetrics {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int monitors = 1;
  int primaryWidth = 0;
  int captionButtonHeight = 22;
};
DesktopMetrics CurrentDesktopMetrics();

class CDialogPosition {
 public:
  virtual ~CDialogPosition() = default;

  // Remembers the section and moves the window to its stored place; writes "LastState" = 1.
  void Restore(QWidget* window, const std::string& section);
  // Stores the place of a visible window under the remembered section.
  void Save(QWidget* window);

  // The place Restore gives a window whose current frame is `current` (screen coordinates).
  QRect RestoredRect(const DesktopMetrics& desktop, const QRect& current) const;

  std::string m_Section;
  bool m_bSizable = false;
};

}  // namespace ui
