// Pictures of the kit for review: a skinned parameter dialog and the progress dialogs. Runs only
// when VX_SCREENSHOT_DIR names a folder (tests/ui/screenshots.sh sets it under Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "UiTestSupport.h"
#include "platform/Globals.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "support/TestWav.h"
#include "ui/DirDialog.h"
#include "ui/EnvelopeCurve.h"
#include "ui/FancyDialog.h"
#include "ui/NumEdit.h"
#include "ui/ProgressDlg.h"
#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"
#include "ui/SliderCtrl.h"
#include "ui/SmallControls.h"

namespace {

using namespace ui;

// A parameter dialog the way the program's own dialogs are built on the kit.
class SampleDialog : public CFancyDialog {
 public:
  // Builds the controls and their layout; OnInitDialog later finds them again by id to give them
  // ranges and values.
  SampleDialog() : CFancyDialog(4500) {
    setWindowTitle("Fade In / Fade Out");
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    QGroupBox* levels = AddGroupBox(IDC_STATIC, "Levels");
    auto* grid = new QGridLayout(levels);
    const char* names[] = {"Start (dB)", "End (dB)", "Knee"};
    // Each column holds a caption, a slider and an edit. Slider 2000 + i and edit 2100 + i belong
    // together, and OnInitDialog relies on that pairing.
    for (int i = 0; i < 3; ++i) {
      grid->addWidget(AddStatic(IDC_STATIC, names[i]), 0, i, Qt::AlignHCenter);
      CSliderCtrl* slider = AddSlider(2000 + i, Qt::Vertical);
      slider->setMinimumHeight(150);
      grid->addWidget(slider, 1, i, Qt::AlignHCenter);
      CNumEdit* edit = AddNumEdit(2100 + i);
      edit->setFixedWidth(64);
      grid->addWidget(edit, 2, i, Qt::AlignHCenter);
    }
    left->addWidget(levels);
    QGroupBox* slope = AddGroupBox(IDC_STATIC, "Slope");
    auto* slopeLayout = new QVBoxLayout(slope);
    // The three ids are consecutive because CheckRadioButton takes the group as a first and last
    // id.
    slopeLayout->addWidget(AddRadioButton(2201, "Linear", true));
    slopeLayout->addWidget(AddRadioButton(2202, "Exponential"));
    slopeLayout->addWidget(AddRadioButton(2203, "Curve"));
    left->addWidget(slope);
    layout->addLayout(left);

    auto* right = new QVBoxLayout;
    m_curve = new CEnvelopeCurveWidget(this);
    m_curve->setMinimumSize(500, 230);
    right->addWidget(m_curve, 1);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(AddStatic(IDC_STATIC, "Preset"));
    QComboBox* presets = AddComboBox(1300);
    presets->addItems({"Default", "Slow fade", "Gentle swell"});
    presetRow->addWidget(presets, 1);
    presetRow->addWidget(AddButton(1834, "Save"));
    presetRow->addWidget(AddButton(1301, "Delete"));
    right->addLayout(presetRow);
    auto* checks = new QHBoxLayout;
    checks->addWidget(AddCheckBox(1278, "Bypass"));
    checks->addWidget(AddCheckBox(2301, "Loop preview"));
    // The LED is not made by one of the Add helpers, so it is registered by hand to get its id.
    // State 0 is the lit one.
    m_led = new CLed(this);
    m_led->m_nColor = kLedGreen;
    m_led->m_nState = 0;
    RegisterControl(2302, m_led);
    checks->addStretch();
    checks->addWidget(AddStatic(IDC_STATIC, "Clip"));
    checks->addWidget(m_led);
    right->addLayout(checks);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AddButton(1219, "Preview"));
    buttons->addWidget(AddButton(1, "OK"));
    buttons->addWidget(AddButton(2, "Cancel"));
    right->addLayout(buttons);
    layout->addLayout(right, 1);
  }

