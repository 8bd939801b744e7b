// The restoration dialogs with their real filters: each runs on a generated file that carries the
// defect it is made for and shows, during the run, what its filter reports (read back from its
// controls); and each dialog's own rules (inverted boxes, locked controls, enabling, LED and
// display timings, the endless knob, the harmonic-reject ranges).
#include <QDial>
#include <QElapsedTimer>
#include <QImage>
#include <QMoveEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

#include "DialogRunTest.h"
#include "DialogTestSupport.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/RestorationDialogs.h"
#include "filters/framework/DriverFakes.h"
#include "filters/restoration/AdaptiveFilter.h"
#include "filters/restoration/CrackleFilter.h"
#include "filters/restoration/HumFilter.h"
#include "filters/restoration/MatchedClickFilter.h"
#include "filters/restoration/RegisterRestorationFilters.h"
#include "filters/restoration/SpeechNRFilter.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "support/FakeFilterRun.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "RestorationSignals.h"
#include "filters/restoration/BandSignal.h"
#include "ui/NumEdit.h"
#include "ui/SmallControls.h"

namespace vxtest {
namespace {

constexpr int kTypes[] = {15, 59, 54, 68, 43, 49, 18, 69, 82, 30, 47, 22};

uint32_t g_testTick = 0;
uint32_t TestTick() { return g_testTick; }

// A click on a check box or radio button, on its indicator.
void Click(QWidget* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
}

std::string Text(const CFilterDialog* dialog, unsigned id) { return dialog->GetDlgItemText(id); }
int Meter(const CFilterDialog* dialog, unsigned id) { return dialog->GetDlgItemAs<QProgressBar>(id)->value(); }

// The amplitude of the `frequency` component (fraction of full scale) of one channel.
double ToneLevel(const std::vector<int32_t>& samples, int channels, int channel, double frequency, int from = 0) {
  double re = 0, im = 0;
  int n = 0;
  for (size_t i = static_cast<size_t>(from) * channels + channel; i < samples.size(); i += channels, ++n) {
    const double phase = 2 * std::numbers::pi * frequency * n / kRate;
    re += samples[i] * std::cos(phase);
    im += samples[i] * std::sin(phase);
  }
  return n ? 2 * std::hypot(re, im) / n / kFullScale : 0.0;
}

class RestorationDialogTest : public DialogRunTest {
 protected:
  RestorationDialogTest() : DialogRunTest(kTypes) {}
  void SetUp() override {
    DialogTest::SetUp();
    RegisterRestorationFilters();
    RegisterDescriptorFilterDialogs();
  }
  void TearDown() override {
    SetRestorationDialogClock(nullptr);
    DialogRunTest::TearDown();
  }
};

// ---------------------------------------------------------------- impulse noise

TEST_F(RestorationDialogTest, ExpertImpulseCountsClicksDuringTheRunAndStoresSoloBrassInverted) {
  auto* dialog = OpenType<CClickParms>(15);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetDlgItemAs<QLabel>(1131)->text().toStdString(), "Threshold");
  EXPECT_EQ(dialog->GetDlgItemAs<QLabel>(1137)->text().toStdString(), "Tracking");

  // Unchecking Solo/Brass sends p5 = 1; a preset with p5 = 0 shows the box checked.
  dialog->Filter()->m_nParam[5] = 0;
  dialog->FilterToDialog();
  EXPECT_TRUE(dialog->IsDlgButtonChecked(3641));
  Click(dialog->GetDlgItem(3641));
  EXPECT_EQ(dialog->Filter()->m_nParam[5], 1);
  EXPECT_FALSE(dialog->GetDlgItem(1661)->isEnabled()) << "the totals are live only during a run";

