// The audio document's command table, the transport commands with a fake transport and the
// recording dialog, and the selection and paging arithmetic on the pane model.
#include <gtest/gtest.h>

#include <set>

#include "VexorDocTestUtil.h"
#include "devices/RecordDialogInterface.h"
#include "resources/ResourceIds.h"
#include "wave/TransportInterface.h"

using doctest::DocBench;

namespace {

// A transport that plays nothing and logs the calls as text. Starting and stopping change its
// state, while pausing and resuming are just logged, so a test that needs the paused state sets it
// by hand.
class PlayTransport : public ITransport {
 public:
  int GetState() const override { return state; }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return false; }
  IFlashback* GetFlashback() const override { return nullptr; }
  int QueueStreamBlock(CWaveBuffer*) override { return 1; }
  std::string GetOutputFileName() const override { return {}; }
  int StopPlayback() override {
    calls.push_back("stop");
    state = kTransportStopped;
    return 0;
  }
  int PlayFile(const std::string& path, uint32_t start, uint32_t end, platform::HWND, bool, int) override {
    calls.push_back("play " + path + " " + std::to_string(start) + " " + std::to_string(end));
    state = kTransportPlaying;
    return 0;
  }
  void ResumePlayback() override { calls.push_back("resume"); }
  void PausePlayback() override { calls.push_back("pause"); }
  void SkipBack() override { calls.push_back("skipback"); }
  void SkipForward() override { calls.push_back("skipforward"); }
  void SetPlaySpeed(int permille, bool) override { calls.push_back("speed " + std::to_string(permille)); }
  std::string GetPlayFileName() const override { return {}; }
  // Not logged; the flag is read directly, and the call lists hold only what moves the playback.
  void SetLoop(bool on) override { loop = on; }
  bool HasOutputDevice() const override { return device; }

  int state = kTransportStopped;
  bool loop = false;
  bool device = true;
  std::vector<std::string> calls;
};

// Logs what the document passes on while a recording dialog is installed.
class Recorder : public IRecordDialog {
 public:
  void OnRecord() override { calls.push_back("record"); }
  void OnPreview() override { calls.push_back("preview"); }
  void StopTransport() override { calls.push_back("stop"); }
  void ResetElapsedTime() override { calls.push_back("reset"); }
  void ShowRecordedLength() override { calls.push_back("length"); }
  std::vector<std::string> calls;
};

class VexorDocCommandsTest : public DocBench {
 protected:
  void SetUp() override {
    DocBench::SetUp();
    // The document reaches its transport through this global, so the fake has to be in place
    // before a command runs.
    TransportInstance() = &m_transport;
  }
  void TearDown() override {
    TransportInstance() = nullptr;
    // One test installs a recorder that lives on its own stack. Clearing the pointer here keeps
    // later tests from reaching it after it is gone.
    RecordDialogInstance() = nullptr;
    DocBench::TearDown();
  }
  PlayTransport m_transport;
};

// A duplicate id in the table would make the handler depend on the order of the search, so ids
// must be unique and each must have a handler.
TEST_F(VexorDocCommandsTest, EveryCommandIdHasOneHandler) {
  std::set<unsigned> ids;
  // insert reports false in second when the id is already in the set.
  for (const DocCommand& c : CVexorDoc::GetCommandTable()) {
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    EXPECT_NE(c.handler, nullptr);
  }
  CVexorDoc& doc = Open(false);
  // An id outside the table is refused and has no update state, which leaves it to others to
  // handle.
  EXPECT_FALSE(doc.OnCmdMsg(12345));
  EXPECT_FALSE(doc.OnUpdateCmdUI(12345).has_value());
  // Ids of the undo list are answered as a range, even with no step on the stack.
  EXPECT_TRUE(doc.OnUpdateCmdUI(ID_UNDO_RECORD_FIRST + 3).has_value());
}

