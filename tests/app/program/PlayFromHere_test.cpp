// Playing from the audio window in the program as it starts, on a private PulseAudio server whose
// null sink is recorded: "Play from here" reaches the sink from the clicked sample on (right after
// the file opens, mid-file, and a second time in a row), and a Play Range command during Play
// Looped ends the loop and plays its range; while a recording runs, Play Range is greyed, and a
// click in the audio window stops the recording with its take kept for the next Rec; a server that
// went away under the recording window leaves Scrub Playback harmless and plays when back.
#include <QAction>
#include <QTest>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "devices/PulseSound.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "platform/Pump.h"
#include "resources/ResourceIds.h"
#include "support/PulseTestStreams.h"
#include "support/SoundServers.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr size_t kFrameBytes = 4;  // 16-bit stereo

class PlayFromHereTest : public PumpedAudioAppTest {
 protected:
  // False (the test skips, or has failed) without a private PulseAudio server.
  bool StartOnPulse() {
    if (!ServeFromPrivatePulse(m_server)) return false;
    platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverPulse);
    StartProgramAsUsersDo(m_app);
    m_device = dynamic_cast<CDirectSound*>(SoundDevice());
    EXPECT_NE(m_device, nullptr) << "PulseAudio is the program's sound layer";
    if (!m_device) return false;
    // Set once, before anything plays: the player thread calls it.
    m_device->m_PlayTap = [this](const uint8_t* data, size_t bytes) {
      std::lock_guard guard(m_lock);
      if (m_tapping) m_played.append(reinterpret_cast<const char*>(data), bytes);
    };
    return true;
  }
  // `seconds` of 16-bit stereo noise, never silent, so that any stretch of the output tells where
  // in the file it came from.
  std::string MakeRecording(const std::string& name, int seconds, int channels = 2) {
    WavSpec spec;
    spec.channels = channels;
    std::vector<int32_t> samples(static_cast<size_t>(kRate * seconds) * channels);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int32_t> level(-30000, 30000);
    for (int32_t& sample : samples) sample = (level(noise) | 1) * 256;
    WriteWav(m_temp / name, spec, samples);
    const std::string data = WavDataChunk(ReadBytes(m_temp / name));
    // The sink plays a mono stream on both sides.
    m_sinkData.clear();
    for (size_t at = 0; at + 2 <= data.size(); at += 2)
      m_sinkData.append(data, at, 2).append(data, at, channels == 1 ? 2 : 0);
    return (m_temp / name).string();
  }
  CVexorView* OpenRecording(const std::string& name, int seconds, int channels = 2) {
    EXPECT_EQ(m_app->OpenWaveFile(MakeRecording(name, seconds, channels)), 0);
    Settle();
    return CVexorView::GetActiveWaveView();
  }
  // The user's selection of the bytes [start, end) in `pane`.
  static void Select(CWaveDisp& pane, uint32_t start, uint32_t end) {
    pane.SetSelectionStart(start);
    pane.SetSelectionEnd(end);
    pane.Redraw();
  }
  // The point of the source pane `fraction` across it, and the byte position under it.
  static QPoint PointAt(const CWaveDisp& pane, double fraction) {
    return {pane.PaneRect.left + static_cast<int>((pane.PaneRect.right - pane.PaneRect.left) * fraction),
            (pane.PaneRect.top + pane.PaneRect.bottom) / 2};
  }
  static uint32_t PositionAt(const CWaveDisp& pane, QPoint at) {
    const uint32_t align = static_cast<uint32_t>(pane.BlockAlign);
    return static_cast<uint32_t>(pane.PixelToPosition(at.x())) / align * align;
  }
  // What the player hands the server from now on.
  void Tap() {
    std::lock_guard guard(m_lock);
    m_played.clear();
    m_tapping = true;
  }
  std::string Played() {
    std::lock_guard guard(m_lock);
    return m_played;
  }
  void StopAndWait() {
    Trigger(ID_STOP_FILE);
    ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  }
  // Stops playback as the user does, and waits until the stopped play's last sound has passed the
  // sink's monitor, as it has for a user who hears silence: the server takes the program's requests
  // in order, so once it answers the program's connection it has silenced the stream, and from then
  // on the sink renders only silence; what it rendered before reaches a recorder later, behind the
  // monitor's latency (tens of milliseconds, longer while the machine holds the server or the
  // recorder up). A quarter of a second of silence at the end of what the recorder took is the
  // sink's own silence behind that tail, however late it came.
  void StopAndHearItEnd(SinkRecorder& sink) {
    StopAndWait();
    if (!HasFatalFailure()) AwaitTheSinksSilence(sink);
  }
  void AwaitTheSinksSilence(SinkRecorder& sink) {
    CPulseConnection& connection = m_device->Connection();
    struct Answer {
      bool done = false;
      int corked = -1;
    } answer;
    pa_threaded_mainloop_lock(connection.Loop());
    pa_operation* op = pa_context_get_sink_input_info_list(
        connection.Context(),
        [](pa_context* context, const pa_sink_input_info* input, int eol, void* self) {
          auto* a = static_cast<Answer*>(self);
          if (eol) {
            a->done = true;
          } else if (input->client == pa_context_get_index(context)) {
            a->corked = input->corked;
          }
        },
        &answer);
    const bool answered = op && connection.WaitFor([&] { return answer.done; }, 120000);
    if (op) pa_operation_unref(op);
    pa_threaded_mainloop_unlock(connection.Loop());
    ASSERT_TRUE(answered) << "the server answered";
    EXPECT_EQ(answer.corked, 1) << "the server holds the stopped play's stream silent";
    constexpr size_t kQuiet = kRate / 4 * kFrameBytes;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::string taken = sink.Taken();
          return taken.size() >= kQuiet &&
                 std::all_of(taken.end() - static_cast<long>(kQuiet), taken.end(), [](char c) { return c == 0; });
        },
        Settle))
        << "the sink fell silent";
  }

  PrivatePulseServer m_server;
  CDirectSound* m_device = nullptr;
  std::string m_sinkData;  // the recording's data chunk as the sink plays it (16-bit stereo)
  std::mutex m_lock;
  bool m_tapping = false;
  std::string m_played;
};

