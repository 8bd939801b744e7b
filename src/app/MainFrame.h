#pragma once
// CMainFrame: the main window. It holds the MDI area with one child frame per open document, the
// menu bar and the five toolbars built from the command tables, the VU-meter, Fast Edit History and
// Tasks panes, and the status bar with its seven panes. Every command goes through OnCommand, which
// routes it to the active view, its document, the child frame, this frame and the application.
// Worker threads reach the frame only through its window handle (posted messages).
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Framework.h"
#include "app/OpenRouting.h"
#include "platform/Window.h"
#include "resources/Commands.h"
#include "ui/MainFrameInterface.h"

class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class QToolButton;
class ICutListHistorySink;
class CFilterDialogLink;
class CWaveBuffer;

namespace app {

class CChildFrame;
class CMainFrame;
class CHistoryPaneSink;

// WM_TIMER: a timer message posted to the frame.
inline constexpr uint32_t WM_TIMER_MSG = 0x0113;

// What the frame asks of the windows of later subsystems: the recording dialog and the burners.
// The program implements it and hands it to the application, which hands it to the frame it makes;
// a frame made without it greys the recording commands and opens every dropped file.
class IFrameWindows {
 public:
  virtual ~IFrameWindows() = default;
  // Opens the modeless recording dialog (command 102) and tells whether it is open.
  virtual void OpenRecordDialog() = 0;
  virtual bool RecordDialogOpen() const = 0;
  // The open recording dialog closes as its own Close does (a take not saved is offered for
  // discarding first); false when it stays open: the user kept the take, or a recording runs.
  virtual bool CloseRecordDialog() = 0;
  // The open recording dialog takes its VOX preset (the VOX-record task).
  virtual void ApplyVoxPreset() = 0;
  virtual void StartRecording(const std::string* recordFile) = 0;  // WM_USER+3
  virtual void StopRecording(bool openAfter) = 0;                  // WM_USER+4
  // A file dropped at a point of the frame: true when an open burner lies there and took it.
  virtual bool DropOnBurner(const std::string& path, QPoint framePoint) = 0;
};

// Opens (or raises) the filter dialog of a type through its holder and selects the named preset in
// it; 1 when the preset was selected.
int OpenFilterDialogWithPreset(int type, const std::string& preset);

// Tool windows (the analyser, the Multi-Filter, the forensic windows ...) register their makers
// under the window keys of the command table (CommandTables.h) when their subsystems are built;
// until then their commands are greyed. The frame keeps one pointer per key (the window's own
// deletion clears it).
using ToolWindowMaker = std::function<QWidget*(QWidget* parent)>;
using resources::ToolWindowKey;
void RegisterToolWindow(ToolWindowKey window, ToolWindowMaker maker);
bool HasToolWindow(ToolWindowKey window);

// Whether what a command opens is there: its filter dialog or tool window registered, or the
// document host offering its dialog (the command table's rule; plain handlers: true).
bool CommandAvailable(unsigned id);
using ui::CommandShortcuts;

// The contents of the frame's panes (the VU meter, the Fast Edit History and Tasks panes, the
// properties pane) come from the views subsystem, registered before the frame is made; without a
// maker the frame keeps a plain placeholder. A history pane that is also a cut-list history sink
// becomes the sink the cut lists refill.
using FramePaneMaker = std::function<QWidget*(ui::IMainFrame* frame, QWidget* parent)>;

// The application object as its main frame uses it: the last target of the command routing, the
// recent-file list, the document templates, opening files, help and the Preferences sheet.
class IFrameApplication {
 public:
  virtual ~IFrameApplication() = default;
  virtual CCmdTarget* RoutingTarget() = 0;
  virtual const std::vector<std::string>& RecentFileEntries() const = 0;
  virtual CDocManager& DocManager() = 0;
  virtual CDocument* OpenDocumentFile(const std::string& path) = 0;
  // Opens again a file whose document was just closed to be reopened (the edit mode changed): as
  // OpenDocumentFile, the recent-file list left as it was (the file was in it, or is a working file).
  virtual CDocument* ReopenDocumentFile(const std::string& path) = 0;
  virtual OpenServices MakeOpenServices() = 0;
  virtual void WinHelp(unsigned data, unsigned command) = 0;
  virtual void ShowPreferences(int page) = 0;
};
void RegisterFramePane(unsigned paneId, FramePaneMaker maker);

class CMainFrame : public QMainWindow, public CCmdTarget, public ui::IMainFrame {
  Q_OBJECT
 public:
  // `windows` may be null (no recording dialog, no burners).
  CMainFrame(IFrameApplication* app, IFrameWindows* windows);
  ~CMainFrame() override;

