// The tune library window in the program as it starts, used with the mouse: the track list's
// right-click menu opens the folder of a track, or names that folder when no file manager can show it;
// at a doubled font on a 1366x768 screen every control of the window is whole, also with the window
// narrowed to 560 px and below.
#include <QAbstractButton>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "resources/ResourceIds.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

std::vector<std::string> PartsNotWhole(libgui::CSplitChildFrame* library);

class LibraryWindowUseTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    m_library = m_temp / "library";
    fs::create_directories(m_library / kPlaylistFolderName);
    platform::WriteProfileString("VEXOR64", "TuneDBPath", m_library.string());
  }
  // The library holds one track in `folder` (a folder with a blank in its name).
  void LibraryWithATrackIn(const fs::path& folder) { WriteLibraryWithOneTrack(m_library, folder); }
  // Starts the program; the splash stays up in tests and takes the first click: the user clicks it
  // away.
  void Start() {
    StartProgramAsUsersDo(m_app);
    if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
    Settle();
    ASSERT_EQ(app::CSplashWnd::Current(), nullptr);
  }
  // Opens the library window through its menu command; its track list, or null.
  libgui::CRightView* OpenLibrary() {
    Trigger(ID_TOOLS_TUNELIBRARY);
    auto* list = Frame()->findChild<libgui::CRightView*>();
    if (list) WaitUntil([&] { return list->model()->rowCount() > 0 && list->isVisible(); }, Settle);
    return list;
  }
  // Resizes the main window until the window's area (where the library stands maximized) has the
  // size `room`, or as near as the main window allows; the size it reached.
  QSize ResizeTheLibraryArea(QMdiArea* area, QSize room) {
    app::CMainFrame* frame = Frame();
    frame->showNormal();
    if (QMdiSubWindow* child = area->activeSubWindow()) child->showMaximized();
    const QSize wanted = frame->size() - (area->size() - room);
    frame->resize(wanted);
    WaitUntil([&] { return frame->size() == wanted.expandedTo(frame->minimumSize()); }, Settle);
    Settle();
    return area->size();
  }

  // Narrowed to 560 px and below (a narrower main window, a pane docked beside the library), also
  // as low as `height` (0: as started), the library window stays whole: its bar puts its parts on
  // rows of their own, and the main window never gives the library less room than its parts need.
  void EveryControlIsWholeWhenNarrowed(int height = 0) {
    auto* library = Frame()->findChild<libgui::CSplitChildFrame*>();
    auto* area = Frame()->findChild<QMdiArea*>();
    ASSERT_TRUE(library && area);
    if (height == 0) height = area->height();
    for (int width : {560, 480, 400, 320, 240}) {
      const QSize reached = ResizeTheLibraryArea(area, {width, height});
      SCOPED_TRACE("the window's area made " + std::to_string(width) + "x" + std::to_string(height) + ", reached " +
                   std::to_string(reached.width()) + "x" + std::to_string(reached.height()));
      EXPECT_LE(library->width(), reached.width()) << "the library stands wider than its area";
      for (const std::string& fault : PartsNotWhole(library)) ADD_FAILURE() << fault;
    }
  }
  fs::path m_library;
};

// A right click on a row selects it and opens the track menu; its "Open Folder..." hands the folder
// to the desktop, and where no file manager is set up (no xdg-open on the path; the offscreen
// platform has none at all) it says so and names the folder, instead of doing nothing visible.
TEST_F(LibraryWindowUseTest, OpenFolderWithoutAFileManagerNamesTheFolder) {
  const fs::path folder = m_temp / "Case 17 recordings";
  LibraryWithATrackIn(folder);
  Start();
  libgui::CRightView* list = OpenLibrary();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 1);
  list->clearSelection();
  const fs::path noTools = m_temp / "empty-path";
  fs::create_directories(noTools);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", noTools.c_str(), 1);
  const size_t before = m_boxes.Count();
  const auto entries =
      RightClickMenu(list->viewport(), list->visualRect(list->model()->index(0, 0)).center(), ID_PLAYLIST_OPENFOLDER,
                     true);
  Settle();
  setenv("PATH", savedPath.c_str(), 1);
  bool offered = false;
  for (const auto& [id, enabled] : entries) offered = offered || (id == ID_PLAYLIST_OPENFOLDER && enabled);
  ASSERT_TRUE(offered) << "the right-clicked row's menu offers Open Folder";
  ASSERT_EQ(m_boxes.Count(), before + 1) << "one message";
  const std::string text = m_boxes.LastText();
  EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
  EXPECT_NE(text.find("No file manager"), std::string::npos) << text;
}

