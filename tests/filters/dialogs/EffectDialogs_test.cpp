// The effect dialogs with their real filters: each runs on a generated file and shows what its
// filter reports (meters, band display, operating range, lamps), read back from its controls; the
// laws behind the displays, the band graph's drag rules, the speed dialog's time arithmetic, and
// each dialog's own enabling and layout rules.
#include <array>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

#include "DialogRunTest.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/EffectDialogs.h"
#include "filters/effects/EzEnhanceFilter.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/effects/ShiftedVoices.h"
#include "filters/effects/TubeFilter.h"
#include "filters/framework/DriverFakes.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "support/FakeFilterRun.h"
#include "support/ManualClock.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/SkinArt.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"

namespace vxtest {
namespace {

constexpr int kRate = 44100;
constexpr int kTypes[] = {25, 33, 24, 55, 21, 35, 61, 60, 67, 23, 53};

void Click(QWidget* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
}

class EffectDialogTest : public DialogRunTest {
 protected:
  EffectDialogTest() : DialogRunTest(kTypes) {}
  void SetUp() override {
    DialogTest::SetUp();
    RegisterEffectFilters();
    RegisterDescriptorFilterDialogs();
  }
  // An audio view on `samples`, its whole length selected.
  void ShowSelectedView(const std::vector<int32_t>& samples, int channels) {
    ShowView(samples, channels);
    m_view.selectionStart = 0;
    m_view.selectionEnd = static_cast<uint32_t>(samples.size() * 2);
  }
};

// ---------------------------------------------------------------- laws

TEST(EffectLaws, MetersGrowWithTheGainChangeFromTheirOwnEnd) {
  // Compression from the left, expansion from the right, over a 100-pixel meter at 10.
  EXPECT_TRUE(CompressionBar(1.0, 10, 110).Empty());
  EXPECT_EQ(CompressionBar(0.75, 10, 110).from, 10);
  EXPECT_EQ(CompressionBar(0.75, 10, 110).to, 35);
  EXPECT_EQ(ExpansionBar(0.75, 10, 110).from, 85);
  EXPECT_EQ(ExpansionBar(0.0, 10, 110).from, 10) << "a gain near 0 fills the meter";
  struct Case {
    int mode;
    double gain;
    int from, to;
  } cases[] = {
      {0, 0.5, 60, 110},   // compressor: from the right
      {0, 1.0, 110, 110},  // no reduction, no bar
      {1, 10.0, 10, 110},  // expander: log10(g) of the width from the left
      {1, 0.5, 10, 10},    // no bar below a gain of 1
      {2, 10.0, 61, 110},  // ALC: right of the centre line for a lift
      {2, 0.1, 10, 60},    // and left of it for a cut
      {0, 0.0, 11, 110},   // a gain of 0 counts as 1e-6 (99.9999 pixels, truncated)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " gain " << c.gain);
    const BarSpan bar = BandMeterBar(c.mode, c.gain, 10, 110);
    if (c.from == c.to) {
      EXPECT_TRUE(bar.Empty());
    } else {
      EXPECT_EQ(bar.from, c.from);
      EXPECT_EQ(bar.to, c.to);
    }
  }
}

TEST(EffectLaws, CrossoversMoveOnlyWithinTheirNeighbours) {
  const std::array<double, 4> start{125, 900, 4500, 22000};
  struct Case {
    int index;
    int f;
    bool moved;
  } cases[] = {
      {0, 19, false},    {0, 20, true},    {0, 899, true},   {0, 900, false},  // C1 in [20, C2)
      {1, 145, false},   {1, 146, true},   {1, 4479, true},  {1, 4480, false},  // C2 20 Hz from both
      {2, 920, false},   {2, 921, true},   {2, 21979, true}, {2, 21980, false},  // C3 below 21980
  };
  for (const Case& c : cases) {
    std::array<double, 4> x = start;
    EXPECT_EQ(MoveCrossover(x, c.index, c.f), c.moved) << c.index << " to " << c.f;
    EXPECT_EQ(x[static_cast<size_t>(c.index)], c.moved ? c.f : start[static_cast<size_t>(c.index)]);
  }
  // The axis maps 20 Hz and 20 kHz to the graph's ends, and the frequency under x back.
  const BandGraphAxis axis = BandGraphAxis::Over(0, 300);
  EXPECT_EQ(axis.XOf(20), 0);
  EXPECT_EQ(axis.XOf(20000), 300);
  EXPECT_NEAR(axis.FrequencyAt(axis.XOf(1000)), 1000, 25);
  // A threshold dragged to the top is 0.0 dB, near the bottom just above -60.0 dB.
  EXPECT_EQ(ThresholdAt(0, 0, 120), 0);
  EXPECT_EQ(ThresholdAt(119, 0, 120), -595);
  EXPECT_EQ(ThresholdAt(500, 0, 120), -600);
}

TEST(EffectLaws, OperatingRangeAndTonalPresets) {
  const RowSpan silent = OperatingRangeRows(0, 0, 0, 100);
  EXPECT_GE(silent.bottom - silent.top, 2) << "a silent block still shows a bar at the zero line";
  EXPECT_EQ(silent.top, 49);
  const RowSpan full = OperatingRangeRows(-1, 1, 0, 100);
  EXPECT_EQ(full.top, 0);
  EXPECT_EQ(full.bottom, 100);
  for (int preset = 0; preset <= 4; ++preset) EXPECT_EQ(TonalPresetOf(TonalSelectionOf(preset)), preset);
  EXPECT_EQ(TonalSelectionOf(4), 0) << "Silk stands first";
}

TEST(EffectLaws, ResultingTimeFormatParseAndSolve) {
  EXPECT_DOUBLE_EQ(ResultingSeconds(10, 0, 0), 10) << "no change keeps the selection's duration";
  EXPECT_DOUBLE_EQ(ResultingSeconds(10, 10000, 10000), 5);
  EXPECT_EQ(FormatResultingTime(2.005), "00:00:02.005");
  EXPECT_EQ(FormatResultingTime(25 * 3600 + 61.5), "25:01:01.500") << "hours count on past a day";
  EXPECT_EQ(FormatResultingTime(200 * 3600.0), "99:59:59.999") << "as far as two digits go";
  EXPECT_EQ(ParseResultingTime("01:02:03.250").value(), 3723.25);
  EXPECT_FALSE(ParseResultingTime("  :  :  .   ").has_value());

  // Both factors shift by the same amount so that the mean speed is D / T.
  const auto half = SolveSpeed(10, 5, 0, 2000);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->start, 9000);
  EXPECT_EQ(half->end, 10000);
  const auto slow = SolveSpeed(10, 40, 0, 0);
  EXPECT_EQ(slow->start, -5000) << "limited to 0.5";
  const auto fast = SolveSpeed(10, 1, 0, 0);
  EXPECT_EQ(fast->end, 10000) << "limited to 2.0";
  EXPECT_FALSE(SolveSpeed(10, 0, 0, 0).has_value()) << "a zero target is refused";
  EXPECT_FALSE(SolveSpeed(0, 5, 0, 0).has_value()) << "an empty selection is refused";
  // The up-down steps the field under the caret, ten times as much outside the +/-1% range.
  EXPECT_EQ(SpeedStep(1, 0, 0), -1);
  EXPECT_EQ(SpeedStep(1, 0, 3), -100);
  EXPECT_EQ(SpeedStep(-1, 0, 6), 10);
  EXPECT_EQ(SpeedStep(-1, 2, 9), 10);
}

// ---------------------------------------------------------------- dynamics

TEST_F(EffectDialogTest, DynamicsEnablingRulesAndGainMetersDuringARun) {
  auto* dialog = OpenType<CCompressor>(25);
  ASSERT_NE(dialog, nullptr);
  constexpr unsigned kAlc = 1624, kDeEss = 1369, kFrequency = 1361, kExpRatio = 1378;
  struct Case {
    int alc, deEss, expander;
    bool alcEnabled, deEssEnabled, frequencyEnabled, expanderEnabled;
  } cases[] = {
      {0, 0, 0, true, true, false, false},
      {0, 1, 0, false, true, true, false},
      {1, 0, 1, true, false, false, true},
      {1, 1, 0, false, false, false, false},  // a preset with both locks both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alc << c.deEss << c.expander);
    dialog->Filter()->SetParams(-200, 200, 100, 500, 0, c.alc, c.deEss, -300, 40, c.expander, 5000);
    dialog->FilterToDialog();
    EXPECT_EQ(dialog->GetDlgItem(kAlc)->isEnabled(), c.alcEnabled);
    EXPECT_EQ(dialog->GetDlgItem(kDeEss)->isEnabled(), c.deEssEnabled);
    EXPECT_EQ(dialog->GetDlgItem(kFrequency)->isEnabled(), c.frequencyEnabled);
    EXPECT_EQ(dialog->GetDlgItem(kExpRatio)->isEnabled(), c.expanderEnabled);
  }
  // Checking DeEsser by hand locks ALC; the expander's values still go to the filter.
  dialog->Filter()->SetParams(-200, 200, 100, 500, 0, 0, 0, -300, 40, 0, 5000);
  dialog->FilterToDialog();
  Click(dialog->GetDlgItem(kDeEss));
  EXPECT_FALSE(dialog->GetDlgItem(kAlc)->isEnabled());
  EXPECT_TRUE(dialog->GetDlgItem(kFrequency)->isEnabled());
  EXPECT_EQ(dialog->Filter()->m_nParam[6], 1);
  EXPECT_EQ(dialog->Filter()->m_nParam[8], 40);

  // A loud tone under a low threshold: the compression meter shows a reduction during the run.
  dialog->Filter()->SetParams(-300, 20, 100, 10, 0, 0, 0, -700, 10, 0, 5000);
  dialog->FilterToDialog();
  double lowest = 1.0;
  RunOver(dialog, Tone(440, 0.9, kRate, kRate), 1, [&] {
    lowest = std::min(lowest, dialog->CompressionMeter()->Gain());
  });
  EXPECT_LT(lowest, 0.5);
  EXPECT_FALSE(dialog->CompressionMeter()->Bar().Empty());
  // A record with both gains at 1 leaves the meters black; a clipped one lights the lamp.
  dialog->OnFilterLevels(FilterLevelRecord{{1.0, 1.0}, 0});
  EXPECT_TRUE(dialog->CompressionMeter()->Bar().Empty());
  EXPECT_TRUE(dialog->ExpansionMeter()->Bar().Empty());
  EXPECT_EQ(dialog->ClipLed()->m_nState, 1);
  dialog->OnFilterLevels(FilterLevelRecord{{1.0, 1.0}, 1});
  EXPECT_EQ(dialog->ClipLed()->m_nState, 0);
}

TEST_F(EffectDialogTest, PunchAndCrunchGraphModesAndBandMetersDuringARun) {
  auto* dialog = OpenType<CEnhancer>(33);
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  CBandGraph* graph = dialog->Graph();
  // Fixed crossovers: a drag on one does nothing.
  const QRect frame = graph->Frame();
  const int x1 = graph->Axis().XOf(125);
  QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, QPoint(x1, frame.center().y()));
  QMouseEvent move(QEvent::MouseMove, QPointF(x1 + 30, frame.center().y()), graph->mapToGlobal(QPointF(x1 + 30, frame.center().y())),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(graph, &move);
  QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, QPoint(x1 + 30, frame.center().y()));
  EXPECT_EQ(graph->crossovers[0], 125);
  // Variable mode: the same drag moves C1 and the filter gets it; off again snaps back.
  Click(dialog->GetDlgItem(1725));
  QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, QPoint(x1, frame.center().y()));
  QApplication::sendEvent(graph, &move);
  QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, QPoint(x1 + 30, frame.center().y()));
  EXPECT_GT(graph->crossovers[0], 125);
  Click(dialog->GetDlgItem(1725));
  EXPECT_EQ(graph->crossovers[0], 125);
  // A threshold dragged in band 4 goes to p3.
  const QPoint inBand4(frame.right() - 5, frame.top() + frame.height() / 2);
  QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, inBand4);
  QMouseEvent drag(QEvent::MouseMove, QPointF(inBand4), graph->mapToGlobal(QPointF(inBand4)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(graph, &drag);
  QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, inBand4);
  EXPECT_NEAR(dialog->Filter()->m_nParam[3], -300, 10);

  // Expander limits the ratio to 10.0; back in Compressor it stays 10.0.
  dialog->NumEdit(1628)->SetValue(120);
  Click(dialog->GetDlgItem(1374));
  EXPECT_EQ(dialog->NumEdit(1628)->GetValue(), 100);
  EXPECT_EQ(dialog->GetDlgItemText(1341), "Expansion (dB)");
  Click(dialog->GetDlgItem(1625));
  EXPECT_EQ(dialog->NumEdit(1628)->GetValue(), 100);

  // A loud run under low thresholds: the band meters move and the graph shows levels; a clip
  // latches the lamp.
  dialog->Filter()->SetParams(-400, -400, -400, -400, 100, 200, 150, 200, 0, 0, 0);
  dialog->FilterToDialog();
  double lowestGain = 1.0;
  RunOver(dialog, Tone(100, 0.95, kRate, kRate), 1, [&] {
    lowestGain = std::min(lowestGain, dialog->Meter(0)->Gain());
  });
  EXPECT_LT(lowestGain, 1.0);
  EXPECT_GT(graph->levels[0], 0.0);
  EXPECT_TRUE(dialog->OverloadLatched());
  EXPECT_EQ(dialog->OverloadLed()->m_nState, 0);
}

