// The edit dialogs on their own: what each returns for the user's input (spin steps and clamps,
// level percentages, the normalise level and its stored tenths, the sample-rate preselection and
// refusal, the label spin that stores as it moves, the chop naming scheme), and the fade dialog's
// envelope and level edits staying in step.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>

#include "document/gui/ChopFileDialog.h"
#include "document/gui/EditDialogValues.h"
#include "document/gui/EditDialogs.h"
#include "document/gui/FadeDialog.h"
#include "filters/framework/SaveParms.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "ui/DirDialog.h"
#include "ui/EnvelopeCurve.h"
#include "ui/NumEdit.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"
#include "views/model/WaveDisp.h"

namespace {

using namespace docgui;

// Qt allows one application object per process, so an object that is already there is reused.
// QApplication keeps a reference to argc and to the argv array, which is why all three are static
// here.
QApplication* EnsureApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  static int argc = 1;
  static char name[] = "test_document_gui";
  static char* argv[] = {name, nullptr};
  // The platform plugin is picked while QApplication is constructed, so this must come first. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Gives each test a running QApplication and a private preset path. The global settings are copied
// in SetUp and written back in TearDown, so a test may change them freely.
class EditDialogTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    EnsureApp();
    VxTest::SetUp();
    ui::UninstallQtPlatform();
    // The copy is taken before PresetPath is changed, so that the path is restored along with
    // everything else.
    m_saved = GetGlobals();
    GetGlobals().PresetPath = (m_temp / "presets").string();
  }
  void TearDown() override {
    // Events still queued are delivered while the test's globals are in force, before they are put
    // back.
    QApplication::processEvents();
    GetGlobals() = m_saved;
    VxTest::TearDown();
  }
  CVxGlobals m_saved;
};

// Runs `act` on the dialog once its modal loop is running, then ends the loop with `result`.
template <class D>
int RunModal(D& dialog, std::function<void(D&)> act) {
  // A zero timer fires only once an event loop runs, which here is the one inside DoModal. The
  // action must close the dialog itself with IDOK or IDCANCEL, or DoModal does not return; that
  // return value is what the caller gets.
  QTimer::singleShot(0, &dialog, [&dialog, act] { act(dialog); });
  return dialog.DoModal();
}

// Finds the arrow by its object name, "up" or "down", and clicks it as a user would. A missing
// arrow fails the assertion and leaves only this function, so the test goes on.
void Spin(ui::CDialog& dialog, bool up, int times = 1) {
  auto* arrow = dialog.findChild<QToolButton*>(up ? "up" : "down");
  ASSERT_NE(arrow, nullptr);
  for (int i = 0; i < times; ++i) arrow->click();
}

