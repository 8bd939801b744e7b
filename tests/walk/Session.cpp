// One session of the walk: the program started through its own start-up, driven step by step from
// the event loop, its modal windows answered from the step's seed, the user's data checked after
// every step.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "Checks.h"
#include "Walk.h"
#include "app/ChildFrame.h"
#include "platform/Globals.h"
#include "app/program/VexorMain.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "ui/ProgressDlg.h"
#include "views/AnalysisRunner.h"
#include "views/VexorView.h"

namespace walk {
namespace fs = std::filesystem;

namespace {

// Longest a step may hold the window without a progress window, in the time the program's own
// thread works (a loaded machine stretches the clock on the wall, not the work), and on the wall
// clock for a hold that waits without working.
constexpr int64_t kHoldLimitMs = 10000;
constexpr int64_t kHoldWallLimitMs = 60000;
// A step that never gives the window back at all ends the session.
constexpr int64_t kHangMs = 300000;
// Ticks of the walker's timer a preview plays before the walker stops it.
constexpr int kPreviewTicks = 60;
// Times the walker acts on one modal window before it closes it.
constexpr int kActsPerWindow = 5;
// Longest the walker waits for an enabled command to show its effect: only a command that does
// nothing at all waits this long, so it may be generous on a loaded machine.
constexpr int64_t kEffectWaitMs = 30000;
// Longest the walker waits after a step for the program's background work to end.
constexpr int64_t kIdleWaitMs = 60000;
// A run (a filter, an edit, a conversion) that goes on longer than this is cancelled as its
// progress window's Cancel does: only a run given a huge value from a control's range takes so long.
constexpr int64_t kRunLimitMs = 60000;
// How much likelier a command or a button no step of this walk has reached yet is drawn.
constexpr int kUnreachedWeight = 30;

}  // namespace

const std::map<unsigned, const char*>& NotWalked() {
  static const std::map<unsigned, const char*> commands = {
      {ID_FILE_PRINT_DIRECT, "hands the file to a printer"},
      {ID_PLAYLIST_OPENFOLDER, "hands the folder to the file manager"},
      {ID_HELP_HOMEPAGE, "hands an address to the web browser"},
      {ID_HELP_DISCUSSION, "hands an address to the web browser"},
      {ID_HELP_KNOWLEDGE_BASE, "hands an address to the web browser"},
      {ID_HELP_MANUAL, "hands the manual to a PDF reader"},
      {ID_HELP_CHECK_UPDATES, "asks a web server"},
  };
  return commands;
}

namespace {

bool IsNotWalked(unsigned id) { return NotWalked().count(id) != 0; }

// Commands that may change nothing a user sees in some state, each with its reason.
const std::map<unsigned, const char*> kMayDoNothing = {
    {ID_STOP_FILE, "nothing plays"},
    {ID_REWIND_FILE, "the cursor is at the start already"},
    {ID_HELP_TOPICS, "the help window shows that page already"},
    {ID_HELP_SEARCH, "the help window shows that page already"},
    {ID_HELP_RESTORINGARECORDING, "the help window shows that page already"},
    {ID_HELP_RESTORING_DEMO, "the help window shows that page already"},
    {ID_HIGHLIGHT_MARKED_AREA, "the marked area around the cursor is selected already"},
    {ID_TASK_VOICEPRINT, "the spectrogram shows with the voiceprint settings already"},
    {ID_PAGE_BACK, "the view shows the start of the file already"},
    {ID_PAGE_FORWARD, "the view shows the end of the file already"},
    {ID_SKIP_BACK, "the cursor is at the start already"},
    {ID_FAST_FORWARD_TO_END, "the cursor is at the end already"},
    {ID_EDIT_COPY, "the clipboard is no window"},
    {ID_EDIT_COPY2, "the clipboard is no window"},
    {ID_SNAP_ZERO_CROSSING, "the selection lies on zero crossings already"},
    {ID_VIEW_SYNC, "the source and destination show the same range already"},
    {ID_WINDOW_CASCADE, "one window is cascaded already"},
    {ID_WINDOW_TILE_HORZ, "one window is tiled already"},
    {ID_WINDOW_ARRANGE, "no window is minimised"},
    {ID_EDIT_SELECTALL, "the whole file is selected already"},
    {ID_ZOOM_OUT_FULL, "the whole file is shown already"},
    {ID_ZOOM_OUT, "the whole file is shown already"},
    {ID_PLAY_ZOOMOUT, "the whole file is shown already"},
    {ID_ZOOMOUTX4, "the whole file is shown already"},
    {ID_ZOOM_OUT_LAST, "no earlier range to go back to"},
    {ID_VIEW_REBUILDPEAKFILE, "the peaks drawn are the peaks rebuilt"},
    {ID_LEFTPLUSRIGHT, "both channels are selected already"},
    {ID_EDIT_DELETEALLTEMPFILES, "no temporary file to delete"},
    {ID_MARKER_RENUMBERMARKERS, "no marker to number"},
    {ID_GAINNORMALIZE, "the file is at full scale already"},
    {ID_PAUSE_FILE, "nothing plays"},
    {ID_PAUSE, "nothing plays"},
    {ID_VIEW_VXTUNELIBRARY, "the library window is open and in front already"},
    {ID_TOOLS_TUNELIBRARY, "the library window is open and in front already"},
    {ID_VIEW_APPLOOK_WIN_2000, "the look chosen already"},
    {ID_VIEW_APPLOOK_OFF_XP, "the look chosen already"},
    {ID_VIEW_APPLOOK_WIN_XP, "the look chosen already"},
    {ID_VIEW_APPLOOK_OFF_2003, "the look chosen already"},
    {ID_VIEW_APPLOOK_VS_2005, "the look chosen already"},
    {ID_VIEW_APPLOOK_VS_2008, "the look chosen already"},
    {ID_VIEW_APPLOOK_OFF_2007_BLUE, "the look chosen already"},
    {ID_VIEW_APPLOOK_OFF_2007_BLACK, "the look chosen already"},
    {ID_VIEW_APPLOOK_OFF_2007_SILVER, "the look chosen already"},
    {ID_VIEW_APPLOOK_OFF_2007_AQUA, "the look chosen already"},
    {ID_VIEW_APPLOOK_WINDOWS_7, "the look chosen already"},
};

// Commands that write the user's files when the user goes through with them.
const std::set<unsigned> kWriters = {
    ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_SAVESOURCE, ID_FILE_SAVESOURCEAS, ID_FILE_MAKEDESTINATIONTHESOURCE,
};

// Button texts by which the user goes through with what a window offers.
bool Confirms(QString text) {
  text.remove('&');
  static const QStringList yes = {"OK", "Yes", "Run", "Save", "Open", "Replace", "Overwrite", "Apply", "Process",
                                  "Start", "Go", "Yes to All", "Convert", "Split", "Delete", "Extract", "Choose"};
  for (const QString& y : yes)
    if (text.compare(y, Qt::CaseInsensitive) == 0 || text.startsWith(y + " ", Qt::CaseInsensitive)) return true;
  return false;
}

// Button texts by which the user lets a file be replaced.
bool Replaces(QString text) {
  text.remove('&');
  static const QStringList replace = {"Save", "Replace", "Overwrite", "Yes", "Yes to All"};
  for (const QString& r : replace)
    if (text.compare(r, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool IsProgressWindow(QWidget* w) {
  return qobject_cast<QProgressDialog*>(w) || dynamic_cast<ui::CProgressDlg*>(w) ||
         dynamic_cast<ui::CProgress2Dlg*>(w) || dynamic_cast<ui::CProgress3Dlg*>(w);
}

QString Plain(QString text) { return text.remove('&').section('\t', 0, 0).trimmed(); }

}  // namespace

class Walker : public QObject {
 public:
  Walker(const SessionArgs& args, app::CVexorApp& app)
      : m_args(args), m_folders(args.folder), m_frame(app.GetMainFrame()) {
    m_expected = LoadSnapshot(m_args.folder / "snapshot.txt");
    {
      std::ifstream earlier(m_args.folder / "reached.txt");
      for (std::string item; std::getline(earlier, item);) m_reachedSet.insert(item);
    }
    m_reached.open(m_args.folder / "reached.txt", std::ios::app);
    m_tick.setInterval(15);
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });
    m_tick.start();
    // What the program does while it ends is no step.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
      m_tick.stop();
      m_stepActive = false;
    });
    pthread_getcpuclockid(pthread_self(), &m_mainClock);
    m_lastTick = NowMs();
    m_lastTickCpu = MainCpuMs();
    m_watchdog = std::thread([this] { Watch(); });
  }
  ~Walker() override {
    m_stop = true;
    m_watchdog.join();
  }

