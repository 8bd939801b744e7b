#pragma once
// What the GUI tests of the UI kit share: one QApplication for the test program (offscreen
// platform, set by ctest), and a fixture that records message boxes instead of showing them.
#include <QApplication>
#include <QTest>

#include "support/Fixtures.h"
#include "ui/QtPlatform.h"

namespace vxtest {

inline QApplication* EnsureApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

// Message boxes are recorded (the Qt handler is not installed); the pump processes Qt events.
class UiTest : public VxTest {
 protected:
  void SetUp() override {
    EnsureApp();
    VxTest::SetUp();
    ui::UninstallQtPlatform();
  }
  void TearDown() override {
    QApplication::processEvents();
    VxTest::TearDown();
  }
};

}  // namespace vxtest
