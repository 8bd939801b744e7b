#pragma once
// The program's windows, registered in one list at start-up: the audio view, the frame's panes, the
// tool windows and the filter dialogs. Commands whose window is not on the list stay greyed (the
// command table's rule, resources/Commands.h).
#include <string>
#include <vector>

namespace app {

class CVexorApp;

struct ProgramWindow {
  const char* what;
  void (*install)();
};
const std::vector<ProgramWindow>& ProgramWindows();

// The audio documents' view (CVexorView) with its filter-dialog hook and meter feeds.
void RegisterAudioDocumentView();

// Registers every window of the list (again: the makers are replaced by the same ones).
void RegisterProgramWindows();

// The program's start: its windows, then the application's start-up. False when that failed.
bool StartProgram(CVexorApp& vexor, const std::vector<std::string>& arguments);

}  // namespace app