// The main window as the sound device reaches it, except that the device's end-of-playback
// messages are held back until the test lets them go: an end that arrives late, as it does on a
// busy machine.
class HeldEnds : public platform::WindowHandle {
 public:
  HeldEnds() : m_window(platform::MainWindow()) { Transport()->m_hMainWindow = this; }
  ~HeldEnds() override { Transport()->m_hMainWindow = nullptr; }
  bool Post(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override {
    if (msg != WM_PLAYBACK_ENDED) return m_window->Post(msg, wParam, lParam);
    std::lock_guard guard(m_lock);
    m_held.push_back(wParam);
    return true;
  }
  platform::LRESULT Send(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override {
    return m_window->Send(msg, wParam, lParam);
  }
  bool IsWindow() const override { return m_window->IsWindow(); }
  bool SetTimer(unsigned id, unsigned ms) override { return m_window->SetTimer(id, ms); }
  bool KillTimer(unsigned id) override { return m_window->KillTimer(id); }
  size_t Held() {
    std::lock_guard guard(m_lock);
    return m_held.size();
  }
  // The first `count` held messages (all by default) go on to the main window, in order.
  void Release(size_t count = SIZE_MAX) {
    std::vector<platform::WPARAM> released;
    {
      std::lock_guard guard(m_lock);
      const auto end = m_held.begin() + static_cast<long>(std::min(count, m_held.size()));
      released.assign(m_held.begin(), end);
      m_held.erase(m_held.begin(), end);
    }
    for (platform::WPARAM wParam : released) m_window->Post(WM_PLAYBACK_ENDED, wParam, 0);
  }

 private:
  platform::HWND m_window;
  std::mutex m_lock;
  std::vector<platform::WPARAM> m_held;
};

// The first sound the sink carries after "Play from here" is the file's frames from the clicked
// position on: the first thing the user does after opening a file, again at another place, and a
// third time at the same place straight after the second; in a stereo and in a mono file.
TEST_F(PlayFromHereTest, TheSinkCarriesTheFileFromTheClickedSampleOn) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(25));
  constexpr size_t kCompared = 2048 * kFrameBytes;  // about 46 ms
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
    CVexorView* view = OpenRecording(channels == 2 ? "stereo.wav" : "mono.wav", 6, channels);
    ASSERT_NE(view, nullptr);
    const CWaveDisp& pane = view->SourcePane;
    for (double fraction : {0.5, 0.2, 0.2}) {
      SCOPED_TRACE(fraction);
      const QPoint at = PointAt(pane, fraction);
      const size_t from = PositionAt(pane, at) * (2 / channels);  // where the sink's bytes are
      ASSERT_GT(from, 0u);
      sink.Clear();
      const int behindBefore = m_device->m_nStreamStalls + m_device->m_nLateLeads;
      RightClickMenu(view, at, ID_PLAY_FROM_HERE);
      // (How much silence comes first depends on how far ahead the sink had rendered: it is waited
      // for, not timed.) Where the machine held the program up for longer than the server holds
      // sound, the sound goes on whole after silence: a gap is allowed only where the device says
      // it ran dry or wrote late.
      SinkRecorder::Followed followed;
      const auto soundHeard = [&](const std::string& heard) {
        const size_t first = SinkRecorder::FirstSound(heard);
        if (first == std::string::npos) return false;
        followed = SinkRecorder::Follow(heard, first, m_sinkData, from, kCompared);
        // All of it, or a frame that is not the file's next.
        return followed.matched == kCompared || followed.at + SinkRecorder::kFrameBytes <= heard.size();
      };
      ASSERT_TRUE(WaitUntil(
          [&] { return soundHeard(sink.Taken()) && Transport()->GetState() == kTransportPlaying; }, Settle))
          << "the sink carried the sound";
      const int behind = m_device->m_nStreamStalls + m_device->m_nLateLeads - behindBefore;
      const std::string heard = sink.Taken();
      const size_t first = SinkRecorder::FirstSound(heard);
      const size_t found = m_sinkData.find(heard.substr(first, 64));
      EXPECT_EQ(followed.matched, kCompared)
          << "the sink's sound parts from the file " << followed.matched / 4
          << " frames after the clicked position (its first sound is the file's from frame "
          << (found == std::string::npos ? -1LL : static_cast<long long>(found / 4)) << ", the click's is frame "
          << from / 4 << ")";
      EXPECT_LE(followed.gaps, behind) << "gaps in the sound where the device did not fall behind";
      StopAndHearItEnd(sink);
    }
  }
}

