#pragma once
// What the application tests share: one QApplication (offscreen), a fixture whose profile, cache
// and data folders live in the test's temporary folder, with message boxes recorded, and the
// application object started and ended the way the program does.
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AudioDoc.h"
#include "app/DocumentServices.h"
#include "app/MainFrame.h"
#include "app/ShellDocumentDialogs.h"
#include "app/Splash.h"
#include "app/VexorApp.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "library/LibraryDocument.h"
#include "library/TuneDatabaseFile.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "program/ModalAnswer.h"
#include "resources/ResourceIds.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"
#include "wave/gui/SaveWaveDialog.h"

namespace vxtest {

inline QApplication* EnsureApp() {
  // One application per process, whichever test support made it first.
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

// Writes the tune library database of `libraryFolder` with one track, "Interview.wav" in
// `trackFolder` (the file itself is not made); both folders are made when missing. A library with a
// track opens on its list: an empty one welcomes the user with a folder to choose.
inline void WriteLibraryWithOneTrack(const std::filesystem::path& libraryFolder,
                                     const std::filesystem::path& trackFolder) {
  std::filesystem::create_directories(libraryFolder);
  std::filesystem::create_directories(trackFolder);
  TuneRecord track;
  track.Title = "Interview";
  track.Path = trackFolder.string();
  track.FileName = "Interview.wav";
  WriteBytes(libraryFolder / library::kTuneDatabaseFileName, library::FormatTuneDatabase(0, 0, {track}));
}

class AppTest : public VxTest {
 protected:
  void SetUp() override {
    EnsureApp();
    VxTest::SetUp();
    ui::UninstallQtPlatform();
    setenv("XDG_CACHE_HOME", (m_temp / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_temp / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (m_temp / "docs").c_str(), 1);
    GetGlobals() = CVxGlobals();
    app::SoundDeviceLayer() = {};
    app::CSplashWnd::DisplayMilliseconds = vxtest::kHangLimitMs;
  }
  void TearDown() override {
    m_app.reset();
    QApplication::processEvents();
    app::SoundDeviceLayer() = {};
    GetGlobals() = CVxGlobals();
    VxTest::TearDown();
  }

  // Starts the application with these arguments; the tip of the day is switched off unless asked.
  app::CVexorApp* Start(const std::vector<std::string>& arguments, bool tips = false) {
    if (!tips) platform::WriteProfileInt("Tip", "StartUp", 1);
    // The filter dialogs as the program's window list registers them (the program's own list is
    // tested in tests/app/program).
    InstallFilterDialogMaker();
    RegisterDescriptorFilterDialogs();
    RegisterCurveFilterDialogs();
    m_app = std::make_unique<app::CVexorApp>(false);
    m_app->SetFrameWindows(m_frameWindows);
    EXPECT_TRUE(m_app->InitInstance(arguments));
    QApplication::processEvents();
    return m_app.get();
  }
  app::CMainFrame* Frame() const { return m_app ? m_app->GetMainFrame() : nullptr; }

  std::string MakeWave(const std::string& name, int channels = 2, int rate = 44100, int bits = 16) {
    WavSpec spec;
    spec.channels = channels;
    spec.sampleRate = rate;
    spec.bitsPerSample = bits;
    std::vector<int32_t> samples(static_cast<size_t>(4410 * channels), 0);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i % 64) * 4096) - 131072;
    WriteWav(m_temp / name, spec, samples);
    return (m_temp / name).string();
  }

  std::unique_ptr<app::CVexorApp> m_app;
  // The frame's recording dialog and burners, when a test gives them before Start.
  app::IFrameWindows* m_frameWindows = nullptr;
};

// Frame windows that only note the recordings started (WM_USER+3): the path, or "<dialog's name>"
// when the message carried none.
class RecordingStartSpy : public app::IFrameWindows {
 public:
  void OpenRecordDialog() override {}
  bool RecordDialogOpen() const override { return false; }
  bool CloseRecordDialog() override { return true; }
  void ApplyVoxPreset() override {}
  void StartRecording(const std::string* recordFile) override {
    started.push_back(recordFile ? *recordFile : "<dialog's name>");
  }
  void StopRecording(bool) override {}
  bool DropOnBurner(const std::string&, QPoint) override { return false; }

  std::vector<std::string> started;
};

// The program's document dialogs with Save As and Change Sample Rate answered by the test: Save As
// with `savePath` (empty: Cancel) in the document's own format or with the word length
// `bitsPerSample` when set, keeping the name it offered; Change Sample Rate with `sampleRate`
// (unset: Cancel).
class ScriptedDocumentDialogs : public app::CShellDocumentDialogs {
 public:
  using CShellDocumentDialogs::CShellDocumentDialogs;
  std::optional<SaveWaveChoice> ShowSaveWaveDialog(const SaveWaveRequest& request) override {
    offeredName = request.initialName;
    if (savePath.empty()) return std::nullopt;
    SaveWaveChoice choice;
    choice.path = savePath;
    choice.typeIndex = 0;
    choice.formatTag = request.reference.wFormatTag;
    choice.bitsPerSample = bitsPerSample.value_or(request.reference.wBitsPerSample);
    return choice;
  }
  std::optional<SampleRateChoice> ShowSampleRateDialog(const SampleRateRequest&) override { return sampleRate; }

