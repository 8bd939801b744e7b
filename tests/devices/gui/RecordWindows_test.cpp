// The recording windows as a user drives them, offscreen and without a sound card: the Record File
// dialog over a scripted capture device (record, stop and append; the format question; monitoring;
// Space; edits that refuse bad values; Close; Save of a split recording), its meters, "Set Levels",
// the Timer Recording dialog over its thread, the Volume Control on a private PulseAudio server, and
// recordings through the dialog from the ALSA null device, a PulseAudio source and a JACK server.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "FakeBackend.h"
#include "devices/AlsaBackend.h"
#include "devices/CaptureStore.h"
#include "devices/JackSound.h"
#include "devices/Mixer.h"
#include "devices/PulseDevices.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/TimerRecord.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordMeters.h"
#include "devices/gui/RecordingWindows.h"
#include "devices/gui/TimerRecordDialog.h"
#include "devices/gui/VolumeControl.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"
#include "ui/UiTestSupport.h"
#include "wave/Riff.h"

namespace {

namespace fs = std::filesystem;
using namespace devgui;

// Keeps an environment variable for the test's length.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentVariable() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

using WindowTest = vxtest::UiTest;
using vxtest::EnsureApp;

// Starts a private PulseAudio server and points this process's clients at it for the test's
// length; the test skips when the program is not installed.
void ServePulse(vxtest::PrivatePulseServer& server, std::optional<EnvironmentVariable>& pulse) {
  std::string reason;
  if (!server.Start(&reason)) {
    if (!vxtest::PrivatePulseServer::Installed()) GTEST_SKIP() << reason;
    FAIL() << reason;
  }
  pulse.emplace("PULSE_SERVER", server.Address());
}

// A sound-server device that records from the private server's null sink's monitor.
std::unique_ptr<CDirectSound> PulseMonitorDevice() {
  GetGlobals().DriverTechnology = kDriverPulse;
  auto device = std::make_unique<CDirectSound>();
  static const settings::Guid monitor = PulseNameGuid("null.monitor");
  device->SetRecordDeviceGuid(&monitor);
  return device;
}

// Records half a second through the dialog, handing the device's messages over as the main window
// would, then saves it under a chosen name: the file is opened and sox reads it.
void RecordSaveAndCheck(const fs::path& folder, vxtest::FakeWindow& mainWindow,
                        const std::vector<std::string>& opened) {
  const auto dispatch = [&] {
    for (const auto& m : mainWindow.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  };
  vxtest::FileDialogRecorder files;
  CRecordDlg* dialog = CRecordDlg::Instance();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->GetDlgItem(IDC_REC_RECORD), Qt::LeftButton);
  ASSERT_EQ(Transport()->GetState(), kTransportRecording);
  CSoundIO* device = Transport()->Device();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return device->GetRecordedBytes() >= 88200; }, dispatch));
  QTest::mouseClick(dialog->GetDlgItem(IDC_REC_STOP), Qt::LeftButton);
  const std::string saved = (folder / "saved.wav").string();
  files.Answer(saved);
  QTest::mouseClick(dialog->GetDlgItem(IDC_REC_SAVE), Qt::LeftButton);
  EXPECT_EQ(CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{saved});
  uint32_t bytes = 0;
  int channels = 0, rate = 0;
  ASSERT_EQ(CWaveIO::GetFileInfo(saved, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_GE(bytes, 88200u);
  if (vxtest::HaveTool("sox")) {
    std::string out;
    ASSERT_EQ(vxtest::RunTool({"sox", "--i", "-s", saved}, &out), 0);
    EXPECT_EQ(std::stoul(out) * 4, bytes);
  }
}

class RecordDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    m_savedTechnology = GetGlobals().DriverTechnology;
    GetGlobals().DriverTechnology = kDriverAlsa;
    auto backend = std::make_unique<devtest::FakeBackend>();
    m_backend = backend.get();
    m_device = std::make_unique<CMMEAudio>(std::move(backend));
    m_transport.m_pDevice = m_device.get();
    m_transport.m_hMainWindow = &m_main;
    InstallTransport(&m_transport);
  }
  void TearDown() override {
    if (CRecordDlg* open = CRecordDlg::Instance()) open->DestroyWindow();
    QApplication::processEvents();
    m_device->StopRecord();
    InstallTransport(nullptr);
    GetGlobals().DriverTechnology = m_savedTechnology;
    WindowTest::TearDown();
  }
  CRecordDlg* Open() {
    CRecordDlg* dialog = OpenRecordDialog(nullptr, &m_services);
    dialog->Session().makeTempWaveName = [this] {
      return (m_temp / ("rec" + std::to_string(++m_names) + ".wav")).string();
    };
    return dialog;
  }
  // One whole record buffer (44.1 kHz 16-bit stereo: 19,600 bytes) of a byte value.
  std::string Capture(char value) {
    const std::string block(19600, value);
    EXPECT_TRUE(m_backend->Capture(*m_device, block));
    return block;
  }
  static std::string Data(const std::string& path) { return vxtest::WavDataChunk(vxtest::ReadBytes(path)); }
  // The user picks an entry of a list.
  static void Choose(CRecordDlg* dialog, unsigned id, int index) {
    auto* combo = dialog->GetDlgItemAs<QComboBox>(id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  static void Click(CRecordDlg* dialog, unsigned id) { QTest::mouseClick(dialog->GetDlgItem(id), Qt::LeftButton); }
  // Records, saves and checks through a real device, then goes back to the scripted one.
  void RecordThrough(CSoundIO& device) {
    m_transport.m_pDevice = &device;
    Open();
    RecordSaveAndCheck(m_temp.path(), m_main, m_opened);
    device.Close();
    m_transport.m_pDevice = m_device.get();
  }

  // The take's disk stalls once a second of it is written: the write waits until `device` has lost
  // half a second of sound it had no room for, and then the disk goes on. Stop tells the loss once, naming the take's
  // file, and Save keeps the take and tells nothing more. Out: the frames of the file the take was
  // kept in.
  void StallTheDiskUntilSoundIsLost(CSoundIO& device, uint32_t* keptFrames) {
    m_transport.m_pDevice = &device;
    CRecordDlg* dialog = Open();
    const auto dispatch = [&] {
      for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
    };
    std::atomic<bool> stalled{false}, release{false};
    wave::SetWriteFaultForTests([&](const std::string&, int64_t offset, int64_t) {
      if (offset >= 176400 && !stalled.exchange(true))
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    struct Restore {
      std::atomic<bool>& release;
      ~Restore() {
        release = true;
        wave::SetWriteFaultForTests({});
      }
    } restore{release};
    Click(dialog, IDC_REC_RECORD);
    ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
    ASSERT_TRUE(vxtest::WaitUntil([&] { return device.LostCaptureFrames() >= 44100 / 2; }, dispatch));
    release = true;
    // Sound after the loss reaches the file too.
    const uint32_t atRelease = device.GetRecordedBytes();
    ASSERT_TRUE(vxtest::WaitUntil([&] { return device.GetRecordedBytes() >= atRelease + 176400; }, dispatch));
    Click(dialog, IDC_REC_STOP);
    dispatch();
    const std::string file = dialog->Session().m_strFileName;
    ASSERT_EQ(m_boxes.Count(), 1u) << m_boxes.LastText();
    const std::string told = m_boxes.LastText();
    const std::string_view text(kRecordSoundLostText);
    const std::string lead(text.substr(0, text.find("%1")));
    ASSERT_EQ(told.rfind(lead, 0), 0u) << told;
    const double seconds = std::stod(told.substr(lead.size()));
    EXPECT_GE(seconds, 0.5);
    EXPECT_NEAR(seconds, static_cast<double>(device.LostCaptureFrames()) / 44100, 0.051);
    EXPECT_NE(told.find("\nFile: " + file + "\n"), std::string::npos) << told;
    const std::string take = Data(file);
    EXPECT_GE(take.size(), 2 * 176400u) << "what was recorded before and after the loss is kept";
    vxtest::FileDialogRecorder files;
    const std::string saved = (m_temp / "kept.wav").string();
    files.Answer(saved);
    Click(dialog, IDC_REC_SAVE);
    EXPECT_EQ(CRecordDlg::Instance(), nullptr);
    EXPECT_EQ(m_boxes.Count(), 1u) << "told once: " << m_boxes.LastText();
    EXPECT_TRUE(Data(saved) == take) << "the saved take is the one recorded";
    *keptFrames = static_cast<uint32_t>(Data(saved).size() / 4);
    device.Close();
    m_transport.m_pDevice = m_device.get();
  }

  // The application's timer thread put back on the real clock when a test that moved it ends.
  struct TimerThreadBack {
    CTimerRecordThread& t;
    ~TimerThreadBack() {
      t.Cancel();
      t.clock = [] { return std::time(nullptr); };
      t.waiter = nullptr;
      t.window = nullptr;
    }
  };
  // The timer thread on a clock stopped at `now`: its wait for the early start ends at once and the
  // set time never comes before a cancel. `waits` counts the waits.
  static void HoldBeforeTheSetTime(CTimerRecordThread& thread, std::time_t now, std::atomic<int>& waits) {
    thread.clock = [now] { return now; };
    thread.waiter = [&waits](std::time_t, const std::atomic<bool>& cancelled) {
      if (++waits == 1) return !cancelled.load();
      while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return false;
    };
  }
  // Hands what the timer thread posted (once `msg` came; 0: either message) to the handlers the
  // main window runs for them.
  void DeliverTimerMessages(vxtest::FakeWindow& timerWindow, unsigned msg) {
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      return msg ? timerWindow.Count(msg) > 0
                 : timerWindow.Count(WM_START_TIMED_RECORDING) + timerWindow.Count(WM_STOP_TIMED_RECORDING) > 0;
    }));
    for (const auto& m : timerWindow.Take()) {
      if (m.msg == WM_STOP_TIMED_RECORDING) StopTimedRecording(m.wParam != 0);
      if (m.msg != WM_START_TIMED_RECORDING) continue;
      std::unique_ptr<std::string> name(reinterpret_cast<std::string*>(m.lParam));
      StartTimedRecording(nullptr, &m_services, name.get());
    }
  }

  devtest::FakeBackend* m_backend = nullptr;
  std::unique_ptr<CMMEAudio> m_device;
  CTransport m_transport;
  vxtest::FakeWindow m_main;
  std::vector<std::string> m_opened;
  std::string m_openElsewhere;
  // The application as the dialog sees it: m_openElsewhere is open, what it opens goes to m_opened.
  struct Services : IRecordServices {
    RecordDialogTest& test;
    explicit Services(RecordDialogTest& t) : test(t) {}
    bool IsDocumentOpen(const std::string& path) const override { return path == test.m_openElsewhere; }
    void OpenDocument(const std::string& path) override { test.m_opened.push_back(path); }
    bool IsMainWindowMinimised() const override { return false; }
  } m_services{*this};
  int m_names = 0;
  int m_savedTechnology = 0;
};