// Play Range +1 sec while Play Looped plays: the loop ends (its check goes off) and the selection
// with half a second either side plays once, whole, and nothing after it. "Play from here" while
// the loop plays ends the loop and plays from the clicked place.
TEST_F(PlayFromHereTest, PlayRangeDuringPlayLoopedEndsTheLoopAndPlaysTheRange) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  CVexorView* view = OpenRecording("take.wav", 4);
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t second = kRate * kFrameBytes;
  Trigger(ID_PLAYLOOPED);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportPlaying; }, Settle));
  ASSERT_TRUE(Frame()->Action(ID_PLAYLOOPED)->isChecked());

  Select(pane, 2 * second, 2 * second + second / 5);
  Tap();
  // (On a busy machine the range may have played out by the time the command returns: that it
  // plays, whole, is read from what reached the server below.)
  Trigger(ID_PLAY_RANGE_1_SEC);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_PLAYLOOPED)->isChecked()) << "the loop ended";
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle)) << "the range played out";
  Settle();
  EXPECT_EQ(Transport()->GetState(), kTransportStopped) << "nothing started again";
  const std::string played = Played();
  const std::string range = m_sinkData.substr(2 * second - second / 2, second / 5 + second);
  ASSERT_GE(played.size(), range.size());
  // The loop's player thread may hand the server a last block between the tap and the command:
  // that is the loop's own sound, one piece of the file, before the range.
  const size_t from = played.find(range);
  ASSERT_NE(from, std::string::npos) << "the range (1.5 s, 2.7 s) played whole";
  EXPECT_NE(m_sinkData.find(played.substr(0, from)), std::string::npos) << "only the loop's last block before it";
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(from + range.size()), played.end(),
                          [](char c) { return c == 0; }))
      << "only silence after it";

  // The context menu opened while the loop plays stops it (the loop does not start again), and its
  // "Play from here" plays from the clicked place on. (The whole file loops, as at the start.)
  Select(pane, 0, pane.Length);
  Trigger(ID_PLAYLOOPED);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportPlaying; }, Settle));
  const QPoint at = PointAt(pane, 0.75);
  Tap();
  RightClickMenu(view, at, ID_PLAY_FROM_HERE);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_PLAYLOOPED)->isChecked());
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle)) << "played to the end";
  Settle();
  EXPECT_EQ(Transport()->GetState(), kTransportStopped) << "nothing started again";
  // (Here too the loop may hand the server a last block between the tap and the command.)
  const std::string fromHere = Played();
  const size_t clicked = fromHere.find(m_sinkData.substr(PositionAt(pane, at)));
  ASSERT_NE(clicked, std::string::npos) << "from the clicked place to the end";
  EXPECT_NE(m_sinkData.find(fromHere.substr(0, clicked)), std::string::npos) << "only the loop's last block before it";
}

