// The Record File dialog on a private PulseAudio server, driven at its buttons: a recording source
// that has gone is named to the user and never replaced by another input (gone before the dialog
// opens, before Rec, while recording), and Rec keeps the sound from the press on. A counting
// signal played into the default null sink tells which played frame each recorded frame is. The
// same holds for an ALSA capture device, listed by a private ALSA configuration.
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/PulseDevices.h"
#include "devices/PulseSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordingWindows.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"
#include "support/PulseTestStreams.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"
#include "ui/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace devgui;

constexpr uint32_t kRate = 44100;
using vxtest::CountingPlayer;
using vxtest::CountOf;
constexpr int64_t kMissingLimitFrames = kRate * 50 / 1000;  // 50 ms

class RecordSourceTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string reason;
    if (!m_server.Start(&reason)) {
      if (!vxtest::PrivatePulseServer::Installed()) GTEST_SKIP() << reason;
      FAIL() << reason;
    }
    m_server.UseFromThisProcess();
    // As on a desktop: the streams of a source that goes are moved to another one unless they
    // refuse to move.
    ASSERT_EQ(vxtest::RunTool({"pactl", "load-module", "module-rescue-streams"}), 0);
    m_savedGlobals = GetGlobals();
    GetGlobals().DriverTechnology = kDriverPulse;
    m_transport.m_hMainWindow = &m_main;
    InstallTransport(&m_transport);
    StartAudioDriver(kDriverPulse, GetGlobals());
    m_started = true;
  }
  void TearDown() override {
    if (m_started) {
      if (CRecordDlg* open = CRecordDlg::Instance()) open->DestroyWindow();
      QApplication::processEvents();
      m_transport.StopRecording();
      InstallSoundDevice(nullptr);
      InstallTransport(nullptr);
      GetGlobals() = m_savedGlobals;
    }
    SetPulseWaitPauseForTests(nullptr);
    SetCaptureReportSkewForTests(nullptr);
    m_server.Stop();
    unsetenv("PULSE_SERVER");
    UiTest::TearDown();
  }
  CRecordDlg* Open() {
    CRecordDlg* dialog = OpenRecordDialog(nullptr, nullptr);
    dialog->Session().makeTempWaveName = [this] {
      return (m_temp / ("rec" + std::to_string(++m_names) + ".wav")).string();
    };
    return dialog;
  }
  // The device's messages handed over as the main window would, and the dialog's timers run.
  void Dispatch() {
    for (const auto& m : m_main.Take()) RouteDeviceMessage(m.msg, m.wParam, m.lParam);
    QApplication::processEvents();
  }
  bool RunUntil(const std::function<bool()>& done) {
    return vxtest::WaitUntil(done, [this] { Dispatch(); });
  }
  static void Click(CRecordDlg* dialog, unsigned id) { QTest::mouseClick(dialog->GetDlgItem(id), Qt::LeftButton); }
  static QComboBox* DeviceList(CRecordDlg* dialog) { return dialog->GetDlgItemAs<QComboBox>(IDC_REC_DEVICE); }
  // The user picks the entry whose text is `text` in the Device list.
  static void ChooseSource(CRecordDlg* dialog, const std::string& text) {
    QComboBox* list = DeviceList(dialog);
    const int index = list->findText(QString::fromStdString(text));
    ASSERT_GE(index, 0) << text;
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // A second null sink whose monitor stands for a USB microphone; the module's index.
  static std::string LoadMicrophone() {
    std::string index;
    EXPECT_EQ(vxtest::RunTool({"pactl", "load-module", "module-null-sink", "sink_name=usbmic",
                               "sink_properties=device.description=USB-Mic"},
                              &index),
              0);
    while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) index.pop_back();
    return index;
  }
  static void Unplug(const std::string& module) { EXPECT_EQ(vxtest::RunTool({"pactl", "unload-module", module}), 0); }
  static bool Mentions(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
  }
  std::vector<int16_t> Samples(const std::string& file) const {
    return vxtest::Pcm16Samples(vxtest::WavDataChunk(vxtest::ReadBytes(file)));
  }
  // After a second of recording, Stop; the take begins with the frame the signal played at the press
  // (`pressed`), with no silence before it. The take is then discarded.
  void StopAndJudgeTheTake(CRecordDlg* dialog, int64_t pressed) {
    CSoundIO* device = m_transport.Device();
    ASSERT_TRUE(RunUntil([&] { return device->GetRecordedBytes() >= kRate * 4; }));
    Click(dialog, IDC_REC_STOP);
    const std::vector<int16_t> samples = Samples(dialog->Session().m_strFileName);
    ASSERT_GT(samples.size(), static_cast<size_t>(kRate));
    size_t first = 0;
    while (first + 1 < samples.size() && CountOf(samples[first], samples[first + 1]) < 0) first += 2;
    ASSERT_LT(first + 1, samples.size()) << "the take is silent";
    const int64_t missing = CountOf(samples[first], samples[first + 1]) - pressed;
    EXPECT_LE(missing, kMissingLimitFrames) << missing * 1000 / kRate << " ms of the press missing";
    EXPECT_GE(missing, -kMissingLimitFrames) << -missing * 1000 / kRate << " ms from before the press";
    EXPECT_LE(static_cast<int64_t>(first / 2), kMissingLimitFrames) << "silence at the start";
    m_boxes.Answer({platform::IDYES});
    Click(dialog, IDCANCEL_BUTTON);
  }

  vxtest::PrivatePulseServer m_server;
  CTransport m_transport;
  vxtest::FakeWindow m_main;
  CVxGlobals m_savedGlobals;
  bool m_started = false;
  int m_names = 0;
};

