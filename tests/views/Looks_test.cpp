// Every application look as the user sees it: disabled menu items drawn fainter than enabled ones,
// readable links, and the panes (the tasks pane too) in the look's own colours.
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QTextBrowser>
#include <QToolButton>

#include <cmath>

#include "app/program/ProgramWindows.h"
#include "app/AppTestSupport.h"
#include "app/Icons.h"
#include "ui/ThemeIcons.h"
#include "views/Panes.h"
#include "views/TaskPane.h"

namespace {

using namespace vxtest;

// The looks of View > Application Look.
constexpr unsigned kLooks[] = {282, 284, 286, 289, 291, 294, 302, 305, 307, 309, 311};

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The strongest contrast of the text of a menu row against the row's own background (taken at its
// right end, where no text is).
int TextContrast(const QImage& image, const QRect& row) {
  const QRgb background = image.pixel(row.right() - 2, row.center().y());
  int strongest = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x < row.left() + row.width() * 2 / 3; ++x)
      strongest = std::max(strongest, Distance(image.pixel(x, y), background));
  return strongest;
}

class LooksTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app::RegisterProgramWindows();
  }
  void TearDown() override {
    AppTest::TearDown();
    app::RegisterToolWindow(resources::ToolWindowKey::XYDisplay, nullptr);
    app::RegisterToolWindow(resources::ToolWindowKey::CursorPosition, nullptr);
  }
};

TEST_F(LooksTest, DisabledMenuItemsAreFainterThanEnabledOnesInEveryLook) {
  Start({});
  for (unsigned look : kLooks) {
    Frame()->SetApplicationLook(look);
    QMenu menu;
    QAction* enabled = menu.addAction("Gain Normalize / Scaling...");
    QAction* disabled = menu.addAction("Gain Normalize / Scaling...");
    disabled->setEnabled(false);
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    const int on = TextContrast(image, menu.actionGeometry(enabled));
    const int off = TextContrast(image, menu.actionGeometry(disabled));
    EXPECT_LT(off * 10, on * 7) << "look " << look << ": enabled " << on << ", disabled " << off;
    // Fainter, yet still readable.
    EXPECT_GT(off * 10, on * 2) << "look " << look << ": enabled " << on << ", disabled " << off;
  }
}

TEST_F(LooksTest, LinksAndTheTasksPaneFollowTheLook) {
  Start({});
  for (unsigned look : kLooks) {
    Frame()->SetApplicationLook(look);
    const QPalette palette = QApplication::palette();
    // Links stand out from the base they are shown on (the help window draws on Base).
    const QColor base = palette.color(QPalette::Base);
    const QColor link = palette.color(QPalette::Link);
    EXPECT_GT(std::abs(link.lightness() - base.lightness()), 90) << "look " << look;
    QDockWidget* tasks = Frame()->Pane(400);
    ASSERT_NE(tasks, nullptr);
    tasks->resize(240, 400);
    tasks->show();
    QApplication::processEvents();
    const QImage image = tasks->widget()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Task links in the look's link colour.
    auto* pane = tasks->findChild<views::CTaskPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->Links().empty());
    EXPECT_TRUE(pane->Links().front().first->styleSheet().contains(link.name())) << "look " << look;
    // The pane's background, low in its left margin, is the look's window colour.
    const QRgb pixel = image.pixel(2, image.height() - 3);
    EXPECT_LT(Distance(pixel, palette.color(QPalette::Window).rgb()), 40)
        << "look " << look << ": " << QColor(pixel).name().toStdString() << " against "
        << palette.color(QPalette::Window).name().toStdString();
  }
}

TEST_F(LooksTest, ToolbarAndTaskIconsComeFromTheIconThemeWhereAStandardNameExists) {
  const bool packaged =
      QDir(QString(ui::kPackagedIconFolder) + "/" + ui::kFallbackIconTheme).exists("index.theme");
  if (!packaged) GTEST_SKIP() << "the packaged icon theme is not installed (scripts/deps.sh installs it)";
  struct Case {
    unsigned command;
    const char* name;  // nullptr: drawn by the program
  } cases[] = {{57601, "document-open"}, {57635, "edit-cut"},  {3865, "media-playback-start"},
               {3868, "media-playback-stop"}, {3878, "zoom-in"}, {102, "media-record"},
               {32950, nullptr} /* De-Clipper: no standard picture */};
  for (const Case& c : cases) {
    const QIcon icon = app::CommandIcon(c.command);
    EXPECT_FALSE(icon.isNull()) << c.command;
    EXPECT_EQ(icon.name().toStdString(), c.name ? c.name : "") << c.command;
  }
  EXPECT_EQ(views::TaskIcon(0).name(), "document-open");
  EXPECT_EQ(views::TaskIcon(13).name(), "");  // clicks and pops: drawn
  EXPECT_FALSE(views::TaskIcon(13).isNull());
}

}  // namespace