TEST_F(EditDialogTest, ValueFunctionsAnswerAsTheControlsDo) {
  // Insert Silence: the up arrow reports -1 and adds a tenth, within 0..3600.
  double length = 0;
  // The sum is checked through its formatted text, because ten steps of a tenth need not add up to
  // exactly 1.0 in binary.
  for (int i = 0; i < 10; ++i) length = StepSilenceLength(length, -1);
  EXPECT_EQ(FormatSilenceLength(length), " 1.000");
  // 0.05 less a tenth would be negative and is held at 0; 3599.95 plus a tenth would be 3600.05
  // and is held at 3600.
  EXPECT_EQ(StepSilenceLength(0.05, 1), 0.0);
  EXPECT_EQ(StepSilenceLength(3599.95, -1), 3600.0);
  // The clamp applies to the result, not to the start: 5000 less a tenth is still too long, so
  // even a downward step lands on 3600.
  EXPECT_EQ(StepSilenceLength(5000, 1), 3600.0);

  // 32000 gets index 3, the same as a rate of 0. The sample-rate dialog test below shows that
  // choice as 44100.
  const struct {
    int rate, rateIndex;
  } rates[] = {{22050, 1}, {32000, 3}, {32100, 2}, {48000, 4}, {192000, 7}, {0, 3}};
  for (const auto& c : rates) EXPECT_EQ(PreselectedRateIndex(c.rate), c.rateIndex) << c.rate;
  const struct {
    int bits, index;
  } resolutions[] = {{8, 0}, {16, 1}, {20, 2}, {24, 3}, {32, 4}, {12, 1}};
  for (const auto& c : resolutions) {
    EXPECT_EQ(PreselectedResolutionIndex(c.bits), c.index) << c.bits;
    // 12 bits has no entry of its own and falls to index 1, which stands for 16 bits, so mapping
    // the index back cannot return 12.
    if (c.bits != 12) {
      EXPECT_EQ(BitsOfResolutionIndex(c.index), c.bits);
    }
  }
  // Leading blanks are skipped, text after the digits is ignored, and text without a number gives
  // 0.
  EXPECT_EQ(LeadingNumber("32 Bits FP"), 32);
  EXPECT_EQ(LeadingNumber(" 48000"), 48000);
  EXPECT_EQ(LeadingNumber("fast"), 0);

  // The label spin: the shown marker's label is stored, the number stays inside the markers.
  const struct {
    // An index of -1 means there is nothing to store or show. With no markers both results are -1.
    // From position 5 of 3 markers no label is stored, but the number is pulled back to the last
    // marker, 2. At the last marker an upward step still stores label 2 and stays there.
    int position, delta, count;
    LabelSpinStep step;
  } spins[] = {{0, 1, 0, {-1, -1}}, {0, 1, 3, {0, 1}}, {2, 1, 3, {2, 2}}, {0, -1, 3, {0, 0}}, {5, -1, 3, {-1, 2}}};
  for (const auto& c : spins) {
    const LabelSpinStep s = StepLabelMarker(c.position, c.delta, c.count);
    EXPECT_EQ(s.storeIndex, c.step.storeIndex) << c.position << "," << c.delta;
    EXPECT_EQ(s.newNumber, c.step.newNumber) << c.position << "," << c.delta;
  }

  // The fade's gain-curve run.
  const struct {
    // Levels are in hundredths of a dB. For the linear and logarithmic slopes g0 and g1 are
    // amplitude factors: -600 is -6 dB, or 10^(-6/20) = 0.501, and -10000 gives 1e-5. For the
    // curve they are plain dB, so -1000 becomes -10.0. The logarithmic slope has separate actions
    // for rising (2) and falling (3).
    int slope, start, stop, action;
    double g0, g1;
  } runs[] = {
      {kSlopeLinear, -10000, 0, 1, 1e-5, 1.0},
      {kSlopeLogarithmic, 0, 0, 2, 1.0, 1.0},  // equal levels rise
      {kSlopeLogarithmic, 0, -10000, 3, 1.0, 1e-5},
      {kSlopeLogarithmic, -600, 600, 2, 0.501, 1.995},
      {kSlopeCurve, -1000, 300, 11, -10.0, 3.0},  // the envelope works in dB
  };
  for (const auto& c : runs) {
    // The two handle levels, 250 and -150, come out as 2.5 and -1.5 dB in g2 and g3 whatever the
    // slope.
    const GainCurveRun r = FadeGainCurve(c.slope, c.start, c.stop, 250, -150);
    EXPECT_EQ(r.action, c.action);
    EXPECT_NEAR(r.g0, c.g0, 1e-3);
    EXPECT_NEAR(r.g1, c.g1, 1e-3);
    EXPECT_DOUBLE_EQ(r.g2, 2.5);
    EXPECT_DOUBLE_EQ(r.g3, -1.5);
  }
  // What the box draws is what OK applies: a linear or logarithmic fade is a ramp of amplitude
  // (half-way through a fade in from -100 dB the gain is one half, -6 dB, not -50 dB) ...
  const GainCurveRun linear = FadeGainCurve(kSlopeLinear, -10000, 0, 0, 0);
  // The factor 2000 is 20 for dB times 100 for hundredths. The half-way gain is about 0.5, so the
  // expected level is about -602.
  EXPECT_NEAR(FadeLevelAt(linear, 0.5), 2000 * std::log10(0.5 * (1e-5 + 1)), 1.0);
  EXPECT_NEAR(FadeLevelAt(linear, 0.0), -10000, 1.0);
  const GainCurveRun rise = FadeGainCurve(kSlopeLogarithmic, -10000, 0, 0, 0);
  // At nine tenths of the logarithmic rise the expected gain is about e^-1 = 0.368, which is a
  // level of about -869.
  EXPECT_NEAR(FadeLevelAt(rise, 0.9), 2000 * std::log10(1e-5 + (1 - 1e-5) * std::exp(-1.0)), 1.0);
  // ... and the curve's inner handles count with their x as well as their y. At 1/3 and 2/3 the
  // level is the cubic in the position; moved, the curve's middle (u = 1/2) lies at x(1/2).
  const GainCurveRun even = FadeGainCurve(kSlopeCurve, -1000, 0, -200, -600, 333, 667);
  const GainCurveRun moved = FadeGainCurve(kSlopeCurve, -1000, 0, -200, -600, 800, 900);
  EXPECT_DOUBLE_EQ(moved.x2, 0.8);
  // These are the cubic Bezier weights at u = 1/2: -125 - 75 - 225 + 0 = -425.
  const double middle = 0.125 * -1000 + 0.375 * -200 + 0.375 * -600 + 0.125 * 0;
  // The end points add 0.125 * 0 and 0.125 * 1 to x, so the middle lies at 0.6375 + 0.125 =
  // 0.7625. For the even handles the same sum gives 0.5, which is where the next check looks.
  EXPECT_NEAR(FadeLevelAt(moved, 0.375 * (0.8 + 0.9) + 0.125), middle, 2.0);
  EXPECT_NEAR(FadeLevelAt(even, 0.5), middle, 5.0);
  // If the handles' x were ignored, both curves would have the same level here. They must differ
  // by more than 1 dB, while the end points below must agree.
  EXPECT_GT(std::fabs(FadeLevelAt(moved, 0.5) - FadeLevelAt(even, 0.5)), 100);
  for (double t : {0.0, 1.0}) EXPECT_NEAR(FadeLevelAt(moved, t), FadeLevelAt(even, t), 1.0) << t;
  EXPECT_EQ(FadeGainRange(0).low, -10000);
  EXPECT_EQ(FadeGainRange(1).high, 2000);
  EXPECT_EQ(FadeGainRange(2).low, -1000);
  EXPECT_EQ(FadeGainRange(3).high, 300);
  // An index past the listed ranges is accepted and gives the low end of the 3 dB range.
  EXPECT_EQ(FadeGainRange(9).low, -300);
}

