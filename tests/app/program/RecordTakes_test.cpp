// Takes recorded in the program as it starts, on a private PulseAudio server whose null sink plays a
// counting signal (each frame names itself) and is the recording's input: File > Record File opened,
// Rec pressed a moment later (0.3 to 0.5 s of the sink's sound), and each take begins with the sound
// of the press, whatever the user did before, Preferences > OK on the Sound Card page included; so
// does each part that Rec after Stop adds to a take.
#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/Preferences.h"
#include "app/Splash.h"
#include "devices/SoundIO.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/PulseTestStreams.h"
#include "support/Signals.h"
#include "support/SoundServers.h"
#include "support/TestWav.h"

namespace {

using namespace vxtest;

constexpr int64_t kRate = CountingPlayer::kRate;
constexpr int64_t kLimitFrames = kRate * 50 / 1000;  // 50 ms

class RecordTakesTest : public PumpedAudioAppTest {
 protected:
  // Starts the program as a user does, playing and recording through a private PulseAudio server;
  // `player`, when given, feeds the server's sink with its counted signal from then on. False when
  // the test cannot go on: skipped without pulseaudio, or failed.
  bool StartOnPrivatePulse(CountingPlayer* player) {
    if (!ServeFromPrivatePulse(m_server)) {
      if (!HasFailure()) [] { GTEST_SKIP() << "pulseaudio is not installed"; }();
      return false;
    }
    platform::WriteProfileInt("VEXOR64", "DriverTechnology", kDriverPulse);
    StartProgramAsUsersDo(m_app);
    if (player && !player->Start([] { QApplication::processEvents(); })) {
      ADD_FAILURE() << "the counted signal does not play";
      return false;
    }
    if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
    return true;
  }

  PrivatePulseServer m_server;
};

TEST_F(RecordTakesTest, EveryTakeBeginsWithTheSoundOfThePressAlsoAfterPreferences) {
  CountingPlayer player;
  if (!StartOnPrivatePulse(&player)) return;
  const auto waitFrames = [&](int64_t frames) {
    const int64_t from = player.FrameHeardNow();
    ASSERT_TRUE(WaitUntil([&] { return player.FrameHeardNow() >= from + frames; }, Settle));
  };
  std::vector<std::string> results;
  for (int take = 0; take < 10; ++take) {
    SCOPED_TRACE(take);
    const bool afterPreferences = take % 3 == 0;
    if (afterPreferences) {
      // Edit > Preferences, its Sound Card page looked at and OK pressed: the sound layer starts anew.
      ModalAnswer sheet(ModalAnswer::Of<app::CPreferencesSheet>(), [](QWidget* w) {
        auto* prefs = qobject_cast<app::CPreferencesSheet*>(w);
        prefs->Tabs()->setCurrentIndex(1);
        QMetaObject::invokeMethod(prefs, [prefs] {
          if (prefs->Apply()) prefs->accept();
        });
      });
      Trigger(ID_EDIT_PREFERENCES);
      ASSERT_TRUE(sheet.Answered());
      waitFrames(kRate / 2);
    }
    Trigger(ID_RECORD_FILE);
    devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
    ASSERT_NE(record, nullptr);
    waitFrames(kRate * (3 + take % 3) / 10);
    const CountingPlayer::Position playing = player.Now();
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
    ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
    const int64_t pressed = CountingPlayer::FrameAt(playing, Transport()->KeepingSinceUs());
    CSoundIO* device = Transport()->Device();
    ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= kRate * 4; }, Settle));
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
    const std::vector<int16_t> samples = Pcm16Samples(WavDataChunk(ReadBytes(record->Session().m_strFileName)));
    ASSERT_GT(samples.size(), static_cast<size_t>(kRate));
    size_t first = 0;
    while (first + 1 < samples.size() && CountOf(samples[first], samples[first + 1]) < 0) first += 2;
    ASSERT_LT(first + 1, samples.size()) << "the take is silent";
    const int64_t zeros = static_cast<int64_t>(first / 2);
    const int64_t missing = CountOf(samples[first], samples[first + 1]) - pressed;
    char line[160];
    std::snprintf(line, sizeof line, "take %d%s: %.1f ms of zeros at the start, %.1f ms of the press missing", take,
                  afterPreferences ? " (after Preferences > OK)" : "", zeros * 1000.0 / kRate,
                  missing * 1000.0 / kRate);
    results.emplace_back(line);
    std::printf("%s\n", line);
    EXPECT_LE(zeros, kLimitFrames) << line;
    EXPECT_LE(missing, kLimitFrames) << line;
    EXPECT_GE(missing, -kLimitFrames) << line;
    m_boxes.Answer({platform::IDYES});  // the take is let go
    QTest::mouseClick(record->GetDlgItem(IDCANCEL_BUTTON), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return devgui::CRecordDlg::Instance() == nullptr; }, Settle));
  }
  m_app.reset();
  Settle();
}