  int meterSeen = 0, totalSeen = 0;
  bool enabledDuringRun = false;
  RunOver(dialog, ClickedTone(3 * kRate), 1, [&] {
    meterSeen = std::max(meterSeen, Meter(dialog, 1793));
    totalSeen = std::max(totalSeen, std::atoi(Text(dialog, 1661).c_str()));
    enabledDuringRun = enabledDuringRun || dialog->GetDlgItem(1661)->isEnabled();
  });
  EXPECT_GT(meterSeen, 0) << "clicks per second on the meter";
  EXPECT_GT(totalSeen, 20) << "Total Fixed grows during the run";
  EXPECT_EQ(dialog->TotalReported(), std::atoi(Text(dialog, 1661).c_str()));
  EXPECT_TRUE(enabledDuringRun);
  EXPECT_FALSE(dialog->GetDlgItem(1661)->isEnabled());
}

TEST_F(RestorationDialogTest, ExpertImpulseAndEzImpulseRunOnlyStopTheTransportWhileItPlays) {
  UseTransport();
  for (int type : {15, 43}) {
    SCOPED_TRACE(type);
    auto* dialog = OpenType<CDescriptorDialog>(type);
    ASSERT_NE(dialog, nullptr);
    m_transport.state = kTransportPlaying;
    const int stops = m_transport.stops;
    FakeFilterRun run(m_files / "missing.wav", m_files / "out.wav");
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
    EXPECT_TRUE(run.Calls().empty()) << "nothing runs";
    EXPECT_EQ(m_transport.stops, stops + 1);
    EXPECT_EQ(g_Abort.load(), 1);
    g_Abort = 0;
  }
}

TEST_F(RestorationDialogTest, BigClickCountsOnItsTimerAndLocksDeThumpDuringTheRun) {
  auto* dialog = OpenType<CBigClickDlg>(59);
  ASSERT_NE(dialog, nullptr);
  int countSeen = 0;
  bool timerSeen = false, dethumpLocked = false;
  RunOver(dialog, ClickedTone(3 * kRate, 150, 0.9, kRate / 4), 1, [&] {
    countSeen = std::max(countSeen, std::atoi(Text(dialog, 3756).c_str()));
    timerSeen = timerSeen || dialog->HasTimer(85);
    dethumpLocked = dethumpLocked || !dialog->GetDlgItem(3757)->isEnabled();
  });
  EXPECT_TRUE(timerSeen);
  EXPECT_GT(countSeen, 3) << "the big clicks fixed, read by timer 85";
  EXPECT_TRUE(dethumpLocked);
  EXPECT_TRUE(dialog->GetDlgItem(3757)->isEnabled());
  EXPECT_FALSE(dialog->HasTimer(85)) << "after the run the meter no longer changes";

  // A run that fixes nothing leaves the meter at 0 and the count at "0".
  RunOver(dialog, Tone(440, 0.1, kRate, kRate), 1);
  EXPECT_EQ(Meter(dialog, 3665), 0);
  EXPECT_EQ(Text(dialog, 3756), "0");
}

TEST_F(RestorationDialogTest, NarrowCrackleShowsTheEventsOfEachTick) {
  auto* dialog = OpenType<CCrackleDlg>(54);
  ASSERT_NE(dialog, nullptr);
  const std::vector<int32_t> crackle = CrackledTone(3 * kRate);
  std::vector<int> readings;
  RunOver(dialog, crackle, 1, [&] {
    const int now = Meter(dialog, 3665);
    if (readings.empty() || readings.back() != now) readings.push_back(now);
  });
  ASSERT_GE(readings.size(), 3u);
  const int peak = *std::max_element(readings.begin(), readings.end());
  EXPECT_GT(peak, 0);
  // A steady crackle gives similar counts per tick, not a total that keeps growing.
  EXPECT_LT(peak, 20000);
  auto* filter = dynamic_cast<CCrackleFilter*>(dialog->Filter());
  ASSERT_NE(filter, nullptr);
  EXPECT_LT(filter->m_nEventCount, peak * 3) << "each tick took the filter's count and cleared it";
}

TEST_F(RestorationDialogTest, CellPhoneNoiseSamplesAPulseThenRepairsWithTheMatchedFilter) {
  auto* dialog = OpenType<CCellPhoneNoiseDlg>(68);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, 3810), "No Sample");
  // Matched Filter off: Size editable, Save Sample not; on: the other way round.
  EXPECT_TRUE(dialog->GetDlgItem(3626)->isEnabled());
  EXPECT_FALSE(dialog->GetDlgItem(3806)->isEnabled());
  Click(dialog->GetDlgItem(3807));
  EXPECT_FALSE(dialog->GetDlgItem(3626)->isEnabled());
  EXPECT_FALSE(dialog->GetDlgItem(3758)->isEnabled());
  EXPECT_TRUE(dialog->GetDlgItem(3806)->isEnabled());
  EXPECT_EQ(dialog->Filter()->m_nParam[6], 1);

  // Without a sample the matched run is refused with message 429.
  const size_t boxes = m_boxes.Count();
  {
    FakeFilterRun run(m_files / "missing.wav", m_files / "out.wav");
    QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
    EXPECT_TRUE(run.Calls().empty());
  }
  ASSERT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find("you must sample a click"), std::string::npos);

  // One pulse: a 4 ms burst of a 900 Hz buzz; the sample is taken from the view's selection.
  std::vector<int32_t> pulse = Silence(kRate / 10);
  AddPhonePulse(pulse, 100);
  ShowView(pulse, 1);
  std::vector<int> sampledParams;
  RunOver(dialog, pulse, 1, [&] { sampledParams.push_back(dialog->Filter()->m_nParam[5]); }, 3806);
  ASSERT_FALSE(sampledParams.empty());
  EXPECT_EQ(sampledParams.front(), 1) << "Save Sample runs with p5 = 1";
  auto* filter = dynamic_cast<CMatchedClickFilter*>(dialog->Filter());
  ASSERT_NE(filter, nullptr);
  ASSERT_GE(filter->CaptureFill(), 5);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Sample Saved\n%6.1fms long", 1000.0 * filter->CaptureFill() / kRate);
  EXPECT_EQ(Text(dialog, 3810), expected);

  // Pulses every 120 ms over a tone: the matched run counts them during the run.
  const std::vector<int32_t> noisy = PhonePulses(3 * kRate);
  int countSeen = 0;
  std::vector<int> runParams;
  RunOver(dialog, noisy, 1, [&] {
    countSeen = std::max(countSeen, std::atoi(Text(dialog, 3756).c_str()));
    runParams.push_back(dialog->Filter()->m_nParam[5]);
  });
  EXPECT_EQ(runParams.front(), 0) << "an ordinary run repairs";
  EXPECT_GT(countSeen, 3);
}

