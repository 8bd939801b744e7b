// The dialogs built from descriptor tables: every one round-trips its parameters, a slider dragged
// during a preview leaves the filter, the edit and a saved preset on its final value, the Run
// variants, and the pilots' own cases (De-Clipper reports, the shared FIR dialog's commands, the
// Filter Sweeper's Run and live radios, the Channel Blender's validated frequency).
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <map>

#include "DialogTestSupport.h"
#include "filters/dialogs/DescriptorDialogs.h"
#include "filters/dialogs/DialogAudioFormat.h"
#include "filters/framework/DriverFakes.h"
#include "resources/ResourceIds.h"
#include "support/FakeFilterRun.h"
#include "support/SpyFilter.h"
#include "support/TestWav.h"

namespace vxtest {
namespace {

// Lists 33 types. TearDown closes dialogs by this list and the round-trip test compares its count
// of checked dialogs with the list's size, so a new type belongs here as well as in one of the
// sequences in SetUp.
constexpr int kDescriptorTypes[] = {2, 6, 7, 11, 12, 13, 19, 29, 37, 44,
                                    15, 59, 54, 68, 43, 49, 18, 69, 82, 30, 47, 22,
                                    25, 33, 24, 55, 21, 35, 61, 60, 67, 23, 53};

// The argument carries no data. It only lets the compiler deduce T..., and the fold over the comma
// operator then registers one maker per type. CSpyFilter takes its type as a template argument,
// which is why the numbers must be compile-time constants and cannot be read from the array above
// in a loop.
template <int... T>
void RegisterSpies(std::integer_sequence<int, T...>) {
  (RegisterFilterMaker(T, MakeFilter<CSpyFilter<T>>), ...);
}

class DescriptorDialogTest : public DialogTest {
 protected:
  // The spies are registered before any dialog opens, so the filter behind each dialog is one
  // whose calls and blocks a test can inspect through Spy().
  void SetUp() override {
    DialogTest::SetUp();
    RegisterSpies(std::integer_sequence<int, 2, 6, 7, 11, 12, 13, 19, 29, 37, 44>{});
    RegisterSpies(std::integer_sequence<int, 15, 59, 54, 68, 43, 49, 18, 69, 82, 30, 47, 22>{});
    RegisterSpies(std::integer_sequence<int, 25, 33, 24, 55, 21, 35, 61, 60, 67, 23, 53>{});
    RegisterDescriptorFilterDialogs();
  }
  void TearDown() override {
    // The hook is static and a test's lambda captures that test's locals by reference, so it must
    // be cleared before anything else here can reach a filter.
    CSpyFilterBase::onBlock = nullptr;
    // Closes whatever a test left open, including after a failed ASSERT. Types can share a holder,
    // as 12 and 19 do, so the loop depends on a deleted dialog clearing its holder; otherwise the
    // second type would delete the same object again.
    for (int type : kDescriptorTypes)
      if (CFilterDialogLink** holder = FilterDialogHolder(type); holder && *holder) delete *holder;
    Settle();
    DialogTest::TearDown();
  }
  // Returns null when the open dialog is not a D, which the round-trip test uses to skip other
  // dialogs. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
  // returns a value.
  template <class D = CDescriptorDialog>
  D* OpenType(int type) {
    EXPECT_EQ(OpenFilterDialogOfType(type), 1);
    return dynamic_cast<D*>(*FilterDialogHolder(type));
  }
  // Gives null if the dialog's filter is not a spy; callers here dereference the result without a
  // check, so the filter type must be one registered in SetUp.
  static CSpyFilterBase* Spy(CFilterDialog* dialog) { return dynamic_cast<CSpyFilterBase*>(dialog->Filter()); }
  static void SetParams(CVxFilter* filter, const std::array<int, 11>& p) {
    filter->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  }
  // Returns a copy, so a result taken earlier does not change when the filter's parameters do.
  static std::array<int, 11> Params(const CVxFilter* filter) { return std::to_array(filter->m_nParam); }
};

// A click on a check box or radio button, on its indicator.
void Click(QWidget* button) {
  // A failed ASSERT here returns from Click only. The calling test goes on, with the failure
  // recorded.
  ASSERT_NE(button, nullptr);
  // Seven pixels from the left edge and half way down lands on the indicator. The centre of a wide
  // button can lie beyond its caption, where Qt's check boxes and radio buttons ignore a press.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
}

// Strips padding around the shown number, so the tests compare the digits and not the field's
// layout.
std::string Trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

// The handle's centre of a slider, where a user grabs it.
QPoint HandleCentre(QSlider* slider) {
  // QSlider's own initStyleOption() is protected, so the option is filled by hand with the values
  // the style needs to place the handle.
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = slider->sliderPosition();
  opt.sliderValue = slider->value();
  // Qt draws a vertical slider with its minimum at the bottom unless the appearance is inverted,
  // hence the negation for that orientation. With the wrong flag the rectangle would be mirrored
  // and the press could miss the handle.
  opt.upsideDown =
      slider->orientation() == Qt::Horizontal ? slider->invertedAppearance() : !slider->invertedAppearance();
  opt.subControls = QStyle::SC_SliderHandle;
  return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).center();
}

// A quick drag: press on the handle, several moves with no pause between them, release.
void FastDrag(QSlider* slider, int dy) {
  const QPoint from = HandleCentre(slider);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
  // Eight moves in integer steps: for dy = 60 the offsets are 7, 15, 22, 30, 37, 45, 52 and 60.
  // The division comes last, so the eighth move lands exactly on dy, the same point as the
  // release.
  for (int i = 1; i <= 8; ++i) {
    // A move event reports no button of its own; the held left button goes into the separate
    // buttons argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, dy * i / 8)),
                     slider->mapToGlobal(QPointF(from + QPoint(0, dy * i / 8))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent delivers directly, without returning to the event loop, so no time passes for
    // queued work between one move and the next.
    QApplication::sendEvent(slider, &move);
  }
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
}

// Presets at the controls' bounds and inside them: every parameter a control feeds, at its
// minimum, its maximum, a middle value and one step inside each bound; check boxes and radio
// groups through their values.
std::vector<std::array<int, 11>> PresetsFor(const FilterDialogDescriptor& d) {
  std::vector<std::array<int, 11>> presets;
  for (int k = 0; k < 5; ++k) {
    // Starts at zero, so a parameter that no constant and no control names is expected back as 0.
    std::array<int, 11> p{};
    // Constants go in first; a control that feeds the same parameter would overwrite them.
    for (const ConstantParam& c : d.constants) p[c.param] = c.value;
    // For a range of 0 to 100 the five rounds give 0, 100, 50, 1 and 99. The min and max keep the
    // last two inside the range when it holds a single value.
    auto pick = [k](int lo, int hi) {
      switch (k) {
        case 0: return lo;
        case 1: return hi;
        case 2: return lo + (hi - lo) / 2;
        case 3: return std::min(lo + 1, hi);
        default: return std::max(hi - 1, lo);
      }
    };
    // A negative param marks a control that feeds no parameter, so there is no slot to fill; the
    // same test guards the other control kinds below.
    for (const NumericControl& n : d.numerics)
      if (n.param >= 0) p[n.param] = pick(n.minimum, n.maximum);
    for (const IntEditControl& e : d.intEdits)
      if (e.param >= 0) p[e.param] = pick(e.minimum, e.maximum);
    // Unticked in rounds 0, 2 and 4, ticked in 1 and 3, so both states meet different numeric
    // values.
    for (const CheckControl& c : d.checks)
      if (c.param >= 0) p[c.param] = k % 2;
    // The value is an index into the buttons: a group of three gets 0, 1, 2, 0, 1. A group bound
    // to a parameter must have at least one button, or the remainder would divide by zero.
    for (const RadioGroupControl& r : d.radios)
      if (r.param >= 0) p[r.param] = k % static_cast<int>(r.buttons.size());
    presets.push_back(p);
  }
  return presets;
}

TEST_F(DescriptorDialogTest, EveryDescriptorDialogRoundTripsItsParameters) {
  std::map<int, const RoundTripEntry*> entries;
  // The map keeps addresses of the rows, so the container DescriptorRoundTrips() returns has to
  // outlive this loop. If two rows had the same type, the later one would win.
  for (const RoundTripEntry& e : DescriptorRoundTrips()) entries[e.type] = &e;
  int checked = 0;
  for (int type = 0; type < kFilterTypeCount; ++type) {
    if (!HasFilterDialog(type)) continue;
    // Starts each type with an empty holder. With a dialog still open, opening a type that shares
    // its holder brings up the existing one and the wrong descriptor would be tested.
    if (FilterDialogHolder(type) && *FilterDialogHolder(type)) delete *FilterDialogHolder(type);
    Settle();
    auto* dialog = OpenType(type);
    if (!dialog) continue;  // not a descriptor dialog (the base tests' own)
    SCOPED_TRACE("type " + std::to_string(type));
    // Checked before entries[type] is used, because operator[] would insert a null pointer for an
    // absent type.
    ASSERT_TRUE(entries.count(type)) << "a descriptor dialog without a round-trip row";
    const RoundTripEntry& entry = *entries[type];
    ASSERT_EQ(&dialog->Descriptor(), entry.descriptor()) << "the dialog shows the descriptor its row names";
    ASSERT_NE(dialog->Filter(), nullptr);
    for (const auto& preset : PresetsFor(dialog->Descriptor())) {
      // Some values are meant to come back changed, and the row lists those as from/to pairs. They
      // are applied in order on the updated array, so two rewrites of one parameter can chain.
      std::array<int, 11> expected = preset;
      for (const RoundTripRewrite& r : entry.rewrites)
        if (expected[r.param] == r.from) expected[r.param] = r.to;
      SetParams(dialog->Filter(), preset);
      dialog->FilterToDialog();
      // Overwrites all eleven parameters after the dialog has read them. One that DialogToFilter
      // fails to write then stays at -7 and cannot match the preset just because it was never
      // touched.
      SetParams(dialog->Filter(), {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7});
      dialog->DialogToFilter();
      EXPECT_EQ(Params(dialog->Filter()), expected);
    }
    delete *FilterDialogHolder(type);
    Settle();
    ++checked;
  }
  // Catches both directions: a listed type that opened no descriptor dialog, and a descriptor
  // dialog whose type is not in the list.
  EXPECT_EQ(checked, static_cast<int>(std::size(kDescriptorTypes)));
}

TEST_F(DescriptorDialogTest, AFastDragDuringAPreviewLeavesFilterEditAndSavedPresetOnTheFinalValue) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(60000, 1000));
  // Declared before the run because the pump lambda captures it by reference; it is assigned once
  // the dialog opens, before the Preview click starts any pumping.
  CDeClipper* dialog = nullptr;
  int pumps = 0;
  size_t blocksAtDrag = 0;
  FakeFilterRun run(
      files / "in.wav", files / "out.wav",
      [&] {
        QCoreApplication::processEvents();
        // The third pump falls inside the run, and the equality makes the drag happen once. The
        // block count is taken right after it, so blockParams[blocksAtDrag] is the first block
        // processed with the dragged value.
        if (++pumps == 3) {
          FastDrag(dialog->Slider(1124), 60);
          blocksAtDrag = Spy(dialog)->blockParams.size();
        }
      },
      512);
  std::filesystem::create_directories(Root() / "DeClipper");
  // Written before the dialog opens, since opening loads it. The first number of Set is parameter
  // 0, the clip level that the drag changes.
  WriteBytes(Root() / "DeClipper" / "Default.pst", "[DeClipper]\r\nSet=70,2,0,20,0,0,0,0,0,0,0\r\n");
  dialog = OpenType<CDeClipper>(37);
  ASSERT_NE(dialog, nullptr);
  const int before = dialog->NumEdit(1052)->GetValue();
  // The click returns only when the whole preview has ended, so the drag and all blocks are
  // already done when the next line checks the calls.
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].preview, 1);

  const int shown = dialog->NumEdit(1052)->GetValue();
  EXPECT_LT(shown, before) << "dragging down lowers the clip level";
  EXPECT_EQ(dialog->Filter()->m_nParam[0], shown);
  const auto& blocks = Spy(dialog)->blockParams;
  // An ASSERT, because the next check indexes one past the blocks seen at the drag.
  ASSERT_GT(blocks.size(), blocksAtDrag);
  EXPECT_EQ(blocks[blocksAtDrag][0], shown) << "the next block already has the final value";

  // The name is supplied ahead of the click, because the save runs to its end inside it and the
  // file is read straight afterwards.
  AnswerPresetName("Dragged");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_SAVE_PRESET), Qt::LeftButton);
  EXPECT_NE(ReadBytes(Root() / "DeClipper" / "Dragged.pst").find("Set=" + std::to_string(shown) + ","),
            std::string::npos);
}

