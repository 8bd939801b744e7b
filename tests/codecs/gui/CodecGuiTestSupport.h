#pragma once
// The test program's one application object (offscreen unless a display is chosen).
#include <QApplication>

namespace codectest {

inline QApplication* EnsureApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  static int argc = 1;
  static char name[] = "test_codecs_gui";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace codectest
