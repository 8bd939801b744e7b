#include "ui/DialogPosition.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/Profile.h"
#include "ui/DialogPlacement.h"
#include "ui/QtPlatform.h"

namespace ui {
namespace {
constexpr const char* kX = "LastXPos";
constexpr const char* kY = "LastYPos";
constexpr const char* kWidth = "LastWidth";
constexpr const char* kHeight = "LastHeight";
constexpr const char* kState = "LastState";
constexpr int kMinimumStoredSize = 10;
}  // namespace

DesktopMetrics CurrentDesktopMetrics() {
  DesktopMetrics m;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return m;
  const QRect virt = primary->virtualGeometry();
  m.left = virt.left();
  m.top = virt.top();
  m.width = virt.width();
  m.height = virt.height();
  m.monitors = static_cast<int>(QGuiApplication::screens().size());
  m.primaryWidth = primary->geometry().width();
  if (QApplication::style()) {
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (title > 0) m.captionButtonHeight = title;
  }
  return m;
}

QRect CDialogPosition::RestoredRect(const DesktopMetrics& d, const QRect& current) const {
  const std::string& s = m_Section;
  int w = current.width();
  int h = current.height();
  if (m_bSizable) {
    const int storedH = platform::GetProfileInt(s, kHeight, h);
    if (storedH >= kMinimumStoredSize) h = storedH;
    const int storedW = platform::GetProfileInt(s, kWidth, w);
    if (storedW >= kMinimumStoredSize) w = storedW;
    // A damaged or hand-edited profile must not ask for a window larger than the whole desktop,
    // whose backing store could not even be allocated.
    if (storedH > d.height && d.height > 0) h = d.height;
    if (storedW > d.width && d.width > 0) w = d.width;
  }
  int x = platform::GetProfileInt(s, kX, d.left + d.width / 2 - w / 2);
  if (x < d.left) x = d.left;
  if (x + w > d.left + d.width) x = d.left + d.width - w;
  if (d.monitors > 1) {
    // A window never straddles two monitors: it goes wholly to the side that holds its centre.
    if (x < 0 && x + w > 0) {
      x = (x + w / 2 < 0) ? -w - 2 : 2;
    } else {
      const int p = d.primaryWidth;
      if (x < p && x + w > p) x = (x + w / 2 < p) ? p - w : p + 2;
    }
  }
  int y = platform::GetProfileInt(s, kY, d.top + d.height / 2 - h / 2);
  if (y < d.top) y = d.top + 2 * d.captionButtonHeight + 5;
  if (y + h > d.top + d.height) y = d.top + d.height - h;
  // A window taller or wider than the desktop keeps its caption and left edge on it.
  x = std::max(x, d.left);
  y = std::max(y, d.top);
  return QRect(x, y, w, h);
}

QRect FittedFrame(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
  if (fitted.right() > area.right()) fitted.moveRight(area.right());
  if (fitted.bottom() > area.bottom()) fitted.moveBottom(area.bottom());
  if (fitted.left() < area.left()) fitted.moveLeft(area.left());
  if (fitted.top() < area.top()) fitted.moveTop(area.top());
  return fitted;
}

QRect PlacedBeside(const QRect& frame, const QRect& parent, const QRect& area, const std::vector<QRect>& open,
                   int step) {
  QRect placed = frame;
  const QRect right(QPoint(parent.right() + 1, parent.top()), frame.size());
  const QRect left(QPoint(parent.left() - frame.width(), parent.top()), frame.size());
  auto fitsAcross = [&](const QRect& r) { return r.left() >= area.left() && r.right() <= area.right(); };
  if (!parent.isEmpty() && fitsAcross(right))
    placed = right;
  else if (!parent.isEmpty() && fitsAcross(left))
    placed = left;
  placed = FittedFrame(placed, area);
  if (step > 0) {
    for (size_t guard = 0; guard <= open.size(); ++guard) {
      const bool covers = std::any_of(open.begin(), open.end(), [&](const QRect& r) {
        return std::abs(r.left() - placed.left()) < step && std::abs(r.top() - placed.top()) < step;
      });
      if (!covers) break;
      placed.translate(step, step);
    }
  }
  return FittedFrame(placed, area);
}

namespace {

QScreen* ScreenOf(const QWidget* window) {
  if (QScreen* s = QGuiApplication::screenAt(window->frameGeometry().center())) return s;
  if (QWidget* parent = window->parentWidget()) {
    if (QScreen* s = QGuiApplication::screenAt(parent->window()->frameGeometry().center())) return s;
  }
  return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// The frame's extra size around the client area: the window manager's once the window has been
// shown, an estimate of a caption and a border before.
QSize FrameExtra(const QWidget* window) {
  const QSize extra = window->frameGeometry().size() - window->size();
  if (!extra.isEmpty() && extra.width() >= 0 && extra.height() >= 0) return extra;
  const int caption = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
  return QSize(8, std::max(caption, 24) + 8);
}

// Puts the dialog's contents into a scroll area, so that a dialog taller than the screen can
// shrink to it and still shows every control.
void WrapInScrollArea(QWidget* window) {
  QLayout* contents = window->layout();
  if (!contents || window->findChild<QScrollArea*>("DialogScrollArea", Qt::FindDirectChildrenOnly)) return;
  auto* inner = new QWidget;
  inner->setObjectName("DialogContents");
  inner->setLayout(contents);  // takes the layout, and its widgets with it, from the dialog
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName("DialogScrollArea");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(inner);
  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

// A dialog that has no place of its own (none stored, none given) opens beside its parent window
// rather than over it, and past the parent's other dialogs rather than on them.
void PlaceBesideParent(QDialog* dialog) {
  QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!parent || !parent->isVisible()) return;
  QScreen* screen = ScreenOf(dialog);
  if (!screen) return;
  std::vector<QRect> open;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != dialog && w->isVisible() && qobject_cast<QDialog*>(w) && w->parentWidget() &&
        w->parentWidget()->window() == parent)
      open.push_back(w->frameGeometry());
  const QRect frame(dialog->pos(), dialog->size() + FrameExtra(dialog));
  const int step = FrameExtra(dialog).height();
  const QRect placed = PlacedBeside(frame, parent->frameGeometry(), screen->availableGeometry(), open, step);
  if (placed.topLeft() != frame.topLeft()) dialog->move(placed.topLeft());
}

class DialogPlacementFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
        if (!dialog->testAttribute(Qt::WA_Moved)) PlaceBesideParent(dialog);
        FitIntoScreen(dialog);
      }
    }
    return false;
  }
};

}  // namespace