 protected:
  // The base class is initialised first, then each edit is tied to its slider. The controls
  // already exist, since the constructor made them.
  bool OnInitDialog() override {
    CFancyDialog::OnInitDialog();
    const int initial[3] = {-200, 0, 50};
    for (int i = 0; i < 3; ++i) {
      auto* edit = GetDlgItemAs<CNumEdit>(2100 + i);
      edit->BindSlider(GetDlgItemAs<CSliderCtrl>(2000 + i), false, 120, -1000, initial[i], 10);
      GetDlgItemAs<CSliderCtrl>(2000 + i)->SetColors(SkinBackColor, SkinBackColor);
    }
    // The first slider shows only -300 to 0, a part of the range it was bound with; its initial
    // value of -200 lies inside.
    GetDlgItemAs<CNumEdit>(2100)->ShowSliderRange(-300, 0);
    // Moves the check from Linear, set in the constructor, to Curve, to match the Bezier style
    // below.
    CheckRadioButton(2201, 2203, 2203);
    m_curve->resize(500, 230);
    // Four points, x from 0 to 1000 and y from -10000 to 2000 in hundredths of a dB. Points are
    // numbered from 1, so the curve runs through -100, -15, +8 and 0 dB.
    m_curve->CreateCurve(4, 0, 1000, -10000, 2000, CEnvelopeCurve::kBezier);
    CEnvelopeCurve& c = m_curve->Curve();
    c.SetPoint(1, 0, -10000);
    c.SetPoint(2, 350, -1500);
    c.SetPoint(3, 600, 800);
    c.SetPoint(4, 1000, 0);
    return true;
  }

 public:
  // Public so that a test can change the curve after the dialog is created.
  CEnvelopeCurveWidget* m_curve = nullptr;

 private:
  CLed* m_led = nullptr;
};

class Screenshots : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR");
    // GTEST_SKIP returns from SetUp, and the test body is then not run.
    if (dir.isEmpty()) GTEST_SKIP() << "VX_SCREENSHOT_DIR is not set";
    m_dir = QString::fromLocal8Bit(dir);
    saved = GetGlobals();
    // QStyleFactory::create returns null for a style it does not have, and the current style then
    // stays. setStyle applies to the whole application and takes ownership of the object.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  }
  void TearDown() override {
    GetGlobals() = saved;
    UiTest::TearDown();
  }
  // Waits until the window is on screen, gives it another 100 ms to paint, then grabs the widget
  // itself, so the picture has no window frame. A failed ASSERT here returns from Save only; the
  // calling test goes on.
  void Save(QWidget* w, const QString& name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(100);
    ASSERT_TRUE(w->grab().save(m_dir + "/" + name)) << name.toStdString();
  }
  QString m_dir;
  CVxGlobals saved;
};

TEST_F(Screenshots, SkinnedDialog) {
  // The colour setting is chosen before each dialog is built: 0 gives the skinned picture, 1 the
  // plain one.
  GetGlobals().DefaultColors = 0;
  SampleDialog dlg;
  ASSERT_TRUE(dlg.Create());
  Save(&dlg, "skinned-dialog.png");
  GetGlobals().DefaultColors = 1;
  SampleDialog plain;
  ASSERT_TRUE(plain.Create());
  Save(&plain, "plain-dialog.png");
}

