// The Brick Wall, Whisper Enhancer, Spectral Inverse, File Conversion and Remove Silence dialogs
// round-trip their parameters; the Brick Wall's type buttons, the Whisper Enhancer's level bar and
// OK, the File Conversion dialog's mode table and control rules, its runs against sox's remix, and
// Find and Mark silence on a document.
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>

#include <array>
#include <cmath>
#include <cstring>

#include "DialogTestSupport.h"
#include "document/DocumentTestUtil.h"
#include "filters/dialogs/FileConversionDialog.h"
#include "filters/dialogs/ForensicDialogs.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/effects/FileConversionFilter.h"
#include "filters/effects/SilenceFilters.h"
#include "platform/Profile.h"
#include "support/FakeFilterRun.h"
#include "support/SpyFilter.h"
#include "support/TestWav.h"
#include "ui/NumEdit.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"

namespace vxtest {
namespace {

using Params = std::array<int, 11>;

// Opens the dialogs by type number or directly, works their child controls, and checks what comes
// out in three places: the filter's parameter array, the state of the controls, and the calls a
// fake run records. SetUp puts spy filters behind the type numbers before the dialogs are
// registered, so most tests see only what a dialog hands over, while the sox comparison swaps in
// the real conversion filter. An opened dialog lives in a global holder slot until TearDown
// deletes it; the type 74 dialog is owned by the fixture instead. Parameters travel as an array of
// eleven ints, so a whole set can be compared at once.
class ForensicDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    RegisterFilterMaker(0, MakeFilter<CSpyFilter<0>>);
    RegisterFilterMaker(31, MakeFilter<CSpyFilter<31>>);
    RegisterFilterMaker(71, MakeFilter<CSpyFilter<71>>);
    RegisterFilterMaker(72, MakeFilter<CSpyFilter<72>>);
    RegisterFilterMaker(74, MakeFilter<CSpyFilter<74>>);
    RegisterForensicFilterDialogs();
  }
  void TearDown() override {
    // Type 74 is not in this list because its dialog is never opened through a holder; it hangs on
    // m_spectral and is deleted below. A test usually opens only some of the types, so an empty
    // slot is normal here.
    for (int type : {0, 31, 71, 72}) {
      if (CFilterDialogLink** holder = FilterDialogHolder(type); holder && *holder) delete *holder;
      UnregisterFilterDialog(type);
    }
    delete m_spectral;
    Settle();
    DialogTest::TearDown();
  }
  // Opens the dialog and reads it back from its holder slot. The cast gives null when the slot
  // holds another class, so callers assert on the result before using it.
  template <class D>
  D* OpenType(int type) {
    // A fatal ASSERT does not compile in a function that returns a value, so a failed open is only
    // recorded here.
    EXPECT_EQ(OpenFilterDialogOfType(type), 1);
    return dynamic_cast<D*>(*FilterDialogHolder(type));
  }
  static void SetParams(CVxFilter* filter, const Params& p) {
    filter->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  }
  // Copies the filter's array into a value, so later changes to the filter do not alter a result
  // already taken.
  static Params ParamsOf(const CVxFilter* filter) { return std::to_array(filter->m_nParam); }
  // Clicks 7 pixels from the left edge at mid-height, where the indicator of a radio button or
  // check box sits; the middle of a wide control with a short label can lie outside the area that
  // reacts. A null button ends only this helper, not the calling test.
  static void Click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
  }

  // Owned by the fixture; stays null in tests that do not create it, which the delete in TearDown
  // allows.
  CSpectralInverseDlg* m_spectral = nullptr;
};