TEST_F(VexorDocCommandsTest, UpdateRulesFollowModeDestinationAndTransport) {
  for (bool fastEdit : {false, true}) {
    SCOPED_TRACE(fastEdit);
    CVexorDoc& doc = Open(fastEdit);
    // Saving the source belongs to FastEdit; scroll sync and opening a destination belong to
    // Classic mode. Hence the opposite signs.
    EXPECT_EQ(doc.OnUpdateCmdUI(ID_FILE_SAVESOURCE)->enabled, fastEdit);
    EXPECT_EQ(doc.OnUpdateCmdUI(ID_VIEW_SYNC)->enabled, !fastEdit);
    EXPECT_EQ(doc.OnUpdateCmdUI(ID_FILE_OPENDESTINATION)->enabled, !fastEdit);
    EXPECT_FALSE(doc.OnUpdateCmdUI(ID_FILE_CLOSEDESTINATION)->enabled);
    // Nothing to undo in either mode: greyed, saying so.
    EXPECT_FALSE(doc.OnUpdateCmdUI(ID_UNDO_LAST_EDIT)->enabled);
    EXPECT_EQ(doc.OnUpdateCmdUI(ID_UNDO_LAST_EDIT)->reason, "No Undo's Available");
    // Save Destination As: in FastEdit mode while modified, else with a destination.
    EXPECT_FALSE(doc.OnUpdateCmdUI(ID_FILE_SAVE_AS)->enabled);
    doc.SetModifiedFlag(true);
    // Differs from the source path on purpose: a destination equal to the source would grey Make
    // Destination the Source for another reason.
    doc.m_strDestPath = m_source + ".d";
    EXPECT_TRUE(doc.OnUpdateCmdUI(ID_FILE_SAVE_AS)->enabled);
    EXPECT_EQ(doc.OnUpdateCmdUI(ID_FILE_MAKEDESTINATIONTHESOURCE)->enabled, !fastEdit);
    // Both values are put back so that the document is left without a destination or a pending
    // change.
    doc.m_strDestPath.clear();
    doc.SetModifiedFlag(false);
  }
  CVexorDoc& doc = Open(false);
  // One row for each transport state from 100 to 105. Play and pause can both be checked, as at
  // 102, and fast forward is enabled at 101 and 102 alone.
  struct Row {
    int state;
    bool playChecked, pauseChecked, fastForward;
  } rows[] = {{100, false, false, false}, {101, true, false, true},  {102, true, true, true},
              {103, true, false, false},  {104, true, false, false}, {105, false, true, false}};
  for (const Row& r : rows) {
    m_transport.state = r.state;
    EXPECT_EQ(*doc.OnUpdateCmdUI(ID_PLAY_FILE)->checked, r.playChecked) << r.state;
    EXPECT_EQ(*doc.OnUpdateCmdUI(ID_PAUSE_FILE)->checked, r.pauseChecked) << r.state;
    EXPECT_EQ(doc.OnUpdateCmdUI(ID_FAST_FORWARD)->enabled, r.fastForward) << r.state;
  }
  // The busy flag greys the command even though a document is open and the transport is present.
  g_Busy = 1;
  EXPECT_FALSE(doc.OnUpdateCmdUI(ID_PLAY_FILE)->enabled);
}