const std::string kMicrophone = "Monitor of USB-Mic";

// The microphone goes at each stage of a session while the default source carries sound: the user
// is told its name each time, and nothing of the default source reaches a file.
TEST_F(RecordSourceTest, AVanishedSourceIsNamedAndNeverReplacedByTheDefault) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  enum class Gone { BeforeOpening, BeforeRec, WhileRecording };
  for (const Gone gone : {Gone::BeforeOpening, Gone::BeforeRec, Gone::WhileRecording}) {
    SCOPED_TRACE(static_cast<int>(gone));
    const std::string module = LoadMicrophone();
    CRecordDlg* dialog = Open();
    ChooseSource(dialog, kMicrophone);
    if (gone == Gone::BeforeOpening) {
      Click(dialog, IDCANCEL_BUTTON);
      ASSERT_EQ(CRecordDlg::Instance(), nullptr);
      Unplug(module);
      const size_t before = m_boxes.Count();
      dialog = Open();
      ASSERT_EQ(m_boxes.Count(), before + 1) << "said when the dialog opens";
      EXPECT_TRUE(Mentions(m_boxes.LastText(), kMicrophone)) << m_boxes.LastText();
      EXPECT_TRUE(Mentions(DeviceList(dialog)->currentText().toStdString(), kMicrophone))
          << "the list shows the source that has gone, not the default";
    }
    if (gone == Gone::BeforeRec) Unplug(module);
    const size_t before = m_boxes.Count();
    Click(dialog, IDC_REC_RECORD);
    if (gone != Gone::WhileRecording) {
      EXPECT_EQ(m_transport.GetState(), kTransportStopped);
      ASSERT_EQ(m_boxes.Count(), before + 1) << "said when Rec is pressed";
      EXPECT_TRUE(Mentions(m_boxes.LastText(), kMicrophone)) << m_boxes.LastText();
      EXPECT_TRUE(dialog->Session().m_strFileName.empty()) << "nothing recorded";
      EXPECT_TRUE(Mentions(DeviceList(dialog)->currentText().toStdString(), kMicrophone));
    } else {
      ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
      CSoundIO* device = m_transport.Device();
      ASSERT_TRUE(RunUntil([&] { return device->GetRecordedBytes() >= 176400 / 2; }));
      Unplug(module);
      ASSERT_TRUE(RunUntil([&] { return dialog->GetDlgItemText(IDC_REC_RECORD) == "Re-Record"; }))
          << "the recording stops by itself";
      ASSERT_EQ(m_boxes.Count(), before + 1);
      EXPECT_TRUE(Mentions(m_boxes.LastText(), kMicrophone)) << m_boxes.LastText();
      EXPECT_TRUE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled()) << "what was recorded can be saved";
      const std::vector<int16_t> kept = Samples(dialog->Session().m_strFileName);
      EXPECT_GE(kept.size() * 2, 176400u / 2) << "what was recorded is kept";
      EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](int16_t v) { return v == 0; }))
          << "the default source's sound reached the file";
    }
    if (gone == Gone::WhileRecording) m_boxes.Answer({platform::IDYES});  // discard it
    Click(dialog, IDCANCEL_BUTTON);
    ASSERT_EQ(CRecordDlg::Instance(), nullptr);
  }
}