// The same range played twice, the second time as the first's end is still on its way to the main
// window: that late end leaves the second playing, which reaches the server whole and ends by
// itself with its own end.
TEST_F(PlayFromHereTest, TheEndOfAReplacedPlaybackLeavesTheNextPlaying) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  CVexorView* view = OpenRecording("take.wav", 2);
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t second = kRate * kFrameBytes;
  Select(pane, second, second + second / 5);
  HeldEnds ends;
  auto playing = [] { return Transport()->GetState() == kTransportPlaying; };

  const std::string range = m_sinkData.substr(second - second / 4, second / 5 + second / 2);
  Tap();
  Trigger(ID_PLAY_RANGE_HALF_SEC);
  ASSERT_TRUE(playing());
  ASSERT_TRUE(WaitUntil([&] { return Played().size() >= range.size() && ends.Held() >= 1; }, Settle))
      << "the first pass played out";
  Tap();
  Trigger(ID_PLAY_RANGE_HALF_SEC);
  ASSERT_TRUE(playing());
  // The first pass's end arrives after the second began (which may itself have ended by now on a
  // busy machine: its end stays held).
  ends.Release(1);
  Settle();
  EXPECT_TRUE(playing()) << "the replaced playback's end stopped the new one: state " << Transport()->GetState()
                         << ", " << m_boxes.Count() << " messages: " << m_boxes.LastText();
  ASSERT_TRUE(WaitUntil([&] { return ends.Held() >= 1; }, Settle)) << "the second pass played out";
  EXPECT_TRUE(playing());
  ends.Release();
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle))
      << "its own end stops it";

  const std::string played = Played();
  ASSERT_GE(played.size(), range.size());
  EXPECT_EQ(played.substr(0, range.size()), range) << "the range (0.75 s, 1.45 s) reached the server whole";
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<long>(range.size()), played.end(), [](char c) { return c == 0; }))
      << "only silence after it";
}