TEST_F(RecordDialogTest, RecordStopRecordAppendsAndAFormatChangeNeedsAYes) {
  CRecordDlg* dialog = Open();
  ASSERT_EQ(CRecordDlg::Instance(), dialog);
  EXPECT_FALSE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled());
  Click(dialog, IDC_REC_RECORD);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_REC_RECORD), "Stop");
  EXPECT_TRUE(dialog->HasTimer(IDT_REC_METERS));
  EXPECT_TRUE(dialog->HasTimer(IDT_REC_SECOND));
  EXPECT_FALSE(dialog->GetDlgItem(IDC_REC_RATE)->isEnabled());
  EXPECT_FALSE(dialog->GetDlgItem(IDC_REC_DEVICE)->isEnabled()) << "no device change while recording";
  const std::string first = Capture('a');
  Click(dialog, IDC_REC_STOP);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_REC_RECORD), "Re-Record");
  EXPECT_FALSE(dialog->HasTimer(IDT_REC_METERS));
  EXPECT_TRUE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled());
  const std::string file = dialog->Session().m_strFileName;
  Click(dialog, IDC_REC_RECORD);
  const std::string second = Capture('b');
  Click(dialog, IDC_REC_STOP);
  EXPECT_EQ(dialog->Session().m_strFileName, file);
  EXPECT_TRUE(Data(file) == first + second) << "Record after Stop appends";

  // No to the question leaves format and recording as they were.
  m_boxes.Answer({platform::IDNO});
  Click(dialog, IDC_REC_MONO);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_RECORD_FORMAT_CHANGE));
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_REC_STEREO));
  EXPECT_FALSE(dialog->Meters()->IsMono());
  m_boxes.Answer({platform::IDNO});
  Choose(dialog, IDC_REC_RATE, 0);
  EXPECT_EQ(dialog->GetDlgItemAs<QComboBox>(IDC_REC_RATE)->currentIndex(), 3);
  EXPECT_TRUE(Data(file) == first + second);
  // Yes: mono, and the next Record starts the file anew.
  m_boxes.Answer({platform::IDYES});
  Click(dialog, IDC_REC_MONO);
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_REC_MONO));
  EXPECT_TRUE(dialog->Meters()->IsMono());
  Click(dialog, IDC_REC_RECORD);
  EXPECT_EQ(m_backend->format.nChannels, 1);
  EXPECT_EQ(Data(dialog->Session().m_strFileName), "");
}

// While it records the Rec button reads "Stop", and a press stops as it says, keeping the take.
TEST_F(RecordDialogTest, RecReadingStopStopsTheRecording) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording);
  ASSERT_EQ(dialog->GetDlgItemText(IDC_REC_RECORD), "Stop");
  const std::string kept = Capture('s');
  Click(dialog, IDC_REC_RECORD);
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_REC_RECORD), "Re-Record");
  EXPECT_TRUE(Data(dialog->Session().m_strFileName) == kept);
  EXPECT_TRUE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled());
}

TEST_F(RecordDialogTest, PauseWhileStoppedMonitorsThenRecordKeepsSoundAtOnce) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_PAUSE);
  ASSERT_EQ(m_transport.GetState(), kTransportRecordPaused);
  Capture('\x40');
  dialog->Refresh();
  EXPECT_EQ(dialog->Meters()->StateText(), "Rec Pause");
  EXPECT_GT(dialog->Meters()->Level(0), 0) << "the meters move";
  EXPECT_EQ(Data(dialog->Session().m_strFileName), "") << "nothing is written while monitoring";
  Click(dialog, IDC_REC_RECORD);
  EXPECT_EQ(m_transport.GetState(), kTransportRecording);
  const std::string kept = Capture('k');
  dialog->Refresh();
  EXPECT_EQ(dialog->Meters()->StateText(), "Recording");
  Click(dialog, IDC_REC_STOP);
  EXPECT_TRUE(Data(dialog->Session().m_strFileName) == kept);
  EXPECT_EQ(dialog->Meters()->StateText(), "Stopped");
}

TEST_F(RecordDialogTest, SpaceRecordsPausesAndRecordsAgain) {
  CRecordDlg* dialog = Open();
  dialog->activateWindow();
  const std::pair<int, const char*> steps[] = {{kTransportRecording, "stopped: Record"},
                                               {kTransportRecordPaused, "recording: Pause"},
                                               {kTransportRecording, "paused: Record"}};
  for (const auto& [state, what] : steps) {
    QTest::keyClick(dialog->GetDlgItem(IDC_REC_VOX), Qt::Key_Space);
    EXPECT_EQ(m_transport.GetState(), state) << what;
  }
  EXPECT_FALSE(dialog->IsDlgButtonChecked(IDC_REC_VOX)) << "Space goes to the accelerator, not the focused box";
}