// The ALSA driver: the microphone is a PCM of a private ALSA configuration (the second null sink's
// monitor through ALSA's pulse plugin) and ALSA's default input is the server's default source,
// which carries the counting signal. The microphone goes from ALSA's list before the dialog opens
// and before Rec, and fails while recording when its server goes.
class AlsaRecordSourceTest : public RecordSourceTest {
 protected:
  void SetUp() override {
    RecordSourceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!vxtest::PrivateAlsaConfig::Available()) GTEST_SKIP() << "no ALSA configuration";
    m_alsa = std::make_unique<vxtest::PrivateAlsaConfig>(m_temp.path());
    List(true);
    GetGlobals().DriverTechnology = kDriverAlsa;
    StartAudioDriver(kDriverAlsa, GetGlobals());
  }
  void TearDown() override {
    RecordSourceTest::TearDown();
    m_alsa.reset();
  }
  // The microphone listed in ALSA's configuration, or taken out of it.
  void List(bool listed) {
    m_alsa->Write("pcm.!default {\n  type pulse\n}\n" +
                  (listed ? vxtest::PrivateAlsaConfig::PulsePcm("usbmic", "USB-Mic", "usbmic.monitor") : ""));
  }

  std::unique_ptr<vxtest::PrivateAlsaConfig> m_alsa;
};

TEST_F(AlsaRecordSourceTest, AVanishedDeviceIsNamedAndNeverReplacedByTheDefault) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  LoadMicrophone();
  const std::string microphone = "USB-Mic";
  enum class Gone { BeforeOpening, BeforeRec, WhileRecording };
  for (const Gone gone : {Gone::BeforeOpening, Gone::BeforeRec, Gone::WhileRecording}) {
    SCOPED_TRACE(static_cast<int>(gone));
    List(true);
    CRecordDlg* dialog = Open();
    ChooseSource(dialog, microphone);
    if (gone == Gone::BeforeOpening) {
      Click(dialog, IDCANCEL_BUTTON);
      ASSERT_EQ(CRecordDlg::Instance(), nullptr);
      List(false);
      const size_t before = m_boxes.Count();
      dialog = Open();
      ASSERT_EQ(m_boxes.Count(), before + 1) << "said when the dialog opens";
      EXPECT_TRUE(Mentions(m_boxes.LastText(), microphone)) << m_boxes.LastText();
      EXPECT_TRUE(Mentions(DeviceList(dialog)->currentText().toStdString(), microphone))
          << "the list shows the device that has gone, not the default";
    }
    if (gone == Gone::BeforeRec) List(false);
    const size_t before = m_boxes.Count();
    Click(dialog, IDC_REC_RECORD);
    if (gone != Gone::WhileRecording) {
      EXPECT_EQ(m_transport.GetState(), kTransportStopped);
      ASSERT_EQ(m_boxes.Count(), before + 1) << "said when Rec is pressed";
      EXPECT_TRUE(Mentions(m_boxes.LastText(), microphone)) << m_boxes.LastText();
      EXPECT_TRUE(dialog->Session().m_strFileName.empty()) << "nothing recorded";
      EXPECT_TRUE(Mentions(DeviceList(dialog)->currentText().toStdString(), microphone));
    } else {
      ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
      CSoundIO* device = m_transport.Device();
      ASSERT_TRUE(RunUntil([&] { return device->GetRecordedBytes() >= 176400 / 2; }));
      m_server.Stop();  // the device fails under the recording
      ASSERT_TRUE(RunUntil([&] { return dialog->GetDlgItemText(IDC_REC_RECORD) == "Re-Record"; }))
          << "the recording stops by itself";
      ASSERT_EQ(m_boxes.Count(), before + 1);
      EXPECT_TRUE(Mentions(m_boxes.LastText(), microphone)) << m_boxes.LastText();
      EXPECT_TRUE(dialog->GetDlgItem(IDC_REC_SAVE)->isEnabled()) << "what was recorded can be saved";
      const std::vector<int16_t> kept = Samples(dialog->Session().m_strFileName);
      EXPECT_GE(kept.size() * 2, 176400u / 2) << "what was recorded is kept";
      EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](int16_t v) { return v == 0; }))
          << "the default input's sound reached the file";
      m_boxes.Answer({platform::IDYES});  // discard it
    }
    Click(dialog, IDCANCEL_BUTTON);
    ASSERT_EQ(CRecordDlg::Instance(), nullptr);
  }
}