// Play with the recording dialog open records (Play answers for the dialog). While that recording
// runs, the Play Range commands cannot play: they are greyed, and their keys leave the recording
// alone. Stopped, Play Range plays the selection with its margins.
TEST_F(PlayFromHereTest, PlayRangeIsGreyedWhileARecordingRuns) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  CVexorView* view = OpenRecording("take.wav", 4);
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t second = kRate * kFrameBytes;
  Select(pane, second, second + second / 5);
  const unsigned playRange[] = {ID_PLAY_RANGE_HALF_SEC, ID_PLAY_RANGE_1_SEC, ID_PLAY_RANGE_2_SEC, ID_PLAY_RANGE_4_SEC};
  Frame()->UpdateCommandUI();
  for (unsigned id : playRange) EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id << " before recording";

  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  Trigger(ID_PLAY_FILE);
  ASSERT_EQ(Transport()->GetState(), kTransportRecording);
  Frame()->UpdateCommandUI();
  for (unsigned id : playRange) EXPECT_FALSE(Frame()->Action(id)->isEnabled()) << id << " while recording";
  QTest::keyClick(view, Qt::Key_1);
  Settle();
  EXPECT_EQ(Transport()->GetState(), kTransportRecording) << "the key 1 left the recording alone";

  // The splash, still up in tests, takes the first press: a user clicks it away before Stop.
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  record->SaveSettingsAndClose();
  Settle();
  ASSERT_EQ(CVexorView::GetActiveWaveView(), view);
  Tap();
  Trigger(ID_PLAY_RANGE_HALF_SEC);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle)) << "the range played out";
  const std::string range = m_sinkData.substr(second - second / 4, second / 5 + second / 2);
  EXPECT_TRUE(Played().starts_with(range)) << "the range (0.75 s, 1.45 s) played";
}

// A click in the audio window stops a running recording, as the recording window's Stop does: the
// take is kept and the next Rec continues it, so the file holds both parts.
TEST_F(PlayFromHereTest, AClickInTheAudioWindowStopsARecordingAndRecContinuesTheTake) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  CVexorView* view = OpenRecording("take.wav", 2);
  ASSERT_NE(view, nullptr);
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  // The splash, still up in tests, takes the first press: a user clicks it away first.
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  CSoundIO* device = Transport()->Device();
  ASSERT_NE(device, nullptr);
  const auto recordFor = [&](uint32_t bytes) {
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
    ASSERT_EQ(Transport()->GetState(), kTransportRecording);
    ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= bytes; }, Settle))
        << device->GetRecordedBytes() << " of " << bytes << " bytes recorded";
  };
  const uint32_t second = kRate * kFrameBytes;
  recordFor(second);
  if (HasFatalFailure()) return;
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rect().center());
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  EXPECT_NE(record->GetDlgItemText(devgui::IDC_REC_RECORD), "Stop") << "the recording window still took itself to be recording";
  // Stopped, the input keeps nothing more: half a second of the sink's sound goes by unrecorded.
  const uint32_t firstPart = device->GetRecordedBytes();
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(25));
  ASSERT_TRUE(WaitUntil([&] { return sink.TakenBytes() >= second / 2; }, Settle));
  EXPECT_EQ(device->GetRecordedBytes(), firstPart) << "the input went on recording after the click stopped it";

  recordFor(second / 2);
  if (HasFatalFailure()) return;
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  const uint32_t secondPart = device->GetRecordedBytes();
  const std::string take = WavDataChunk(ReadBytes(record->Session().m_strFileName));
  EXPECT_GE(take.size(), size_t{firstPart} + secondPart)
      << "the take holds the part recorded before the click (" << firstPart << " bytes) and the part after ("
      << secondPart << " bytes)";
  m_boxes.Answer({platform::IDYES});  // the take is let go
  record->SaveSettingsAndClose();
  Settle();
}

