#pragma once
// Trackbar and scroll-bar controls that report like their Windows counterparts: every user action
// arrives as one scroll code (line, page, thumb track, thumb position, top, bottom, end of scroll)
// with a position, which a dialog hands to the numeric edit bound to the control. Position 0 of a
// vertical slider is at the top, as on a trackbar.
#include <QScrollBar>
#include <QSlider>

#include "settings/VxGlobals.h"

namespace ui {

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

 private:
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
};

// The scroll code of a Qt slider action (-1 for none).
int ScrollCodeOfAction(int action);
QColor ColorOf(COLORREF color);

}  // namespace ui
