// File New and Print Setup in the program as it starts: a new empty recording opens in its own
// window, takes a paste and is saved under a name the user gives (never over a file that exists,
// never losing changes on close); Print Setup sets up the printer that printing then uses.
#include <QAction>
#include <QMdiArea>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "support/SoundServers.h"
#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/DocumentServices.h"
#include "app/program/ProgramWindows.h"
#include "document/ClipboardWave.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/gui/ChopFileDialog.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "ui/ProgramPrinter.h"
#include "views/VexorView.h"
#include "wave/WaveBuffer.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

struct WaveFacts {
  uint32_t dataBytes = 0;
  int channels = 0, rate = 0, bits = 0;
};

WaveFacts ReadFacts(const std::string& path) {
  WaveFacts facts;
  CWaveBuffer wave;
  int blockAlign = 0;
  double seconds = 0;
  std::string name;
  bool bwf = false;
  EXPECT_EQ(wave.GetWaveFileInfo(path, &facts.dataBytes, &facts.channels, &facts.rate, &blockAlign, &facts.bits,
                                 nullptr, &seconds, &name, &bwf),
            0)
      << path;
  return facts;
}

class FileCommandsTest : public AudioAppTest {
 protected:
  void StartTheProgram() { StartProgramAsUsersDo(m_app); }
  void TearDown() override {
    ui::SetPageSetupDialog(nullptr);
    AudioAppTest::TearDown();
  }
  // The save dialog answers with this path (empty: Cancel), keeping the document's sample format.
  void SaveAnswers(std::string path) { ScriptDialogs().savePath = std::move(path); }
};

// In both editing modes: the new recording is empty, in the clipboard's format, pastes, and closing
// it with changes asks to save; Cancel in the save dialog keeps the window, a name saves the sound
// there and the working file goes with the window.
TEST_F(FileCommandsTest, FileNewOpensAnEmptyRecordingThatTakesAPasteAndIsSavedUnderTheUsersName) {
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartTheProgram();
    GetGlobals().SingleFileMode = fastEdit;
    // Another program's file of the first working name is never written over.
    const fs::path work = GetGlobals().TempPath;
    { std::ofstream(work / "Untitled1.wav") << "not ours"; }

    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav", 1, 48000)), 0);
    Trigger(ID_EDIT_SELECTALL);
    Trigger(ID_EDIT_COPY);
    const uint32_t clipBytes = ReadFacts(ClipboardFilePath()).dataBytes;
    ASSERT_GT(clipBytes, 0u);

    Trigger(ID_FILE_NEW);
    ASSERT_EQ(Frame()->Children().size(), 2u);
    const std::string untitled = Doc().GetPathName();
    EXPECT_EQ(untitled, (work / "Untitled2.wav").string());
    EXPECT_EQ(Frame()->ActiveChild()->windowTitle().toStdString(), "Untitled2.wav[*]");
    std::ifstream kept(work / "Untitled1.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not ours");
    const WaveFacts fresh = ReadFacts(untitled);
    EXPECT_EQ(fresh.dataBytes, 0u);
    EXPECT_EQ(fresh.channels, 1);
    EXPECT_EQ(fresh.rate, 48000);
    EXPECT_EQ(fresh.bits, 16);

    Trigger(ID_EDIT_INSERT);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Doc().GetView()->GetSourcePane()->GetLength(), clipBytes);

    // Yes, then Cancel in the save dialog: the window stays with its change.
    SaveAnswers("");
    m_boxes.Answer({platform::IDYES});
    EXPECT_FALSE(Frame()->ActiveChild()->close());
    ASSERT_EQ(Frame()->Children().size(), 2u);
    EXPECT_EQ(m_dialogs->offeredName, (m_temp / "Untitled2.wav").string()) << "offered in the folder last worked in";

    const std::string saved = (m_temp / (fastEdit ? "fast new.wav" : "classic new.wav")).string();
    SaveAnswers(saved);
    m_boxes.Answer({platform::IDYES});
    EXPECT_TRUE(Frame()->ActiveChild()->close());
    Settle();
    EXPECT_EQ(Frame()->Children().size(), 1u);
    EXPECT_EQ(ReadFacts(saved).dataBytes, clipBytes);
    EXPECT_FALSE(fs::exists(untitled)) << "the working file goes with its window";

    // Unchanged, it closes without a question and leaves nothing behind.
    Trigger(ID_FILE_NEW);
    const std::string empty = Doc().GetPathName();
    const size_t boxes = m_boxes.Count();
    EXPECT_TRUE(Frame()->ActiveChild()->close());
    Settle();
    EXPECT_EQ(m_boxes.Count(), boxes);
    EXPECT_FALSE(fs::exists(empty));
    m_app.reset();
    Settle();
  }
}

