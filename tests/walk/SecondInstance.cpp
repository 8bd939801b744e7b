// Check 4 of the walk and its step "a second instance on the same profile": another program process
// on the same home adds a file to the music library and changes the application look, then exits,
// while the first instance may be adding a file of its own and saving its library at that moment.
// The library file must then hold every track either instance added, and the settings file the last
// look either instance chose.
//
// When both add, their saves overlap as closely as two processes' saves can, sequenced by the
// program's own events rather than by timing: the second instance stops just before its save
// replaces the library file (it has read the file and written its own version, and holds whatever
// lock the program takes), the first instance starts its own save then, and the second goes on once
// the first has saved or waits for it. A save that neither waits for the other nor merges what
// the other wrote loses one instance's track.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "Checks.h"
#include "Walk.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/program/VexorMain.h"
#include "library/LibraryDocument.h"
#include "library/LibraryPlaylists.h"
#include "library/TuneDatabase.h"
#include "library/TuneDatabaseFile.h"
#include "library/gui/LibraryWindow.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"

namespace walk {
namespace fs = std::filesystem;

namespace {
// The library file whose next replacement the second instance holds ("" while none).
std::string g_holdSaveOf;

// Whether the rename onto `to` replaces the library file the second instance was told to hold.
bool IsHeldSave(const char* to) {
  if (g_holdSaveOf.empty() || !to) return false;
  const fs::path target(to), held(g_holdSaveOf);
  std::error_code ec;
  return target.filename() == held.filename() &&
         fs::equivalent(target.has_parent_path() ? target.parent_path() : fs::path("."), held.parent_path(), ec);
}

// Whether a thread of this process waits for a file lock (flock) another process holds: the
// kernel lists each waiter in /proc/locks with "->".
bool WaitingForFileLock() {
  std::ifstream locks("/proc/locks");
  const std::string pid = std::to_string(getpid());
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, access, owner;
    fields >> number >> arrow >> kind >> advisory >> access >> owner;
    if (arrow == "->" && kind == "FLOCK" && owner == pid) return true;
  }
  return false;
}
}  // namespace
}  // namespace walk

// Every rename of the walker's processes passes here (the program's libraries are linked into
// the walker). In the second instance told to hold its library save, the rename that replaces the
// library file says "HELD" and waits for a byte (or the end) on standard input first.
extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const Rename next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (walk::IsHeldSave(to)) {
    walk::g_holdSaveOf.clear();
    std::printf("HELD\n");
    std::fflush(stdout);
    char go = 0;
    while (::read(0, &go, 1) < 0 && errno == EINTR) {
    }
  }
  return next(from, to);
}

