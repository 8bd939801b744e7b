// The "*" in a window's title, in the program as it starts: it stands exactly while the document
// differs from what its file held when it was opened or last saved. Every edit sets it; undoing
// back to the opened or saved state clears it, in Classic Edit and in FastEdit, through Undo, the
// Undo list and the FastEdit history (where picking a later entry again redoes). A file a window
// shows is never rewritten behind it by another command.
#include <QAction>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ModalAnswer.h"
#include "ProgramTestSupport.h"
#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/gui/CrossfadeDialog.h"
#include "filters/dialogs/EqualizerDialogs.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/SliderCtrl.h"
#include "views/VexorView.h"

namespace {

using namespace vxtest;

constexpr int kRate = 22050;
constexpr uint32_t kFrame = 2;  // mono 16-bit
constexpr double kSeconds = 4.0;

uint32_t Bytes(double seconds) { return static_cast<uint32_t>(seconds * kRate) * kFrame; }

class ModifiedTitleTest : public AudioAppTest {
 public:
  // Four seconds of mono noise that never repeats, so that every edit changes the bytes it reaches.
  std::string MakeTake(const std::string& name) { return NoiseTake(m_temp / name, kSeconds, kRate, 777); }
  // The program started as a user starts it, in Classic Edit with progress in its own window, and
  // the take "phone call.wav" made (not opened); returns its path.
  std::string StartInClassicEditWithACall() {
    StartProgramAsUsersDo(m_app);
    GetGlobals().UseStatusProgress = 0;
    GetGlobals().SingleFileMode = 0;
    return MakeTake("phone call.wav");
  }
  CWaveDisp& Pane() { return CVexorView::GetActiveWaveView()->SourcePane; }
  void Select(double from, double to) {
    Pane().SetSelectionStart(Bytes(from));
    Pane().SetSelectionEnd(Bytes(to));
  }
  // What the user sees: the "*" of the window's title (and of the main window's).
  bool TitleStar() {
    Frame()->UpdateCommandUI();
    app::CChildFrame* child = Frame()->ActiveChild();
    EXPECT_EQ(child->isWindowModified(), Frame()->isWindowModified());
    return child->isWindowModified();
  }