TEST_F(EditDialogTest, InsertSilenceStepsFromTheTypedLengthAndRefusesMoreThanAnHour) {
  CInsertSilence dialog;
  // The dialog's members carry the input in and the result out: position 2 shows up as button 1573
  // being checked, and the values read after OK come from the same members.
  dialog.m_dSeconds = 0;
  dialog.m_nPosition = 2;
  EXPECT_EQ(RunModal<CInsertSilence>(dialog,
                                     [](CInsertSilence& d) {
                                       Spin(d, true, 10);
                                       EXPECT_EQ(d.GetDlgItemText(1203), " 1.000");
                                       // About ten of the twenty downward steps reach zero; the
                                       // rest must leave it there.
                                       Spin(d, false, 20);
                                       EXPECT_EQ(d.GetDlgItemText(1203), " 0.000");
                                       // A typed length is where the next step starts.
                                       d.GetDlgItemAs<QLineEdit>(1203)->setText("2.5");
                                       Spin(d, true);
                                       EXPECT_EQ(d.GetDlgItemText(1203), " 2.600");
                                       EXPECT_TRUE(d.IsDlgButtonChecked(1573));
                                       // 4000 seconds is above the limit of 3600, so the OK that
                                       // follows raises a message box and the loop goes on.
                                       d.GetDlgItemAs<QLineEdit>(1203)->setText("4000");
                                       d.SendCommand(platform::IDOK);
                                       // Refused: the dialog is still up.
                                       EXPECT_TRUE(d.isVisible());
                                       d.GetDlgItemAs<QLineEdit>(1203)->setText("1.5");
                                       d.SendCommand(1616);
                                       d.GetDlgItemAs<QAbstractButton>(1616)->click();
                                       d.SendCommand(platform::IDOK);
                                     }),
            platform::IDOK);
  // Just one box: the refused 4000 raised it, and the 1.5 that followed went through without
  // another.
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_DOUBLE_EQ(dialog.m_dSeconds, 1.5);
  EXPECT_EQ(dialog.m_nPosition, 1);
}