TEST_F(RestorationDialogTest, CellPhoneNoiseCountsASampleOfFourValuesAsNone) {
  auto* dialog = OpenType<CCellPhoneNoiseDlg>(68);
  ASSERT_NE(dialog, nullptr);
  Click(dialog->GetDlgItem(3807));
  std::vector<int32_t> pulse = {1000, -2000000, 2000000, -1000};
  ShowView(pulse, 1);
  RunOver(dialog, pulse, 1, {}, 3806);
  ASSERT_EQ(dynamic_cast<CMatchedClickFilter*>(dialog->Filter())->CaptureFill(), 4);
  EXPECT_EQ(Text(dialog, 3810), "Sample Saved\n   0.0ms long");
  const size_t boxes = m_boxes.Count();
  FakeFilterRun run(m_files / "in.wav", m_files / "out.wav");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  EXPECT_TRUE(run.Calls().empty());
  EXPECT_EQ(m_boxes.Count(), boxes + 1) << "message 429";
}

// ---------------------------------------------------------------- EZ restoration

TEST_F(RestorationDialogTest, EzImpulseShowsItsThreeMetersAndTheTotalOfBothClickStages) {
  auto* dialog = OpenType<CEzClickDlg>(43);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->GetDlgItem(1658)->isEnabled()) << "Total Fixed: only during a run";
  std::vector<int32_t> x = ClickedTone(3 * kRate);
  for (int at = 55; at < 3 * kRate; at += 89) AddClick(x, 1, at, 0.15);
  int totalSeen = 0, scratchSeen = 0;
  bool bigClicksLocked = false, totalEnabled = false;
  RunOver(dialog, x, 1, [&] {
    totalSeen = std::max(totalSeen, std::atoi(Text(dialog, 1658).c_str()));
    scratchSeen = std::max(scratchSeen, Meter(dialog, 1786) + Meter(dialog, 1787));
    bigClicksLocked = bigClicksLocked || !dialog->GetDlgItem(3759)->isEnabled();
    totalEnabled = totalEnabled || dialog->GetDlgItem(1658)->isEnabled();
  });
  EXPECT_GT(totalSeen, 10);
  EXPECT_GT(scratchSeen, 0);
  EXPECT_TRUE(bigClicksLocked) << "Big Clicks cannot change during a run";
  EXPECT_TRUE(totalEnabled);
  EXPECT_TRUE(dialog->GetDlgItem(3759)->isEnabled());
  EXPECT_FALSE(dialog->GetDlgItem(1658)->isEnabled());

  // The total counts the two click stages; narrow-crackle events move only their own meter.
  const int total = dialog->RunningTotal();
  dialog->UpdateClickMeters(3, 500, 4);
  EXPECT_EQ(dialog->RunningTotal(), total + 7);
  EXPECT_EQ(Meter(dialog, 1786), 3);
  EXPECT_EQ(Meter(dialog, 1787), 4);
  EXPECT_EQ(Meter(dialog, 1789), 500);
  EXPECT_EQ(Text(dialog, 1658), std::to_string(total + 7));
}