// ---------------------------------------------------------------- valve amplifier, EZ enhancer

TEST_F(EffectDialogTest, ValveAmplifierLayoutsAndTheOperatingRangeDuringARun) {
  platform::WriteProfileInt("TubeSound", "Advanced", 1);
  auto* dialog = OpenType<CTubeSound>(24);
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  EXPECT_TRUE(dialog->Advanced());
  // Full Range hides Detail; "Silk" is the first item and preset 4.
  auto* combo = dialog->GetDlgItemAs<QComboBox>(4093);
  combo->setCurrentIndex(3);
  emit combo->activated(3);
  EXPECT_EQ(dialog->Filter()->m_nParam[5], 2);
  EXPECT_TRUE(dialog->GetDlgItem(1274)->isHidden());
  combo->setCurrentIndex(0);
  emit combo->activated(0);
  EXPECT_EQ(dialog->Filter()->m_nParam[5], 4);
  EXPECT_FALSE(dialog->GetDlgItem(1274)->isHidden());
  // The valve picture shows the centre of its bitmap.
  const QImage valve = ui::LoadBitmapImage(IDB_VALVE_PICTURE);
  ASSERT_FALSE(valve.isNull());
  const QImage shown = dialog->Picture()->grab().toImage();
  const QRect source = dialog->Picture()->SourceRect();
  EXPECT_EQ(source.center(), valve.rect().center());
  EXPECT_EQ(shown.pixel(shown.rect().center()), valve.pixel(source.center()));
  // Hi Noise: the caption reads Threshold, the LED shows and the Detail slider starts 6 pixels
  // below it, keeping its bottom; off, the slider's top is where the LED's top was.
  QWidget* detail = dialog->GetDlgItem(1274);
  auto rectIn = [&](QWidget* w) { return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()); };
  QApplication::processEvents();
  const QRect before = rectIn(detail);
  Click(dialog->GetDlgItem(3637));
  QApplication::processEvents();
  EXPECT_EQ(dialog->GetDlgItemText(3615), "Threshold");
  EXPECT_FALSE(dialog->NoiseLed()->isHidden());
  const QRect led = rectIn(dialog->NoiseLed());
  EXPECT_EQ(rectIn(detail).top(), led.top() + led.height() + 6);
  EXPECT_EQ(rectIn(detail).bottom(), before.bottom());
  EXPECT_EQ(led.top(), before.top());
  Click(dialog->GetDlgItem(3637));
  QApplication::processEvents();
  EXPECT_TRUE(dialog->NoiseLed()->isHidden());
  EXPECT_EQ(rectIn(detail), before);
  // Compact: the window shrinks, the hidden values still go to the filter.
  const int tall = dialog->height();
  Click(dialog->GetDlgItem(1339));
  QApplication::processEvents();
  EXPECT_LT(dialog->height(), tall);
  EXPECT_TRUE(dialog->GetDlgItem(1342)->isHidden());
  EXPECT_EQ(dialog->Filter()->m_nParam[2], dialog->NumEdit(1298)->GetValue());
  // Every valve radio changes the filter at once.
  Click(dialog->GetDlgItem(1328));
  EXPECT_EQ(dialog->Filter()->m_nParam[4], 9);

  // A run draws the operating range from the filter's lowest and highest points.
  double widest = 0;
  RunOver(dialog, Tone(220, 0.8, kRate, kRate / 2), 1, [&] {
    widest = std::max(widest, dialog->RangeDisplay()->High() - dialog->RangeDisplay()->Low());
  });
  EXPECT_GT(widest, 0.1);

  // The close box does not remember the layout; Close does.
  dialog->close();
  Settle();
  EXPECT_EQ(platform::GetProfileInt("TubeSound", "Advanced", -1), 1);
  dialog = OpenType<CTubeSound>(24);
  Click(dialog->GetDlgItem(1339));
  Click(dialog->GetDlgItem(platform::IDCANCEL));
  Settle();
  EXPECT_EQ(platform::GetProfileInt("TubeSound", "Advanced", -1), 0);
}