namespace walk {
namespace {

constexpr const char* kLookSection = "Workspace";
constexpr const char* kLookEntry = "ApplicationLook";
// Longest the second instance may take from its start to its exit.
constexpr int64_t kSecondInstanceLimitMs = 120000;

// Runs the event loop until `done` or `limitMs` passed; false on the time limit.
bool PumpUntil(const std::function<bool()>& done, int64_t limitMs) {
  const int64_t end = NowMs() + limitMs;
  while (!done()) {
    if (NowMs() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A closed window goes by deleteLater, which processEvents alone never carries out.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

std::string TrackPath(const TuneRecord& record) { return (fs::path(record.Path) / record.FileName).string(); }

// The library's track list of the window that shows it (none when the library window is closed).
libgui::CRightView* LibraryView(app::CMainFrame* frame) {
  return frame ? frame->findChild<libgui::CRightView*>() : nullptr;
}

// Makes the library window the active child, as a click on it does: its menu is the one the user sees.
void ActivateLibraryWindow(app::CMainFrame* frame) {
  for (QWidget* w = LibraryView(frame); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
      sub->mdiArea()->setActiveSubWindow(sub);
      return;
    }
}

// The action a user takes for `id`: the library window's own menu entry while that window is up,
// else the main window's.
QAction* UserAction(app::CMainFrame* frame, unsigned id) {
  for (QMenu* menu : frame->findChildren<QMenu*>()) {
    if (menu->objectName() != QString("Menu%1").arg(IDR_LIBRARYTYPE)) continue;
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions())
      if (a->data().toUInt() == id && a->isEnabled()) return a;
  }
  frame->UpdateCommandUI();
  QAction* action = frame->Action(id);
  return action && action->isEnabled() ? action : nullptr;
}

// Answers the windows a scripted part of a step meets: the music-file dialog with the file to add,
// a question with its way out (the empty library's welcome question: No), any other window closed.
class ScriptedAnswers : public QObject {
 public:
  ScriptedAnswers() {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, [this] { Answer(); });
    m_timer.start();
  }
  std::string file;        // what the next open-file dialog chooses
  std::string said;        // what was answered, for the step's description

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_answering) return;
    m_answering = true;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (file.empty() || dialog->acceptMode() != QFileDialog::AcceptOpen) {
        said += "file dialog: Cancel; ";
        dialog->reject();
      } else {
        said += "file dialog: " + fs::path(file).filename().string() + "; ";
        dialog->setDirectory(QString::fromStdString(fs::path(file).parent_path().string()));
        if (!TypeFileName(dialog, fs::path(file).filename().string())) dialog->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(dialog)->accept();
        file.clear();
      }
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      AnswerBox(box, {"No", "Don't Save", "Cancel", "Close", "OK"}, 40, &said);
    } else {
      said += "closed " + modal->windowTitle().toStdString() + "; ";
      modal->close();
    }
    m_answering = false;
  }
  QTimer m_timer;
  bool m_answering = false;
};

// Opens the library window when needed and adds `file` through the library's Add File command;
// "" or why it could not.
std::string AddToLibrary(app::CMainFrame* frame, ScriptedAnswers& answers, const std::string& file) {
  if (!LibraryView(frame)) {
    QAction* open = UserAction(frame, ID_VIEW_VXTUNELIBRARY);
    if (!open) return "the command Tune Library is not enabled";
    open->trigger();
    if (!PumpUntil([&] { return LibraryView(frame) && !QApplication::activeModalWidget(); }, 30000))
      return "the library window did not open";
  }
  ActivateLibraryWindow(frame);
  QAction* add = UserAction(frame, ID_FILE_ADDFILETOLIBRARY);
  if (!add) return "the command Add File to Library is not enabled";
  answers.file = file;
  add->trigger();
  PumpUntil([] { return !QApplication::activeModalWidget(); }, 30000);
  libgui::CRightView* list = LibraryView(frame);
  if (!list) return "the library window went";
  for (const TuneRecord& r : list->Database().Library)
    if (TrackPath(r) == file) return {};
  return "the library window does not list " + file + " after Add File";
}

// The ledger's key of a playlist; a track's is its file's full path.
constexpr const char* kPlaylistKey = "playlist ";
bool IsTrack(const std::string& key) { return key.rfind(kPlaylistKey, 0) != 0; }

// The library window's commands that add, rename or remove tracks or playlists once the user goes
// through with them: a removal seen in another step is no user's. Track Properties is one of them:
// its Browse points the track at another file, and the track of the file it had goes.
const std::set<unsigned> kLibraryChanges = {
    ID_FILE_ADDFILETOLIBRARY,         ID_FILE_ADDFOLDERTOLIBRARY,     ID_LIBRARY_IMPORTPLAYLIST,
    ID_LIBRARY_IMPORTPLAYLIST2,       ID_LIBRARY_NEWPLAYLIST,         ID_LIBRARY_NEWEMPTYPLAYLIST,
    ID_LIBRARY_PLAYLISTFROMSELECTION, ID_PLAYLIST_CREATEFROMSELECTED, ID_LEFTMENU_CREATENEWPLAYLIST,
    ID_LEFTMENU_RENAMETHISPLAYLIST,   ID_LEFTMENU_DELETETHISPLAYLIST, ID_LIBRARY_REMOVETRACK,
    ID_PLAYLIST_REMOVETRACKS,         ID_LIBRARY_ADDFILESTOPLAYLIST,  ID_LIBRARY_CHECKTRACKS,
    ID_LIBRARY_TRACKPROPERTIES,       ID_PLAYLIST_PROPERTIES,
};