TEST_F(RestorationDialogTest, ActivityColumnBarsFollowTheReadings) {
  struct Case {
    int S, K, R, H;
    bool hum50;
    int heights[4];
    QRgb colours[4];
  } cases[] = {
      {0, 0, 1000, 0, false, {0, 0, 0, 0}, {0, 0, qRgb(102, 255, 51), qRgb(255, 128, 0)}},
      {10, 3, 700, 500, false, {10, 3, 5, 12}, {qRgb(50, 50, 255), qRgb(255, 15, 15), qRgb(102, 255, 51), qRgb(255, 128, 0)}},
      {80, 90, -2000, 990, true, {25, 25, 25, 24}, {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(102, 255, 51), qRgb(255, 0, 0)}},
  };
  for (const Case& c : cases) {
    const auto bars = ActivityColumnBars(c.S, c.K, c.R, c.H, 100, c.hum50);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::to_string(c.S) + " bar " + std::to_string(i));
      EXPECT_EQ(bars[i].height, c.heights[i]);
      if (c.heights[i] > 0) {
        EXPECT_EQ(bars[i].top + bars[i].height, 25 * (i + 1)) << "from its quarter's lower line up";
        EXPECT_EQ(bars[i].colour, c.colours[i]);
      }
    }
  }
}

class CTestVoRarad : public CVoRarad2 {
 public:
  using CVoRarad2::OnTimer;
};

TEST_F(RestorationDialogTest, VoRaradScrollsItsActivityAndIgnoresTicksUnder95Ms) {
  SetRestorationDialogClock(TestTick);
  g_testTick = 1000;
  auto* dialog = new CTestVoRarad;
  ASSERT_TRUE(dialog->Create());
  dialog->resize(520, 480);
  QTest::qWait(20);
  EXPECT_TRUE(dialog->HasTimer(92)) << "the display runs from the opening";
  // The dialog's own timer may have ticked while the test waited (a loaded machine): the ticks
  // below start well after any of its ticks.
  const int before = dialog->AcceptedTicks();
  g_testTick += 1000;
  dialog->OnTimer(92);
  EXPECT_EQ(dialog->AcceptedTicks(), before + 1);
  g_testTick += 60;
  dialog->OnTimer(92);
  EXPECT_EQ(dialog->AcceptedTicks(), before + 1) << "a tick 60 ms after the last is ignored";
  g_testTick += 40;
  dialog->OnTimer(92);
  EXPECT_EQ(dialog->AcceptedTicks(), before + 2);

  // Hum "50Hz (Europe)" draws red, the other choices orange (the bottom quarter of the new column).
  auto bottomColour = [&] {
    const QImage& h = dialog->Display()->History();
    return h.pixel(1, h.height() - 2);
  };
  dialog->Filter()->m_nParam[3] = 2;
  dialog->FilterToDialog();
  dialog->Display()->AddColumn(0, 0, 1000, 990, dialog->IsDlgButtonChecked(3561));
  EXPECT_EQ(bottomColour(), qRgb(255, 0, 0));
  Click(dialog->GetDlgItem(3560));
  dialog->Display()->AddColumn(0, 0, 1000, 990, dialog->IsDlgButtonChecked(3561));
  EXPECT_EQ(bottomColour(), qRgb(255, 128, 0));

  // Moving the dialog asks for the frame again; the history inside stays.
  const QImage history = dialog->Display()->History();
  dialog->Display()->grab();
  EXPECT_FALSE(dialog->Display()->FrameRedrawPending());
  QMoveEvent moved(dialog->pos() + QPoint(30, 20), dialog->pos());
  QApplication::sendEvent(dialog, &moved);
  EXPECT_TRUE(dialog->Display()->FrameRedrawPending());
  EXPECT_EQ(dialog->Display()->History(), history);
  delete dialog;
}

TEST_F(RestorationDialogTest, VoRaradShowsItsStagesWhileItCleansClicksNoiseAndHum) {
  auto* dialog = OpenType<CVoRarad2>(49);
  ASSERT_NE(dialog, nullptr);
  dialog->resize(520, 480);
  Click(dialog->GetDlgItem(3561));  // 50Hz (Europe)
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 2);
  std::vector<int32_t> x = Mixed(ClickedTone(3 * kRate), Noise(0.02, 3 * kRate));
  x = Mixed(x, Tone(50, 0.1, kRate, 3 * kRate));
  int clicksSeen = 0, humSeen = 0;
  RunOver(dialog, x, 1, [&] {
    const auto r = dialog->LastReading();
    clicksSeen = std::max(clicksSeen, r[0] + r[1]);
    humSeen = std::max(humSeen, r[3]);
  });
  EXPECT_GT(clicksSeen, 0) << "click stages on the display";
  EXPECT_GT(humSeen, 0) << "the hum stage's level";
  const QImage& h = dialog->Display()->History();
  bool red = false;
  for (int x0 = 0; x0 < h.width(); ++x0) red = red || h.pixel(x0, h.height() - 2) == qRgb(255, 0, 0);
  EXPECT_TRUE(red) << "the hum band drawn red for 50 Hz";
  EXPECT_LT(ToneLevel(m_output, 1, 0, 50, kRate), 0.05) << "the hum went down";
}

