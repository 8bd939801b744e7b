/*
 * Checks where dialogs open, in two ways. Pure rectangle tests pass invented desktops and areas to
 * the placement functions, so their numbers do not depend on the machine. The window tests show
 * real dialogs on the primary screen and compare them with its available area, using relations and
 * fractions where the screen size is unknown. Stored positions travel through the profile section
 * "Echo": a test writes values there, and the position object reads them back or saves over them.
 */
#include "ui/DialogPosition.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <vector>

#include "UiTestSupport.h"
#include "platform/Profile.h"
#include "ui/DialogPlacement.h"
#include "ui/Dialog.h"

namespace {

using ui::CDialogPosition;
using ui::DesktopMetrics;

class DialogPositionTest : public vxtest::UiTest {
 protected:
  // A negative width or height is not written, so the size keys stay as they were; the save test
  // relies on this when it checks that no width was stored.
  void Store(int x, int y, int w = -1, int h = -1) {
    platform::WriteProfileInt("Echo", "LastXPos", x);
    platform::WriteProfileInt("Echo", "LastYPos", y);
    if (w >= 0) platform::WriteProfileInt("Echo", "LastWidth", w);
    if (h >= 0) platform::WriteProfileInt("Echo", "LastHeight", h);
  }
  CDialogPosition pos;
  const QRect current{0, 0, 300, 200};
  // One 1920 x 1080 monitor, or that monitor with a second one to its right.
  const DesktopMetrics single{0, 0, 1920, 1080, 1, 1920, 22};
  // The monitors meet at x = 1920, which is also the sixth value; the straddling cases below turn
  // on it.
  const DesktopMetrics dual{0, 0, 3840, 1080, 2, 1920, 22};
};

// Expected values follow from the 300 x 200 window. Unstored, it is centred: (1920 - 300) / 2 =
// 810 and (1080 - 200) / 2 = 440. Past an edge it is pulled in until it touches: 1920 - 300 =
// 1620, 1080 - 200 = 880. Above the desktop it goes to 2 * 22 + 5 = 49. On two monitors the
// window's centre decides: x = 1700 has its centre at 1850 and goes back to the first, x = 1800
// has it at 1950 and goes to 1922, two pixels into the second.
TEST_F(DialogPositionTest, PlacesFromStoredValues) {
  pos.m_Section = "Echo";
  // Must come before the first Store, while the section holds no position.
  EXPECT_EQ(pos.RestoredRect(single, current), QRect(810, 440, 300, 200)) << "first opening: centred";
  struct Case {
    const char* name;
    int x, y;
    DesktopMetrics desktop;
    QPoint expected;
  } cases[] = {
      {"inside", 100, 120, single, {100, 120}},
      {"left of the desktop", -500, 120, single, {0, 120}},
      {"monitor gone on the right", 2500, 120, single, {1620, 120}},
      {"below the desktop", 100, 1000, single, {100, 880}},
      {"above the desktop", 100, -40, single, {100, 49}},  // two caption buttons and five pixels
      {"straddles, centre on the primary", 1700, 100, dual, {1620, 100}},
      {"straddles, centre on the second", 1800, 100, dual, {1922, 100}},
      {"wholly on the second", 2000, 100, dual, {2000, 100}},
  };
  for (const auto& c : cases) {
    Store(c.x, c.y);
    EXPECT_EQ(pos.RestoredRect(c.desktop, current).topLeft(), c.expected) << c.name;
  }
  // A monitor to the left of the primary one (negative coordinates).
  const DesktopMetrics leftMonitor{-1920, 0, 3840, 1080, 2, 1920, 22};
  // The window spans -100 to 200 with its centre at 50, so it goes to the primary monitor, two
  // pixels in from the border at 0.
  Store(-100, 100);
  EXPECT_EQ(pos.RestoredRect(leftMonitor, current).left(), 2);
  // Here the centre is at -100, so it goes to the left monitor and ends two pixels before the
  // border: -2 - 300 = -302.
  Store(-250, 100);
  EXPECT_EQ(pos.RestoredRect(leftMonitor, current).left(), -302);
}

TEST_F(DialogPositionTest, SizeIsRestoredOnlyForSizableWindowsAndNotBelowTenPixels) {
  pos.m_Section = "Echo";
  Store(10, 10, 640, 480);
  // Without the sizable flag the stored 640 x 480 is ignored and the current size stays.
  EXPECT_EQ(pos.RestoredRect(single, current).size(), QSize(300, 200));
  pos.m_bSizable = true;
  EXPECT_EQ(pos.RestoredRect(single, current).size(), QSize(640, 480));
  // Width and height are judged separately: 9 is below the limit, so the current width of 300
  // stays, while the stored height of 480 is used.
  Store(10, 10, 9, 480);
  EXPECT_EQ(pos.RestoredRect(single, current).size(), QSize(300, 480));
  // A size beyond the desktop (a damaged profile) is held to the desktop.
  Store(10, 10, 2000000000, 50000);
  EXPECT_EQ(pos.RestoredRect(single, current), QRect(0, 0, 1920, 1080));
}

TEST_F(DialogPositionTest, RestoreMovesTheWindowAndSaveStoresItsPlace) {
  QDialog dlg;
  dlg.resize(300, 200);
  Store(120, 130);
  // Restore also gives the object its section, which the Save calls below use without naming it
  // again.
  pos.Restore(&dlg, "Echo");
  EXPECT_EQ(dlg.frameGeometry().topLeft(), QPoint(120, 130));
  EXPECT_EQ(platform::GetProfileInt("Echo", "LastState", 0), 1);

  // A hidden window stores nothing.
  dlg.move(400, 300);
  // The move to (400, 300) gives Save something different to write, so the old 120 proves that it
  // wrote nothing.
  pos.Save(&dlg);
  EXPECT_EQ(platform::GetProfileInt("Echo", "LastXPos", 0), 120);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  pos.Save(&dlg);
  // Compared with the frame's real place, not with (400, 300), since the window system may put a
  // shown window elsewhere.
  EXPECT_EQ(platform::GetProfileInt("Echo", "LastXPos", 0), dlg.frameGeometry().left());
  EXPECT_EQ(platform::GetProfileInt("Echo", "LastYPos", 0), dlg.frameGeometry().top());
  EXPECT_FALSE(platform::HasProfileValue("Echo", "LastWidth"));

  CDialogPosition none;
  dlg.move(5, 6);
  none.Restore(&dlg, "");
  EXPECT_EQ(dlg.pos(), QPoint(5, 6));
}

// When both edges cannot fit, the top and left ones win. Lining up the bottom edge instead would
// give 768 - 900 = -132 and put the caption out of reach.
TEST_F(DialogPositionTest, AWindowTallerThanTheDesktopKeepsItsCaptionOnIt) {
  pos.m_Section = "Echo";
  Store(100, 260);
  const DesktopMetrics small{0, 0, 1366, 768, 1, 1366, 22};
  EXPECT_EQ(pos.RestoredRect(small, QRect(0, 0, 400, 900)).top(), 0);
  EXPECT_EQ(pos.RestoredRect(small, QRect(0, 0, 1500, 300)).left(), 0);
}

// Position is corrected before size is given up: x = 1200 with width 400 moves to 1366 - 400 = 966
// unshrunk, while a height of 768 in a 740 area moves to 0 and is then cut to 740.
TEST(FittedFrame, MovesInAsFarAsNeededAndShrinksOnlyWhatCannotFit) {
  const QRect area(0, 0, 1366, 740);
  struct Case {
    const char* name;
    QRect frame, expected;
  } cases[] = {
      {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"below the bottom (768 px tall at y=260)", {300, 260, 500, 768}, {300, 0, 500, 740}},
      {"past the right edge", {1200, 50, 400, 300}, {966, 50, 400, 300}},
      {"above and left", {-30, -20, 400, 300}, {0, 0, 400, 300}},
      {"wider than the screen", {10, 10, 2000, 100}, {0, 10, 1366, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::FittedFrame(c.frame, area), c.expected) << c.name;
  // A second screen to the left (negative coordinates) is an area like any other.
  EXPECT_EQ(ui::FittedFrame({-100, 0, 400, 300}, {-1920, 0, 1920, 1080}), QRect(-400, 0, 400, 300));
}

// The right side is tried first, at the parent's top: 600 + 400 fits in 1366. A parent ending at
// 1366 sends the dialog left, to 900 - 400 = 500. A parent at y = 600 would push the bottom to
// 900, so the dialog rises to 740 - 300 = 440. Each open dialog already at the chosen corner
// shifts it by 30 both ways.
TEST(PlacedBeside, OpensBesideTheParentInsideTheScreenAndCascadesPastOpenDialogs) {
  const QRect area(0, 0, 1366, 740);
  const QRect centred(483, 220, 400, 300);  // where a dialog would open over its parent
  struct Case {
    const char* name;
    QRect parent;
    std::vector<QRect> open;
    QPoint expected;
  } cases[] = {
      {"room on the right", {0, 100, 600, 500}, {}, {600, 100}},
      {"room on the left only", {900, 50, 466, 500}, {}, {500, 50}},
      {"parent low on the screen: kept inside", {0, 600, 600, 140}, {}, {600, 440}},
      {"no room on either side: stays, inside", {0, 0, 1366, 740}, {}, {483, 220}},
      {"a second dialog of the chain cascades", {0, 100, 600, 500}, {{600, 100, 300, 200}}, {630, 130}},
      {"and a third past both", {0, 100, 600, 500}, {{600, 100, 300, 200}, {630, 130, 300, 200}}, {660, 160}},
  };
  // The last check starts from a dialog that just fits, 966 + 400 = 1366, so a plain step of 30 to
  // the right would leave the screen.
  for (const Case& c : cases)
    EXPECT_EQ(ui::PlacedBeside(centred, c.parent, area, c.open, 30).topLeft(), c.expected) << c.name;
  // Cascading never takes a dialog off the screen.
  EXPECT_TRUE(area.contains(ui::PlacedBeside(centred, {0, 0, 966, 740}, area, {{966, 0, 400, 300}}, 30)));
}

TEST_F(DialogPositionTest, ANewDialogOpensBesideItsParentAndASecondOneCascades) {
  ui::InstallDialogPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget parent;
  // A third of the width for the parent and a quarter for each dialog leave room on the right
  // whatever the screen's size.
  parent.resize(area.width() / 3, area.height() / 2);
  parent.move(area.topLeft() + QPoint(10, 10));
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  auto makeDialog = [&] {
    // The parent owns the dialogs and deletes them at the end of the test.
    auto* dialog = new QDialog(&parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel("A node's settings", dialog));
    dialog->resize(area.width() / 4, area.height() / 4);
    return dialog;
  };
  QDialog* first = makeDialog();
  first->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
  EXPECT_GT(first->frameGeometry().left(), parent.frameGeometry().right() - 1) << "not over the parent";
  EXPECT_TRUE(area.contains(first->frameGeometry()));
  QDialog* second = makeDialog();
  second->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
  EXPECT_GT(second->frameGeometry().top(), first->frameGeometry().top()) << "cascaded, not on the first";
  EXPECT_GT(second->frameGeometry().left(), first->frameGeometry().left());
  EXPECT_TRUE(area.contains(second->frameGeometry()));
  // Opened again, a dialog keeps the place it has.
  const QPoint kept = first->pos();
  // Hidden rather than closed: closing would delete the dialog because of WA_DeleteOnClose.
  first->hide();
  first->show();
  EXPECT_EQ(first->pos(), kept);
}

TEST_F(DialogPositionTest, ADialogTallerThanItsScreenOpensWholeOnItWithItsButtonsReachable) {
  ui::CDialog dialog(0);
  auto* layout = new QVBoxLayout(&dialog);
  auto* tall = new QLabel("A column of controls taller than the screen", &dialog);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // A minimum height, unlike a plain resize, cannot be squeezed by the layout, so the contents
  // really do not fit.
  tall->setMinimumHeight(area.height() + 300);
  layout->addWidget(tall);
  auto* close = new QPushButton("Close", &dialog);
  layout->addWidget(close);
  // Starting a third of the way down, the dialog has to be both moved up and shortened.
  dialog.move(area.left() + 40, area.top() + area.height() / 3);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.frameGeometry().y() << " " << dialog.frameGeometry().height();
  // The contents scroll: the Close button is still there, inside the scrolled widget.
  auto* scroll = dialog.findChild<QScrollArea*>("DialogScrollArea");
  // Stops the test here, as the lines below use the pointer.
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->widget()->isAncestorOf(close));
  // Scrolling to the button and then handling pending events brings the layout up to date; a
  // visible region with some height shows that the button is not clipped away.
  scroll->ensureWidgetVisible(close);
  QApplication::processEvents();
  EXPECT_TRUE(close->visibleRegion().boundingRect().height() > 0);
  // Cut only in height, it scrolls only in height: the window grew by the vertical bar's width.
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  // A dialog that fits is only moved in, not resized, and gets no scroll area.
  ui::CDialog small(0);
  auto* smallLayout = new QVBoxLayout(&small);
  smallLayout->addWidget(new QLabel("Fits", &small));
  small.resize(200, 150);
  // Only about 50 pixels are left to the right and below, so the 200 x 150 dialog must be moved to
  // fit.
  small.move(area.right() - 50, area.bottom() - 50);
  small.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
  EXPECT_TRUE(area.contains(small.frameGeometry()));
  EXPECT_EQ(small.size(), QSize(200, 150));
  EXPECT_EQ(small.findChild<QScrollArea*>(), nullptr);
}

}  // namespace
