#include "app/LibraryWiring.h"

#include <QDockWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "filters/framework/NamedFilterTypes.h"
#include "app/FrameDriverHost.h"
#include "app/AudioDoc.h"
#include "app/CdLibraryHooks.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/WebServicesPage.h"
#include "app/VexorApp.h"
#include "devices/SoundIO.h"
#include "platform/Globals.h"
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
CFilterDialog* OpenPhonoPreampDialog() {
  CFilterDialogLink** holder = FilterDialogHolder(57);
  auto* dialog = holder && *holder ? dynamic_cast<CFilterDialog*>(*holder) : nullptr;
  return dialog && dialog->IsWindowAlive() ? dialog : nullptr;
}

libgui::CVXPlaylistDoc* OpenLibrary(CMainFrame* frame) {
  return frame ? dynamic_cast<libgui::CVXPlaylistDoc*>(frame->FindTuneLibraryDoc()) : nullptr;
}

// The program's services as the library window asks for them.
class CLibraryShell : public libgui::ILibraryShell, public library::ISequencerPreview {
 public:
  explicit CLibraryShell(CVexorApp& app) : m_app(app) {}

  void ShowPreferences(int page) override { m_app.ShowPreferences(page); }
  void OpenWaveFile(const std::string& path) override { m_app.OpenWaveFile(path); }
  void RunBatchOnPlaylist(const std::string& playlist) override {
    if (CBatchEditDlg* batch = CBatchEditDlg::Open()) batch->LoadPlaylist(playlist);
  }
  void BurnSelectedTracks() override { m_app.BurnSelectedTracks(); }
  void BurnPlaylistTracks() override { m_app.BurnPlaylistTracks(); }
  bool IsCdRipperOpen() const override { return CdLibrary().isRipperOpen && CdLibrary().isRipperOpen(); }
  void SeekPermille(int permille) override {
    if (CSoundIO* device = ::SoundDevice()) device->SeekPermille(permille);
  }
  std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) override {
    return m_app.chooseFiles ? m_app.chooseFiles(request) : std::vector<std::string>{};
  }
  library::ISequencerPreview& Preview() override { return *this; }
  void LibraryActive(bool active) override;

  // "Audio Control Center" plays through these dialogs' previews; a preview is an operation that
  // runs while the process is busy, and the processing positions are its progress.
  bool IsOperationRunning() const override { return g_Busy != 0; }
  void OpenPhonoPreamp() override { OpenFilterDialogOfType(kPhonoPreampType); }
  bool IsPhonoPreampOpen() const override { return OpenPhonoPreampDialog() != nullptr; }
  void RunPhonoPreview() override {
    if (CFilterDialog* dialog = OpenPhonoPreampDialog()) dialog->Preview();
  }
  bool IsMultiFilterOpen() const override { return CFilterGraph::Instance() != nullptr; }
  void SelectMultiFilterPreset(const std::string& preset) override {
    if (CFilterGraph* graph = CFilterGraph::Instance()) graph->SelectPresetByName(preset);
  }
  void RunMultiFilterPreview() override {
    if (CFilterGraph* graph = CFilterGraph::Instance()) graph->Preview();
  }
  void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const override {
    start = g_ProcessStart;
    current = g_ProcessPos;
    end = g_ProcessEnd;
  }

 private:
  CVexorApp& m_app;
  // The panes the active library hid, shown again when it gives way.
  std::vector<QPointer<QWidget>> m_hidden;
};

// While the library is the active window the FastEdit history pane and the cursor-position window
// stand aside; the ones it hid come back when another window becomes active (unless their own
// window is gone or hidden, as while the frame is being destroyed).
void CLibraryShell::LibraryActive(bool active) {
  if (!active) {
    for (const QPointer<QWidget>& w : m_hidden) {
      QWidget* owner = w && w->parentWidget() ? w->parentWidget()->window() : nullptr;
      if (owner && owner->isVisible()) w->show();
    }
    m_hidden.clear();
    return;
  }
  CMainFrame* frame = m_app.GetMainFrame();
  if (!frame) return;
  const resources::Command* cursor = resources::FindCommand(ID_WINDOW_TIMEDISPLAY);
  for (QWidget* w :
       {static_cast<QWidget*>(frame->Pane(ID_HISTORY_PANE)), cursor ? frame->ToolWindow(cursor->window) : nullptr}) {
    // A pane in a tab group behind another tab counts as shown.
    auto* dock = qobject_cast<QDockWidget*>(w);
    if (!w || !(dock ? dock->toggleViewAction()->isChecked() : w->isVisible())) continue;
    w->hide();
    m_hidden.emplace_back(w);
  }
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
}

void InstallTuneLibrary(CVexorApp& vexor, ui::CDocTemplate* libraryTemplate) {
  RegisterPreferencePage(resources::kTuneLibraryPage, [](QWidget* parent) { return new CTuneLibPage(parent); });
  RegisterPreferencePage(kWebServicesPage, [](QWidget* parent) { return new CWebServicesPage(parent); });
  libgui::RegisterLibraryWindows(libraryTemplate, std::make_shared<CLibraryShell>(vexor));
  CVexorApp* app = &vexor;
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