// What Run gives at the values the dialog opens with: a clean band with drums stays as it is (its
// snare and hi-hat hits are not clicks, and not hiss).
TEST_F(RestorationDialogTest, VoRaradRunAtItsStartValuesLeavesACleanBandAsItIs) {
  auto* dialog = OpenType<CVoRarad2>(49);
  ASSERT_NE(dialog, nullptr);
  const std::vector<int32_t> band = band_test::Band(kRate, 8 * kRate);
  RunOver(dialog, band, 2);
  ASSERT_EQ(m_output.size(), band.size());
  EXPECT_GE(vxtest::SnrDb(band, m_output), 40.0);
}

// ---------------------------------------------------------------- noise reduction

TEST_F(RestorationDialogTest, DynamicNoiseMeterFollowsTheFilterAndHfGainKeepsOneRange) {
  auto* dialog = OpenType<CAnalogNoise>(18);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Meter(dialog, 1543), 1024) << "1024 until the first run";
  auto* hf = dialog->NumEdit(1187);
  EXPECT_EQ(hf->Model().minimum(), -700);
  Click(dialog->GetDlgItem(1485));
  EXPECT_EQ(hf->Model().maximum(), 100);
  EXPECT_EQ(hf->Model().minimum(), 0);
  Click(dialog->GetDlgItem(1485));
  EXPECT_EQ(hf->Model().minimum(), -700) << "cleared: the same range a preset shows";
  EXPECT_EQ(hf->GetValue(), 0);
  // A cut set after clearing the box comes back from its preset unchanged.
  hf->SetValue(-650);
  dialog->DialogToFilter();
  dialog->FilterToDialog();
  EXPECT_EQ(hf->GetValue(), -650);
  EXPECT_EQ(hf->text().trimmed().toStdString(), "-65.0");

  // Quiet hiss with loud bursts: the filter closes and opens, and the meter follows.
  const std::vector<int32_t> x = HissWithBursts(3 * kRate);
  std::vector<int> readings;
  RunOver(dialog, x, 1, [&] { readings.push_back(Meter(dialog, 1543)); });
  EXPECT_GT(*std::max_element(readings.begin(), readings.end()), 256);
  EXPECT_LT(*std::min_element(readings.begin(), readings.end()), 1000);
  RunOver(dialog, x, 1, {}, IDC_FILTER_PREVIEW);
  EXPECT_EQ(Meter(dialog, 1543), 256) << "256 after a preview";
}

class CTestSpeechNR : public CSpeechNRDlg {
 public:
  using CSpeechNRDlg::OnRunTimer;
};

TEST_F(RestorationDialogTest, RizuVuverLightsItsOverloadLedAndDarkensItASecondAfterTheLastOverload) {
  auto* dialog = new CTestSpeechNR;
  ASSERT_TRUE(dialog->Create());
  auto* filter = dynamic_cast<CSpeechNRFilter*>(dialog->Filter());
  ASSERT_NE(filter, nullptr);
  ui::CLed* led = dialog->OverloadLed();
  EXPECT_EQ(led->m_nState, 1);
  dialog->OnRunTimer();
  EXPECT_EQ(led->m_nState, 1) << "no overload, no light";
  filter->m_bOverload = 1;
  dialog->OnRunTimer();
  EXPECT_EQ(led->m_nState, 0);
  EXPECT_EQ(filter->m_bOverload, 0) << "the tick clears the flag";
  QTest::qWait(600);
  filter->m_bOverload = 1;
  dialog->OnRunTimer();
  EXPECT_EQ(led->m_nState, 0);
  // Had the first second gone on, the LED would go dark at most ~450 ms after this tick (coarse
  // timers may fire 5 % early); a loaded machine only makes the measured time longer.
  QElapsedTimer sinceLastOverload;
  sinceLastOverload.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return led->m_nState == 1; }, vxtest::kHangLimitMs));
  EXPECT_GE(sinceLastOverload.elapsed(), 900) << "a new overload restarts the second";

  // A run of loud speech-like noise at +20 dB output overloads and lights the LED during the run.
  dialog->NumEdit(3761)->SetValue(200);
  dialog->DialogToFilter();
  bool lit = false;
  RunOver(dialog, Mixed(Tone(220, 0.5, kRate, 2 * kRate), Noise(0.3, 2 * kRate)), 1,
          [&] { lit = lit || led->m_nState == 0; });
  EXPECT_TRUE(lit);
  EXPECT_FALSE(dialog->HasTimer(84));
  delete dialog;
}