// Sends each preset from the filter into the controls and back, so a value lost, rounded or
// clamped on either way shows as a difference.
TEST_F(ForensicDialogTest, EveryDialogRoundTripsItsParameters) {
  m_spectral = new CSpectralInverseDlg;
  m_spectral->Create(nullptr);
  struct Case {
    int type;
    CFilterDialog* dialog;
    // A preset names only its leading values and the rest become zero: {3, 20000, 32, 0} is
    // compared as eleven numbers ending in seven more zeros.
    std::vector<Params> presets;
  } cases[] = {
      {0,
       OpenType<CFileConv>(0),
       {{-960, 100, -2000, 2, 1, 0}, {100, -960, 2000, 11, 0, 1}, {-60, -60, 0, 7, 0, 0}, {0, 0, 150, 9, 1, 1},
        {-120, 30, -1, 0, 0, 0}}},
      {31, OpenType<CForensicFilter>(31), {{3, 20000, 32, 0}, {20000, 3, 4095, 3}, {1000, 2500, 512, 2}, {99, 101, 64, 1}}},
      {71,
       OpenType<CForensicClipperDlg>(71),
       {{-600, 50, -400, 1, 10}, {0, 500, 200, 1, 1000}, {-300, 200, 0, 1, 500}}},
      {72,
       OpenType<CRemoveSilence>(72),
       {{-1000, 10, 0, 0, 0}, {0, 300, 0, 1, 999900}, {-600, 20, 0, 1, 29}, {-1, 11, 0, 0, 57}}},
      {74, m_spectral, {{0, 10, 500, -400}, {1, 3000, 10000, 200}, {1, 100, 3000, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    ASSERT_NE(c.dialog, nullptr);
    ASSERT_NE(c.dialog->Filter(), nullptr);
    for (const Params& preset : c.presets) {
      SetParams(c.dialog->Filter(), preset);
      c.dialog->FilterToDialog();
      // Overwrites the filter with -7 in all eleven slots, so DialogToFilter has to write every
      // one. Without this a slot the dialog forgot would still hold the preset's value and pass.
      SetParams(c.dialog->Filter(), {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7});
      c.dialog->DialogToFilter();
      EXPECT_EQ(ParamsOf(c.dialog->Filter()), preset);
    }
  }
}

TEST_F(ForensicDialogTest, BrickWallTypeButtonsShowUpperFrequencyOnlyForBands) {
  auto* dialog = OpenType<CForensicFilter>(31);
  ASSERT_NE(dialog, nullptr);
  SetParams(dialog->Filter(), {1000, 5000, 128, 0});
  dialog->FilterToDialog();
  ui::CNumEdit* frequency = dialog->NumEdit(CForensicFilter::kFreqEdit);
  // isHidden reports the control's own hidden flag, so the result does not depend on whether the
  // dialog itself is on the screen.
  EXPECT_TRUE(dialog->GetDlgItem(CForensicFilter::kUpperEdit)->isHidden());
  EXPECT_TRUE(dialog->GetDlgItem(CForensicFilter::kUpperSlider)->isHidden());
  EXPECT_TRUE(dialog->GetDlgItem(CForensicFilter::kUpperLabel)->isHidden());
  // Gives the highlighted part of an edit's slider as a pair of raw positions, which lets two
  // sliders be compared without converting back to a frequency.
  auto range = [](ui::CNumEdit* edit) {
    const ui::CSliderCtrl* s = dynamic_cast<ui::CSliderCtrl*>(edit->BoundControl());
    return std::pair{s->SelectionStart(), s->SelectionEnd()};
  };
  ui::CNumEdit probe;  // positions of the same logarithmic binding
  ui::CSliderCtrl probeSlider(Qt::Vertical);
  // The expected positions come from a second edit and slider rather than from fixed numbers. The
  // comparisons below hold only while these limits agree with the dialog's own binding.
  probe.BindSlider(&probeSlider, true, 20000, 3, 100, 1);
  probe.ShowSliderRange(1000, 20000);
  EXPECT_EQ(range(frequency), range(&probe)) << "Lowpass highlights 1000..20000";
  struct Step {
    unsigned button;
    int type;
    bool upper;
  } steps[] = {{CForensicFilter::kBandstop, 3, true},
               {CForensicFilter::kHighpass, 1, false},
               {CForensicFilter::kBandpass, 2, true}};
  // Starting from Lowpass with the upper controls hidden, the order gives shown, hidden, shown, so
  // each click has to change what the one before it left.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.type);
    Click(dialog->GetDlgItem(s.button));
    EXPECT_EQ(dialog->Filter()->m_nParam[3], s.type) << "the type reaches the filter at once";
    EXPECT_EQ(dialog->GetDlgItem(CForensicFilter::kUpperEdit)->isHidden(), !s.upper);
    // All three types must move the lower highlight to 20..500, away from the 1000..20000 of
    // Lowpass.
    probe.ShowSliderRange(20, 500);
    EXPECT_EQ(range(frequency), range(&probe));
    if (s.upper) {
      probe.ShowSliderRange(2500, 20000);
      EXPECT_EQ(range(dialog->NumEdit(CForensicFilter::kUpperEdit)), range(&probe));
    }
  }
  // A typed frequency below the minimum becomes the minimum when the edit loses the focus.
  frequency->setFocus();
  frequency->setText("1");
  // Moving the focus to another edit is what triggers the correction; 1 lies under the lower limit
  // of 3.
  dialog->NumEdit(1603)->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(frequency->GetValue(), 3);
}

TEST_F(ForensicDialogTest, WhisperEnhancerDrawsItsLevelAndOkRunsWithoutClosing) {
  auto* dialog = OpenType<CForensicClipperDlg>(71);
  ASSERT_NE(dialog, nullptr);
  CEnhanceLevelBar* bar = dialog->LevelBar();
  const int inner = bar->height() - 6;  // inside a 3-pixel black border
  // Keeps the bar tall enough that full, three quarters and empty give clearly different heights.
  ASSERT_GT(inner, 20);
  FilterLevelRecord report;
  report.level[0] = 0.0;
  // Reports are handed straight to the dialog, so the drawing is tested without a run.
  dialog->OnFilterLevels(report);
  EXPECT_EQ(bar->BarRect().height(), inner) << "full at 0";
  // QRect::bottom is the last row inside the rectangle. With a height of 106 the border takes rows
  // 0..2 and 103..105, the bar fills 3..102, and 102 is 106 - 4.
  EXPECT_EQ(bar->BarRect().bottom(), bar->height() - 4);
  report.level[0] = 0.25;
  dialog->OnFilterLevels(report);
  // The bar shrinks as the level grows, by inner * (1 - level), cut to whole pixels: an inner
  // height of 101 gives 75.75 and so 75.
  EXPECT_EQ(bar->BarRect().height(), static_cast<int>(inner * 0.75));
  report.level[0] = 1.0;
  dialog->OnFilterLevels(report);
  EXPECT_EQ(bar->BarRect().height(), 0) << "empty at 1";
  // The LED states are inverted: 1 is dark and 0 is lit. No clipping has been reported up to here,
  // even though the level stands at 1.
  EXPECT_EQ(dialog->ClipLed()->m_nState, 1);
  report.clipped = 1;
  dialog->OnFilterLevels(report);
  EXPECT_EQ(dialog->ClipLed()->m_nState, 0) << "a clipped block lights the LED";

  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(4000, 1000));
  FakeFilterRun run(files / "in.wav", files / "out.wav");
  auto* ok = dialog->GetDlgItemAs<QPushButton>(platform::IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "OK");
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].type, 71);
  EXPECT_TRUE(dialog->IsWindowAlive()) << "OK runs and leaves the dialog open";
  // The same 1 that every type 71 preset in the round-trip test carries in this slot.
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 1);
  Click(dialog->GetDlgItem(CForensicClipperDlg::kKeepResidue));
  EXPECT_EQ(dynamic_cast<CSpyFilterBase*>(dialog->Filter())->keepResidueCalls.back(), 1);
}