  // ---- what the user does
  void Cut() {
    Select(1, 1.5);
    Trigger(ID_EDIT_CUT);
  }
  void Mute() {
    Select(0.25, 0.75);
    Trigger(ID_EDIT_MUTE);
  }
  void Crossfade() {
    Select(0, 0.5);
    Trigger(ID_EDIT_COPY);
    Select(2, 2.5);
    Trigger(ID_EDIT_CROSSFADE);
    docgui::CCrossfade* crossfade = docgui::CCrossfade::Instance();
    ASSERT_NE(crossfade, nullptr);
    crossfade->SendCommand(platform::IDOK);
    Settle();
  }
  // The equalizer's first band moved and Run pressed: FastEdit queues the result as an edit of the
  // source; Classic Edit writes it into the destination pane.
  void RunEqualizer() {
    Select(0.5, 3);
    // Classic Edit asks whether to make the destination from a copy of the source first: Yes.
    if (!Doc().m_bFastEdit && Doc().m_strDestPath.empty()) m_boxes.Answer({platform::IDYES});
    RunEqualizerBandDown();
  }
  void Undo() { Trigger(ID_EDIT_UNDO); }
  // An entry of the Undo button's list on the Edit toolbar: FastEdit lists the history oldest
  // first (entry 0: the file as opened) and shows the stream up to the one picked; Classic Edit
  // lists its steps newest first and undoes down to the one picked.
  void PickUndoListEntry(int fromOldest) {
    QMenu* menu = Frame()->DropDownMenu(IDR_MENU_UNDO);
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    std::vector<QAction*> entries;
    for (QAction* action : menu->actions())
      if (action->data().toUInt() >= ID_UNDO_RECORD_FIRST && action->data().toUInt() <= ID_UNDO_RECORD_LAST)
        entries.push_back(action);
    ASSERT_GT(entries.size(), static_cast<size_t>(fromOldest));
    if (!Doc().m_bFastEdit) std::reverse(entries.begin(), entries.end());
    entries[static_cast<size_t>(fromOldest)]->trigger();
    Settle();
  }
  void PickNewestHistoryEntry() {
    QMenu* menu = Frame()->DropDownMenu(IDR_MENU_UNDO);
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QAction* newest = nullptr;
    for (QAction* action : menu->actions())
      if (action->data().toUInt() >= ID_UNDO_RECORD_FIRST && action->data().toUInt() <= ID_UNDO_RECORD_LAST)
        newest = action;
    ASSERT_NE(newest, nullptr);
    newest->trigger();
    Settle();
  }
  // File > Save Source As, the name typed into the save dialog and its Save pressed.
  void SaveSourceAs() {
    const std::string path = (m_temp / ("saved" + std::to_string(++m_saves) + ".wav")).string();
    AudioAppTest::SaveSourceAs(path);
    ASSERT_EQ(Doc().GetPathName(), path);
  }
  void SaveSource() { Trigger(ID_FILE_SAVESOURCE); }
  // File > Close Destination, No to keeping the new result.
  void DiscardDestination() {
    m_boxes.Answer({platform::IDNO});
    Trigger(ID_FILE_CLOSEDESTINATION);
    ASSERT_TRUE(Doc().m_strDestPath.empty());
  }
  void AddMarker() {
    Select(2, 2);
    Trigger(ID_MARKER_ADDMARKER);
  }
  // `command` (Save Source As, Save Destination As) with `path` typed into the save dialog, Save
  // pressed and Yes to replacing the file there.
  void SaveThroughDialog(unsigned command, const std::string& path) {
    ModalAnswer replace(ModalAnswer::Of<QMessageBox>(),
                        [](QWidget* w) { ClickButton(qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)); });
    ModalAnswer answer(ModalAnswer::Of<wavegui::CSaveWaveDialog>(), [path](QWidget* w) {
      auto* dialog = qobject_cast<wavegui::CSaveWaveDialog*>(w);
      TypeFileName(dialog->FileView(), path);
      dialog->SendCommand(platform::IDOK);
    });
    Trigger(command);
    ASSERT_TRUE(answer.Answered()) << "no save dialog came up";
  }
  // The file dragged from the desktop onto the main window and dropped.
  void DropOnMainWindow(const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);
    Settle();
  }

  int m_saves = 0;
};

struct Action {
  const char* what;
  std::function<void(ModifiedTitleTest&)> act;
  bool star;  // the title shows "*" afterwards
};

struct TitleCase {
  const char* name;
  bool fastEdit;
  std::vector<Action> actions;
};

const Action kCut{"Cut", [](ModifiedTitleTest& t) { t.Cut(); }, true};
const Action kMute{"Mute", [](ModifiedTitleTest& t) { t.Mute(); }, true};
const Action kCrossfade{"Crossfade", [](ModifiedTitleTest& t) { t.Crossfade(); }, true};
const Action kRun{"Equalizer Run", [](ModifiedTitleTest& t) { t.RunEqualizer(); }, true};
Action UndoTo(bool star) { return {"Undo", [](ModifiedTitleTest& t) { t.Undo(); }, star}; }
Action PickEntry(int fromOldest, bool star) {
  return {"pick in the Undo list", [fromOldest](ModifiedTitleTest& t) { t.PickUndoListEntry(fromOldest); }, star};
}
const Action kRedoToNewest{"pick the newest history entry", [](ModifiedTitleTest& t) { t.PickNewestHistoryEntry(); },
                           true};
const Action kSaveAs{"Save Source As", [](ModifiedTitleTest& t) { t.SaveSourceAs(); }, false};
const Action kSaveSource{"Save Source", [](ModifiedTitleTest& t) { t.SaveSource(); }, false};

