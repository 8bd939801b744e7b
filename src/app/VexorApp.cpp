#include "app/VexorApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMdiArea>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/AboutDlg.h"
#include "app/CdLibraryHooks.h"
#include "app/AudioDoc.h"
#include "app/ChainWindows.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/DemoRecordings.h"
#include "resources/Commands.h"
#include "app/DisplayPage.h"
#include "app/DocumentServices.h"
#include "app/FrameDriverHost.h"
#include "app/GeneralPage.h"
#include "app/Help.h"
#include "app/LibraryWiring.h"
#include "app/ShellDocumentDialogs.h"
#include "app/MainFrame.h"
#include "app/Preferences.h"
#include "app/SoundCardPage.h"
#include "app/SpectrogramPage.h"
#include "app/HistogramPage.h"
#include "app/Splash.h"
#include "app/TipDlg.h"
#include "codecs/ExternalConverters.h"
#include "codecs/RegisterCodecs.h"
#include "codecs/video/VideoGraph.h"
#include "devices/RecordDialogInterface.h"
#include "devices/SoundDrivers.h"
#include "devices/SoundIO.h"
#include "devices/TimerRecord.h"
#include "devices/Transport.h"
#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/DriverServices.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/effects/SilenceFilters.h"
#include "filters/framework/VstHostFilter.h"
#include "filters/framework/gui/ManagePresets.h"
#include "filters/framework/gui/PresetName.h"
#include "filters/framework/gui/SplitCombineDialog.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "forensics/RegisterForensicFilters.h"
#include "library/XMLPlayList.h"
#include "platform/FileDialog.h"
#include "ui/PathFileDialog.h"
#include "ui/ProgramPrinter.h"
#include "ui/SmallControls.h"
#include "wave/Riff.h"
#include "wave/WaveBuffer.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "platform/Unattended.h"
#include "platform/WorkingCopies.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/LibraryAccess.h"
#include "ui/ProgressDlg.h"
#include "ui/QtPlatform.h"
#include "wave/GlobalHelpers.h"
#include "wave/PeakFile.h"
#include "wave/SideFiles.h"
#include "wave/WaveFileUtils.h"