TEST_F(ForensicDialogTest, FileConversionModesAndTheirControlRules) {
  auto* dialog = OpenType<CFileConv>(0);
  ASSERT_NE(dialog, nullptr);
  ui::CNumEdit* left = dialog->Edit(CFileConv::kLeftEdit);
  ui::CNumEdit* right = dialog->Edit(CFileConv::kRightEdit);
  // One row for each radio button: the code expected in parameter 3, the value both amplitude
  // edits must take, and which side keeps its edit and slider.
  struct Mode {
    unsigned button;
    int code;
    int amplitude;
    bool leftShown, rightShown;
  } modes[] = {{1142, 2, -60, true, true},  {1143, 4, 0, true, false},  {1144, 5, 0, false, true},
               {1146, 6, 0, true, true},    {1148, 3, 0, true, true},   {1149, 9, 0, true, true},
               {1319, 8, 0, true, true},    {1399, 0, 0, true, true},   {1397, 1, 0, true, true},
               {1320, 10, 0, true, false},  {1321, 11, 0, false, true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.code);
    // -120 is in no row of the table, so the click itself must reset both edits. This includes the
    // side the mode hides: 1143 hides the right edit but must still set it to 0.
    left->SetValue(-120);
    right->SetValue(-120);
    Click(dialog->GetDlgItem(m.button));
    EXPECT_EQ(dialog->ModeCode(), m.code);
    EXPECT_EQ(dialog->Filter()->m_nParam[3], m.code);
    EXPECT_EQ(left->GetValue(), m.amplitude);
    EXPECT_EQ(right->GetValue(), m.amplitude);
    EXPECT_EQ(!left->isHidden(), m.leftShown);
    EXPECT_EQ(!dialog->Slider(CFileConv::kLeftSlider)->isHidden(), m.leftShown);
    EXPECT_EQ(!right->isHidden(), m.rightShown);
    EXPECT_EQ(!dialog->Slider(CFileConv::kRightSlider)->isHidden(), m.rightShown);
  }

  // A preset in mode 7 (writes nothing) shows no conversion and runs as it is.
  SetParams(dialog->Filter(), {-30, -40, 0, 7, 0, 0});
  dialog->FilterToDialog();
  // The table above covers the codes 0 to 11 except 7, so no radio button stands for this mode and
  // the index is -1.
  EXPECT_EQ(dialog->RadioIndex(), -1);
  for (unsigned id : CFileConv::kRadioIds) EXPECT_FALSE(dialog->IsDlgButtonChecked(id)) << id;
  EXPECT_EQ(left->GetValue(), -30);
  TempDir files;
  WriteWav(files / "in.wav", WavSpec{}, std::vector<int32_t>(4000, 1000));
  std::vector<bool> radiosDuringRun;
  FakeFilterRun run(files / "in.wav", files / "out.wav");
  // Called from inside RunFilter, the only moment when the locked state can be seen.
  run.onStart = [&] {
    for (unsigned id : CFileConv::kRadioIds) radiosDuringRun.push_back(dialog->GetDlgItem(id)->isEnabled());
  };
  dialog->RunFilter();
  ASSERT_EQ(run.Calls().size(), 1u);
  EXPECT_EQ(run.Calls()[0].channelMode, 7);
  // With no radio checked, the run must leave the mode alone rather than replace it with some
  // default.
  EXPECT_EQ(dialog->Filter()->m_nParam[3], 7);
  // Comparing with eleven entries also proves that the callback ran, since an empty list would not
  // match.
  EXPECT_EQ(radiosDuringRun, std::vector<bool>(11, false)) << "the radios are locked while it runs";
  EXPECT_TRUE(dialog->GetDlgItem(1142)->isEnabled());

  // Gang: dragging one amplitude slider moves the other edit; typing does not.
  Click(dialog->GetDlgItem(1148));
  Click(dialog->GetDlgItem(CFileConv::kGang));
  ui::CSliderCtrl* leftSlider = dialog->Slider(CFileConv::kLeftSlider);
  // Takes the position from the edit's own model, so the test does not need to know the slider's
  // scale.
  leftSlider->setSliderPosition(left->Model().PositionOf(-120));  // -12.0 dB
  QCoreApplication::processEvents();
  // Slider positions are whole numbers, so the value read back may be off by one tenth of a dB.
  EXPECT_NEAR(left->GetValue(), -120, 1);
  EXPECT_EQ(right->GetValue(), left->GetValue());
  EXPECT_EQ(dialog->Filter()->m_nParam[1], left->GetValue()) << "the ganged value reaches the filter";
  // Cancel keeps Gang for the next dialog.
  dialog->SendCommand(platform::IDCANCEL);
  // The default of 0 means that a 1 can only come from a stored value.
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "TrackFCGain", 0), 1);
}