TEST_F(ModifiedTitleTest, TheStarFollowsWhetherTheDocumentDiffersFromItsFile) {
  const std::vector<TitleCase> cases = {
      {"Classic: Cut, Undo", false, {kCut, UndoTo(false)}},
      {"Classic: Crossfade, Undo", false, {kCrossfade, UndoTo(false)}},
      {"Classic: two edits undone one by one", false, {kCut, kMute, UndoTo(true), UndoTo(false)}},
      {"Classic: two edits undone from the Undo list", false, {kCut, kMute, PickEntry(0, false)}},
      {"Classic: an edit after Save Source As, undone past the save",
       false,
       {kCut, kSaveAs, kMute, UndoTo(false), UndoTo(true)}},
      {"Classic: a Run's result discarded, then the earlier Cut undone",
       false,
       {kCut, kRun,
        {"Close Destination, No", [](ModifiedTitleTest& t) { t.DiscardDestination(); }, true},
        UndoTo(false)}},
      {"FastEdit: Cut, Undo", true, {kCut, UndoTo(false)}},
      {"FastEdit: Run, Undo", true, {kRun, UndoTo(false)}},
      {"FastEdit: Crossfade, Undo", true, {kCrossfade, UndoTo(false)}},
      {"FastEdit: the opened file picked in the history, the newest again, then Undo twice",
       true,
       {kCut, kMute, PickEntry(0, false), kRedoToNewest, UndoTo(true), UndoTo(false)}},
      {"FastEdit: the saved state picked in the history after Save Source",
       true,
       {kCut, kSaveSource, kMute, PickEntry(1, false), kRedoToNewest, UndoTo(false), UndoTo(true)}},
      {"FastEdit: an edit after Save Source As", true, {kCut, kSaveAs, kMute, UndoTo(false)}},
      {"FastEdit: a new edit in place of one undone after Save Source",
       true,
       {kCut, kSaveSource, UndoTo(true), kMute, kCut, UndoTo(true)}},
  };
  StartProgramAsUsersDo(m_app);
  GetGlobals().UseStatusProgress = 0;
  int index = 0;
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    GetGlobals().SingleFileMode = c.fastEdit ? 1 : 0;
    ASSERT_EQ(m_app->OpenWaveFile(MakeTake("take" + std::to_string(index++) + ".wav")), 0);
    Settle();
    ASSERT_EQ(Doc().m_bFastEdit, c.fastEdit);
    ASSERT_FALSE(TitleStar()) << "just opened";
    int step = 0;
    for (const Action& a : c.actions) {
      SCOPED_TRACE(std::to_string(++step) + ": " + a.what);
      a.act(*this);
      if (HasFatalFailure()) return;
      EXPECT_EQ(TitleStar(), a.star) << (a.star ? "the document differs from its file: \"*\""
                                                : "the document is what its file holds: no \"*\"");
    }
    // Whatever is left unsaved is discarded (Classic Edit asks only about a new result).
    const bool asks = Doc().m_bFastEdit || (Doc().m_bDestUnsaved && !Doc().m_strDestPath.empty());
    if (TitleStar() && asks) m_boxes.Answer({platform::IDNO});
    Trigger(ID_FILE_CLOSE);
    Settle();
  }
}

// A file open in one window is never made the destination of another: an edit or a run there
// rewrites the destination in place, and the file's own window would hold a sound other than the
// one it opened, with no "*" and nothing to undo. The user is told instead, and the file stays.
TEST_F(ModifiedTitleTest, AFileOpenInAnotherWindowIsNeverMadeTheDestination) {
  struct Naming {
    const char* name;
    std::function<void(const std::string&)> nameIt;
  };
  FileDialogRecorder files;
  const std::vector<Naming> namings = {
      {"File > Open Destination",
       [this, &files](const std::string& path) {
         files.Answer(path);
         Trigger(ID_FILE_OPENDESTINATION);
       }},
      {"Save Destination As over a run's result",
       [this](const std::string& path) {
         RunEqualizer();
         ScriptDialogs().savePath = path;
         Trigger(ID_FILE_SAVE_AS);
       }},
      {"Close Destination, Yes to keeping the result under a name",
       [this, &files](const std::string& path) {
         RunEqualizer();
         m_boxes.Answer({platform::IDYES});
         files.Answer(path);
         Trigger(ID_FILE_CLOSEDESTINATION);
       }},
  };
  const std::string call = StartInClassicEditWithACall();
  const std::string callBytes = ReadBytes(call);
  ASSERT_EQ(m_app->OpenWaveFile(call), 0);
  Settle();
  int index = 0;
  for (const Naming& naming : namings) {
    SCOPED_TRACE(naming.name);
    ASSERT_EQ(m_app->OpenWaveFile(MakeTake("other" + std::to_string(index++) + ".wav")), 0);
    Settle();
    const std::string destination = Doc().m_strDestPath;
    const size_t boxes = m_boxes.Count();
    naming.nameIt(call);
    if (HasFatalFailure()) return;
    EXPECT_NE(Doc().m_strDestPath, call);
    EXPECT_GT(m_boxes.Count(), boxes);
    EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_FILE_OPEN_ELSEWHERE));
    // What the user does next in the lower pane: the clipboard inserted at its start.
    if (!Doc().m_strDestPath.empty() && Doc().m_strDestPath != destination) {
      Select(0, 0.5);
      Trigger(ID_EDIT_COPY);
      Trigger(ID_SELECT_DEST_PANE);
      Trigger(ID_EDIT_PASTE_PASTEATSTART);
    }
    EXPECT_TRUE(ReadBytes(call) == callBytes) << "the file of the other window changed";
    // Classic Edit asks only about a new result: it is let go.
    if (Doc().m_bDestUnsaved && !Doc().m_strDestPath.empty()) m_boxes.Answer({platform::IDNO});
    Trigger(ID_FILE_CLOSE);
    Settle();
  }
}

