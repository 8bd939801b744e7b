// Zoom In of the wave view in the program as it starts: a selection fills the pane; the whole file
// selected (as opening leaves it) has nothing more to show, so the view zooms in twice around the
// middle; the mark a Cut leaves (no real width) is the cursor, around which the view zooms in twice
// instead of into a sample or two of blank pane; Zoom Out goes back, one zoom at a time; a cut of
// all the view showed leaves a view of what is left.
#include <QAction>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

using ViewZoomTest = AudioAppTest;

TEST_F(ViewZoomTest, ZoomInFillsThePaneWithTheSelectionOrZoomsAroundTheCursorAfterACut) {
  // Z, the key a user presses.
  auto pressZ = [this] {
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    Frame()->UpdateCommandUI();
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_Z);
    Settle();
  };
  for (int fastEdit : {1, 0}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave(fastEdit ? "fast.wav" : "classic.wav")), 0);
    Settle();
    CVexorView* view = CVexorView::GetActiveWaveView();
    ASSERT_NE(view, nullptr);
    CWaveDisp& pane = view->SourcePane;
    const uint32_t frame = static_cast<uint32_t>(pane.BlockAlign);

    // Just opened: the whole file is selected and shown. Z halves the view around its middle and
    // keeps the selection.
    ASSERT_EQ(pane.SelStart, 0u);
    ASSERT_EQ(pane.SelEnd, pane.Length);
    const uint32_t full = pane.ViewEnd - pane.ViewStart;
    ASSERT_EQ(full, pane.Length);
    pressZ();
    EXPECT_NEAR(static_cast<double>(pane.ViewEnd - pane.ViewStart), full / 2.0, 2.0 * frame) << "Z right after opening";
    EXPECT_LT(pane.ViewStart, full / 2);
    EXPECT_GT(pane.ViewEnd, full / 2);
    EXPECT_EQ(pane.SelEnd - pane.SelStart, pane.Length) << "the selection stays";
    Trigger(ID_ZOOM_OUT);
    ASSERT_EQ(pane.ViewEnd - pane.ViewStart, full);
    // A click places the cursor two thirds in: Z zooms in around it.
    const QPoint at(pane.PositionToPixel(pane.Length / 3 * 2), (pane.PaneRect.top + pane.PaneRect.bottom) / 2);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    if (pane.CursorPos == 0) QTest::mouseClick(view, Qt::LeftButton, {}, at);  // a first press can be lost
    Settle();
    ASSERT_GT(pane.CursorPos, pane.Length / 2);
    const uint32_t cursor = pane.CursorPos;
    pressZ();
    EXPECT_NEAR(static_cast<double>(pane.ViewEnd - pane.ViewStart), full / 2.0, 2.0 * frame);
    EXPECT_NEAR((pane.ViewStart + pane.ViewEnd) / 2.0, cursor, 2.0 * frame) << "centred on the cursor";
    Trigger(ID_ZOOM_OUT);
    ASSERT_EQ(pane.ViewEnd - pane.ViewStart, full);

    // A real selection fills the pane.
    pane.SelStart = 1000 * frame;
    pane.SelEnd = 2000 * frame;
    Trigger(ID_ZOOM_IN);
    EXPECT_EQ(pane.ViewStart, 1000 * frame);
    EXPECT_EQ(pane.ViewEnd, 2000 * frame);
    Trigger(ID_ZOOM_OUT);
    ASSERT_EQ(pane.ViewStart, 0u);

    // The cut leaves a mark one frame or two wide: Zoom In halves the view around it.
    pane.SelStart = 1500 * frame;
    pane.SelEnd = 2500 * frame;
    Trigger(ID_EDIT_CUT);
    ASSERT_LT(pane.SelEnd - pane.SelStart, 4 * frame);
    const uint32_t cutAt = pane.SelStart;
    const uint32_t span = pane.ViewEnd - pane.ViewStart;
    pressZ();
    const uint32_t zoomed = pane.ViewEnd - pane.ViewStart;
    EXPECT_NEAR(static_cast<double>(zoomed), span / 2.0, 2.0 * frame) << "not a sample or two of blank pane";
    EXPECT_LE(pane.ViewStart, cutAt);
    EXPECT_GE(pane.ViewEnd, cutAt);
    EXPECT_EQ(pane.SelStart, cutAt) << "the cursor stays where it was";
    Trigger(ID_ZOOM_OUT);
    EXPECT_EQ(pane.ViewEnd - pane.ViewStart, span);
    // The keypad's plus and minus halve and double the view whatever is selected.
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_Plus, Qt::KeypadModifier);
    Settle();
    EXPECT_NEAR(static_cast<double>(pane.ViewEnd - pane.ViewStart), span / 2.0, 2.0 * frame) << "Num +";
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_Minus, Qt::KeypadModifier);
    Settle();
    EXPECT_NEAR(static_cast<double>(pane.ViewEnd - pane.ViewStart), span, 2.0 * frame) << "Num -";
    m_app.reset();
    Settle();
  }
}

