// What the user sees around an open recording, in the program as it starts: the result below the
// source comes back when the spectrogram goes, the spectrogram is found under View too, and a chop
// with a play list shows that list in the library.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/Help.h"
#include "app/Preferences.h"
#include "document/VexorDoc.h"
#include "document/gui/ChopFileDialog.h"
#include "library/gui/LibraryWindow.h"
#include "resources/PreferencePages.h"
#include "resources/ResourceIds.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

class ViewsAndMenusTest : public AudioAppTest {
 protected:
  CVexorView* View() { return CVexorView::GetActiveWaveView(); }
  QMenu* TopMenu(const QString& title) {
    for (QAction* top : Frame()->menuBar()->actions())
      if (top->menu() && top->text().remove('&') == title) return top->menu();
    return nullptr;
  }
  void PressAltS() {
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    Frame()->UpdateCommandUI();
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_S, Qt::AltModifier);
    Settle();
  }
  FileDialogRecorder m_files;
};

// Classic Edit: the lower pane shows a result; Alt+S shows the source's spectrogram there, and
// Alt+S again shows the result again, not a blank pane.
TEST_F(ViewsAndMenusTest, TheSpectrogramKeyTwiceShowsTheResultBelowTheSourceAgain) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  const std::string result = MakeWave("result.wav", 1);
  m_files.Answer(result);
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_FILE_OPENDESTINATION)->trigger();
  m_files.Answer(std::nullopt);
  Settle();
  CWaveDisp& lower = View()->DestPane;
  ASSERT_EQ(Doc().m_strDestPath, result);
  ASSERT_TRUE(lower.HasWaveFile());
  ASSERT_EQ(lower.Channels, 1) << "the result, not the stereo source";

  PressAltS();
  ASSERT_TRUE(lower.AnalysisMode) << "the spectrogram of the source";
  EXPECT_EQ(lower.Channels, 2);
  PressAltS();
  EXPECT_FALSE(lower.AnalysisMode);
  EXPECT_EQ(Doc().m_strDestPath, result);
  EXPECT_TRUE(lower.HasWaveFile()) << "the pane shows a file, not blank grey";
  EXPECT_EQ(lower.GetWavePath(), result);
  EXPECT_EQ(lower.Channels, 1);
  // The result's commands are back too.
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_FILE_CLOSEDESTINATION)->isEnabled());
}

// A double-click on the spectrogram below the source opens the Preferences at its page.
TEST_F(ViewsAndMenusTest, ADoubleClickOnTheSpectrogramOpensItsPreferencesPage) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Settle();
  PressAltS();
  CWaveDisp& lower = View()->DestPane;
  ASSERT_TRUE(lower.AnalysisMode);
  int page = -1;
  ModalAnswer sheet(ModalAnswer::Of<app::CPreferencesSheet>(), [&](QWidget* w) {
    auto* prefs = qobject_cast<app::CPreferencesSheet*>(w);
    page = prefs->Tabs()->currentIndex();
    prefs->reject();
  });
  const PaneRectangle r = lower.GetPaneRect();
  QTest::mouseDClick(View(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  Settle();
  ASSERT_TRUE(sheet.Answered());
  EXPECT_EQ(page, resources::kSpectrogramPage);
}

// The spectrogram is found under View beside the spectrum analyser, as well as under Forensics.
TEST_F(ViewsAndMenusTest, TheViewMenuShowsTheSpectrogramBesideTheSpectrumAnalyser) {
  StartProgramAsUsersDo(m_app);
  QMenu* view = TopMenu("View");
  ASSERT_NE(view, nullptr);
  bool spectrum = false, spectrogram = false;
  for (QAction* action : view->actions()) {
    spectrum = spectrum || action->data().toUInt() == ID_VIEW_SPECTRUM;
    spectrogram = spectrogram || action->data().toUInt() == ID_FORENSICS_VIEWSPECTROGRAM;
  }
  EXPECT_TRUE(spectrum);
  EXPECT_TRUE(spectrogram) << "beside the spectrum analyser";
}

// Chop with "Create Play List": the pieces are listed in a new play list, and the library opens
// with that list chosen.
TEST_F(ViewsAndMenusTest, ChopWithAPlayListOpensTheLibraryOnTheNewList) {
  StartProgramAsUsersDo(m_app);
  fs::create_directories(GetGlobals().TuneDBPath);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("concert.wav")), 0);
  Settle();
  CWaveDisp& pane = View()->SourcePane;
  for (uint32_t at : {pane.Length / 3, 2 * pane.Length / 3}) {
    pane.SetSelectionStart(at - at % pane.BlockAlign);
    pane.SetSelectionEnd(pane.SelStart);
    Trigger(ID_MARKER_ADDMARKER);
  }
  ASSERT_EQ(pane.MarkerCount, 2);
  const fs::path pieces = m_temp / "pieces";
  fs::create_directories(pieces);
  ModalAnswer chop(ModalAnswer::Of<docgui::CChopFileDlg>(), [pieces](QWidget* w) {
    auto* dialog = qobject_cast<docgui::CChopFileDlg*>(w);
    dialog->SetDlgItemText(1647, pieces.string());
    dialog->CheckDlgButton(1832, true);   // Create Play List
    dialog->CheckDlgButton(1761, false);  // no opening of the pieces
    dialog->SendCommand(platform::IDOK);
  });
  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Trigger(ID_MARKER_CHOPFILEINTOPIECES);
  Settle();
  ASSERT_TRUE(chop.Answered());
  auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(Frame()->FindTuneLibraryDoc());
  ASSERT_NE(library, nullptr) << "the library window opened";
  QTreeWidgetItem* chosen = library->GetLeftView()->currentItem();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->text(0).toStdString(), "concert") << "the new play list is chosen";
}

}  // namespace