std::string ProfileValue(const std::string& section, const std::string& entry) {
  std::ifstream in(platform::GetProfileFile(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::IniFile ini;
  ini.Parse(platform::ToUtf8FromLegacy(text));
  return ini.GetRaw(section, entry).value_or("");
}

}  // namespace

// ------------------------------------------------------------------ the expectations

std::string LibraryFileStamp(const std::string& database) {
  struct stat st{};
  if (database.empty() || stat(database.c_str(), &st) != 0) return {};
  return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
}

SharedState SharedState::Load(const fs::path& file) {
  SharedState state;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    std::string rest;
    std::getline(fields >> std::ws, rest);
    if (kind == "saved") state.saved.insert(rest);
    if (kind == "pending") state.pending.insert(rest);
    if (kind == "gone") state.gone.insert(rest);
    if (kind == "pending-gone") state.pendingGone.insert(rest);
    if (kind == "database") state.database = rest;
    if (kind == "look") state.look = rest;
  }
  // What the sessions before left in the file: a save of this session's replaces it.
  state.fileStamp = LibraryFileStamp(state.database);
  return state;
}

void SharedState::Save(const fs::path& file) const {
  std::ofstream out(file.string() + ".new");
  if (!database.empty()) out << "database " << database << "\n";
  if (!look.empty()) out << "look " << look << "\n";
  for (const std::string& t : saved) out << "saved " << t << "\n";
  for (const std::string& t : pending) out << "pending " << t << "\n";
  for (const std::string& t : gone) out << "gone " << t << "\n";
  for (const std::string& t : pendingGone) out << "pending-gone " << t << "\n";
  out.close();
  fs::rename(file.string() + ".new", file);
}

std::string SharedState::Lost() const {
  std::string lost;
  if (!database.empty() && (!saved.empty() || !gone.empty())) {
    library::TuneDatabaseReadResult read = library::ReadTuneDatabaseFile(database);
    std::set<std::string> onDisk;
    for (const TuneRecord& r : read.Contents.Library) onDisk.insert(TrackPath(r));
    for (const std::string& name : library::PlaylistNames(fs::path(database).parent_path().string()))
      onDisk.insert(kPlaylistKey + name);
    for (const std::string& t : saved)
      if (!onDisk.count(t)) lost += "the library " + database + " lost the " + (IsTrack(t) ? "track " : "") + t + "; ";
    for (const std::string& t : gone)
      if (onDisk.count(t))
        lost += "the library " + database + " holds the " + (IsTrack(t) ? "track " : "") + t + " the user removed; ";
  }
  if (!look.empty()) {
    const std::string now = ProfileValue(kLookSection, kLookEntry);
    if (now != look)
      lost += "the settings file holds the look " + (now.empty() ? std::string("<none>") : now) + ", not " + look +
              " chosen last; ";
  }
  return lost;
}

