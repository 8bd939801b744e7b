// The Multi-Filter window's palette in the program as it starts, at a doubled font on the smallest
// screen the program supports: opened from its menu command, every filter name is whole beside its
// icon, the list scrolls sideways with a scroll bar of the style's thickness in sight, and an entry
// of a column out of sight, scrolled to, goes into the chain on a double click.
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "resources/ResourceIds.h"
#include "support/WholeEntries.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// The program on a 1366x768 screen at 192 dpi, as tests/ui/font192.sh shows it. The screen is the
// offscreen platform's, described before the application is made (each test runs in a process of
// its own).
class MultiFilterAtADoubledFontTest : public AudioAppTest {
 protected:
  void SetUp() override {
    m_screenFile = DescribeSmallDoubledFontScreen();
    AudioAppTest::SetUp();
    if (!OnSmallDoubledFontScreen())
      GTEST_SKIP() << "the application of this process was made before, on another screen";
  }
  void TearDown() override {
    if (CFilterGraph* open = CFilterGraph::Instance()) open->SendCommand(platform::IDCANCEL);
    Settle();
    AudioAppTest::TearDown();
    if (!m_screenFile.empty()) fs::remove(m_screenFile);
  }
  fs::path m_screenFile;
};

TEST_F(MultiFilterAtADoubledFontTest, EveryFilterNameIsWholeAndTheListScrollsToTheRest) {
  StartProgramAsUsersDo(m_app);
  // The splash stays up in tests and takes the first click: the user clicks it away.
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  Settle();
  ASSERT_EQ(app::CSplashWnd::Current(), nullptr);
  // Opened from its menu command, and again (the open window comes up as it was).
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening + 1));
    Trigger(ID_FILTER_BUILDAFILTER);
    CFilterGraph* graph = CFilterGraph::Instance();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return graph->isVisible(); }, Settle));
    QListWidget* palette = graph->Palette();
    ASSERT_EQ(palette->count(), kPaletteEntryCount);
    for (const CutEntry& entry : EntriesCutShort(palette))
      ADD_FAILURE() << "\"" << entry.text << "\" is cut short: needs " << entry.needs << ", has " << entry.has;
    // The entries run on sideways: a scroll bar of the style's thickness, all of it in sight.
    QScrollBar* bar = palette->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int extent = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    EXPECT_GE(bar->height(), extent);
    EXPECT_EQ(bar->visibleRegion().boundingRect().size(), bar->size()) << "the scroll bar is cut by its window";
    // At least one whole entry in sight; the window lies on the screen.
    const QRect shown = palette->viewport()->visibleRegion().boundingRect();
    EXPECT_TRUE(shown.contains(palette->visualItemRect(palette->item(0))));
    EXPECT_TRUE(graph->screen()->availableGeometry().contains(graph->frameGeometry()));
  }

  // An entry of a column out of sight, scrolled to and double-clicked, goes into the chain.
  CFilterGraph* graph = CFilterGraph::Instance();
  QListWidget* palette = graph->Palette();
  const QList<QListWidgetItem*> found = palette->findItems("Notch", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  QListWidgetItem* notch = found.front();
  ASSERT_FALSE(palette->viewport()->rect().intersects(palette->visualItemRect(notch)));
  palette->scrollToItem(notch);
  Settle();
  const QRect cell = palette->visualItemRect(notch);
  ASSERT_TRUE(palette->viewport()->rect().contains(cell)) << "the entry scrolls wholly into sight";
  const int before = graph->Chain().FilterCount();
  QTest::mousePress(palette->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseRelease(palette->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(palette->viewport(), Qt::LeftButton, {}, cell.center());
  Settle();
  EXPECT_EQ(graph->Chain().FilterCount(), before + 1);
}

}  // namespace