TEST_F(DescriptorDialogTest, DeClipperShowsStrengthByItsBoxAndTheRunsReports) {
  std::filesystem::create_directories(Root() / "DeClipper");
  // The fourth number, 30, appears as 0.030 in the edit checked next. The fifth, 0, is the Adjust
  // Strength box, so Strength (the second, 4) starts disabled.
  WriteBytes(Root() / "DeClipper" / "Default.pst", "[DeClipper]\r\nSet=55,4,0,30,0,1,0,0,0,0,0\r\n");
  auto* dialog = OpenType<CDeClipper>(37);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Trimmed(dialog->NumEdit(1828)), "0.030");
  EXPECT_FALSE(dialog->GetDlgItem(1059)->isEnabled()) << "Adjust Strength off disables Strength";
  EXPECT_FALSE(dialog->GetDlgItem(1125)->isEnabled());
  dialog->DialogToFilter();
  EXPECT_EQ(dialog->Filter()->m_nParam[1], 4) << "but its value is still sent";
  Click(dialog->GetDlgItem(3808));
  EXPECT_TRUE(dialog->GetDlgItem(1059)->isEnabled());
  EXPECT_EQ(dialog->Filter()->m_nParam[4], 1);

  // The running filter reports its count and measured level between blocks.
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(20000, 1000));
  FakeFilterRun run(
      files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); }, 1024);
  int block = 0;
  // Plays the part of a filter reporting from inside its processing: each block sends three times
  // the block number as the count and a fixed level of 42. After the run the dialog must show the
  // last report, block * 3.
  CSpyFilterBase::onBlock = [&](CSpyFilterBase& f) {
    ++block;
    if (f.m_pDialog && f.m_bLiveDisplay) f.m_pDialog->ShowClipCount(block * 3, 42);
  };
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_GT(block, 2);
  EXPECT_EQ(dialog->ShownClipCount(), block * 3);
  EXPECT_EQ(dialog->GetDlgItemAs<QProgressBar>(3809)->value(), 42);
  EXPECT_EQ(Spy(dialog)->bypassCalls.back(), 0);

  // A report without a level (a repaint) keeps the meter; the box paints the last count.
  dialog->ShowClipCount(7, -1);
  EXPECT_EQ(dialog->GetDlgItemAs<QProgressBar>(3809)->value(), 42);
  auto* box = dynamic_cast<CClipCountBox*>(dialog->GetDlgItem(1830));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Count(), 7);
  // grab() renders the widget through its paint code into an image, so the check does not depend
  // on what is on the screen.
  const QImage shot = box->grab().toImage();
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::white)) << "the count box is drawn in its paint";
}

