// The main view inside the running workstation: the frame makes it for every audio document, a
// filter run shows its result in the lower pane, and the FastEdit history pane follows the active
// window.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/AppTestSupport.h"
#include "app/ChildFrame.h"
#include "app/FrameDriverHost.h"
#include "app/program/ProgramWindows.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/TestFilters.h"
#include "platform/Globals.h"
#include "resources/ResourceIds.h"
#include "views/PanePainter.h"
#include "views/VexorView.h"

namespace {

// Runs the view inside a started application: each test opens generated recordings through the
// application object and reads the outcome from the frame's active view and docked panes. The
// audio document view is registered during set-up, before a test calls Start and opens a file.
// Each test also sets SingleFileMode before its first open, since the two tests need different
// editing modes.
class VexorViewInFrameTest : public vxtest::AudioAppTest {
 protected:
  void SetUp() override {
    vxtest::AudioAppTest::SetUp();
    app::RegisterAudioDocumentView();
  }
  void TearDown() override {
    vxtest::AudioAppTest::TearDown();
    // The hook outlives a single fixture, so it is cleared here and no later test inherits it.
    SetFilterDialogViewHook(nullptr);
  }
  // Gives null when no view is active or the active one is of another class, so callers assert on
  // it before use.
  CVexorView* ActiveWaveView() { return dynamic_cast<CVexorView*>(Frame()->ActiveView()); }
  QStringList HistoryRows() {
    QStringList rows;
    auto* list = Frame()->Pane(ID_HISTORY_PANE)->findChild<QListWidget*>("HistoryList");
    // A missing list yields no rows, which fails the callers' size checks instead of crashing.
    for (int i = 0; list && i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }
};

TEST_F(VexorViewInFrameTest, AFilterRunShowsItsResultInTheLowerPane) {
  Start({});
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  CVexorView* view = ActiveWaveView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(CVexorView::GetActiveWaveView(), view);
  EXPECT_FALSE(view->DestPane.HasWaveFile());
  Frame()->OnCommand(ID_EDIT_SELECTALL);

  vxtest::CGainFilter filter(1, 2);
  vxtest::FakeDialog dialog;
  dialog.filter = &filter;
  ASSERT_EQ(Frame()->RunFilter(13, &dialog, 0, kModeAutomatic), 1);
  Settle();
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
  EXPECT_EQ(m_boxes.Count(), 0u);
  ASSERT_FALSE(doc.m_strDestPath.empty());
  EXPECT_EQ(view->DestPath, doc.m_strDestPath);
  ASSERT_TRUE(view->DestPane.HasWaveFile());
  EXPECT_EQ(view->DestPane.Length, view->SourcePane.Length);
  // The lower pane draws the result's waveform.
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const PaneRectangle r = view->DestPane.PaneRect;
  const QColor wave = ToQColor(GetGlobals().WfmColor);
  int drawn = 0;
  // Counts exact colour matches in the plot alone: the time axis below and the ruler at the left
  // are left out, so their pixels cannot pass for waveform.
  for (int y = r.top; y < r.bottom - view->DestPane.TimeAxisHeight; ++y)
    for (int x = r.left + view->DestPane.RulerWidth; x < r.right; ++x)
      if (shown.pixelColor(x, y) == wave) ++drawn;
  EXPECT_GT(drawn, 200);
}

TEST_F(VexorViewInFrameTest, TheHistoryPaneListsTheActiveWindowsEdits) {
  Start({});
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("a.wav")), 0);
  // Kept because opening the second file makes another window active.
  QMdiSubWindow* first = Frame()->ActiveChild();
  ASSERT_NE(ActiveWaveView(), nullptr);
  ASSERT_EQ(HistoryRows().size(), 1);
  EXPECT_TRUE(HistoryRows()[0].startsWith("Open: a.wav")) << HistoryRows()[0].toStdString();
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("b.wav")), 0);
  // Still one row: had the second file's history been appended to the first's, there would be two.
  ASSERT_EQ(HistoryRows().size(), 1);
  EXPECT_TRUE(HistoryRows()[0].startsWith("Open: b.wav")) << HistoryRows()[0].toStdString();
  // Nothing is opened or edited here, so only the activation can bring the first file's row back.
  Frame()->MdiArea()->setActiveSubWindow(first);
  Settle();
  ASSERT_EQ(HistoryRows().size(), 1);
  EXPECT_TRUE(HistoryRows()[0].startsWith("Open: a.wav")) << HistoryRows()[0].toStdString();
}

}  // namespace