TEST_F(EditDialogTest, PasteMixLevelsArePercentagesOfTheTwoSliders) {
  // Levels are whole percentages of amplitude: -6.0 dB is 100 * 10^(-6/20) = 50.1, stored as 50;
  // 12.0 dB is 398.1, stored as 398; -100.0 dB is 0.001, stored as 0. A null text leaves the edit
  // as the dialog opened it, which gives 100.
  const struct {
    const char* clipboard;
    const char* file;
    int clipboardLevel, fileLevel;
  } cases[] = {{nullptr, nullptr, 100, 100}, {"-6.0", "-6.0", 50, 50}, {"12.0", "-100.0", 398, 0}};
  for (const auto& c : cases) {
    CPasteMix dialog;
    EXPECT_EQ(RunModal<CPasteMix>(dialog,
                                  [&c](CPasteMix& d) {
                                    if (c.clipboard) d.GetDlgItemAs<QLineEdit>(1242)->setText(c.clipboard);
                                    if (c.file) d.GetDlgItemAs<QLineEdit>(1243)->setText(c.file);
                                    d.SendCommand(platform::IDOK);
                                  }),
              platform::IDOK);
    EXPECT_EQ(dialog.m_nClipboardLevel, c.clipboardLevel);
    EXPECT_EQ(dialog.m_nFileLevel, c.fileLevel);
  }
  // The slider's top is +12.0 dB.
  CPasteMix dialog;
  RunModal<CPasteMix>(dialog, [](CPasteMix& d) {
    auto* slider = d.GetDlgItemAs<ui::CSliderCtrl>(1244);
    // The slider's minimum is its loud end, so moving there raises the clipboard level to 398. The
    // file level, which nobody touched, must stay at 100.
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    d.SendCommand(platform::IDOK);
  });
  EXPECT_EQ(dialog.m_nClipboardLevel, 398);
  EXPECT_EQ(dialog.m_nFileLevel, 100);
}

TEST_F(EditDialogTest, NormalizeShowsTheLastLevelAndStoresTenthsThatTheBatchReadsBack) {
  // The profile holds tenths of a dB, so -35 is -3.5 dB. It has to be written before the dialog
  // opens and reads it.
  platform::WriteProfileInt("GainNormalize", "LastGain", -35);
  CNormalize dialog;
  EXPECT_EQ(RunModal<CNormalize>(dialog,
                                 [](CNormalize& d) {
                                   EXPECT_EQ(d.GetDlgItemAs<ui::CNumEdit>(1405)->GetValue(), -35);
                                   EXPECT_EQ(QString::fromStdString(d.GetDlgItemText(1405)).trimmed(), "-3.5");
                                   // Typing over the selected text: the minus sign is not refused.
                                   auto* edit = d.GetDlgItemAs<ui::CNumEdit>(1405);
                                   edit->selectAll();
                                   // Key events pass through the edit's own key handling, which
                                   // setText would bypass. The minus arrives first, while the old
                                   // text is still selected.
                                   QTest::keyClicks(edit, "-1.0");
                                   EXPECT_EQ(edit->GetValue(), -10);
                                   // This replaces the typed -1.0: the slider's minimum is +10.0
                                   // dB, which the profile stores as 100.
                                   d.GetDlgItemAs<ui::CSliderCtrl>(1622)->triggerAction(
                                       QAbstractSlider::SliderToMinimum);
                                   d.SendCommand(platform::IDOK);
                                 }),
            platform::IDOK);
  EXPECT_DOUBLE_EQ(dialog.m_dTarget, 10.0);
  EXPECT_EQ(platform::GetProfileInt("GainNormalize", "LastGain", 0), 100);
  // The batch's level is the same value in dB.
  EXPECT_DOUBLE_EQ(NormalizeTargetDb(platform::GetProfileInt("GainNormalize", "LastGain", 0)), dialog.m_dTarget);
}