TEST_F(RecordDialogTest, EditsRefuseBadValuesBeforeTheyReachTheTransport) {
  CRecordDlg* dialog = Open();
  dialog->CheckDlgButton(IDC_REC_VOX, true);
  dialog->SendCommand(IDC_REC_VOX);
  auto* seconds = dialog->GetDlgItemAs<QSpinBox>(IDC_REC_VOX_SECONDS);
  auto* level = dialog->GetDlgItemAs<QSpinBox>(IDC_REC_VOX_LEVEL);
  auto* custom = dialog->GetDlgItemAs<QSpinBox>(IDC_REC_CUSTOM_RATE);
  EXPECT_EQ(dialog->GetDlgItem(IDC_REC_VOX_SECONDS_SPIN), seconds);
  EXPECT_FALSE(custom->isEnabled()) << "the custom rate waits for \"Custom\"";
  Choose(dialog, IDC_REC_RATE, 6);
  EXPECT_TRUE(custom->isEnabled());
  const struct {
    QSpinBox* spin;
    const char* typed;
  } typing[] = {{seconds, "abc"}, {seconds, "999"}, {level, "12"}, {level, "x"}, {custom, "9999999"}, {custom, "-5"}};
  for (const auto& t : typing) {
    t.spin->setFocus();
    t.spin->selectAll();
    QTest::keyClicks(t.spin, t.typed);
    QTest::keyClick(t.spin, Qt::Key_Tab);
    EXPECT_GE(t.spin->value(), t.spin->minimum()) << t.typed;
    EXPECT_LE(t.spin->value(), t.spin->maximum()) << t.typed;
  }
  EXPECT_EQ(seconds->maximum(), 360);
  EXPECT_EQ(level->maximum(), 0);
  Click(dialog, IDC_REC_RECORD);
  EXPECT_LE(m_transport.m_nVoxMinDuration, 360000);
  EXPECT_LE(m_transport.m_nVoxTripLevel, 8388607);
  EXPECT_EQ(m_transport.m_nVoxMinDuration, seconds->value() * 1000);
  EXPECT_EQ(static_cast<int>(m_backend->format.nSamplesPerSec), custom->value());
}

TEST_F(RecordDialogTest, CloseAnsweredNoKeepsDialogAndFileYesDiscards) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  const std::string kept = Capture('n');
  m_boxes.Answer({platform::IDNO});
  Click(dialog, IDCANCEL_BUTTON);
  EXPECT_EQ(m_boxes.LastText(), "Discard new recording?");
  EXPECT_EQ(CRecordDlg::Instance(), dialog);
  const std::string file = dialog->Session().m_strFileName;
  EXPECT_TRUE(Data(file) == kept);
  m_boxes.Answer({platform::IDYES});
  dialog->close();  // the close box
  EXPECT_EQ(CRecordDlg::Instance(), nullptr);
  EXPECT_FALSE(fs::exists(file));
}

// A capture device that does not open: one message naming the driver's reason, the dialog
// stopped, and no recording to save or discard (the working file is gone).
TEST_F(RecordDialogTest, ASetUpFailureSaysWhyOnceAndLeavesNothingToSaveOrDiscard) {
  m_backend->failOpenInput = true;
  CRecordDlg* dialog = Open();
  const size_t before = m_boxes.Count();
  Click(dialog, IDC_REC_RECORD);
  QApplication::processEvents();
  ASSERT_EQ(m_boxes.Count(), before + 1);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_RECORD_SETUP_ERROR) + "\n\nno capture");
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_REC_RECORD), "Rec");
  EXPECT_FALSE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled());
  EXPECT_FALSE(fs::exists(m_temp / "rec1.wav"));
  Click(dialog, IDCANCEL_BUTTON);
  EXPECT_EQ(m_boxes.Count(), before + 1) << "Close offers nothing: " << m_boxes.LastText();
  EXPECT_EQ(CRecordDlg::Instance(), nullptr);
}

// JACK with its server gone: the one message names the server and what it answered.
TEST_F(RecordDialogTest, AJackServerThatCannotBeReachedIsNamedInOneMessage) {
  GetGlobals().DriverTechnology = kDriverJack;
  CAsioSound device;
  device.SetPlayDeviceName("vx-gone");
  device.SetRecordDeviceName("vx-gone");
  m_transport.m_pDevice = &device;
  CRecordDlg* dialog = Open();
  const size_t before = m_boxes.Count();
  Click(dialog, IDC_REC_RECORD);
  QApplication::processEvents();
  EXPECT_EQ(m_boxes.Count(), before + 1);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_RECORD_SETUP_ERROR) +
                                    "\n\nThe JACK server \"vx-gone\" could not be reached: no server of that name "
                                    "answers (is it running?).");
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  Click(dialog, IDCANCEL_BUTTON);
  EXPECT_EQ(m_boxes.Count(), before + 1);
  m_transport.m_pDevice = m_device.get();
}

// However recording ends (Stop, Close, the timer's stop), the status bar no longer says it records.
TEST_F(RecordDialogTest, TheStatusBarSaysReadyOnceRecordingStops) {
  const std::string timed = (m_temp / "timed.wav").string();
  const struct {
    const char* how;
    std::function<void(CRecordDlg*)> stop;
  } cases[] = {
      {"Stop", [](CRecordDlg* d) { Click(d, IDC_REC_STOP); }},
      {"Close", [this](CRecordDlg* d) {
         m_boxes.Answer({platform::IDYES});
         Click(d, IDCANCEL_BUTTON);
       }},
      {"timer", [](CRecordDlg*) { StopTimedRecording(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    vxtest::StatusRecorder status;
    CRecordDlg* dialog = Open();
    Click(dialog, IDC_REC_RECORD);
    Capture('s');
    ASSERT_FALSE(status.Events(platform::StatusCall::Text).empty());
    EXPECT_EQ(status.Events(platform::StatusCall::Text).back().text.rfind("Recording to file ", 0), 0u);
    c.stop(dialog);
    QApplication::processEvents();
    EXPECT_EQ(m_transport.GetState(), kTransportStopped);
    EXPECT_EQ(status.Events(platform::StatusCall::Text).back().text, platform::LoadString(IDS_READY));
    if (CRecordDlg* open = CRecordDlg::Instance()) open->DestroyWindow();
    QApplication::processEvents();
  }
}

TEST_F(RecordDialogTest, ARecordingTheTransportEndsItselfIsKeptAndShownStopped) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  const std::string kept = Capture('d');
  // The disk is full: the transport tells the user which file, and stops.
  m_transport.OnRecordWriteFailed();
  std::string said = platform::LoadString(IDS_WAVE_ERR_WRITE);
  while (!said.empty() && said.back() == ' ') said.pop_back();
  EXPECT_EQ(m_boxes.LastText().rfind(said, 0), 0u) << m_boxes.LastText();
  EXPECT_NE(m_boxes.LastText().find("\nFile: "), std::string::npos) << m_boxes.LastText();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return dialog->GetDlgItemText(IDC_REC_RECORD) == "Re-Record"; },
                                [] { QApplication::processEvents(); }));
  EXPECT_EQ(dialog->Meters()->StateText(), "Stopped");
  EXPECT_TRUE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled());
  EXPECT_TRUE(Data(dialog->Session().m_strFileName) == kept);
}

TEST_F(RecordDialogTest, ADialogDestroyedWhileRecordingFinishesItsFile) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  const std::string kept = Capture('q');
  const std::string file = dialog->Session().m_strFileName;
  delete dialog;
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_TRUE(Data(file) == kept);
}

TEST_F(RecordDialogTest, SaveOfASplitRecordingAsksOneNameAndOpensPartOne) {
  vxtest::FileDialogRecorder files;
  m_transport.m_dwSplitBytes = 20000;
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  std::string all;
  for (char v : {'a', 'b', 'c', 'd', 'e'}) all += Capture(v);
  // Save stops the recording before it asks for the name.
  fs::create_directories(m_temp / "out");
  files.Answer((m_temp / "out" / "take").string());
  Click(dialog, IDC_REC_SAVE);
  ASSERT_EQ(files.Shown().size(), 1u);
  EXPECT_EQ(files.Shown()[0].defaultExtension, "wav");
  EXPECT_EQ(files.Shown()[0].filter, "Wave File (*.wav)|*.wav|All files (*.*)|*.*||");
  ASSERT_GE(m_boxes.Count(), 1u);
  EXPECT_EQ(m_boxes.Shown()[0].text.rfind("This file has been broken up into 3 files", 0), 0u);
  const auto part = [&](int i) { return (m_temp / "out" / ("take_part" + std::to_string(i) + ".wav")).string(); };
  EXPECT_EQ(m_opened, std::vector<std::string>{part(1)});
  EXPECT_EQ(CRecordDlg::Instance(), nullptr) << "the dialog closes after Save";
  EXPECT_TRUE(Data(part(1)) + Data(part(2)) + Data(part(3)) == all) << "nothing of the recording is lost";
  if (vxtest::HaveTool("sox")) {
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(vxtest::RunTool({"sox", "--i", "-c", part(i)}), 0) << part(i);
  }
}