TEST_F(DescriptorDialogTest, TheSharedFirDialogTakesTheShapeOfItsCommand) {
  // Type is the command opened and filterType what the dialog and its filter must then report;
  // they differ for 7, which opens as 6. The flags say which control groups are visible: second
  // for 1120 and 1121, slope for the six ids in the loop, slot for 1473, keepResidue for 1585.
  struct Case {
    int type;
    const char* caption;
    int filterType;
    bool second, slope, slot, keepResidue;
    const char* firstLabel;
  };
  const Case cases[] = {
      {19, "Lowpass Filter", 19, false, true, false, false, "Frequency"},
      {12, "Highpass Filter", 12, false, true, false, false, "Frequency"},
      {11, "Bandpass Filter", 11, true, true, false, false, "Low Freq"},
      {13, "Notch Filter", 13, true, false, true, false, "Center Freq"},
      {6, "Median Filter", 6, true, false, false, true, "Samples"},
      {7, "Median Filter", 6, true, false, false, true, "Samples"},
      {2, "Averaging Filter", 2, false, false, false, true, "Samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto* dialog = OpenType<CFirFilter>(c.type);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(dialog->FilterType(), c.filterType);
    EXPECT_EQ(dialog->Filter()->m_nFilterType, c.filterType);
    EXPECT_EQ(dialog->GetDlgItemAs<QLabel>(1140)->text().toStdString(), c.firstLabel);
    EXPECT_EQ(dialog->GetDlgItem(1120)->isVisible(), c.second);
    EXPECT_EQ(dialog->GetDlgItem(1121)->isVisible(), c.second);
    for (unsigned id : {1184u, 1185u, 1189u, 1737u, 1747u, 1748u})
      EXPECT_EQ(dialog->GetDlgItem(id)->isVisible(), c.slope);
    EXPECT_EQ(dialog->GetDlgItem(1473)->isVisible(), c.slot);
    EXPECT_EQ(dialog->GetDlgItem(1585)->isVisible(), c.keepResidue);
    // The commands share one dialog, so it must be gone before the next row; otherwise the next
    // command would only raise this one with its old shape.
    delete dialog;
    Settle();
  }

  // With Low Pass open, High Pass brings it to the top unchanged.
  auto* low = OpenType<CFirFilter>(19);
  EXPECT_EQ(OpenFilterDialogOfType(12), 1);
  EXPECT_EQ(*FilterDialogHolder(12), static_cast<CFilterDialogLink*>(low));
  EXPECT_EQ(low->windowTitle().toStdString(), "Lowpass Filter");
  delete low;
  Settle();

  // Notch: the bandwidth in hundredths of an octave; Median: a sample count over 20 is shown and
  // sent as 20; Keep Residue ticks from p5 and goes back as p5, never through SetKeepResidue.
  auto* notch = OpenType<CFirFilter>(13);
  SetParams(notch->Filter(), {0, 1000, 25, 1, 0, 0, 0, 0, 0, 0, 0});
  notch->FilterToDialog();
  EXPECT_EQ(Trimmed(notch->NumEdit(1120)), "0.25");
  EXPECT_TRUE(notch->IsDlgButtonChecked(1473));
  delete notch;
  Settle();
  auto* median = OpenType<CFirFilter>(6);
  // Only the sample count is limited: 25 becomes 20, while the -40 beside it passes through the
  // dialog unchanged.
  SetParams(median->Filter(), {0, 25, -40, 0, 0, 1, 0, 0, 0, 0, 0});
  median->FilterToDialog();
  EXPECT_EQ(Trimmed(median->NumEdit(1118)), "20");
  EXPECT_TRUE(median->IsDlgButtonChecked(1585));
  median->DialogToFilter();
  EXPECT_EQ(median->Filter()->m_nParam[1], 20);
  EXPECT_EQ(median->Filter()->m_nParam[2], -40);
  Click(median->GetDlgItem(1585));
  EXPECT_EQ(median->Filter()->m_nParam[5], 0);
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(3000, 1000));
  FakeFilterRun run(files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  QTest::mouseClick(median->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].type, 6);
  // Checked after a complete run, so neither the click on the box nor the start of the run may
  // have used the flag.
  EXPECT_TRUE(Spy(median)->keepResidueCalls.empty());
}

