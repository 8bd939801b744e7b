// The application's and the main frame's own commands: help, web links, tool windows, FastEdit on
// and off, cleaning up temporary files, Delete Files, channel selection, and the list of commands
// that stay greyed until their subsystems are built.
#include <QAction>
#include <QMdiArea>
#include <QMenuBar>

#include <cstdio>
#include <filesystem>
#include <set>

#include "AppTestSupport.h"
#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/Help.h"
#include "app/TuneLibraryImport.h"
#include "codecs/ExternalConverters.h"
#include "document/VexorDoc.h"
#include "platform/Globals.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "support/FrameworkTestUtil.h"
#include "wave/PeakFile.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Fixture for the tests that drive commands through the running application. It adds a recorder
// that stands in for the file dialogs and a teardown for the process-wide state these tests
// change.
class CommandsTest : public AudioAppTest {
 protected:
  // The help window is reached through a static Instance() and the channel flags are globals, so
  // both would carry over into the next test of the same process. They are cleared before the base
  // class takes its own part down.
  void TearDown() override {
    if (app::CHelpWindow* help = app::CHelpWindow::Instance()) delete help;
    g_LeftOnly = g_RightOnly = 0;
    AudioAppTest::TearDown();
  }
  // One byte is enough, because the tests that use it look at a file's name and whether it exists,
  // not at what it holds.
  void Touch(const fs::path& path) { WriteBytes(path, "x"); }
  // Answer() sets what the next file dialog returns. Several chosen files are passed as one string
  // with a newline between the paths.
  FileDialogRecorder m_files;
};

TEST(HelpMap, ContextsMapToTopicsAndEveryTopicHasAPage) {
  // 12345 and 0 both end at topic 1025, while 0x2019B and 0x2015A are two different contexts that
  // share topic 1096.
  const std::pair<unsigned, unsigned> cases[] = {
      {0x2019B, 1096}, {12345, 1025}, {26, 1220}, {0x2015A, 1096}, {0x1E122, 1054}, {796, 1340}, {0, 1025}};
  for (const auto& [data, topic] : cases) EXPECT_EQ(app::HelpTopicFor(data), topic) << data;
  for (unsigned topic : app::HelpTopics()) {
    const app::HelpTopic* page = app::FindHelpTopic(topic);
    // This has to be an ASSERT, since the next line dereferences the page.
    ASSERT_NE(page, nullptr) << topic;
    EXPECT_GT(std::string(page->text).size(), 20u) << topic;
  }
  EXPECT_NE(app::HelpContentsHtml().find("help:1096"), std::string::npos);
}

TEST_F(CommandsTest, HelpRequestsOpenTheHelpWindowAtTheirTopicAndCommandThreeAtTheContents) {
  Start({});
  // Command 1 takes the first argument as a help context, and 0x2019B leads to topic 1096 as in
  // the HelpMap cases. Command 3 below opens the contents, which count as topic 0.
  m_app->WinHelp(0x2019B, 1);
  app::CHelpWindow* help = app::CHelpWindow::Instance();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->CurrentTopic(), 1096u);
  EXPECT_TRUE(help->toPlainText().startsWith("Opening and saving files"));
  m_app->WinHelp(0, 3);
  EXPECT_EQ(help->CurrentTopic(), 0u);
  // The pointer fetched at the start is still used here, so all three requests must be served by
  // one window. A window recreated for each request would leave it dangling.
  Frame()->OnCommand(ID_HELP_RESTORINGARECORDING);
  EXPECT_EQ(help->CurrentTopic(), 1021u);
}

