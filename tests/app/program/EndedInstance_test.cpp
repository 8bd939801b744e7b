// The program ended from outside while it holds unsaved work: by SIGTERM or SIGHUP (a logout, a
// shutdown), it closes as File > Exit does without waiting for answers nobody gives, keeps what
// exists nowhere else for the next start and leaves no other working file; by SIGKILL, the next
// start removes what it left, a new recording's FastEdit session with the recording.
//
// Each instance is this test program started again as a child process that runs the program's own
// start-up, event loop and shut-down (app::RunVexor, as `vexor` does), does the work through the
// program's commands and waits for the signal.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/program/VexorMain.h"
#include "document/CutList.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/WorkingCopies.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "support/SoundServers.h"
#include "views/VexorView.h"
#include "wave/GlobalHelpers.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kRate = 22050;
constexpr uint32_t kFrame = 2;  // mono 16-bit
constexpr double kMuteFrom = 1.0, kMuteTo = 2.0;
constexpr const char* kRoleVariable = "VX_ENDED_INSTANCE_ROLE";
constexpr const char* kHomeVariable = "VX_ENDED_INSTANCE_HOME";
constexpr const char* kJournalVariable = "VX_ENDED_INSTANCE_JOURNAL";

uint32_t Bytes(double seconds) { return static_cast<uint32_t>(seconds * kRate) * kFrame; }

// ---------------------------------------------------------------- the child instance's side

void Settle() {
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void Trigger(app::CVexorApp& vexor, unsigned id) {
  app::CMainFrame* frame = vexor.GetMainFrame();
  frame->UpdateCommandUI();
  QAction* action = frame->Action(id);
  ASSERT_TRUE(action && action->isEnabled()) << id;
  action->trigger();
  Settle();
}

void OpenAndMute(app::CVexorApp& vexor, const fs::path& path) {
  ASSERT_EQ(vexor.OpenWaveFile(path.string()), 0);
  Settle();
  CWaveDisp& pane = CVexorView::GetActiveWaveView()->SourcePane;
  pane.SetSelectionStart(Bytes(kMuteFrom));
  pane.SetSelectionEnd(Bytes(kMuteTo));
  // Classic Edit asks before it changes the file.
  if (!GetGlobals().SingleFileMode) platform::MessageBoxResponder::Instance().QueueAnswer(platform::IDYES);
  Trigger(vexor, ID_EDIT_MUTE);
}

// Copies the whole of `path` and pastes it into a new recording.
void PasteIntoANewRecording(app::CVexorApp& vexor, const fs::path& path) {
  ASSERT_EQ(vexor.OpenWaveFile(path.string()), 0);
  Settle();
  Trigger(vexor, ID_EDIT_SELECTALL);
  Trigger(vexor, ID_EDIT_COPY);
  Trigger(vexor, ID_FILE_NEW);
  Trigger(vexor, ID_EDIT_INSERT);
}

// Tells the test the instance is ready: "ok" and the working folder, or "failed".
void Report(const fs::path& home) {
  const fs::path ready = home / "ready";
  WriteBytes(fs::path(ready).concat(".part"),
             ::testing::Test::HasFailure() ? std::string("failed") : "ok\n" + GetTempFolderString());
  fs::rename(fs::path(ready).concat(".part"), ready);
}

// Roles:
// - "new": FastEdit on, a new recording that took a paste (its session file is written), nothing
//   else; the kill comes next.
// - "silence": a Classic file on which Find and Mark silence ran: its destination is the empty
//   working file the marks are listed against, nothing else is open.
// - "work": a FastEdit file with a mute (the session setting off), a Classic file with a mute (its
//   undo copy in the working folder), a new Classic recording that took a paste, and File > Close of
//   that recording waiting on its "save changes?" question when the signal comes.
void Prepare(app::CVexorApp& vexor, const std::string& role, const fs::path& home) {
  // The set-up's own questions are answered here; the one the signal meets is the program's box.
  const platform::MessageBoxHandler shownBoxes = platform::SetMessageBoxHandler(nullptr);
  if (role == "new") {
    GetGlobals().SingleFileMode = 1;
    PasteIntoANewRecording(vexor, home / "music" / "source.wav");
    Report(home);
    return;
  }
  if (role == "silence") {
    GetGlobals().SingleFileMode = 0;
    ASSERT_EQ(vexor.OpenWaveFile((home / "music" / "classic.wav").string()), 0);
    Settle();
    ModalAnswer answer(ModalAnswer::Of<CMarkSilence>(),
                       [](QWidget* w) { qobject_cast<CMarkSilence*>(w)->SendCommand(platform::IDOK); });
    Trigger(vexor, ID_MARKSILENCE);
    EXPECT_TRUE(answer.Answered());
    Report(home);
    return;
  }
  GetGlobals().SingleFileMode = 1;
  GetGlobals().AskSaveCutList = 0;
  OpenAndMute(vexor, home / "music" / "fast.wav");
  GetGlobals().SingleFileMode = 0;
  OpenAndMute(vexor, home / "music" / "classic.wav");
  PasteIntoANewRecording(vexor, home / "music" / "source.wav");
  platform::SetMessageBoxHandler(shownBoxes);
  if (::testing::Test::HasFailure()) return Report(home);
  auto* waiting = new QTimer(&vexor);
  QObject::connect(waiting, &QTimer::timeout, [waiting, home] {
    if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
    waiting->stop();
    Report(home);
  });
  waiting->start(10);
  Trigger(vexor, ID_FILE_CLOSE);
}

TEST(EndedInstance, Instance) {
  const char* role = std::getenv(kRoleVariable);
  if (!role) GTEST_SKIP() << "started by the other tests of this file";
  const fs::path home = std::getenv(kHomeVariable);
  // The profile, cache and folders of the test that started it.
  platform::SetProfileFile(home / "profile.ini");
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (home / "docs").c_str(), 1);
  platform::SetWorkingCopyJournal(std::getenv(kJournalVariable));
  char name[] = "vexor";
  char* argv[] = {name, nullptr};
  int argc = 1;
  const int rc = app::RunVexor(argc, argv, [&](app::CVexorApp& vexor) {
    QTimer::singleShot(0, &vexor, [&vexor, role = std::string(role), home] { Prepare(vexor, role, home); });
  });
  EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------- the test's side

class EndedInstanceTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    fs::create_directories(Music());
    platform::WriteProfileInt("Tip", "StartUp", 1);
  }
  void TearDown() override {
    if (m_child > 0) {
      ::kill(m_child, SIGKILL);
      ::waitpid(m_child, nullptr, 0);
    }
    AudioAppTest::TearDown();
  }
  fs::path Music() const { return m_temp / "music"; }
  fs::path Working() const { return m_temp / "cache" / "vexor" / "Wavefiles"; }

  // Starts an instance in `role` and waits until it is ready.
  void StartInstance(const std::string& role) {
    m_child = ::fork();
    if (m_child == 0) {
      ::setenv(kRoleVariable, role.c_str(), 1);
      ::setenv(kHomeVariable, m_temp.path().c_str(), 1);
      ::setenv(kJournalVariable, platform::WorkingCopyJournal().c_str(), 1);
      ::execl("/proc/self/exe", "test_app_program", "--gtest_filter=EndedInstance.Instance", nullptr);
      ::_exit(126);
    }
    ASSERT_GT(m_child, 0);
    const fs::path ready = m_temp / "ready";
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(WaitUntil([&] {
      ended = ended || ::waitpid(m_child, &status, WNOHANG) == m_child;
      return ended || fs::exists(ready);
    }));
    if (ended) m_child = 0;
    ASSERT_FALSE(ended) << "the instance ended before it was ready (status " << status << ")";
    const std::string text = ReadBytes(ready);
    ASSERT_EQ(text.substr(0, 3), "ok\n") << "the instance's set-up failed";
    ASSERT_TRUE(fs::equivalent(text.substr(3), Working())) << text;
  }

  // Sends `signal` and waits for the instance to end; its wait status.
  int End(int signal) {
    ::kill(m_child, signal);
    int status = 0;
    EXPECT_TRUE(WaitUntil([&] { return ::waitpid(m_child, &status, WNOHANG) == m_child; }));
    m_child = 0;
    return status;
  }

  pid_t m_child = 0;
};