// A destination that is the window's own source file has nothing to become the source: Make
// Destination the Source is greyed, saying why, whether or not the result waits to be saved, and
// does nothing; Close Destination keeps its rule.
TEST_F(VexorDocCommandsTest, MakeDestinationTheSourceIsGreyedWhileTheDestinationIsTheSource) {
  CVexorDoc& doc = Open(false);
  doc.SetModifiedFlag(true);
  // The unsaved flag must make no difference, because it is the equal paths that decide.
  for (int unsaved : {0, 1}) {
    SCOPED_TRACE(unsaved);
    doc.m_strDestPath = m_source;
    doc.m_bDestUnsaved = unsaved;
    const std::optional<CommandState> make = doc.OnUpdateCmdUI(ID_FILE_MAKEDESTINATIONTHESOURCE);
    EXPECT_FALSE(make->enabled);
    EXPECT_EQ(make->reason, CVexorDoc::kDestinationIsSourceReason);
    EXPECT_TRUE(doc.OnUpdateCmdUI(ID_FILE_CLOSEDESTINATION)->enabled);
    // Called directly, past the greyed menu entry, to show that the handler refuses by itself: no
    // request reaches the host, and path and file stay as they were.
    doc.OnFileMakeDestinationTheSource();
    EXPECT_TRUE(HeadlessHost().makeDestRequests.empty());
    EXPECT_EQ(doc.m_strDestPath, m_source);
    EXPECT_TRUE(Exists(m_source));
  }
  // Any other destination: enabled, with no reason.
  MakeFreshDestination();
  const std::optional<CommandState> make = doc.OnUpdateCmdUI(ID_FILE_MAKEDESTINATIONTHESOURCE);
  EXPECT_TRUE(make->enabled);
  EXPECT_EQ(make->reason, "");
}

// One command does three things depending on the transport state: stopped it plays, playing it
// pauses, paused it resumes. The speed is set to 0 before the file is started.
TEST_F(VexorDocCommandsTest, PlayPausesResumesAndPlaysThePaneSelection) {
  CVexorDoc& doc = Open(false);
  Select(m_view->GetSourcePane(), 100, 900);
  doc.OnCmdMsg(ID_PLAY_FILE);
  doc.OnCmdMsg(ID_PLAY_FILE);  // playing: pause
  // The fake does not change its state on a pause, so the test does it.
  m_transport.state = kTransportPaused;
  doc.OnCmdMsg(ID_PLAY_FILE);  // paused: resume
  EXPECT_EQ(m_transport.calls,
            (std::vector<std::string>{"speed 0", "play " + m_source + " 100 900", "pause", "resume"}));
  // With "PlayFromCursor" and a cursor, from the cursor.
  m_transport.state = kTransportStopped;
  m_transport.calls.clear();
  // The cursor at 400 lies inside the selection from 100 to 900. It replaces the start, while the
  // end of the selection still ends the playback.
  GetGlobals().PlayFromCursor = 1;
  m_view->Source.CursorPos = 400;
  doc.OnPlayFile();
  EXPECT_EQ(m_transport.calls.back(), "play " + m_source + " 400 900");
  // The lower pane without a destination: 830; no device: 32921; busy: abort, nothing played.
  m_transport.state = kTransportStopped;
  // The lower pane has no file behind it yet, so the command must show a message and not fall back
  // to the source.
  m_view->SourceActive = false;
  doc.OnPlayFile();
  EXPECT_NE(m_boxes.LastText().find("There is no destination file to play"), std::string::npos);
  m_view->SourceActive = true;
  m_transport.device = false;
  doc.OnPlayFile();
  EXPECT_NE(m_boxes.LastText().find("Could not find any audio devices"), std::string::npos);
  m_transport.device = true;
  m_transport.calls.clear();
  // While an operation runs, play means abort: the flag is raised and the transport hears nothing,
  // not even a speed.
  g_Busy = 1;
  doc.OnPlayFile();
  EXPECT_EQ(g_Abort.load(), 1);
  EXPECT_TRUE(m_transport.calls.empty());
}