// Rec after Stop continues the take: the part each press adds begins with the sound of that press.
TEST_F(RecordTakesTest, EachPartAddedToATakeBeginsWithTheSoundOfItsPress) {
  CountingPlayer player;
  if (!StartOnPrivatePulse(&player)) return;
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  size_t before = 0;
  for (int part = 0; part < 3; ++part) {
    SCOPED_TRACE(part);
    const int64_t from = player.FrameHeardNow();
    ASSERT_TRUE(WaitUntil([&] { return player.FrameHeardNow() >= from + kRate * (3 + part) / 10; }, Settle));
    const CountingPlayer::Position playing = player.Now();
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
    ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
    const int64_t pressed = CountingPlayer::FrameAt(playing, Transport()->KeepingSinceUs());
    CSoundIO* device = Transport()->Device();
    ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= kRate * 4; }, Settle));
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
    const std::string data = WavDataChunk(ReadBytes(record->Session().m_strFileName));
    ASSERT_GT(data.size(), before + kRate * 4);
    const std::vector<int16_t> samples = Pcm16Samples(data.substr(before));
    before = data.size();
    size_t first = 0;
    while (first + 1 < samples.size() && CountOf(samples[first], samples[first + 1]) < 0) first += 2;
    ASSERT_LT(first + 1, samples.size()) << "the part is silent";
    const int64_t zeros = static_cast<int64_t>(first / 2);
    const int64_t missing = CountOf(samples[first], samples[first + 1]) - pressed;
    std::printf("part %d: %.1f ms of zeros, %.1f ms of the press missing\n", part, zeros * 1000.0 / kRate, missing * 1000.0 / kRate);
    EXPECT_LE(zeros, kLimitFrames);
    EXPECT_LE(missing, kLimitFrames);
    EXPECT_GE(missing, -kLimitFrames);
  }
  m_boxes.Answer({platform::IDYES});  // the take is let go
  QTest::mouseClick(record->GetDlgItem(IDCANCEL_BUTTON), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return devgui::CRecordDlg::Instance() == nullptr; }, Settle));
  m_app.reset();
  Settle();
}

// Pause holds a take without keeping what sounds while it is held; Rec goes on with it. The take
// holds the sound up to the press of Pause and then, with no zeros between, the sound from the press
// of Rec on.
TEST_F(RecordTakesTest, ATakeResumedAfterPauseGoesOnWithTheSoundOfTheRecPress) {
  CountingPlayer player;
  if (!StartOnPrivatePulse(&player)) return;
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  const auto waitFrames = [&](int64_t frames) {
    const int64_t from = player.FrameHeardNow();
    ASSERT_TRUE(WaitUntil([&] { return player.FrameHeardNow() >= from + frames; }, Settle));
  };
  CSoundIO* device = nullptr;
  const auto pressRec = [&] {
    const CountingPlayer::Position playing = player.Now();
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
    EXPECT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
    device = Transport()->Device();
    return CountingPlayer::FrameAt(playing, Transport()->KeepingSinceUs());
  };
  waitFrames(kRate * 3 / 10);
  const int64_t recorded = pressRec();
  ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= kRate * 4; }, Settle));
  const CountingPlayer::Position beforePause = player.Now();
  const int64_t pauseUs = static_cast<int64_t>(pa_rtclock_now());
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_PAUSE), Qt::LeftButton);
  ASSERT_EQ(Transport()->GetState(), kTransportRecordPaused);
  const int64_t paused = CountingPlayer::FrameAt(beforePause, pauseUs);
  // Pause File, the dialog's Pause, has nothing to do to a paused take: greyed, saying why; the
  // dialog's own Pause button too.
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_PAUSE_FILE)->isEnabled());
  EXPECT_EQ(Frame()->Action(ID_PAUSE_FILE)->statusTip().toStdString(), CVexorDoc::kPausedAlreadyReason);
  EXPECT_FALSE(record->GetDlgItem(devgui::IDC_REC_PAUSE)->isEnabled());
  waitFrames(kRate * 6 / 10);
  const uint32_t bytesAtResume = device->GetRecordedBytes();
  const int64_t resumed = pressRec();
  EXPECT_TRUE(record->GetDlgItem(devgui::IDC_REC_PAUSE)->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= bytesAtResume + kRate * 4; }, Settle));
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  const std::vector<int16_t> samples = Pcm16Samples(WavDataChunk(ReadBytes(record->Session().m_strFileName)));
  const size_t frames = samples.size() / 2;
  const auto count = [&](size_t frame) { return CountOf(samples[2 * frame], samples[2 * frame + 1]); };
  size_t first = 0;
  while (first < frames && count(first) < 0) ++first;
  ASSERT_LT(first, frames) << "the take is silent";
  EXPECT_LE(std::abs(count(first) - recorded), kLimitFrames) << "the take's start";
  // The two parts meet midway between the presses: the first holds the sound before, the resumed one
  // the sound after (a server short of time may skip within a part).
  const int64_t midway = (paused + resumed) / 2;
  size_t end = first;
  while (end < frames && count(end) < midway) ++end;
  ASSERT_LT(end, frames) << "nothing follows the pause";
  size_t next = end;
  while (end > first && count(end - 1) < 0) --end;
  const int64_t lastHeld = count(end - 1);
  const int64_t zeros = static_cast<int64_t>(next - end);
  const int64_t resumedAt = count(next);
  std::printf("pause: first part ends %.1f ms from the press of Pause; %.1f ms of zeros; the resumed part begins "
              "%.1f ms from the press of Rec\n",
              (lastHeld - paused) * 1000.0 / kRate, zeros * 1000.0 / kRate, (resumedAt - resumed) * 1000.0 / kRate);
  EXPECT_LE(std::abs(lastHeld - paused), kLimitFrames) << "the first part ends at the press of Pause";
  EXPECT_LE(zeros, kLimitFrames) << "zeros between the parts";
  EXPECT_LE(std::abs(resumedAt - resumed), kLimitFrames) << "the resumed part begins at the press of Rec";
  m_boxes.Answer({platform::IDYES});  // the take is let go
  QTest::mouseClick(record->GetDlgItem(IDCANCEL_BUTTON), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return devgui::CRecordDlg::Instance() == nullptr; }, Settle));
  m_app.reset();
  Settle();
}