  // OnCreate: bars, panes, docking; false when a part could not be made.
  bool Create();
  IFrameWindows* Windows() const { return m_windows; }

  // ---- what the views ask of the frame
  QWidget* FrameWindow() override { return this; }
  bool CommandAvailable(unsigned id) const override;
  void ShowPreferences(int page) override;
  void AddCursorListener(std::function<void()> listener) override;

  // ---- commands
  void OnCommand(unsigned id) override;
  // Runs the update handlers of every command (menus, buttons), the status indicators and the titles.
  void UpdateCommandUI();
  // The child windows' titles and the main window's follow their documents' names and modified state.
  void UpdateTitles();
  QAction* Action(unsigned id) override;
  // Whether the active view, its document, the child frame, this frame or the application has a
  // handler for the command.
  bool HasHandler(unsigned id) const;
  QToolBar* ToolBar(unsigned id) const;
  QDockWidget* Pane(unsigned id) const;
  QMdiArea* MdiArea() const { return m_mdi; }

  // ---- MDI children
  CChildFrame* ActiveChild() const;
  CView* ActiveView() const override;
  CDocument* ActiveDocument() const;
  std::vector<CChildFrame*> Children() const;
  CChildFrame* AddChild(std::unique_ptr<CDocument> document, CView* view);
  // New Window: another window on the active audio document, with a view of its own (null when the
  // active window shows no audio document).
  CChildFrame* NewWindow();
  CDocument* FindTuneLibraryDoc() const;
  // The open tune library lets go of the CD drives (false) or lists them again (true).
  void EnableCdAccess(bool enable);
  bool FindDocumentWindow(const std::string& path, bool bringToTop);
  uint8_t IsFastEditDocument(const std::string& path) const;
  void RefreshDocumentView(const std::string& path);
  void SetUseTabs(bool on);
  // Closes every child (each may refuse); true when all closed.
  bool CloseAllChildren();

  // ---- busy state and status bar
  void BeginBusy(int64_t start, int64_t end, bool withTimer);
  void EndBusy();
  void UpdateProgressText();
  bool IsBusy() const override { return m_busy; }
  void SetBusyPosition(int64_t position) { m_busyPos = position; }
  void SetBusyRange(int64_t start, int64_t end) {
    m_busyStart = start;
    m_busyEnd = end;
  }
  void SetMessageText(const std::string& text);
  std::string MessageText() const;
  QLabel* IndicatorPane(unsigned id) const;
  QProgressBar* ProgressBar() const { return m_progress; }
  void UpdateIndicators() override;
  void UpdateCursorTime() override;
  // The application-wide status-progress flag (the driver's choice of the status bar).
  bool m_bStatusProgress = true;

  // ---- timers and messages
  void SetFrameTimer(unsigned id, unsigned ms);
  void KillFrameTimer(unsigned id);
  bool HasFrameTimer(unsigned id) const;
  void OnTimer(unsigned id);
  platform::HWND GetSafeHwnd() const { return m_hwnd; }
  // Posts WM_USER+3 with a copy of the record file's path (any thread); empty: keep the dialog's name.
  bool PostStartRecording(const std::string& recordFile);
  platform::LRESULT OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);