TEST_F(RecordDialogTest, SaveOverAFileOpenInAWindowIsRefusedAndTheRecordingStays) {
  vxtest::FileDialogRecorder files;
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  const std::string kept = Capture('s');
  const std::string target = (m_temp / "busy.wav").string();
  vxtest::WriteBytes(target, "old");
  m_openElsewhere = target;
  files.Answer(target);
  m_boxes.Answer({platform::IDYES});
  Click(dialog, IDC_REC_SAVE);
  EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_FILE_OPEN_ELSEWHERE));
  EXPECT_EQ(CRecordDlg::Instance(), dialog);
  EXPECT_EQ(vxtest::ReadBytes(target), "old");
  EXPECT_TRUE(Data(dialog->Session().m_strFileName) == kept);
}

TEST_F(RecordDialogTest, TimedRecordingStartsIntoTheNamedFileAndStopOpensIt) {
  const std::string file = (m_temp / "tonight.wav").string();
  StartTimedRecording(nullptr, &m_services, &file);
  ASSERT_NE(CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(m_transport.GetState(), kTransportRecording);
  const std::string kept = Capture('t');
  StopTimedRecording(true);
  EXPECT_EQ(CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(m_opened, std::vector<std::string>{file});
  EXPECT_TRUE(Data(file) == kept);
}

// A timed recording that cannot take its name (here a folder stands there) stays in its working
// file, which the one message names and which is opened, so nothing recorded is lost.
TEST_F(RecordDialogTest, ATimedRecordingThatCannotTakeItsNameStaysWhereTheMessageSays) {
  const fs::path target = m_temp / "taken.wav";
  fs::create_directories(target);
  const std::string name = target.string();
  StartTimedRecording(nullptr, &m_services, &name);
  CRecordDlg* dialog = CRecordDlg::Instance();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording);
  const std::string working = dialog->Session().m_strFileName;
  const std::string kept = Capture('w');
  const size_t boxes = m_boxes.Count();
  StopTimedRecording(true);
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find(working), std::string::npos) << m_boxes.LastText();
  EXPECT_EQ(m_opened, std::vector<std::string>{working});
  EXPECT_TRUE(Data(working) == kept);
  EXPECT_TRUE(fs::is_directory(target));
}

