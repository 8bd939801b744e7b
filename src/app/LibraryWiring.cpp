#include "app/LibraryWiring.h"

#include <QVBoxLayout>

#include "app/AudioDoc.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/VexorApp.h"
#include "devices/SoundIO.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "library/gui/LibraryDialogs.h"
#include "library/gui/LibraryPrefPage.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"

namespace app {

namespace {
// Page 7 of the Preferences sheet; after OK the open library's database follows a new folder.
class CTuneLibPage : public CPreferencePage {
 public:
  explicit CTuneLibPage(QWidget* parent) : CPreferencePage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new libgui::CTuneLibPrefDlg(this);
    layout->addWidget(m_page);
  }
  bool OnApply() override {
    if (!m_page->Apply()) return false;
    if (CVexorApp* vexor = TheApp())
      if (CMainFrame* frame = vexor->GetMainFrame())
        if (auto* doc = dynamic_cast<libgui::CVXPlaylistDoc*>(frame->FindTuneLibraryDoc())) doc->SetDatabasePath();
    return true;
  }

 private:
  libgui::CTuneLibPrefDlg* m_page;
};
}  // namespace

void InstallTuneLibrary(CVexorApp& vexor, ui::CDocTemplate* libraryTemplate) {
  libgui::RegisterLibraryWindows(libraryTemplate);
  RegisterPreferencePage(7, [](QWidget* parent) { return new CTuneLibPage(parent); });
  libgui::LibraryShellHooks& hooks = libgui::LibraryShell();
  CVexorApp* app = &vexor;
  hooks.showPreferences = [app](int page) { app->ShowPreferences(page); };
  hooks.openWaveFile = [app](const std::string& path) { app->OpenWaveFile(path); };
  hooks.runBatchOnPlaylist = [](const std::string& name) {
    if (CBatchEditDlg* batch = CBatchEditDlg::Open()) batch->LoadPlaylist(name);
  };
  hooks.burnSelectedTracks = [app] { app->BurnSelectedTracks(); };
  hooks.burnPlaylistTracks = [app] { app->BurnPlaylistTracks(); };
  hooks.openPhonoPreamp = [] { OpenFilterDialogOfType(57); };
  hooks.seekPermille = [](int permille) {
    if (CSoundIO* device = ::SoundDevice()) device->SeekPermille(permille);
  };
  hooks.chooseFiles = [app](const platform::FileDialogRequest& request) {
    return app->chooseFiles ? app->chooseFiles(request) : std::vector<std::string>{};
  };
  app->MapCommand(ID_HELP_CHECK_UPDATES, [app] { libgui::RunVersionCheck(app->GetMainFrame()); });
  // Identify This Track for the active audio window's file (the library answers it for its
  // selected track before this).
  auto audioFile = [app]() -> std::string {
    CMainFrame* frame = app->GetMainFrame();
    auto* audio = frame ? dynamic_cast<CAudioDoc*>(frame->ActiveDocument()) : nullptr;
    return audio ? audio->GetPathName() : std::string();
  };
  app->MapCommand(ID_TRACK_IDENTIFY, [app, audioFile] { libgui::OpenTrackIdentify(audioFile(), app->GetMainFrame()); });
  app->MapUpdate(ID_TRACK_IDENTIFY, [audioFile](CCmdUI& ui) { libgui::UpdateTrackIdentifyCommand(ui, audioFile()); });
}

}  // namespace app