  void Begin() {
    if (m_args.restartedAfter == "kill") {
      // The start-up removes what the killed session left, except FastEdit sessions kept by design.
      const auto left = LeftoverWorkingFiles(m_folders, true);
      if (!left.empty()) Fail(m_args.from, "leftover", "after a kill the next start left " + left.front());
    }
    // What the instances saved before this session began is in the files.
    if (m_args.restartedAfter == "kill") m_shared.AfterSessionEnded(true);
    m_shared.Save(m_args.folder / "instances.txt");
    if (const std::string lost = m_shared.Lost(); !lost.empty())
      Fail(m_args.from, "instances", "after the " + m_args.restartedAfter + " and restart " + lost);
    m_firstSample.Start();
    m_index = m_args.from;
    QTimer::singleShot(0, this, [this] { Next(); });
  }

  bool Failed() const { return m_failed; }
  bool Exited() const { return m_exited; }
  size_t Index() const { return m_index; }

 private:
  // ------------------------------------------------------------------ the loop
  void Next() {
    if (m_index >= m_args.steps.size()) {
      Finish();
      return;
    }
    RunStep(m_index);
    if (m_failed) return;
    if (!m_frame || !m_frame->isVisible()) {
      m_exited = true;
      std::printf("EXIT %zu\n", m_index);
      std::fflush(stdout);
      // exit, not quit: a quit is refused by any window that declines to close.
      QCoreApplication::exit(0);
      return;
    }
    ++m_index;
    QTimer::singleShot(0, this, [this] { Next(); });
  }

  // Closes the program as the user does, declining to save.
  void Finish() {
    m_rng.seed(0);
    m_final = true;
    m_stepActive = true;
    m_stepStart = NowMs();
    m_frame->UpdateCommandUI();
    if (QAction* stop = m_frame->Action(ID_STOP_FILE); stop && stop->isEnabled()) stop->trigger();
    Settle();
    if (QAction* exit = m_frame->Action(ID_APP_EXIT)) exit->trigger();
    Settle();
    m_stepActive = false;
    if (m_frame && m_frame->isVisible()) Fail(m_index, "exit", "Exit, declining every save, left the program open");
    m_exited = true;
    // exit, not quit: a quit is refused by any window that declines to close.
      QCoreApplication::exit(0);
  }

  enum class Kind { Command, ModelessDialog, Click, Drag, RightClick, UndoAll, LibraryRow, Kill, SecondInstance };

