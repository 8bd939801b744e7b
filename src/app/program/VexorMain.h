#pragma once
// The workstation's start-up and shut-down, shared by the `vexor` program and the test tool that
// takes its pictures (tests/app/tools), so both run the very same program.
#include <QApplication>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/Icons.h"
#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "app/program/EndSignals.h"
#include "app/program/ProgramWindows.h"
#include "document/CutList.h"
#include "platform/WorkingCopies.h"

namespace app {

// Starts the program on its command line (`vexor [file]`), runs it and ends it; `started`, when
// given, is called once the application is up, before the event loop runs.
inline int RunVexor(int argc, char** argv, const std::function<void(CVexorApp&)>& started = {}) {
  // VST plug-in editors are X11 windows embedded in ours: with an X display (also XWayland under
  // Wayland) the program runs on Qt's xcb platform unless the user chose another.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName("Vexor");
  QApplication::setOrganizationName("Vexmont Zizuriveruz");
  QApplication::setDesktopFileName("vexor");
  QApplication::setWindowIcon(AppIcon());
  int result = 0;
  {
    CVexorApp vexor;
    // The arguments as bytes: a file name that is not UTF-8 has no text that names it. Qt has taken
    // its own options out of argv.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (!StartProgram(vexor, arguments)) return 1;
    // A logout's SIGTERM or SIGHUP closes like File > Exit, asking nothing: what is not saved stays
    // for the next start, and the working files go as at any exit.
    CEndSignals endSignals([&vexor](int) { vexor.EndUnattended(); });
    if (started) started(vexor);
    result = QApplication::exec();
    vexor.ExitInstance();
  }
  // Every document is gone: a working file still listed as this process's (a result never saved
  // whose document forgot it) would otherwise wait for the next start's sweep.
  platform::RemoveOwnWorkingFilesAtExit();
  // So would the working files a kept session handed over and no longer names.
  platform::RemoveWorkingFilesNoSessionNames(&CCutList::SessionNamesFile);
  return result;
}

}  // namespace app