TEST_F(RestorationDialogTest, WindNoiseMeterShowsWindDuringTheRunAndSpacePreviews) {
  auto* dialog = OpenType<CWindNoiseDlg>(82);
  ASSERT_NE(dialog, nullptr);
  const std::vector<int32_t> x = WindyTone(3 * kRate);
  int windSeen = 0;
  RunOver(dialog, x, 1, [&] { windSeen = std::max(windSeen, Meter(dialog, 4060)); });
  EXPECT_GT(windSeen, 0);
  RunOver(dialog, Tone(1000, 0.05, kRate, kRate), 1);
  EXPECT_EQ(Meter(dialog, 4060), 0) << "no wind, no level";

  // Space previews in this dialog as in every other.
  WriteWav(m_files / "in.wav", WavSpec{1, kRate, 16}, Tone(1000, 0.05, kRate, 4096));
  FakeFilterRun run(m_files / "in.wav", m_files / "out.wav");
  QTest::keyClick(dialog, Qt::Key_Space);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].preview, 1);
}

// ---------------------------------------------------------------- adaptive filter

TEST_F(RestorationDialogTest, AdaptiveShowsItsCoefficientsAndAdaptationWhileItCancelsTheReference) {
  platform::WriteProfileInt("Adaptive", "UpdateDisp", 1);
  auto* dialog = OpenType<CAdaptive>(30);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsDlgButtonChecked(3596));
  EXPECT_TRUE(dialog->GetDlgItem(1591)->isEnabled()) << "Time Delay: the delay edit";
  EXPECT_FALSE(dialog->GetDlgItem(3699)->isEnabled());
  Click(dialog->GetDlgItem(1593));  // Right Channel
  EXPECT_FALSE(dialog->GetDlgItem(1591)->isEnabled());
  EXPECT_TRUE(dialog->GetDlgItem(3699)->isEnabled());
  EXPECT_EQ(dialog->Filter()->m_nParam[2], 0);
  // The offset's up-down reaches the filter at once, as the delay's does.
  auto* updown = dynamic_cast<CUpDownButtons*>(dialog->GetDlgItem(1503));
  ASSERT_NE(updown, nullptr);
  QTest::mouseClick(updown->Up(), Qt::LeftButton);
  EXPECT_EQ(dialog->Filter()->m_nParam[9], 1);
  EXPECT_EQ(Text(dialog, 3706), "Time   0.02ms");
  QTest::mouseClick(updown->Down(), Qt::LeftButton);

  // Changing Filter Length rebuilds the display with as many bars and the range -500..1200.
  dialog->NumEdit(1586)->SetValue(256);
  dialog->DialogToFilter();
  EXPECT_EQ(dialog->Display()->Curve().m_nPoints, 256);
  EXPECT_EQ(dialog->Display()->Curve().m_nYMax, 1200);
  dialog->NumEdit(1586)->SetValue(128);
  dialog->DialogToFilter();

  // Left: a tone plus noise; right: the same noise. The running filter posts its coefficients.
  const std::vector<int32_t> stereo = ToneWithNoiseReference(3 * kRate);
  bool lit = false, drawn = false;
  RunOver(dialog, stereo, 2, [&] {
    lit = lit || dialog->AdaptationLed()->m_nState == 0;
    for (int i = 0; i < 128 && !drawn; ++i) drawn = dialog->Display()->Curve().Point(i).y() != 0;
  });
  EXPECT_TRUE(drawn) << "coefficient bars drawn during the run";
  EXPECT_TRUE(lit) << "the LED is lit while the filter adapts";

  // With Update Display off the display keeps during the run the picture the run's DialogToFilter
  // left (all bars at 0).
  Click(dialog->GetDlgItem(3596));
  bool changed = false;
  RunOver(dialog, stereo, 2, [&] {
    for (int i = 0; i < 128 && !changed; ++i) changed = dialog->Display()->Curve().Point(i).y() != 0;
  });
  EXPECT_FALSE(changed);
  Click(dialog->GetDlgItem(3596));

  // Freeze reaches the filter at once: it holds (and says so through GetTaps).
  Click(dialog->GetDlgItem(1605));
  auto* filter = dynamic_cast<CAdaptiveFilter*>(dialog->Filter());
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->m_nParam[5], 1);

  // A preset's delay beyond 128 shows 128; Update Display survives closing.
  dialog->Filter()->m_nParam[4] = 300;
  dialog->FilterToDialog();
  EXPECT_EQ(Text(dialog, 1591), "128");
  Click(dialog->GetDlgItem(3596));
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDCANCEL), Qt::LeftButton);
  Settle();
  EXPECT_EQ(platform::GetProfileInt("Adaptive", "UpdateDisp", 7), 0);
}

// ---------------------------------------------------------------- dynamic spectral subtraction