// Zoomed in near the end, the user cuts from the third sample to the end: the file now ends before
// where the view began. The view shows the sound that is left, in both editing modes, never a view
// of no sample at the end of the file.
TEST_F(ViewZoomTest, ACutOfAllTheViewShowedLeavesAViewOfTheSoundThatIsLeft) {
  for (int fastEdit : {1, 0}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave(fastEdit ? "fast.wav" : "classic.wav", 2, 48000, 24)), 0);
    Settle();
    CVexorView* view = CVexorView::GetActiveWaveView();
    ASSERT_NE(view, nullptr);
    CWaveDisp& pane = view->SourcePane;
    const uint32_t frame = static_cast<uint32_t>(pane.BlockAlign);
    ASSERT_EQ(frame, 6u);
    pane.SelStart = pane.Length / frame * 3 / 4 * frame;
    pane.SelEnd = pane.Length;
    Trigger(ID_ZOOM_IN);
    ASSERT_EQ(pane.ViewStart, pane.SelStart) << "zoomed in on the last quarter";

    pane.SelStart = 2 * frame;
    pane.SelEnd = pane.Length;
    Trigger(ID_EDIT_CUT);
    ASSERT_EQ(pane.Length, 2 * frame);
    EXPECT_EQ(pane.ViewStart, 0u) << "the view ends at " << pane.ViewEnd;
    EXPECT_EQ(pane.ViewEnd, pane.Length);
    m_app.reset();
    Settle();
  }
}

TEST_F(ViewZoomTest, ZoomOutToTheLastSelectedAreaStepsBackOneZoomAtATime) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("fast.wav")), 0);
  Settle();
  CVexorView* view = CVexorView::GetActiveWaveView();
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t frame = static_cast<uint32_t>(pane.BlockAlign);
  const uint32_t full = pane.Length;
  ASSERT_EQ(pane.ViewEnd - pane.ViewStart, full);
  // Two nested zooms into selections, then back: the first area, then the whole file.
  pane.SelStart = 500 * frame;
  pane.SelEnd = 3500 * frame;
  Trigger(ID_ZOOM_IN);
  ASSERT_EQ(pane.ViewStart, 500 * frame);
  ASSERT_EQ(pane.ViewEnd, 3500 * frame);
  pane.SelStart = 1500 * frame;
  pane.SelEnd = 2500 * frame;
  Trigger(ID_ZOOM_IN);
  ASSERT_EQ(pane.ViewStart, 1500 * frame);
  ASSERT_EQ(pane.ViewEnd, 2500 * frame);
  Trigger(ID_ZOOM_OUT_LAST);
  EXPECT_EQ(pane.ViewStart, 500 * frame) << "back to the first area";
  EXPECT_EQ(pane.ViewEnd, 3500 * frame);
  Trigger(ID_ZOOM_OUT_LAST);
  EXPECT_EQ(pane.ViewStart, 0u) << "back to the whole file";
  EXPECT_EQ(pane.ViewEnd, full);
  EXPECT_EQ(pane.ZoomDepth, 0);
  // With the history spent it zooms out from a view zoomed in without one.
  Trigger(ID_ZOOMIN_X2);
  ASSERT_LT(pane.ViewEnd - pane.ViewStart, full);
  Trigger(ID_ZOOM_OUT_LAST);
  EXPECT_EQ(pane.ViewEnd - pane.ViewStart, full);
  m_app.reset();
  Settle();
}

TEST_F(ViewZoomTest, WithTheEmptyDestinationPaneActiveZAndXZoomTheSourceTheUserSees) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 1;  // FastEdit: one pane, no destination file
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("fast.wav")), 0);
  Settle();
  CVexorView* view = CVexorView::GetActiveWaveView();
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t full = pane.ViewEnd - pane.ViewStart;
  Trigger(ID_SELECT_DEST_PANE);
  ASSERT_FALSE(view->SourceActive) << "the destination pane is active";
  for (int twice = 0; twice < 2; ++twice) {
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    Frame()->UpdateCommandUI();
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_Z);
    Settle();
    EXPECT_NEAR(static_cast<double>(pane.ViewEnd - pane.ViewStart), full / 2.0, 2.0 * pane.BlockAlign) << "Z";
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_X);
    Settle();
    EXPECT_EQ(pane.ViewEnd - pane.ViewStart, full) << "X goes back";
  }
  m_app.reset();
  Settle();
}

// Fast Forward to End and Rewind File, with nothing playing, bring the end and the start of the file
// into the view at the same zoom, in Classic Edit with both panes showing a file, and with the
// analysis display shown.
TEST_F(ViewZoomTest, FastForwardToEndAndRewindMoveTheViewToTheEndsOfTheFile) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("classic.wav")), 0);
  Settle();
  CVexorView* view = CVexorView::GetActiveWaveView();
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  const uint32_t frame = static_cast<uint32_t>(pane.BlockAlign);
  pane.SelStart = 100 * frame;
  pane.SelEnd = 1100 * frame;
  Trigger(ID_ZOOM_IN);
  const uint32_t width = pane.ViewEnd - pane.ViewStart;
  ASSERT_EQ(width, 1000 * frame);
  for (bool analysis : {false, true}) {
    SCOPED_TRACE(analysis ? "the analysis display shown" : "the wave shown");
    if (analysis) {
      Trigger(ID_FORENSICS_VIEWSPECTROGRAM);
      Settle();
      ASSERT_TRUE(view->GetAnalysisDisplay());
    }
    Frame()->UpdateCommandUI();
    ASSERT_TRUE(Frame()->Action(ID_FAST_FORWARD_TO_END)->isEnabled());
    Trigger(ID_FAST_FORWARD_TO_END);
    Settle();
    EXPECT_EQ(pane.ViewEnd, pane.Length);
    EXPECT_EQ(pane.ViewEnd - pane.ViewStart, width);
    Frame()->UpdateCommandUI();
    ASSERT_TRUE(Frame()->Action(ID_REWIND_FILE)->isEnabled());
    Trigger(ID_REWIND_FILE);
    Settle();
    EXPECT_EQ(pane.ViewStart, 0u);
    EXPECT_EQ(pane.ViewEnd - pane.ViewStart, width);
  }
  m_app.reset();
  Settle();
}

}  // namespace