// The application's timer thread on a clock the test moves: its early start message opens the
// dialog monitoring (the device runs, nothing is kept), the one at the set time only opens the
// gate, so what the device captures from then on is the recording; the stop message ends it. A
// file already under the timer's name stays as it was until the recording is kept over it.
TEST_F(RecordDialogTest, ATimedRecordingIsReadyAheadAndKeepsSoundFromItsSetTime) {
  CTimerRecordThread& thread = TimerRecordThread();
  vxtest::FakeWindow timerWindow;
  std::mutex lock;
  std::vector<std::time_t> dues;
  std::atomic<int> allowed{0};
  const std::time_t now = 1718013600;
  thread.clock = [now] { return now; };
  // Each wait ends when the test allows it, as if its time had come.
  thread.waiter = [&](std::time_t due, const std::atomic<bool>& cancelled) {
    size_t n = 0;
    {
      std::lock_guard guard(lock);
      dues.push_back(due);
      n = dues.size();
    }
    while (!cancelled && allowed < static_cast<int>(n)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !cancelled;
  };
  thread.window = &timerWindow;
  const TimerThreadBack restore{thread};
  auto deliver = [&] { DeliverTimerMessages(timerWindow, 0); };
  CVXEvent event;
  event.start = SecondsAfterMidnight(now) + 60;
  event.stop = event.start + 60;
  event.file = (m_temp / "timed.wav").string();
  const std::string old = vxtest::MakeWavBytes({.channels = 2}, std::vector<int32_t>(4000, 123456));
  vxtest::WriteBytes(event.file, old);
  fs::permissions(event.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(thread.Start(event));

  allowed = 1;  // start - lead
  deliver();
  CRecordDlg* dialog = CRecordDlg::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(m_transport.GetState(), kTransportRecordPaused) << "the device runs ahead of the set time";
  const std::string working = dialog->Session().m_strFileName;
  EXPECT_EQ(fs::path(working).parent_path(), m_temp.path()) << "a working file beside the timer's file: " << working;
  EXPECT_EQ(fs::status(working).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  Capture('e');
  EXPECT_EQ(Data(working), "") << "nothing before the set time is kept";

  allowed = 2;  // the set time
  deliver();
  EXPECT_EQ(m_transport.GetState(), kTransportRecording);
  EXPECT_EQ(dialog->Session().m_strFileName, working);
  const std::string kept = Capture('k');
  EXPECT_TRUE(vxtest::ReadBytes(event.file) == old) << "the old file stays until the recording is kept";

  allowed = 3;  // the stop
  deliver();
  EXPECT_EQ(CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(m_opened, std::vector<std::string>{event.file});
  EXPECT_TRUE(Data(event.file) == kept);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(fs::status(event.file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the replaced file's mode is kept";
  const std::vector<std::time_t> expected = {now + 60 - kTimerLeadSeconds, now + 60, now + 120};
  std::lock_guard guard(lock);
  EXPECT_EQ(dues, expected);
}

// The timer cancelled while its recording is made ready (Rec Pause, ahead of the set time): the
// dialog it opened closes, nothing is kept, opened or offered for saving.
TEST_F(RecordDialogTest, CancellingATimerThatMadeItsRecordingReadyClosesItAndKeepsNothing) {
  CTimerRecordThread& thread = TimerRecordThread();
  vxtest::FakeWindow timerWindow;
  std::atomic<int> waits{0};
  const std::time_t now = 1718013600;
  HoldBeforeTheSetTime(thread, now, waits);
  thread.window = &timerWindow;
  const TimerThreadBack restore{thread};
  auto deliver = [&](unsigned msg) { DeliverTimerMessages(timerWindow, msg); };
  CVXEvent event;
  event.start = SecondsAfterMidnight(now) + 60;
  event.stop = event.start + 60;
  event.file = (m_temp / "timed.wav").string();
  ASSERT_TRUE(thread.Start(event));
  deliver(WM_START_TIMED_RECORDING);
  ASSERT_NE(CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(m_transport.GetState(), kTransportRecordPaused);
  Capture('e');
  const size_t boxes = m_boxes.Count();

  thread.Cancel();
  EXPECT_FALSE(thread.IsRunning());
  deliver(WM_STOP_TIMED_RECORDING);
  QApplication::processEvents();
  EXPECT_EQ(CRecordDlg::Instance(), nullptr) << "the dialog the timer opened is closed";
  EXPECT_EQ(m_transport.GetState(), kTransportStopped);
  EXPECT_FALSE(fs::exists(event.file)) << "the empty file made ready is not left behind";
  EXPECT_TRUE(m_opened.empty());
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
}

// The timer set and cancelled through its dialog's buttons while the recording is made ready ahead
// of the set time, over a file that already holds a recording: the old file is left byte for byte
// and no working file stays, unless the user pressed Rec in the meantime; that recording is kept
// under the timer's name and opened, as at the timer's own stop.
TEST_F(RecordDialogTest, CancellingTheTimerInsideItsLeadLeavesAnOldFileOrKeepsWhatTheUserRecorded) {
  struct Case {
    const char* what;
    bool deviceFails;
    bool pressRec;
  };
  const Case cases[] = {{"nothing recorded", false, false},
                        {"the device fails at the early start", true, false},
                        {"Rec pressed by hand", false, true}};
  const std::time_t now = 1718013600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTimerRecordThread& thread = TimerRecordThread();
    vxtest::FakeWindow timerWindow;
    std::atomic<int> waits{0};
    HoldBeforeTheSetTime(thread, now, waits);
    thread.window = &timerWindow;
    const TimerThreadBack restore{thread};
    m_opened.clear();
    m_backend->failOpenInput = c.deviceFails;

    const fs::path folder = m_temp / c.what;
    fs::create_directories(folder);
    const fs::path target = folder / "evidence.wav";
    const std::string old = vxtest::MakeWavBytes({.channels = 2}, std::vector<int32_t>(4000, -654321));
    vxtest::WriteBytes(target, old);

    CTimerRecord timer(nullptr);
    timer.clock = [now] { return now; };
    timer.Create(nullptr);
    auto* file = timer.GetDlgItemAs<QLineEdit>(IDC_TIMER_FILE);
    file->clear();
    QTest::keyClicks(file, QString::fromStdString(target.string()));
    const int start = static_cast<int>(SecondsAfterMidnight(now) + 60);
    timer.GetDlgItemAs<QTimeEdit>(IDC_TIMER_START)->setTime(QTime(0, 0).addSecs(start));
    timer.GetDlgItemAs<QTimeEdit>(IDC_TIMER_END)->setTime(QTime(0, 0).addSecs(start + 60));
    QTest::mouseClick(timer.GetDlgItem(IDC_TIMER_SET), Qt::LeftButton);
    ASSERT_TRUE(thread.IsRunning());
    const size_t boxesBefore = m_boxes.Count();
    DeliverTimerMessages(timerWindow, WM_START_TIMED_RECORDING);
    CRecordDlg* dialog = CRecordDlg::Instance();
    ASSERT_NE(dialog, nullptr);
    std::string kept;
    if (c.deviceFails) {
      EXPECT_EQ(m_boxes.Count(), boxesBefore + 1) << "one message says why";
      EXPECT_EQ(m_transport.GetState(), kTransportStopped);
    } else {
      ASSERT_EQ(m_transport.GetState(), kTransportRecordPaused);
      Capture('e');
      if (c.pressRec) {
        Click(dialog, IDC_REC_RECORD);
        ASSERT_EQ(m_transport.GetState(), kTransportRecording);
        kept = Capture('r');
      }
    }
    EXPECT_TRUE(vxtest::ReadBytes(target) == old) << "the early start leaves the timer's file alone";

    QTest::mouseClick(timer.GetDlgItem(IDC_TIMER_CANCEL), Qt::LeftButton);
    EXPECT_FALSE(thread.IsRunning());
    DeliverTimerMessages(timerWindow, WM_STOP_TIMED_RECORDING);
    QApplication::processEvents();
    EXPECT_EQ(CRecordDlg::Instance(), nullptr);
    EXPECT_EQ(m_transport.GetState(), kTransportStopped);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"evidence.wav"}) << "no working file is left";
    if (c.pressRec) {
      EXPECT_EQ(m_opened, std::vector<std::string>{target.string()}) << "the kept recording opens";
      EXPECT_TRUE(Data(target.string()) == kept);
    } else {
      EXPECT_TRUE(m_opened.empty());
      EXPECT_TRUE(vxtest::ReadBytes(target) == old) << "the old file is byte for byte as it was";
    }
    m_backend->failOpenInput = false;
  }
}

TEST_F(RecordDialogTest, VoxPresetAndTheLiveModeBesideAWindow) {
  OpenRecordDialogWithVox(nullptr, &m_services);
  CRecordDlg* dialog = CRecordDlg::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsDlgButtonChecked(IDC_REC_VOX));
  EXPECT_EQ(dialog->GetDlgItemAs<QSpinBox>(IDC_REC_VOX_LEVEL)->value(), -45);
  EXPECT_EQ(dialog->GetDlgItemAs<QSpinBox>(IDC_REC_VOX_SECONDS)->value(), 3);
  EXPECT_TRUE(m_transport.m_bVoxOn);
  EXPECT_EQ(m_transport.m_nVoxTripLevel, VoxTripLevel(-45));

  QWidget filter;
  filter.setGeometry(700, 100, 300, 200);
  filter.show();
  const LiveModeWindows live = MakeLiveModeWindows(&m_services);
  live.showRecordDialogBeside(&filter);
  EXPECT_TRUE(dialog->Session().controls.feedThrough);
  EXPECT_EQ(dialog->frameGeometry().right() + 1, filter.frameGeometry().left());
  EXPECT_EQ(dialog->frameGeometry().top(), filter.frameGeometry().top());
  // With no room left of the window it stays on the screen, over the window's left edge.
  filter.move(10, 100);
  live.showRecordDialogBeside(&filter);
  EXPECT_EQ(dialog->frameGeometry().left(), filter.screen()->availableGeometry().left());
  live.closeRecordDialog();
  EXPECT_EQ(CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "VoxLevel", 0), -45);
}

TEST_F(RecordDialogTest, RecordsFromTheAlsaNullDeviceAndSavesAFileSoxReads) {
  CMMEAudio device(MakeAlsaBackend("null", "null"));
  RecordThrough(device);
}

TEST_F(RecordDialogTest, RecordsFromAPulseAudioSourceAndSavesAFileSoxReads) {
  vxtest::PrivatePulseServer server;
  std::optional<EnvironmentVariable> pulse;
  ServePulse(server, pulse);
  if (IsSkipped() || HasFatalFailure()) return;
  auto device = PulseMonitorDevice();
  RecordThrough(*device);
}

// The null sink renders ahead of the clock, so its monitor's stream gives its first sample up to
// two seconds after the press of Rec: the file still spans the presses of Rec and Stop, to within
// one capture chunk of what the capture counted between them.
TEST_F(RecordDialogTest, APulseRecordingHoldsEverythingFromRecToStop) {
  vxtest::PrivatePulseServer server;
  std::optional<EnvironmentVariable> pulse;
  ServePulse(server, pulse);
  if (IsSkipped() || HasFatalFailure()) return;
  auto device = PulseMonitorDevice();
  m_transport.m_pDevice = device.get();
  CRecordDlg* dialog = Open();
  const auto dispatch = [&] {
    for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  };
  Click(dialog, IDC_REC_RECORD);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return device->GetRecordedBytes() >= 2 * 176400u; }, dispatch));
  Click(dialog, IDC_REC_STOP);
  const std::string file = dialog->Session().m_strFileName;
  uint32_t bytes = 0;
  int channels = 0, rate = 0;
  ASSERT_EQ(CWaveIO::GetFileInfo(file, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const int64_t frames = bytes / 4;
  const int64_t span = static_cast<int64_t>(device->CapturedSpanFrames());
  const int64_t chunk = 44100 / 8;
  EXPECT_GE(span, 2 * 44100 - chunk);
  EXPECT_LE(std::abs(frames - span), chunk) << "file " << frames << " frames, span " << span << ", lead-in "
                                            << device->LeadInFrames();
  m_boxes.Answer({platform::IDYES});
  Click(dialog, IDCANCEL_BUTTON);
  device->Close();
  m_transport.m_pDevice = m_device.get();
}

// A device whose capture begins well after the press of Rec (the first recording opens the JACK
// client and connects its ports; ALSA's PulseAudio plugin joins a monitor that has played ahead)
// still records the whole time between the clicks on Rec and Stop: the file is as long as the span
// from the start of the Rec click to the Stop click, within `tolerance` seconds.
class RecordSpanTest : public RecordDialogTest {
 protected:
  // The ALSA input through the PulseAudio plug-in, on a private server; null when the test cannot
  // go on (skipped without the server or the plug-in, or failed).
  std::unique_ptr<CMMEAudio> AlsaThroughPrivatePulse() {
    ServePulse(m_server, m_pulse);
    if (IsSkipped() || HasFatalFailure()) return nullptr;
    auto device = std::make_unique<CMMEAudio>(MakeAlsaBackend("pulse", "pulse"));
    if (device->TestRecordFormat(MakeWaveFormat(WAVE_FORMAT_PCM, 2, 44100, 16)) < 0) {
      [] { GTEST_SKIP() << "no ALSA PulseAudio plugin"; }();
      return nullptr;
    }
    return device;
  }
  vxtest::PrivatePulseServer m_server;
  std::optional<EnvironmentVariable> m_pulse;

  // `ranFor`, when given, tells how long the device actually ran between the Rec and Stop clicks
  // (a server that dropped cycles on a loaded machine lost sound that no start can keep).
  void ExpectTheFileSpansTheClicks(CSoundIO& device, double tolerance,
                                   const std::function<double()>& ranFor = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    m_transport.m_pDevice = &device;
    CRecordDlg* dialog = Open();
    const auto dispatch = [&] {
      for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
    };
    const auto recBefore = Clock::now();
    Click(dialog, IDC_REC_RECORD);
    const auto recAfter = Clock::now();
    ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
    const double ranFrom = ranFor ? ranFor() : 0;
    ASSERT_TRUE(vxtest::WaitUntil([&] { return device.GetRecordedBytes() >= 2 * 176400u; }, dispatch));
    const auto stopBefore = Clock::now();
    // The cycles counted lag the clock by at most the one in flight; more than that is a cycle the
    // server dropped, and its sound is missing from the file whatever the start kept.
    if (ranFor && ranFor() - ranFrom < seconds(stopBefore - recAfter) - tolerance / 2) {
      m_boxes.Answer({platform::IDYES});
      Click(dialog, IDCANCEL_BUTTON);
      device.Close();
      m_transport.m_pDevice = m_device.get();
      GTEST_SKIP() << "the server dropped cycles (a loaded machine): ran " << ranFor() - ranFrom << " s of "
                   << seconds(stopBefore - recAfter) << " s";
    }
    Click(dialog, IDC_REC_STOP);
    const auto stopAfter = Clock::now();
    uint32_t bytes = 0;
    int channels = 0, rate = 0;
    const std::string file = dialog->Session().m_strFileName;
    ASSERT_EQ(CWaveIO::GetFileInfo(file, &bytes, &channels, &rate, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const double length = bytes / 176400.0;
    EXPECT_GE(length, seconds(stopBefore - recBefore) - tolerance) << "the start is lost";
    EXPECT_LE(length, seconds(stopAfter - recBefore) + tolerance) << "more than the span";
    m_boxes.Answer({platform::IDYES});
    Click(dialog, IDCANCEL_BUTTON);
    device.Close();
    m_transport.m_pDevice = m_device.get();
  }
};

TEST_F(RecordSpanTest, AlsaThroughThePulseAudioPluginKeepsTheStart) {
  const std::unique_ptr<CMMEAudio> plugin = AlsaThroughPrivatePulse();
  if (!plugin) return;
  CMMEAudio& device = *plugin;
  // The plugin's first frames are placed by when the device says they were captured; its reports
  // vary by a tenth of a second or two. Without the placing the file lost 0.6 to 1.9 s.
  ExpectTheFileSpansTheClicks(device, 0.25);
}

// The take's file is slow to make (a busy or network disk), which holds up the set-up between the
// press of Rec and the opening of the device: the recording still begins at the press.
TEST_F(RecordSpanTest, AlsaKeepsTheStartWhenTheTakesFileIsSlowToMake) {
  const std::unique_ptr<CMMEAudio> plugin = AlsaThroughPrivatePulse();
  if (!plugin) return;
  CMMEAudio& device = *plugin;
  std::atomic<bool> slowed{false};
  wave::SetWriteFaultForTests([&slowed](const std::string&, int64_t, int64_t) {
    if (!slowed.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return 0;
  });
  struct Restore {
    ~Restore() { wave::SetWriteFaultForTests({}); }
  } restore;
  ExpectTheFileSpansTheClicks(device, 0.25);
  EXPECT_TRUE(slowed);
}

// Starts a private JACK server (dummy driver) and chooses JACK as the driver; false, with the test
// skipped where jackd is not installed or failed where it would not start.
static bool UsePrivateJack(vxtest::PrivateJackServer& server) {
  std::string reason;
  if (!server.Start(44100, 1024, &reason)) {
    if (!vxtest::PrivateJackServer::Installed()) {
      GTEST_MESSAGE_(reason.c_str(), ::testing::TestPartResult::kSkip);
      return false;
    }
    ADD_FAILURE() << reason;
    return false;
  }
  GetGlobals().DriverTechnology = kDriverJack;
  return true;
}

// A JACK device that plays and records through the private server (not opened yet).
static std::unique_ptr<CAsioSound> JackDeviceOn(const vxtest::PrivateJackServer& server) {
  auto device = std::make_unique<CAsioSound>();
  device->SetPlayDeviceName(server.Name());
  device->SetRecordDeviceName(server.Name());
  return device;
}

TEST_F(RecordSpanTest, TheFirstJackRecordingKeepsTheTimeTheClientTookToOpen) {
  vxtest::PrivateJackServer server;
  if (!UsePrivateJack(server)) return;
  const auto device = JackDeviceOn(server);
  // Not opened here: the press of Rec opens the client. Two periods of the server make up the
  // tolerance (the one in flight at Stop, the one the first callback brings).
  ExpectTheFileSpansTheClicks(*device, 2 * 1024 / 44100.0,
                              [&device] { return static_cast<double>(device->Callbacks()) * 1024 / 44100.0; });
}

TEST_F(RecordDialogTest, RecordsFromAJackServerAndSavesAFileSoxReads) {
  vxtest::PrivateJackServer server;
  if (!UsePrivateJack(server)) return;
  const auto device = JackDeviceOn(server);
  ASSERT_EQ(device->Open(nullptr), 0);
  RecordThrough(*device);
}

// A sound server's capture ring holds eight seconds for the disk; a disk stalled longer loses what
// finds no room. The file then lacks what was lost, as much as the message says.
TEST_F(RecordDialogTest, APulseTakeThatLostSoundToAStalledDiskSaysSoOnceAndIsKept) {
  vxtest::PrivatePulseServer server;
  std::optional<EnvironmentVariable> pulse;
  ServePulse(server, pulse);
  if (IsSkipped() || HasFatalFailure()) return;
  auto device = PulseMonitorDevice();
  uint32_t kept = 0;
  StallTheDiskUntilSoundIsLost(*device, &kept);
  if (HasFatalFailure()) return;
  const int64_t missing = static_cast<int64_t>(device->CapturedSpanFrames()) - kept;
  const int64_t chunk = 44100 / 8;
  EXPECT_LE(std::abs(missing - static_cast<int64_t>(device->LostCaptureFrames())), chunk)
      << "span " << device->CapturedSpanFrames() << ", kept " << kept << ", lost " << device->LostCaptureFrames();
}

TEST_F(RecordDialogTest, AJackTakeThatLostSoundToAStalledDiskSaysSoOnceAndIsKept) {
  vxtest::PrivateJackServer server;
  if (!UsePrivateJack(server)) return;
  const auto device = JackDeviceOn(server);
  ASSERT_EQ(device->Open(nullptr), 0);
  uint32_t kept = 0;
  StallTheDiskUntilSoundIsLost(*device, &kept);
}

// The ALSA input's buffer holds a tenth of a second: it overruns when its headers wait on a main
// thread the disk holds up. What it lost while recording is told once, at Stop, naming the take;
// what it lost while only monitoring was never part of the take. The take is kept as captured.
TEST_F(RecordDialogTest, AnAlsaOverrunWhileRecordingIsToldOnceAtStop) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_PAUSE);
  ASSERT_EQ(m_transport.GetState(), kTransportRecordPaused);
  m_backend->lostFrames = 44100;
  Capture('m');
  Click(dialog, IDC_REC_RECORD);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording);
  const std::string before = Capture('a');
  m_backend->lostFrames += 22050;
  const std::string after = Capture('b');
  Click(dialog, IDC_REC_STOP);
  const std::string file = dialog->Session().m_strFileName;
  ASSERT_EQ(m_boxes.Count(), 1u) << m_boxes.LastText();
  EXPECT_EQ(m_boxes.LastText(), platform::FormatString2(kRecordSoundLostText, "0.5", file));
  EXPECT_TRUE(Data(file) == before + after);
  m_boxes.Answer({platform::IDYES});
  Click(dialog, IDCANCEL_BUTTON);
  EXPECT_EQ(m_boxes.Count(), 2u) << "only the question to discard the take follows";
}

// The disk falls behind, sound is lost, and then a write of the take fails (the disk is full): the
// take stops with one message that names the failed write's file and cause and the sound lost before
// it. The dialog's stop that follows tells nothing more, and the take keeps what was written.
TEST_F(RecordDialogTest, AWriteFailureAfterLostSoundIsToldInOneMessage) {
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording);
  const std::string kept = Capture('a');
  const std::string file = dialog->Session().m_strFileName;
  m_backend->lostFrames += 22050;
  // Only the sound fails to reach the disk: the header is still finished.
  wave::SetWriteFaultForTests([](const std::string&, int64_t, int64_t bytes) { return bytes >= 19600 ? ENOSPC : 0; });
  struct Restore {
    ~Restore() { wave::SetWriteFaultForTests({}); }
  } restore;
  Capture('b');
  ASSERT_TRUE(vxtest::WaitUntil([&] { return dialog->GetDlgItemText(IDC_REC_RECORD) == "Re-Record"; },
                                [] { QApplication::processEvents(); }));
  ASSERT_EQ(m_boxes.Count(), 1u) << "the second: " << m_boxes.LastText();
  const std::string told = m_boxes.LastText();
  std::string failed = platform::LoadString(IDS_WAVE_ERR_WRITE);
  while (!failed.empty() && failed.back() == ' ') failed.pop_back();
  EXPECT_EQ(told.rfind(failed, 0), 0u) << told;
  EXPECT_NE(told.find("\nFile: " + file + "\n"), std::string::npos) << told;
  EXPECT_NE(told.find(std::strerror(ENOSPC)), std::string::npos) << told;
  EXPECT_NE(told.find(platform::FormatString1(kRecordSoundLostBeforeFailureText, "0.5")), std::string::npos) << told;
  EXPECT_TRUE(Data(file) == kept);
}