// Reads the data bytes as 16-bit samples. The count is rounded down, so an odd last byte is
// dropped, and memcpy avoids reading through a misaligned pointer.
std::vector<int16_t> Samples16(const std::string& path) {
  const std::string bytes = doctest::DataBytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The same stereo input through the dialog's run and through sox's remix with the same gains.
TEST_F(ForensicDialogTest, FileConversionRunsMatchSoxRemix) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  // Replaces the spy that SetUp put behind type 0, since this test needs real output to compare.
  RegisterFilterMaker(0, MakeFilter<CFileConversionFilter>);
  TempDir files;
  std::vector<int32_t> stereo;
  for (int i = 0; i < 8000; ++i) {
    // The channels are interleaved, left first, and differ in amplitude, frequency and phase, so a
    // swapped, dropped or wrongly signed channel cannot pass unnoticed.
    stereo.push_back(static_cast<int32_t>(9000 * 256 * std::sin(i * 0.031)));
    stereo.push_back(static_cast<int32_t>(7000 * 256 * std::sin(i * 0.017 + 1)));
  }
  WavSpec spec;
  spec.channels = 2;
  spec.sampleRate = 8000;
  WriteWav(files / "in.wav", spec, stereo);
  auto* dialog = OpenType<CFileConv>(0);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    unsigned button;
    bool invertLeft;
    // In a remix argument each space-separated part makes one output channel and commas add inputs
    // together. The gain 0.501187 is 10^(-6.0/20), matching the -60 tenths of a dB that button
    // 1142 sets.
    const char* remix;
    int channels;
  } cases[] = {
      {1142, false, "1v0.501187,2v0.501187", 1},  // Mono (L+R) at -6.0 dB each
      {1146, false, "1,2v-1", 1},                 // Mono (L-R)
      {1149, false, "2 1", 2},                    // Stereo (Reverse)
      {1148, true, "1v-1 2", 2},                  // Stereo, left inverted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remix);
    Click(dialog->GetDlgItem(c.button));
    // One dialog serves all the cases, so the box is set on every pass, also to clear it.
    dialog->CheckDlgButton(CFileConv::kInvertLeft, c.invertLeft);
    FakeFilterRun run(files / "in.wav", files / "out.wav");
    dialog->RunFilter();
    ASSERT_EQ(run.Calls().size(), 1u);
    const std::string command = "sox " + (files / "in.wav").string() + " " + (files / "sox.wav").string() +
                                " remix " + c.remix + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<int16_t> ours = Samples16((files / "out.wav").string());
    const std::vector<int16_t> theirs = Samples16((files / "sox.wav").string());
    EXPECT_EQ(doctest::FormatOf((files / "out.wav").string()).nChannels, c.channels);
    ASSERT_EQ(ours.size(), theirs.size());
    // Checks the length against the 8000 input frames, so two equally short or empty outputs do
    // not count as a match.
    ASSERT_EQ(ours.size(), 8000u * static_cast<size_t>(c.channels));
    int worst = 0;
    // The samples are widened to int before the subtraction, so even 32767 - (-32768) does not
    // overflow.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    // Leaves room for two 16-bit steps of rounding difference between the two programs.
    EXPECT_LE(worst, 2);
  }
}