namespace app {

namespace {

namespace fs = std::filesystem;

CVexorApp* g_app = nullptr;
constexpr const char* kRecentSection = "Recent File List";

// The status bar, busy state, progress dialog position and wait cursor as the core reports them.
class CQtStatusService : public platform::IStatusService {
 public:
  explicit CQtStatusService(CVexorApp* app) : m_app(app) {}
  void BeginStatusProgress(int64_t lower, int64_t upper) override { m_app->BeginStatusProgress(lower, upper); }
  void UpdateStatusProgress(int64_t position) override { m_app->UpdateStatusProgress(position); }
  void ShowStatusText(const std::string& text) override { m_app->ShowStatusString(text); }
  void EndBusy() override {
    if (CMainFrame* frame = m_app->GetMainFrame()) frame->EndBusy();
  }
  void SetProgressPos(int position) override { m_app->SetProgressPos(position); }
  void BeginWaitCursor() override { QApplication::setOverrideCursor(Qt::WaitCursor); }
  void EndWaitCursor() override {
    if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

 private:
  CVexorApp* m_app;
};

}  // namespace

SoundDeviceHooks& SoundDeviceLayer() {
  // The device layer of subsystem 9: ALSA, PulseAudio or JACK by the driver technology.
  static SoundDeviceHooks hooks = [] {
    SoundDeviceHooks h;
    h.start = [](int technology, const CVxGlobals& globals) { ::StartAudioDriver(technology, globals); };
    h.shutDown = [] { ::ShutDownAudioDriver(); };
    h.exists = [] { return ::SoundDevice() != nullptr; };
    return h;
  }();
  return hooks;
}

CVexorApp* TheApp() { return g_app; }

std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest& request) {
  ui::CPathFileDialog dialog(ui::GetMainWindow());
  const bool several = !request.save && (request.flags & platform::OFN_ALLOWMULTISELECT);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile
                                  : (several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
  // Each request names itself; without a title the dialog keeps its own ("Open", "Save As").
  if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
  if (!request.acceptLabel.empty())
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.acceptLabel));
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  if (!(request.flags & platform::OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  std::error_code ec;
  if (!request.initialName.empty() &&
      (request.initialName.back() == '/' || fs::is_directory(request.initialName, ec))) {
    // A folder to start in, with no name proposed (a selected folder would offer its own name as the
    // file's); one not made yet (no Documents on a first start) starts at its nearest parent.
    fs::path folder = request.initialName.back() == '/' ? fs::path(request.initialName).parent_path()
                                                         : fs::path(request.initialName);
    while (folder.has_relative_path() && !fs::is_directory(folder, ec)) folder = folder.parent_path();
    dialog.SetFolder(folder.string());
  } else if (!request.initialName.empty()) {
    dialog.SelectPath(request.initialName);
  }
  ui::AddSidebarPlaces(dialog, request.places);
  if (dialog.exec() != QDialog::Accepted || dialog.ChosenPaths().empty()) return std::nullopt;
  std::string answer;
  for (const std::string& path : dialog.ChosenPaths()) answer += (answer.empty() ? "" : "\n") + path;
  return answer;
}

namespace {
constexpr unsigned kVideoTemplates[] = {IDR_VIDEOTYPE_1, IDR_VIDEOTYPE_2, IDR_VIDEOTYPE_3, IDR_VIDEOTYPE_4};
std::pair<CDocTemplate::DocMaker, CDocTemplate::ViewMaker>& VideoMakers() {
  static std::pair<CDocTemplate::DocMaker, CDocTemplate::ViewMaker> makers;
  return makers;
}

bool IsVideoTemplate(const CDocTemplate* t) {
  return t && std::find(std::begin(kVideoTemplates), std::end(kVideoTemplates), t->GetResourceId()) !=
                  std::end(kVideoTemplates);
}

// The folder an Open dialog starts in: that of the file last opened, or the nearest folder above it
// that exists (on a first start the program's Documents folder is not made yet; a missing folder
// would put its own name in the dialog's file-name box).
std::string OpenDialogFolder(const std::string& lastPath) {
  fs::path folder = fs::path(platform::PathFromShownText(lastPath)).parent_path();
  std::error_code ec;
  while (folder.has_relative_path() && !fs::is_directory(folder, ec)) folder = folder.parent_path();
  return folder.string();
}

// The recent list holds the sound and video files a user opened: the tune database, which its own
// command opens, is never one of them.
bool BelongsInRecentFiles(const CDocManager& documents, const std::string& path) {
  const CDocTemplate* byName = documents.TemplateForPath(path);
  return !byName || byName->GetResourceId() != IDR_LIBRARYTYPE;
}

// The video formats FFmpeg plays, for the Open dialogs; any other file with moving pictures opens
// as video as well.
constexpr const char* kVideoPatterns =
    "*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.wmv *.asf *.mpg *.mpeg *.ts *.m2ts *.mts *.3gp *.3g2 *.flv *.ogv "
    "*.vob *.mxf *.dv";
}  // namespace

void SetVideoDocumentMakers(CDocTemplate::DocMaker makeDocument, CDocTemplate::ViewMaker makeView) {
  VideoMakers() = {std::move(makeDocument), std::move(makeView)};
  if (!g_app) return;
  for (unsigned id : kVideoTemplates)
    if (CDocTemplate* t = g_app->DocManager().FindTemplate(id)) t->SetMakers(VideoMakers().first, VideoMakers().second);
}

// ---------------------------------------------------------------- recent files

void CRecentFileList::Load() {
  m_entries.clear();
  for (int i = 1; i <= kSize; ++i) {
    // A name that is not UTF-8 is stored escaped.
    std::string path = platform::PathFromShownText(platform::GetProfileString(kRecentSection, "File" + std::to_string(i), ""));
    if (!path.empty()) m_entries.push_back(path);
  }
}

void CRecentFileList::Save() const {
  platform::ProfileBatch batch;
  for (int i = 1; i <= kSize; ++i) {
    const std::string key = "File" + std::to_string(i);
    if (static_cast<size_t>(i) <= m_entries.size())
      platform::WriteProfileString(kRecentSection, key, m_entries[static_cast<size_t>(i - 1)]);
    else if (platform::HasProfileValue(kRecentSection, key))
      platform::DeleteProfileValue(kRecentSection, key);
  }
}

void CRecentFileList::Add(const std::string& path) {
  std::string full = path;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (!ec) full = absolute.lexically_normal().string();
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (platform::SamePath(m_entries[i], full)) {
      m_entries.erase(m_entries.begin() + static_cast<long>(i));
      break;
    }
  }
  m_entries.insert(m_entries.begin(), full);
  if (m_entries.size() > static_cast<size_t>(kSize)) m_entries.resize(kSize);
  Save();
}

void CRecentFileList::Remove(size_t index) {
  if (index >= m_entries.size()) return;
  m_entries.erase(m_entries.begin() + static_cast<long>(index));
  Save();
}

// ---------------------------------------------------------------- start-up and shut-down

CVexorApp::CVexorApp(bool interactive) : m_interactive(interactive) {
  g_app = this;
  chooseFiles = [](platform::FileDialogRequest request) {
    // The program's file dialog, or without a display the file-dialog responder: one path a line.
    request.flags |= platform::OFN_ALLOWMULTISELECT;
    std::vector<std::string> files;
    if (std::optional<std::string> answer = platform::RequestFileName(request)) {
      for (std::string& line : platform::Split(*answer, '\n'))
        if (!line.empty()) files.push_back(std::move(line));
    }
    return files;
  };
}

CVexorApp::~CVexorApp() {
  qApp->removeEventFilter(this);
  CSplashWnd::HideSplashScreen();
  if (m_progressDlg) delete m_progressDlg.data();
  if (m_statusService) {
    platform::SetStatusService(m_previousStatus);
    m_statusService.reset();
  }
  if (m_driverShell) {
    SetDriverShell(m_previousDriverShell);
    m_driverShell.reset();
  }
  if (m_mainFrame) {
    // The timer thread posts nothing more to this frame.
    TimerRecordThread().Cancel();
    TimerRecordThread().postStart = nullptr;
  }
  if (m_transport) {
    m_transport->StopPlayback();
    if (Transport() == m_transport.get()) InstallTransport(nullptr);
    m_transport.reset();
  }
  if (m_mainFrame) {
    if (platform::MainWindow() == m_mainFrame->GetSafeHwnd()) platform::MainWindow() = nullptr;
    ui::SetMainWindow(nullptr);
    delete m_mainFrame;
    m_mainFrame = nullptr;
  }
  if (m_documentHost) {
    SetDocumentHost(m_previousDocumentHost);
    m_documentHost.reset();
    m_documentDialogs.reset();
  }
  if (m_clipboard) {
    SetClipboardService(m_previousClipboard);
    m_clipboard.reset();
  }
  if (g_app == this) g_app = nullptr;
}

bool CVexorApp::InitInstance(const std::vector<std::string>& arguments) {
  // Message boxes and help must work before anything can show a box.
  if (m_interactive) {
    ui::InstallQtPlatform();
    ui::SetHelpCommand([this](unsigned data, unsigned command) { WinHelp(data, command); });
  }
  InstallWaveUtilsServices();
  // The processing driver and the batch run copy, move and scale files through the edit engine.
  InstallDriverServices();
  // FastEdit buffers open their session through the real cut list.
  InstallCutListFactory();
  // The batch reads, and the document's chop saves, the music library's playlists.
  library::InstallPlaylistServices();
  // The preset store asks for new preset names in the Preset Name dialog. (The filter dialogs and
  // the other windows are registered by the program's window list before this start-up.)
  if (m_interactive) InstallPresetNamePrompt();
  qApp->installEventFilter(this);
  // The one transport of the program (playback and recording), stopped at start.
  m_transport = std::make_unique<CTransport>();
  InstallTransport(m_transport.get());
  // The filter factory makes every filter family's types by their numbers.
  RegisterRestorationFilters();
  RegisterEffectFilters();
  RegisterForensicFilters();
  RegisterVstHostFilter();
  // Find and Mark silence marks the pane that shows the file it analyses, bound when its run starts.
  CMarkSilenceFilter::SetTargetResolver([this](const std::string& path) -> IMarkerTarget* {
    if (!m_mainFrame) return nullptr;
    for (CChildFrame* child : m_mainFrame->Children()) {
      auto* doc = dynamic_cast<CAudioDoc*>(child->GetActiveDocument());
      IVexorView* view = doc ? doc->GetVexorDoc().GetView() : nullptr;
      if (!view) continue;
      for (IWavePane* pane : {view->GetSourcePane(), view->GetDestPane()})
        if (pane && platform::SamePath(pane->GetWavePath(), path)) return dynamic_cast<IMarkerTarget*>(pane);
    }
    return nullptr;
  });

  // The command line: the first argument that is not an option names the file; a desktop may hand
  // a file:// URL. There is no restart manager on Linux, so "/restart" is an option like any other.
  for (const std::string& a : arguments) {
    if (a == "-nosplash" || a == "--nosplash") {
      m_showSplash = false;
      continue;
    }
    if (a.empty() || a[0] == '-' || a == "/restart") continue;
    if (m_commandLine.empty()) m_commandLine = PathFromCommandLineArgument(a);
  }

  m_recent.Load();
  // Context menus registered before the frame: "Edit" (115) and "Explorer" (230).
  m_contextMenus = {{IDS_EDIT_MENU, IDR_POPUP_EDIT}, {IDS_EXPLORER_MENU, IDR_POPUP_EXPLORER}};

  CVxGlobals& globals = GetGlobals();
  globals.LoadSettings();
  // What a killed instance left in the working folder, known once the settings name it: session
  // files of waves that are gone first (a session of nothing, which would keep the files it names),
  // then hidden working copies that saves killed half way left behind, and the working files of a
  // killed instance; those a kept FastEdit session still names stay.
  platform::RemoveSessionsOfMissingWaves(GetTempFolderString());
  // The sessions of files in folders the user may not write live in a folder of their own, where no
  // user file beside them shows what they are of: those that hold nothing to recover go.
  CCutList::RemoveSessionsWithNothingToRecover(SideFileCacheFolder());
  m_recoveredRecordings = platform::RemoveAbandonedWorkingCopies(&CCutList::SessionNamesFile).recordings;
  // Peak files of working files that are gone, which no entry of the journal leads to any more.
  platform::RemovePeakFilesOfMissingWorkingFiles(GetTempFolderString(), kTempWavePrefix, kTempWaveSuffix);
  // The presets the tasks and the wizard select by name, and the other presets that come with the
  // program, are put into the preset folder once; the user's own files are never replaced.
  InstallShippedPresets(ShippedPresetFolder(), globals.PresetPath);
  m_warningFlags = globals.WarningFlags;
  globals.ShowSplash = platform::GetProfileInt(settings::kMainSection, "ShowSplash", globals.ShowSplash);
  if (globals.ShowSplash != 0) CSplashWnd::ShowSplashScreen(m_showSplash);

  RegisterTemplates();
  // A list saved by an earlier version may still name the tune database.
  for (size_t i = m_recent.Entries().size(); i-- > 0;)
    if (!BelongsInRecentFiles(m_docManager, m_recent.Entries()[i])) m_recent.Remove(i);
  RegisterCommands();
  RegisterPreferencePage(resources::kGeneralPage, [](QWidget* parent) { return new CGeneralPage(parent); });
  RegisterPreferencePage(resources::kSoundCardPage, [](QWidget* parent) { return new CSoundCardPage(parent); });
  RegisterPreferencePage(resources::kDisplayPage, [](QWidget* parent) { return new CDisplayPage(parent); });
  RegisterPreferencePage(resources::kSpectrogramPage, [](QWidget* parent) { return new CSpectrogramPage(parent); });
  RegisterPreferencePage(resources::kHistogramPage, [](QWidget* parent) { return new CHistoPref(parent); });
  RegisterCodecs();

  m_mainFrame = new CMainFrame(this, m_frameWindows);
  if (!m_mainFrame->Create()) {
    delete m_mainFrame;
    m_mainFrame = nullptr;
    return false;
  }
  ui::SetMainWindow(m_mainFrame);
  platform::MainWindow() = m_mainFrame->GetSafeHwnd();
  // The core's status reports and file-name requests reach the frame and Qt's file dialog.
  m_statusService = std::make_unique<CQtStatusService>(this);
  m_previousStatus = platform::SetStatusService(m_statusService.get());
  if (m_interactive) platform::SetFileDialogHandler(ShowFileDialog);
  // The audio documents open, close, ask and redraw through the frame; the clipboard wave is
  // announced on the system clipboard.
  m_documentDialogs = std::make_unique<CShellDocumentDialogs>(m_mainFrame);
  m_documentHost = std::make_unique<CQtDocumentHost>(*this, m_mainFrame, *m_documentDialogs);
  m_previousDocumentHost = SetDocumentHost(m_documentHost.get());
  m_clipboard = std::make_unique<CQtClipboardService>();
  m_previousClipboard = SetClipboardService(m_clipboard.get());
  // Processing runs find the active view, their progress dialog and new documents through the frame.
  m_driverShell = std::make_unique<CFrameDriverShell>(m_mainFrame);
  m_previousDriverShell = SetDriverShell(m_driverShell.get());
  ConnectMultiFilterToShell(*m_driverShell);
  ConnectLibraryToShell(*m_driverShell, m_mainFrame);
  // A timed recording that comes due starts through the frame's WM_USER+3.
  TimerRecordThread().postStart = [frame = m_mainFrame](const std::string& file) {
    return frame->PostStartRecording(file);
  };
  m_mainFrame->show();

  StartAudioDriver();

  std::error_code ec;
  // The default working folder is the program's own cache folder: made on first start. A folder
  // the user chose is never made behind their back; its absence is reported.
  int tempFolderError = 0;
  if (!fs::is_directory(globals.TempPath, ec) &&
      fs::path(globals.TempPath).lexically_normal().string().rfind(platform::UserCacheFolder().string(), 0) == 0) {
    // Working files are private: so is the folder that holds them.
    if (!platform::CreatePrivateFolders(globals.TempPath)) tempFolderError = errno;
  }
  if (!fs::is_directory(globals.TempPath, ec)) {
    // The message names the folder and why it is not there: the system's word from making it, or
    // from looking at it.
    if (tempFolderError == 0) {
      struct stat st {};
      tempFolderError = ::stat(globals.TempPath.c_str(), &st) != 0 ? errno : ENOTDIR;
    }
    const std::string text =
        platform::LoadString(IDS_TEMP_PATH_MISSING) + "\n" +
        platform::FormatString2(platform::LoadString(IDS_FOLDER_PROBLEM_NOTE), globals.TempPath,
                                std::strerror(tempFolderError));
    if (platform::AfxMessageBox(text, platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) == platform::IDOK)
      ShowPreferences(resources::kGeneralPage);
  }

  // The cursor-position window comes with the displays; "LastState" of "DispWindow" reopens it then.
  platform::PumpMessages();

  const bool restart = QString::fromStdString(m_commandLine).compare("restart", Qt::CaseInsensitive) == 0;
  if (globals.ViewPlaylist && !restart) {
    m_mainFrame->OpenTuneLibrary();
    if (globals.Maximized) {
      if (QMdiSubWindow* child = m_mainFrame->MdiArea()->activeSubWindow()) child->showMaximized();
    }
  }

  if (!m_commandLine.empty()) {
    OpenWaveFile(m_commandLine);
  } else if (globals.OpenLastEdited && !m_recent.Entries().empty()) {
    const std::string& last = m_recent.Entries().front();
    if (::access(last.c_str(), R_OK | W_OK) == 0) OpenDocumentFile(last);
  }

  // Once the window is up and answering: the notice then shows over the program, not before it.
  if (!m_recoveredRecordings.empty()) QTimer::singleShot(0, m_mainFrame, [this] { OpenRecoveredRecordings(); });

  if (globals.ViewPlaylist && globals.Maximized) {
    if (QWidget* history = reinterpret_cast<QWidget*>(m_mainFrame->Pane(ID_HISTORY_PANE))) history->hide();
  }

  if (m_commandLine.empty() && m_showSplash && CTipDlg::ShowAtStartUp()) ShowTipOfTheDay(true);
  return true;
}

void CVexorApp::OpenRecoveredRecordings() {
  if (m_recoveredRecordings.empty()) return;
  std::string opened, kept;
  for (const fs::path& take : m_recoveredRecordings) {
    const std::string path = take.string();
    // A working file of the program's own with nothing in it holds no sound to recover: it goes
    // without a word, never offered as a file that cannot be read. A user's file is opened, so
    // that the box names it and why it cannot be read.
    std::error_code ec;
    if (fs::file_size(take, ec) == 0 && !ec && fs::equivalent(take.parent_path(), GetTempFolderString(), ec)) {
      fs::remove(take, ec);
      fs::remove(GetPeakFileNameFor(path), ec);
      platform::MarkRecording(take, false);
      continue;
    }
    // The header a killed recorder never finished is sized to the sound that reached the disk.
    wavefiles::MendCutOffRecording(path);
    auto* doc = dynamic_cast<CAudioDoc*>(OpenDocumentFile(path));
    if (doc) {
      // Listed as a recording until the user saves or discards it on closing.
      doc->GetVexorDoc().AdoptRecoveredRecording();
      opened += "\n" + path;
    } else {
      // Offered again at the next start: it stays listed as a recording.
      kept += "\n" + path;
    }
  }
  m_recoveredRecordings.clear();
  if (opened.empty() && kept.empty()) return;
  std::string text = "Vexor was stopped while it held a recording that was not saved.";
  if (!opened.empty())
    text += "\n\nThe recording was recovered and opened; save it to keep it (closing it asks):\n" + opened;
  if (!kept.empty()) text += "\n\nThe recording could not be opened and is kept in:\n" + kept;
  platform::MessageBox(text, "Recording Recovered", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CVexorApp::EndUnattended() {
  g_EndingUnattended = 1;
  auto again = [this] { QTimer::singleShot(20, this, [this] { EndUnattended(); }); };
  // A dialog or box waits in a loop of its own: dismissed as by Escape, its caller goes on (a
  // question then gives its Escape answer unseen) and the windows close once that loop has ended.
  bool dismissed = false;
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    dismissed = true;
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);
    else
      modal->close();
    dismissed = true;
  }
  if (g_Busy) g_Abort = 1;
  if (dismissed || g_Busy || QThread::currentThread()->loopLevel() > 1) {
    again();
    return;
  }
  if (m_mainFrame && !m_mainFrame->close()) {
    again();
    return;
  }
  QCoreApplication::exit(0);
}

int CVexorApp::ExitInstance() {
  SaveDeviceSettings();
  GetGlobals().SaveSettings();
  if (SoundDeviceLayer().shutDown) SoundDeviceLayer().shutDown();
  return 0;
}

void CVexorApp::StartAudioDriver() {
  const int technology = GetGlobals().DriverTechnology;
  if (technology < 0 || technology > 2) return;
  if (SoundDeviceLayer().start) SoundDeviceLayer().start(technology, GetGlobals());
}

void CVexorApp::SaveDeviceSettings() {
  const CVxGlobals& g = GetGlobals();
  const char* section = settings::kMainSection;
  platform::ProfileBatch batch;
  platform::WriteProfileInt(section, "PreRollBuffs", g.PreRollBuffs);
  platform::WriteProfileInt(section, "DriverTechnology", g.DriverTechnology);
  switch (g.DriverTechnology) {
    case 0:
      platform::WriteProfileInt(section, "MMERecDev", g.MMERecDev);
      platform::WriteProfileInt(section, "MMEPlayDev", g.MMEPlayDev);
      break;
    case 1:
      platform::WriteProfileBinary(section, "GuidDevIn", {g.GuidDevIn.begin(), g.GuidDevIn.end()});
      platform::WriteProfileBinary(section, "GuidDevOut", {g.GuidDevOut.begin(), g.GuidDevOut.end()});
      break;
    case 2:
      platform::WriteProfileString(section, "ASIORecDev", g.ASIORecDev);
      platform::WriteProfileString(section, "ASIOPlayDev", g.ASIOPlayDev);
      break;
    default: break;
  }
}

void CVexorApp::RegisterTemplates() {
  CDocTemplate* audio = m_docManager.AddTemplate(
      std::make_unique<CDocTemplate>(IDR_VEXORTYPE, "Vexor.Document", std::vector<std::string>{}));
  // The audio document; its view is whatever SetAudioViewMaker registered (the stand-in until then).
  audio->SetMakers([] { return std::make_unique<CAudioDoc>(); },
                   [](CDocument* doc) { return MakeAudioView(static_cast<CAudioDoc*>(doc)); });
  InstallTuneLibrary(*this, m_docManager.AddTemplate(std::make_unique<CDocTemplate>(
                                IDR_LIBRARYTYPE, "VXMusicLibrary", std::vector<std::string>{"xml"})));
  m_docManager.AddTemplate(
      std::make_unique<CDocTemplate>(IDR_VIDEOTYPE_1, "Vexor.Video.Avi", std::vector<std::string>{"avi"}));
  m_docManager.AddTemplate(
      std::make_unique<CDocTemplate>(IDR_VIDEOTYPE_2, "Vexor.Video.Asf", std::vector<std::string>{"asf", "wmv"}));
  m_docManager.AddTemplate(
      std::make_unique<CDocTemplate>(IDR_VIDEOTYPE_3, "Vexor.Video.Mpeg", std::vector<std::string>{"mpg", "mpeg"}));
  m_docManager.AddTemplate(
      std::make_unique<CDocTemplate>(IDR_VIDEOTYPE_4, "Vexor.Video.Mov", std::vector<std::string>{"mov", "mp4"}));
  if (VideoMakers().first) SetVideoDocumentMakers(VideoMakers().first, VideoMakers().second);
}

void CVexorApp::RegisterCommands() {
  MapCommand(ID_APP_ABOUT, [this] { ShowAbout(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_EXTRACT_AUDIO, [this] { OnExtractAudioFromVideo(); });
  MapCommand(ID_FILE_NEW, [this] { NewRecording(); });
  MapUpdate(ID_FILE_NEW, [this](CCmdUI& ui) {
    const CDocTemplate* audio = m_docManager.FindTemplate(IDR_VEXORTYPE);
    ui.Enable(audio && audio->IsAvailable());
  });
  MapCommand(ID_FILE_PRINT_SETUP, [this] { ui::RunPrintSetup(m_mainFrame); });
  MapCommand(ID_EDIT_PREFERENCES, [this] { ShowPreferences(-1); });
  MapCommand(ID_HELP_TIPOFTHEDAY, [this] { ShowTipOfTheDay(false); });
  MapCommand(ID_HELP_TOPICS, [this] { WinHelp(0, 11); });
  MapCommand(ID_TOOLS_EXPORTPRESETS, [] {
    CManagePresets dialog;
    dialog.DoModal();
  });
  // Split and re-combine: the active source's file is proposed; a FastEdit source with unsaved
  // edits is saved first (the split reads the file on disk).
  MapCommand(ID_CDPREP_FILESPLITANDRECOMBINE, [this] {
    CVexorDoc* doc = ActiveVexorDoc(m_mainFrame);
    if (doc && doc->IsFastEdit() && doc->IsModified()) {
      platform::AfxMessageBox(IDS_SAVE_OPEN_FILE_FIRST);
      return;
    }
    filtersgui::RunSplitCombineDialog(doc ? doc->GetPathName() : std::string());
  });
  MapCommandRange(ID_FILE_MRU_FIRST, ID_FILE_MRU_FIRST + CRecentFileList::kSize - 1, [this](unsigned id) {
    const size_t index = id - ID_FILE_MRU_FIRST;
    if (index >= m_recent.Entries().size()) return;
    const std::string path = m_recent.Entries()[index];
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      CWaveUtils::ShowWaveError(path, 103);
      m_recent.Remove(index);
      return;
    }
    OpenWaveFile(path);
  });
  MapUpdate(ID_FILE_MRU_FIRST, [this](CCmdUI& ui) { ui.Enable(!m_recent.Entries().empty()); });
  // Web links: each address is a setting with no default; while it is not set the command is
  // greyed and its text says so.
  for (const WebLink& link : WebLinks()) {
    const std::string name = link.setting, text = resources::CommandMenuText(link.command);
    auto address = [name] { return platform::GetProfileString(settings::kMainSection, name, ""); };
    MapCommand(link.command, [this, address] { OpenWebAddress(address()); });
    MapUpdate(link.command, [address, text](CCmdUI& ui) {
      const bool set = IsWebAddress(address());
      ui.Enable(set);
      ui.SetText(set ? text : text + kWebAddressNotSetSuffix);
    });
  }

  MapCommand(ID_HELP_RESTORINGARECORDING, [this] { CHelpWindow::ShowTopic(kRestoringHelpTopic, m_mainFrame); });
  MapCommand(ID_HELP_RESTORING_DEMO, [this] { CHelpWindow::ShowTopic(kRestoringHelpTopic, m_mainFrame); });
  // "Search for help on...": the contents page lists every topic.
  MapCommand(ID_HELP_SEARCH, [this] { WinHelp(0, 3); });

  // A demo recording is made on first use; one the program cannot make here is greyed with the
  // reason in its text.
  for (const SampleFile& sample : SampleFiles()) {
    const std::string name = sample.file, text = resources::CommandMenuText(sample.command);
    MapCommand(sample.command, [this, name] { OpenSampleFile(name); });
    MapUpdate(sample.command, [name, text](CCmdUI& ui) {
      const char* reason = DemoUnavailableReason(name);
      ui.Enable(reason == nullptr);
      ui.SetText(reason ? text + " (" + reason + ")" : text);
    });
  }

  // The transport commands go to the recording dialog while it is open (a document takes them
  // before the application when one is active).
  auto transportState = [] {
    ITransport* t = TransportInstance();
    return t ? t->GetState() : kTransportStopped;
  };
  MapCommand(ID_PLAY_FILE, [] {
    if (IRecordDialog* d = RecordDialogInstance()) d->OnRecord();
  });
  MapUpdate(ID_PLAY_FILE, [transportState](CCmdUI& ui) {
    const bool open = RecordDialogInstance() != nullptr;
    ui.Enable(open);
    const int state = transportState();
    ITransport* t = TransportInstance();
    ui.SetCheck(open && (state == kTransportRecording || state == kTransportPlaying || (t && t->IsRecordGateOpen())));
  });
  MapCommand(ID_PAUSE_FILE, [] {
    if (IRecordDialog* d = RecordDialogInstance()) d->OnPreview();
  });
  MapUpdate(ID_PAUSE_FILE, [transportState](CCmdUI& ui) {
    const bool open = RecordDialogInstance() != nullptr;
    const int state = transportState();
    const bool pausedAlready = RecordDialogPausedAlready(state);
    ui.Enable(open && !pausedAlready);
    if (pausedAlready) ui.SetReason(CVexorDoc::kPausedAlreadyReason);
    ui.SetCheck(pausedAlready);
  });
  MapCommand(ID_STOP_FILE, [] {
    if (IRecordDialog* d = RecordDialogInstance()) d->StopTransport();
  });
  MapUpdate(ID_STOP_FILE, [](CCmdUI& ui) { ui.Enable(RecordDialogInstance() != nullptr); });
  // The recording dialog opens once its subsystem installed it on the frame.
  MapCommand(ID_RECORD_FILE, [this] {
    if (m_frameWindows && !m_frameWindows->RecordDialogOpen()) m_frameWindows->OpenRecordDialog();
  });
  MapUpdate(ID_RECORD_FILE, [this, transportState](CCmdUI& ui) {
    const int state = transportState();
    ui.Enable(m_frameWindows && state != kTransportRecording && state != kTransportPlaying);
    ui.SetCheck(m_frameWindows && m_frameWindows->RecordDialogOpen());
  });
}

bool CVexorApp::eventFilter(QObject* watched, QEvent* event) {
  // The splash window takes the first key or mouse press and goes.
  if (CSplashWnd::PreTranslateAppMessage(event)) return true;
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- progress and status

void CVexorApp::OpenProgressDialog(int start, int end) {
  if (!m_mainFrame) return;
  if (m_progressDlg) {
    m_progressDlg->raise();
    m_progressDlg->SetPos(m_progressDlg->m_nStart);
    return;
  }
  auto* dialog = new ui::CProgress2Dlg;
  dialog->SetRange(start, end);
  dialog->Create(m_mainFrame);
  dialog->show();
  m_progressDlg = dialog;
  platform::PumpMessages();
}

void CVexorApp::CloseProgressDialog() {
  if (!m_progressDlg) return;
  ui::CProgress2Dlg* dialog = m_progressDlg;
  m_progressDlg = nullptr;
  dialog->DestroyWindow();
  dialog->deleteLater();
}

void CVexorApp::SetProgressText(const std::string& text) {
  if (!m_progressDlg) return;
  m_progressDlg->SetMessage(text);
  platform::PumpMessages();
}

void CVexorApp::SetProgressPos(int pos) {
  if (!m_progressDlg) return;
  m_progressDlg->SetPos(pos);
  m_progressDlg->RefreshTexts();
  platform::PumpMessages();
}

void CVexorApp::BeginStatusProgress(int64_t start, int64_t end) {
  if (!m_mainFrame) return;
  m_mainFrame->BeginBusy(start, end, false);
}

void CVexorApp::UpdateStatusProgress(int64_t pos) {
  if (!m_mainFrame) return;
  m_mainFrame->SetBusyPosition(pos);
  m_mainFrame->UpdateProgressText();
}

void CVexorApp::ShowStatusText(unsigned stringId) { ShowStatusString(platform::LoadString(stringId)); }

void CVexorApp::ShowStatusString(const std::string& text) {
  if (!m_mainFrame) return;
  m_mainFrame->SetMessageText(text);
  m_mainFrame->UpdateCommandUI();
  m_mainFrame->repaint();
}

// ---------------------------------------------------------------- preferences

void CVexorApp::ShowPreferences(int page) {
  CPreferencesSheet sheet(page, m_mainFrame);
  if (sheet.exec() != QDialog::Accepted) return;
  if (m_mainFrame) m_mainFrame->SetUseTabs(GetGlobals().UseTabs != 0);
  if (m_mainFrame) {
    if (CView* view = m_mainFrame->ActiveView()) {
      view->RefreshSpectrogram();
      view->RefreshHistogram();
      view->update();
    }
  }
}

// ---------------------------------------------------------------- files

OpenServices CVexorApp::MakeOpenServices() {
  OpenServices services;
  services.showStatus = [this](unsigned id) { ShowStatusText(id); };
  services.openDocument = [this](const std::string& path) { return OpenDocumentFile(path) != nullptr; };
  services.openConverted = [this](const std::string& path, const TuneRecord& tags) {
    CDocument* document = OpenDocumentFile(path);
    if (auto* audio = dynamic_cast<CAudioDoc*>(document)) audio->GetVexorDoc().m_StoredTags = tags;
    return document != nullptr;
  };
  services.beginWait = [] { QApplication::setOverrideCursor(Qt::WaitCursor); };
  services.endWait = [] { QApplication::restoreOverrideCursor(); };
  return services;
}

int CVexorApp::OpenWaveFile(const std::string& path) {
  // A video file opens in its own window, and the next Open starts in its folder as after a sound
  // file; sound files go through their conversions.
  if (IsVideoTemplate(TemplateToOpen(path))) {
    if (!OpenDocumentFile(path)) return 1;
    platform::WriteProfileString(settings::kMainSection, "LastPath", path);
    return 0;
  }
  return OpenWaveFileByExtension(path, MakeOpenServices());
}

CDocTemplate* CVexorApp::TemplateToOpen(const std::string& path) const {
  CDocTemplate* byName = m_docManager.TemplateForPath(path);
  // A wave file is a sound whatever its name says (one saved under a video's name opens), as the
  // open conversions and the wave reader take it.
  if (IsVideoTemplate(byName) && wave::HasRiffWaveHeader(path)) return m_docManager.FindTemplate(IDR_VEXORTYPE);
  // Named as a video, or claimed by a window of its own (the library): as the name says. Anything
  // else in which FFmpeg finds moving pictures (.webm, .mkv, .ts, a video without its extension)
  // is a video too.
  if (byName && !byName->IsCatchAll()) return byName;
  std::error_code ec;
  // (A wave file is never a video: FFmpeg need not look at it.)
  if (!fs::is_regular_file(path, ec) || wave::HasRiffWaveHeader(path) || !vxvideo::FileHasVideoStream(path))
    return byName;
  for (unsigned id : kVideoTemplates) {
    if (CDocTemplate* video = m_docManager.FindTemplate(id); video && video->IsAvailable()) return video;
  }
  return m_docManager.FindTemplate(kVideoTemplates[0]);
}

CDocument* CVexorApp::OpenDocumentFile(const std::string& path) { return OpenDocument(path, true); }

CDocument* CVexorApp::ReopenDocumentFile(const std::string& path) { return OpenDocument(path, false); }

CDocument* CVexorApp::OpenDocument(const std::string& path, bool remember) {
  if (!m_mainFrame) return nullptr;
  if (m_mainFrame->FindDocumentWindow(path, true)) {
    for (CChildFrame* child : m_mainFrame->Children()) {
      if (platform::SamePath(child->GetActiveDocument()->GetPathName(), path)) return child->GetActiveDocument();
    }
  }
  // Another window's destination (a window's source came forward above): an edit or a run there
  // rewrites the file in place, and this window's sound would change with no "*" and no undo.
  if (m_documentHost && m_documentHost->IsDocumentOpen(path, nullptr)) {
    platform::AfxMessageBox(IDS_FILE_OPEN_ELSEWHERE, platform::MB_ICONSTOP);
    return nullptr;
  }
  CDocTemplate* docTemplate = TemplateToOpen(path);
  if (!docTemplate || !docTemplate->IsAvailable()) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_DOC_TYPE_NOT_AVAILABLE, path),
                            platform::MB_OK | platform::MB_ICONINFORMATION);
    return nullptr;
  }
  std::unique_ptr<CDocument> document = docTemplate->CreateDocument();
  if (!document || !document->OnOpenDocument(path)) return nullptr;
  if (document->GetPathName().empty()) document->SetPathName(path);
  CView* view = docTemplate->CreateView(document.get());
  if (!view) return nullptr;
  CDocument* raw = document.get();
  m_mainFrame->AddChild(std::move(document), view);
  if (remember && BelongsInRecentFiles(m_docManager, path)) m_recent.Add(path);
  return raw;
}