  std::string savePath;
  std::optional<int> bitsPerSample;
  std::string offeredName;
  std::optional<SampleRateChoice> sampleRate;
};

// Tests of audio documents in the frame: their working folder in the test's folder.
class AudioAppTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    GetGlobals().TempPath = (m_temp / "work").string();
    std::filesystem::create_directories(m_temp / "work");
  }
  void TearDown() override {
    app::SetAudioViewMaker(nullptr);
    AppTest::TearDown();
  }
  app::CAudioDoc* ActiveAudioDoc() { return dynamic_cast<app::CAudioDoc*>(Frame()->ActiveDocument()); }
  // The active window's sound document; the test has one open.
  CVexorDoc& Doc() { return ActiveAudioDoc()->GetVexorDoc(); }
  // Fresh scripted dialogs, asked by the running application's document host from now on; they
  // last until the next call or the end of the test (after the application).
  ScriptedDocumentDialogs& ScriptDialogs() {
    auto next = std::make_unique<ScriptedDocumentDialogs>(Frame());
    app::QtDocumentHost()->UseDialogs(next.get());
    m_dialogs = std::move(next);
    return *m_dialogs;
  }
  // File > Save Source As, the name typed into the program's own save dialog and its Save pressed.
  void SaveSourceAs(const std::string& path) {
    ModalAnswer answer(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [path](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      TypeFileName(dialog->FileView(), path);
      dialog->SendCommand(platform::IDOK);
    });
    Trigger(ID_FILE_SAVESOURCEAS);
    ASSERT_TRUE(answer.Answered());
  }
  // File > Open with `path` typed into the Qt file dialog's name box and Open clicked.
  void OpenThroughFileMenu(const std::string& path) {
    bool stillOpen = false;
    ModalAnswer answer(ModalAnswer::Of<QFileDialog>(), [&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
      QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
      if (name && open) {
        name->setText(QString::fromStdString(path));
        // A click may only close the name box's completion list: the user clicks again.
        for (int attempt = 0; attempt < 3 && dialog->isVisible(); ++attempt) {
          ClickButton(open);
          QApplication::processEvents();
        }
      }
      stillOpen = dialog->isVisible();
      if (stillOpen) dialog->reject();
    });
    Trigger(ID_FILE_OPEN);
    ASSERT_TRUE(answer.Answered()) << "no Open dialog came up";
    ASSERT_FALSE(stillOpen) << "the Open dialog did not take " << path;
  }
  // A command's menu action once the frame has set what is enabled, as a menu shows it.
  QAction* UpdatedAction(unsigned id) {
    Frame()->UpdateCommandUI();
    return Frame()->Action(id);
  }
  // Runs a command as its menu item or key does, once the frame has set what is enabled; the
  // command must be enabled.
  void Trigger(unsigned id) {
    QAction* action = UpdatedAction(id);
    ASSERT_TRUE(action && action->isEnabled()) << id;
    action->trigger();
    Settle();
  }
  // A filter run on what is selected, as the user makes one: the Equalizer's first band lowered a
  // step, Run (OK) pressed, and its window closed again.
  void RunEqualizerBandDown() {
    Trigger(ID_FILTER_EQUALIZER);
    auto* eq = dynamic_cast<CEq*>(*FilterDialogHolder(CEq::kFilterType));
    ASSERT_NE(eq, nullptr);
    eq->BandSlider(0)->triggerAction(QAbstractSlider::SliderPageStepSub);
    Settle();
    ClickButton(eq->GetDlgItemAs<QPushButton>(platform::IDOK));
    Settle();
    eq->SendCommand(platform::IDCANCEL);
    Settle();
  }
  // Lets queued work (deferred closes, posted messages, deferred deletes) run.
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  std::unique_ptr<ScriptedDocumentDialogs> m_dialogs;
};

// Audio tests whose player or preview waits for its device with messages pumped, as in the
// interactive program (the test's application is not interactive and installs no pump of its own).
class PumpedAudioAppTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    m_previousPump = platform::SetPumpHandler([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  }
  void TearDown() override {
    AudioAppTest::TearDown();
    platform::SetPumpHandler(m_previousPump);
    unsetenv("PULSE_SERVER");
  }
  platform::PumpHandler m_previousPump;
};

}  // namespace vxtest