TEST_F(CommandsTest, OnlyHttpAndHttpsAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://vexor.example.org/", true}, {"HTTP://example.org/a?b", true}, {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},            {"javascript:alert(1)", false},  {"https:///nohost", false},
      {"http://a b", false},                {"", false}};
  for (const auto& [address, ok] : cases) EXPECT_EQ(app::IsWebAddress(address), ok) << address;
  Start({});
  // At first start no link has an address: each is greyed and says why, none opens a placeholder.
  Frame()->UpdateCommandUI();
  for (const app::WebLink& link : app::WebLinks()) {
    QAction* action = Frame()->Action(link.command);
    EXPECT_FALSE(action->isEnabled()) << link.setting;
    EXPECT_TRUE(action->text().endsWith(app::kWebAddressNotSetSuffix)) << action->text().toStdString();
  }
  // The setting is now filled, but with a program path. Being set must not be enough to enable the
  // link.
  platform::WriteProfileString("VEXOR64", "WebURL", "/usr/bin/xterm");
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_HELP_HOMEPAGE)->isEnabled()) << "not a web address";
  // OnCommand is called directly and so gets past the greyed menu item. The handler has to refuse
  // by itself, with one message that quotes the address.
  Frame()->OnCommand(ID_HELP_HOMEPAGE);
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find("/usr/bin/xterm"), std::string::npos);
  // A set address enables its link under its own text.
  platform::WriteProfileString("VEXOR64", "ManualURL", "https://example.org/manual.pdf");
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_HELP_MANUAL)->isEnabled());
  EXPECT_EQ(Frame()->Action(ID_HELP_MANUAL)->text().toStdString(), "User's Manual PDF");
}

TEST_F(CommandsTest, ToolWindowsToggleOrRaiseOneWindowPerKeyAndStayGreyedWithoutAMaker) {
  Start({});
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_VIEW_XYDISPLAY)->isEnabled());
  // Counts the windows really created, which tells raising an existing window apart from making
  // another one.
  int made = 0;
  auto maker = [&](QWidget* parent) -> QWidget* {
    ++made;
    auto* w = new QWidget(parent, Qt::Tool);
    return w;
  };
  // Registering a maker is what makes a tool window available. The menu state is read again only
  // after the next UpdateCommandUI, hence the call before the check.
  app::RegisterToolWindow(resources::ToolWindowKey::XYDisplay, maker);
  app::RegisterToolWindow(resources::ToolWindowKey::MultiFilter, maker);
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_VIEW_XYDISPLAY)->isEnabled());
  // The XY display toggles: the second command closes it.
  Frame()->OnCommand(ID_VIEW_XYDISPLAY);
  ASSERT_NE(Frame()->ToolWindow(resources::ToolWindowKey::XYDisplay), nullptr);
  Frame()->OnCommand(ID_VIEW_XYDISPLAY);
  EXPECT_EQ(Frame()->ToolWindow(resources::ToolWindowKey::XYDisplay), nullptr);
  // Both Multi-Filter commands raise the one window.
  Frame()->OnCommand(ID_FILTER_BUILDAFILTER);
  QWidget* multi = Frame()->ToolWindow(resources::ToolWindowKey::MultiFilter);
  Frame()->OnCommand(ID_FILTER_BUILDAFILTER2);
  EXPECT_EQ(Frame()->ToolWindow(resources::ToolWindowKey::MultiFilter), multi);
  // Four commands made two windows: the XY display once, since its second command closed it, and
  // the Multi-Filter once, since its second command found the first window.
  EXPECT_EQ(made, 2);
  // The makers are registered outside the fixture and the lambda holds a reference to the local
  // counter. A null maker takes each entry out again before the counter goes out of scope, and the
  // commands are greyed once more for later tests.
  app::RegisterToolWindow(resources::ToolWindowKey::XYDisplay, nullptr);
  app::RegisterToolWindow(resources::ToolWindowKey::MultiFilter, nullptr);
}