  void RunStep(size_t i) {
    m_rng.seed(m_args.steps[i]);
    m_step = i;
    m_what.clear();
    m_permitWrites = false;
    m_permitNew = false;
    m_windowSeen = false;
    m_progressSeen = false;
    m_command = 0;
    m_holdReported = false;
    m_previewWindow = nullptr;
    m_previewTicks = 0;
    m_runCancelled = false;
    m_acts.clear();
    const Visible before = SeeVisible();
    const Snapshot filesBefore = m_expected;
    const std::vector<std::string> openBefore = OpenPaths();

    std::vector<std::pair<int, Kind>> kinds = {{60, Kind::Command}};
    if (!ModelessDialogs().empty()) kinds.push_back({25, Kind::ModelessDialog});
    if (WaveView()) {
      kinds.push_back({6, Kind::Click});
      kinds.push_back({6, Kind::Drag});
      kinds.push_back({4, Kind::RightClick});
      kinds.push_back({4, Kind::UndoAll});
    }
    if (LibraryList()) kinds.push_back({6, Kind::LibraryRow});
    if (i > 0) kinds.push_back({1, Kind::Kill});
    if (i > 0) kinds.push_back({2, Kind::SecondInstance});
    int total = 0;
    for (const auto& k : kinds) total += k.first;
    int pick = Draw(total);
    Kind kind = kinds.back().second;
    for (const auto& k : kinds) {
      if (pick < k.first) {
        kind = k.second;
        break;
      }
      pick -= k.first;
    }

    m_firstSample.BeforeStep();
    m_stepActive = true;
    m_stepStart = NowMs();
    switch (kind) {
      case Kind::Command: DoCommand(); break;
      case Kind::ModelessDialog: DoModelessDialog(); break;
      case Kind::Click: DoClick(false); break;
      case Kind::Drag: DoClick(true); break;
      case Kind::RightClick: DoRightClick(); break;
      case Kind::UndoAll: DoUndoAll(); break;
      case Kind::LibraryRow: DoLibraryRow(); break;
      case Kind::Kill: DoKill(); break;
      case Kind::SecondInstance: DoSecondInstance(); break;
    }
    Settle();
    m_stepActive = false;
    if (m_killArmed) KillNow();
    std::printf("STEP %zu %s\n", i, m_what.c_str());
    std::fflush(stdout);
    if (m_holdReported) Fail(i, "hold", "the step held the window (10 s of work or 60 s of waiting) without a progress window");
    if (m_failed || !m_frame || !m_frame->isVisible()) return;
    CheckFiles(filesBefore);
    CheckTitles(kind == Kind::UndoAll);
    if (kind == Kind::UndoAll) CheckUndoneToOpened();
    m_undo.SeeDocuments(OpenDocuments());
    CheckInstances(kind == Kind::SecondInstance);
    if (const std::string lost = m_firstSample.AfterStep(); !lost.empty()) Fail(i, "first-sample", lost);
    if (kind == Kind::Command && m_command && !m_windowSeen) CheckSomethingChanged(before);
    if (OpenPaths().empty() && !openBefore.empty()) CheckNoLeftovers("after Close");
    SaveSnapshot(m_expected, m_args.folder / "snapshot.txt");
  }