// ---------------------------------------------------------------- "Set Levels"

TEST_F(RecordDialogTest, SetLevelsStartsTheDesktopMixerOrOpensOurVolumeControl) {
  const fs::path bin = m_temp / "bin";
  fs::create_directories(bin);
  {
    EnvironmentVariable path("PATH", bin.string());
    CRecordDlg* dialog = Open();
    Click(dialog, IDC_REC_SET_LEVELS);
    EXPECT_EQ(dialog->MixerProcess(), 0);
    ASSERT_NE(AudioControls::Instance(), nullptr) << "without a mixer program our own window opens";
    AudioControls::Instance()->DestroyWindow();
    dialog->DestroyWindow();
    QApplication::processEvents();
  }
  const fs::path stub = bin / "pavucontrol";
  const fs::path args = m_temp / "args.txt";
  {
    std::ofstream script(stub);
    script << "#!/bin/sh\necho \"$@\" >> '" << args.string() << "'\nexec sleep 600\n";
  }
  fs::permissions(stub, fs::perms::owner_all);
  EnvironmentVariable path("PATH", bin.string() + ":/usr/bin:/bin");
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_SET_LEVELS);
  const pid_t first = dialog->MixerProcess();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return fs::exists(args) && fs::file_size(args) > 0; }));
  EXPECT_EQ(vxtest::ReadBytes(args), "--tab=4\n");
  Click(dialog, IDC_REC_SET_LEVELS);
  EXPECT_NE(dialog->MixerProcess(), first);
  EXPECT_NE(kill(first, 0), 0) << "the program started before is ended";
  EXPECT_EQ(AudioControls::Instance(), nullptr);
}