CDocument* CVexorApp::NewRecording() {
  CDocTemplate* audio = m_docManager.FindTemplate(IDR_VEXORTYPE);
  if (!m_mainFrame || !audio || !audio->IsAvailable()) return nullptr;
  WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16);
  if (ClipboardService().IsWaveOffered() && !ClipboardFilePath().empty()) {
    CWaveBuffer clip;
    if (clip.Open(ClipboardFilePath(), true) == 0) clip.GetFormat(&format);
  }
  std::unique_ptr<CDocument> document = audio->CreateDocument();
  auto* audioDoc = dynamic_cast<CAudioDoc*>(document.get());
  if (!audioDoc || !audioDoc->OnNewDocument(format)) return nullptr;
  CView* view = audio->CreateView(audioDoc);
  if (!view) return nullptr;
  m_mainFrame->AddChild(std::move(document), view);
  return audioDoc;
}

bool CVexorApp::IsDocumentOpen(const std::string& path) const {
  for (CDocument* doc : m_docManager.Documents()) {
    if (platform::SamePath(doc->GetPathName(), path)) return true;
    if (auto* audio = dynamic_cast<CAudioDoc*>(doc); audio && audio->GetVexorDoc().HoldsAsDestination(path)) return true;
  }
  return false;
}

namespace {
// An Open dialog shows a file's name, size, type and date whole: its size comes from its font (the
// screen placement shrinks it on a small screen).
void SizeOpenDialog(QFileDialog& dialog) {
  const QFontMetrics fm = dialog.fontMetrics();
  dialog.resize(fm.averageCharWidth() * 110, fm.height() * 28);
}
}  // namespace