  // Lets the step's windows be answered and its queued work run; returns once no modal window
  // remains up (a progress window is waited for).
  void Settle() {
    for (int round = 0; round < 5 || QApplication::activeModalWidget() || QApplication::activePopupWidget(); ++round) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (NowMs() - m_stepStart > kHangMs) {
        Fail(m_step, "hang", "a window stayed up: " + Describe(QApplication::activeModalWidget()));
        return;
      }
      if (!m_frame) return;
    }
    WaitIdle();
  }

  // The program's background work is over: no analysis computed or waiting, no long operation
  // holding the frame, no progress window. The next step then starts from the same state however
  // fast the machine is.
  bool BackgroundIdle() {
    if (!m_frame || m_frame->IsBusy()) return !m_frame;
    views::CAnalysisRunner& runner = views::CAnalysisRunner::Instance();
    if (runner.Busy()) return false;
    for (CVexorView* view : m_frame->findChildren<CVexorView*>())
      if (runner.Pending(&view->SourcePane) || runner.Pending(&view->DestPane)) return false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsProgressWindow(w)) return false;
    return true;
  }
  void WaitIdle() {
    const int64_t start = NowMs();
    while (m_frame && !BackgroundIdle() && NowMs() - start < kIdleWaitMs && !QApplication::activeModalWidget())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // ------------------------------------------------------------------ what a step does
  void DoCommand() {
    std::vector<QAction*> actions = EnabledCommands();
    if (actions.empty()) {
      m_what = "nothing enabled";
      return;
    }
    std::vector<int> weights;
    for (QAction* a : actions) weights.push_back(m_reachedSet.count("cmd " + std::to_string(a->data().toUInt())) ? 1 : kUnreachedWeight);
    Trigger(actions[DrawWeighted(weights)]);
  }

  void Trigger(QAction* action) {
    m_command = action->data().toUInt();
    m_what += "command " + std::to_string(m_command) + " \"" + Plain(action->text()).toStdString() + "\"";
    Reached("cmd " + std::to_string(m_command));
    std::printf("DOING %zu %s\n", m_step.load(), m_what.c_str());
    std::fflush(stdout);
    // A save writes without asking when the document has its name already.
    if (kWriters.count(m_command)) m_permitWrites = true;
    action->trigger();
  }

  void DoModelessDialog() {
    std::vector<QWidget*> dialogs = ModelessDialogs();
    QWidget* dialog = dialogs[Draw(static_cast<int>(dialogs.size()))];
    m_what = "in " + Describe(dialog) + ": ";
    Answer(dialog, true);
  }

  void DoClick(bool drag) {
    CVexorView* view = WaveView();
    const QRect r = view->rect();
    const QPoint a(1 + Draw(std::max(1, r.width() - 2)), 1 + Draw(std::max(1, r.height() - 2)));
    const QPoint b(1 + Draw(std::max(1, r.width() - 2)), a.y());
    if (!drag) {
      m_what = "click at " + std::to_string(a.x()) + "," + std::to_string(a.y());
      QTest::mouseClick(view, Qt::LeftButton, {}, a);
      return;
    }
    m_what = "drag " + std::to_string(a.x()) + "->" + std::to_string(b.x()) + " at y " + std::to_string(a.y());
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QTest::mouseMove(view, (a + b) / 2);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, {}, b);
  }

  void DoRightClick() {
    CVexorView* view = WaveView();
    const QRect r = view->rect();
    const QPoint a(1 + Draw(std::max(1, r.width() - 2)), 1 + Draw(std::max(1, r.height() - 2)));
    m_what = "right click at " + std::to_string(a.x()) + "," + std::to_string(a.y()) + ": ";
    QTest::mouseClick(view, Qt::RightButton, {}, a);
  }

  // Undo until there is nothing left to undo: the document is back as it was opened.
  void DoUndoAll() {
    m_what = "undo all";
    for (int n = 0; n < 60; ++n) {
      m_frame->UpdateCommandUI();
      QAction* undo = m_frame->Action(ID_EDIT_UNDO);
      if (!undo || !undo->isEnabled()) break;
      Reached("cmd " + std::to_string(ID_EDIT_UNDO));
      undo->trigger();
      Settle();
      if (!m_frame) return;
    }
  }

  void DoLibraryRow() {
    QAbstractItemView* list = LibraryList();
    const int rows = list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
    if (rows == 0) {
      m_what = "library: no row";
      return;
    }
    const int row = Draw(rows);
    m_what = "library: select row " + std::to_string(row);
    list->setCurrentIndex(list->model()->index(row, 0, list->rootIndex()));
    if (Draw(3) == 0) {
      m_what += ", right click: ";
      const QRect cell = list->visualRect(list->currentIndex());
      QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cell.center());
    }
  }

  // Kills the session part-way through a command, a save when one is enabled.
  void DoKill() {
    m_killArmed = true;
    m_killTicks = 1 + Draw(20);
    m_what = "kill after " + std::to_string(m_killTicks) + " ticks in ";
    std::vector<QAction*> actions = EnabledCommands();
    std::vector<QAction*> saves;
    for (QAction* a : actions)
      if (kWriters.count(a->data().toUInt())) saves.push_back(a);
    if (!saves.empty()) actions = saves;
    if (actions.empty()) return;
    Trigger(actions[Draw(static_cast<int>(actions.size()))]);
  }

  // Another program process on the same home adds to the library and changes a setting.
  void DoSecondInstance() {
    static const unsigned kLooks[] = {ID_VIEW_APPLOOK_WIN_2000,      ID_VIEW_APPLOOK_OFF_XP,
                                      ID_VIEW_APPLOOK_WIN_XP,        ID_VIEW_APPLOOK_OFF_2003,
                                      ID_VIEW_APPLOOK_VS_2005,       ID_VIEW_APPLOOK_VS_2008,
                                      ID_VIEW_APPLOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_WINDOWS_7};
    const unsigned look = kLooks[Draw(static_cast<int>(std::size(kLooks)))];
    const bool firstAddsToo = Draw(2) == 0;
    // The step answers its own windows.
    m_stepActive = false;
    const std::string problem = RunSecondInstanceStep(m_frame, m_folders, m_shared, look, firstAddsToo, m_step, &m_what);
    m_stepActive = true;
    m_shared.Save(m_args.folder / "instances.txt");
    if (!problem.empty()) Fail(m_step, "instances", problem);
  }

  [[noreturn]] void KillNow() {
    // What the killed step may have written is the user's: it was a save the user went through with.
    std::ofstream(m_args.folder / "killed.txt") << (m_permitWrites || m_permitNew ? "writes\n" : "none\n");
    std::printf("STEP %zu %s\nKILL %zu\n", m_step.load(), m_what.c_str(), m_step.load());
    std::fflush(stdout);
    ::kill(getpid(), SIGKILL);
    for (;;) pause();
  }

  // ------------------------------------------------------------------ answering windows
  void Tick() {
    m_lastTick = NowMs();
    m_lastTickCpu = MainCpuMs();
    bool progress = m_frame && m_frame->IsBusy();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsProgressWindow(w)) progress = true;
    m_progressShown = progress;
    if (progress && m_stepActive) m_progressSeen = true;
    if (!m_stepActive) return;
    if (m_killArmed && --m_killTicks <= 0) KillNow();
    // A preview plays until stopped: it is stopped after a while. A run ends by itself and is let
    // end, so that its result does not hang on the machine's speed; only one that goes on and on is
    // cancelled.
    if (m_previewWindow && ++m_previewTicks % kPreviewTicks == 0) QTimer::singleShot(0, this, [this] { StopPreview(); });
    if (g_Busy && !m_previewWindow && !m_runCancelled && NowMs() - m_stepStart > kRunLimitMs) {
      m_runCancelled = true;
      m_what += " (cancelled)";
      g_Abort = 1;
    }
    if (NowMs() - m_stepStart > kHangMs) Fail(m_step, "hang", "the step did not end: " + m_what);
    // The answer runs from a timer of its own: a window it opens runs a nested event loop in which
    // this timer must go on turning (a timer is never re-entered while its own slot runs).
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      if (m_busy.count(menu)) return;
      m_busy.insert(menu);
      QTimer::singleShot(0, this, [this, raw = menu, menu = QPointer<QMenu>(menu)] {
        if (menu) AnswerMenu(menu);
        m_busy.erase(raw);
      });
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || IsProgressWindow(modal) || m_busy.count(modal)) return;
    m_windowSeen = true;
    m_busy.insert(modal);
    QTimer::singleShot(0, this, [this, raw = modal, modal = QPointer<QWidget>(modal)] {
      if (modal) Answer(modal, false);
      m_busy.erase(raw);
    });
  }

  void AnswerMenu(QMenu* menu) {
    m_windowSeen = true;
    std::vector<QAction*> choices;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isEnabled() && !a->menu() && !IsNotWalked(a->data().toUInt()))
        choices.push_back(a);
    std::vector<int> weights;
    for (QAction* a : choices) weights.push_back(m_reachedSet.count("cmd " + std::to_string(a->data().toUInt())) ? 1 : kUnreachedWeight);
    weights.push_back(1);
    const int pick = DrawWeighted(weights);
    if (pick == static_cast<int>(choices.size())) {
      m_what += "menu closed";
      m_busy.erase(menu);
      menu->close();
      return;
    }
    QAction* chosen = choices[pick];
    const unsigned id = chosen->data().toUInt();
    if (resources::FindCommand(id)) {
      m_command = id;
      Reached("cmd " + std::to_string(id));
    }
    m_what += "menu \"" + Plain(chosen->text()).toStdString() + "\"";
    QPointer<QMenu> guard(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    m_busy.erase(menu);
  }

  // Acts on a window once: a message box or file dialog answered, a dialog's controls set and one
  // of its buttons pressed.
  void Answer(QWidget* window, bool modeless) {
    QPointer<QWidget> guard(window);
    const int acts = ++m_acts[window];
    m_busy.insert(window);
    if (!m_what.empty() && m_what.back() != ' ') m_what += "; ";
    if (auto* files = qobject_cast<QFileDialog*>(window))
      AnswerFileDialog(files);
    else if (auto* box = qobject_cast<QMessageBox*>(window))
      PressOneOf(box, SortedButtons(box), acts);
    else if (qobject_cast<QDialog*>(window) || modeless)
      AnswerDialog(window, acts);
    else {
      m_what += "closed " + Describe(window);
      window->close();
    }
    m_busy.erase(window);
  }

  void AnswerFileDialog(QFileDialog* dialog) {
    const std::string kind = dialog->acceptMode() == QFileDialog::AcceptSave ? "save" : "open";
    if (dialog->fileMode() == QFileDialog::Directory) {
      m_what += "folder dialog: " + m_folders.user.string();
      dialog->setDirectory(QString::fromStdString(m_folders.documents.string()));
      dialog->selectFile(QString::fromStdString(m_folders.documents.string()));
      Record("QFileDialog", "Choose folder");
      static_cast<QDialog*>(dialog)->accept();
      return;
    }
    if (m_final || Draw(6) == 0) {
      m_what += kind + " dialog: Cancel";
      Record("QFileDialog", "Cancel");
      dialog->reject();
      return;
    }
    std::string path;
    const std::vector<std::string> audio = AudioFiles();
    if (kind == "save" && (Draw(2) == 0 || audio.empty())) {
      path = (m_folders.user / ("walk " + std::to_string(m_step) + ".wav")).string();
    } else if (!audio.empty()) {
      path = audio[Draw(static_cast<int>(audio.size()))];
    }
    m_what += kind + " dialog: " + fs::path(path).filename().string();
    if (kind == "save") m_permitWrites = true;
    Record("QFileDialog", kind == "save" ? "Save" : "Open");
    dialog->setDirectory(QString::fromStdString(fs::path(path).parent_path().string()));
    // The name is typed as the user types it: selectFile leaves the name field alone while it has
    // the focus, which it has in a dialog on screen.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
      name->setText(QString::fromStdString(fs::path(path).filename().string()));
    else
      dialog->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();
  }

  static std::vector<QAbstractButton*> SortedButtons(QMessageBox* box) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : box->buttons())
      if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
    std::sort(buttons.begin(), buttons.end(),
              [box](QAbstractButton* a, QAbstractButton* b) { return box->standardButton(a) < box->standardButton(b); });
    return buttons;
  }

  void AnswerDialog(QWidget* dialog, int acts) {
    std::vector<QAbstractButton*> buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->isVisible() && b->isEnabled() && !Plain(b->text()).isEmpty() && b->window() == dialog)
        buttons.push_back(b);
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](QAbstractButton* a, QAbstractButton* b) { return Plain(a->text()) < Plain(b->text()); });
    if (!m_final && acts <= kActsPerWindow) SetControls(dialog);
    if (buttons.empty()) {
      m_what += "closed " + Describe(dialog);
      Record(ClassName(dialog), "Close window");
      dialog->close();
      return;
    }
    PressOneOf(dialog, buttons, acts);
  }

  // Presses a button drawn from the seed; a window acted on often, or any window while the walk
  // ends, gets its way out (Cancel, Close, No) instead.
  void PressOneOf(QWidget* window, const std::vector<QAbstractButton*>& buttons, int acts) {
    if (buttons.empty()) {
      window->close();
      return;
    }
    std::vector<int> weights;
    for (QAbstractButton* b : buttons)
      weights.push_back(m_reachedSet.count("button " + ClassName(window) + "|" + Plain(b->text()).toStdString()) ? 1 : kUnreachedWeight);
    QAbstractButton* chosen = buttons[DrawWeighted(weights)];
    if (m_final || acts > kActsPerWindow) {
      if (QAbstractButton* way = WayOut(buttons)) {
        chosen = way;
      } else if (acts > kActsPerWindow + 2) {
        m_what += "closed " + Describe(window);
        window->close();
        return;
      }
    }
    const QString text = Plain(chosen->text());
    m_what += Describe(window) + " [" + text.toStdString() + "]";
    Record(ClassName(window), text.toStdString());
    // A run the user starts may make new files; a file the user has is replaced only after a
    // question answered or a save.
    if (Confirms(text)) (qobject_cast<QMessageBox*>(window) || Replaces(text) ? m_permitWrites : m_permitNew) = true;
    if (text.compare("Preview", Qt::CaseInsensitive) == 0) m_previewWindow = window;
    QPointer<QAbstractButton> guard(chosen);
    bool clicked = false;
    const auto seen = connect(chosen, &QAbstractButton::clicked, this, [&clicked] { clicked = true; });
    QTest::mouseClick(chosen, Qt::LeftButton);
    // The test library can lose the very first press a process sends to a window.
    if (guard && !clicked && chosen->isVisible()) QTest::mouseClick(chosen, Qt::LeftButton);
    if (guard) disconnect(seen);
  }

  static QAbstractButton* WayOut(const std::vector<QAbstractButton*>& buttons) {
    static const QStringList ways = {"No", "Don't Save", "Discard", "Cancel", "Close", "OK"};
    for (const QString& way : ways)
      for (QAbstractButton* b : buttons)
        if (Plain(b->text()).compare(way, Qt::CaseInsensitive) == 0) return b;
    return nullptr;
  }

  // A preview plays until the user stops it: the walker listens a moment, then presses the dialog's
  // way out, which stops a run without closing the dialog.
  void StopPreview() {
    if (!m_previewWindow) return;
    std::vector<QAbstractButton*> buttons;
    for (QPushButton* b : m_previewWindow->findChildren<QPushButton*>())
      if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
    m_what += " (preview stopped)";
    if (QAbstractButton* way = WayOut(buttons))
      QTest::mouseClick(way, Qt::LeftButton);
    else
      g_Abort = 1;
  }

  // Sets some of a window's controls to values drawn from each one's own range.
  void SetControls(QWidget* dialog) {
    auto inRange = [this](double lo, double hi) {
      // Low values more often: a long silence or a huge block is a slow step, not a finding.
      const double u = Draw(1000) / 1000.0;
      return lo + (hi - lo) * u * u * u * u;
    };
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
      if (!w->isVisible() || !w->isEnabled() || w->window() != dialog) continue;
      if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        if (Draw(4) == 0) spin->setValue(static_cast<int>(inRange(spin->minimum(), spin->maximum())));
      } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        if (Draw(4) == 0) dspin->setValue(inRange(dspin->minimum(), dspin->maximum()));
      } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        if (Draw(4) == 0) slider->setValue(slider->minimum() + Draw(slider->maximum() - slider->minimum() + 1));
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (Draw(4) == 0 && combo->count() > 0) combo->setCurrentIndex(Draw(combo->count()));
      } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (Draw(5) == 0) check->click();
      }
    }
  }

  // ------------------------------------------------------------------ the checks
  // 1. No file of the user's changes, appears or goes unless the step saved or ran what the user
  //    confirmed; the files beside the audio and the read-only folder never.
  void CheckFiles(const Snapshot& before) {
    const Snapshot now = TakeSnapshot(m_folders);
    std::vector<std::string> changed;
    for (const auto& [path, state] : now) {
      auto it = before.find(path);
      if (it == before.end() || !(it->second == state)) changed.push_back(path);
    }
    for (const auto& [path, state] : before)
      if (!now.count(path)) changed.push_back(path);
    for (const std::string& path : changed) {
      if (Untouchable(m_folders, path))
        return Fail(m_step, "files", "a file no step may touch changed, appeared or went: " + path);
      const bool fresh = before.find(path) == before.end();
      if (!m_permitWrites && !(fresh && (m_permitNew || ConvertedForOpening(path))))
        return Fail(m_step, "files", "the step " + std::string(fresh ? "made the file " : "changed the user's file ") +
                                         path + " without the user saving or confirming");
    }
    if (!changed.empty()) m_saved.insert(changed.begin(), changed.end());
    m_expected = now;
  }

  // Opening a compressed file or a video, or extracting the sound of a file the user chose, makes a
  // new wave file beside it (a numbered name when that one is taken), which is then open.
  bool ConvertedForOpening(const std::string& path) {
    const fs::path wave(path);
    if (wave.extension() != ".wav") return false;
    const std::vector<std::string> open = OpenPaths();
    if (std::find(open.begin(), open.end(), path) == open.end()) return false;
    for (const auto& [source, state] : m_expected) {
      const fs::path p(source);
      if (p.parent_path() == wave.parent_path() && p != wave && state.md5 != "<folder>" &&
          wave.stem().string().rfind(p.stem().string(), 0) == 0)
        return true;
    }
    return false;
  }

  // 2. The title's "*" stands exactly while the document differs from its file; after undoing back
  //    to the opened state there is none.
  void CheckTitles(bool undoneAll) {
    m_frame->UpdateCommandUI();
    for (app::CChildFrame* child : m_frame->Children()) {
      ui::CDocument* doc = child->GetActiveDocument();
      if (!doc) continue;
      // "[*]" is where the title shows the mark; a "*" elsewhere is the mark drawn by hand.
      const QString title = child->windowTitle();
      const bool star = child->isWindowModified() || QString(title).remove("[*]").contains('*');
      if (star != doc->IsModified())
        return Fail(m_step, "title", "the title \"" + title.toStdString() + "\" of " + doc->GetPathName() +
                                         (star ? " shows changes the document does not have"
                                               : " hides the document's changes"));
      if (undoneAll && child == m_frame->ActiveChild() && !m_saved.count(doc->GetPathName()) && star)
        return Fail(m_step, "undo", "after undoing every edit the title still shows changes: " + doc->GetPathName());
    }
  }

  // 2. Undoing every edit of a document the walk has not saved gives back the samples it opened.
  void CheckUndoneToOpened() {
    app::CChildFrame* child = m_frame->ActiveChild();
    ui::CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (!doc || doc->IsModified() || m_saved.count(doc->GetPathName())) return;
    // Writing the samples may ask or tell something: the step's answers take it.
    m_stepActive = true;
    const std::string problem = m_undo.AfterUndoAll(doc);
    m_stepActive = false;
    if (!problem.empty()) Fail(m_step, "undo", problem);
  }

  // 4. The library and the settings keep every change either instance made.
  void CheckInstances(bool secondInstanceStep) {
    m_shared.AfterFirstInstanceStep(m_command, m_frame);
    m_shared.Save(m_args.folder / "instances.txt");
    if (!secondInstanceStep) return;
    if (const std::string lost = m_shared.Lost(); !lost.empty()) Fail(m_step, "instances", lost);
  }

  // 3. No working, temporary or session file is left once every document is closed.
  void CheckNoLeftovers(const std::string& when) {
    const auto left = LeftoverWorkingFiles(m_folders, true);
    if (!left.empty()) Fail(m_step, "leftover", when + " a working file was left: " + left.front());
  }

  // 6. An enabled command changes something a user can see.
  struct Visible {
    std::string windows, states, status;
    QByteArray picture;
    Snapshot files;
    bool operator==(const Visible&) const = default;
  };
  Visible SeeVisible() {
    Visible v;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) v.windows += Describe(w) + "|";
    if (m_frame) {
      m_frame->UpdateCommandUI();
      for (const resources::Command& c : resources::Commands()) {
        QAction* a = m_frame->Action(c.id);
        v.states += a->isChecked() ? '1' : '0';
        v.states += a->isEnabled() ? '1' : '0';
      }
      for (app::CChildFrame* child : m_frame->Children()) v.windows += child->windowTitle().toStdString() + "|";
      v.status = m_frame->MessageText();
      const QImage picture = m_frame->grab().toImage();
      v.picture = QCryptographicHash::hash(
          QByteArray::fromRawData(reinterpret_cast<const char*>(picture.constBits()),
                                  static_cast<qsizetype>(picture.sizeInBytes())),
          QCryptographicHash::Md5);
    }
    v.files = m_expected;
    return v;
  }
  void CheckSomethingChanged(const Visible& before) {
    if (kMayDoNothing.count(m_command) || m_progressSeen) return;
    // A command that opens a window raises it when it is open already.
    const resources::Command* command = resources::FindCommand(m_command);
    if (command && command->opens != resources::Opens::Handler && !before.windows.empty() &&
        !ModelessDialogs().empty())
      return;
    // What a command computes in the background shows when it is done; a command that changes
    // something shows it long before this bound, so the wait ends on the change, never on a clock.
    const int64_t start = NowMs();
    while (m_frame && SeeVisible() == before && NowMs() - start < kEffectWaitMs)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!m_frame || !(SeeVisible() == before)) return;
    Fail(m_step, "noop", "the enabled command " + std::to_string(m_command) + " \"" +
                             resources::CommandMenuText(m_command) + "\" changed nothing a user can see");
  }

  // ------------------------------------------------------------------ what the user can reach
  std::vector<QAction*> EnabledCommands() {
    std::vector<QAction*> actions;
    m_frame->UpdateCommandUI();
    for (const resources::Command& c : resources::Commands()) {
      if (IsNotWalked(c.id) || ((c.ways & resources::kLibrary) && !(c.ways & ~resources::kLibrary))) continue;
      // Placeholders no menu, toolbar or key reaches.
      if (c.ways == 0 && !*c.keys) continue;
      QAction* a = m_frame->Action(c.id);
      if (a && a->isEnabled()) actions.push_back(a);
    }
    // The music library window's own menus, with their states as they open.
    // (The frame's children come in the order they were made; the application's list of widgets has
    // no order, and a walk must draw from the same list every time.)
    for (QMenu* menu : m_frame->findChildren<QMenu*>()) {
      if (!menu->objectName().startsWith("Menu") || !menu->parentWidget() ||
          !menu->parentWidget()->isVisible() || menu->parentWidget()->window() != m_frame)
        continue;
      const QString name = menu->objectName();
      if (name != QString("Menu%1").arg(IDR_LIBRARYTYPE)) continue;
      Q_EMIT menu->aboutToShow();
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isEnabled() && !IsNotWalked(a->data().toUInt())) actions.push_back(a);
    }
    // Open is how every document state begins: more often while nothing is open.
    if (QAction* open = m_frame->Action(ID_FILE_OPEN); open && open->isEnabled())
      for (int n = 0; n < (m_frame->Children().empty() ? 12 : 3); ++n) actions.push_back(open);
    return actions;
  }

  // In the order they were first seen: the application's list of windows has no order of its own.
  std::vector<QWidget*> ModelessDialogs() {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != m_frame && w->isVisible() && qobject_cast<QDialog*>(w) && !w->isModal() && !IsProgressWindow(w) &&
          !qobject_cast<QMenu*>(w))
        found.push_back(w);
    std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return Describe(a) < Describe(b); });
    for (QWidget* w : found)
      if (!m_seen.count(w)) {
        m_seen[w] = ++m_seenCount;
        connect(w, &QObject::destroyed, this, [this, w] { m_seen.erase(w); });
      }
    std::sort(found.begin(), found.end(), [this](QWidget* a, QWidget* b) { return m_seen[a] < m_seen[b]; });
    return found;
  }

  CVexorView* WaveView() {
    CVexorView* view = CVexorView::GetActiveWaveView();
    return view && view->isVisible() ? view : nullptr;
  }

  QAbstractItemView* LibraryList() {
    if (!m_frame) return nullptr;
    for (QAbstractItemView* v : m_frame->findChildren<QAbstractItemView*>())
      if (v->isVisible() && v->inherits("libgui::CRightView")) return v;
    return nullptr;
  }

  std::vector<ui::CDocument*> OpenDocuments() {
    std::vector<ui::CDocument*> docs;
    if (!m_frame) return docs;
    for (app::CChildFrame* child : m_frame->Children())
      if (ui::CDocument* doc = child->GetActiveDocument()) docs.push_back(doc);
    return docs;
  }

  std::vector<std::string> OpenPaths() {
    std::vector<std::string> paths;
    if (!m_frame) return paths;
    for (app::CChildFrame* child : m_frame->Children())
      if (ui::CDocument* doc = child->GetActiveDocument()) paths.push_back(doc->GetPathName());
    return paths;
  }

  std::vector<std::string> AudioFiles() {
    std::vector<std::string> files;
    for (const auto& [path, state] : m_expected) {
      const std::string ext = fs::path(path).extension().string();
      if (state.md5 != "<folder>" && ext != ".txt" && ext != ".jpg" && ext != ".ses") files.push_back(path);
    }
    return files;
  }

  // ------------------------------------------------------------------ helpers
  int Draw(int n) { return n <= 1 ? 0 : static_cast<int>(m_rng() % static_cast<uint64_t>(n)); }
  // An index drawn with the given weights.
  int DrawWeighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    int pick = Draw(total);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (pick < weights[i]) return static_cast<int>(i);
      pick -= weights[i];
    }
    return 0;
  }
  void Reached(const std::string& item) {
    m_reached << item << "\n" << std::flush;
    m_reachedSet.insert(item);
  }

  static std::string ClassName(QWidget* w) { return w->metaObject()->className(); }
  static std::string Describe(QWidget* w) {
    if (!w) return "<none>";
    return ClassName(w) + " \"" + w->windowTitle().toStdString() + "\"";
  }
  void Record(const std::string& window, const std::string& button) { Reached("button " + window + "|" + button); }

  void Fail(size_t step, const std::string& check, const std::string& message) {
    if (m_failed) return;
    m_failed = true;
    std::printf("FAIL %zu %s %s\n", step, check.c_str(), message.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
  }

  // The time the program's main thread has worked.
  int64_t MainCpuMs() const {
    timespec t{};
    clock_gettime(m_mainClock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  // Sees whether the window is held: the event loop must turn (any nested loop counts) unless a
  // progress window shows.
  void Watch() {
    while (!m_stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int64_t held = NowMs() - m_lastTick;
      const int64_t worked = MainCpuMs() - m_lastTickCpu;
      if (m_stepActive && (worked > kHoldLimitMs || held > kHoldWallLimitMs) && !m_progressShown)
        m_holdReported = true;
      if (held > kHangMs) {
        std::printf("FAIL %zu hang the window did not come back for %lld s\n", m_step.load(),
                    static_cast<long long>(held / 1000));
        std::fflush(stdout);
        _exit(1);
      }
    }
  }

  SessionArgs m_args;
  Folders m_folders;
  QPointer<app::CMainFrame> m_frame;
  Snapshot m_expected;
  std::set<std::string> m_saved;  // files the walk saved: their opened state is gone
  std::ofstream m_reached;
  std::set<std::string> m_reachedSet;  // what this walk reached so far, every session's
  QTimer m_tick;
  std::mt19937_64 m_rng;
  size_t m_index = 0;
  std::atomic<size_t> m_step{0};
  std::string m_what;
  unsigned m_command = 0;
  bool m_permitWrites = false, m_permitNew = false, m_windowSeen = false, m_final = false;
  bool m_failed = false, m_exited = false;
  bool m_killArmed = false;
  QPointer<QWidget> m_previewWindow;
  int m_previewTicks = 0;
  bool m_runCancelled = false;
  int m_killTicks = 0;
  std::map<QWidget*, int> m_acts;
  std::map<QWidget*, uint64_t> m_seen;  // modeless windows by the order the walk first saw them
  uint64_t m_seenCount = 0;
  std::set<QWidget*> m_busy;
  std::atomic<bool> m_stepActive{false}, m_progressShown{false}, m_progressSeen{false}, m_holdReported{false}, m_stop{false};
  std::atomic<int64_t> m_lastTick{0}, m_lastTickCpu{0}, m_stepStart{0};
  clockid_t m_mainClock = CLOCK_THREAD_CPUTIME_ID;
  std::thread m_watchdog;
  UndoCheck m_undo{m_args.folder / "scratch"};
  SharedState m_shared = SharedState::Load(m_args.folder / "instances.txt");
  FirstSampleCheck m_firstSample;
};

int RunSession(const SessionArgs& args) {
  const Folders f(args.folder);
  setenv("HOME", f.home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
  setenv("XDG_CACHE_HOME", f.cache.c_str(), 1);
  setenv("XDG_DATA_HOME", f.data.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", f.documents.c_str(), 1);
  setenv("XDG_MUSIC_DIR", f.user.c_str(), 1);
  setenv("TMPDIR", f.temp.c_str(), 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const fs::path expectedFile = args.folder / "snapshot.txt";
  if (!fs::exists(expectedFile)) {
    MakeUserFiles(f);
    SaveSnapshot(TakeSnapshot(f), expectedFile);
  } else {
    // What changed while no session ran (a killed session's last step) must be what it may write.
    const Snapshot expected = LoadSnapshot(expectedFile);
    const Snapshot now = TakeSnapshot(f);
    std::string mayWrite;
    std::ifstream(args.folder / "killed.txt") >> mayWrite;
    for (const auto& [path, state] : now) {
      auto it = expected.find(path);
      const bool same = it != expected.end() && it->second == state;
      if (!same && (Untouchable(f, path) || mayWrite != "writes")) {
        std::printf("FAIL %zu files the killed step changed %s\n", args.from, path.c_str());
        return 1;
      }
    }
    SaveSnapshot(now, expectedFile);
    fs::remove(args.folder / "killed.txt");
  }

  std::unique_ptr<Walker> walker;
  char name[] = "vexor";
  char* argv[] = {name, nullptr};
  int argc = 1;
  app::RunVexor(argc, argv, [&](app::CVexorApp& vexor) {
    walker = std::make_unique<Walker>(args, vexor);
    walker->Begin();
  });
  if (!walker) {
    std::printf("FAIL %zu start the program did not start\n", args.from);
    return 1;
  }
  const size_t at = walker->Index();
  const bool exited = walker->Exited();
  walker.reset();
  // At its exit the program saved its library: nothing either instance added is lost.
  SharedState shared = SharedState::Load(args.folder / "instances.txt");
  shared.AfterSessionEnded(false);
  shared.Save(args.folder / "instances.txt");
  if (const std::string lost = shared.Lost(); !lost.empty()) {
    std::printf("FAIL %zu instances after exit %s\n", at, lost.c_str());
    return 1;
  }
  // After exit nothing is left but what a FastEdit document keeps.
  const auto left = LeftoverWorkingFiles(f, true);
  if (!left.empty()) {
    std::printf("FAIL %zu leftover after exit a working file was left: %s\n", at, left.front().c_str());
    return 1;
  }
  if (exited && at < args.steps.size()) return 0;  // EXIT was printed: the walk goes on in a new session
  std::printf("DONE\n");
  return 0;
}

}  // namespace walk