TEST_F(EffectDialogTest, EzEnhancerToneSlidersAreRawPositionsAndTheClipLampIsPolledDuringARun) {
  ManualClock clock;
  auto* dialog = OpenType<CEnhancerDlg>(55);
  ASSERT_NE(dialog, nullptr);
  dialog->Filter()->SetParams(20, 20, 0, 0, 0, 7, 7, 7, 7, 7, 7);
  dialog->FilterToDialog();
  ui::CSliderCtrl* bass = dialog->ToneSlider(0);
  bass->setValue(bass->minimum());
  emit bass->scrolled(4, bass->minimum());
  dialog->DialogToFilter();
  EXPECT_EQ(dialog->Filter()->m_nParam[2], -1000) << "the top end is -1000";
  for (int p = 5; p <= 10; ++p) EXPECT_EQ(dialog->Filter()->m_nParam[p], 0) << p;
  // A hot run clips the valve stage; the timer started with the run lights the lamp.
  dialog->NumEdit(1089)->SetValue(100);
  dialog->NumEdit(1088)->SetValue(100);
  dialog->DialogToFilter();
  bool lit = false, timer = false;
  RunOver(dialog, Tone(200, 0.99, kRate, kRate), 1, [&] {
    clock.Advance(200);
    lit = lit || dialog->ClipLed()->m_nState == 0;
    timer = timer || dialog->HasTimer(84);
  });
  EXPECT_TRUE(timer);
  EXPECT_TRUE(lit);
  EXPECT_FALSE(dialog->HasTimer(84));
}