void CVexorApp::OnFileOpen() {
  const std::string lastPath = platform::GetProfileString(settings::kMainSection, "LastPath", GetGlobals().LastPath);
  const QStringList filters = {QString::fromStdString(AllAudioFilesFilter()),
                               "Wave File (*.wav)",
                               "MP3 audio (*.mp3)",
                               "AAC files (*.m4a *.aac)",
                               "wma files (*.wma)",
                               "AIFF Files (*.aif *.aiff)",
                               "Ogg Vorbis Files (*.ogg)",
                               "FLAC Audio Files (*.flac)",
                               QString("Video Files (%1)").arg(kVideoPatterns),
                               "All files: any with moving pictures opens as video (*)"};
  int type = std::clamp(platform::GetProfileInt(settings::kMainSection, "LastOpenType", 0), 0,
                        static_cast<int>(filters.size()) - 1);
  ui::CPathFileDialog dialog(m_mainFrame, "Open");
  dialog.SetFolder(OpenDialogFolder(lastPath));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[type]);
  // No default suffix: it would turn a typed name without an extension (a video kept as "evidence")
  // into "evidence.wav" and refuse the file as not found.
  SizeOpenDialog(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  platform::WriteProfileInt(settings::kMainSection, "LastOpenType",
                            static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  for (const std::string& file : dialog.ChosenPaths()) {
    if (OpenWaveFile(file) != 0) break;
  }
}

void CVexorApp::OnExtractAudioFromVideo() {
  const std::string lastPath = platform::GetProfileString(settings::kMainSection, "LastPath", GetGlobals().LastPath);
  const QStringList filters = {QString("Video Files (%1)").arg(kVideoPatterns), "All files (*)"};
  std::vector<std::string> videos;
  if (m_interactive) {
    const int type = std::clamp(platform::GetProfileInt(settings::kMainSection, "LastOpenType", 0), 0,
                                static_cast<int>(filters.size()) - 1);
    ui::CPathFileDialog dialog(m_mainFrame, "Open");
    dialog.SetFolder(OpenDialogFolder(lastPath));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[type]);
    SizeOpenDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    platform::WriteProfileInt(settings::kMainSection, "LastOpenType",
                              static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    videos = dialog.ChosenPaths();
  } else {
    // Without a display the file-dialog responder answers: one path a line.
    platform::FileDialogRequest request;
    request.save = false;
    QString patterns = QString(kVideoPatterns).replace(' ', ';');
    request.filter = QString("Video Files (%1)|%1|All files (*.*)|*.*||").arg(patterns).toStdString();
    request.defaultExtension = "mp4";
    request.initialName = fs::path(lastPath).parent_path().string();
    request.flags = platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST;
    if (std::optional<std::string> answer = platform::RequestFileName(request)) {
      for (std::string& line : platform::Split(*answer, '\n'))
        if (!line.empty()) videos.push_back(std::move(line));
    }
  }
  ExtractAudioFromVideos(videos);
}

int CVexorApp::ExtractAudioFromVideos(const std::vector<std::string>& videos) {
  for (const std::string& video : videos) {
    const fs::path source(video);
    if (vxvideo::CountSoundTracks(video) == 0) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_VIDEO_NO_SOUND_TRACK, video),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
      return 1;
    }
    std::string target = (source.parent_path() / (source.stem().string() + ".wav")).string();
    g_Abort = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The converter writes a new file (an existing one keeps its name and the new wave gets a
    // numbered one, handed back in `target`).
    const int rc = ConvertVideoToWave(target, video, 0, 0);
    QApplication::restoreOverrideCursor();
    if (rc != 0) return rc;
    if (OpenWaveFile(target) != 0) return 1;
    platform::WriteProfileString(settings::kMainSection, "LastPath", video);
  }
  return 0;
}

