// The program as a user starts it on a fresh account (a home folder with nothing in it), and over
// evidence in a folder the user cannot write (a CD, a write-protected share, another user's folder).
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <functional>
#include <map>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/DocumentServices.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "devices/SoundDrivers.h"
#include "devices/TimerRecord.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/TimerRecordDialog.h"
#include "filters/dialogs/MakeWavesDialog.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "library/TuneDatabase.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"
#include "support/OtherUser.h"
#include "support/SoundServers.h"
#include "ui/DirDialog.h"
#include "wave/PeakFile.h"
#include "wave/SideFiles.h"
#include "wave/WaveBuffer.h"
#include "wave/WaveFileUtils.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

uint32_t DataBytes(const std::string& path) {
  CWaveBuffer wave;
  uint32_t bytes = 0;
  int channels = 0, rate = 0, blockAlign = 0, bits = 0;
  double seconds = 0;
  std::string name;
  bool bwf = false;
  if (wave.GetWaveFileInfo(path, &bytes, &channels, &rate, &blockAlign, &bits, nullptr, &seconds, &name, &bwf) != 0)
    return 0;
  return bytes;
}

class ProgramFilesTest : public AudioAppTest {
 protected:
  // Calls `act` with the first visible modal window `match` accepts, polling the event loop. A
  // window left open after the answer, or another one waiting for the user when none matched in
  // time, is named and closed: the test then fails instead of hanging.
  void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
    m_match = std::move(match);
    m_act = std::move(act);
    m_answered = nullptr;
    m_left = vxtest::kHangLimitMs / 20;
    const int generation = ++m_generation;
    QTimer::singleShot(0, &m_poller, [this, generation] { Poll(generation); });
  }
  void Poll(int generation) {
    if (generation != m_generation) return;  // a later WhenModal took over
    QWidget* w = QApplication::activeModalWidget();
    const bool answered = m_answered != nullptr;
    if (answered && w != m_answered.data()) return;  // the answered window closed
    if (!answered && w && w->isVisible() && m_match(w)) {
      m_answered = w;
      m_act(w);
      m_left = 250;
    } else if (--m_left <= 0) {
      if (w) {
        ADD_FAILURE() << (answered ? "still open after its answer: " : "an unexpected window waits for the user: ")
                      << w->metaObject()->className() << " \"" << w->windowTitle().toStdString() << "\" "
                      << m_boxes.LastText();
        w->close();
      }
      return;
    }
    QTimer::singleShot(20, &m_poller, [this, generation] { Poll(generation); });
  }
  // Presses a button of a window the program shows. (In the offscreen windows of this test a
  // synthetic mouse click at a button's centre does not always reach it.)
  static void Press(QWidget* button) {
    ASSERT_NE(qobject_cast<QAbstractButton*>(button), nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    qobject_cast<QAbstractButton*>(button)->click();
  }
  // Save As answers with this path in the document's own format.
  void SaveAsAnswers(const std::string& path) { ScriptDialogs().savePath = path; }
  std::function<bool(QWidget*)> m_match;
  std::function<void(QWidget*)> m_act;
  QPointer<QWidget> m_answered;
  QObject m_poller;  // the polls end with the test
  int m_left = 0;
  int m_generation = 0;
};