// ---------------------------------------------------------------- lamp timings

// Every lamp stays lit for its own time after the last report and goes dark at that moment; the
// lamps fed by polling light at the first tick of their run timer after a clip.
TEST_F(EffectDialogTest, LampsKeepTheirTimesOnTheDialogClock) {
  ManualClock clock;
  struct Flash {
    int type;
    int litMs;
    std::function<ui::CLed*(CFilterDialog*)> report;  // makes the report, gives the lamp
  } flashes[] = {
      {25, 1000,
       [](CFilterDialog* d) {
         auto* c = static_cast<CCompressor*>(d);
         c->OnFilterLevels(FilterLevelRecord{{1.0, 1.0}, 1});
         return c->ClipLed();
       }},
      {23, 1000,
       [](CFilterDialog* d) {
         d->ShowClipping();
         return static_cast<CReverb*>(d)->OverloadLed();
       }},
      {53, 1000,
       [](CFilterDialog* d) {
         d->ShowClipping();
         return static_cast<CEchoDlg*>(d)->OverloadLed();
       }},
      {24, 250,
       [](CFilterDialog* d) {
         auto* t = static_cast<CTubeSound*>(d);
         t->DrawOperatingRange(0);
         return t->NoiseLed();
       }},
  };
  for (const Flash& f : flashes) {
    SCOPED_TRACE(f.type);
    auto* dialog = OpenType<CFilterDialog>(f.type);
    ASSERT_NE(dialog, nullptr);
    ui::CLed* led = f.report(dialog);
    EXPECT_EQ(led->m_nState, 0);
    clock.Advance(f.litMs - 1);
    EXPECT_EQ(led->m_nState, 0);
    // A new report restarts the time.
    f.report(dialog);
    clock.Advance(f.litMs - 1);
    EXPECT_EQ(led->m_nState, 0);
    clock.Advance(1);
    EXPECT_EQ(led->m_nState, 1);
  }

  // Polled lamps: dark until the run timer's first tick after a clip, lit at it; the timer ends
  // with the run and the lamp goes dark its own time after the last tick that found a clip.
  struct Polled {
    int type;
    std::vector<unsigned> editsToMax;
    int tickMs;
    int litMs;
    std::function<ui::CLed*(CFilterDialog*)> lamp;
  } polled[] = {
      {55, {1088, 1089}, 200, 500, [](CFilterDialog* d) { return static_cast<CEnhancerDlg*>(d)->ClipLed(); }},
      {60, {3760, 3761}, 200, 1000, [](CFilterDialog* d) { return static_cast<CPitchSynthDlg*>(d)->OverloadLed(); }},
  };
  for (const Polled& p : polled) {
    SCOPED_TRACE(p.type);
    auto* dialog = OpenType<CDescriptorDialog>(p.type);
    ASSERT_NE(dialog, nullptr);
    for (unsigned id : p.editsToMax) dialog->NumEdit(id)->SetValue(dialog->NumEdit(id)->Model().maximum());
    dialog->DialogToFilter();
    ui::CLed* led = p.lamp(dialog);
    int blocks = 0;
    bool darkBeforeTick = true, litAtTick = false;
    RunOver(dialog, Tone(150, 0.99, kRate, kRate / 4), 1, [&] {
      if (++blocks != 5) return;  // the loud blocks before have clipped by now
      clock.Advance(p.tickMs - 1);
      darkBeforeTick = led->m_nState == 1;
      clock.Advance(1);
      litAtTick = led->m_nState == 0;
      EXPECT_TRUE(dialog->HasTimer(84));
    });
    EXPECT_TRUE(darkBeforeTick);
    EXPECT_TRUE(litAtTick);
    EXPECT_FALSE(dialog->HasTimer(84));
    clock.Advance(p.litMs - 1);
    EXPECT_EQ(led->m_nState, 0);
    clock.Advance(1);
    EXPECT_EQ(led->m_nState, 1);
  }
}

