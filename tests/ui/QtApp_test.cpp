// The test program's process-wide set-up for Qt.
#include <gtest/gtest.h>

#include <QTimer>

#include "UiTestSupport.h"
#include "platform/Pump.h"

// Qt keeps fontconfig caches and the X11 session keeps its D-Bus connection for the life of the process; they are not
// ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libfreetype\nleak:libdbus-1\n";
}

namespace {

TEST(QtPlatform, PumpDispatchesPendingEventsAndIsSafeAgainstReentry) {
  vxtest::EnsureApp();
  ui::InstallQtPlatform();
  int ran = 0;
  int nested = 0;
  QTimer::singleShot(0, [&] {
    ++ran;
    platform::PumpMessages();  // a pump reached from inside a pump returns at once
    ++nested;
  });
  platform::PumpMessages();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(nested, 1);
  ui::UninstallQtPlatform();
  QTimer::singleShot(0, [&] { ++ran; });
  platform::PumpMessages();  // headless: nothing happens
  EXPECT_EQ(ran, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 2);
}

}  // namespace
