/*
 * Turns Qt slider and scroll-bar input into Win32 scroll codes. User actions arrive through each
 * control's actionTriggered signal, are translated by ScrollCodeOfAction and leave as
 * scrolled(code, position); the release and wheel handlers then add the closing codes. Both
 * controls share the WheelAsLineKeys logic, each with its own remainder. Setters called by the
 * program block signals while they change range or position, so a dialog hears of user input but
 * not of its own updates. The slider also paints itself, laying channel and selection band between
 * groove and thumb.
 */
#include "ui/SliderCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QWheelEvent>

#include <algorithm>

#include "ui/WinMessages.h"

namespace ui {

// A COLORREF keeps red in its low byte, the reverse of QRgb: 0x000000FF is pure red here, but
// would be blue if handed to QColor directly.
QColor ColorOf(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Add actions raise the position, which scroll codes call "down", because the minimum lies at the
// top or left.
int ScrollCodeOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
  }
}

namespace {
// Limits the end-of-scroll report to keys that can move the control; releasing Tab, for example,
// must not report one.
bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
  }
}
}  // namespace

// Sums small turns until they fill a notch. Three events of 50 bring m_rest to 50, 100 and 150;
// the third gives one notch and leaves 30.
bool WheelAsLineKeys::Apply(QAbstractSlider* control, QWheelEvent* event) {
  const QPoint angle = event->angleDelta();
  // A horizontal wheel turned right reads negative, as for Qt's own sliders.
  int delta = std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : -angle.x();
  if (event->inverted()) delta = -delta;
  // An event with no movement is left unaccepted by this code and keeps the remainder as it was.
  if (delta == 0) return false;
  event->accept();
  if ((delta > 0) != (m_rest > 0)) m_rest = 0;  // a change of direction starts afresh
  m_rest += delta;
  // Division truncates toward zero, so both directions work alike: -150 gives -1 notch and a rest
  // of -30.
  const int notches = m_rest / 120;
  m_rest -= notches * 120;
  if (notches == 0) return false;
  const bool page = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  // Forward is a line up (toward position 0: the top of a trackbar, the top or left end of a scroll
  // bar), whatever the orientation, so it raises a bound value.
  const bool up = notches > 0;
  const auto action = page ? (up ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd)
                           : (up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  // Each triggerAction emits actionTriggered, so the control reports one scroll code per notch.
  // The call also bypasses inverted controls, which affect only Qt's own key and wheel handling.
  for (int i = std::abs(notches); i > 0; --i) control->triggerAction(action);
  return true;
}

CSliderCtrl::CSliderCtrl(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
  setRange(0, 100);
  setSingleStep(1);
  setPageStep(20);
  if (orientation == Qt::Vertical) {
    // A trackbar has its minimum position at the top and Up moves toward it.
    setInvertedAppearance(true);
    // Without this, Qt's Up and Page Up keys would raise the position of a vertical slider.
    setInvertedControls(true);
  }
  // During this signal sliderPosition() already holds the new place while value() still holds the
  // old one, so the report must read the former.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    const int code = ScrollCodeOfAction(action);
    if (code >= 0) emit scrolled(code, sliderPosition());
  });
}

// A narrower range can clamp the current value; the blocker keeps that change from listeners.
void CSliderCtrl::SetRange(int minimum, int maximum, bool redraw) {
  QSignalBlocker block(this);
  setRange(minimum, maximum);
  if (redraw) update();
}

// setValue clamps to the current range, so set the range first: with 0 to 100, position 150
// becomes 100.
void CSliderCtrl::SetPos(int position) {
  QSignalBlocker block(this);
  setValue(position);
}

void CSliderCtrl::SetTicFreq(int frequency) {
  setTickInterval(frequency);
  setTickPosition(frequency > 0 ? QSlider::TicksBothSides : QSlider::NoTicks);
}

// The ends may come in either order: (70, 30) is kept as 30 to 70. A negative start hides the
// band.
void CSliderCtrl::SetSelection(int start, int end) {
  m_selStart = std::min(start, end);
  m_selEnd = std::max(start, end);
  update();
}

void CSliderCtrl::ClearSel() {
  m_selStart = m_selEnd = -1;
  update();
}

void CSliderCtrl::SetSelectionColor(COLORREF color) {
  m_selColor = color;
  update();
}

void CSliderCtrl::SetColors(COLORREF face, COLORREF channel) {
  m_hasColors = true;
  m_face = face;
  m_channel = channel;
  QPalette pal = palette();
  pal.setColor(QPalette::Button, ColorOf(face));
  pal.setColor(QPalette::Window, ColorOf(face));
  setPalette(pal);
  update();
}