QSize ClientRoomOnScreen(const QWidget* window) {
  QScreen* screen = window ? ScreenOf(window) : nullptr;
  return screen ? screen->availableGeometry().size() - FrameExtra(window) : QSize();
}

void FitIntoScreen(QWidget* window) {
  if (!window || !window->isWindow()) return;
  QScreen* screen = ScreenOf(window);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize extra = FrameExtra(window);
  const QSize room = area.size() - extra;
  if (room.width() <= 0 || room.height() <= 0) return;
  if (QLayout* layout = window->layout()) layout->activate();
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  QSize size = window->size();
  if (size.height() > room.height() || size.width() > room.width()) {
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    // Only a dialog's own contents are put in a scroll area (a main window keeps its layout).
    if ((least.height() > room.height() || least.width() > room.width()) && qobject_cast<QDialog*>(window)) {
      WrapInScrollArea(window);
      // The vertical scroll bar takes its width from the contents: the window grows by it where the
      // screen has room, so that a dialog cut only in height needs no horizontal bar as well.
      if (size.height() > room.height())
        size.rwidth() += window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window) + 2;
    }
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    size = size.boundedTo(room);
    window->resize(size);
  }
  const QRect frame(window->pos(), size + extra);
  const QRect fitted = FittedFrame(frame, area);
  if (fitted.topLeft() != frame.topLeft()) window->move(fitted.topLeft());
}

void InstallDialogPlacement() {
  static QPointer<DialogPlacementFilter> installed;
  if (installed || !QCoreApplication::instance()) return;
  installed = new DialogPlacementFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

void CDialogPosition::Restore(QWidget* window, const std::string& section) {
  m_Section = section;
  if (section.empty() || !window) return;
  const QRect frame = window->frameGeometry();
  QRect place = RestoredRect(CurrentDesktopMetrics(), frame);
  if (!window->isWindow()) {
    // A child window is placed in its parent's client coordinates.
    if (QWidget* parent = window->parentWidget()) place.moveTopLeft(parent->mapFromGlobal(place.topLeft()));
  }
  if (m_bSizable) {
    const QSize extra = frame.size() - window->geometry().size();
    window->resize(place.width() - extra.width(), place.height() - extra.height());
  }
  window->move(place.topLeft());
  window->update();
  platform::WriteProfileInt(section, kState, 1);
}

void CDialogPosition::Save(QWidget* window) {
  if (!window || !window->isVisible() || m_Section.empty()) return;
  QRect frame = window->frameGeometry();
  if (!window->isWindow() && window->parentWidget())
    frame.moveTopLeft(window->parentWidget()->mapToGlobal(frame.topLeft()));
  platform::ProfileBatch batch;
  platform::WriteProfileInt(m_Section, kX, frame.left());
  platform::WriteProfileInt(m_Section, kY, frame.top());
  if (m_bSizable) {
    platform::WriteProfileInt(m_Section, kHeight, frame.height());
    platform::WriteProfileInt(m_Section, kWidth, frame.width());
  }
}

bool RowTooWideForScreen(QBoxLayout* row, QWidget* window, int reserve) {
  QScreen* screen = window ? ScreenOf(window) : QGuiApplication::primaryScreen();
  if (!screen) return false;
  // The window's frame and its layout's margins take their share of the screen's width.
  const int room = screen->availableGeometry().width() - FrameExtra(window).width() -
                   4 * std::max(0, row->spacing()) - reserve;
  return row->sizeHint().width() > room;
}

void RowOrColumn(QBoxLayout* row, QWidget* window, int reserve) {
  if (RowTooWideForScreen(row, window, reserve)) row->setDirection(QBoxLayout::TopToBottom);
}

QBoxLayout* RowOrTwoRows(QBoxLayout* row, QWidget* window, int splitAt, int reserve) {
  if (splitAt <= 0 || splitAt >= row->count() || !RowTooWideForScreen(row, window, reserve)) return row;
  auto* second = new QHBoxLayout;
  while (row->count() > splitAt) second->addItem(row->takeAt(splitAt));
  row->addStretch();
  auto* rows = new QVBoxLayout;
  rows->addLayout(row);
  rows->addLayout(second);
  return rows;
}

}  // namespace ui