// A file that one window holds as its destination is neither opened nor saved onto from another:
// an edit or a run into the destination rewrites the file in place, so a window that opened it
// would hold a sound other than its own with no "*" and nothing to undo, and a sound saved onto it
// would be overwritten by that window's next edit. The user is told, as for a file open in
// another window, and the file stays as it was; a file open as another window's source still
// brings that window forward.
TEST_F(ModifiedTitleTest, AnotherWindowsDestinationIsNeverOpenedOrSavedOnto) {
  struct Naming {
    const char* name;
    std::function<void(const std::string&)> nameIt;
  };
  FileDialogRecorder files;
  const std::vector<Naming> namings = {
      {"File > Open, the name typed into its dialog", [this](const std::string& path) { OpenThroughFileMenu(path); }},
      {"dropped onto the main window", [this](const std::string& path) { DropOnMainWindow(path); }},
      {"File > Save Source As", [this](const std::string& path) { SaveThroughDialog(ID_FILE_SAVESOURCEAS, path); }},
      {"Save Destination As over a run's result",
       [this](const std::string& path) {
         RunEqualizer();
         SaveThroughDialog(ID_FILE_SAVE_AS, path);
       }},
      {"File > Open Destination",
       [this, &files](const std::string& path) {
         files.Answer(path);
         Trigger(ID_FILE_OPENDESTINATION);
       }},
  };
  const std::string call = StartInClassicEditWithACall();
  // Evidence opened as the destination of the call's window: a sound of its own.
  const std::string evidence = NoiseTake(m_temp / "evidence.wav", kSeconds, kRate, 4242);
  const std::string evidenceBytes = ReadBytes(evidence);
  ASSERT_EQ(m_app->OpenWaveFile(call), 0);
  Settle();
  files.Answer(evidence);
  Trigger(ID_FILE_OPENDESTINATION);
  ASSERT_EQ(Doc().m_strDestPath, evidence);
  app::CChildFrame* holder = Frame()->ActiveChild();
  auto heldElsewhere = [&] {
    for (app::CChildFrame* child : Frame()->Children()) {
      auto* audio = dynamic_cast<app::CAudioDoc*>(child->GetActiveDocument());
      if (child == holder || !audio) continue;
      if (audio->GetVexorDoc().GetPathName() == evidence || audio->GetVexorDoc().m_strDestPath == evidence) return true;
    }
    return false;
  };
  int index = 0;
  for (const Naming& naming : namings) {
    SCOPED_TRACE(naming.name);
    ASSERT_EQ(m_app->OpenWaveFile(MakeTake("other" + std::to_string(index++) + ".wav")), 0);
    Settle();
    const size_t boxes = m_boxes.Count();
    naming.nameIt(evidence);
    if (HasFatalFailure()) return;
    EXPECT_GT(m_boxes.Count(), boxes);
    EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_FILE_OPEN_ELSEWHERE));
    EXPECT_FALSE(heldElsewhere()) << "a second window holds the evidence";
    // The user's next edit, in the window the file was named from.
    RunEqualizer();
    EXPECT_TRUE(ReadBytes(evidence) == evidenceBytes) << "the destination of the call's window changed";
    // Classic Edit asks only about a new result: it is let go.
    if (Doc().m_bDestUnsaved && !Doc().m_strDestPath.empty()) m_boxes.Answer({platform::IDNO});
    Trigger(ID_FILE_CLOSE);
    Settle();
  }
  EXPECT_EQ(Frame()->ActiveChild(), holder);
  EXPECT_EQ(Doc().m_strDestPath, evidence);
  // The call itself, named in File > Open from another window: its window comes forward, unasked.
  ASSERT_EQ(m_app->OpenWaveFile(MakeTake("last.wav")), 0);
  Settle();
  const size_t boxes = m_boxes.Count();
  OpenThroughFileMenu(call);
  EXPECT_EQ(Frame()->ActiveChild(), holder);
  EXPECT_EQ(m_boxes.Count(), boxes);
}

