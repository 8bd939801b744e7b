/*
 * Checks what a skinned dialog shows and does: background, controls, button theming, F1 help and
 * opening position. The colour and button settings live in one global object, so a test that
 * depends on them sets them before it builds a SkinnedDialog, then calls Create and inspects the
 * result. Theming, the help command and the main window are process-wide too, and have to be put
 * back or they would carry over into the next test.
 */
#include "ui/FancyDialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <set>

#include "UiTestSupport.h"
#include "settings/VxGlobals.h"
#include "ui/QtPlatform.h"
#include "ui/SkinArt.h"
#include "ui/SliderCtrl.h"

namespace {

using namespace ui;

// The fixed ids let the tests fetch controls through GetDlgItem, and 4321 is the id the help test
// expects back. Without the OK button no control has id 1, which button theming looks for.
class SkinnedDialog : public CFancyDialog {
 public:
  explicit SkinnedDialog(bool withOk = true) : CFancyDialog(4321) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddStatic(10, "Level"));
    layout->addWidget(AddEdit(11));
    layout->addWidget(AddCheckBox(12, "Loop"));
    layout->addWidget(AddSlider(13, Qt::Horizontal));
    layout->addWidget(AddRadioButton(14, "Mono", true));
    layout->addWidget(AddGroupBox(15, "Channels"));
    if (withOk) layout->addWidget(AddButton(1, "OK"));
  }
};

// Copies the whole settings object before a test and writes it back afterwards, so a test may
// change any field. Theming is switched off at both ends because a dialog can turn it on for the
// whole process and it then stays on.
class FancyDialogTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    saved = GetGlobals();
    EnableWindowsTheming(false);
  }
  void TearDown() override {
    GetGlobals() = saved;
    EnableWindowsTheming(false);
    // The help test installs a lambda that refers to its own local variables, which no longer
    // exist here, so the hook must not stay behind.
    SetHelpCommand(nullptr);
    UiTest::TearDown();
  }
  CVxGlobals saved;
};

TEST_F(FancyDialogTest, PlainColoursLeaveTheDialogAlone) {
  GetGlobals().DefaultColors = 1;
  SkinnedDialog dlg;
  const QColor before = dlg.palette().color(QPalette::Window);
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.BackgroundBrush().style(), Qt::NoBrush);
  EXPECT_FALSE(dlg.SkinApplied());
  EXPECT_EQ(dlg.palette().color(QPalette::Window), before);
  EXPECT_FALSE(dlg.GetDlgItem(10)->autoFillBackground());
}

// What the user sees: the pixels of the rendered dialog, not the palette entries behind them.
TEST_F(FancyDialogTest, SkinShowsThroughStaticsButtonsAndSlidersButNotEdits) {
  GetGlobals().DefaultColors = 0;
  GetGlobals().SkinBackColor = settings::Rgb(200, 222, 247);
  SkinnedDialog dlg;
  // A later change of the settings does not reach a dialog already built.
  GetGlobals().SkinBackColor = settings::Rgb(1, 2, 3);
  ASSERT_TRUE(dlg.Create());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // The controls must be wide enough for their right-hand quarter to be free of text. Processing
  // events lets the layout follow the new size before the picture is taken.
  dlg.resize(360, dlg.height());
  QApplication::processEvents();
  ASSERT_TRUE(dlg.SkinApplied());
  const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage tile = LoadBitmapImage(GetGlobals().SkinBitmapId).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(tile.isNull());
  // Colours are compared as a set: a pixel passes if its colour occurs anywhere in the tile, so
  // the tile's offset under a control does not matter.
  std::set<QRgb> skin;
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x) skin.insert(tile.pixel(x, y));
  // The dialog's own background between the controls.
  EXPECT_EQ(QColor(shot.pixel(1, 1)), QColor(200, 222, 247));
  // The blank top right-hand part of each control (no text, indicator or groove) shows the skin
  // tile only.
  for (unsigned id : {10u, 12u, 13u, 14u, 15u}) {
    const QWidget* w = dlg.GetDlgItem(id);
    // For a control 200 pixels wide the sample starts at x = 150, is 48 pixels wide and covers the
    // top 3 rows.
    const QRect r(w->mapTo(&dlg, QPoint(w->width() * 3 / 4, 0)), QSize(w->width() / 4 - 2, 3));
    int foreign = 0;
    QRgb sample = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (!skin.count(shot.pixel(x, y))) {
          ++foreign;
          sample = shot.pixel(x, y);
        }
    EXPECT_EQ(foreign, 0) << "control " << id << " paints " << qRed(sample) << "," << qGreen(sample) << ","
                          << qBlue(sample) << " over the skin";
  }
  // The edit box keeps its own opaque background.
  const QWidget* edit = dlg.GetDlgItem(11);
  const QPoint inside = edit->mapTo(&dlg, QPoint(edit->width() / 2, edit->height() / 2));
  EXPECT_EQ(shot.pixel(inside), edit->palette().color(QPalette::Base).rgb());
}

TEST_F(FancyDialogTest, NoImageMeansNoControlColouring) {
  GetGlobals().DefaultColors = 0;
  // With no image the dialog still gets its background colour, but its controls are not filled.
  // SkinBackColor is not set here, so the expected colour relies on the value the globals already
  // hold.
  GetGlobals().SkinImageId = 0;
  SkinnedDialog dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(200, 222, 247));  // background still set
  EXPECT_FALSE(dlg.GetDlgItem(10)->autoFillBackground());
}

TEST_F(FancyDialogTest, ButtonThemingNeedsAnOkOrCancelControlAndThenStaysOn) {
  // The order matters: the dialog without OK has to come first, while theming is still off,
  // because the second dialog turns it on for good.
  GetGlobals().DefaultButtons = 1;
  {
    SkinnedDialog without(false);
    without.Create();
    EXPECT_FALSE(IsWindowsThemingEnabled());
  }
  {
    SkinnedDialog with(true);
    with.Create();
    EXPECT_TRUE(IsWindowsThemingEnabled());
  }
  GetGlobals().DefaultButtons = 0;
  SkinnedDialog later(true);
  later.Create();
  EXPECT_TRUE(IsWindowsThemingEnabled());
}

class KeyRecorder : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST_F(FancyDialogTest, HelpKeyOpensTheDialogsTopicAndGoesNoFurther) {
  std::vector<std::pair<unsigned, unsigned>> calls;
  SetHelpCommand([&](unsigned id, unsigned cmd) { calls.emplace_back(id, cmd); });
  KeyRecorder owner;
  SkinnedDialog dlg;
  // The Qt::Dialog flag keeps the dialog a window of its own; setParent without flags would turn
  // it into a child widget inside the owner.
  dlg.setParent(&owner, Qt::Dialog);
  ASSERT_TRUE(dlg.Create());
  QTest::keyClick(dlg.GetDlgItem(11), Qt::Key_F1);
  QTest::keyClick(&dlg, Qt::Key_F1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(4321u, 0u));
  EXPECT_EQ(owner.keys, 0);
}

TEST_F(FancyDialogTest, OpensCentredOverTheMainWindow) {
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  main.show();
  SetMainWindow(&main);
  SkinnedDialog dlg;
  ASSERT_TRUE(dlg.Create());
  const QPoint centre = dlg.frameGeometry().center();
  EXPECT_NEAR(centre.x(), main.frameGeometry().center().x(), 2);
  EXPECT_NEAR(centre.y(), main.frameGeometry().center().y(), 2);
  // The main window is a local variable, so its pointer is cleared before it goes out of scope.
  SetMainWindow(nullptr);
}

}  // namespace