// ---------------------------------------------------------------- speed and stretch

TEST_F(EffectDialogTest, ChangeSpeedResultingTimeMatchesTheRunsOutputAndSetSolvesForATypedTime) {
  const std::vector<int32_t> source = Tone(440, 0.3, kRate, 2 * kRate);
  ShowSelectedView(source, 1);
  auto* dialog = OpenType<CPitch>(21);
  ASSERT_NE(dialog, nullptr);
  dialog->Filter()->SetParams(0, 0, 0, 250, 0, 750, 0, 2, 0, 0, 0);
  dialog->FilterToDialog();
  EXPECT_EQ(dialog->TimeEdit()->text().toStdString(), "00:00:02.000");
  // The up-down steps the field under the caret: minutes by 100, ten times that outside +/-1%.
  dialog->TimeEdit()->setCursorPosition(4);
  QTest::mouseClick(dialog->findChild<CUpDownButtons*>()->Up(), Qt::LeftButton);
  EXPECT_EQ(dialog->Start(), -1000);
  EXPECT_EQ(dialog->End(), -1000);
  EXPECT_EQ(dialog->TimeEdit()->text().toStdString(), "00:00:02.222");
  EXPECT_EQ(dialog->Filter()->m_nParam[0], -1000);
  dialog->FilterToDialog();
  // Constant: the end follows the start and cannot be used.
  Click(dialog->GetDlgItem(3664));
  dialog->SetStart(2500);
  EXPECT_EQ(dialog->End(), 2500);
  EXPECT_FALSE(dialog->GetDlgItem(1249)->isEnabled());
  EXPECT_EQ(dialog->TimeEdit()->text().toStdString(), "00:00:01.600");
  // Curved: the time field is disabled; the inner points go to the filter.
  Click(dialog->GetDlgItem(1256));
  EXPECT_FALSE(dialog->TimeEdit()->isEnabled());
  Click(dialog->GetDlgItem(1192));

  // "Set" solves for 00:00:03.000, and the run's output is that long (within one frame).
  dialog->TimeEdit()->setText("00:00:03.000");
  ASSERT_TRUE(dialog->SetTime());
  EXPECT_EQ(dialog->TimeEdit()->text().toStdString(), "00:00:03.000");
  RunOver(dialog, source, 1);
  EXPECT_NEAR(static_cast<double>(m_output.size()), 3.0 * kRate, 1.0 + kRate * 0.001);
  // A zero target or an empty selection is refused and changes nothing.
  const int start = dialog->Start();
  dialog->TimeEdit()->setText("00:00:00.000");
  EXPECT_FALSE(dialog->SetTime());
  m_view.selectionEnd = 0;
  dialog->TimeEdit()->setText("00:00:03.000");
  EXPECT_FALSE(dialog->SetTime());
  EXPECT_EQ(dialog->Start(), start);
}