TEST_F(DescriptorDialogTest, SweeperRunsOnlyWithAnAudioViewAndItsRadiosAreLive) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(3000, 1000));
  FakeFilterRun run(files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  auto* dialog = OpenType<CSweeper>(44);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetDlgItem(CFilterDialog::IDC_BYPASS_ID), nullptr) << "no Bypass box";

  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  // Space is the keyboard's way to start a preview, so both ways of starting are tried without a
  // view.
  QTest::keyClick(dialog, Qt::Key_Space);
  EXPECT_TRUE(run.Calls().empty()) << "no audio view: Run and Preview do nothing";

  FakeDriverView view;
  FakeDriverShell shell;
  shell.view = &view;
  // The shell and view are locals, so the previous shell is kept and put back at the end of the
  // test.
  IDriverShell* previous = SetDriverShell(&shell);
  // A preset whose filter kind no button stands for is sent as Low Pass, never as "none".
  SetParams(dialog->Filter(), {3000, 500, 7, 1, 0, 0, 0, 0, 0, 0, 0});
  dialog->FilterToDialog();
  const size_t bypassCalls = Spy(dialog)->bypassCalls.size();
  size_t bypassCallsAtStart = 0;
  // Samples the number of bypass calls at the moment the run starts. Comparing that with the count
  // taken before the click leaves out calls made later in the run.
  run.onStart = [&] { bypassCallsAtStart = Spy(dialog)->bypassCalls.size(); };
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].type, 44);
  EXPECT_EQ(Params(dialog->Filter()), (std::array<int, 11>{3000, 500, 0, 1, 0, 0, 0, 0, 0, 0, 0}))
      << "start above stop is sent unchanged";
  EXPECT_EQ(bypassCallsAtStart, bypassCalls) << "no Bypass step before the run";

  // Every radio reaches the filter at once.
  Click(dialog->GetDlgItem(1316));
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 2);
  Click(dialog->GetDlgItem(3501));
  EXPECT_EQ(dialog->Filter()->m_nParam[2], 2);
  SetDriverShell(previous);
}