  // ---- application look
  void SetApplicationLook(unsigned id);
  unsigned ApplicationLook() const { return m_look; }

  // ---- drop-down menus
  QMenu* DropDownMenu(unsigned menuId) const;
  void FillUndoMenu(QMenu* menu);
  void FillVstMenu(QMenu* menu);

  // Opens the tune library (subsystem 12), or says that it cannot yet.
  void OpenTuneLibrary();

  // ---- tool windows and one-shot commands
  // The open tool window of a key, or null.
  QWidget* ToolWindow(ToolWindowKey window) const;
  void OnToolCommand(unsigned command);
  // FastEdit on or off: the active document is reopened in the new mode once it agreed to close.
  void OnFastEditMode();
  void OnDeleteAllTempFiles();
  void OnChannelSelection(unsigned command);
  // Scrub playback on or off (33030).
  void OnScrubPlayback();
  // The Tasks Pane's commands and the restoration wizard's steps.
  void OnTaskCommand(unsigned command);
  void OpenMultiFilterWithPreset(const std::string& preset);
  void RunWizardStep1();
  void RunWizardStep2();
  void RunWizardStep3();

  // ---- processing runs: the filter dialogs call these; the processing driver does the work.
  // 1 when the run was made and shown, 0 otherwise.
  int RunFilter(int type, CFilterDialogLink* dialog, int preview, int channelMode);
  // A DriverResult.
  int ProcessFile(CWaveBuffer* source, const std::string& destinationPath, int preview, int type,
                  CFilterDialogLink* dialog);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Adds a made child frame to the MDI area and activates it.
  CChildFrame* ShowChild(CChildFrame* child);
  void BuildMenuBar();
  void BuildMenu(QMenu* menu, unsigned menuId, size_t& index, int depth);
  void BuildToolBars();
  void BuildPanes();
  QWidget* MakePaneContent(unsigned paneId, QWidget* parent, const std::function<QWidget*()>& fallback);
  QWidget* MakeTaskList(QWidget* parent);
  void BuildStatusBar();
  void RegisterCommands();
  void RegisterToolCommands();
  void RegisterTaskCommands();
  void UpdateMenu(QMenu* menu);
  void UpdateAction(QAction* action, unsigned id);
  void FillRecentFiles(QMenu* menu);
  std::vector<CCmdTarget*> RouteTargets() const;
  void TogglePane(QWidget* pane);
  void ShowWindowsDialog();
  // The transport's state (stopped while there is none).
  static int TransportState();

  IFrameApplication* m_app;
  IFrameWindows* m_windows;
  std::vector<std::function<void()>> m_cursorListeners;
  QMdiArea* m_mdi = nullptr;
  std::map<unsigned, QAction*> m_actions;
  std::map<unsigned, QToolBar*> m_toolbars;
  std::map<unsigned, QDockWidget*> m_panes;
  std::map<unsigned, QMenu*> m_dropDowns;
  std::vector<QAction*> m_recentActions;
  QLabel* m_message = nullptr;
  QProgressBar* m_progress = nullptr;
  std::map<unsigned, QLabel*> m_indicators;
  std::map<unsigned, QTimer*> m_timers;
  QTimer* m_idleTimer = nullptr;
  platform::HWND m_hwnd = nullptr;
  bool m_busy = false;
  bool m_shownOnce = false;  // the first show checks that a maximised start took the screen
  int64_t m_busyStart = 0, m_busyEnd = 0, m_busyPos = 0;
  unsigned m_look = 305;
  bool m_waitCursor = false;
  std::mutex m_postLock;
  std::map<platform::LPARAM, std::string> m_postedPaths;
  platform::LPARAM m_nextTicket = 1;
  std::map<ToolWindowKey, QPointer<QWidget>> m_toolWindows;
  std::unique_ptr<CHistoryPaneSink> m_historySink;
  ICutListHistorySink* m_installedHistorySink = nullptr;
  ICutListHistorySink* m_previousHistorySink = nullptr;
};

}  // namespace app