TEST_F(EditDialogTest, SampleRatePreselectsTheFilesValuesAndRefusesNoChange) {
  CSampleRateDlg dialog;
  dialog.m_nCurrentRate = 22050;
  dialog.m_nCurrentBits = 8;
  dialog.m_strDestination = "/tmp/x.wav";
  EXPECT_EQ(RunModal<CSampleRateDlg>(dialog,
                                     [](CSampleRateDlg& d) {
                                       EXPECT_EQ(d.GetDlgItemText(1451), "22050");
                                       EXPECT_EQ(d.GetDlgItemText(1459), "8 Bits");
                                       EXPECT_EQ(d.GetDlgItemText(1800), "22050Hz");
                                       EXPECT_EQ(d.GetDlgItemText(1746), "8 Bits");
                                       EXPECT_FALSE(d.GetDlgItem(1744)->isEnabled());
                                       // Rate and bits still equal the file's own, so this OK is
                                       // refused with a message box and the dialog stays open.
                                       d.SendCommand(platform::IDOK);
                                       EXPECT_TRUE(d.isVisible());
                                       auto* bits = d.GetDlgItemAs<QComboBox>(1459);
                                       bits->setCurrentIndex(4);
                                       // Qt emits activated only when a user picks an entry, not
                                       // for setCurrentIndex, so the test emits it to make the
                                       // dialog react.
                                       emit bits->activated(4);
                                       // Button 1744 was disabled at 8 bits and becomes enabled at
                                       // 32. It must be, since click() does nothing on a disabled
                                       // button.
                                       EXPECT_TRUE(d.GetDlgItem(1744)->isEnabled());
                                       d.GetDlgItemAs<QAbstractButton>(1744)->click();
                                       d.GetDlgItemAs<QAbstractButton>(1731)->click();
                                       d.SendCommand(platform::IDOK);
                                     }),
            platform::IDOK);
  // An assertion rather than an expectation, so that the last box's text is read only if there was
  // a box.
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("No conversion is necessary"), std::string::npos);
  // The rate is unchanged and only the bits went from 8 to 32: a change in one of the two is
  // enough for OK.
  EXPECT_EQ(dialog.m_nNewRate, 22050);
  EXPECT_EQ(dialog.m_nNewBits, 32);
  EXPECT_EQ(dialog.m_nDither, 1);
  EXPECT_EQ(dialog.m_nQuality, 2);

  CSampleRateDlg other;
  other.m_nCurrentRate = 32000;
  RunModal<CSampleRateDlg>(other, [](CSampleRateDlg& d) {
    EXPECT_EQ(d.GetDlgItemText(1451), "44100");
    d.SendCommand(platform::IDCANCEL);
  });
}

TEST_F(EditDialogTest, LabelMarkerStoresEachLabelAsTheSpinMovesAndStopsAtTheLastMarker) {
  // The dialogs work on this pane through a pointer, so it is declared before them and outlives
  // them.
  CWaveDisp pane;
  CLabelMarker empty;
  empty.m_pPane = &pane;
  RunModal<CLabelMarker>(empty, [](CLabelMarker& d) {
    EXPECT_EQ(d.GetDlgItemText(1639), "0");
    EXPECT_EQ(d.GetDlgItemText(1302), "");
    // With no markers a step has nowhere to go, so the number shown stays 0.
    Spin(d, true);
    EXPECT_EQ(d.GetDlgItemText(1639), "0");
    d.SendCommand(platform::IDCANCEL);
  });

  for (uint32_t p : {400u, 800u, 1200u}) pane.AddMarker(p);
  ASSERT_EQ(pane.GetMarkerCount(), 3);
  CLabelMarker dialog;
  dialog.m_pPane = &pane;
  RunModal<CLabelMarker>(dialog, [](CLabelMarker& d) {
    d.GetDlgItemAs<QLineEdit>(1302)->setText("one");
    // The step stores the typed text under the number being left, here 0, and then shows marker 1.
    // The test never presses OK, so the labels checked at the end can only come from these steps.
    Spin(d, true);
    d.GetDlgItemAs<QLineEdit>(1302)->setText("two");
    Spin(d, true);
    d.GetDlgItemAs<QLineEdit>(1302)->setText("three");
    Spin(d, true);  // past the last marker: the number stays at 2
    EXPECT_EQ(d.GetDlgItemText(1639), "2");
    EXPECT_EQ(d.GetDlgItemText(1302), "three");
    // From 2 down to 0. Each of these steps also stores the label it leaves, so "three" and "two"
    // are written again unchanged.
    Spin(d, false, 2);
    EXPECT_EQ(d.GetDlgItemText(1302), "one");
    d.SendCommand(platform::IDCANCEL);  // Close keeps what the spin stored
  });
  EXPECT_EQ(pane.GetMarkerLabel(0), "one");
  EXPECT_EQ(pane.GetMarkerLabel(1), "two");
  EXPECT_EQ(pane.GetMarkerLabel(2), "three");
}