TEST_F(CommandsTest, TheFastEditSwitchChangesTheSettingOnlyWhenTheDocumentAgreed) {
  Start({});
  // The mode has to be set before the file is opened, because the document takes FastEdit or
  // Classic Edit from it at that moment.
  GetGlobals().SingleFileMode = 1;
  const std::string wave = MakeWave("take.wav");
  ASSERT_EQ(m_app->OpenWaveFile(wave), 0);
  ASSERT_TRUE(ActiveAudioDoc()->IsFastEdit());
  // A queued edit: the document asks, and Cancel keeps both the document and the setting.
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->OnCommand(ID_EDIT_CUT);
  m_boxes.Answer({platform::IDCANCEL});
  Frame()->OnCommand(ID_FASTEDITMODE);
  EXPECT_EQ(GetGlobals().SingleFileMode, 1);
  ASSERT_EQ(Frame()->Children().size(), 1u);
  EXPECT_TRUE(ActiveAudioDoc()->IsFastEdit());
  // The box count runs on through the whole test, so it is 1 after Cancel and must be exactly 2
  // after No. A second question during the reopening would make it 3.
  EXPECT_EQ(m_boxes.Count(), 1u);
  // No: asked once, the setting changes and the file opens again in Classic Edit.
  m_boxes.Answer({platform::IDNO});
  Frame()->OnCommand(ID_FASTEDITMODE);
  EXPECT_EQ(m_boxes.Count(), 2u);
  EXPECT_EQ(GetGlobals().SingleFileMode, 0);
  ASSERT_EQ(Frame()->Children().size(), 1u);
  EXPECT_FALSE(ActiveAudioDoc()->IsFastEdit());
  EXPECT_EQ(ActiveAudioDoc()->GetPathName(), wave);
  // Back on while another Classic document is active: the setting alone would not reopen it when
  // the document is already in the new mode.
  GetGlobals().SingleFileMode = 1;
  // The setting was written directly, so it says 1 while the open document is still Classic. The
  // command flips it to 0, which the document already matches, and it stays as it is.
  Frame()->OnCommand(ID_FASTEDITMODE);
  EXPECT_EQ(GetGlobals().SingleFileMode, 0);
  EXPECT_FALSE(ActiveAudioDoc()->IsFastEdit());
}

TEST_F(CommandsTest, DeletingTemporaryFilesKeepsWhatOpenDocumentsStillUse) {
  const fs::path work = m_temp / "work";
  // Two of these names qualify: vxtmp1.wav and vxtmp2.PKF. The others fail by extension
  // (vxtmp3.ses, and vxtmp. with none) or by prefix (other.wav). vxtmp4.WAV would qualify by name
  // and is held back just by the in-use list passed below.
  for (const char* name : {"vxtmp1.wav", "vxtmp2.PKF", "vxtmp3.ses", "other.wav", "vxtmp.", "vxtmp4.WAV"})
    Touch(work / name);
  // A folder whose name fits the pattern must not be listed either.
  fs::create_directories(work / "vxtmpdir.wav");
  std::vector<std::string> expected = {(work / "vxtmp1.wav").string(), (work / "vxtmp2.PKF").string()};
  // Vectors compare element by element, so the order of the result is checked as well. The
  // function only lists: the files are still there for the second half of the test.
  EXPECT_EQ(app::TemporaryFilesToDelete(work.string(), {(work / "vxtmp4.WAV").string()}), expected);

  // End to end: a Classic cut keeps its undo copy in the working folder; cleaning up leaves it.
  Start({});
  const std::string savedTemp = GetTempFolderString();
  // The working folder must be switched before the cut, or the undo copy would land outside the
  // folder being cleaned. The old value is put back at the end because the setting is not part of
  // the fixture.
  SetTempFolderString(work.string());
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->OnCommand(ID_EDIT_CUT);
  std::vector<std::string> inUse;
  ActiveAudioDoc()->CollectFilesInUse(inUse);
  std::vector<std::string> undoCopies;
  for (const std::string& f : inUse) {
    // rfind with position 0 tests for a prefix. Names that are not on disk are skipped, since the
    // check after the clean-up could not hold for them.
    if (fs::path(f).filename().string().rfind("vxtmp", 0) == 0 && fs::exists(f)) undoCopies.push_back(f);
  }
  // Without at least one undo copy the loop that follows the clean-up would pass without checking
  // anything.
  ASSERT_FALSE(undoCopies.empty());
  m_boxes.Answer({platform::IDYES});
  Frame()->OnCommand(ID_EDIT_DELETEALLTEMPFILES);
  for (const std::string& f : undoCopies) EXPECT_TRUE(fs::exists(f)) << f;
  // Left over from the first half and used by no open document, so the same command that spares
  // the undo copy has to remove these two.
  EXPECT_FALSE(fs::exists(work / "vxtmp1.wav"));
  EXPECT_FALSE(fs::exists(work / "vxtmp2.PKF"));
  EXPECT_TRUE(fs::exists(work / "vxtmp3.ses"));
  EXPECT_TRUE(fs::exists(work / "other.wav"));
  SetTempFolderString(savedTemp);
}