TEST_F(DescriptorDialogTest, BlenderValidatesItsFrequencyAndEnablesItOnlyOnAClick) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(3000, 1000));
  FakeFilterRun run(files / "in.wav", files / "out.wav", [] { QCoreApplication::processEvents(); });
  auto* dialog = OpenType<CBlender>(29);
  ASSERT_NE(dialog, nullptr);
  // Parameter 2 is the box 1532, here off, and parameter 3 the frequency, 500. Loading leaves the
  // edit enabled even with the box off; only clicks change that: the first ticks the box, the
  // second unticks it and disables the edit.
  SetParams(dialog->Filter(), {80, 20, 0, 500, 1, 0, 1, 0, 0, 0, 0});
  dialog->FilterToDialog();
  EXPECT_TRUE(dialog->GetDlgItem(1499)->isEnabled()) << "a loaded preset leaves the frequency enabled";
  Click(dialog->GetDlgItem(1532));
  EXPECT_TRUE(dialog->GetDlgItem(1499)->isEnabled());
  EXPECT_EQ(dialog->Filter()->m_nParam[2], 1);
  Click(dialog->GetDlgItem(1532));
  EXPECT_FALSE(dialog->GetDlgItem(1499)->isEnabled());
  EXPECT_TRUE(dialog->GetDlgItem(1390)->isEnabled()) << "the up-down stays enabled";
  // Ticks the box a third time, because a disabled edit would not take the key presses below. It
  // also leaves parameter 2 at 1 for the final comparison.
  Click(dialog->GetDlgItem(1532));

  // The up-down steps the frequency and hands it to the filter.
  auto* updown = dynamic_cast<CUpDownButtons*>(dialog->GetDlgItem(1390));
  ASSERT_NE(updown, nullptr);
  // The steps from here are 500 to 501 by the button, two Down keys to 499, and one wheel notch
  // back to 500.
  QTest::mouseClick(updown->Up(), Qt::LeftButton);
  EXPECT_EQ(dialog->GetDlgItemText(1499), "501");
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 501);
  auto* frequency = dialog->GetDlgItemAs<QLineEdit>(1499);
  QTest::keyClick(frequency, Qt::Key_Down);
  QTest::keyClick(frequency, Qt::Key_Down);
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 499) << "arrow keys step the frequency";
  // An angle delta of 120 is one notch of an ordinary wheel, and positive means away from the
  // user, which steps up.
  QWheelEvent wheel(QPointF(5, 5), frequency->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(frequency, &wheel);
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 500) << "and so does the wheel";

  // Bypass goes with DialogToFilter; a frequency out of range stops the run with the range message.
  Click(dialog->GetDlgItem(CFilterDialog::IDC_BYPASS_ID));
  EXPECT_EQ(dialog->Filter()->m_bBypass, 1);
  auto* edit = dialog->GetDlgItemAs<QLineEdit>(1499);
  edit->setFocus();
  // Selecting all makes the typed digit replace the old number instead of being added to it.
  edit->selectAll();
  QTest::keyClicks(edit, "5");
  // The count is taken just before the click, so that exactly one new message box can be asserted.
  const size_t boxes = m_boxes.Count();
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  EXPECT_TRUE(run.Calls().empty());
  EXPECT_EQ(m_boxes.Count(), boxes + 1);
  EXPECT_NE(m_boxes.LastText().find("10000"), std::string::npos);
  edit->selectAll();
  QTest::keyClicks(edit, "120");
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  // The refused run must not have spoiled anything: apart from the box (0 to 1) and the frequency
  // (500 to 120), the values are those of the preset.
  EXPECT_EQ(Params(dialog->Filter()), (std::array<int, 11>{80, 20, 1, 120, 1, 0, 1, 0, 0, 0, 0}));
}