// FastEdit Mode switched both ways with a new recording active: the window comes back on the same
// working file with the same sound (a queued paste included) and no message, its session gone; it is
// still the user's unsaved sound, so closing asks, and after No nothing of it is left in the working
// folder. Empty, it closes without a question.
TEST_F(FileCommandsTest, ANewRecordingKeepsItsSoundThroughFastEditModeBothWays) {
  for (int fastEdit : {1, 0}) {
    for (bool withSound : {true, false}) {
      SCOPED_TRACE(std::string(fastEdit ? "FastEdit first" : "Classic Edit first") +
                   (withSound ? ", a paste" : ", empty"));
      StartTheProgram();
      // A save dialog, should one come, is cancelled.
      ScriptDialogs();
      GetGlobals().SingleFileMode = fastEdit;
      const fs::path work = GetGlobals().TempPath;
      ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav", 1, 48000)), 0);
      Trigger(ID_EDIT_SELECTALL);
      Trigger(ID_EDIT_COPY);
      const std::string sound = withSound ? WavDataChunk(ReadBytes(ClipboardFilePath())) : std::string();
      const std::set<std::string> before = FilesIn(work);

      Trigger(ID_FILE_NEW);
      ASSERT_EQ(Frame()->Children().size(), 2u);
      const std::string untitled = Doc().GetPathName();
      if (withSound) Trigger(ID_EDIT_INSERT);
      const size_t boxes = m_boxes.Count();
      for (int mode : {1 - fastEdit, fastEdit}) {
        SCOPED_TRACE(mode ? "switched to FastEdit" : "switched to Classic Edit");
        Trigger(ID_FASTEDITMODE);
        EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
        ASSERT_EQ(Frame()->Children().size(), 2u);
        ASSERT_NE(ActiveAudioDoc(), nullptr);
        EXPECT_EQ(Doc().GetPathName(), untitled);
        EXPECT_EQ(Doc().IsFastEdit(), mode != 0);
        EXPECT_TRUE(Doc().IsNewRecording());
        EXPECT_EQ(Doc().IsModified(), withSound);
        EXPECT_EQ(WavDataChunk(ReadBytes(untitled)), sound);
        EXPECT_EQ(Doc().GetView()->GetSourcePane()->GetLength(), sound.size());
        // The sound is in the working file itself: no edit is queued, and the session ended.
        EXPECT_EQ(Doc().UndoableEdits(), 0);
        if (mode == 0) {
          EXPECT_FALSE(fs::exists(fs::path(untitled).replace_extension(".ses")));
        }
      }

      m_boxes.Answer({platform::IDNO});
      Trigger(ID_FILE_CLOSE);
      Settle();
      EXPECT_EQ(m_boxes.Count(), boxes + (withSound ? 1 : 0));
      EXPECT_EQ(Frame()->Children().size(), 1u);
      EXPECT_EQ(FilesIn(work), before) << "the new recording's files go with its window";
      m_app.reset();
      Settle();
    }
  }
}

// FastEdit's Save Source on a new recording asks for a name instead of writing the working file;
// the window then shows the saved file and Save Source writes it in place from then on.
TEST_F(FileCommandsTest, SaveSourceOfANewRecordingAsksForAName) {
  StartTheProgram();
  GetGlobals().SingleFileMode = 1;
  platform::WriteProfileString("VEXOR64", "LastPath", (m_temp / "take.wav").string());
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_COPY);
  Trigger(ID_FILE_NEW);
  const std::string untitled = Doc().GetPathName();
  Trigger(ID_EDIT_INSERT);
  const std::string saved = (m_temp / "kept.wav").string();
  SaveAnswers(saved);
  Trigger(ID_FILE_SAVESOURCE);
  EXPECT_EQ(m_dialogs->offeredName, (m_temp / "Untitled1.wav").string()) << "offered in the folder last worked in";
  EXPECT_EQ(Doc().GetPathName(), saved);
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_GT(ReadFacts(saved).dataBytes, 0u);
  EXPECT_EQ(ReadFacts(untitled).dataBytes, 0u) << "the working file was not written";
}

