/*
 * Checks where the progress dialog opens, how a position becomes a percentage, and how three
 * progress dialogs show a run and end it. The processing dialog is driven through process-wide
 * variables: a test writes g_ProcessStart, g_ProcessEnd and g_ProcessPos, then sends the refresh
 * timer message that makes the dialog read them. The other two take their values through setters.
 * Cancelling any of the three sets g_Abort, so the fixture resets the run state on both sides of a
 * test.
 */
#include "ui/ProgressDlg.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "UiTestSupport.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

namespace {

using namespace ui;

TEST(ProgressPlace, OpensWhereTheSettingsAndTheDesktopAllow) {
  const QRect desktop(0, 0, 1920, 1080);
  const QSize size(300, 120);
  const QRect smallMain(100, 100, 800, 600);  // right edge 900, bottom 700
  // With no stored place, x is the parent's right edge plus 400 less half the dialog's width, and
  // the bottom edges line up: 900 + 400 - 150 = 1150 and 700 - 120 = 580. For the full-screen
  // parent that gives 2170, which is pulled back to 1920 - 300 = 1620. An empty expected value
  // means no place is named.
  struct Case {
    const char* name;
    bool processing;
    QRect parent;
    std::optional<int> left, top;
    std::optional<QPoint> expected;
  } cases[] = {
      {"no stored place", false, smallMain, {}, {}, QPoint(900 + 400 - 150, 580)},
      {"no stored place, main window fills the screen", false, desktop, {}, {}, QPoint(1620, 960)},
      {"stored place", false, smallMain, 50, 60, QPoint(50, 60)},
      {"negative left: centred", false, smallMain, -10, 60, std::nullopt},
      {"negative top: centred", false, smallMain, 10, -60, std::nullopt},
      {"processing: negative left kept, top clamped", true, smallMain, -10, -60, QPoint(-10, 0)},
      {"beyond the right edge", false, smallMain, 1800, 60, QPoint(1620, 60)},
      {"beyond the bottom edge", true, smallMain, 60, 1000, QPoint(60, 960)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressPlace(c.processing, c.parent, size, c.left, c.top, desktop), c.expected) << c.name;
}

// The percentage is measured from the start of the range: 150 in 100 to 300 is 50 of 200, so 25.
// An empty range gives 0 instead of a division by zero, and 1500000000 * 100 would overflow 32
// bits.
TEST(ProgressPercent, GuardsTheEmptyRangeAndLargePositions) {
  EXPECT_EQ(ProgressPercent(50, 0, 200), 25);
  EXPECT_EQ(ProgressPercent(150, 100, 300), 25);
  EXPECT_EQ(ProgressPercent(7, 7, 7), 0);
  EXPECT_EQ(ProgressPercent(1500000000, 0, 2000000000), 75);
}

class ProgressDlgTest : public vxtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::ResetRunState();
  }
  // The run state is cleared before the base class takes down what it set up, the reverse of
  // SetUp.
  void TearDown() override {
    platform::ResetRunState();
    UiTest::TearDown();
  }
};

TEST_F(ProgressDlgTest, ProcessingDialogShowsFramesAndPercentAndCancelEndsIt) {
  CProgressDlg* owner = new CProgressDlg;
  // The dialog sets owner to null when it deletes itself, so the test works through a second
  // pointer. That copy must not be used after the final wait.
  CProgressDlg* dlg = owner;
  dlg->SetOwnerPointer(&owner);
  // Two channels of 16 bits make 4 bytes a frame, so 1000000 bytes show as 250000 frames.
  dlg->SetRun(2, 16, 1000000);
  ASSERT_TRUE(dlg->Create());
  EXPECT_EQ(dlg->GetDlgItemText(IDC_PROGRESS_TOTAL), "250000");
  EXPECT_EQ(dlg->GetDlgItemText(IDC_PROGRESS_PERCENT), "0%");
  EXPECT_TRUE(dlg->HasTimer(IDT_PROGRESS_REFRESH));
  EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);

  // The position is 1000 into a range of 4000, hence 25%. Nothing changes on screen until the
  // timer message arrives.
  g_ProcessStart = 1000;
  g_ProcessEnd = 5000;
  g_ProcessPos = 2000;
  dlg->SendMessage(platform::WM_TIMER, IDT_PROGRESS_REFRESH);
  EXPECT_EQ(dlg->GetDlgItemText(IDC_PROGRESS_PERCENT), "25%");
  EXPECT_EQ(dlg->GetDlgItemAs<QProgressBar>(IDC_PROGRESS_BAR)->value(), 25);
  g_ProcessEnd = g_ProcessStart;
  dlg->SendMessage(platform::WM_TIMER, IDT_PROGRESS_REFRESH);
  EXPECT_EQ(dlg->GetDlgItemText(IDC_PROGRESS_PERCENT), "0%");

  // Abort flag, hidden window and stored place are all checked right after the click; only the
  // deletion waits for the event loop.
  QTest::mouseClick(dlg->GetDlgItemAs<QPushButton>(IDCANCEL_BUTTON), Qt::LeftButton);
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(dlg->GetSafeHwnd()->IsWindow());
  EXPECT_TRUE(platform::HasProfileValue(kProgressSection, kProgressPosLeft));
  EXPECT_TRUE(platform::HasProfileValue(kProgressSection, kProgressPosTop));
  EXPECT_TRUE(QTest::qWaitFor([&] { return owner == nullptr; }, vxtest::kHangLimitMs))
      << "the dialog deletes itself and clears the driver's pointer";
}

