// Start-up and shut-down of the application as the program runs them, under the offscreen platform.
#include <gmock/gmock.h>

#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <filesystem>

#include "AppTestSupport.h"
#include "app/ChildFrame.h"
#include "app/Splash.h"
#include "app/TipDlg.h"
#include "platform/Profile.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Reads the text a status pane shows now. The id must belong to an existing pane, because the
// pointer is used unchecked.
QString PaneText(app::CMainFrame* frame, unsigned id) { return frame->IndicatorPane(id)->text(); }

// Runs one whole session: hooks on the sound layer record what the device is told, Start receives
// the wave as the command line, the frame is inspected, and ExitInstance ends the run. Both hooks
// append to one log, so the comparison at the end checks the order of the calls as well as their
// number.
TEST_F(AppTest, EmptyProfileStartsTheWholeFrameAndAWaveOnTheCommandLineOpensWithItsFormat) {
  const std::string wave = MakeWave("song.wav");
  std::vector<std::string> log;
  // Installed before Start because the device is started during start-up. With an empty profile
  // the technology passed is expected to be 1.
  app::SoundDeviceLayer().start = [&](int technology, const CVxGlobals&) {
    log.push_back("start " + std::to_string(technology));
  };
  app::SoundDeviceLayer().shutDown = [&] {
    // By the time the device goes, the device values and the settings record are in the profile.
    log.push_back("shutdown");
    // The fallback of -1 tells a value that was never written apart from a stored one.
    EXPECT_EQ(platform::GetProfileInt("VEXOR64", "DriverTechnology", -1), 1);
    EXPECT_TRUE(platform::HasProfileValue("VEXOR64", "PreRollBuffs"));
    EXPECT_TRUE(platform::HasProfileValue("VEXOR64", "GuidDevOut"));
    // The record's own save: every device value once more (MMERecDev is not a PulseAudio value).
    EXPECT_TRUE(platform::HasProfileValue("VEXOR64", "MMERecDev"));
    EXPECT_TRUE(platform::HasProfileValue("VEXOR64", "TempPath"));
  };
  Start({wave});
  app::CMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());

  // Menu bar, the five toolbars with their texts, the three panes and the seven status panes.
  QStringList menus;
  for (QAction* a : frame->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "&Play", "&Restoration", "Effe&cts", "F&orensics", "&Tools",
                                "&Window", "&Help"}));
  const std::pair<unsigned, const char*> bars[] = {{265, "Play Controls Toolbar"},
                                                   {28, "Edit Toolbar"},
                                                   {503, "Filter Toolbar"},
                                                   {29, "Effects Toolbar"},
                                                   {1880, "Forensics Toolbar"}};
  for (const auto& [id, title] : bars) {
    QToolBar* bar = frame->ToolBar(id);
    ASSERT_NE(bar, nullptr) << id;
    EXPECT_EQ(bar->windowTitle().toStdString(), title);
    EXPECT_TRUE(bar->isVisible());
    for (QAction* a : bar->actions()) {
      // Separators and embedded widgets have no icon to show, so the icon check covers just the
      // ordinary buttons.
      if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a)) {
        EXPECT_FALSE(a->icon().isNull()) << id;
      }
    }
  }
  EXPECT_EQ(frame->Pane(32985)->windowTitle(), "VU Meter");
  // The left panes' tabs take short titles where the whole ones do not fit the pane (the offscreen
  // screen is 800 pixels wide).
  EXPECT_THAT(frame->Pane(137)->windowTitle().toStdString(), testing::AnyOf("Fast Edit History", "History"));
  EXPECT_THAT(frame->Pane(400)->windowTitle().toStdString(), testing::AnyOf("Tasks Pane", "Tasks"));
  EXPECT_EQ(frame->dockWidgetArea(frame->Pane(32985)), Qt::RightDockWidgetArea);
  EXPECT_EQ(frame->dockWidgetArea(frame->Pane(400)), Qt::LeftDockWidgetArea);
  // Qt leaves the pane asked about out of this list, so a tab group of two panes yields exactly
  // the other one.
  EXPECT_EQ(frame->tabifiedDockWidgets(frame->Pane(400)), QList<QDockWidget*>{frame->Pane(137)});
  // The pattern is matched against object names, not label texts, and is anchored so that a name
  // merely containing "Pane" does not count.
  EXPECT_EQ(frame->findChildren<QLabel*>(QRegularExpression("^Pane")).size(), 7);

  // The file opened in an audio child window whose panes show its format.
  ASSERT_EQ(frame->Children().size(), 1u);
  EXPECT_EQ(frame->Children()[0]->GetActiveDocument()->GetPathName(), wave);
  frame->UpdateCommandUI();
  // MakeWave was given just a name, so these texts describe its default format: two channels,
  // 44100 Hz, 16 bits. The leading space in the rate is part of the expected text.
  EXPECT_EQ(PaneText(frame, 59145), "Stereo");
  EXPECT_EQ(PaneText(frame, 59146), " 44.1kHz");
  EXPECT_EQ(PaneText(frame, 59147), "16 Bits");
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath", ""), wave);
  EXPECT_EQ(m_app->RecentFiles().Entries(), std::vector<std::string>{wave});
  // The splash is up, the tip is not (a file was named).
  EXPECT_NE(app::CSplashWnd::Current(), nullptr);
  EXPECT_TRUE(frame->findChildren<app::CTipDlg*>().isEmpty());
  EXPECT_EQ(m_boxes.Count(), 0u);

  // Called in the test body so that the shutDown hook runs while log, which it captures by
  // reference, still exists.
  m_app->ExitInstance();
  EXPECT_EQ(log, (std::vector<std::string>{"start 1", "shutdown"}));
}

