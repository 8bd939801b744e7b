#pragma once
// Remembers where a dialog or tool window stood and puts it there again, kept on the visible
// desktop even when the monitor layout has changed since. The place lives in the registry profile
// under the window's own section ("LastXPos", "LastYPos", "LastWidth", "LastHeight", "LastState").
#include <QRect>

#include <string>

class QBoxLayout;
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

// Where a window whose frame is `frame` goes so that all of it lies in `area` (a screen's available
// part): the same size where it fits, else shrunk to the area; moved in only as far as needed.
QRect FittedFrame(const QRect& frame, const QRect& area);
// Keeps a top-level window whole on the screen it opens on: shrinks it to the screen's available
// area (down to its layout's minimum; a dialog whose minimum is taller than the screen gets a scroll
// area around its contents first) and moves it inside. Dialogs call it as they are shown.
void FitIntoScreen(QWidget* window);
// The largest client area `window` may have on the screen it opens on: the screen's available
// part less the window's frame, reckoned as FitIntoScreen reckons it (an empty size without a
// screen). A window that sizes itself to its contents stays within it, so FitIntoScreen leaves it be.
QSize ClientRoomOnScreen(const QWidget* window);
// Makes every dialog of the application, ours or Qt's (message boxes, file dialogs), fit into its
// screen as it is shown.
void InstallDialogPlacement();

// Whether a row of controls of `window` would be wider than the room the screen it opens on leaves
// it (a large font). `reserve` is the width the window's other parts take beside the row.
bool RowTooWideForScreen(QBoxLayout* row, QWidget* window, int reserve = 0);
// A row of controls of `window` that would be wider than the screen it opens on (a large font)
// goes on two rows, the items from `splitAt` on the second. Returns the row, or the two rows.
// `reserve` is the width the window's other parts take beside the row (a sheet's margins).
QBoxLayout* RowOrTwoRows(QBoxLayout* row, QWidget* window, int splitAt, int reserve = 0);
// The same row laid out top to bottom instead, each item under the one before.
void RowOrColumn(QBoxLayout* row, QWidget* window, int reserve = 0);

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