// The program on a 1366x768 screen at 192 dpi: a doubled font on the smallest screen it supports,
// as tests/ui/font192.sh shows it. The screen is the offscreen platform's, described before the
// application is made (each test runs in a process of its own).
class LibraryAtADoubledFontTest : public LibraryWindowUseTest {
 protected:
  void SetUp() override {
    m_screenFile = DescribeSmallDoubledFontScreen();
    LibraryWindowUseTest::SetUp();
    if (!OnSmallDoubledFontScreen())
      GTEST_SKIP() << "the application of this process was made before, on another screen";
  }
  void TearDown() override {
    LibraryWindowUseTest::TearDown();
    if (!m_screenFile.empty()) fs::remove(m_screenFile);
  }
  fs::path m_screenFile;
};

// A first start on that screen: the main window takes the whole screen and its toolbars keep to two
// rows (what a row has no room for goes to the toolbar's extension menu), so that the library,
// opened as users open it, shows ten rows of its track list.
TEST_F(LibraryAtADoubledFontTest, AFirstStartTakesTheScreenAndTheLibraryShowsTenRows) {
  LibraryWithATrackIn(m_temp / "Case 17 recordings");
  Start();
  EXPECT_TRUE(Frame()->isMaximized());
  std::set<int> rows;
  for (QToolBar* bar : Frame()->findChildren<QToolBar*>())
    if (bar->isVisible() && Frame()->toolBarArea(bar) == Qt::TopToolBarArea) rows.insert(bar->y());
  EXPECT_EQ(rows.size(), 2u);
  libgui::CRightView* list = OpenLibrary();
  ASSERT_NE(list, nullptr);
  Settle();
  EXPECT_GE(list->viewport()->height(), 10 * list->verticalHeader()->defaultSectionSize());
}