TEST_F(AppTest, NoFileShowsTheTipOfTheDayAndAKeyTakesTheSplashAway) {
  Start({}, true);
  EXPECT_EQ(Frame()->findChildren<app::CTipDlg*>().size(), 1);
  ASSERT_NE(app::CSplashWnd::Current(), nullptr);
  // The key goes to the frame, not to the splash, so the splash has to notice input meant for
  // another window. Posted events are then run before Current is read again.
  QTest::keyClick(Frame(), Qt::Key_A);
  QApplication::processEvents();
  EXPECT_EQ(app::CSplashWnd::Current(), nullptr);
}

TEST_F(AppTest, OpenLastEditedOpensTheMostRecentFileOnlyWhileItExists) {
  const std::string kept = MakeWave("kept.wav");
  const std::string gone = MakeWave("gone.wav");
  struct Case {
    int openLast;
    std::string recent;
    bool commandLine;
    size_t children;
  } cases[] = {
      {1, kept, false, 1},
      {0, kept, false, 0},
      {1, gone, false, 0},
      {1, kept, true, 1},  // the command line wins: only its file opens
  };
  // The file is made and then removed, so its path is like that of a real recent file and differs
  // just in no longer existing. That case must open nothing and show no message.
  fs::remove(gone);
  for (const Case& c : cases) {
    // Written before Start, which acts on them, and again for each case because the profile
    // outlives the application and opening a file changes the recent list.
    platform::WriteProfileInt("VEXOR64", "OpenLastEdited", c.openLast);
    platform::WriteProfileString("Recent File List", "File1", c.recent);
    const std::string other = MakeWave("other.wav");
    Start(c.commandLine ? std::vector<std::string>{other} : std::vector<std::string>{});
    ASSERT_EQ(Frame()->Children().size(), c.children) << c.recent;
    // With no child expected there is no first element to look at.
    if (c.children) {
      EXPECT_EQ(Frame()->Children()[0]->GetActiveDocument()->GetPathName(), c.commandLine ? other : c.recent);
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
    // The application goes first, then its pending events, then the globals return to their
    // defaults, so that no state in memory carries over from one case to the next.
    m_app.reset();
    QApplication::processEvents();
    GetGlobals() = CVxGlobals();
  }
}

TEST_F(AppTest, AMissingChosenTemporaryFolderWarnsAndStartUpGoesOn) {
  platform::WriteProfileString("VEXOR64", "TempPath", (m_temp / "no-such-folder").string());
  // Queued before Start because the warning appears inside it, and a modal box needs its answer
  // ready.
  m_boxes.Answer({platform::IDCANCEL});
  Start({});
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("temporary files does not exist"), std::string::npos);
  // After Cancel, start-up must not have created the folder.
  EXPECT_FALSE(fs::exists(m_temp / "no-such-folder"));
  EXPECT_TRUE(Frame()->isVisible());
}