TEST_F(RestorationDialogTest, DssKnobTurnsEndlesslyAndTheTimeFollowsTheViewsRate) {
  auto* dialog = OpenType<CDssDlg>(47);
  ASSERT_NE(dialog, nullptr);
  QDial* knob = dialog->Knob();
  auto* offset = dialog->NumEdit(3548);
  EXPECT_EQ(Text(dialog, 3549), "") << "no view, no time";
  struct Turn {
    int from, to, change;
  } turns[] = {{50, 60, 10}, {95, 5, 10}, {5, 95, -10}, {0, 100, 0}, {30, 20, -10}};
  for (const Turn& t : turns) {
    knob->setValue(t.from);
    const int before = offset->GetValue();
    knob->setValue(t.to);
    EXPECT_EQ(offset->GetValue() - before, t.change) << t.from << " -> " << t.to;
    EXPECT_EQ(dialog->Filter()->m_nParam[1], offset->GetValue());
  }
  // The wheel turns it too.
  const int before = offset->GetValue();
  QWheelEvent wheel(QPointF(20, 20), knob->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(knob, &wheel);
  EXPECT_NE(offset->GetValue(), before);
  // However far it turns, the offset stays within its range.
  knob->setValue(50);
  offset->SetValue(99995);
  knob->setValue(80);
  EXPECT_EQ(offset->GetValue(), 100000);

  // The time at the view's rate: 1000 x offset / rate, whatever the channels and word length.
  ShowView(Silence(100, 1), 1, 22050);
  offset->SetValue(441);
  dialog->DialogToFilter();
  EXPECT_EQ(Text(dialog, 3549), "  20.000ms");
  // Zero reaches the filter at once.
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(4019), Qt::LeftButton);
  EXPECT_EQ(dialog->Filter()->m_nParam[1], 0);
  EXPECT_EQ(Text(dialog, 3549), "   0.000ms");

  // A preset's FFT index outside 0..5 shows and sends 2048.
  dialog->Filter()->m_nParam[3] = 7;
  dialog->FilterToDialog();
  EXPECT_EQ(dialog->GetDlgItemAs<QComboBox>(1413)->currentText().toStdString(), "2048");
  dialog->DialogToFilter();
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 3);
}

TEST_F(RestorationDialogTest, DssLocksTheFftSizeDuringTheRunAndTakesTheReferenceOut) {
  auto* dialog = OpenType<CDssDlg>(47);
  ASSERT_NE(dialog, nullptr);
  dialog->GetDlgItemAs<QComboBox>(1445)->setCurrentIndex(2);  // right channel is the reference
  dialog->SendCommand(1445, ui::CBN_SELCHANGE);
  EXPECT_EQ(dialog->Filter()->m_nParam[2], 2);
  const std::vector<int32_t> stereo = ToneWithNoiseReference(3 * kRate);
  bool locked = false;
  int pumps = 0, levelInRun = -1;
  RunOver(dialog, stereo, 2, [&] {
    locked = locked || !dialog->GetDlgItem(1413)->isEnabled();
    if (++pumps == 10) {
      dialog->NumEdit(1069)->SetValue(30);
      dialog->DialogToFilter();
    }
    if (pumps == 12) levelInRun = dialog->Filter()->m_nParam[5];
  });
  EXPECT_TRUE(locked);
  EXPECT_TRUE(dialog->GetDlgItem(1413)->isEnabled());
  EXPECT_EQ(levelInRun, 30) << "levels still reach the running filter";
  std::vector<int32_t> left, leftIn;
  for (size_t i = 0; i < m_output.size(); i += 2) left.push_back(m_output[i]);
  for (size_t i = 0; i < stereo.size(); i += 2) leftIn.push_back(stereo[i]);
  EXPECT_LT(Rms(left), Rms(leftIn) * 0.8) << "the reference's noise is subtracted";
}

// ---------------------------------------------------------------- harmonic reject