// With Custom chosen, the custom rate is the take's rate: changed after a take it asks, as the other
// format controls do, and the next Rec makes a new take at the new rate instead of failing to
// continue the old one.
TEST_F(RecordTakesTest, ACustomRateChangedAfterATakeAsksAndTheNextRecMakesANewTake) {
  platform::WriteProfileInt("VEXOR64", "RecordRate", 6);  // Custom
  platform::WriteProfileInt("VEXOR64", "CustomRate", 22050);
  if (!StartOnPrivatePulse(nullptr)) return;
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  const auto take = [&](uint32_t rate) {
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
    ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
    CSoundIO* device = Transport()->Device();
    ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= rate; }, Settle));
    QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
    const std::string bytes = ReadBytes(record->Session().m_strFileName);
    ASSERT_GE(bytes.size(), 28u);
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + 24, sizeof stored);  // the fmt chunk comes first
    EXPECT_EQ(stored, rate);
  };
  take(22050);
  if (HasFatalFailure()) return;
  const size_t before = m_boxes.Count();
  m_boxes.Answer({platform::IDYES});
  record->GetDlgItemAs<QSpinBox>(devgui::IDC_REC_CUSTOM_RATE)->setValue(32000);
  EXPECT_EQ(m_boxes.Count(), before + 1) << "the change of format is asked about";
  take(32000);
  if (HasFatalFailure()) return;
  EXPECT_EQ(m_boxes.Count(), before + 1) << m_boxes.LastText();
  m_boxes.Answer({platform::IDYES});  // the take is let go
  QTest::mouseClick(record->GetDlgItem(IDCANCEL_BUTTON), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return devgui::CRecordDlg::Instance() == nullptr; }, Settle));
  m_app.reset();
  Settle();
}

// Play in the main window stands for Rec while the Record File window is open. A filter's Run
// pressed during that take stops it (the run does not start over it), and stops it as the window's
// Stop does: Rec pressed at once goes on with the take, with no message, and the take holds both
// parts.
TEST_F(RecordTakesTest, RecAfterARunStoppedTheTakeGoesOnWithIt) {
  CountingPlayer player;
  if (!StartOnPrivatePulse(&player)) return;
  WavSpec spec;
  spec.channels = 2;
  WriteWav(m_temp / "take.wav", spec, Tone(440, 0.5, 44100, 2 * 44100, 2));
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "take.wav").string()), 0);
  Settle();
  Trigger(ID_FORENSICS_VIDEZIRUVIZIZIV);
  auto* filter = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(71));
  ASSERT_NE(filter, nullptr);
  Trigger(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  Trigger(ID_PLAY_FILE);
  ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
  CSoundIO* device = Transport()->Device();
  ASSERT_TRUE(WaitUntil([&] { return device->GetRecordedBytes() >= kRate * 4; }, Settle));
  const size_t boxes = m_boxes.Count();
  QTest::mouseClick(filter->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(Transport()->GetState(), kTransportStopped);
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
  ASSERT_EQ(Transport()->GetState(), kTransportRecording) << m_boxes.LastText();
  device = Transport()->Device();
  const bool recorded = WaitUntil(
      [&] { return device->GetRecordedBytes() >= kRate * 4 || Transport()->GetState() != kTransportRecording; },
      Settle);
  EXPECT_TRUE(recorded && Transport()->GetState() == kTransportRecording) << "the second Rec stopped";
  EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return Transport()->GetState() == kTransportStopped; }, Settle));
  EXPECT_GE(WavDataChunk(ReadBytes(record->Session().m_strFileName)).size(), static_cast<size_t>(kRate * 8))
      << "the take holds the part before the run and the part after it";
  m_boxes.Answer({platform::IDYES});  // the take is let go
  QTest::mouseClick(record->GetDlgItem(IDCANCEL_BUTTON), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([] { return devgui::CRecordDlg::Instance() == nullptr; }, Settle));
  m_app.reset();
  Settle();
}

}  // namespace