// The frequency of a tone between the fractions `from` and `to` of x, from its rising zero crossings.
double ToneFrequency(const std::vector<int32_t>& x, double from, double to) {
  std::vector<double> up;
  const auto a = static_cast<size_t>(static_cast<double>(x.size()) * from);
  const auto b = static_cast<size_t>(static_cast<double>(x.size()) * to);
  for (size_t i = std::max<size_t>(a, 1); i < b; ++i)
    if (x[i - 1] < 0 && x[i] >= 0) up.push_back(static_cast<double>(i - 1) - double(x[i - 1]) / (x[i] - x[i - 1]));
  if (up.size() < 2) return 0;
  return static_cast<double>(up.size() - 1) * kRate / (up.back() - up.front());
}

// +25 % over a 4 s 1 kHz tone with every shape the dialog offers: the time it shows is the length
// the run writes, and a level shape keeps 1250 Hz from start to end.
TEST_F(EffectDialogTest, ChangeSpeedRunsEveryShapeAtTheSpeedItShows) {
  const std::vector<int32_t> source = Tone(1000, 0.3, kRate, 4 * kRate);
  ShowSelectedView(source, 1);
  auto* dialog = OpenType<CPitch>(21);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char* name;
    std::array<int, 7> preset;  // p0..p6 the dialog starts from
    unsigned radio;             // the shape then chosen (0: the preset's own)
  } cases[] = {
      {"straight", {2500, 2500, 0, 250, 0, 750, 0}, 0},
      {"constant, chosen after a straight line", {0, 0, 0, 250, 0, 750, 0}, 3664},
      {"curved, level", {2500, 2500, 1, 250, 2500, 750, 2500}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& p = c.preset;
    dialog->Filter()->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], 2, 0, 0, 0);
    dialog->FilterToDialog();
    if (c.radio) {
      Click(dialog->GetDlgItem(c.radio));
      dialog->SetStart(2500);
    }
    ASSERT_EQ(dialog->End(), 2500);
    if (p[2] != 1) {
      EXPECT_EQ(dialog->TimeEdit()->text().toStdString(), "00:00:03.200");
    }
    RunOver(dialog, source, 1);
    EXPECT_NEAR(static_cast<double>(m_output.size()) / kRate, 3.2, 0.001);
    for (double at : {0.0, 0.45, 0.9})
      EXPECT_NEAR(ToneFrequency(m_output, at, at + 0.1), 1250.0, 1.0) << "at " << at;
  }
  // Curved through inner points at 0: the speed dips in the middle, as the curve is drawn.
  dialog->Filter()->SetParams(2500, 2500, 1, 250, 0, 750, 0, 2, 0, 0, 0);
  dialog->FilterToDialog();
  RunOver(dialog, source, 1);
  EXPECT_LT(ToneFrequency(m_output, 0.45, 0.55), 1150.0);
}

