#pragma once
// The music library window in the shell: its document template's makers, the services it calls
// (preferences, opening a track, the Batch Editor, the burners, the transport) and its preferences
// page, and the version-check command.
namespace ui {
class CDocTemplate;
}

namespace app {

class CVexorApp;
class CFrameDriverShell;
class CMainFrame;

void InstallTuneLibrary(CVexorApp& vexor, ui::CDocTemplate* libraryTemplate);
// A filter preview run while the library is the active window plays the list's selected track and
// shows its progress in the library's bar.
void ConnectLibraryToShell(CFrameDriverShell& shell, CMainFrame* frame);

}  // namespace app