TEST_F(DescriptorDialogTest, EnterClosesBecauseCloseIsTheDefaultButton) {
  auto* dialog = OpenType<CDeClipper>(37);
  ASSERT_NE(dialog, nullptr);
  // The key goes to the dialog itself, not to a button, so it is the default button that answers
  // it.
  QTest::keyClick(dialog, Qt::Key_Return);
  Settle();
  EXPECT_EQ(*FilterDialogHolder(37), nullptr);
}

// A dialog of the tests' own with the Run variants no pilot uses: a run timer, controls locked
// during the run, Keep Residue as a flag, the flags set before DialogToFilter.
class CTimedDialog : public CDescriptorDialog {
 public:
  static const FilterDialogDescriptor& Table() {
    // Built once on first use and kept for the life of the program, so the reference handed to the
    // base class stays valid for each dialog.
    static const FilterDialogDescriptor d = [] {
      // 37 is a filter type that SetUp registers a spy for, which is what makes Spy(dialog) work
      // on this dialog.
      FilterDialogDescriptor x{123, "Timed", 37};
      x.numerics = {{2002, 2001, ui::IDC_STATIC, "Gain", 0, 100, 1, 10, false, 0}};
      // The box has no parameter; keepResidueId below is what ties it to the filter's flag.
      x.checks = {{2005, "Keep Residue", kNoParam}};
      x.run.timerId = 96;
      // One millisecond is shorter than the 2 ms wait in the test's pump, so the timer gets the
      // chance to tick during the run.
      x.run.timerMs = 1;
      x.run.lockControlsDuringRun = true;
      x.run.keepResidue = KeepResidueMode::Flag;
      x.run.keepResidueId = 2005;
      x.run.bypassBeforeDialogToFilter = true;
      return x;
    }();
    return d;
  }
  CTimedDialog() : CDescriptorDialog(Table()) {}
  // Records the request without disabling anything, so Preview can still be clicked in the middle
  // of the run.
  int EnableControls(int enable) override {
    enables.push_back(enable);
    return 0;
  }
  void OnRunTimer() override { ++ticks; }
  std::vector<int> enables;
  int ticks = 0;
};