// The sound server goes away while the recording window is open and comes back; the window's next
// Rec finds the connection dead (the server is still away: one message). Scrub Playback then
// crashes nothing, and once the server is back the file plays again.
TEST_F(PlayFromHereTest, ScrubPlaybackAfterTheServerWentAwayUnderTheRecordingWindow) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  CVexorView* view = OpenRecording("take.wav", 2);
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t second = kRate * kFrameBytes;
  Select(pane, second / 2, second / 2 + second / 5);
  Trigger(ID_PLAY_RANGE_HALF_SEC);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle)) << "the range played out";

  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  m_device->m_nOpenAttempts = 1;
  m_server.Halt();
  CPulseConnection& connection = m_device->Connection();
  ASSERT_TRUE(WaitUntil([&] {
    if (!connection.Connected()) return true;
    pa_threaded_mainloop_lock(connection.Loop());
    const bool dead = pa_context_get_state(connection.Context()) != PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(connection.Loop());
    return dead;
  }, Settle));
  const size_t boxes = m_boxes.Count();
  Trigger(ID_PLAY_FILE);  // the recording window's Rec
  ASSERT_TRUE(WaitUntil([&] { return m_boxes.Count() > boxes; }, Settle));
  EXPECT_EQ(Transport()->GetState(), kTransportStopped);
  EXPECT_NE(m_boxes.LastText().find("PulseAudio Error: "), std::string::npos) << m_boxes.LastText();

  Trigger(ID_SCRUB_PLAYBACK);
  Settle();
  EXPECT_TRUE(Transport()->GetScrubMode());
  Trigger(ID_SCRUB_PLAYBACK);
  Settle();

  std::string reason;
  ASSERT_TRUE(m_server.Resume(&reason)) << reason;
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  record->SaveSettingsAndClose();
  Settle();
  ASSERT_EQ(CVexorView::GetActiveWaveView(), view);
  Tap();
  Trigger(ID_PLAY_RANGE_HALF_SEC);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle)) << "the range played out";
  EXPECT_FALSE(Played().empty()) << "the file plays once the server is back";
}