// Times typed into Timer Recording's editors, the dialog opened from the File menu, with a 24-hour
// (C) and a 12-hour (en_US) clock: a click lands on a whole field and the digits replace it, and an
// hour typed as 14 is 2 PM in the 12-hour form. Set Timer keeps what was typed.
TEST_F(ProgramFilesTest, TimesTypedIntoTimerRecordingAreTakenInEveryLocale) {
  StartProgramAsUsersDo(m_app);
  const QLocale before;
  for (const char* name : {"C", "en_US"}) {
    SCOPED_TRACE(name);
    QLocale::setDefault(QLocale(name));
    bool answered = false;
    WhenModal([](QWidget* w) { return dynamic_cast<devgui::CTimerRecord*>(w) != nullptr; },
              [&](QWidget* w) {
                auto* dialog = static_cast<devgui::CTimerRecord*>(w);
                auto type = [&](unsigned id, const char* digits) {
                  auto* edit = dialog->GetDlgItemAs<QTimeEdit>(id);
                  QLineEdit* text = edit->findChild<QLineEdit*>();
                  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
                  QApplication::processEvents();
                  QTest::keyClicks(edit, digits);
                  return edit->time();
                };
                EXPECT_EQ(type(devgui::IDC_TIMER_START, "143005"), QTime(14, 30, 5))
                    << dialog->GetDlgItemAs<QTimeEdit>(devgui::IDC_TIMER_START)->text().toStdString();
                EXPECT_EQ(type(devgui::IDC_TIMER_END, "194500"), QTime(19, 45, 0))
                    << dialog->GetDlgItemAs<QTimeEdit>(devgui::IDC_TIMER_END)->text().toStdString();
                QTest::mouseClick(dialog->GetDlgItem(devgui::IDC_TIMER_SET), Qt::LeftButton);
                QTest::mouseClick(dialog->GetDlgItem(devgui::IDC_TIMER_CANCEL), Qt::LeftButton);
                QTest::mouseClick(dialog->GetDlgItem(devgui::IDC_TIMER_CLOSE), Qt::LeftButton);
                answered = true;
              });
    Trigger(ID_TIMER_RECORD);
    EXPECT_TRUE(answered);
    EXPECT_EQ(platform::GetProfileInt("VEXOR64", "TimerStartTime", 0), 14 * 3600 + 30 * 60 + 5);
    EXPECT_EQ(platform::GetProfileInt("VEXOR64", "TimerStopTime", 0), 19 * 3600 + 45 * 60);
    EXPECT_FALSE(TimerRecordThread().IsRunning());
    platform::WriteProfileInt("VEXOR64", "TimerStartTime", 0);
  }
  QLocale::setDefault(before);
}