// What of the library window is not whole: a button or check box whose text does not fit it or that
// its window cuts off, a scroll bar thinner than the style's or cut, a tree entry cut short.
std::vector<std::string> PartsNotWhole(libgui::CSplitChildFrame* library) {
  std::vector<std::string> faults;
  auto name = [](QWidget* w, const QString& text) {
    return std::string(w->metaObject()->className()) + " \"" + QString(text).remove('&').toStdString() + "\"";
  };
  // The part of a widget its window shows (a parent too small clips it).
  auto shown = [](QWidget* w) { return w->visibleRegion().boundingRect(); };
  for (QAbstractButton* button : library->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().trimmed().isEmpty()) continue;
    const QString text = QString(button->text()).remove('&');
    const int advance = button->fontMetrics().horizontalAdvance(text);
    int needed = 0, room = 0;
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
      // The style's margins are what its size hint adds to the text; an arrow drawn inside the
      // button (a menu that opens on the press) needs room of its own.
      const int margins = tool->sizeHint().width() - advance;
      needed = advance + (tool->menu() && tool->popupMode() != QToolButton::MenuButtonPopup
                              ? tool->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, tool)
                              : 0);
      room = tool->width() - margins;
    } else if (qobject_cast<QPushButton*>(button)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      needed = advance + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
      room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    } else {
      needed = button->sizeHint().width();
      room = button->width();
    }
    if (needed > room) faults.push_back(name(button, text) + " needs " + std::to_string(needed) + ", has " + std::to_string(room));
    if (shown(button).size() != button->size()) faults.push_back(name(button, text) + " is cut off by its window");
  }
  for (QScrollBar* bar : library->findChildren<QScrollBar*>()) {
    if (!bar->isVisible()) continue;
    const int extent = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    const auto thickness = [bar](QRect r) { return bar->orientation() == Qt::Horizontal ? r.height() : r.width(); };
    if (thickness(bar->rect()) < extent || thickness(shown(bar)) < extent)
      faults.push_back(name(bar->parentWidget()->parentWidget(), bar->parentWidget()->parentWidget()->objectName()) +
                       "'s scroll bar shows " + std::to_string(thickness(shown(bar))) + " of " + std::to_string(extent) +
                       " px");
  }
  QTreeWidget* tree = library->Left();
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    QTreeWidgetItem* item = *it;
    const QRect rect = tree->visualItemRect(item);
    if (!rect.isValid()) continue;  // under a closed branch
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.font = tree->font();
    option.fontMetrics = tree->fontMetrics();
    option.decorationSize = tree->iconSize().isValid()
                                ? tree->iconSize()
                                : QSize(tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree),
                                        tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree));
    const QModelIndex index = tree->indexFromItem(item);
    const int needed = tree->itemDelegate()->sizeHint(option, index).width();
    if (rect.width() < needed)
      faults.push_back("tree entry \"" + item->text(0).toStdString() + "\" needs " + std::to_string(needed) + ", has " +
                       std::to_string(rect.width()));
  }
  return faults;
}

// At a doubled font on a 1366x768 screen the library window is whole: every button's and check
// box's text fits it and none is cut off, each scroll bar has the style's thickness, and no tree entry
// is cut short; so it stays with less room (four toolbar rows leaving 359 of the window's 704 px),
// where the window's panes shrink or scroll instead of being cut.
TEST_F(LibraryAtADoubledFontTest, EveryControlOfTheLibraryIsWhole) {
  LibraryWithATrackIn(m_temp / "Case 17 recordings");
  Start();
  libgui::CRightView* list = OpenLibrary();
  ASSERT_NE(list, nullptr);
  auto* library = Frame()->findChild<libgui::CSplitChildFrame*>();
  auto* area = Frame()->findChild<QMdiArea*>();
  ASSERT_TRUE(library && area);
  // As started, and with four toolbar rows leaving the window's area 359 px.
  const QSize cases[] = {area->size(), QSize(area->width(), 359)};
  for (const QSize& room : cases) {
    SCOPED_TRACE("the window's area " + std::to_string(room.width()) + "x" + std::to_string(room.height()));
    if (area->size() != room) {
      Frame()->showNormal();
      Frame()->resize(Frame()->size() - (area->size() - room));
      ASSERT_TRUE(WaitUntil([&] { return area->size() == room; }, Settle))
          << area->width() << "x" << area->height();
    }
    Settle();
    for (const std::string& fault : PartsNotWhole(library)) ADD_FAILURE() << fault;
  }
}

TEST_F(LibraryWindowUseTest, EveryControlIsWholeWhenTheLibraryIsNarrowed) {
  LibraryWithATrackIn(m_temp / "Case 17 recordings");
  Start();
  ASSERT_NE(OpenLibrary(), nullptr);
  EveryControlIsWholeWhenNarrowed();
}

// At a doubled font, also with four toolbar rows leaving the window's area 359 px high.
TEST_F(LibraryAtADoubledFontTest, EveryControlIsWholeWhenTheLibraryIsNarrowed) {
  LibraryWithATrackIn(m_temp / "Case 17 recordings");
  Start();
  ASSERT_NE(OpenLibrary(), nullptr);
  EveryControlIsWholeWhenNarrowed();
  EveryControlIsWholeWhenNarrowed(359);
}

}  // namespace
