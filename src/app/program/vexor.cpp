// The workstation program: vexor [file]
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "app/Icons.h"
#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "app/program/ProgramWindows.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName("Vexor");
  QApplication::setOrganizationName("Vexmont Zizuriveruz");
  QApplication::setDesktopFileName("vexor");
  QApplication::setWindowIcon(app::AppIcon());
  int result = 0;
  {
    app::CVexorApp vexor;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app::StartProgram(vexor, arguments)) return 1;
    // VX_SCREENSHOT=<file.png>: save a picture of the main window once it has settled, then quit
    // (tests/ui/screenshots.sh takes the program's picture this way under Xvfb).
    const QString screenshot = qEnvironmentVariable("VX_SCREENSHOT");
    if (!screenshot.isEmpty()) {
      QTimer::singleShot(3000, [&vexor, screenshot] {
        vexor.GetMainFrame()->grab().save(screenshot);
        QApplication::quit();
      });
    }
    result = QApplication::exec();
    vexor.ExitInstance();
  }
  return result;
}