TEST_F(VexorDocCommandsTest, StopLoopSpaceAndTheRecordingDialog) {
  CVexorDoc& doc = Open(false);
  Select(m_view->GetSourcePane(), 0, 800);
  // A toggle: the first call sets the loop and starts playing, the second clears the loop and
  // stops.
  doc.OnPlayLooped();
  EXPECT_TRUE(m_transport.loop);
  EXPECT_TRUE(*doc.OnUpdateCmdUI(ID_PLAYLOOPED)->checked);
  EXPECT_EQ(m_transport.state, kTransportPlaying);
  doc.OnPlayLooped();
  EXPECT_FALSE(m_transport.loop);
  EXPECT_EQ(m_transport.state, kTransportStopped);
  // Space plays when stopped, stops when playing; Stop clears the abort flag when nothing runs.
  doc.OnCmdMsg(ID_PLAY_STOP);
  EXPECT_EQ(m_transport.state, kTransportPlaying);
  doc.OnCmdMsg(ID_PLAY_STOP);
  EXPECT_EQ(m_transport.state, kTransportStopped);
  EXPECT_EQ(g_Abort.load(), 0);
  // Fast forward skips while playing, resumes first while paused.
  m_transport.calls.clear();
  // Skipping from the paused state needs playback running, so resume has to come before the skip.
  // Skipping back adds no resume here, because the fake is still in the paused state and logs just
  // the skip.
  m_transport.state = kTransportPaused;
  doc.OnCmdMsg(ID_FAST_FORWARD);
  doc.OnCmdMsg(ID_SKIP_BACK);
  EXPECT_EQ(m_transport.calls, (std::vector<std::string>{"resume", "skipforward", "skipback"}));
  // The recording dialog takes the transport commands over.
  Recorder recorder;
  RecordDialogInstance() = &recorder;
  m_transport.calls.clear();
  // Seven ids lead to five recorder calls, so two of them do nothing while the dialog is there.
  // None may reach the transport, which could otherwise start playing during a recording.
  for (unsigned id :
       {ID_PLAY_FILE, ID_PAUSE_FILE, ID_STOP_FILE, ID_REWIND_FILE, ID_FAST_FORWARD_TO_END, ID_FAST_FORWARD, ID_PAUSE})
    doc.OnCmdMsg(id);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"record", "preview", "stop", "reset", "length"}));
  EXPECT_TRUE(m_transport.calls.empty());
}

// Positions are unsigned, so a step below 0 would wrap to a huge number. The rows placed near 0
// and near the length check that the result is clamped at both ends.
TEST_F(VexorDocCommandsTest, NudgePageAndSelectAllArithmetic) {
  // The step for the nudge rows: an end at 400 goes to 390, an end at 4 stops at 0, and length - 6
  // stops at the length and not 4 past it.
  GetGlobals().Nudge = 10;
  CVexorDoc& doc = Open(false);
  IWavePane* pane = m_view->GetSourcePane();
  const uint32_t length = pane->GetLength();
  struct Row {
    const char* name;
    unsigned id;
    uint32_t selStart, selEnd;
    uint32_t wantStart, wantEnd;
  } nudges[] = {
      {"end left to 0", ID_NUDGE_END_LEFT, 0, 4, 0, 0},
      {"end left", ID_NUDGE_END_LEFT, 0, 400, 0, 390},
      {"end right to the length", ID_NUDGE_END_RIGHT, 0, length - 6, 0, length},
      {"start left stops at 0", ID_NUDGE_START_LEFT, 6, 100, 0, 100},
      {"start right", ID_NUDGE_START_RIGHT, 6, 100, 16, 100},
  };
  for (const Row& r : nudges) {
    SCOPED_TRACE(r.name);
    Select(pane, r.selStart, r.selEnd);
    doc.OnCmdMsg(r.id);
    EXPECT_EQ(pane->GetSelectionStart(), r.wantStart);
    EXPECT_EQ(pane->GetSelectionEnd(), r.wantEnd);
  }
  // Forward moves by the width of the view. From 6000 to 7500 that would end at 9000, so the view
  // is pulled back to 6500 to 8000 and stays 1500 wide. Back from 300 has just 300 to show and
  // gives 0 to 300, and at 0 the view does not move.
  struct Page {
    const char* name;
    unsigned id;
    uint32_t viewStart, viewEnd;
    uint32_t wantStart, wantEnd;
  } pages[] = {
      {"forward", ID_PAGE_FORWARD, 0, 1000, 1000, 2000},
      {"forward at the end keeps the width", ID_PAGE_FORWARD, 6000, 7500, 6500, 8000},
      {"back near the start is narrower", ID_PAGE_BACK, 300, 1300, 0, 300},
      {"back at 0", ID_PAGE_BACK, 0, 1000, 0, 1000},
      {"back", ID_PAGE_BACK, 4000, 5000, 3000, 4000},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.name);
    // Set directly, so that each row starts from its own view and not from where the last command
    // left it.
    pane->SetVisibleRange(p.viewStart, p.viewEnd);
    doc.OnCmdMsg(p.id);
    EXPECT_EQ(pane->GetViewStart(), p.wantStart);
    EXPECT_EQ(pane->GetViewEnd(), p.wantEnd);
  }
  // Select All also resets the frequency range of the pane. With this switch on, the range is 10
  // to 4000; with it off, the two stored limits are used, here 50 and 3000.
  GetGlobals().SpectroFDef = 1;
  Select(pane, 10, 20);
  doc.OnCmdMsg(ID_EDIT_SELECTALL);
  EXPECT_EQ(pane->GetSelectionStart(), 0u);
  EXPECT_EQ(pane->GetSelectionEnd(), length);
  EXPECT_DOUBLE_EQ(pane->GetFMin(), 10.0);
  EXPECT_DOUBLE_EQ(pane->GetFMax(), 4000.0);
  GetGlobals().SpectroFDef = 0;
  GetGlobals().SpectroFMinFp = 50;
  GetGlobals().SpectroFMaxFp = 3000;
  doc.OnCmdMsg(ID_EDIT_SELECTALL);
  EXPECT_DOUBLE_EQ(pane->GetFMin(), 50.0);
  EXPECT_DOUBLE_EQ(pane->GetFMax(), 3000.0);
}