bool SharedState::AfterFirstInstanceStep(unsigned command, app::CMainFrame* frame) {
  // The user chose another library folder: its file starts the ledger again.
  const std::string now = library::LibraryDatabasePath(GetGlobals().TuneDBPath);
  if (!database.empty() && now != database) {
    saved.clear();
    pending.clear();
    gone.clear();
    pendingGone.clear();
    shown.reset();
    fileStamp.clear();
  }
  database = now;
  // This instance replaced the library file in the step: whatever it had changed is kept from now
  // on. Add Folder to Library saves as it adds, with every track removed before it; a removal the
  // ledger still held back would be judged against a file that rightly holds the track again.
  const std::string stamp = LibraryFileStamp(database);
  const bool replaced = !fileStamp.empty() && stamp != fileStamp;
  fileStamp = stamp;
  // The user chose a look in this instance: it is the one to keep from now on.
  if (command >= ID_VIEW_APPLOOK_FIRST && command <= ID_VIEW_APPLOOK_LAST && !look.empty())
    look = std::to_string(command);
  libgui::CRightView* list = LibraryView(frame);
  if (!list) {
    // The library window closed: it saved the library.
    const bool closed = shown.has_value();
    shown.reset();
    if (closed || replaced) Saved();
    return closed || replaced;
  }
  std::set<std::string> current;
  for (const TuneRecord& r : list->Database().Library) current.insert(TrackPath(r));
  for (libgui::CLeftView* tree : list->window()->findChildren<libgui::CLeftView*>())
    if (tree->PlaylistsNode())
      for (int i = 0; i < tree->PlaylistsNode()->childCount(); ++i)
        current.insert(kPlaylistKey + tree->PlaylistsNode()->child(i)->text(0).toStdString());
  // What the step added, and what a library command removed: tracks are saved with the library,
  // playlists (files of their own) at once. Tracks join the library by more than its commands (a
  // playlist shown adds its files the library lacks); a track gone without one stays expected.
  if (shown) {
    for (const std::string& key : current)
      if (!shown->count(key)) {
        (IsTrack(key) ? pending : saved).insert(key);
        (IsTrack(key) ? pendingGone : gone).erase(key);
      }
    if (kLibraryChanges.count(command))
      for (const std::string& key : *shown)
        if (!current.count(key)) {
          (IsTrack(key) ? pendingGone : gone).insert(key);
          (IsTrack(key) ? pending : saved).erase(key);
        }
  }
  shown = std::move(current);
  if (replaced) Saved();
  return replaced;
}

void SharedState::Saved() {
  for (const std::string& t : pending) {
    saved.insert(t);
    gone.erase(t);
  }
  for (const std::string& t : pendingGone) {
    gone.insert(t);
    saved.erase(t);
  }
  pending.clear();
  pendingGone.clear();
}

void SharedState::AfterSessionEnded(bool killed) {
  // A library this instance had not saved when it was killed is lost with it; at an exit it saves.
  if (!killed) Saved();
  pending.clear();
  pendingGone.clear();
  shown.reset();
}

// ------------------------------------------------------------------ the step, in the first instance