// ---------------------------------------------------------------- the meters

TEST(RecordMeters, HeldPeakDecaysClipHoldsThreeSecondsAndMonoUsesTheRightMeter) {
  EnsureApp();
  CRecordMeters meters;
  uint32_t now = 1000;
  meters.tick = [&] { return now; };
  meters.SetPeaks(8388607, 4000000);
  EXPECT_TRUE(meters.ClipLit(0));
  EXPECT_FALSE(meters.ClipLit(1));
  meters.SetPeaks(0, 0);
  EXPECT_LT(meters.HeldPeak(0), 8388607);
  EXPECT_GT(meters.HeldPeak(0), 8000000) << "the held peak falls slowly";
  EXPECT_EQ(meters.Level(0), 0);
  now += 2999;
  EXPECT_TRUE(meters.ClipLit(0));
  now += 1;
  EXPECT_FALSE(meters.ClipLit(0)) << "red for 3000 ms";
  meters.SetMono(true);
  meters.SetPeaks(5000000, 0);
  EXPECT_EQ(meters.Level(1), 5000000);
  EXPECT_EQ(meters.Level(0), 0);
  meters.resize(meters.sizeHint());
  QImage picture(meters.size(), QImage::Format_RGB32);
  meters.render(&picture);
}

// ---------------------------------------------------------------- Timer Recording

class TimerDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    const char* tz = std::getenv("TZ");
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    m_thread.Cancel();
    if (m_oldTz)
      setenv("TZ", m_oldTz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    WindowTest::TearDown();
  }
  // 2024-06-10 20:00:00 UTC.
  static constexpr std::time_t kEvening = 1718049600;
  CTimerRecordThread m_thread;
  std::optional<std::string> m_oldTz;
};

TEST_F(TimerDialogTest, SetShowsTheActiveTimesCancelDisablesAndCloseKeepsTheThread) {
  vxtest::FakeWindow mainWindow;
  std::atomic<std::time_t> now{kEvening};
  std::atomic<bool> startReached{false};
  m_thread.clock = [&] { return now.load(); };
  // Simulated time: the wait for the start jumps to it; the wait for the stop blocks until cancelled.
  m_thread.waiter = [&](std::time_t due, const std::atomic<bool>& cancelled) {
    if (!startReached) {
      now = due;
      startReached = true;
      return true;
    }
    while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return false;
  };
  m_thread.window = &mainWindow;
  m_thread.leadSeconds = 0;  // one start message (the early one is tested with the recording dialog)
  std::unique_ptr<CTimerRecord> dialog = std::make_unique<CTimerRecord>(nullptr, &m_thread);
  dialog->clock = [&] { return now.load(); };
  dialog->Create(nullptr);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_TIMER_STATUS), "Record Timer Disabled");
  EXPECT_EQ(dialog->GetDlgItemAs<QTimeEdit>(IDC_TIMER_START)->time(), QTime(20, 0));

  dialog->SetDlgItemText(IDC_TIMER_FILE, "  ");
  dialog->SendCommand(IDC_TIMER_SET);
  EXPECT_EQ(m_boxes.LastText(), "Please enter a filename");
  EXPECT_FALSE(m_thread.IsRunning());

  const std::string file = (m_temp / "night.wav").string();
  dialog->GetDlgItemAs<QTimeEdit>(IDC_TIMER_START)->setTime(QTime(23, 0));
  dialog->GetDlgItemAs<QTimeEdit>(IDC_TIMER_END)->setTime(QTime(1, 0));
  dialog->SetDlgItemText(IDC_TIMER_FILE, file);
  dialog->SendCommand(IDC_TIMER_SET);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_TIMER_STATUS), "Timer is Active: Start at 11:00:00 PM, Stop at 01:00:00 AM");
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "TimerStartTime", 0), 23 * 3600);
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "TimerFile", ""), file);

  // Close leaves the timer running; its start reaches the main window at 23:00.
  dialog->SendCommand(IDC_TIMER_CLOSE);
  dialog.reset();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return mainWindow.Count(WM_START_TIMED_RECORDING) == 1; }));
  EXPECT_EQ(now.load(), kEvening + 3 * 3600);
  auto messages = mainWindow.Take();
  delete reinterpret_cast<std::string*>(messages[0].lParam);
  EXPECT_TRUE(m_thread.IsRunning());

  // Opened again, the dialog shows the active timer; Cancel Timer ends it.
  dialog = std::make_unique<CTimerRecord>(nullptr, &m_thread);
  dialog->clock = [&] { return now.load(); };
  dialog->Create(nullptr);
  EXPECT_EQ(dialog->GetDlgItemText(IDC_TIMER_STATUS), "Timer is Active: Start at 11:00:00 PM, Stop at 01:00:00 AM");
  dialog->SendCommand(IDC_TIMER_CANCEL);
  EXPECT_FALSE(m_thread.IsRunning());
  EXPECT_EQ(dialog->GetDlgItemText(IDC_TIMER_STATUS), "Record Timer Disabled");
  EXPECT_EQ(mainWindow.Count(WM_STOP_TIMED_RECORDING), 0u);
}

TEST_F(TimerDialogTest, BrowsePutsTheChosenNameIntoTheFileEdit) {
  vxtest::FileDialogRecorder files;
  CTimerRecord dialog(nullptr, &m_thread);
  dialog.Create(nullptr);
  const std::string chosen = (m_temp / "chosen.wav").string();
  files.Answer(chosen);
  dialog.SendCommand(IDC_TIMER_BROWSE);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_TIMER_FILE), chosen);
  ASSERT_EQ(files.Shown().size(), 1u);
  EXPECT_EQ(files.Shown()[0].defaultExtension, "wav");
  files.Answer(std::nullopt);
  dialog.SendCommand(IDC_TIMER_BROWSE);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_TIMER_FILE), chosen) << "Cancel keeps the name";
}

// ---------------------------------------------------------------- Volume Control