// The skinned dialog after a user's clicks and wheel turns: an exponential fade from -100 dB to
// 0 dB, the start level raised by three wheel notches and two check boxes ticked.
TEST_F(Screenshots, SkinnedDialogInUse) {
  GetGlobals().DefaultColors = 0;
  SampleDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // Clicks 6 pixels from the left edge, where the indicator of a radio button or check box sits;
  // the middle of a stretched control may lie outside its clickable part.
  auto clickLeft = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); };
  clickLeft(dlg.GetDlgItem(2202));
  clickLeft(dlg.GetDlgItem(1278));
  clickLeft(dlg.GetDlgItem(2301));
  CEnvelopeCurve& c = dlg.m_curve->Curve();
  // SampleDialog does not connect its radio buttons to the curve, so the test sets the style and
  // end points itself. Points 2 and 3 keep their values from OnInitDialog.
  c.m_nStyle = CEnvelopeCurve::kExponential;
  c.SetPoint(1, 0, -10000);
  c.SetPoint(4, 1000, 0);
  dlg.m_curve->update();
  QWidget* slider = dlg.GetDlgItem(2000);
  for (int notch = 0; notch < 3; ++notch) {
    QTest::qWait(60);
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    // An angle delta of 120 is one wheel notch. Each notch raises the value by 1, so three take
    // -200 to -197.
    QWheelEvent e(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &e);
  }
  EXPECT_EQ(dlg.GetDlgItemAs<CNumEdit>(2100)->GetValue(), -197);
  Save(&dlg, "skinned-dialog-in-use.png");
}

// The open dialog with a sound file clicked, and the folder picker after Enter on a folder.
TEST_F(Screenshots, FileDialogs) {
  vxtest::TempDir folder;
  std::filesystem::create_directories(folder / "Interviews");
  std::filesystem::create_directories(folder / "Interviews" / "1987");
  std::filesystem::create_directories(folder / "Music");
  vxtest::WavSpec spec;
  spec.channels = 2;
  spec.bitsPerSample = 24;
  spec.sampleRate = 48000;
  // Two channels of 48000 frames a second for 3 seconds, all zero: a silent file that still has a
  // length and a size to show.
  vxtest::WriteWav(folder / "Interview side A.wav", spec, std::vector<int32_t>(2 * 48000 * 3));
  // The fixture starts with the Qt services uninstalled; the details panel needs them to read the
  // file.
  InstallQtPlatform();
  {
    COpenWaveDialog open("wav", (folder / "Interview side A.wav").string(), 0, "Wave Files (*.wav)|*.wav||");
    open.resize(820, 420);
    open.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&open));
    // Called directly in place of a click in the file list.
    open.OnFileNameChange(QString::fromStdString((folder / "Interview side A.wav").string()));
    Save(&open, "open-wave-details.png");
  }
  {
    CDirDialog pick(folder.path().string());
    ASSERT_TRUE(pick.Create());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pick));
    auto* list = pick.GetDlgItemAs<QListWidget>(1121);
    // value(0) yields null when nothing matches, so a missing folder fails the assertion below
    // instead of crashing.
    QListWidgetItem* item = list->findItems("Interviews", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    // Enter on a selected folder must open it and leave the picker on screen, not accept the
    // dialog.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(pick.isVisible());
    Save(&pick, "folder-picker-after-enter.png");
  }
  UninstallQtPlatform();
}

TEST_F(Screenshots, ProgressDialogs) {
  // Allocated with new because this dialog deletes itself; run is not used again after
  // DestroyWindow.
  auto* run = new CProgressDlg;
  run->SetRun(2, 16, 52920000);
  ASSERT_TRUE(run->Create());
  g_ProcessStart = 0;
  g_ProcessEnd = 52920000;
  g_ProcessPos = 22000000;
  // The message is sent by hand so that the picture shows the position just set, about 41.6
  // percent, without waiting for the timer.
  run->SendMessage(platform::WM_TIMER, IDT_PROGRESS_REFRESH);
  Save(run, "progress-filter.png");
  run->DestroyWindow();

  CProgress2Dlg general;
  ASSERT_TRUE(general.Create());
  general.SetRange(0, 1000);
  general.SetPos(640);
  // The message comes last because SetMessage also refreshes the percent text, here to 64%.
  general.SetMessage("Converting \"Interview 1987.mp3\" to a wave file...");
  Save(&general, "progress-general.png");

  CProgress3Dlg search;
  ASSERT_TRUE(search.Create());
  search.SetFolder("/home/user/Music/Archive/1987");
  search.SetItem("Interview side A.flac");
  Save(&search, "progress-library.png");
  // The g_Process values written above are process-wide and would otherwise still be set after
  // this test.
  platform::ResetRunState();
}

}  // namespace