TEST_F(EditDialogTest, ChopEnablesTheFirstNameOnlyForMarkerLabelNames) {
  CChopFileDlg dialog;
  // Scheme 2 opens with the name edit 3621 enabled. Button 3620 enables it again later, while 1759
  // and 1833 disable it.
  dialog.m_nNamingScheme = 2;
  dialog.m_strFolder = m_temp.path().string();
  EXPECT_EQ(RunModal<CChopFileDlg>(dialog,
                                   [](CChopFileDlg& d) {
                                     EXPECT_TRUE(d.GetDlgItem(3621)->isEnabled());
                                     d.GetDlgItemAs<QAbstractButton>(1759)->click();
                                     EXPECT_FALSE(d.GetDlgItem(3621)->isEnabled());
                                     d.GetDlgItemAs<QAbstractButton>(3620)->click();
                                     EXPECT_TRUE(d.GetDlgItem(3621)->isEnabled());
                                     d.GetDlgItemAs<QAbstractButton>(1833)->click();
                                     EXPECT_FALSE(d.GetDlgItem(3621)->isEnabled());
                                     d.SendCommand(platform::IDOK);
                                   }),
            platform::IDOK);
  // 1833 was the last scheme button clicked, and it stands for scheme 0.
  EXPECT_EQ(dialog.m_nNamingScheme, 0);
  EXPECT_EQ(dialog.m_strFolder, m_temp.path().string());
}

TEST_F(EditDialogTest, ChopFolderPickerChangesTheFolderOnlyWhenAFolderIsChosen) {
  // The folder has to exist before the picker is sent to it.
  std::filesystem::create_directory(m_temp / "pieces");
  CChopFileDlg dialog;
  dialog.m_strFolder = m_temp.path().string();
  std::string titles;
  // Answers the folder picker the next time it opens: Cancel first, then the "pieces" folder.
  auto answerPicker = [&](bool choose) {
    // This must be armed before command 1387, because that command does not return until the
    // picker closes; the timer fires inside the picker's own loop. `choose` is captured by value,
    // since the parameter is gone by then.
    QTimer::singleShot(0, [&, choose] {
      auto* picker = qobject_cast<ui::CDirDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(picker, nullptr);
      titles += picker->windowTitle().toStdString() + ";";
      if (choose) {
        picker->Navigate((m_temp / "pieces").string());
        picker->SendCommand(platform::IDOK);
      } else {
        picker->SendCommand(platform::IDCANCEL);
      }
    });
  };
  EXPECT_EQ(RunModal<CChopFileDlg>(dialog,
                                   [&](CChopFileDlg& d) {
                                     answerPicker(false);
                                     d.SendCommand(1387);
                                     EXPECT_EQ(d.GetDlgItemText(1647), m_temp.path().string());
                                     answerPicker(true);
                                     d.SendCommand(1387);
                                     d.SendCommand(platform::IDOK);
                                   }),
            platform::IDOK);
  // One title is added per opening, so this also proves that the picker came up both times.
  EXPECT_EQ(titles, "Choose directory;Choose directory;");
  // The chosen folder is stored with a trailing slash. Paths with and without one compare unequal,
  // so the expected value carries it too.
  EXPECT_EQ(std::filesystem::path(dialog.m_strFolder), std::filesystem::path((m_temp / "pieces").string() + "/"));
}

