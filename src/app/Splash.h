#pragma once
// CSplashWnd: the picture shown while the program starts. It goes after 5 seconds or at the first
// key or mouse press anywhere in the program, whichever comes first; that press is not passed on.
#include <QPixmap>
#include <QWidget>

namespace app {

class CSplashWnd : public QWidget {
  Q_OBJECT
 public:
  // Shows the splash unless the flag is clear or one is up already.
  static void ShowSplashScreen(bool showSplash);
  static CSplashWnd* Current();
  // For every input event before it is delivered: true when the splash took it (and went).
  static bool PreTranslateAppMessage(QEvent* event);
  static void HideSplashScreen();
  // Our own splash art (bitmap 1989).
  static QPixmap SplashBitmap();
  // How long the splash stays up unless a key or click takes it away (tests that check it is up
  // after a start lengthen it, since a loaded machine may take longer than that to start).
  static inline int DisplayMilliseconds = 5000;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  CSplashWnd();
  ~CSplashWnd() override;
  QPixmap m_bitmap;
  int m_timer = 0;
};

}  // namespace app
