#pragma once
// The one QApplication of the library window tests, made on first use.
#include <QApplication>

namespace libguitest {

inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return *app;
}

}  // namespace libguitest