std::string RunSecondInstanceStep(app::CMainFrame* frame, const Folders& folders, SharedState& state,
                                  unsigned look, bool firstAddsToo, size_t step, std::string* what) {
  // Wave files made for the library, beside the user's music: no step of the walk opens them. They
  // are written afresh, as the user's interview.wav was made: that file is the user's, and a step
  // may have saved anything over it (a playlist exported as text under its name), which the library
  // rightly refuses as no audio.
  const fs::path folder = folders.home / "Library additions";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path second = folder / ("second " + std::to_string(step) + ".wav");
  const fs::path first = folder / ("first " + std::to_string(step) + ".wav");
  try {
    WriteWave(second, 1, 44100, 16, 1.5, 1);
    if (firstAddsToo) WriteWave(first, 1, 44100, 16, 1.5, 1);
  } catch (const std::exception& e) {
    return std::string("the wave files for the library could not be made: ") + e.what();
  }
  state.database = library::LibraryDatabasePath(GetGlobals().TuneDBPath);

  // Its output comes back on one pipe; the other lets it go on with a save it holds.
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "no pipe for the second instance";
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return "no pipe for the second instance";
  }
  const std::string lookText = std::to_string(look);
  // Made before the fork: the child of a process with threads may only call what is safe there.
  std::vector<const char*> argv = {"vexor_walk", "--second-instance", second.c_str(), "--look", lookText.c_str()};
  if (firstAddsToo) {
    argv.push_back("--hold-library-save");
    argv.push_back(state.database.c_str());
  }
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(in[0], 0);
    execv("/proc/self/exe", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string said;
  int status = 0;
  // True once it has exited (its output may outlive it in a helper it started).
  auto readChild = [&] {
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(n));
    return true;
  };

  *what = "second instance adds " + second.filename().string() + " and chooses look " + lookText;
  ScriptedAnswers answers;
  std::string problem;
  if (firstAddsToo) {
    *what += "; this instance adds " + first.filename().string() + " meanwhile";
    problem = AddToLibrary(frame, answers, first.string());
    if (problem.empty()) state.pending.insert(first.string());
  }
  bool ended = false;
  // The second instance saves its library as it exits; when this one added too, it stops just
  // before its save replaces the file.
  const std::string cue = firstAddsToo ? "HELD" : "SAVING";
  PumpUntil([&] { return (ended = readChild()) || said.find(cue) != std::string::npos; }, kSecondInstanceLimitMs);
  const bool held = !ended && said.find("HELD") != std::string::npos;
  if (firstAddsToo && problem.empty()) {
    ActivateLibraryWindow(frame);
    if (QAction* close = UserAction(frame, ID_FILE_CLOSE); close && LibraryView(frame)) {
      // This instance saves its library as its window closes, while the other's save is under
      // way. The other goes on once this save is over, or once this one waits for it (for the
      // library's lock): then the two cannot be sequenced any closer.
      std::atomic<bool> closed{false};
      std::thread release;
      if (held) {
        *what += "; its library window closes while the second instance's save is under way";
        release = std::thread([&closed, go = in[1]] {
          while (!closed && !WaitingForFileLock()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          (void)!write(go, "G", 1);
        });
      }
      close->trigger();
      PumpUntil([&] { return !LibraryView(frame) && !QApplication::activeModalWidget(); }, 30000);
      closed = true;
      if (release.joinable()) release.join();
      if (!LibraryView(frame)) state.Saved();
    }
  }
  close(in[1]);  // a save the second instance still holds goes on
  const bool exited = PumpUntil([&] { return ended || (ended = readChild()); }, kSecondInstanceLimitMs);
  close(out[0]);
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // The other instance's save replaced the file too: that is no save of this instance's.
  state.fileStamp = LibraryFileStamp(state.database);
  *what += " (" + answers.said + ")";
  if (!problem.empty()) return "this instance: " + problem;
  if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the second instance did not end by itself (" +
           (!exited ? std::string("still running after 120 s")
                    : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "exit code " + std::to_string(WEXITSTATUS(status))) +
           "): " + said;
  std::istringstream lines(said);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("ADDED ", 0) == 0) state.saved.insert(line.substr(6));
    if (line.rfind("LOOK ", 0) == 0) state.look = line.substr(5);
    if (line.rfind("FAIL ", 0) == 0) return "the second instance: " + line.substr(5);
  }
  return {};
}

// ------------------------------------------------------------------ the second instance itself

int RunSecondInstance(const std::string& add, unsigned look, const std::string& holdSaveOf) {
  g_holdSaveOf = holdSaveOf;
  char name[] = "vexor";
  char* argv[] = {name, nullptr};
  int argc = 1;
  std::unique_ptr<ScriptedAnswers> answers;
  const int rc = app::RunVexor(argc, argv, [&](app::CVexorApp& vexor) {
    answers = std::make_unique<ScriptedAnswers>();
    QTimer::singleShot(0, [&answers, frame = QPointer<app::CMainFrame>(vexor.GetMainFrame()), add, look] {
      PumpUntil([] { return false; }, 200);  // the start-up's own windows come up
      if (!frame) return;
      const std::string problem = AddToLibrary(frame.data(), *answers, add);
      if (problem.empty())
        std::printf("ADDED %s\n", add.c_str());
      else
        std::printf("FAIL %s\n", problem.c_str());
      if (QAction* choose = UserAction(frame.data(), look)) {
        choose->trigger();
        std::printf("LOOK %u\n", look);
      }
      std::printf("SAVING\n");
      std::fflush(stdout);
      if (QAction* exit = UserAction(frame.data(), ID_APP_EXIT)) exit->trigger();
      // exit, not quit: a quit is refused by any window that declines to close, and the windows
      // the start-up left open (Tip of the Day) would keep the program running.
      QCoreApplication::exit(0);
    });
  });
  answers.reset();
  return rc;
}

}  // namespace walk