// A fresh account: HOME is an empty folder and nothing of the program exists yet; the sound server
// is a private PulseAudio with its null sink, whose monitor is the default source.
class FirstStartTest : public ProgramFilesTest {
 protected:
  void SetUp() override {
    ProgramFilesTest::SetUp();
    m_savedHome = std::getenv("HOME");
    m_home = m_temp / "home";
    fs::create_directories(m_home);
    setenv("HOME", m_home.c_str(), 1);
    for (const char* var : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"}) unsetenv(var);
    m_savedMask = ::umask(022);
  }
  void TearDown() override {
    ProgramFilesTest::TearDown();
    if (m_pulse) unsetenv("PULSE_SERVER");
    ::umask(m_savedMask);
    setenv("HOME", m_savedHome.c_str(), 1);
  }
  // False (the test skips) without pulseaudio.
  bool ServePulse() {
    std::string reason;
    if (!m_server.Start(&reason)) {
      if (!vxtest::PrivatePulseServer::Installed()) return false;
      ADD_FAILURE() << reason;
      return false;
    }
    setenv("PULSE_SERVER", m_server.Address().c_str(), 1);
    m_pulse = true;
    // The program's own sound layer (the fixture leaves devices out): PulseAudio, its default.
    vxtest::UseTheProgramsOwnSoundDevices();
    return true;
  }
  fs::path m_home;
  std::string m_savedHome;
  mode_t m_savedMask = 022;
  vxtest::PrivatePulseServer m_server;
  bool m_pulse = false;
};

// Each of these worked only once something else had made its folder: all work on the first try, and
// what the user keeps is 0644 while the program's own files are private.
TEST_F(FirstStartTest, MakeWavesTheLibraryScanARecordingAndASaveAsWorkOnTheFirstTry) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  const fs::path base = m_home / "VXForensics11";
  ASSERT_FALSE(fs::exists(base));
  // What the package's start-up copies from beside the program (this test program has none there).
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);

  // The library: a scanned folder of two WAVs is kept in the library folder the first save makes;
  // the file it cannot read is counted, not listed.
  const fs::path music = m_home / "Music";
  fs::create_directories(music);
  MakeWave("home/Music/one.wav");
  MakeWave("home/Music/two.wav", 1, 22050);
  vxtest::WriteBytes(music / "broken.mp3", "no audio here");
  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Trigger(ID_TOOLS_TUNELIBRARY);
  ASSERT_NE(Frame()->FindTuneLibraryDoc(), nullptr);
  // It comes a moment after the window opens; on a loaded machine it could otherwise land after the
  // scan's summary is counted.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
  QAction* addFolder = nullptr;
  for (QAction* action : Frame()->findChildren<QAction*>())
    if (action->data().toUInt() == 32993u && qobject_cast<QMenu*>(action->parent())) addFolder = action;
  ASSERT_NE(addFolder, nullptr);
  WhenModal([](QWidget* w) { return qobject_cast<ui::CDirDialog*>(w) != nullptr; },
            [&](QWidget* w) {
              auto* picker = qobject_cast<ui::CDirDialog*>(w);
              picker->PathBox()->setText(QString::fromStdString(music.string()));
              picker->SendCommand(platform::IDOK);
            });
  size_t boxes = m_boxes.Count();
  addFolder->trigger();
  Settle();
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(m_boxes.LastText(),
            "Added 2 files to the database. 1 file could not be read (empty, damaged, truncated or without read "
            "permission) and was not added.");
  TuneDatabase saved;
  EXPECT_EQ(saved.Load(base / "ZoReroZe.xml"), 2) << "the scan is kept at once";
  EXPECT_EQ(ModeOf(base / "ZoReroZe.xml"), 0644u);

  // Make Waves: "OK - Create File" writes into the WaveFiles folder it makes, and the file opens.
  boxes = m_boxes.Count();
  std::string made;
  WhenModal([](QWidget* w) { return qobject_cast<CMkWaves*>(w) != nullptr; },
            [&](QWidget* w) {
              auto* dialog = qobject_cast<CMkWaves*>(w);
              dialog->GetDlgItemAs<QLineEdit>(1203)->setText("0.2");
              Press(dialog->GetDlgItem(platform::IDOK));
              made = dialog->OutputPath();
            });
  Trigger(ID_FILTER_MAKEWAVES);
  EXPECT_EQ(fs::path(made).parent_path(), base / "WaveFiles");
  EXPECT_GT(DataBytes(made), 0u) << made;
  EXPECT_EQ(ModeOf(made), 0644u);
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();

  // Save As of the new file to a name of the user's: a file the user keeps.
  const fs::path copy = m_home / "copy.wav";
  SaveAsAnswers(copy.string());
  Trigger(ID_FILE_SAVESOURCEAS);
  EXPECT_EQ(DataBytes(copy.string()), DataBytes(made));
  EXPECT_EQ(ModeOf(copy), 0644u);

  // A recording from the sound server's default source, saved under a name of the user's.
  vxtest::FileDialogRecorder files;
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
  ASSERT_NE(recorder, nullptr);
  Press(recorder->GetDlgItem(devgui::IDC_REC_RECORD));
  ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText() << " " << m_boxes.Count();
  ASSERT_TRUE(vxtest::WaitUntil([] { return Transport()->Device()->GetRecordedBytes() >= 44100u; },
                                [] { QApplication::processEvents(); }));
  Press(recorder->GetDlgItem(devgui::IDC_REC_STOP));
  const fs::path take = m_home / "take.wav";
  files.Answer(take.string());
  Press(recorder->GetDlgItem(devgui::IDC_REC_SAVE));
  Settle();
  EXPECT_EQ(devgui::CRecordDlg::Instance(), nullptr) << m_boxes.LastText();
  EXPECT_GE(DataBytes(take.string()), 44100u);
  EXPECT_EQ(ModeOf(take), 0644u);
  EXPECT_EQ(ModeOf(wavefiles::GetSessionFileName(take.string())), 0600u) << "the session file beside it is private";

  for (app::CChildFrame* child : Frame()->Children()) child->close();
  Settle();
  m_app.reset();
  Settle();

  // What the program keeps for itself is private: the settings and its folder, the working-copy
  // journal's folder.
  const fs::path settings = platform::GetProfileFile();
  EXPECT_EQ(ModeOf(settings), 0600u) << settings;
  EXPECT_EQ(ModeOf(m_home / ".cache" / "vexor"), 0700u);
}

// Exit with a take the user has not saved asks as the dialog's own Close does: No keeps the program,
// the dialog and the take; Yes discards the take, and no working file of it is left behind.
TEST_F(FirstStartTest, ExitWithATakeNotSavedAsksFirstAndLeavesNoWorkingFile) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
  ASSERT_NE(recorder, nullptr);
  Press(recorder->GetDlgItem(devgui::IDC_REC_RECORD));
  ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
  ASSERT_TRUE(vxtest::WaitUntil([] { return Transport()->Device()->GetRecordedBytes() >= 44100u; },
                                [] { QApplication::processEvents(); }));
  Press(recorder->GetDlgItem(devgui::IDC_REC_STOP));
  const std::string take = recorder->Session().m_strFileName;
  ASSERT_FALSE(take.empty());
  ASSERT_GE(DataBytes(take), 44100u);

  size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_APP_EXIT);
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(m_boxes.LastText(), "Discard new recording?");
  EXPECT_TRUE(Frame()->isVisible()) << "No keeps the program";
  ASSERT_EQ(devgui::CRecordDlg::Instance(), recorder);
  EXPECT_GE(DataBytes(take), 44100u) << "and the take";

  boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDYES});
  Trigger(ID_APP_EXIT);
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_EQ(devgui::CRecordDlg::Instance(), nullptr);
  EXPECT_FALSE(Frame()->isVisible());
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(take).parent_path()))
    EXPECT_NE(entry.path().stem(), fs::path(take).stem()) << "left beside the take: " << entry.path();
}