TEST_F(WindowTest, VolumeControlFollowsAndSetsThePulseAudioNullSink) {
  vxtest::PrivatePulseServer server;
  std::optional<EnvironmentVariable> pulse;
  ServePulse(server, pulse);
  if (IsSkipped() || HasFatalFailure()) return;
  auto pactl = [&](std::vector<std::string> args) {
    std::string output;
    args.insert(args.begin(), "pactl");
    EXPECT_EQ(vxtest::RunTool(args, &output), 0);
    return output;
  };
  pactl({"set-sink-volume", "null", "100%"});
  AudioControls* window = AudioControls::Open(nullptr);
  CMixerFader* main = window->Fader(IDC_VOL_MAIN);
  CMixerFader* balance = window->Fader(IDC_VOL_BALANCE);
  ASSERT_TRUE(main->isEnabled());
  ASSERT_TRUE(balance->isEnabled());
  EXPECT_FALSE(window->Fader(IDC_VOL_WAVE)->isEnabled()) << "nothing of ours plays";
  EXPECT_EQ(main->GetPos(), 0) << "full volume stands at the top";
  EXPECT_EQ(balance->GetPos(), 50);

  // Main to half.
  main->SetPos(50);
  main->WriteFromSlider();
  EXPECT_NE(pactl({"get-sink-volume", "null"}).find("50%"), std::string::npos);
  // Balance to the right: the left channel falls, the right keeps the level.
  balance->SetPos(75);
  balance->WriteFromSlider();
  const std::string both = pactl({"get-sink-volume", "null"});
  EXPECT_NE(both.find("front-left: 16384 "), std::string::npos) << both;
  EXPECT_NE(both.find("front-right: 32768 "), std::string::npos) << both;
  // Changed elsewhere: the fader follows.
  pactl({"set-sink-volume", "null", "30%"});
  EXPECT_TRUE(vxtest::WaitUntil([&] { return main->GetPos() == 70; }, [] { QApplication::processEvents(); }));
  EXPECT_EQ(balance->GetPos(), 50);
  window->close();
  EXPECT_EQ(AudioControls::Instance(), nullptr);
  EXPECT_EQ(platform::GetProfileInt(kVolumeSection, "LastState", 1), 0);
}

TEST_F(RecordDialogTest, TheWaveFaderFollowsThisProgramsOwnPlayback) {
  vxtest::PrivatePulseServer server;
  std::optional<EnvironmentVariable> pulse;
  ServePulse(server, pulse);
  if (IsSkipped() || HasFatalFailure()) return;
  GetGlobals().DriverTechnology = kDriverPulse;
  auto device = std::make_unique<CDirectSound>();
  m_transport.m_pDevice = device.get();
  vxtest::WavSpec spec;
  spec.channels = 2;
  vxtest::WriteWav(m_temp / "tone.wav", spec, std::vector<int32_t>(2 * 44100 * 4, 1 << 20));
  AudioControls* window = AudioControls::Open(nullptr);
  CMixerFader* wave = window->Fader(IDC_VOL_WAVE);
  EXPECT_FALSE(wave->isEnabled());
  platform::SetPumpHandler([this] {
    for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  });
  ASSERT_EQ(m_transport.PlayFile((m_temp / "tone.wav").string(), 0, 0, &m_main, false, -1), 0);
  const auto pump = [this] {
    QApplication::processEvents();
    for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
  };
  ASSERT_TRUE(vxtest::WaitUntil([&] { return wave->isEnabled(); }, pump)) << "our stream appeared";
  wave->SetPos(75);
  wave->WriteFromSlider();
  std::string inputs;
  vxtest::RunTool({"pactl", "list", "sink-inputs"}, &inputs);
  EXPECT_NE(inputs.find("front-left: 16384 "), std::string::npos) << inputs;
  std::string sink;
  vxtest::RunTool({"pactl", "get-sink-volume", "null"}, &sink);
  EXPECT_NE(sink.find("65536"), std::string::npos) << "the sink keeps its own volume: " << sink;
  m_transport.StopPlayback();
  m_transport.ReleasePlayBuffer();
  platform::SetPumpHandler({});
  window->close();
  device->Close();
  m_transport.m_pDevice = m_device.get();
}

TEST_F(WindowTest, WithoutAServerOrACardEveryFaderIsDisabledAndNothingIsSaid) {
  EnvironmentVariable pulse("PULSE_SERVER", "unix:" + (m_temp / "no-server").string());
  EnvironmentVariable card("ALSA_CARD", "NoSuchCard");
  AudioControls* window = AudioControls::Open(nullptr);
  for (unsigned id : {IDC_VOL_MAIN, IDC_VOL_WAVE, IDC_VOL_BALANCE}) EXPECT_FALSE(window->Fader(id)->isEnabled()) << id;
  EXPECT_EQ(m_boxes.Count(), 0u);
  window->close();
}

TEST_F(WindowTest, AMonoLineLeavesTheBalanceDisabledInTheMiddle) {
  class MonoLine : public IMixerControl {
   public:
    MixerRange Range() const override { return {0, 100, 10}; }
    int Channels() const override { return 1; }
    bool Read(std::vector<double>* values) override {
      *values = {level};
      return true;
    }
    bool Write(const std::vector<double>& values) override {
      level = values[0];
      return true;
    }
    double level = 40;
  };
  CMixerFader main(Qt::Vertical), balance(Qt::Horizontal);
  EXPECT_TRUE(main.SetupFader(std::make_unique<MonoLine>(), kFaderBoth));
  EXPECT_TRUE(main.isEnabled());
  EXPECT_EQ(main.GetPos(), 6);
  EXPECT_FALSE(balance.SetupFader(std::make_unique<MonoLine>(), kFaderBalance));
  EXPECT_FALSE(balance.isEnabled());
  EXPECT_EQ(balance.GetPos(), 5);
}

// ---------------------------------------------------------------- pictures

// Pictures for review (tests/ui/screenshots.sh sets VX_SCREENSHOT_DIR): the recording dialog while
// it records loud sound from the scripted device, Timer Recording with an active timer, and the
// Volume Control on a private PulseAudio server.
class Screenshots : public RecordDialogTest {};

TEST_F(Screenshots, RecordingWindows) {
  const char* dir = std::getenv("VX_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  auto save = [&](QWidget* window, const char* name) {
    window->show();
    window->raise();
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(50);
    }
    EXPECT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + "/" + name)) << name;
    EXPECT_LE(window->frameGeometry().width(), 1366) << name;
    EXPECT_LE(window->frameGeometry().height(), 768) << name;
  };
  CRecordDlg* dialog = Open();
  Click(dialog, IDC_REC_RECORD);
  for (int i = 0; i < 8; ++i) {
    std::string block(19600, '\0');
    for (size_t k = 0; k + 3 < block.size(); k += 4) {
      const int16_t left = static_cast<int16_t>(k % 400 < 200 ? 32767 : -32767);
      const int16_t right = static_cast<int16_t>(k % 400 < 200 ? 9000 : -9000);
      std::memcpy(&block[k], &left, 2);
      std::memcpy(&block[k + 2], &right, 2);
    }
    ASSERT_TRUE(m_backend->Capture(*m_device, block));
    dialog->Refresh();
  }
  save(dialog, "record-file.png");

  CTimerRecordThread thread;
  thread.waiter = [](std::time_t, const std::atomic<bool>& cancelled) {
    while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return false;
  };
  {
    CTimerRecord timer(nullptr, &thread);
    timer.Create(nullptr);
    timer.GetDlgItemAs<QTimeEdit>(IDC_TIMER_START)->setTime(QTime(23, 0));
    timer.GetDlgItemAs<QTimeEdit>(IDC_TIMER_END)->setTime(QTime(1, 0));
    timer.SetDlgItemText(IDC_TIMER_FILE, (m_temp / "Night session.wav").string());
    timer.SendCommand(IDC_TIMER_SET);
    save(&timer, "timer-record.png");
  }
  thread.Cancel();

  vxtest::PrivatePulseServer server;
  std::string reason;
  if (!server.Start(&reason)) GTEST_SKIP() << reason;
  EnvironmentVariable pulse("PULSE_SERVER", server.Address());
  vxtest::RunTool({"pactl", "set-sink-volume", "null", "80%", "60%"});
  AudioControls* volume = AudioControls::Open(nullptr);
  save(volume, "volume-control.png");
  volume->close();
}

}  // namespace