// Rec pressed at once, a moment and a while after the dialog opened (the last twice: the second
// appends after Stop): each part of the file begins with the sound that was playing at the press,
// and its first second is what the source carried then, frame for frame. Before each opening the
// sink has played on for a while with nobody asking its monitor for short fragments, as it does
// between recordings.
//
// What the source carried is told by another program recording the same monitor, not by the
// counting signal alone: a server the machine holds up (here once, for 300 ms, in the appended
// part) catches up with a block of silence and skips part of the signal, at the monitor itself,
// and a take must keep that as it came rather than be judged against a signal the sink never
// played.
TEST_F(RecordSourceTest, RecKeepsTheSoundFromThePressOn) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  // Its fragments are as long as the idle sink's latency, so it does not shorten what the sink
  // renders ahead between the openings.
  vxtest::SinkRecorder witness;
  ASSERT_TRUE(witness.Start(2000));
  struct Press {
    int64_t wait;  // how long the user waits (by the sink's own clock) before the press
    bool starved;  // the server gets no time for a while within the first second
  };
  const std::vector<std::vector<Press>> openings = {
      {{kRate * 3 / 10, false}}, {{0, false}}, {{kRate, false}, {kRate, true}}};
  for (const std::vector<Press>& presses : openings) {
    SCOPED_TRACE("first press after " + std::to_string(presses.front().wait * 1000 / kRate) + " ms");
    const int64_t idle = player.FrameHeardNow();
    ASSERT_TRUE(RunUntil([&] { return player.FrameHeardNow() >= idle + 2 * kRate; }));
    CRecordDlg* dialog = Open();
    // The first openings record the default input (the sink's monitor), the last the same source
    // chosen in the list.
    if (presses.size() > 1) ChooseSource(dialog, "Monitor of Null Output");
    size_t partStart = 0;
    for (size_t press = 0; press < presses.size(); ++press) {
      SCOPED_TRACE(press);
      if (presses[press].wait > 0) {
        const int64_t shown = player.FrameHeardNow();
        ASSERT_TRUE(RunUntil([&] { return player.FrameHeardNow() >= shown + presses[press].wait; }));
      }
      const CountingPlayer::Position playing = player.Now();
      Click(dialog, IDC_REC_RECORD);
      ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
      const int64_t pressed = CountingPlayer::FrameAt(playing, m_transport.KeepingSinceUs());
      CSoundIO* device = m_transport.Device();
      if (presses[press].starved) {
        // Once the take's start is placed and its first quarter second stored.
        ASSERT_TRUE(RunUntil([&] { return device->GetRecordedBytes() >= kRate; }));
        m_server.Freeze(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_server.Freeze(false);
      }
      ASSERT_TRUE(RunUntil([&] { return device->GetRecordedBytes() >= 2 * kRate * 4; }));
      Click(dialog, IDC_REC_STOP);
      const std::vector<int16_t> samples = Samples(dialog->Session().m_strFileName);
      ASSERT_GT(samples.size(), partStart + 2 * kRate);
      size_t first = partStart;
      while (first + 1 < samples.size() && CountOf(samples[first], samples[first + 1]) < 0) first += 2;
      const int64_t firstHeard = CountOf(samples[first], samples[first + 1]);
      const int64_t missing = firstHeard - pressed;
      std::printf("wait %lld ms: %zu frames of silence, first frame %lld, played at the press %lld: %.1f ms missing\n",
                  static_cast<long long>(presses[press].wait * 1000 / kRate), (first - partStart) / 2,
                  static_cast<long long>(firstHeard), static_cast<long long>(pressed), missing * 1000.0 / kRate);
      EXPECT_LE(missing, kMissingLimitFrames) << "sound missing at the start";
      EXPECT_GE(missing, -kMissingLimitFrames) << "sound from before the press";
      EXPECT_LE(static_cast<int64_t>(first - partStart) / 2, kMissingLimitFrames) << "silence at the start";
      // The first second of the part against what the monitor carried from its first frame on.
      const size_t judged = std::min(samples.size(), first + 2 * kRate) - first;
      std::vector<int16_t> heard;
      size_t from = 0;
      ASSERT_TRUE(RunUntil([&] {
        heard = vxtest::Pcm16Samples(witness.Taken());
        from = 0;
        while (from + 1 < heard.size() && CountOf(heard[from], heard[from + 1]) != firstHeard) from += 2;
        return from + judged <= heard.size();
      })) << "the monitor never carried frame "
          << firstHeard;
      const auto differ = std::mismatch(samples.begin() + static_cast<ptrdiff_t>(first),
                                        samples.begin() + static_cast<ptrdiff_t>(first + judged),
                                        heard.begin() + static_cast<ptrdiff_t>(from));
      const size_t at = static_cast<size_t>(differ.first - samples.begin()) & ~size_t{1};
      size_t breaks = 0;  // frames that do not follow the one before, as the monitor had them too
      for (size_t i = first + 2; i < first + judged; i += 2)
        breaks += CountOf(samples[i], samples[i + 1]) != CountOf(samples[i - 2], samples[i - 1]) + 1;
      std::printf("  %zu frames of the first second break the signal's count\n", breaks);
      EXPECT_EQ(at, first + judged) << "the first second differs from what the source carried " << (at - first) / 2
                                    << " frames in: frame " << CountOf(samples[at], samples[at + 1])
                                    << " where the monitor had "
                                    << CountOf(heard[from + at - first], heard[from + at - first + 1]);
      partStart = samples.size();
    }
    m_boxes.Answer({platform::IDYES});
    Click(dialog, IDCANCEL_BUTTON);
    ASSERT_EQ(CRecordDlg::Instance(), nullptr);
  }
}

