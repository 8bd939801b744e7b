#include "app/LibraryWiring.h"

#include <QDockWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "filters/framework/NamedFilterTypes.h"
#include "app/FrameDriverHost.h"
#include "app/AudioDoc.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/WebServicesPage.h"
#include "app/VexorApp.h"
#include "devices/SoundIO.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "library/gui/LibraryDialogs.h"
#include "library/gui/LibraryPrefPage.h"
#include "library/gui/LibraryWindow.h"
#include "resources/Commands.h"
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

// The phono preamp dialog while it is open.
CFilterDialog* OpenPhonoPreamp() {
  CFilterDialogLink** holder = FilterDialogHolder(57);
  auto* dialog = holder && *holder ? dynamic_cast<CFilterDialog*>(*holder) : nullptr;
  return dialog && dialog->IsWindowAlive() ? dialog : nullptr;
}

libgui::CVXPlaylistDoc* OpenLibrary(CMainFrame* frame) {
  return frame ? dynamic_cast<libgui::CVXPlaylistDoc*>(frame->FindTuneLibraryDoc()) : nullptr;
}
}  // namespace

void ConnectLibraryToShell(CFrameDriverShell& shell, CMainFrame* frame) {
  QPointer<CMainFrame> guarded(frame);
  shell.libraryOpen = [guarded] { return OpenLibrary(guarded) != nullptr; };
  shell.selectedTunePath = [guarded] {
    libgui::CVXPlaylistDoc* doc = OpenLibrary(guarded);
    return doc ? doc->GetSelectedTunePath() : std::string();
  };
  shell.libraryProgress = [guarded](bool start) {
    if (libgui::CVXPlaylistDoc* doc = OpenLibrary(guarded))
      if (libgui::CRightView* list = doc->GetRightView()) list->ShowPreviewProgress(start);
  };
  // While the library is the active window the FastEdit history pane and the cursor-position
  // window stand aside; the ones it hid come back when another window becomes active.
  // The frame is watched as a plain widget: the library's window may go while the frame is being
  // destroyed, and then nothing is shown again.
  QPointer<QWidget> frameWidget(frame);
  libgui::LibraryShell().libraryActive = [frame, frameWidget,
                                          hidden = std::vector<QPointer<QWidget>>()](bool active) mutable {
    if (!active) {
      for (const QPointer<QWidget>& w : hidden) {
        QWidget* owner = w && w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (owner && owner->isVisible()) w->show();
      }
      hidden.clear();
      return;
    }
    if (!frameWidget) return;
    const resources::Command* cursor = resources::FindCommand(ID_WINDOW_TIMEDISPLAY);
    for (QWidget* w :
         {static_cast<QWidget*>(frame->Pane(ID_HISTORY_PANE)), cursor ? frame->ToolWindow(cursor->window) : nullptr}) {
      // A pane in a tab group behind another tab counts as shown.
      auto* dock = qobject_cast<QDockWidget*>(w);
      if (!w || !(dock ? dock->toggleViewAction()->isChecked() : w->isVisible())) continue;
      w->hide();
      hidden.emplace_back(w);
    }
  };
}

void InstallTuneLibrary(CVexorApp& vexor, ui::CDocTemplate* libraryTemplate) {
  libgui::RegisterLibraryWindows(libraryTemplate);
  RegisterPreferencePage(resources::kTuneLibraryPage, [](QWidget* parent) { return new CTuneLibPage(parent); });
  RegisterPreferencePage(kWebServicesPage, [](QWidget* parent) { return new CWebServicesPage(parent); });
  libgui::LibraryShellHooks& hooks = libgui::LibraryShell();
  CVexorApp* app = &vexor;
  hooks.showPreferences = [app](int page) { app->ShowPreferences(page); };
  hooks.openWaveFile = [app](const std::string& path) { app->OpenWaveFile(path); };
  hooks.runBatchOnPlaylist = [](const std::string& name) {
    if (CBatchEditDlg* batch = CBatchEditDlg::Open()) batch->LoadPlaylist(name);
  };
  hooks.burnSelectedTracks = [app] { app->BurnSelectedTracks(); };
  hooks.burnPlaylistTracks = [app] { app->BurnPlaylistTracks(); };
  hooks.openPhonoPreamp = [] { OpenFilterDialogOfType(kPhonoPreampType); };
  // "Audio Control Center" plays through these dialogs' previews.
  hooks.isPhonoPreampOpen = [] { return OpenPhonoPreamp() != nullptr; };
  hooks.runPhonoPreview = [] {
    if (CFilterDialog* dialog = OpenPhonoPreamp()) dialog->Preview();
  };
  hooks.isMultiFilterOpen = [] { return CFilterGraph::Instance() != nullptr; };
  hooks.selectMultiFilterPreset = [](const std::string& preset) {
    if (CFilterGraph* graph = CFilterGraph::Instance()) graph->SelectPresetByName(preset);
  };
  hooks.runMultiFilterPreview = [] {
    if (CFilterGraph* graph = CFilterGraph::Instance()) graph->Preview();
  };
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
