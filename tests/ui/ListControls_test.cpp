// The striped list, the burner's track list and the header with hidden columns: row colours per
// highlight colour (also below the last row), columns hidden and shown again, resizing by mouse
// with the capture lost half way, and tracks dropped from a fake library onto a fake burner.
#include "ui/ListControls.h"

#include <QMouseEvent>
#include <QWindow>
#include <QTest>

#include <algorithm>

#include "UiTestSupport.h"
#include "ui/AppLook.h"
#include "ui/LibraryAccess.h"

namespace {

using namespace ui;

class ListControlsTest : public vxtest::UiTest {};

QColor Colour(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TEST_F(ListControlsTest, RowsAreStripedByTheHighlightColourAlsoBelowTheLastRow) {
  struct Case {
    COLORREF highlight;
    COLORREF even, odd;
  } cases[] = {
      {0x00BFB4B2, 0x00F5F3F3, 0x00E8E3E3}, {0x0070A093, 0x00F4FDF4, 0x00DFF7DF}, {0x00D77800, 0x00FDF9F3, 0x00DCE1C9}};
  for (const Case& c : cases) {
    EXPECT_EQ(StripeColours(c.highlight).even, c.even);
    EXPECT_EQ(StripeColours(c.highlight).odd, c.odd);
    CColoredListCtrl list;
    QPalette palette = list.palette();
    palette.setColor(QPalette::Highlight, Colour(c.highlight));
    list.setPalette(palette);
    list.setColumnCount(2);
    list.setHeaderLabels({"Track", "Title"});
    for (int i = 0; i < 3; ++i) list.addTopLevelItem(new QTreeWidgetItem({QString::number(i + 1), "x"}));
    list.resize(300, 240);
    list.show();
    const QImage image = list.viewport()->grab().toImage();
    const int h = list.visualItemRect(list.topLevelItem(0)).height();
    ASSERT_GT(h, 0);
    const int x = list.viewport()->width() - 5;  // right of the text
    for (int row = 0; row < 6; ++row) {          // three tracks, then three stripes below them
      const int y = row * h + h / 2;
      if (y >= image.height()) break;
      EXPECT_EQ(image.pixelColor(x, y), Colour(row % 2 ? c.odd : c.even)) << "row " << row;
    }
  }
}

TEST_F(ListControlsTest, OnADarkLookTheStripesAndTextFollowThePalette) {
  CColoredListCtrl list;
  list.setPalette(LookPalette(QColor(45, 45, 48), QColor(30, 30, 30), QColor(230, 230, 230), QColor(0, 120, 215)));
  list.setColumnCount(1);
  list.setHeaderLabels({"Track"});
  for (int i = 0; i < 2; ++i) list.addTopLevelItem(new QTreeWidgetItem({"WWWWWWWWWWWW"}));
  list.resize(300, 200);
  list.show();
  const QImage image = list.viewport()->grab().toImage();
  const QRect first = list.visualItemRect(list.topLevelItem(0));
  // Both stripes dark, the text light: no white list on a dark window.
  for (int row = 0; row < 2; ++row)
    EXPECT_LT(image.pixelColor(list.viewport()->width() - 5, row * first.height() + first.height() / 2).lightness(), 90)
        << row;
  int brightest = 0;
  for (int x = first.left(); x < first.left() + 120; ++x)
    brightest = std::max(brightest, image.pixelColor(x, first.center().y()).lightness());
  EXPECT_GT(brightest, 160);
}

class HeaderTest : public ListControlsTest {
 protected:
  void SetUp() override {
    ListControlsTest::SetUp();
    m_list = std::make_unique<QTreeWidget>();
    m_header = new CHeaderCtrlEx(m_list.get());
    m_list->setHeader(m_header);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({"A", "B", "C", "D", "E"});
    for (int c = 0; c < 5; ++c) m_header->resizeSection(c, 60 + 10 * c);
    m_list->resize(600, 200);
    m_list->show();
  }
  std::vector<int> Order() const { return m_header->ColumnOrder(); }
  std::unique_ptr<QTreeWidget> m_list;
  CHeaderCtrlEx* m_header = nullptr;
};

TEST_F(HeaderTest, AHiddenColumnGoesBehindTheVisibleOnesAndComesBackToItsPlace) {
  m_header->ShowColumn(1, false);
  EXPECT_EQ(m_header->GetColumnWidth(1), 18);
  EXPECT_EQ(m_header->GetDisplayPosition(1), 4);
  EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3, 4, 1}));
  EXPECT_EQ(m_header->GetVisibleCount(), 4);
  m_header->ShowColumn(1, false);  // unchanged: nothing happens
  EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3, 4, 1}));
  m_header->ShowColumn(1, true);
  EXPECT_EQ(m_header->GetColumnWidth(1), 70);
  EXPECT_EQ(m_header->GetDisplayPosition(1), 1);
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));

  // With fewer columns visible a shown column goes after the last visible one.
  int visible[5] = {1, 0, 0, 0, 0};
  m_header->SetColumnVisibility(5, visible);
  EXPECT_EQ(m_header->GetVisibleCount(), 1);
  EXPECT_EQ(m_header->GetDisplayPosition(0), 0);
  m_header->ShowColumn(4, true);
  EXPECT_EQ(m_header->GetDisplayPosition(4), 1);
  int flags[5];
  m_header->GetColumnVisibility(5, flags);
  EXPECT_EQ(std::vector<int>(flags, flags + 5), (std::vector<int>{1, 0, 0, 0, 1}));
}

