// The program as a user starts it on a fresh account (a home folder with nothing in it), and over
// evidence in a folder the user cannot write (a CD, a write-protected share, another user's folder).
#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimeEdit>
#include <QTimer>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/DocumentServices.h"
#include "document/DocumentDialogHooks.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "devices/TimerRecord.h"
#include "devices/gui/TimerRecordDialog.h"
#include "filters/dialogs/MakeWavesDialog.h"
#include "library/TuneDatabase.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"
#include "support/OtherUser.h"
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
  void TearDown() override {
    if (app::QtDocumentHost()) {
      app::QtDocumentHost()->Dialogs().saveWave = nullptr;
      app::QtDocumentHost()->Dialogs().sampleRate = nullptr;
    }
    AudioAppTest::TearDown();
  }
  void Trigger(unsigned id) {
    Frame()->UpdateCommandUI();
    QAction* action = Frame()->Action(id);
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
    Settle();
  }
  // Calls `act` with the first visible modal window `match` accepts, polling the event loop.
  void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
    m_match = std::move(match);
    m_act = std::move(act);
    m_left = vxtest::kHangLimitMs / 20;
    QTimer::singleShot(0, [this] { Poll(); });
  }
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && m_match(w)) {
      m_act(w);
      return;
    }
    if (--m_left > 0) QTimer::singleShot(20, [this] { Poll(); });
  }
  // Save As answers with this path in the document's own format.
  void SaveAsAnswers(const std::string& path) {
    app::QtDocumentHost()->Dialogs().saveWave = [path](const SaveWaveRequest& request) {
      SaveWaveChoice choice;
      choice.path = path;
      choice.typeIndex = 0;
      choice.formatTag = request.reference.wFormatTag;
      choice.bitsPerSample = request.reference.wBitsPerSample;
      return std::optional<SaveWaveChoice>(choice);
    };
  }
  std::function<bool(QWidget*)> m_match;
  std::function<void(QWidget*)> m_act;
  int m_left = 0;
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

// Evidence in a folder the user cannot write: it opens, shows its waveform, and a conversion runs
// to a new file elsewhere; the folder is the same afterwards, file for file and byte for byte.
class EvidenceFolderTest : public ProgramFilesTest {
 protected:
  // Reads everything a folder holds: names, modes and contents.
  static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      files[entry.path().string()] = std::to_string(ModeOf(entry.path())) + ":" +
                                     (entry.is_regular_file() ? vxtest::ReadBytes(entry.path()) : std::string("dir"));
    return files;
  }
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
    app::QtDocumentHost()->Dialogs().sampleRate = [&](const SampleRateRequest&) {
      SampleRateChoice choice;
      choice.rate = 22050;
      choice.bits = 16;
      choice.destination = converted.string();
      choice.openAfterConverting = false;
      return std::optional<SampleRateChoice>(choice);
    };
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
  const auto before = Snapshot(evidence);
  if (RunningAsRoot()) {
    // The same test program, started again as "nobody", plays the user's side.
    fs::permissions(out, fs::perms::all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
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
  EXPECT_EQ(Snapshot(evidence), before);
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
