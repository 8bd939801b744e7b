#include "ui/FancyDialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "UiTestSupport.h"
#include "settings/VxGlobals.h"
#include "ui/QtPlatform.h"
#include "ui/SliderCtrl.h"

namespace {

using namespace ui;

class SkinnedDialog : public CFancyDialog {
 public:
  explicit SkinnedDialog(bool withOk = true) : CFancyDialog(4321) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddStatic(10, "Level"));
    layout->addWidget(AddEdit(11));
    layout->addWidget(AddCheckBox(12, "Loop"));
    layout->addWidget(AddSlider(13, Qt::Horizontal));
    if (withOk) layout->addWidget(AddButton(1, "OK"));
  }
};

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

TEST_F(FancyDialogTest, SkinPaintsStaticsAndButtonsButNotEdits) {
  GetGlobals().DefaultColors = 0;
  GetGlobals().SkinBackColor = settings::Rgb(200, 222, 247);
  SkinnedDialog dlg;
  // A later change of the settings does not reach a dialog already built.
  GetGlobals().SkinBackColor = settings::Rgb(1, 2, 3);
  ASSERT_TRUE(dlg.Create());
  EXPECT_TRUE(dlg.SkinApplied());
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(200, 222, 247));
  for (unsigned id : {10u, 12u, 13u}) {
    QWidget* w = dlg.GetDlgItem(id);
    EXPECT_TRUE(w->autoFillBackground()) << id;
    EXPECT_EQ(w->palette().brush(QPalette::Window).style(), Qt::TexturePattern) << id;
  }
  QWidget* edit = dlg.GetDlgItem(11);
  EXPECT_FALSE(edit->autoFillBackground());
  EXPECT_NE(edit->palette().brush(QPalette::Window).style(), Qt::TexturePattern);
}

TEST_F(FancyDialogTest, NoImageMeansNoControlColouring) {
  GetGlobals().DefaultColors = 0;
  GetGlobals().SkinImageId = 0;
  SkinnedDialog dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(200, 222, 247));  // background still set
  EXPECT_FALSE(dlg.GetDlgItem(10)->autoFillBackground());
}

TEST_F(FancyDialogTest, ButtonThemingNeedsAnOkOrCancelControlAndThenStaysOn) {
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
  SetMainWindow(nullptr);
}

}  // namespace