// Every writer at umask 022, each through the window a user takes: what the user keeps (a recording
// the timer makes, a Batch Editor output) is 0644; what the program keeps for itself (the session
// files beside the documents, the settings) is 0600. (The working-copy journal lives only while a
// save runs: tests/platform checks it.)
TEST_F(FirstStartTest, WhatTheUserKeepsIs0644AndWhatTheProgramKeepsForItselfIs0600) {
  if (!ServePulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  StartProgramAsUsersDo(m_app);
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  std::vector<std::pair<fs::path, unsigned>> expected;

  // The timer: its thread on a clock the test moves posts the early start, the start and the stop to
  // the main window, whose handlers record into the set file and open it.
  CTimerRecordThread& timer = TimerRecordThread();
  const fs::path timed = m_home / "timed.wav";
  std::atomic<int> allowed{1};
  std::atomic<int> waits{0};
  timer.waiter = [&](std::time_t, const std::atomic<bool>& cancelled) {
    const int n = ++waits;
    while (!cancelled && allowed < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !cancelled;
  };
  CVXEvent event;
  event.start = SecondsAfterMidnight(std::time(nullptr)) + 60;
  event.stop = event.start + 60;
  event.file = timed.string();
  ASSERT_TRUE(timer.Start(event));
  const auto settle = [] { QApplication::processEvents(); };
  EXPECT_TRUE(vxtest::WaitUntil([] { return Transport()->GetState() == kTransportRecordPaused; }, settle));
  allowed = 2;
  EXPECT_TRUE(vxtest::WaitUntil([] { return Transport()->GetState() == kTransportRecording; }, settle));
  EXPECT_TRUE(
      vxtest::WaitUntil([] { return Transport()->Device()->GetRecordedBytes() >= 44100u; }, settle));
  allowed = 3;
  EXPECT_TRUE(vxtest::WaitUntil([&] { return !timer.IsRunning() && devgui::CRecordDlg::Instance() == nullptr; },
                                settle));
  timer.Cancel();
  timer.waiter = nullptr;
  Settle();
  EXPECT_GE(DataBytes(timed.string()), 44100u) << m_boxes.LastText();
  expected.push_back({timed, 0644});
  // The session file beside the opened recording lives while its window does.
  const fs::path session = wavefiles::GetSessionFileName(timed.string());
  EXPECT_TRUE(fs::exists(session)) << session;
  EXPECT_EQ(ModeOf(session), 0600u) << session;

  // The Batch Editor: one file through Auto Level into a folder of the user's.
  const fs::path out = m_home / "batch out";
  fs::create_directories(out);
  const std::string source = MakeWave("home/source.wav");
  Trigger(IDD_BATCH_EDIT);
  CBatchEditDlg* batch = CBatchEditDlg::Instance();
  ASSERT_NE(batch, nullptr);
  CBatchEditDlg::SetFilePicker([&](const std::string&, const std::string&) { return std::vector<std::string>{source}; });
  Press(batch->GetDlgItem(CBatchEditDlg::IDC_ADD_FILES));
  QListWidget* operations = batch->Operations();
  operations->scrollToItem(operations->item(4));
  QTest::mouseClick(operations->viewport(), Qt::LeftButton, {}, operations->visualItemRect(operations->item(4)).center());
  batch->CheckDlgButton(CBatchEditDlg::IDC_USE_DEST, true);
  batch->SetDlgItemText(CBatchEditDlg::IDC_DEST_DIR, out.string());
  const size_t boxes = m_boxes.Count();
  Press(batch->GetDlgItem(CBatchEditDlg::IDC_RUN_BATCH));
  EXPECT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() > boxes; }, settle));
  CBatchEditDlg::SetFilePicker({});
  std::vector<fs::path> outputs;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".wav") outputs.push_back(entry.path());
  ASSERT_EQ(outputs.size(), 1u) << m_boxes.LastText();
  expected.push_back({outputs[0], 0644});
  if (CBatchEditDlg::Instance()) CBatchEditDlg::Instance()->SendCommand(platform::IDCANCEL);

  for (app::CChildFrame* child : Frame()->Children()) child->close();
  Settle();
  m_app.reset();
  Settle();
  expected.push_back({platform::GetProfileFile(), 0600});
  for (const auto& [path, mode] : expected) {
    SCOPED_TRACE(path.string());
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(ModeOf(path), mode);
  }
}