TEST(DeleteFilesQuestion, OneFileNamesItsPathAndManyListElevenNamesAndTheRest) {
  // A plain TEST has no fixture to start the application for it.
  EnsureApp();
  EXPECT_EQ(app::DeleteFilesQuestion({"/a/b/take.wav"}), "Are you sure you want to delete the file /a/b/take.wav");
  std::vector<std::string> fifteen, eleven;
  for (int i = 1; i <= 15; ++i) fifteen.push_back("/f/t" + std::to_string(i) + ".wav");
  // Eleven is the limit of the list. With 15 files the names t1 to t11 are shown and 15 - 11 = 4
  // are counted in the last line; with exactly 11 that line must be missing.
  eleven.assign(fifteen.begin(), fifteen.begin() + 11);
  const std::string many = app::DeleteFilesQuestion(fifteen);
  EXPECT_EQ(many.rfind("Are you sure you want to delete the following files:\nt1.wav,\nt2.wav,\n", 0), 0u);
  EXPECT_NE(many.find("t11.wav,\n\n... plus 4 more"), std::string::npos);
  EXPECT_EQ(many.find("t12.wav"), std::string::npos);
  const std::string all = app::DeleteFilesQuestion(eleven);
  EXPECT_EQ(all.find("plus"), std::string::npos);
  EXPECT_NE(all.find("t11.wav,\n"), std::string::npos);
}

TEST_F(CommandsTest, DeleteFilesRemovesEachFileWithItsPeakAndSessionFilesButNotAnOpenOne) {
  Start({});
  const std::string a = MakeWave("a.wav"), b = MakeWave("b.wav"), open = MakeWave("open.wav");
  // Each wave gets a peak file and a session file of its own, so that there is something to remove
  // beside it.
  for (const std::string& f : {a, b}) {
    Touch(GetPeakFileNameFor(f));
    Touch(fs::path(f).replace_extension(".ses"));
  }
  m_files.Answer(a + "\n" + b);
  // One Yes answers for the whole selection.
  m_boxes.Answer({platform::IDYES});
  m_app->DeleteSoundFiles();
  for (const std::string& f : {a, b}) {
    EXPECT_FALSE(fs::exists(f));
    EXPECT_FALSE(fs::exists(GetPeakFileNameFor(f)));
    EXPECT_FALSE(fs::exists(fs::path(f).replace_extension(".ses")));
  }
  // The last file of the selection is remembered, even though it has just been deleted.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath", ""), b);

  ASSERT_EQ(m_app->OpenWaveFile(open), 0);
  // No answer is queued for the open file: the one new box has to be the refusal that asks for its
  // window to be closed, and the file must survive.
  const size_t before = m_boxes.Count();
  m_files.Answer(open);
  m_app->DeleteSoundFiles();
  EXPECT_TRUE(fs::exists(open));
  ASSERT_EQ(m_boxes.Count(), before + 1);
  EXPECT_NE(m_boxes.LastText().find("Close its window"), std::string::npos);
}