class EndedBySignalTest : public EndedInstanceTest, public ::testing::WithParamInterface<int> {};

// The unsaved work survives where the program keeps it: the FastEdit session beside its file (the
// session setting off), the Classic edit in its file, and the new recording as a recording the next
// start recovers and opens. No other working file stays: not the undo copy, not the clipboard's.
TEST_P(EndedBySignalTest, ClosesAsExitDoesKeepingTheUnsavedWorkForTheNextStart) {
  const std::string original = WavDataChunk(ReadBytes(NoiseTake(Music() / "fast.wav", 3.0, kRate, 1)));
  NoiseTake(Music() / "classic.wav", 3.0, kRate, 1);
  const std::string pasted = WavDataChunk(ReadBytes(NoiseTake(Music() / "source.wav", 1.5, kRate, 2)));
  ASSERT_NO_FATAL_FAILURE(StartInstance("work"));
  const std::set<std::string> before = FilesIn(Working());
  const fs::path untitled = Working() / "Untitled1.wav";
  const std::string session = (Music() / "fast.ses").string();
  ASSERT_TRUE(before.count(untitled.string())) << "the new recording";
  ASSERT_TRUE(fs::exists(session));
  // What the session names and the new recording stay; everything else in the folder goes.
  auto kept = [&](const std::string& file) {
    fs::path wave(file);
    if (wave.extension() == ".pkf") wave.replace_extension(".wav");
    return wave == untitled || CCutList::SessionNamesFile(session, wave.string());
  };
  std::set<std::string> toGo;
  for (const std::string& file : before)
    if (!kept(file)) toGo.insert(file);
  ASSERT_FALSE(toGo.empty()) << "the undo copy and the clipboard's file";

  const int status = End(GetParam());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const std::string& file : FilesIn(Working())) EXPECT_TRUE(kept(file)) << file << " was left behind";
  for (const std::string& file : toGo) EXPECT_FALSE(fs::exists(file)) << file;
  ASSERT_TRUE(fs::exists(untitled));
  ASSERT_TRUE(fs::exists(session));
  const std::string classic = WavDataChunk(ReadBytes(Music() / "classic.wav"));
  ASSERT_EQ(classic.size(), original.size());
  EXPECT_EQ(classic.substr(Bytes(kMuteFrom), Bytes(kMuteTo) - Bytes(kMuteFrom)),
            std::string(Bytes(kMuteTo) - Bytes(kMuteFrom), '\0'))
      << "the Classic edit is in its file";

  // The next start opens the new recording with its sound, and the FastEdit file with its mute.
  const size_t boxes = m_boxes.Count();
  StartProgramAsUsersDo(m_app);
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > boxes; }, [] { QApplication::processEvents(); }));
  EXPECT_NE(m_boxes.LastText().find("recovered and opened"), std::string::npos) << m_boxes.LastText();
  ASSERT_NE(ActiveAudioDoc(), nullptr);
  EXPECT_EQ(fs::path(Doc().GetPathName()), untitled);
  EXPECT_EQ(WavDataChunk(ReadBytes(untitled)), pasted);
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile((Music() / "fast.wav").string()), 0) << m_boxes.LastText();
  Settle();
  // The mute came back from the session, not from the file: the document has it to save.
  EXPECT_TRUE(Doc().IsModified()) << "the session's edits came back without the \"*\"";
  const fs::path saved = m_temp / "fast saved.wav";
  SaveSourceAs(saved.string());
  const std::string muted = WavDataChunk(ReadBytes(saved));
  ASSERT_EQ(muted.size(), original.size());
  EXPECT_EQ(muted.substr(0, Bytes(kMuteFrom)), original.substr(0, Bytes(kMuteFrom)));
  EXPECT_EQ(muted.substr(Bytes(kMuteFrom), Bytes(kMuteTo) - Bytes(kMuteFrom)),
            std::string(Bytes(kMuteTo) - Bytes(kMuteFrom), '\0'));
  EXPECT_EQ(WavDataChunk(ReadBytes(Music() / "fast.wav")), original) << "FastEdit never changes the opened file";

  // Once the user has answered for both, nothing of the ended instance is left.
  Trigger(ID_FILE_CLOSE);
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_FILE_CLOSE);
  EXPECT_EQ(ActiveAudioDoc(), nullptr);
  m_app.reset();
  Settle();
  EXPECT_EQ(FilesIn(Working()), std::set<std::string>{});
  EXPECT_FALSE(fs::exists(session));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// Find and Mark silence in Classic Edit lists its marks against an empty destination it made: it
