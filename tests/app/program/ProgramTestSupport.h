#pragma once
// The program started as the user starts it, for the tests over its own start-up.
#include <QApplication>

#include <memory>

#include <gtest/gtest.h>

#include "app/VexorApp.h"
#include "app/program/ProgramWindows.h"
#include "platform/Profile.h"

namespace vxtest {

// Starts the program through its own window list and start-up; the tip of the day stays away.
inline void StartProgramAsUsersDo(std::unique_ptr<app::CVexorApp>& app) {
  platform::WriteProfileInt("Tip", "StartUp", 1);
  app = std::make_unique<app::CVexorApp>(false);
  ASSERT_TRUE(app::StartProgram(*app, {}));
  QApplication::processEvents();
}

}  // namespace vxtest