TEST_F(CommandsTest, ExtractAudioFromVideoOpensEachSoundTrackBesideItsVideoAndStopsAtAFailure) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  SetCodecHelperFolder(VX_HELPER_DIR);
  Start({});
  // A video whose sound track is a known wave (PCM in AVI, so the samples come back exactly).
  const std::string tone = MakeWave("tone.wav", 2, 8000);
  const std::string clip = (m_temp / "clip.avi").string();
  // The test picture source has no end of its own, so -shortest makes the clip stop with the tone.
  ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=32x32:rate=5", "-i", tone, "-shortest",
                     "-c:v", "mjpeg", "-c:a", "pcm_s16le", clip}),
            0);
  // The wave of that name is the user's and stays; the sound track gets a numbered name.
  WriteBytes(m_temp / "clip.wav", "the user's file");
  const std::string broken = (m_temp / "broken.mp4").string(), after = (m_temp / "after.avi").string();
  WriteBytes(broken, "not a video");
  fs::copy_file(clip, after);
  // The order matters: a good video, one that fails, then another good one. The last shows whether
  // the run goes on after a failure.
  m_files.Answer(clip + "\n" + broken + "\n" + after);
  Frame()->OnCommand(ID_EXTRACT_AUDIO);
  SetCodecHelperFolder("");

  std::vector<std::string> opened;
  for (app::CChildFrame* child : Frame()->Children()) opened.push_back(child->GetActiveDocument()->GetPathName());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0], (m_temp / "clip.wav").string());
  EXPECT_EQ(fs::path(opened[0]).parent_path(), m_temp.path());
  // Exact equality is possible because the track is stored as uncompressed PCM.
  EXPECT_EQ(ReadWavSamples(opened[0]), ReadWavSamples(tone));
  EXPECT_EQ(ReadBytes(m_temp / "clip.wav"), "the user's file");
  // The broken file stopped the run with the converter's message naming it and the cause; the video
  // after it was left.
  EXPECT_NE(m_boxes.LastText().find(broken + "\nNo sound track could be read"), std::string::npos)
      << m_boxes.LastText();
  EXPECT_FALSE(fs::exists(m_temp / "broken.wav"));
  EXPECT_FALSE(fs::exists(m_temp / "after.wav"));
  // The remembered path is that of the video that succeeded, not of the one that stopped the run.
  EXPECT_EQ(platform::GetProfileString("VEXOR64", "LastPath", ""), clip);
}

// A stand-in for the music library's document until the library window is built.
class StandInLibrary : public app::CDocument {
 public:
  // Accepts every path, even one with no file behind it. The declined case needs that, since its
  // library opens under a database name that does not exist on disk.
  bool OnOpenDocument(const std::string&) override { return true; }
};

