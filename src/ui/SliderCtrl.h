#pragma once
// Trackbar and scroll-bar controls that report like their Windows counterparts: every user action
// arrives as one scroll code (line, page, thumb track, thumb position, top, bottom, end of scroll)
// with a position, which a dialog hands to the numeric edit bound to the control. Position 0 of a
// vertical slider is at the top, as on a trackbar.
#include <QScrollBar>
#include <QSlider>

#include "settings/VxGlobals.h"

namespace ui {

// A turn of the mouse wheel reported as the line keys report: each whole notch (fine-grained wheels
// are summed to 120 eighths of a degree) is one line up when turned forward and one line down when
// turned back, or a page with Ctrl or Shift; the turn ends with an end-of-scroll report as a key
// release does. A bound edit then moves by at least one raw unit per notch, forward raising it.
class WheelAsLineKeys {
 public:
  // Steps `control` by the whole notches of the turn (the event is accepted); false when no notch
  // was completed.
  bool Apply(QAbstractSlider* control, QWheelEvent* event);

 private:
  int m_rest = 0;  // eighths of a degree short of a whole notch, kept for the next event
};

// The slider control of parameter dialogs (trackbar and the Mac-style slider alike).
class CSliderCtrl : public QSlider {
  Q_OBJECT
 public:
  explicit CSliderCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum, bool redraw = false);
  void SetPos(int position);  // moves the thumb without reporting a scroll
  int GetPos() const { return value(); }
  void SetTicFreq(int frequency);
  void SetLineSize(int size) { setSingleStep(size); }
  void SetPageSize(int size) { setPageStep(size); }
  // The selection band from one position to another, drawn in the selection colour.
  void SetSelection(int start, int end);
  void ClearSel();
  int SelectionStart() const { return m_selStart; }
  int SelectionEnd() const { return m_selEnd; }
  void SetSelectionColor(COLORREF color);
  // The skin colour for the face and the channel of the slider.
  void SetColors(COLORREF face, COLORREF channel);

 signals:
  void scrolled(int code, int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  WheelAsLineKeys m_wheel;
  int m_selStart = -1;
  int m_selEnd = -1;
  COLORREF m_selColor = 0x00336E33;
  bool m_hasColors = false;
  COLORREF m_face = 0;
  COLORREF m_channel = 0;
};

// The Mac-style slider of the parameter dialogs is the same control here.
using CMacSliderCtrl = CSliderCtrl;

// A standard scroll bar of a dialog with the same reports.
class CScrollBarCtrl : public QScrollBar {
  Q_OBJECT
 public:
  explicit CScrollBarCtrl(Qt::Orientation orientation, QWidget* parent = nullptr);
  void SetScrollRange(int minimum, int maximum, bool redraw = true);
  void SetScrollPos(int position, bool redraw = true);
  int GetScrollPos() const { return value(); }

 signals:
  void scrolled(int code, int position);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // A scroll bar takes wheel turns in event(), before wheelEvent.
  bool event(QEvent* event) override;

 private:
  WheelAsLineKeys m_wheel;
};

// The scroll code of a Qt slider action (-1 for none).
int ScrollCodeOfAction(int action);
QColor ColorOf(COLORREF color);

}  // namespace ui