// On a loaded machine the program reads what the server sends late. Here the device's loop, once it
// has sent its question about where the capture stands, stops for a while before it reads the
// answer. The take still begins with the sound of the press, not as much later as the answer was
// read.
TEST_F(RecordSourceTest, RecKeepsTheSoundOfThePressWhenTheServersAnswerIsReadLate) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  CRecordDlg* dialog = Open();
  const int64_t shown = player.FrameHeardNow();
  ASSERT_TRUE(RunUntil([&] { return player.FrameHeardNow() >= shown + kRate / 2; }));
  auto* device = dynamic_cast<CDirectSound*>(m_transport.Device());
  ASSERT_NE(device, nullptr);
  pa_threaded_mainloop* loop = device->Connection().Loop();
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  // The loop's first turn after the press sends what the press asked; the next one stalls.
  std::atomic<int> turns{0};
  const CountingPlayer::Position playing = player.Now();
  pa_threaded_mainloop_lock(loop);
  Click(dialog, IDC_REC_RECORD);
  pa_defer_event* stalling = api->defer_new(
      api,
      [](pa_mainloop_api* a, pa_defer_event* e, void* self) {
        if (++*static_cast<std::atomic<int>*>(self) < 2) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        a->defer_enable(e, 0);
      },
      &turns);
  pa_threaded_mainloop_unlock(loop);
  ASSERT_TRUE(RunUntil([&] { return turns >= 2; }));
  pa_threaded_mainloop_lock(loop);
  api->defer_free(stalling);
  pa_threaded_mainloop_unlock(loop);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
  StopAndJudgeTheTake(dialog, CountingPlayer::FrameAt(playing, m_transport.KeepingSinceUs()));
}

// On a loaded machine the thread that opens the dialog can be left without time just as its input
// starts: by the time it looks again the stream is ready and has already delivered its first sound.
// A Rec pressed a while later still keeps the sound from its press on.
TEST_F(RecordSourceTest, RecKeepsTheSoundOfThePressWhenTheDialogSawItsInputStartLate) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  auto* device = dynamic_cast<CDirectSound*>(m_transport.Device());
  ASSERT_NE(device, nullptr);
  // The dialog connects, then waits for its input to start: that wait is the one drawn out. (The
  // pause runs on the thread that waits, the one that connected.)
  std::atomic<bool> paused{false};
  SetPulseWaitPauseForTests([&](pa_context* waiting) {
    if (waiting != device->Connection().Context() || pa_context_get_state(waiting) != PA_CONTEXT_READY ||
        paused.exchange(true))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  });
  CRecordDlg* dialog = Open();
  SetPulseWaitPauseForTests(nullptr);
  ASSERT_TRUE(paused);
  const int64_t shown = player.FrameHeardNow();
  ASSERT_TRUE(RunUntil([&] { return player.FrameHeardNow() >= shown + kRate / 2; }));
  const CountingPlayer::Position playing = player.Now();
  Click(dialog, IDC_REC_RECORD);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
  StopAndJudgeTheTake(dialog, CountingPlayer::FrameAt(playing, m_transport.KeepingSinceUs()));
}