TEST_F(EffectDialogTest, StretchRebindsItsSecondSliderWithTheAlgorithm) {
  auto* dialog = OpenType<CStretchDlg>(35);
  ASSERT_NE(dialog, nullptr);
  // A legacy preset switches the layout first, so p1 is read as a size.
  dialog->Filter()->SetParams(1000, 500, 300, 1, 0, 0, 0, 0, 0, 0, 0);
  dialog->FilterToDialog();
  EXPECT_EQ(dialog->NumEdit(1736)->GetValue(), 500);
  EXPECT_EQ(dialog->GetDlgItemText(1135), "Size");
  EXPECT_TRUE(dialog->GetDlgItem(1740)->isEnabled());
  // The default algorithm: pitch in semitones, typed values beyond the ends clamp.
  Click(dialog->GetDlgItem(CStretchDlg::kLegacy));
  EXPECT_EQ(dialog->GetDlgItemText(1135), "Pitch (SemiTones)");
  EXPECT_EQ(dialog->NumEdit(1736)->GetValue(), 0);
  EXPECT_FALSE(dialog->GetDlgItem(1740)->isEnabled());
  dialog->NumEdit(1736)->setText("15");
  EXPECT_EQ(dialog->NumEdit(1736)->GetValue(), 1200);
  dialog->NumEdit(1736)->setText("-20");
  EXPECT_EQ(dialog->NumEdit(1736)->GetValue(), -1200);
  // The stretch slider is captioned at its ends: slower at the left (its maximum), faster at the
  // right.
  QLabel* slower = nullptr;
  QLabel* faster = nullptr;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text() == "Stretch (slower)") slower = label;
    if (label->text() == "Squish (faster)") faster = label;
  }
  ASSERT_TRUE(slower && faster);
  dialog->show();
  QApplication::processEvents();
  const QWidget* stretch = dialog->Slider(1734);
  const int sliderLeft = stretch->mapTo(dialog, QPoint(0, 0)).x();
  const int sliderRight = sliderLeft + stretch->width();
  EXPECT_TRUE(slower->isVisible() && faster->isVisible());
  EXPECT_EQ(slower->mapTo(dialog, QPoint(0, 0)).x(), sliderLeft);
  EXPECT_EQ(faster->mapTo(dialog, QPoint(faster->width(), 0)).x(), sliderRight);
  EXPECT_GT(slower->mapTo(dialog, QPoint(0, 0)).y(), stretch->mapTo(dialog, QPoint(0, 0)).y());
  // Both Resets act at once.
  dialog->NumEdit(1735)->SetValue(1500);
  Click(dialog->GetDlgItem(3663));
  Click(dialog->GetDlgItem(3662));
  EXPECT_EQ(dialog->Filter()->m_nParam[0], 1000);
  EXPECT_EQ(dialog->Filter()->m_nParam[1], 0);
  // The check box is locked while the run goes on, and a stretch of 1.5 makes 1.5 times the frames.
  dialog->NumEdit(1735)->SetValue(1500);
  dialog->DialogToFilter();
  bool locked = false;
  RunOver(dialog, Tone(440, 0.3, kRate, kRate), 1, [&] { locked = locked || !dialog->GetDlgItem(3661)->isEnabled(); });
  EXPECT_TRUE(locked);
  EXPECT_TRUE(dialog->GetDlgItem(3661)->isEnabled());
  EXPECT_NEAR(static_cast<double>(m_output.size()), 1.5 * kRate, kRate * 0.02);
}

