#pragma once
// CVexorApp: the application object. It brings the program up (InitInstance) and down
// (ExitInstance), owns the document templates, the recent-file list and the sound device, and offers
// the services every subsystem calls: the progress dialog, the status-bar progress and texts, the
// Preferences sheet, opening a sound file by its extension and the active view's refreshes.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Framework.h"
#include "app/MainFrame.h"
#include "app/OpenRouting.h"

#include "ui/ProgressDlg.h"

class CVxGlobals;
class CTransport;
class IClipboardService;
class IDocumentDialogs;
class IDocumentHost;
class IDriverShell;
namespace platform {
class IStatusService;
struct FileDialogRequest;
}

namespace app {

class CFrameDriverShell;
class CMainFrame;
class CQtClipboardService;
class CQtDocumentHost;
class CSplashWnd;

// The sound device of subsystem 9 as the application makes and ends it. Until the device layer
// installs itself, a null device stands in (nothing is made, nothing plays).
struct SoundDeviceHooks {
  // Closes and deletes the current device, makes the one of the technology and hands it the
  // stored selectors.
  std::function<void(int technology, const CVxGlobals& globals)> start;
  // Stops the device's worker thread and deletes the device.
  std::function<void()> shutDown;
  std::function<bool()> exists;
};
SoundDeviceHooks& SoundDeviceLayer();

// The file dialog the program shows for a file request (the platform's handler once the program
// runs with a display): the request's own title and button text, its filter and start folder.
// Several chosen files come one a line; nullopt when cancelled.
std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest& request);

// The twelve most recent files, newest first, kept in the profile's "Recent File List".
class CRecentFileList {
 public:
  static constexpr int kSize = 12;
  void Load();
  void Save() const;
  void Add(const std::string& path);
  void Remove(size_t index);
  const std::vector<std::string>& Entries() const { return m_entries; }

 private:
  std::vector<std::string> m_entries;
};

class CVexorApp : public QObject, public CCmdTarget, public IFrameApplication {
  Q_OBJECT
 public:
  // `interactive`: install the Qt message boxes and help (false in tests, which record boxes).
  explicit CVexorApp(bool interactive = true);
  ~CVexorApp() override;

  // Start-up and shut-down. `arguments` without the program name.
  bool InitInstance(const std::vector<std::string>& arguments);
  int ExitInstance();
  // Ends the program as File > Exit does when nobody is there to answer (the desktop session ends):
  // open dialogs and boxes are dismissed as by Escape, a running job is stopped, every window
  // closes without a question keeping what exists nowhere else for the next start, and the event
  // loop ends. Tries again on a timer until that is done.
  void EndUnattended();
  void StartAudioDriver();
  void SaveDeviceSettings();

  CMainFrame* GetMainFrame() const { return m_mainFrame; }
  // The recording dialog and the burners as the frame and the Record command reach them; given
  // before InitInstance makes the frame.
  void SetFrameWindows(IFrameWindows* windows) { m_frameWindows = windows; }
  // The frame's side of processing runs (null before the frame exists).
  CFrameDriverShell* DriverShellHost() const { return m_driverShell.get(); }
  CDocManager& DocManager() override { return m_docManager; }
  CRecentFileList& RecentFiles() { return m_recent; }
  // ---- what the main frame asks of the application
  CCmdTarget* RoutingTarget() override { return this; }
  const std::vector<std::string>& RecentFileEntries() const override { return m_recent.Entries(); }
  const std::string& CommandLineFile() const { return m_commandLine; }
  // The context menus registered before the frame state (string id -> menu resource).
  const std::map<unsigned, unsigned>& ContextMenus() const { return m_contextMenus; }

  // ---- the application's progress dialog
  void OpenProgressDialog(int start, int end);
  void CloseProgressDialog();
  void SetProgressText(const std::string& text);
  void SetProgressPos(int pos);
  ui::CProgress2Dlg* ProgressDialog() const { return m_progressDlg; }

  // ---- status bar
  void BeginStatusProgress(int64_t start, int64_t end);
  void UpdateStatusProgress(int64_t pos);
  void ShowStatusText(unsigned stringId);
  void ShowStatusString(const std::string& text);