// The server gets no time from the press on (as on a machine busy with other work): its sink falls
// behind its clock and, once it runs again, catches up in a burst that can leave part of the signal
// unplayed. The take still begins with the sound the sink was playing at the press, and what the
// signal played then is told by where it stood just before the press, not by a report from after
// the break.
TEST_F(RecordSourceTest, RecKeepsTheSoundOfThePressWhenTheServerIsStarved) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  CRecordDlg* dialog = Open();
  const int64_t shown = player.FrameHeardNow();
  ASSERT_TRUE(RunUntil([&] { return player.FrameHeardNow() >= shown + kRate / 2; }));
  const CountingPlayer::Position playing = player.Now();
  m_server.Freeze(true);
  Click(dialog, IDC_REC_RECORD);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  m_server.Freeze(false);
  ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
  StopAndJudgeTheTake(dialog, CountingPlayer::FrameAt(playing, m_transport.KeepingSinceUs()));
}

// On a loaded machine the server's report of where the capture stands, asked at the press, can put
// the stream's start tens of milliseconds (once 163 ms) away from where the reports before it did.
// Here the first reports asked at the press are that far off, either way: the take still begins
// with the sound of the press, neither with sound from before it nor after a part of it. So it does
// when the reports the dialog had while it waited for its input told it nothing it could rely on:
// they swung to and fro and never agreed, or agreed on a time the stream has moved from since, and
// the reports at the press swing too.
TEST_F(RecordSourceTest, RecKeepsTheSoundOfThePressWhenTheServersReportAtThePressSlips) {
  CountingPlayer player;
  ASSERT_TRUE(player.Start());
  // What the reports said while the dialog waited for its input: where the stream began, to and
  // fro, or 60 ms later or earlier than the reports at the press do.
  enum class Opening { Steady, Swinging, Later, Earlier };
  constexpr int64_t kMovedUs = 60000;
  constexpr int64_t kSwingUs = 6000;  // how far a report swings, one way and then the other
  struct Case {
    Opening opening;
    int64_t us;     // how much later than it did the report says the stream began
    int reports;    // how many reports from the press on say so
    bool swinging;  // the reports after those swing
  };
  const auto swing = [](int64_t usec, int n) { return usec + (n % 2 == 0 ? kSwingUs : -kSwingUs); };
  for (const Case c : {Case{Opening::Steady, 160000, 1, false}, Case{Opening::Steady, -160000, 1, false},
                       Case{Opening::Steady, 160000, 2, false}, Case{Opening::Swinging, 160000, 2, false},
                       Case{Opening::Later, 160000, 2, true}, Case{Opening::Earlier, 0, 0, true}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.opening)) + ": " + std::to_string(c.us / 1000) + " ms in " +
                 std::to_string(c.reports) + " reports");
    std::atomic<int> opening{0};
    if (c.opening == Opening::Swinging)
      SetCaptureReportSkewForTests([&opening, swing](int64_t usec) { return swing(usec, opening++); });
    if (c.opening == Opening::Later || c.opening == Opening::Earlier)
      SetCaptureReportSkewForTests(
          [moved = c.opening == Opening::Later ? kMovedUs : -kMovedUs](int64_t usec) { return usec + moved; });
    CRecordDlg* dialog = Open();
    SetCaptureReportSkewForTests(nullptr);
    const int64_t shown = player.FrameHeardNow();
    ASSERT_TRUE(RunUntil([&] { return player.FrameHeardNow() >= shown + kRate / 2; }));
    std::atomic<int> asked{0};
    SetCaptureReportSkewForTests([&asked, c, swing](int64_t usec) {
      const int n = asked++;
      if (n < c.reports) return usec + c.us;
      return c.swinging ? swing(usec, n) : usec;
    });
    const CountingPlayer::Position playing = player.Now();
    Click(dialog, IDC_REC_RECORD);
    ASSERT_EQ(m_transport.GetState(), kTransportRecording) << m_boxes.LastText();
    StopAndJudgeTheTake(dialog, CountingPlayer::FrameAt(playing, m_transport.KeepingSinceUs()));
    SetCaptureReportSkewForTests(nullptr);
    EXPECT_GE(asked, 1) << "the press asked the server";
    ASSERT_EQ(CRecordDlg::Instance(), nullptr);
  }
}

}  // namespace