// ---------------------------------------------------------------- views

void CVexorApp::RefreshActiveSpectrogram() {
  if (!m_mainFrame) return;
  CView* view = m_mainFrame->ActiveView();
  if (view && view->GetIndicatorSource().kind == ViewKind::Audio) {
    view->RefreshSpectrogram();
    view->update();
  }
}

void CVexorApp::RefreshActiveHistogram() {
  if (!m_mainFrame) return;
  CView* view = m_mainFrame->ActiveView();
  if (view && view->GetIndicatorSource().kind == ViewKind::Audio) {
    view->RefreshHistogram();
    view->update();
  }
}

CdLibraryHooks& CdLibrary() {
  static CdLibraryHooks hooks;
  return hooks;
}

namespace {
void BurnLibraryTracks(CMainFrame* frame, bool selectedOnly) {
  const CdLibraryHooks& hooks = CdLibrary();
  if (!hooks.burnTracks) return;
  const auto* library = dynamic_cast<const ui::ILibraryDocument*>(frame ? frame->FindTuneLibraryDoc() : nullptr);
  hooks.burnTracks(!library       ? std::vector<ui::DroppedTrack>{}
                   : selectedOnly ? library->SelectedTracks()
                                  : library->ShownTracks());
}
}  // namespace

void CVexorApp::BurnSelectedTracks() { BurnLibraryTracks(m_mainFrame, true); }
void CVexorApp::BurnPlaylistTracks() { BurnLibraryTracks(m_mainFrame, false); }