TEST_F(RestorationDialogTest, HarmonicRejectCarriesTheFrequencyAcrossRanges) {
  struct Case {
    int from, value, to, expected;
    const char* shown;
  } cases[] = {
      {0, 5000, 3, 500, "50.0"},      // "50Hz" 50.00 to "Full"
      {0, 5000, 1, 6000, "60.00"},    // to "60Hz": outside it, so that range's mains frequency
      {3, 1200, 5, 1200, "120.0"},    // "Full" 120.0 to "120Hz"
      {3, 1040, 4, 10400, "104.00"},  // "Full" leaves in tenths, not hundredths
      {3, 1200, 4, 10000, "100.00"},
      {5, 1180, 3, 1180, "118.0"},    // "120Hz" 118.0 to "Full"
      {5, 1180, 4, 10000, "100.00"},
      {2, 40000, 3, 4000, "400.0"},
      {3, 600, 0, 5000, "50.00"},     // the start value 60 Hz to "50Hz"
      {3, 200, 2, 40000, "400.00"},
  };
  auto* dialog = OpenType<CNotch>(22);
  ASSERT_NE(dialog, nullptr);
  const unsigned ids[] = {1463, 3834, 3836, 3835, 3838, 3837};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    EXPECT_EQ(CarryHarmonicFrequency(c.value, c.from, c.to), c.expected);
    dialog->Filter()->m_nParam[7] = c.from;
    dialog->Filter()->m_nParam[0] = c.value;
    dialog->FilterToDialog();
    Click(dialog->GetDlgItem(ids[c.to]));
    EXPECT_EQ(dialog->Filter()->m_nParam[7], c.to);
    EXPECT_EQ(dialog->Filter()->m_nParam[0], c.expected);
    EXPECT_EQ(dialog->NumEdit(1118)->text().trimmed().toStdString(), c.shown);
  }
  // A "400Hz" preset shows that band's bounds and its frequency.
  dialog->Filter()->m_nParam[7] = 2;
  dialog->Filter()->m_nParam[0] = 41000;
  dialog->FilterToDialog();
  EXPECT_EQ(dialog->NumEdit(1118)->Model().minimum(), 35000);
  EXPECT_EQ(dialog->NumEdit(1118)->Model().maximum(), 45000);
  EXPECT_EQ(dialog->NumEdit(1118)->text().trimmed().toStdString(), "410.00");
}

TEST_F(RestorationDialogTest, HarmonicRejectKeepsResidueAndWidthAndTakesHarmonicsZeroTo500) {
  auto* dialog = OpenType<CNotch>(22);
  ASSERT_NE(dialog, nullptr);
  // Keep Residue shows p4 and sends it back (a preset's p4 is not lost).
  dialog->Filter()->SetParams(5000, 50, 25, 0, 1, 0, 80, 0, 0, 0, 0);
  dialog->FilterToDialog();
  EXPECT_TRUE(dialog->IsDlgButtonChecked(1304));
  EXPECT_FALSE(dialog->GetDlgItem(1128)->isEnabled()) << "Use IIR off disables Width";
  dialog->DialogToFilter();
  EXPECT_EQ(dialog->Filter()->m_nParam[4], 1);
  EXPECT_EQ(dialog->Filter()->m_nParam[6], 80) << "but Width is still sent";
  Click(dialog->GetDlgItem(3833));
  EXPECT_TRUE(dialog->GetDlgItem(1128)->isEnabled());

  auto* edit = dialog->GetDlgItemAs<QLineEdit>(1305);
  struct Typed {
    const char* text;
    int sent;
  } typed[] = {{"0", 0}, {"300", 300}, {"501", 50}, {"abc", 50}, {"500", 500}};
  // Each keystroke's text counts: "501" sends 5 and 50, then leaves 50; letters send nothing.
  for (const Typed& t : typed) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, t.text);
    EXPECT_EQ(dialog->Filter()->m_nParam[2], t.sent) << t.text;
  }
}

TEST_F(RestorationDialogTest, HarmonicRejectRemoves120HzHumInTenthsOfAHertz) {
  auto* dialog = OpenType<CNotch>(22);
  ASSERT_NE(dialog, nullptr);
  Click(dialog->GetDlgItem(3837));  // "120Hz"
  EXPECT_EQ(dialog->NumEdit(1118)->Model().minimum(), 1150);
  EXPECT_EQ(dialog->NumEdit(1118)->Model().maximum(), 1250);
  dialog->NumEdit(1118)->SetValue(1200);
  EXPECT_EQ(dialog->NumEdit(1118)->text().trimmed().toStdString(), "120.0");
  dialog->NumEdit(1120)->SetValue(80);
  dialog->DialogToFilter();
  EXPECT_EQ(dialog->Filter()->m_nParam[7], 5);
  EXPECT_DOUBLE_EQ(dynamic_cast<CHumFilter*>(dialog->Filter())->FundamentalHz(), 120.0);
  const auto x = Mixed(Tone(120, 0.2, kRate, 3 * kRate), Tone(1000, 0.1, kRate, 3 * kRate));
  RunOver(dialog, x, 1);
  ASSERT_EQ(m_output.size(), x.size());
  const double before = ToneLevel(x, 1, 0, 120, kRate), after = ToneLevel(m_output, 1, 0, 120, kRate);
  EXPECT_LT(after, before / 10) << "the hum goes down";
  EXPECT_GT(ToneLevel(m_output, 1, 0, 1000, kRate), 0.08) << "the music stays";
}

}  // namespace
}  // namespace vxtest