// holds no result, so the signal's end takes it away as any other close does. Kept as a result, the
// next start met it as a recovered recording it could not read and waited on a box.
TEST_F(EndedInstanceTest, TheEmptyDestinationOfMarkSilenceGoesAndTheNextStartShowsNothing) {
  const std::string classic = ReadBytes(NoiseTake(Music() / "classic.wav", 3.0, kRate, 1));
  ASSERT_NO_FATAL_FAILURE(StartInstance("silence"));
  ASSERT_FALSE(FilesIn(Working()).empty()) << "the destination Mark silence made";
  const int status = End(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FilesIn(Working()), std::set<std::string>{});
  EXPECT_EQ(ReadBytes(Music() / "classic.wav"), classic);

  // Such a file left listed as a recording by an instance that is gone: the next start removes it
  // unseen, never offering it as a file it cannot read.
  const fs::path empty = Working() / "vxtmp9.wav";
  WriteBytes(empty, "");
  WriteBytes(platform::WorkingCopyJournal(),
             ReadBytes(platform::WorkingCopyJournal()) + "2147483646 1:rec " + empty.string() + "\n");
  const size_t boxes = m_boxes.Count();
  StartProgramAsUsersDo(m_app);
  Settle();
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  EXPECT_EQ(FilesIn(Working()), std::set<std::string>{});
  EXPECT_EQ(ReadBytes(Music() / "classic.wav"), classic);
}

// A FastEdit session of a new recording lives beside the recording in the working folder: killed,
// the instance leaves both, and the next start removes them together with the files the session
// names, at once, without waiting for any instance to exit.
TEST_F(EndedInstanceTest, TheNextStartAfterAKillRemovesANewRecordingWithItsSession) {
  NoiseTake(Music() / "source.wav", 1.5, kRate, 2);
  ASSERT_NO_FATAL_FAILURE(StartInstance("new"));
  const fs::path untitled = Working() / "Untitled1.wav";
  const fs::path session = Working() / "Untitled1.ses";
  ASSERT_TRUE(fs::exists(untitled));
  ASSERT_TRUE(fs::exists(session)) << "the paste wrote the session";
  const int status = End(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(session));

  StartProgramAsUsersDo(m_app);
  EXPECT_EQ(FilesIn(Working()), std::set<std::string>{}) << "what the killed instance left";
  EXPECT_TRUE(fs::exists(Music() / "source.wav"));
}

}  // namespace
