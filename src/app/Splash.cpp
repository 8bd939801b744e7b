/*
 * Puts up a single start-up picture and takes it down after a delay or at a key or mouse press.
 * The pointer g_splash is the shared state: ShowSplashScreen sets it and HideSplashScreen clears
 * it ahead of the deferred delete, so the other static functions can tell from it whether a
 * picture is up. The constructor draws the art once into a pixmap and starts the timer; paintEvent
 * then lays the pixmap down and writes two string-table lines over it.
 */
#include "app/Splash.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimerEvent>

#include <cmath>

#include "app/Icons.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace app {
namespace {
CSplashWnd* g_splash = nullptr;
}

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("SplashWnd");
  setAttribute(Qt::WA_DeleteOnClose);
  m_bitmap = SplashBitmap();
  setFixedSize(m_bitmap.size());
  setCursor(Qt::ArrowCursor);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  m_timer = startTimer(DisplayMilliseconds);
}

CSplashWnd::~CSplashWnd() {
  // Covers a splash that is closed without HideSplashScreen: WA_DeleteOnClose then deletes it
  // while g_splash still points at it.
  if (g_splash == this) g_splash = nullptr;
}

void CSplashWnd::ShowSplashScreen(bool showSplash) {
  if (!showSplash || g_splash) return;
  g_splash = new CSplashWnd;
  g_splash->show();
  // repaint() draws at once instead of queueing a paint, so the picture shows even before the
  // event loop runs.
  g_splash->repaint();
}

CSplashWnd* CSplashWnd::Current() { return g_splash; }

void CSplashWnd::HideSplashScreen() {
  if (!g_splash) return;
  CSplashWnd* splash = g_splash;
  // Cleared first, so a nested call finds no splash and returns. deleteLater() is needed because
  // timerEvent of this same object can be the caller.
  g_splash = nullptr;
  splash->hide();
  splash->deleteLater();
  if (QWidget* main = QApplication::activeWindow()) main->update();
}

bool CSplashWnd::PreTranslateAppMessage(QEvent* event) {
  if (!g_splash) return false;
  // Presses alone are taken; the release that follows gives false.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: HideSplashScreen(); return true;
    default: return false;
  }
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer) return;
  killTimer(m_timer);
  m_timer = 0;
  if (g_splash == this) HideSplashScreen();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_bitmap);
  QFont font("Arial");
  font.setPixelSize(16);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0, 0, 255));
  const QString line1 = QString::fromStdString(platform::LoadString(IDS_SPLASH_VERSION));
  const QString line2 = QString::fromStdString(platform::LoadString(IDS_SPLASH_COPYRIGHT));
  const int h = p.fontMetrics().height();
  const int w = width();
  // The two lines stack up from the bottom: with a line height of 18 in a 320 pixel picture they
  // start at 279 and 297, leaving 5 pixels below.
  p.drawText(QRect(0, height() - 2 * h - 5, w, h), Qt::AlignHCenter | Qt::AlignTop, line1);
  p.drawText(QRect(0, height() - h - 5, w, h), Qt::AlignHCenter | Qt::AlignTop, line2);
}

QPixmap CSplashWnd::SplashBitmap() {
  QPixmap pm(520, 320);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 320);
  sky.setColorAt(0, QColor(250, 252, 255));
  sky.setColorAt(1, QColor(200, 218, 240));
  p.fillRect(pm.rect(), sky);
  // A recording: a burst of sound whose crackles are being lifted out.
  QPainterPath wave;
  for (int x = 0; x <= 520; x += 2) {
    double t = x / 520.0;
    // A bell curve that is 1 in the middle and about 0.08 at both edges, so the 70 pixel swing
    // shrinks to about 5 there.
    double env = std::exp(-std::pow((t - 0.5) * 3.2, 2));
    double y = 170 + 70 * env * std::sin(x * 0.21) * std::cos(x * 0.033);
    if (x == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setPen(QPen(QColor(30, 90, 160), 2));
  p.drawPath(wave);
  p.setPen(QPen(QColor(220, 70, 50), 2));
  for (int x : {96, 188, 352, 430}) p.drawLine(x, 120, x, 220);
  p.drawPixmap(24, 22, AppIconPixmap(72));
  QFont title("DejaVu Sans");
  title.setPixelSize(46);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(20, 40, 80));
  p.drawText(QRect(110, 24, 400, 56), Qt::AlignLeft | Qt::AlignVCenter, "Vexor");
  QFont sub("DejaVu Sans");
  sub.setPixelSize(15);
  p.setFont(sub);
  p.setPen(QColor(60, 80, 110));
  p.drawText(QRect(112, 78, 400, 22), Qt::AlignLeft | Qt::AlignVCenter, "Audio restoration and forensic analysis");
  p.setPen(QPen(QColor(20, 40, 80), 2));
  p.setBrush(Qt::NoBrush);
  // Inset so that the 2 pixel pen stays inside the pixmap.
  p.drawRect(pm.rect().adjusted(1, 1, -2, -2));
  return pm;
}

}  // namespace app
