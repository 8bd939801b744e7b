#pragma once
// The music library window in the shell: its document template's makers, the services it calls
// (preferences, opening a track, the Batch Editor, the burners, the transport) and its preferences
// page, and the version-check command.
namespace ui {
class CDocTemplate;
}

namespace app {

class CVexorApp;

void InstallTuneLibrary(CVexorApp& vexor, ui::CDocTemplate* libraryTemplate);

}  // namespace app