TEST_F(ProgressDlgTest, CloseBoxAlsoAborts) {
  CProgressDlg* owner = new CProgressDlg;
  owner->SetOwnerPointer(&owner);
  owner->SetRun(0, 0, 100);  // no format: no division by zero
  ASSERT_TRUE(owner->Create());
  EXPECT_EQ(owner->GetDlgItemText(IDC_PROGRESS_TOTAL), "0");
  owner->close();
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return owner == nullptr; }, vxtest::kHangLimitMs));
}

TEST_F(ProgressDlgTest, GeneralDialogRangePositionAndMessage) {
  // This dialog lives on the stack, so the test ends it with DestroyWindow and no owner pointer is
  // involved.
  CProgress2Dlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_MESSAGE), "Please Wait...");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_PERCENT), "0%");
  dlg.SetRange(0, 2000000000);
  dlg.SetPos(1500000000);
  // The bar counts in thousandths: 1500000000 of 2000000000 is 750.
  EXPECT_EQ(dlg.GetDlgItemAs<QProgressBar>(IDC_PROGRESS_BAR)->value(), 750);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_PERCENT), "0%") << "the text waits for the next refresh";
  dlg.SetMessage("Converting");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_PERCENT), "75%");
  EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_MESSAGE), "Converting");
  dlg.SetRange(10, 10);
  dlg.SetPos(10);
  // The field is read directly because SetPos leaves the label for the next refresh.
  EXPECT_EQ(dlg.m_strPercent, "0%");

  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_FALSE(dlg.isVisible());
  dlg.DestroyWindow();
  EXPECT_TRUE(platform::HasProfileValue(kProgressSection, kProgressPosTop));
}

TEST_F(ProgressDlgTest, GeneralDialogGrowsForALongerMessageAtALargeFont) {
  CProgress2Dlg dlg;
  QFont large = dlg.font();
  // QFontInfo gives the real pixel size; QFont::pixelSize returns -1 when the font was set in
  // points.
  large.setPixelSize(2 * QFontInfo(large).pixelSize());
  dlg.setFont(large);
  ASSERT_TRUE(dlg.Create());
  dlg.show();
  dlg.SetMessage("Please Wait, calculating the spectrogram of the whole recording");
  auto* message = dlg.GetDlgItemAs<QLabel>(IDC_PROGRESS_MESSAGE);
  QApplication::processEvents();
  // Without a wrapped message the height check below would prove nothing.
  ASSERT_GT(message->heightForWidth(message->width()), message->fontMetrics().height()) << "the message wraps";
  EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line of the message is cut off";
  dlg.DestroyWindow();
}

TEST_F(ProgressDlgTest, LibrarySearchDialogShowsTextsAndCancelAborts) {
  auto* dlg = new CProgress3Dlg;
  ASSERT_TRUE(dlg->Create());
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Adding Audio Files");
  // A folder name may contain markup characters, and the text has to come back with its tags
  // unchanged.
  dlg->SetFolder("/music/<b>odd</b>");
  dlg->SetItem("track01.flac");
  EXPECT_EQ(dlg->GetDlgItemText(IDC_PROGRESS3_FOLDER), "/music/<b>odd</b>");
  dlg->SendCommand(IDCANCEL_BUTTON);
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_FALSE(dlg->isVisible());
  delete dlg;
}

}  // namespace