// ---------------------------------------------------------------- small windows

void CVexorApp::ShowTipOfTheDay(bool atStartUp) {
  // Beside the program in the build tree, in the data folder once installed.
  const std::string path = ShippedDataPath(kTipsFileName);
  if (atStartUp) {
    // At start-up the tip opens over the window without holding up the rest of the start.
    auto* dialog = new CTipDlg(path, m_mainFrame);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->Create(m_mainFrame);
    dialog->show();
  } else {
    // From the Help menu it is modal and goes when it ends (a dialog deleted on close would be
    // gone by the time its modal loop returns).
    CTipDlg dialog(path, m_mainFrame);
    dialog.DoModal();
  }
}

void CVexorApp::ShowAbout() {
  CAboutDlg dialog(m_mainFrame);
  dialog.DoModal();
}

void CVexorApp::WinHelp(unsigned data, unsigned command) {
  // Command 3 is the help index: the contents page.
  CHelpWindow::ShowTopic(command == 3 ? 0 : HelpTopicFor(data), m_mainFrame);
}

bool CVexorApp::OpenWebAddress(const std::string& address) {
  if (!IsWebAddress(address)) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_WEB_ADDRESS_REFUSED, address),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (m_interactive) QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  return true;
}

void CVexorApp::OpenSampleFile(const std::string& name) {
  fs::path folder = platform::DocumentsFolder();
  if (folder.empty()) folder = fs::path(GetGlobals().TempPath);
  const std::string path = (folder / "VXForensics11" / "WaveFiles" / name).string();
  std::error_code ec;
  if (!fs::exists(path, ec) && MakeDemoRecording(name, path) != kDemoMade) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_SAMPLE_FILE_MISSING, path),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  if (fs::path(path).extension() == ".wav")
    OpenDocumentFile(path);
  else
    OpenWaveFile(path);
}