// Chop File Into Pieces of a new recording, the dialog's proposal accepted: the pieces go where the
// user last worked, named after the recording's name of its own, not into the working folder.
TEST_F(FileCommandsTest, ChoppingANewRecordingPutsThePiecesWhereTheUserWorks) {
  StartTheProgram();
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_COPY);
  Trigger(ID_FILE_NEW);
  const fs::path untitled = Doc().GetPathName();
  Trigger(ID_EDIT_INSERT);
  const fs::path music = m_temp / "music";
  fs::create_directories(music);
  platform::WriteProfileString("VEXOR64", "LastPath", (music / "take.wav").string());
  CWaveDisp& pane = CVexorView::GetActiveWaveView()->SourcePane;
  for (uint32_t at : {pane.Length / 3, 2 * pane.Length / 3}) {
    pane.SetSelectionStart(at - at % pane.BlockAlign);
    pane.SetSelectionEnd(pane.SelStart);
    Trigger(ID_MARKER_ADDMARKER);
  }
  ASSERT_EQ(pane.MarkerCount, 2);
  const std::set<std::string> workBefore = FilesIn(untitled.parent_path());
  ModalAnswer chop(ModalAnswer::Of<docgui::CChopFileDlg>(), AcceptTheChopProposal);
  Trigger(ID_MARKER_CHOPFILEINTOPIECES);
  Settle();
  ASSERT_TRUE(chop.Answered());
  for (const std::string& file : FilesIn(untitled.parent_path()))
    EXPECT_TRUE(workBefore.count(file) || fs::path(file).extension() != ".wav") << file << ": a piece in the working folder";
  const std::set<std::string> pieces = FilesIn(music);
  EXPECT_EQ(pieces, (std::set<std::string>{(music / "Untitled101.wav").string(), (music / "Untitled102.wav").string(),
                                            (music / "Untitled103.wav").string()}));
}

// Chop File Into Pieces with a play list never replaces a playlist of the user's: a name the
// library's playlists have (song.xml), or one that cannot be written over (a folder take.xml), is
// saved under the next number that no playlist of the library has, in any case (Tune1.xml takes
// "tune1"). The user's own are left as they were, byte for byte.
TEST_F(FileCommandsTest, ChoppingIntoAPlayListWhoseNameIsBlockedNumbersItAmongTheLibrarysPlaylists) {
  const fs::path lists = m_temp / "library" / "VXPlaylists";
  fs::create_directories(lists / "take.xml");
  auto usersList = [](const char* name) {
    return std::string("<?xml version=\"1.0\"?>\n<VXPlaylist>\n\t<Name>") + name +
           "</Name>\n\t<List>\n\t\t<Tune>/music/elsewhere.wav</Tune>\n\t</List>\n</VXPlaylist>\n";
  };
  for (const char* name : {"take1", "song", "tune", "Tune1"})
    std::ofstream(lists / (std::string(name) + ".xml")) << usersList(name);
  platform::WriteProfileString("VEXOR64", "TuneDBPath", (m_temp / "library").string());
  StartTheProgram();
  GetGlobals().SingleFileMode = 0;
  const fs::path music = m_temp / "music";
  fs::create_directories(music);
  struct Case {
    const char* title;
    const char* usersOwn;  // the user's playlist that stays as it was
    const char* made;      // the playlist of the pieces
  } cases[] = {
      {"take", "take1", "take2"},
      {"song", "song", "song1"},
      {"tune", "Tune1", "tune2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string title = c.title;
    fs::copy_file(MakeWave(title + ".wav"), music / (title + ".wav"));
    ASSERT_EQ(m_app->OpenWaveFile((music / (title + ".wav")).string()), 0) << m_boxes.LastText();
    CWaveDisp& pane = CVexorView::GetActiveWaveView()->SourcePane;
    pane.SetSelectionStart(pane.Length / 2 - pane.Length / 2 % pane.BlockAlign);
    pane.SetSelectionEnd(pane.SelStart);
    Trigger(ID_MARKER_ADDMARKER);
    ASSERT_EQ(pane.MarkerCount, 1);
    ModalAnswer chop(ModalAnswer::Of<docgui::CChopFileDlg>(), [](QWidget* w) {
      auto* dialog = qobject_cast<docgui::CChopFileDlg*>(w);
      dialog->CheckDlgButton(1832, true);   // a play list
      dialog->CheckDlgButton(1761, false);  // no opening of the pieces
      dialog->SendCommand(platform::IDOK);
    });
    Trigger(ID_MARKER_CHOPFILEINTOPIECES);
    Settle();
    ASSERT_TRUE(chop.Answered());
    std::ifstream in(lists / (std::string(c.usersOwn) + ".xml"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), usersList(c.usersOwn)) << "the user's playlist";
    const fs::path made = lists / (std::string(c.made) + ".xml");
    ASSERT_TRUE(fs::is_regular_file(made));
    std::ifstream madeIn(made);
    const std::string list(std::istreambuf_iterator<char>(madeIn), {});
    for (const std::string& piece : {title + "01.wav", title + "02.wav"})
      EXPECT_NE(list.find((music / piece).string()), std::string::npos) << list;
  }
}

// Paste as New File writes a wave file under whatever name the user gives it; the program opens
// what it wrote as the sound it is, not as the video or the compressed file the name would say.
TEST_F(FileCommandsTest, PasteAsNewFileUnderAnotherKindOfNameOpensWhatItWrote) {
  StartTheProgram();
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav", 1, 48000)), 0);
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_COPY);
  const uint32_t clipBytes = ReadFacts(ClipboardFilePath()).dataBytes;
  ASSERT_GT(clipBytes, 0u);
  FileDialogRecorder files;
  for (const char* name : {"clip.mp4", "clip.mp3", "clip.avi", "clip.flac"}) {
    SCOPED_TRACE(name);
    const std::string path = (m_temp / name).string();
    files.Answer(path);
    const size_t boxes = m_boxes.Count();
    Trigger(ID_EDIT_PASTE_ASNEWFILE);
    Settle();
    EXPECT_EQ(m_boxes.Count(), boxes) << m_boxes.LastText();
    ASSERT_NE(ActiveAudioDoc(), nullptr);
    EXPECT_EQ(Doc().GetPathName(), path);
    EXPECT_EQ(Doc().GetView()->GetSourcePane()->GetLength(), clipBytes);
    EXPECT_TRUE(Frame()->ActiveChild()->close());
    Settle();
  }
  EXPECT_EQ(Frame()->Children().size(), 1u);
}

