#include "ui/DialogPosition.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "platform/Profile.h"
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
  return QRect(x, y, w, h);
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

}  // namespace ui