// Play, Stop and Play again, each a moment after the last (0.43 s of the sink's sound apart), five
// times over: Stop silences the sink, and each Play reaches it from the first sample on without a
// gap for as long as it is listened to (where the machine held the program up for longer than the
// server holds sound, the sound goes on whole after silence: a gap only where the device says it
// ran dry or wrote late).
TEST_F(PlayFromHereTest, PlayStopPlayStopsAndPlaysWhole) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  ASSERT_NE(OpenRecording("take.wav", 4), nullptr);
  SinkRecorder sink;
  ASSERT_TRUE(sink.Start(25));
  const size_t apart = kRate * 43 / 100 * kFrameBytes;
  // Waits until the sink has carried `bytes` after its byte `from`.
  auto carried = [&](size_t from, size_t bytes) {
    ASSERT_TRUE(WaitUntil([&] { return sink.TakenBytes() >= from + bytes; }, Settle));
  };
  // The sink's sound after its byte `from`: where it begins in the file, and how much of the file
  // follows from there in order (up to `bytes`) with the gaps of silence met on the way.
  struct Heard {
    size_t begins = std::string::npos;
    SinkRecorder::Followed followed;
    bool done = false;  // all of it, or a frame that is not the file's next
  };
  auto heardFrom = [&](size_t from, size_t bytes) {
    Heard h;
    const std::string heard = sink.Taken();
    const size_t first = SinkRecorder::FirstSound(heard.substr(from));
    if (first == std::string::npos) return h;
    h.begins = m_sinkData.find(heard.substr(from + first, 64));
    if (h.begins == std::string::npos) return h;
    h.followed = SinkRecorder::Follow(heard, from + first, m_sinkData, h.begins, bytes);
    h.done = h.followed.matched == bytes || h.followed.at + SinkRecorder::kFrameBytes <= heard.size();
    return h;
  };
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    size_t from = sink.TakenBytes();
    Trigger(ID_PLAY_FILE);
    ASSERT_EQ(Transport()->GetState(), kTransportPlaying);
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::string heard = sink.Taken();
          const size_t first = SinkRecorder::FirstSound(heard.substr(from));
          return first != std::string::npos && heard.size() >= from + first + apart;
        },
        Settle));
    Trigger(ID_STOP_FILE);
    ASSERT_EQ(Transport()->GetState(), kTransportStopped);
    const size_t stopped = sink.TakenBytes();
    carried(stopped, apart);
    // What the sink had rendered before the press may still come; after that, only silence.
    const std::string afterStop = sink.Taken().substr(stopped);
    const size_t quiet = afterStop.size() - std::min(afterStop.size(), apart / 2);
    EXPECT_TRUE(std::all_of(afterStop.begin() + static_cast<long>(quiet), afterStop.end(), [](char c) { return c == 0; }))
        << "the sink still carried sound " << apart / 2 / kFrameBytes << " frames after Stop";
    from = sink.TakenBytes();
    const int behindBefore = m_device->m_nStreamStalls + m_device->m_nLateLeads;
    Trigger(ID_PLAY_FILE);
    ASSERT_EQ(Transport()->GetState(), kTransportPlaying);
    const size_t listened = 3 * kRate * kFrameBytes;
    Heard second;
    ASSERT_TRUE(WaitUntil([&] { return (second = heardFrom(from, listened)).done; }, Settle));
    const int behind = m_device->m_nStreamStalls + m_device->m_nLateLeads - behindBefore;
    EXPECT_EQ(second.begins, 0u) << "the second Play began " << static_cast<long long>(second.begins / kFrameBytes)
                                 << " frames into the file";
    EXPECT_EQ(second.followed.matched, listened)
        << "the second Play parted from the file at its frame " << (second.begins + second.followed.matched) / kFrameBytes;
    EXPECT_LE(second.followed.gaps, behind) << "gaps in the sound where the device did not fall behind";
    Trigger(ID_STOP_FILE);
    carried(sink.TakenBytes(), apart);
  }
}

// Play Looped goes round again each time the recording has played out: a one-second file reaches
// the server whole three times in a row, until the user stops it.
TEST_F(PlayFromHereTest, PlayLoopedGoesRoundAgainAfterEachPass) {
  if (!StartOnPulse()) {
    if (!HasFailure()) GTEST_SKIP() << "pulseaudio is not installed";
    return;
  }
  ASSERT_NE(OpenRecording("short.wav", 1), nullptr);
  Tap();
  Trigger(ID_PLAYLOOPED);
  // Each pass hands the server the whole file from its first sample; what lies between passes (the
  // silence after a pass's last sample in its last block) is not the file's. The third pass is
  // waited for whole: the silence between passes makes three files' worth of bytes come before it.
  // A loop that loses sound shows it in the first four files' worth of bytes.
  std::vector<size_t> passes;
  size_t playedBytes = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string played = Played();
        playedBytes = played.size();
        passes.clear();
        for (size_t at = played.find(m_sinkData); at != std::string::npos && passes.size() < 3;
             at = played.find(m_sinkData, at + m_sinkData.size()))
          passes.push_back(at);
        return passes.size() == 3 || playedBytes >= 4 * m_sinkData.size();
      },
      Settle))
      << "the loop stopped after " << Played().size() << " bytes";
  ASSERT_EQ(passes.size(), 3u) << "whole passes from the first sample in " << playedBytes << " bytes";
  EXPECT_EQ(passes.front(), 0u) << "the first pass starts at the first sample";
  const size_t between = (passes[2] - passes[0]) - 2 * m_sinkData.size();
  EXPECT_LT(between, m_sinkData.size() / 2) << "between the passes only the end of their last blocks";
  EXPECT_TRUE(Frame()->Action(ID_PLAYLOOPED)->isChecked());
  StopAndWait();
}

}  // namespace