// Print Setup changes the one printer the print command then prints on.
TEST_F(FileCommandsTest, PrintUsesThePrinterThatPrintSetupSetUp) {
  StartTheProgram();
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  const QPageLayout::Orientation before = ui::ProgramPrinter().pageLayout().orientation();
  const QPageLayout::Orientation turned =
      before == QPageLayout::Landscape ? QPageLayout::Portrait : QPageLayout::Landscape;
  ui::SetPageSetupDialog([turned](QPrinter& printer, QWidget*) {
    printer.setPageOrientation(turned);
    return true;
  });
  Trigger(ID_FILE_PRINT_SETUP);
  // The print dialog shows that printer; Cancel prints nothing.
  QPrinter* printedOn = nullptr;
  ModalAnswer answer(ModalAnswer::Of<QPrintDialog>(), [&](QWidget* dialog) {
    printedOn = static_cast<QPrintDialog*>(dialog)->printer();
    static_cast<QPrintDialog*>(dialog)->reject();
  });
  Trigger(ID_FILE_PRINT);
  ASSERT_TRUE(answer.Answered());
  ASSERT_EQ(printedOn, &ui::ProgramPrinter());
  EXPECT_EQ(printedOn->pageLayout().orientation(), turned);
  ui::ProgramPrinter().setPageOrientation(before);
}

}  // namespace

namespace {

uint32_t SourceLength(app::CChildFrame* child) {
  auto* view = dynamic_cast<IVexorView*>(child->GetActiveView());
  return view ? view->GetSourcePane()->GetLength() : 0;
}

// New Window: another window on the active document. An edit in one shows in the other; closing one
// of several asks nothing and keeps the document; the last asks as any window does; Close Source
// closes them all after one question.
TEST_F(FileCommandsTest, NewWindowShowsTheSameDocumentAndOnlyItsLastWindowAsksToSave) {
  StartTheProgram();
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  app::CChildFrame* first = Frame()->ActiveChild();
  Trigger(ID_NEW_WINDOW);
  ASSERT_EQ(Frame()->Children().size(), 2u);
  app::CChildFrame* second = Frame()->ActiveChild();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetActiveDocument(), first->GetActiveDocument());
  Frame()->UpdateCommandUI();
  EXPECT_EQ(first->windowTitle().toStdString(), "take.wav:1[*]");
  EXPECT_EQ(second->windowTitle().toStdString(), "take.wav:2[*]");