TEST_F(VexorDocCommandsTest, PanesSyncPreviewAndDialogs) {
  CVexorDoc& doc = Open(false);
  doc.OnCmdMsg(ID_SELECT_DEST_PANE);
  EXPECT_FALSE(m_view->SourceActive);
  doc.OnCmdMsg(ID_SELECT_SOURCE_PANE);
  EXPECT_TRUE(m_view->SourceActive);
  const int sync = doc.m_bSyncScroll;
  doc.OnCmdMsg(ID_VIEW_SYNC);
  // The handler flips the flag between 0 and 1, whatever it was at the start, and writes the same
  // value to the global settings.
  EXPECT_EQ(doc.m_bSyncScroll, 1 - sync);
  EXPECT_EQ(GetGlobals().SyncHScroll, 1 - sync);
  // Preview from here: the position under the context-menu point while the dialog previews.
  HeadlessHost().filterDialogOpen = true;
  HeadlessHost().previewDocument = &doc;
  m_view->ContextMenuX = 0;
  doc.OnCmdMsg(ID_PREVIEW_FROM_HERE);
  ASSERT_EQ(HeadlessHost().previewPositions.size(), 1u);
  // Pixel 0 is converted by the pane itself, so the expected position follows the current view.
  EXPECT_EQ(HeadlessHost().previewPositions[0], static_cast<int>(m_view->Source.PixelToPosition(0)));
  // The position went to the dialog, so nothing may be left waiting in the document.
  EXPECT_EQ(doc.m_nPreviewFrom, 0);
  doc.OnCmdMsg(ID_MARKSILENCE);
  doc.OnCmdMsg(ID_VIEW_FILEINFO);
  doc.OnCmdMsg(ID_DELETE_FILES);
  EXPECT_EQ(HeadlessHost().markSilenceCount, 1);
  EXPECT_EQ(HeadlessHost().fileInfoPaths, (std::vector<std::string>{m_source}));
  EXPECT_EQ(HeadlessHost().deleteFilesCount, 1);
}

}  // namespace