TEST_F(DescriptorDialogTest, RunVariantsTimerLockFlagsAndASecondRunRequestOnlyStopsTheFirst) {
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(80000, 1000));
  CTimedDialog* dialog = nullptr;
  int pumps = 0;
  bool timerRunning = false;
  bool timerAfterSecondRequest = false;
  FakeFilterRun run(
      files / "in.wav", files / "out.wav",
      [&] {
        QTest::qWait(2);
        // Remembers whether the timer was seen at any pump, since by the time the test checks it
        // the run has ended.
        timerRunning = timerRunning || dialog->HasTimer(96);
        // On the fourth pump the click arrives nested inside the first run. The timer is looked at
        // immediately afterwards, before the outer run can end and stop it.
        if (++pumps == 4) {
          QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW), Qt::LeftButton);
          timerAfterSecondRequest = dialog->HasTimer(96);
        }
      },
      512);
  // Created directly and not through OpenType, so the test deletes it itself at the end.
  dialog = new CTimedDialog;
  ASSERT_TRUE(dialog->Create());
  Click(dialog->GetDlgItem(2005));
  EXPECT_EQ(Spy(dialog)->keepResidueCalls, std::vector<int>{1}) << "the box sets the flag, not a parameter";
  // Drops the entry made by the click on the box, so the log starts with the run's own calls.
  Spy(dialog)->calls.clear();
  QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(platform::IDOK), Qt::LeftButton);

  ASSERT_EQ(run.Calls().size(), 2u);
  // Each comparison adds 0 or 1, so the two results are counted whatever order the calls were
  // recorded in.
  int aborted = 0, refused = 0;
  for (const auto& call : run.Calls()) {
    aborted += call.result == kRunAborted;
    refused += call.result == -1;
  }
  EXPECT_EQ(aborted, 1) << "Preview during the run stopped it";
  EXPECT_EQ(refused, 1) << "and started nothing";
  EXPECT_EQ(Spy(dialog)->calls.substr(0, 3), "KBP") << "flags before DialogToFilter in this variant";
  EXPECT_TRUE(timerRunning);
  EXPECT_GT(dialog->ticks, 0);
  EXPECT_FALSE(dialog->HasTimer(96)) << "the run timer stops with the run";
  EXPECT_TRUE(timerAfterSecondRequest) << "the request inside the run leaves the run's timer alone";
  // Exactly one pair also shows that the refused request neither locked nor unlocked the controls.
  EXPECT_EQ(dialog->enables, (std::vector<int>{0, 1})) << "locked once for the run, unlocked after it";
  delete dialog;
}