TEST_F(CommandsTest, TheLibraryTakesOverThePreviousEditionsLibraryOnlyWhenAskedAndNeverOverwrites) {
  Start({});
  m_app->DocManager()
      .FindTemplate(IDR_LIBRARYTYPE)
      ->SetMakers([] { return std::make_unique<StandInLibrary>(); },
                  [](app::CDocument* d) { return new app::CView(d); });
  // The previous edition's library: a database, two playlists and a file that is not one.
  const fs::path old = m_temp / "old library";
  auto put = [](const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    WriteBytes(path, bytes);
  };
  put(old / "ZoReroZe.xml", "old database");
  put(old / "VXPlaylists" / "a.xml", "old a");
  put(old / "VXPlaylists" / "b.xml", "old b");
  put(old / "VXPlaylists" / "notes.txt", "not a playlist");
  // The old library is found through the previous edition's own profile, not through this
  // program's settings.
  platform::WritePrivateProfileString("VEXOR64", "TuneDBPath", old.string(), app::PreviousEditionProfile());
  auto open = [&](const fs::path& folder) {
    // A library left open by an earlier step would otherwise be the one found below. The folder is
    // changed only after it is closed.
    Frame()->CloseAllChildren();
    GetGlobals().TuneDBPath = folder.string();
    Frame()->OnCommand(ID_TOOLS_TUNELIBRARY);
    app::CDocument* library = Frame()->FindTuneLibraryDoc();
    return library ? library->GetPathName() : std::string();
  };

  // Declined: nothing is copied, the library opens empty.
  const fs::path declined = m_temp / "declined";
  m_boxes.Answer({platform::IDNO});
  EXPECT_EQ(open(declined), (declined / "ZoReroZe.xml").string());
  EXPECT_NE(m_boxes.LastText().find("Would you like to import your VXForensics 10 VXTunes database"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(declined / "ZoReroZe.xml"));

  // Taken: the database and the playlists, except one the new folder already has.
  const fs::path fresh = m_temp / "new";
  // Planted before the import to clash with the old playlist of the same name; its content tells
  // afterwards which of the two won.
  put(fresh / "VXPlaylists" / "b.xml", "mine");
  m_boxes.Answer({platform::IDYES});
  EXPECT_EQ(open(fresh), (fresh / "ZoReroZe.xml").string());
  EXPECT_EQ(ReadBytes(fresh / "ZoReroZe.xml"), "old database");
  EXPECT_EQ(ReadBytes(fresh / "VXPlaylists" / "a.xml"), "old a");
  EXPECT_EQ(ReadBytes(fresh / "VXPlaylists" / "b.xml"), "mine");
  EXPECT_FALSE(fs::exists(fresh / "VXPlaylists" / "notes.txt"));
  // The import copies and does not move: the old database must remain as it was.
  EXPECT_EQ(ReadBytes(old / "ZoReroZe.xml"), "old database");
  // No working file with the .vxpart ending may stay behind anywhere in the new folder.
  for (const auto& e : fs::recursive_directory_iterator(fresh))
    EXPECT_EQ(e.path().string().find(".vxpart"), std::string::npos) << e.path();

  // With a database of its own the question does not come again.
  const size_t shown = m_boxes.Count();
  EXPECT_EQ(open(fresh), (fresh / "ZoReroZe.xml").string());
  EXPECT_EQ(m_boxes.Count(), shown);
  Frame()->CloseAllChildren();
}

TEST_F(CommandsTest, ChannelSelectionSetsTheFlagsAndIsGreyedForTheFirstDriverTechnologyAndMonoFiles) {
  Start({});
  // With the value 1 the channel commands are available for a stereo file. The test goes back to 0
  // at its end to see them greyed.
  GetGlobals().DriverTechnology = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("stereo.wav")), 0);
  Frame()->OnCommand(ID_LEFTONLY);
  EXPECT_EQ(g_LeftOnly, 1);
  EXPECT_EQ(g_RightOnly, 0);
  EXPECT_TRUE(Frame()->Action(ID_LEFTONLY)->isChecked());
  EXPECT_FALSE(Frame()->Action(ID_LEFTPLUSRIGHT)->isChecked());
  Frame()->OnCommand(ID_LEFTPLUSRIGHT);
  // Left plus right is the state in which neither flag is set.
  EXPECT_EQ(g_LeftOnly + g_RightOnly, 0);
  EXPECT_TRUE(Frame()->Action(ID_RIGHTONLY)->isEnabled());
  // The second argument makes a one-channel file, for which choosing a side has no meaning.
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("mono.wav", 1)), 0);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_RIGHTONLY)->isEnabled());
  GetGlobals().DriverTechnology = 0;
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_LEFTPLUSRIGHT)->isEnabled());
}

TEST_F(CommandsTest, ADemoItemMakesItsRecordingOnFirstUseAndOpensIt) {
  Start({});
  Frame()->UpdateCommandUI();
  QAction* demo = Frame()->Action(ID_DEMO_HISS_BURST);
  ASSERT_TRUE(demo->isEnabled());
  // Goes through the menu action itself instead of OnCommand, which also proves that the item is
  // connected. Pending events are then processed before the result is examined.
  demo->trigger();
  QApplication::processEvents();
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
  ASSERT_NE(Frame()->ActiveDocument(), nullptr);
  const fs::path made = Frame()->ActiveDocument()->GetPathName();
  EXPECT_EQ(made.filename(), "HissBurstDemo.wav");
  EXPECT_EQ(made.parent_path().filename(), "WaveFiles");
  ASSERT_TRUE(fs::exists(made));
  // The file made once is used again as it stands.
  const auto written = fs::last_write_time(made);
  Frame()->OnCommand(ID_DEMO_HISS_BURST);
  EXPECT_EQ(fs::last_write_time(made), written);
}

}  // namespace