// View > Time Axis in Samples switches the time axis of every open window between minutes:seconds
// and samples, shows its check while in samples, keeps the choice for the next start, and a
// second choice switches back.
TEST_F(ViewsAndMenusTest, TimeAxisInSamplesSwitchesEveryWindowAndBack) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(GetGlobals().TimeFormat, 0);
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("one.wav")), 0);
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("two.wav", 1, 48000)), 0);
  Settle();
  std::vector<CVexorView*> views;
  for (app::CChildFrame* child : Frame()->Children())
    if (auto* view = dynamic_cast<CVexorView*>(child->GetActiveView())) views.push_back(view);
  ASSERT_EQ(views.size(), 2u);
  QAction* item = nullptr;
  for (QAction* a : TopMenu("View")->actions())
    if (a->data().toUInt() == ID_XAXIS) item = a;
  ASSERT_NE(item, nullptr);
  // The end of each file as its axis labels it: 4410 frames at 44.1 and at 48 kHz.
  auto endTexts = [&] {
    std::vector<std::string> texts;
    for (CVexorView* view : views) texts.push_back(view->SourcePane.FormatPosition(view->SourcePane.Length));
    return texts;
  };
  EXPECT_EQ(endTexts(), (std::vector<std::string>{"00:00.1000", "00:00.0918"}));

  Frame()->UpdateCommandUI();
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  Settle();
  EXPECT_EQ(endTexts(), (std::vector<std::string>{"4410", "4410"}));
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "TimeFormat", 0), 1);

  item->trigger();
  Settle();
  EXPECT_EQ(endTexts(), (std::vector<std::string>{"00:00.1000", "00:00.0918"}));
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(platform::GetProfileInt("VEXOR64", "TimeFormat", 1), 0);
}

// The help window's title names the page it shows, so a Help command that turns an open help
// window to another page shows that in the title too.
TEST_F(ViewsAndMenusTest, TheHelpWindowsTitleNamesItsPage) {
  StartProgramAsUsersDo(m_app);
  Frame()->Action(ID_HELP_RESTORINGARECORDING)->trigger();
  app::CHelpWindow* help = app::CHelpWindow::Instance();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle().toStdString(), "Vexor Help - Restoring a recording");
  Frame()->Action(ID_HELP_SEARCH)->trigger();
  EXPECT_EQ(help->windowTitle().toStdString(), "Vexor Help - Contents");
  delete help;
}