// The rate a dialog shows against: the active view's file, else the play buffer (or the record
// buffer), else 44100 Hz stereo.
TEST_F(DescriptorDialogTest, DialogsTakeTheRateOfTheViewElseThePlayBufferElse44100) {
  // The getters read plain members, so the test can make a buffer appear after the transport is
  // already installed.
  struct Transport : FakeDriverTransport {
    CWaveBuffer* GetPlayBuffer() const override { return play; }
    CWaveBuffer* GetRecordBuffer() const override { return record; }
    CWaveBuffer* play = nullptr;
    CWaveBuffer* record = nullptr;
  } transport;
  ITransport* previousTransport = TransportInstance();
  TransportInstance() = nullptr;
  EXPECT_EQ(FilterDialogAudioFormat().sampleRate, 44100);
  EXPECT_EQ(FilterDialogAudioFormat().channels, 2);

  TransportInstance() = &transport;
  // The three files have different rates (22050, 96000 and 48000), none of them the 44100 default,
  // so the rate returned shows which source was used.
  WriteWav(m_temp / "play.wav", WavSpec{1, 22050}, std::vector<int32_t>(100, 0));
  WriteWav(m_temp / "record.wav", WavSpec{2, 96000}, std::vector<int32_t>(100, 0));
  WriteWav(m_temp / "view.wav", WavSpec{2, 48000}, std::vector<int32_t>(100, 0));
  CWaveBuffer play{4096, 4096}, record{4096, 4096};
  ASSERT_EQ(play.Open((m_temp / "play.wav").string(), true), 0);
  ASSERT_EQ(record.Open((m_temp / "record.wav").string(), true), 0);
  EXPECT_EQ(FilterDialogAudioFormat().sampleRate, 44100) << "no play buffer yet";
  transport.play = &play;
  transport.record = &record;
  EXPECT_EQ(FilterDialogAudioFormat().sampleRate, 22050);
  EXPECT_EQ(FilterDialogAudioFormat().channels, 1);
  // With true the record buffer is used, although a play buffer is present too.
  EXPECT_EQ(FilterDialogAudioFormat(true).sampleRate, 96000);

  FakeDriverDocument document;
  FakeDriverView view;
  FakeDriverShell shell;
  // The view and document point at each other and the shell at the view, which makes this the
  // active view with a file.
  view.document = &document;
  document.view = &view;
  shell.view = &view;
  IDriverShell* previousShell = SetDriverShell(&shell);
  ASSERT_EQ(document.Open((m_temp / "view.wav").string()), 0);
  // The play buffer is still set at 22050, so 48000 shows that the view comes first.
  EXPECT_EQ(FilterDialogAudioFormat().sampleRate, 48000);
  EXPECT_EQ(FilterDialogAudioFormat().channels, 2);
  // Shell and transport are both locals, so the previous ones go back before these are destroyed.
  SetDriverShell(previousShell);
  TransportInstance() = previousTransport;
}

}  // namespace
}  // namespace vxtest