TEST_F(EditDialogTest, MakeDestinationOffersTheDeleteSourceCheck) {
  // This dialog is never run: m_bDeleteSource follows each click at once, without waiting for OK.
  CMakeDestDlg dialog((m_temp / "dest.wav").string());
  ASSERT_NE(dialog.DeleteCheck(), nullptr);
  EXPECT_EQ(dialog.DeleteCheck()->text(), "Delete Original Source File");
  EXPECT_EQ(dialog.m_bDeleteSource, 0);
  dialog.DeleteCheck()->click();
  EXPECT_EQ(dialog.m_bDeleteSource, 1);
  dialog.DeleteCheck()->click();
  EXPECT_EQ(dialog.m_bDeleteSource, 0);
}

// The fade dialog is a single shared instance that outlives the call that opened it, so each test
// here must end with it closed.
class FadeDialogTest : public EditDialogTest {
 protected:
  void TearDown() override {
    if (CFade* fade = CFade::Instance()) fade->SendCommand(platform::IDCANCEL);
    // Deferred deletions are not handled by processEvents when no event loop is running, so they
    // are flushed by hand, before the base class restores the globals.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EditDialogTest::TearDown();
  }
  static void SaveDefault(const FadePreset& v) {
    CSaveParms store;
    store.SetName("FADE");
    // The order is the stored preset's layout: levels, slope, kind, the two handles with x before
    // y, then the range. The two closing zeros have no field in FadePreset, and the count passed
    // below must match the array.
    const int values[] = {v.start, v.stop, v.slope, v.kind, v.p2x, v.p2y, v.p3x, v.p3y, v.range, 0, 0};
    store.WritePresetValues(kDefaultPresetName, values, 11);
  }
};

TEST_F(FadeDialogTest, OpeningWithAFadeSetsItsLevelsWhateverTheDefaultPresetHolds) {
  FadePreset stored;
  // Levels and kind are chosen to differ from those of a fade in (-10000 to 0), so that a value
  // wrongly taken from the preset would show.
  stored.start = -1200;
  stored.stop = 300;
  stored.slope = kSlopeCurve;
  stored.kind = kGainChange;
  stored.p2x = 300;
  stored.p2y = -500;
  stored.p3x = 700;
  stored.p3y = 100;
  stored.range = 0;
  // The preset must be in place before Open, which reads it.
  SaveDefault(stored);
  CFade* fade = CFade::Open(nullptr, kFadeIn);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(QString::fromStdString(fade->GetDlgItemText(1198)).trimmed(), "-100.00");
  EXPECT_EQ(QString::fromStdString(fade->GetDlgItemText(1197)).trimmed(), "0.00");
  EXPECT_FALSE(fade->GetDlgItem(1198)->isEnabled());
  EXPECT_FALSE(fade->GetDlgItem(1191)->isEnabled());
  EXPECT_EQ(fade->windowTitle(), "Fade In");
  // The rest comes from the preset; the kind does not.
  EXPECT_EQ(fade->Kind(), kFadeIn);
  EXPECT_EQ(fade->Slope(), kSlopeCurve);
  EXPECT_TRUE(fade->IsDlgButtonChecked(1193));
  EXPECT_FALSE(fade->IsDlgButtonChecked(1299));
  EXPECT_TRUE(fade->IsDlgButtonChecked(1195));
  EXPECT_EQ(fade->EnvelopePoint(2), QPoint(300, -500));
  // Points 1 and 4 are the ends, fixed at x 0 and 1000 with the start and stop levels as their y;
  // points 2 and 3 are the handles.
  EXPECT_EQ(fade->EnvelopePoint(1), QPoint(0, -10000));
  EXPECT_EQ(fade->EnvelopePoint(4), QPoint(1000, 0));
  // One dialog: another opening switches it.
  EXPECT_EQ(CFade::Open(nullptr, kFadeOut), fade);
  EXPECT_EQ(fade->windowTitle(), "Fade Out");
  // Switching to a fade out swaps the two end levels in the dialog that is already open.
  EXPECT_EQ(fade->StartLevel(), 0);
  EXPECT_EQ(fade->StopLevel(), -10000);
  EXPECT_EQ(CFade::Open(nullptr, kGainChange), fade);
  EXPECT_EQ(fade->windowTitle(), "Gain Change");
  EXPECT_TRUE(fade->GetDlgItem(1198)->isEnabled());
}