  // ---- Preferences (page 0..8; any other value: the first page)
  void ShowPreferences(int page) override;

  // ---- files
  int OpenWaveFile(const std::string& path);
  // Opens the path through the document templates (a window already showing it comes to the top).
  CDocument* OpenDocumentFile(const std::string& path) override;
  CDocument* ReopenDocumentFile(const std::string& path) override;
  bool IsDocumentOpen(const std::string& path) const;
  // File New: a window on a new empty recording, in the clipboard sound's format when there is one
  // (so that it pastes as it is), else 44.1 kHz 16-bit stereo. Null when it could not be made.
  CDocument* NewRecording();
  OpenServices MakeOpenServices() override;

  // ---- the active view's refreshes
  void RefreshActiveSpectrogram();
  void RefreshActiveHistogram();
  // ---- the library's Burn commands: the audio burner opens with the library's tracks (CdLibraryHooks.h).
  void BurnSelectedTracks();
  void BurnPlaylistTracks();

  // Extract Audio from Video: each video's whole sound track into a wave file beside it (a numbered
  // name when that file exists), which then opens; "LastPath" becomes the video. Stops at the first
  // video that fails (the converter has said why) or whose wave does not open; 0 when all opened.
  int ExtractAudioFromVideos(const std::vector<std::string>& videos);

  // Delete Files: asks for the files, confirms, deletes each with its peak and session files.
  void DeleteSoundFiles();
  // Opens a demo file of "<Documents>/VXForensics11/WaveFiles".
  void OpenSampleFile(const std::string& name);
  // Asks for several existing files (an open dialog with multiple selection, titled and labelled as
  // the request says); empty when cancelled.
  std::function<std::vector<std::string>(const platform::FileDialogRequest&)> chooseFiles;
  // Opens an http or https address in the browser; anything else is refused with a message.
  bool OpenWebAddress(const std::string& address);

  void ShowTipOfTheDay(bool atStartUp);
  void ShowAbout();
  void WinHelp(unsigned data, unsigned command) override;

 private:
  void RegisterTemplates();
  void RegisterCommands();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnFileOpen();
  void OnExtractAudioFromVideo();
  // The template that opens `path`: a video one for any file with moving pictures, whatever its name.
  CDocTemplate* TemplateToOpen(const std::string& path) const;
  // OpenDocumentFile; `remember`: the file goes to the top of the recent-file list.
  CDocument* OpenDocument(const std::string& path, bool remember);

  bool m_interactive;
  bool m_showSplash = true;  // the command line's splash flag
  std::string m_commandLine;
  // Recordings a killed instance held (kept by the start-up sweep), opened once the window is up.
  std::vector<std::filesystem::path> m_recoveredRecordings;
  void OpenRecoveredRecordings();
  CDocManager m_docManager;
  CRecentFileList m_recent;
  std::map<unsigned, unsigned> m_contextMenus;
  CMainFrame* m_mainFrame = nullptr;
  IFrameWindows* m_frameWindows = nullptr;
  QPointer<ui::CProgress2Dlg> m_progressDlg;
  uint32_t m_warningFlags = 0;
  std::unique_ptr<CTransport> m_transport;
  std::unique_ptr<platform::IStatusService> m_statusService;
  platform::IStatusService* m_previousStatus = nullptr;
  // The dialogs the document host opens; they outlive the host.
  std::unique_ptr<IDocumentDialogs> m_documentDialogs;
  std::unique_ptr<CQtDocumentHost> m_documentHost;
  IDocumentHost* m_previousDocumentHost = nullptr;
  std::unique_ptr<CQtClipboardService> m_clipboard;
  IClipboardService* m_previousClipboard = nullptr;
  std::unique_ptr<CFrameDriverShell> m_driverShell;
  IDriverShell* m_previousDriverShell = nullptr;
};

// The one application object, or null before it is made.
CVexorApp* TheApp();

// The makers of the video templates' document and view, registered once at start-up (before or
// after the templates are made).
void SetVideoDocumentMakers(CDocTemplate::DocMaker makeDocument, CDocTemplate::ViewMaker makeView);

}  // namespace app
