// Preview from here, the audio window's context-menu entry, in the program as it starts: greyed while
// no filter dialog with a preview is open (none, or an analysis report); with Restoration > Harmonic Reject open, a right click in the waveform
// and the entry start the dialog's preview at the clicked place, as the player reports it, however
// much of the file is selected; the dialog's Preview button stops it.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "devices/AlsaBackend.h"
#include "devices/AlsaSound.h"
#include "devices/Transport.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/restoration/HumFilter.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

class PreviewFromHereTest : public PumpedAudioAppTest {
 protected:
  // A right click at `at` in the view; in the menu it opens the entry `choose` is clicked when it is
  // enabled (0, or greyed: the menu is closed). Returns the entries: id and enabled.
  std::map<unsigned, bool> RightClick(CVexorView* view, QPoint at, unsigned choose) {
    std::map<unsigned, bool> entries;
    for (const auto& [id, enabled] : RightClickMenu(view, at, choose)) entries[id] = enabled;
    return entries;
  }

  // A recording of `seconds`, 16-bit stereo at 44.1 kHz, never silent.
  std::string MakeRecording(const std::string& name, int seconds) {
    WavSpec spec;
    std::vector<int32_t> samples(static_cast<size_t>(44100 * seconds * 2));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i % 200) * 256) - 25600;
    WriteWav(m_temp / name, spec, samples);
    return (m_temp / name).string();
  }

};

TEST_F(PreviewFromHereTest, TheFilterDialogsPreviewStartsWhereTheWaveformWasRightClicked) {
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeRecording(fastEdit ? "fast.wav" : "classic.wav", 4)), 0);
    Settle();
    {  // the player is unplugged before the program goes
      CVexorView* view = CVexorView::GetActiveWaveView();
      ASSERT_NE(view, nullptr);
      const CWaveDisp& pane = view->SourcePane;
      ASSERT_EQ(pane.SelEnd - pane.SelStart, pane.Length) << "the whole file is selected, as opening leaves it";
      // The player: ALSA's null device.
      CTransport* transport = Transport();
      ASSERT_NE(transport, nullptr);
      NullDeviceInTransport nullDevice(transport);

      // Three fifths across the pane: past the middle of the file, far from the selection's start.
      const QPoint at(pane.PaneRect.left + (pane.PaneRect.right - pane.PaneRect.left) * 3 / 5,
                      (pane.PaneRect.top + pane.PaneRect.bottom) / 2);
      const uint32_t align = static_cast<uint32_t>(pane.BlockAlign);
      const uint32_t clicked = static_cast<uint32_t>(pane.PixelToPosition(at.x())) / align * align;
      ASSERT_GT(clicked, pane.Length / 3);
      ASSERT_LT(clicked, pane.Length / 6 * 5);

      // No filter dialog: nothing to preview, the entry is greyed.
      std::map<unsigned, bool> entries = RightClick(view, at, 0);
      ASSERT_TRUE(entries.count(ID_PREVIEW_FROM_HERE));
      EXPECT_FALSE(entries[ID_PREVIEW_FROM_HERE]);

      Trigger(ID_FILTER_HUMANDBUZZ);
      auto* dialog = dynamic_cast<CFilterDialog*>(*FilterDialogHolder(CHumFilter::kFilterType));
      ASSERT_NE(dialog, nullptr);
      ASSERT_EQ(ActiveFilterDialog(), dialog);

      // While the preview plays, what the player reports; then the dialog's Preview button stops it.
      std::vector<uint32_t> reported;
      QTimer listen;
      listen.setInterval(0);
      QObject::connect(&listen, &QTimer::timeout, [&] {
        if (transport->GetState() != kTransportPlaying) return;
        reported.push_back(transport->GetPlayPosition());
        if (reported.size() < 3) return;
        listen.stop();
        QTest::mouseClick(dialog->GetDlgItemAs<QPushButton>(IDC_FILTER_PREVIEW), Qt::LeftButton);
      });
      listen.start();
      Frame()->UpdateCommandUI();
      EXPECT_TRUE(Frame()->Action(ID_PREVIEW_FROM_HERE)->isEnabled()) << "the main menu's item too";
      entries = RightClick(view, at, ID_PREVIEW_FROM_HERE);
      listen.stop();
      EXPECT_TRUE(entries[ID_PREVIEW_FROM_HERE]) << "a filter dialog is open";
      ASSERT_FALSE(reported.empty()) << "no preview played";
      EXPECT_GE(reported.front(), clicked) << "the preview starts at the clicked place";
      EXPECT_LT(reported.front(), clicked + (pane.Length - clicked) / 2) << "and not past it";
      EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
      EXPECT_TRUE(WaitUntil([&] { return transport->GetState() == kTransportStopped; }, Settle));
      EXPECT_EQ(g_Busy.load(), 0) << "the preview ended";
      EXPECT_EQ(pane.SelEnd - pane.SelStart, pane.Length) << "the selection stays";
    }
    m_app.reset();
    Settle();
  }
}

// An analysis report as the active filter dialog (Waveform Statistics, Edit Detection) has no
// preview: Preview from here, enabled while Harmonic Reject was the active one, is greyed in the
// main menu and in the audio window's menu, and says why.
TEST_F(PreviewFromHereTest, IsGreyedWhileTheActiveFilterDialogIsAnAnalysisReport) {
  StartProgramAsUsersDo(m_app);
  ASSERT_EQ(m_app->OpenWaveFile(MakeRecording("take.wav", 2)), 0);
  Settle();
  CVexorView* view = CVexorView::GetActiveWaveView();
  ASSERT_NE(view, nullptr);
  const PaneRectangle& pane = view->SourcePane.PaneRect;
  const QPoint at((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2);
  QAction* preview = Frame()->Action(ID_PREVIEW_FROM_HERE);  // the main menu's item
  Trigger(ID_FILTER_HUMANDBUZZ);
  ASSERT_TRUE(WaitUntil([] { return ActiveFilterDialog() != nullptr; }, Settle));
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(preview->isEnabled());
  for (unsigned report : {ID_WFSTATS, ID_EDITDETECTION_DCOFFSETDETECTOR}) {
    SCOPED_TRACE(resources::CommandMenuText(report));
    CFilterDialog* before = ActiveFilterDialog();
    before->close();  // one dialog at a time: the next is activated as the first was
    Settle();
    Trigger(report);
    // The report becomes the active filter dialog once the window system activates it.
    ASSERT_TRUE(WaitUntil([&] { return ActiveFilterDialog() && ActiveFilterDialog() != before; }, Settle));
    Frame()->UpdateCommandUI();
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_FALSE(preview->statusTip().isEmpty()) << "says why";
    EXPECT_FALSE(RightClick(view, at, 0)[ID_PREVIEW_FROM_HERE]);
  }
}

}  // namespace