TEST_F(FadeDialogTest, TheEnvelopeAndTheLevelEditsFollowEachOther) {
  CFade* fade = CFade::Open(nullptr, kGainChange);
  ASSERT_NE(fade, nullptr);
  fade->GetDlgItemAs<QLineEdit>(1198)->setText("-12.50");
  EXPECT_EQ(fade->EnvelopePoint(1), QPoint(0, -1250));
  fade->GetDlgItemAs<QLineEdit>(1197)->setText("3.00");
  EXPECT_EQ(fade->EnvelopePoint(4), QPoint(1000, 300));
  // Curve places the handles a quarter and three quarters of the way.
  fade->GetDlgItemAs<QAbstractButton>(1193)->click();
  EXPECT_EQ(fade->Slope(), kSlopeCurve);
  // The levels span -1250 to 300, which is 1550. In whole numbers a quarter is 387, giving -863,
  // and three quarters are 1162, giving -88.
  EXPECT_EQ(fade->EnvelopePoint(2), QPoint(250, -1250 + 1550 / 4));
  EXPECT_EQ(fade->EnvelopePoint(3), QPoint(750, -1250 + 3 * 1550 / 4));

  // Dragging point 1 changes the start level, and only vertically.
  ui::CEnvelopeCurveWidget* box = fade->Envelope();
  box->resize(400, 260);
  QApplication::processEvents();
  ui::CEnvelopeCurve& curve = box->Curve();
  // The pixel position comes from the curve's own mapping, so the press hits point 1 whatever
  // margins the box has.
  const QPoint grab(curve.Px(0), curve.Py(-1250));
  curve.TrackMouse(box, ui::MK_LBUTTON, grab.x(), grab.y());
  // The first call picked the point up, and this one drags it. The 50 pixels sideways are there to
  // show that x stays 0. The result is the number of the point that moved.
  const int moved = curve.TrackMouse(box, ui::MK_LBUTTON, grab.x() + 50, curve.Py(-600));
  ASSERT_EQ(moved, 1);
  // The curve was driven directly, past the widget's mouse handling, so the signal that tells the
  // dialog is emitted by hand.
  emit box->pointMoved(1);
  EXPECT_EQ(curve.Point(1).x(), 0);
  // The level is read back from a whole pixel, so it is only near -600: 100 dB spread over 260
  // pixels is already about 38 units a pixel. The edit and the curve must still agree exactly.
  EXPECT_NEAR(fade->StartLevel(), -600, 60);
  EXPECT_EQ(fade->StartLevel(), curve.Point(1).y());

  // "+/-3dB" clamps the handles; widening the range leaves them there.
  auto* range = fade->GetDlgItemAs<QComboBox>(1297);
  range->setCurrentIndex(3);
  emit range->activated(3);
  // The Curve button had placed this handle at -863, below the range's low end of -300.
  EXPECT_EQ(fade->EnvelopePoint(2).y(), -300);
  range->setCurrentIndex(0);
  emit range->activated(0);
  EXPECT_EQ(fade->EnvelopePoint(2).y(), -300);

  // Reset puts every level and handle at 0 dB.
  fade->GetDlgItemAs<QAbstractButton>(1220)->click();
  EXPECT_EQ(fade->StartLevel(), 0);
  EXPECT_EQ(fade->StopLevel(), 0);
  // Only the levels are reset; the handle keeps its x of 750.
  EXPECT_EQ(fade->EnvelopePoint(3), QPoint(750, 0));

  // Cancel destroys the one dialog, and leaves the abort flag alone for the next long operation.
  g_Abort = 0;
  fade->SendCommand(platform::IDCANCEL);
  // The instance is gone as soon as the command returns, with no event processing in between.
  EXPECT_EQ(CFade::Instance(), nullptr);
  EXPECT_EQ(g_Abort.load(), 0);
}

}  // namespace