// Pictures of the six windows for review; only when VX_SCREENSHOT_DIR names a folder
// (tests/ui/screenshots.sh sets it under Xvfb).
class ForensicScreenshots : public ForensicDialogTest {};

TEST_F(ForensicScreenshots, SilenceForensicAndConversionWindows) {
  const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
  GetGlobals().DefaultColors = 0;
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  m_spectral = new CSpectralInverseDlg;
  m_spectral->Create(nullptr);
  CMarkSilence mark(nullptr, {});
  mark.Create(nullptr);
  auto* whisper = OpenType<CForensicClipperDlg>(71);
  ASSERT_NE(whisper, nullptr);
  FilterLevelRecord level;
  // Fills the bar to 65 percent, so the picture shows both its parts.
  level.level[0] = 0.35;
  whisper->OnFilterLevels(level);
  auto* brick = OpenType<CForensicFilter>(31);
  ASSERT_NE(brick, nullptr);
  // Type 2 is Bandpass, which brings the upper frequency controls into the picture.
  SetParams(brick->Filter(), {300, 3400, 512, 2});
  brick->FilterToDialog();
  // The remaining dialogs open while this array is built, so all six windows exist before the
  // first one is grabbed.
  const std::pair<QWidget*, const char*> windows[] = {
      {OpenType<CFileConv>(0), "file-conversion.png"}, {brick, "brick-wall.png"},
      {whisper, "whisper-enhancer.png"},               {m_spectral, "spectral-inverse.png"},
      {OpenType<CRemoveSilence>(72), "remove-silence.png"}, {&mark, "mark-silence.png"}};
  for (const auto& [window, file] : windows) {
    ASSERT_NE(window, nullptr) << file;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << file;
    QTest::qWait(100);
    // frameGeometry includes the title bar and borders, so the whole window has to fit a 1366x768
    // screen.
    EXPECT_LE(window->frameGeometry().width(), 1366) << file;
    EXPECT_LE(window->frameGeometry().height(), 768) << file;
    ASSERT_TRUE(window->grab().save(QString::fromLocal8Bit(dir) + "/" + file)) << file;
  }
}

}  // namespace
}  // namespace vxtest