// Paints in layers: groove and ticks, channel, selection band, and the thumb last so that nothing
// covers it.
void CSliderCtrl::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
  painter.drawComplexControl(QStyle::CC_Slider, opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  if (m_hasColors) {
    // The channel: a thin bar of the skin colour along the groove.
    QRect channel = groove;
    if (orientation() == Qt::Vertical)
      channel = QRect(groove.center().x() - 2, groove.top(), 5, groove.height());
    else
      channel = QRect(groove.left(), groove.center().y() - 2, groove.width(), 5);
    painter.fillRect(channel, ColorOf(m_channel).darker(115));
  }
  if (m_selStart >= 0 && m_selEnd >= m_selStart && maximum() > minimum()) {
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const bool vertical = orientation() == Qt::Vertical;
    // The thumb's centre travels the groove length less one thumb. With a 210-pixel groove and a
    // 10-pixel thumb the span is 200, so position 30 of 0 to 100 lies 5 + 60 = 65 pixels from the
    // groove's start.
    const int span = vertical ? groove.height() - handle.height() : groove.width() - handle.width();
    auto pixel = [&](int pos) {
      int p = QStyle::sliderPositionFromValue(minimum(), maximum(), pos, span, opt.upsideDown);
      return (vertical ? groove.top() + handle.height() / 2 : groove.left() + handle.width() / 2) + p;
    };
    const int a = pixel(m_selStart);
    const int b = pixel(m_selEnd);
    // The extra pixel keeps a band visible when both ends are equal.
    QRect band = vertical ? QRect(groove.center().x() - 3, std::min(a, b), 7, std::abs(b - a) + 1)
                          : QRect(std::min(a, b), groove.center().y() - 3, std::abs(b - a) + 1, 7);
    const QColor c = ColorOf(m_selColor);
    painter.fillRect(band, c);
    painter.setPen(c.lighter(160));
    painter.drawLine(band.topLeft(), vertical ? band.bottomLeft() : band.topRight());
    painter.setPen(c.darker(160));
    painter.drawLine(vertical ? band.topRight() : band.bottomLeft(), band.bottomRight());
  }
  opt.subControls = QStyle::SC_SliderHandle;
  painter.drawComplexControl(QStyle::CC_Slider, opt);
}

// The drag state is read first because the base handler clears it. A finished drag reports its
// final position and then the end of scroll; other releases report only the end.
void CSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasDown = isSliderDown();
  QSlider::mouseReleaseEvent(event);
  if (wasDown) emit scrolled(SB_THUMBPOSITION, sliderPosition());
  emit scrolled(SB_ENDSCROLL, 0);
}

void CSliderCtrl::keyReleaseEvent(QKeyEvent* event) {
  QSlider::keyReleaseEvent(event);
  // A held key produces auto-repeat releases; skipping them leaves one end-of-scroll report for
  // the real release.
  if (!event->isAutoRepeat() && IsNavigationKey(event->key())) emit scrolled(SB_ENDSCROLL, 0);
}

void CSliderCtrl::wheelEvent(QWheelEvent* event) {
  if (m_wheel.Apply(this, event)) emit scrolled(SB_ENDSCROLL, 0);
}

// Needs no inversion, since Qt's vertical scroll bar already has its minimum at the top.
CScrollBarCtrl::CScrollBarCtrl(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    const int code = ScrollCodeOfAction(action);
    if (code >= 0) emit scrolled(code, sliderPosition());
  });
}

void CScrollBarCtrl::SetScrollRange(int minimum, int maximum, bool redraw) {
  QSignalBlocker block(this);
  setRange(minimum, maximum);
  if (redraw) update();
}

void CScrollBarCtrl::SetScrollPos(int position, bool redraw) {
  QSignalBlocker block(this);
  setValue(position);
  if (redraw) update();
}

void CScrollBarCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasDown = isSliderDown();
  QScrollBar::mouseReleaseEvent(event);
  if (wasDown) emit scrolled(SB_THUMBPOSITION, sliderPosition());
  emit scrolled(SB_ENDSCROLL, 0);
}

void CScrollBarCtrl::keyReleaseEvent(QKeyEvent* event) {
  QScrollBar::keyReleaseEvent(event);
  if (!event->isAutoRepeat() && IsNavigationKey(event->key())) emit scrolled(SB_ENDSCROLL, 0);
}

bool CScrollBarCtrl::event(QEvent* event) {
  if (event->type() != QEvent::Wheel) return QScrollBar::event(event);
  if (m_wheel.Apply(this, static_cast<QWheelEvent*>(event))) emit scrolled(SB_ENDSCROLL, 0);
  // The wheel event counts as handled even before a notch is complete, so the base class never
  // adds steps of its own.
  return true;
}

}  // namespace ui