  const uint32_t full = SourceLength(first);
  ASSERT_GT(full, 0u);
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_CUT);
  Settle();
  EXPECT_EQ(SourceLength(second), 0u);
  EXPECT_EQ(SourceLength(first), 0u) << "the other window shows the edit";

  const size_t boxes = m_boxes.Count();
  EXPECT_TRUE(first->close());
  Settle();
  ASSERT_EQ(Frame()->Children().size(), 1u);
  EXPECT_EQ(m_boxes.Count(), boxes);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(Doc().GetView(), dynamic_cast<IVexorView*>(second->GetActiveView()));
  Frame()->UpdateCommandUI();
  EXPECT_EQ(second->windowTitle().toStdString(), "take.wav[*]");

  m_boxes.Answer({platform::IDCANCEL});
  EXPECT_FALSE(second->close());
  EXPECT_EQ(m_boxes.Count(), boxes + 1);

  Trigger(ID_NEW_WINDOW);
  ASSERT_EQ(Frame()->Children().size(), 2u);
  m_boxes.Answer({platform::IDNO});
  Trigger(ID_FILE_CLOSE);
  Settle();
  EXPECT_TRUE(Frame()->Children().empty());
  EXPECT_EQ(m_boxes.Count(), boxes + 2);
}

// File > Exit with several windows (a document unchanged, the library, a changed document in two
// windows, another changed one): each changed document is asked once, in window order, before any
// window closes. Cancel leaves every window and document as it was, the edits of a document an
// earlier No gave up included; No to each closes them all.
TEST_F(FileCommandsTest, ExitAsksEveryChangedDocumentFirstAndItsCancelClosesNothing) {
  const fs::path library = m_temp / "library";
  WriteLibraryWithOneTrack(library, library);
  platform::WriteProfileString("VEXOR64", "TuneDBPath", library.string());
  StartTheProgram();
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("plain.wav")), 0);
  Trigger(ID_TOOLS_TUNELIBRARY);
  ASSERT_NE(Frame()->FindTuneLibraryDoc(), nullptr);
  auto openAndCut = [&](const std::string& name) {
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave(name)), 0);
    Trigger(ID_EDIT_SELECTALL);
    Trigger(ID_EDIT_CUT);
  };
  openAndCut("first.wav");
  Trigger(ID_NEW_WINDOW);
  openAndCut("second.wav");
  Settle();
  const std::vector<app::CChildFrame*> windows = Frame()->Children();
  ASSERT_EQ(windows.size(), 5u);
  auto* first = dynamic_cast<app::CAudioDoc*>(windows[2]->GetActiveDocument());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->GetVexorDoc().IsModified());
  ASSERT_EQ(SourceLength(windows[2]), 0u);

  size_t boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO, platform::IDCANCEL});
  Trigger(ID_APP_EXIT);
  const std::vector<platform::ShownMessageBox> asked = m_boxes.Shown();
  ASSERT_EQ(asked.size(), boxes + 2);
  EXPECT_NE(asked[boxes].text.find("first.wav"), std::string::npos) << asked[boxes].text;
  EXPECT_NE(asked[boxes + 1].text.find("second.wav"), std::string::npos) << asked[boxes + 1].text;
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Frame()->Children(), windows);
  EXPECT_TRUE(first->GetVexorDoc().IsModified());
  EXPECT_EQ(SourceLength(windows[2]), 0u) << "the edit the No gave up is still there";
  EXPECT_EQ(SourceLength(windows[3]), 0u);
  // The edit still undoes: the document's session was not closed.
  windows[2]->mdiArea()->setActiveSubWindow(windows[2]);
  Trigger(ID_EDIT_UNDO);
  EXPECT_GT(SourceLength(windows[2]), 0u);
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_CUT);

  boxes = m_boxes.Count();
  m_boxes.Answer({platform::IDNO, platform::IDNO});
  Trigger(ID_APP_EXIT);
  EXPECT_EQ(m_boxes.Count(), boxes + 2);
  EXPECT_TRUE(Frame()->Children().empty());
  EXPECT_FALSE(Frame()->isVisible());
}

}  // namespace
