// Zoom In of the wave view in the program as it starts: a selection fills the pane; the mark a Cut
// leaves (no real width) is the cursor, around which the view zooms in twice instead of into a
// sample or two of blank pane; Zoom Out goes back.
#include <QAction>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

using ViewZoomTest = AudioAppTest;

TEST_F(ViewZoomTest, ZoomInFillsThePaneWithTheSelectionOrZoomsAroundTheCursorAfterACut) {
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
    // Z, the key a user presses.
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    Frame()->UpdateCommandUI();
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_Z);
    Settle();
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

}  // namespace