// A command that writes a new file at a name the user picks never writes it over a file a window
// shows: that window would hold a sound other than its file's, with no "*" and nothing to undo.
// The user is told instead, and the file and its window stay as they were. The user goes ahead: the
// name is chosen in the file dialog, which asked before a file of that name is replaced.
TEST_F(ModifiedTitleTest, ANewFileIsNeverWrittenOverAFileOpenInAWindow) {
  struct Writer {
    const char* name;
    bool fromTheFilesOwnWindow;
    std::function<void(const std::string&)> writeOnto;
  };
  FileDialogRecorder files;
  const auto pasteAsNewFile = [this, &files](const std::string& path) {
    Select(0, 0.5);
    Trigger(ID_EDIT_COPY);
    files.Answer(path);
    Trigger(ID_EDIT_PASTE_ASNEWFILE);
  };
  const std::vector<Writer> writers = {
      {"Edit > Paste as New File", false, pasteAsNewFile},
      {"Edit > Paste as New File over the window's own file", true, pasteAsNewFile},
      {"Edit > Change Sample Rate into that file", false,
       [this](const std::string& path) {
         SampleRateChoice choice;
         choice.rate = kRate / 2;
         choice.destination = path;
         ScriptDialogs().sampleRate = choice;
         Trigger(ID_EDIT_CHANGESAMPLERATE);
       }},
  };
  const std::string call = StartInClassicEditWithACall();
  const std::string callBytes = ReadBytes(call);
  ASSERT_EQ(m_app->OpenWaveFile(call), 0);
  Settle();
  const auto callWindows = [this, &call] {
    std::vector<CVexorDoc*> docs;
    for (app::CChildFrame* child : Frame()->Children())
      if (auto* audio = dynamic_cast<app::CAudioDoc*>(child->GetActiveDocument());
          audio && audio->GetVexorDoc().GetPathName() == call)
        docs.push_back(&audio->GetVexorDoc());
    return docs;
  };
  int index = 0;
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    if (!writer.fromTheFilesOwnWindow) {
      ASSERT_EQ(m_app->OpenWaveFile(MakeTake("other" + std::to_string(index++) + ".wav")), 0);
      Settle();
    }
    const size_t windows = Frame()->Children().size();
    const size_t boxes = m_boxes.Count();
    writer.writeOnto(call);
    if (HasFatalFailure()) return;
    EXPECT_GT(m_boxes.Count(), boxes);
    EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_FILE_OPEN_ELSEWHERE));
    EXPECT_TRUE(ReadBytes(call) == callBytes) << "the file of a window changed";
    EXPECT_EQ(Frame()->Children().size(), windows) << "no window opened";
    const std::vector<CVexorDoc*> shown = callWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0]->IsModified());
    if (!writer.fromTheFilesOwnWindow) {
      Trigger(ID_FILE_CLOSE);
      Settle();
    }
  }
}