TEST_F(HeaderTest, WidthsHaveAnEighteenPixelFloorAndAMoveKeepsHiddenColumnsLast) {
  const int widths[3] = {5, 200, 18};
  EXPECT_TRUE(m_header->SetColumnWidths(3, widths));
  int read[3];
  EXPECT_TRUE(m_header->GetColumnWidths(3, read));
  EXPECT_EQ(std::vector<int>(read, read + 3), (std::vector<int>{18, 200, 18}));
  int nine[9];
  EXPECT_FALSE(m_header->GetColumnWidths(9, nine)) << "only five columns";
  EXPECT_EQ(m_header->GetColumnWidth(7), 0);
  EXPECT_EQ(m_header->GetDisplayPosition(7), -1);

  m_header->ShowColumn(2, false);
  // The user drags the hidden column in front of the others: it goes back to the end.
  m_header->moveSection(m_header->visualIndex(2), 0);
  QTest::qWait(10);
  EXPECT_EQ(Order().back(), 2);
  m_header->SetSortArrow(3, true);
  EXPECT_EQ(m_header->SortedColumn(), 3);
  EXPECT_EQ(m_header->sortIndicatorSection(), 3);
  m_header->SetSortArrow(0, false);
  EXPECT_EQ(m_header->sortIndicatorSection(), 0);
  EXPECT_EQ(m_header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(HeaderTest, DraggingADividerResizesAndLosingTheMouseHalfWayPutsTheWidthBack) {
  for (bool live : {true, false}) {
    m_header->SetLiveResize(live);
    m_header->resizeSection(0, 60);
    const int y = m_header->height() / 2;
    const int divider = m_header->sectionViewportPosition(0) + 60;
    ASSERT_EQ(m_header->ResizeTargetAt({divider, y}), 0);
    QTest::mousePress(m_header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(divider + 40, y),
                     m_header->viewport()->mapToGlobal(QPointF(divider + 40, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(m_header->viewport(), &move);
    EXPECT_EQ(m_header->GetColumnWidth(0), live ? 100 : 60) << live;
    QTest::mouseRelease(m_header->viewport(), Qt::LeftButton, {}, QPoint(divider + 40, y));
    EXPECT_EQ(m_header->GetColumnWidth(0), 100) << live;
    EXPECT_EQ(m_header->ResizingColumn(), -1);

    // Again, and another window takes the mouse half way.
    m_header->resizeSection(0, 60);
    QTest::mousePress(m_header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    QMouseEvent wider(QEvent::MouseMove, QPointF(divider + 30, y),
                      m_header->viewport()->mapToGlobal(QPointF(divider + 30, y)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(m_header->viewport(), &wider);
    QEvent lost(QEvent::UngrabMouse);
    QApplication::sendEvent(m_header->viewport(), &lost);
    EXPECT_EQ(m_header->GetColumnWidth(0), 60) << live;
    EXPECT_EQ(m_header->ResizingColumn(), -1);
  }
}

// The press, moves and release go through the window as the desktop sends them, so that a grab
// decides who receives them: the drag resizes, and afterwards nothing holds the mouse.
TEST_F(HeaderTest, ADividerDraggedThroughTheWindowResizesAndFreesTheMouse) {
  QWindow* window = m_list->windowHandle();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const int y = m_header->height() / 2;
  auto at = [&](int x) { return window->mapFromGlobal(m_header->mapToGlobal(QPoint(x, y))); };
  for (bool live : {true, false}) {
    m_header->SetLiveResize(live);
    m_header->resizeSection(1, 70);
    const int divider = m_header->sectionViewportPosition(1) + 70;
    ASSERT_EQ(m_header->ResizeTargetAt({divider, y}), 1);
    QTest::mousePress(window, Qt::LeftButton, {}, at(divider));
    EXPECT_EQ(m_header->ResizingColumn(), 1) << live;
    QTest::mouseMove(window, at(divider + 20));
    QTest::mouseMove(window, at(divider + 45));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(divider + 45));
    EXPECT_EQ(m_header->GetColumnWidth(1), 115) << live;
    EXPECT_EQ(m_header->ResizingColumn(), -1) << live;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << live;
  }

  // A release that never arrived: the next move without a button ends the drag and frees the mouse.
  m_header->SetLiveResize(false);
  m_header->resizeSection(1, 70);
  const int divider = m_header->sectionViewportPosition(1) + 70;
  QTest::mousePress(window, Qt::LeftButton, {}, at(divider));
  QTest::mouseMove(window, at(divider + 30));
  QMouseEvent buttonless(QEvent::MouseMove, QPointF(divider + 30, y), m_header->viewport()->mapToGlobal(QPointF(divider + 30, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(m_header->viewport(), &buttonless);
  EXPECT_EQ(m_header->ResizingColumn(), -1);
  EXPECT_EQ(m_header->GetColumnWidth(1), 100);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  QTest::mouseRelease(window, Qt::LeftButton, {}, at(divider + 30));  // QTest's own button state
}

TEST_F(HeaderTest, AHiddenColumnsDividerResizesTheVisibleColumnToItsLeft) {
  m_header->ShowColumn(4, false);
  const int y = m_header->height() / 2;
  const int hiddenRight = m_header->sectionViewportPosition(4) + m_header->sectionSize(4);
  EXPECT_EQ(m_header->ResizeTargetAt({hiddenRight, y}), 3);
  int doubleClicked = -1;
  QObject::connect(m_header, &CHeaderCtrlEx::dividerDoubleClicked, [&](int c) { doubleClicked = c; });
  QTest::mouseDClick(m_header->viewport(), Qt::LeftButton, {}, QPoint(hiddenRight, y));
  EXPECT_EQ(doubleClicked, 3);
}

// ---------------------------------------------------------------- burner drops

TEST_F(ListControlsTest, TracksDroppedFromTheLibraryGoToTheBurnerInOrder) {
  // The library's list as a drag source: its selected rows' tracks.
  struct Library : QWidget, ILibraryTrackSource {
    std::vector<DroppedTrack> DraggedTracks() const override {
      return {{"/music/a", "1.wav", "One", "Ann", "First"},
              {"/music/b", "2.wav", "Two", "Bob", "Second"},
              {"/music/c", "3.wav", "Three", "Cy", "Third"}};
    }
  };
  // The burner as the list's parent window.
  struct Burner : QWidget, ITrackDropTarget {
    std::vector<std::string> added;
    std::pair<std::string, std::string> album;
    void AddTrackFile(const std::string& path, const std::string& title, const std::string& artist) override {
      added.push_back(path + "|" + title + "|" + artist);
    }
    void SetDiscTexts(const std::string& artist, const std::string& name) override { album = {artist, name}; }
  };
  Library library;
  QWidget other;
  EXPECT_FALSE((new CDrgListCtrl(&other))->DropTracksFrom(&library)) << "on a window that takes no tracks";
  Burner burner;
  auto* list = new CDrgListCtrl(&burner);
  QWidget stranger;
  EXPECT_FALSE(list->DropTracksFrom(&stranger));
  EXPECT_TRUE(burner.added.empty());

  // A drop's source is the drag's source widget (offscreen there is no drag to start, so the
  // list is handed the source the drop event would carry).
  EXPECT_TRUE(list->DropTracksFrom(&library));
  EXPECT_EQ(burner.added,
            (std::vector<std::string>{"/music/a/1.wav|One|Ann", "/music/b/2.wav|Two|Bob", "/music/c/3.wav|Three|Cy"}));
  EXPECT_EQ(burner.album, (std::pair<std::string, std::string>{"Cy", "Third"}));
}

}  // namespace