void CVexorApp::DeleteSoundFiles() {
  platform::FileDialogRequest request;
  request.save = false;
  request.filter = "Wave File (*.wav)|*.wav|All files (*.*)|*.*||";
  request.defaultExtension = "wav";
  const std::string lastPath = platform::GetProfileString(settings::kMainSection, "LastPath", GetGlobals().LastPath);
  // The folder of the file last opened, to start in.
  if (const std::string folder = fs::path(platform::PathFromShownText(lastPath)).parent_path().string(); !folder.empty())
    request.initialName = folder + "/";
  request.flags = platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST | platform::OFN_ENABLESIZING;
  request.title = platform::LoadString(IDS_DELETE_FILE_TITLE);
  request.acceptLabel = platform::LoadString(IDS_DELETE_BUTTON);
  const std::vector<std::string> files = chooseFiles ? chooseFiles(request) : std::vector<std::string>{};
  if (files.empty()) return;
  // A file that an open window shows is not deleted under it.
  for (const std::string& file : files) {
    if (IsDocumentOpen(file)) {
      platform::AfxMessageBox(platform::LoadFormatString1(IDS_DELETE_OPEN_DOCUMENT, file),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
  }
  if (platform::MessageBox(DeleteFilesQuestion(files), platform::LoadString(IDS_DELETE_FILE_TITLE),
                           platform::MB_YESNO) != platform::IDYES)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::error_code ec;
  for (const std::string& file : files) {
    fs::remove(file, ec);
    fs::remove(GetPeakFileNameFor(file), ec);
    fs::remove(CCutList::GetSessionFileName(file), ec);
  }
  QApplication::restoreOverrideCursor();
  platform::WriteProfileString(settings::kMainSection, "LastPath", files.back());
}

}  // namespace app