// Technology 0 saves the MME names, 1 the Guid names and 2 the ASIO names, while DriverTechnology
// and PreRollBuffs are saved for all three. The names in notWritten belong to the other
// technologies.
TEST_F(AppTest, SaveDeviceSettingsWritesTheValuesOfTheCurrentTechnology) {
  struct Case {
    int technology;
    std::vector<const char*> written, notWritten;
  } cases[] = {
      {0, {"MMERecDev", "MMEPlayDev"}, {"GuidDevIn", "ASIORecDev"}},
      {1, {"GuidDevIn", "GuidDevOut"}, {"MMERecDev", "ASIOPlayDev"}},
      {2, {"ASIORecDev", "ASIOPlayDev"}, {"MMEPlayDev", "GuidDevOut"}},
  };
  for (const Case& c : cases) {
    // Without a new profile for each case, the names written for technology 0 would still be there
    // when technology 1 is checked for their absence.
    fs::remove(m_temp / "profile.ini");
    platform::SetProfileFile(m_temp / "profile.ini");
    app::CVexorApp application(false);
    // Set after the application is constructed, so the constructor cannot replace the value under
    // test.
    GetGlobals().DriverTechnology = c.technology;
    GetGlobals().ASIOPlayDev = "default";
    application.SaveDeviceSettings();
    EXPECT_EQ(platform::GetProfileInt("VEXOR64", "DriverTechnology", -1), c.technology);
    EXPECT_TRUE(platform::HasProfileValue("VEXOR64", "PreRollBuffs"));
    for (const char* name : c.written) EXPECT_TRUE(platform::HasProfileValue("VEXOR64", name)) << c.technology << name;
    for (const char* name : c.notWritten)
      EXPECT_FALSE(platform::HasProfileValue("VEXOR64", name)) << c.technology << name;
  }
}

TEST_F(AppTest, StartAudioDriverMakesTheDeviceOfKnownTechnologiesOnly) {
  std::vector<int> made;
  app::SoundDeviceLayer().start = [&](int technology, const CVxGlobals&) { made.push_back(technology); };
  app::CVexorApp application(false);
  // The values 3 and -1 lie just outside the known range and must reach no device; the other three
  // must arrive once each, in order.
  for (int technology : {0, 1, 2, 3, -1}) {
    GetGlobals().DriverTechnology = technology;
    application.StartAudioDriver();
  }
  EXPECT_EQ(made, (std::vector<int>{0, 1, 2}));
}

// An empty host and localhost both mean this machine, so the URL is reduced to its path and %20
// becomes a space. A URL naming another host comes back whole, since its path would point at the
// wrong local file.
TEST_F(AppTest, ADesktopFileUrlIsTurnedIntoAPath) {
  EXPECT_EQ(app::PathFromCommandLineArgument("file:///home/a/My%20Song.wav"), "/home/a/My Song.wav");
  EXPECT_EQ(app::PathFromCommandLineArgument("file://localhost/x.wav"), "/x.wav");
  EXPECT_EQ(app::PathFromCommandLineArgument("/plain/path.wav"), "/plain/path.wav");
  EXPECT_EQ(app::PathFromCommandLineArgument("file://otherhost/x.wav"), "file://otherhost/x.wav");
}

}  // namespace

namespace {

TEST(DesktopEntry, TheDesktopFileValidatesAndOpensTheFileItIsGiven) {
  const std::string path = std::string(VX_APP_DATA_DIR) + "/vexor.desktop";
  const std::string text = vxtest::ReadBytes(path);
  // In a desktop entry %f stands for a single file name, which the program then receives as its
  // command-line argument.
  EXPECT_NE(text.find("Exec=vexor %f"), std::string::npos);
  EXPECT_NE(text.find("audio/x-wav"), std::string::npos);
  // The skip returns from the test here, so the two text checks above still count on a machine
  // without the tool.
  if (!vxtest::HaveTool("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
  std::string output;
  EXPECT_EQ(vxtest::RunTool({"desktop-file-validate", path}, &output), 0) << output;
}

}  // namespace