// ---------------------------------------------------------------- synthesisers, reverb, echo

TEST_F(EffectDialogTest, SynthesisersLightTheirOverloadLedOnlyDuringARun) {
  ManualClock clock;
  for (int type : {61, 60, 67}) {
    SCOPED_TRACE(type);
    auto* dialog = OpenType<CPitchSynthDlg>(type);
    ASSERT_NE(dialog, nullptr);
    auto* filter = dynamic_cast<CShiftedVoicesFilter*>(dialog->Filter());
    ASSERT_NE(filter, nullptr);
    // Loud levels clip; the LED lights during the run and the timer stops with it.
    dialog->NumEdit(3760)->SetValue(dialog->NumEdit(3760)->Model().maximum());
    dialog->NumEdit(3761)->SetValue(100);
    dialog->DialogToFilter();
    bool lit = false;
    RunOver(dialog, Tone(type == 61 ? 3000 : 150, 0.9, kRate, kRate), 1,
            [&] {
              clock.Advance(200);
              lit = lit || dialog->OverloadLed()->m_nState == 0;
            });
    EXPECT_TRUE(lit);
    EXPECT_FALSE(dialog->HasTimer(84));
  }
  // Invert Phase comes back from p6 with the preset.
  auto* sub = OpenType<CSubharmonicDlg>(60);
  sub->Filter()->SetParams(0, 1250, 0, 0, 0, 0, 1, 0, 0, 0, 0);
  sub->FilterToDialog();
  EXPECT_TRUE(sub->IsDlgButtonChecked(4096));
  // The garbler's pitch shows three decimals.
  auto* garbler = OpenType<CDownConverterDlg>(67);
  garbler->NumEdit(1667)->SetValue(400);
  EXPECT_EQ(garbler->NumEdit(1667)->text().trimmed().toStdString(), "0.400");
}

TEST_F(EffectDialogTest, ReverbShowsAnOutOfRangeGainAsZeroAndEchoIsLiveAndLogarithmic) {
  auto* reverb = OpenType<CReverb>(23);
  ASSERT_NE(reverb, nullptr);
  for (int stored : {-400, 150}) {
    reverb->Filter()->SetParams(50, 55, 1, 1, 50, stored, 0, 0, 0, 0, 0);
    reverb->FilterToDialog();
    reverb->DialogToFilter();
    EXPECT_EQ(reverb->Filter()->m_nParam[5], 0) << stored;
  }
  // A long loud reverb at +10.0 dB clips and flashes the lamp during the run.
  reverb->Filter()->SetParams(50, 99, 3, 0, 50, 100, 0, 0, 0, 0, 0);
  reverb->FilterToDialog();
  bool lit = false;
  RunOver(reverb, Tone(300, 0.9, kRate, kRate), 1, [&] { lit = lit || reverb->OverloadLed()->m_nState == 0; });
  EXPECT_TRUE(lit);

  auto* echo = OpenType<CEchoDlg>(53);
  ASSERT_NE(echo, nullptr);
  // The delay slider's middle is the geometric mean of its ends.
  ui::CSliderCtrl* delay = echo->Slider(3600);
  echo->NumEdit(3605)->OnSliderScroll(4, (delay->minimum() + delay->maximum()) / 2);
  EXPECT_NEAR(echo->NumEdit(3605)->GetValue(), 224, 3);
  // The mode is live.
  echo->ModeCombo()->setCurrentIndex(2);
  emit echo->ModeCombo()->activated(2);
  EXPECT_EQ(echo->Filter()->m_nParam[6], 2);
  echo->ShowClipping();
  EXPECT_EQ(echo->OverloadLed()->m_nState, 0);
}

}  // namespace
}  // namespace vxtest