// In Classic Edit an edit of the lower pane rewrites the destination file in place, and its undo
// step writes the old bytes back into that file. Once the window lets the file go (another file
// opened as the destination, Close Destination, Make Destination the Source), the file is no
// longer the window's: its Undo never writes into it, and Undo is greyed when nothing of the
// window's own is left to undo.
TEST_F(ModifiedTitleTest, UndoNeverWritesIntoADestinationTheWindowLetGo) {
  FileDialogRecorder files;
  const std::string call = StartInClassicEditWithACall();
  ASSERT_EQ(m_app->OpenWaveFile(call), 0);
  Settle();
  app::CChildFrame* window = Frame()->ActiveChild();
  struct LetGo {
    const char* name;
    std::function<void()> letGo;
  };
  const std::string other = NoiseTake(m_temp / "other.wav", kSeconds, kRate, 99);
  const std::vector<LetGo> ways = {
      {"File > Open Destination, another file",
       [&] {
         files.Answer(other);
         Trigger(ID_FILE_OPENDESTINATION);
         EXPECT_EQ(Doc().m_strDestPath, other);
       }},
      {"File > Close Destination", [&] { Trigger(ID_FILE_CLOSEDESTINATION); }},
      {"File > Make Destination the Source",
       [&] {
         Trigger(ID_FILE_MAKEDESTINATIONTHESOURCE);
         ASSERT_EQ(Frame()->Children().size(), 2u) << "the destination opens in a window of its own";
         Frame()->MdiArea()->setActiveSubWindow(window);
         Settle();
       }},
  };
  uint32_t seed = 4000;
  for (const LetGo& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string evidence =
        NoiseTake(m_temp / ("evidence" + std::to_string(seed) + ".wav"), kSeconds, kRate, seed);
    ++seed;
    const std::string original = ReadBytes(evidence);
    files.Answer(evidence);
    Trigger(ID_FILE_OPENDESTINATION);
    ASSERT_EQ(Doc().m_strDestPath, evidence);
    Trigger(ID_SELECT_DEST_PANE);
    CWaveDisp& lower = CVexorView::GetActiveWaveView()->DestPane;
    lower.SetSelectionStart(Bytes(0.25));
    lower.SetSelectionEnd(Bytes(0.75));
    Trigger(ID_EDIT_MUTE);
    const std::string muted = ReadBytes(evidence);
    ASSERT_NE(muted, original) << "the mute rewrote the destination in place";
    ASSERT_TRUE(UpdatedAction(ID_EDIT_UNDO)->isEnabled());

    way.letGo();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Frame()->ActiveChild(), window);
    for (int n = 0; n < 10 && UpdatedAction(ID_EDIT_UNDO)->isEnabled(); ++n) Trigger(ID_EDIT_UNDO);
    EXPECT_FALSE(UpdatedAction(ID_EDIT_UNDO)->isEnabled()) << "nothing of the window's is left to undo";
    EXPECT_TRUE(ReadBytes(evidence) == muted) << "Undo wrote into a file the window let go";
    // The next round starts from a window with no destination and no other window.
    if (!Doc().m_strDestPath.empty()) Trigger(ID_FILE_CLOSEDESTINATION);
    for (app::CChildFrame* child : Frame()->Children())
      if (child != window) child->close();
    Settle();
  }
}

// A result saved under a name is still the window's destination: the edits made to it before the
// save follow it, and Undo takes them back in the saved file.
TEST_F(ModifiedTitleTest, TheEditsOfAResultFollowItToTheNameItIsSavedUnder) {
  const std::string call = StartInClassicEditWithACall();
  ASSERT_EQ(m_app->OpenWaveFile(call), 0);
  Settle();
  RunEqualizer();
  ASSERT_TRUE(Doc().m_bDestUnsaved);
  const std::string result = ReadBytes(Doc().m_strDestPath);
  Trigger(ID_SELECT_DEST_PANE);
  CWaveDisp& lower = CVexorView::GetActiveWaveView()->DestPane;
  lower.SetSelectionStart(Bytes(1));
  lower.SetSelectionEnd(Bytes(1.5));
  Trigger(ID_EDIT_MUTE);
  ASSERT_NE(ReadBytes(Doc().m_strDestPath), result);
  const std::string named = (m_temp / "cleaned.wav").string();
  SaveThroughDialog(ID_FILE_SAVE_AS, named);
  ASSERT_EQ(Doc().m_strDestPath, named);
  ASSERT_TRUE(UpdatedAction(ID_EDIT_UNDO)->isEnabled()) << "the mute can still be undone";
  Trigger(ID_EDIT_UNDO);
  EXPECT_TRUE(ReadBytes(named) == result) << "Undo took the mute back in the saved file";
}

}  // namespace