// Evidence in a folder the user cannot write: it opens, shows its waveform, and a conversion runs
// to a new file elsewhere; the folder is the same afterwards, file for file and byte for byte.
class EvidenceFolderTest : public ProgramFilesTest {
 protected:
  // The user's side: runs in this process, or as root in a child started as "nobody".
  void OpenShowAndConvert(const fs::path& evidence, const fs::path& out) {
    StartProgramAsUsersDo(m_app);
    const std::string wave = (evidence / "call.wav").string();
    ASSERT_EQ(m_app->OpenWaveFile(wave), 0) << m_boxes.LastText();
    Settle();
    auto* doc = dynamic_cast<app::CAudioDoc*>(Frame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    IVexorView* view = doc->GetVexorDoc().GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->GetSourcePane()->GetLength(), 0u);
    // The waveform's peaks were made in the cache, keyed by the file's path.
    const std::string peaks = GetPeakFileNameFor(wave);
    EXPECT_EQ(peaks.rfind(SideFileCacheFolder(), 0), 0u) << peaks;
    EXPECT_TRUE(fs::exists(peaks)) << peaks;

    // Change Sample Rate writes the converted recording to a new file the user names.
    const fs::path converted = out / "call 22k.wav";
    SampleRateChoice choice;
    choice.rate = 22050;
    choice.bits = 16;
    choice.destination = converted.string();
    choice.openAfterConverting = false;
    ScriptDialogs().sampleRate = choice;
    Trigger(ID_EDIT_CHANGESAMPLERATE);
    EXPECT_GT(DataBytes(converted.string()), 0u) << m_boxes.LastText();
    for (app::CChildFrame* child : Frame()->Children()) child->close();
    Settle();
    m_app.reset();
    Settle();
  }
};

TEST_F(EvidenceFolderTest, AFileInAFolderTheUserCannotWriteOpensAndConvertsAndTheFolderStaysAsItWas) {
  const fs::path evidence = m_temp / "evidence";
  const fs::path out = m_temp / "out";
  fs::create_directories(evidence);
  fs::create_directories(out);
  MakeWave("evidence/call.wav");
  fs::permissions(evidence / "call.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::others_read);
  const auto before = FolderSnapshot(evidence);
  if (RunningAsRoot()) {
    // The same test program, started again as "nobody", plays the user's side.
    fs::permissions(out, fs::perms::all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ShareLeakSuppressionsWith(m_temp.path());
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
      ::setenv("VX_EVIDENCE_FOLDER", evidence.c_str(), 1);
      ::setenv("VX_EVIDENCE_OUT", out.c_str(), 1);
      ::execl("/proc/self/exe", "test_app_program", "--gtest_filter=EvidenceFolderTest.UserSide", nullptr);
      ::_exit(126);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(out / "user side passed")) << "the user's side ran to its end";
  } else {
    fs::permissions(evidence / "call.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(evidence, fs::perms::owner_read | fs::perms::owner_exec);
    OpenShowAndConvert(evidence, out);
    fs::permissions(evidence, fs::perms::owner_all);
  }
  EXPECT_EQ(FolderSnapshot(evidence), before);
  EXPECT_GT(DataBytes((out / "call 22k.wav").string()), 0u);
}

// Runs only when the test above starts it as another user.
TEST_F(EvidenceFolderTest, UserSide) {
  const char* evidence = std::getenv("VX_EVIDENCE_FOLDER");
  const char* out = std::getenv("VX_EVIDENCE_OUT");
  if (!evidence || !out) GTEST_SKIP() << "started by the evidence folder test";
  OpenShowAndConvert(evidence, out);
  if (!HasFailure()) vxtest::WriteBytes(fs::path(out) / "user side passed", "");
}

}  // namespace
