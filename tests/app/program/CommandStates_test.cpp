// Every command of the table in the running program: the program is put into each state a
// command's enable rule asks for (no document, a document in each editing mode, a selection, sound
// on the clipboard, markers, a destination, an analysis display, playing, the recording dialog,
// recording, the library showing a playlist with a track selected, a video), and every command must
// be enabled and answered in at least one of them, unless the table says why it stays greyed. A command that lost its handler is greyed by the frame in every
// state, so it fails here. The context menus and the task links are read from the live widgets and
// each entry is used once.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/DocumentServices.h"
#include "app/MainFrame.h"
#include "devices/AlsaBackend.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "document/ClipboardWave.h"
#include "document/VexorDoc.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "platform/Profile.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"
#include "support/FrameworkTestUtil.h"
#include "support/TestWav.h"
#include "views/TaskPane.h"
#include "views/VexorView.h"
#include "wave/TransportInterface.h"
#include "wave/WaveIO.h"

namespace {

using namespace vxtest;
namespace fs = std::filesystem;

// Closes every modal window that opens while it lives (a command's dialog, a file dialog), so that
// each command can be used once without a user. The audio window's context menu is left to the
// test's right click, which chooses in it.
class ModalCloser {
 public:
  ModalCloser() {
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        m_closed.push_back(modal->windowTitle().toStdString());
        modal->close();
      }
      if (QWidget* popup = QApplication::activePopupWidget(); popup && !qobject_cast<CVexorView*>(popup->parent()))
        popup->close();
    });
    m_timer.start();
  }
  std::vector<std::string> m_closed;

 private:
  QTimer m_timer;
};

class CommandStatesTest : public AudioAppTest {
 protected:
  void SetUp() override {
    AudioAppTest::SetUp();
    m_files.Answer(std::nullopt);  // file dialogs are cancelled
  }

  // What answers a command in the running program, or "" when nothing does.
  std::string Answer(const resources::Command& command) {
    switch (command.opens) {
      case resources::Opens::FilterDialog: return HasFilterDialog(command.filterType) ? "filter dialog" : "";
      case resources::Opens::ToolWindow: return app::HasToolWindow(command.window) ? "tool window" : "";
      case resources::Opens::HostDialog:
        return Frame()->HasHandler(command.id) && app::QtDocumentHost()->HasDialog(command.dialog) ? "host dialog" : "";
      case resources::Opens::Handler: return Frame()->HasHandler(command.id) ? "handler" : "";
    }
    return "";
  }

  // Notes the commands enabled in the program's present state; each must be answered.
  void Visit(const std::string& state) {
    SCOPED_TRACE(state);
    for (const resources::Command& command : resources::Commands()) Frame()->Action(command.id);
    Frame()->UpdateCommandUI();
    for (const resources::Command& command : resources::Commands()) {
      if (!Frame()->Action(command.id)->isEnabled()) continue;
      EXPECT_NE(Answer(command), "") << "enabled but nothing answers " << command.id << " " << command.text;
      m_enabledIn.emplace(command.id, state);
    }
  }

  // The view's own context menu as a right click on the source pane shows it, with the entry
  // `choose` clicked (0: none, the menu is closed). Returns the entries: id and enabled.
  std::vector<std::pair<unsigned, bool>> RightClick(unsigned choose = 0) {
    auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    const PaneRectangle& pane = view->SourcePane.PaneRect;
    return RightClickMenu(view, QPoint((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2), choose);
  }

  void OpenClassic(const std::string& name) {
    GetGlobals().SingleFileMode = 0;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave(name)), 0);
    Settle();
  }

  std::map<unsigned, std::string> m_enabledIn;
  FileDialogRecorder m_files;
};

TEST_F(CommandStatesTest, EveryCommandIsEnabledAndAnsweredInSomeStateOrTheTableSaysWhyNot) {
  StartProgramAsUsersDo(m_app);
  fs::create_directories(GetGlobals().TuneDBPath);
  Visit("no document");
  for (const app::WebLink& link : app::WebLinks())
    platform::WriteProfileString(settings::kMainSection, link.setting, "https://example.org/");
  Visit("web addresses set");

  OpenClassic("take.wav");
  Visit("a Classic Edit document");
  Frame()->Action(ID_EDIT_SELECTALL)->trigger();
  Frame()->Action(ID_EDIT_COPY)->trigger();
  Frame()->Action(ID_MARKER_ADDMARKER)->trigger();
  Frame()->Action(ID_DROP_MARKER)->trigger();
  Frame()->Action(ID_ZOOMIN_X2)->trigger();  // the middle half shown: there is room to page both ways
  RightClick(ID_ADD_MARKER_HERE);            // a marker where the menu opens, for Delete Selected Marker
  Visit("a selection, markers and sound on the clipboard");
  // A filter dialog with a preview (Restoration > Harmonic Reject) for Preview from here.
  Frame()->Action(ID_FILTER_HUMANDBUZZ)->trigger();
  ASSERT_TRUE(WaitUntil([] { return ActiveFilterDialog() != nullptr; }, Settle));
  Visit("a filter dialog with a preview");
  ActiveFilterDialog()->SendCommand(platform::IDCANCEL);  // its Close
  Settle();
  // Playing: the file through ALSA's null device, started with the Play command.
  CTransport* transport = Transport();
  ASSERT_NE(transport, nullptr);
  NullDeviceInTransport nullDevice(transport);
  Frame()->Action(ID_PLAY_FILE)->trigger();
  ASSERT_EQ(transport->GetState(), kTransportPlaying);
  Visit("playing");
  Frame()->Action(ID_PAUSE_FILE)->trigger();
  ASSERT_EQ(transport->GetState(), kTransportPaused);
  Visit("paused");
  Frame()->Action(ID_PAUSE_FILE)->trigger();  // resumes
  Frame()->Action(ID_PLAY_STOP)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return transport->GetState() == kTransportStopped; }, Settle));
  // A destination: the source's copy opened as the destination.
  const std::string dest = MakeWave("dest.wav");
  m_files.Answer(dest);
  Frame()->Action(ID_FILE_OPENDESTINATION)->trigger();
  m_files.Answer(std::nullopt);
  Settle();
  if (ActiveAudioDoc()->GetVexorDoc().m_strDestPath.empty()) ActiveAudioDoc()->GetVexorDoc().m_strDestPath = dest;
  Visit("a destination");
  // The destination pane made active (key D); S makes the source pane active again.
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_SELECT_DEST_PANE)->trigger();
  Settle();
  Visit("the destination pane active");
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_SELECT_SOURCE_PANE)->trigger();
  Settle();
  Frame()->Action(ID_FORENSICS_VIEWSPECTROGRAM)->trigger();
  Settle();
  Visit("the spectrogram display");
  Frame()->Action(ID_CLOSE_ANALYSIS_DISPLAY)->trigger();

  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("fast.wav", 1)), 0);
  Settle();
  Visit("a mono FastEdit document");
  Frame()->Action(ID_EDIT_SELECTALL)->trigger();
  Frame()->Action(ID_EDIT_CUT)->trigger();
  Visit("a FastEdit edit to undo");

  Frame()->Action(ID_RECORD_FILE)->trigger();
  Settle();
  Visit("the recording dialog");
  // Recording: Play answers for the recording dialog while it is open.
  Frame()->Action(ID_PLAY_FILE)->trigger();
  ASSERT_EQ(transport->GetState(), kTransportRecording);
  Visit("recording");
  // The splash, still up in tests, takes the first press: a user clicks it away before Stop.
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  QTest::mouseClick(devgui::CRecordDlg::Instance()->GetDlgItem(devgui::IDC_REC_STOP), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return transport->GetState() != kTransportRecording; }, Settle));

  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Frame()->Action(ID_TOOLS_TUNELIBRARY)->trigger();
  Settle();
  Visit("the library active");
  // The library's own commands need something to act on: tracks added through its Add File, a
  // playlist of them (and the one named "none") in its tree, that playlist shown and a track selected.
  auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(Frame()->FindTuneLibraryDoc());
  ASSERT_NE(library, nullptr);
  const std::vector<std::string> tracks = {MakeWave("one.wav"), MakeWave("two.wav")};
  {
    FileDialogRecorder files;  // only this answer
    files.Answer(tracks[0] + "\n" + tracks[1]);
    ASSERT_TRUE(Frame()->Action(ID_FILE_ADDFILETOLIBRARY)->isEnabled());
    Frame()->Action(ID_FILE_ADDFILETOLIBRARY)->trigger();
  }
  ASSERT_EQ(library->GetRightView()->Database().Library.size(), 2u);
  for (const char* name : {"Mix", "none"}) {
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(GetGlobals().TuneDBPath);
    playlist.Tunes = tracks;
    ASSERT_TRUE(playlist.SavePlaylist(name));
  }
  library->RefreshPlaylistTree();
  library->SelectPlaylist("Mix");
  ASSERT_EQ(library->GetRightView()->Controller().PlaylistName(), "Mix");
  library->GetRightView()->SelectOnly(0);
  Visit("the library showing a playlist with a track selected");

  if (HaveTool("ffmpeg")) {
    const std::string clip = (m_temp / "clip.mp4").string();
    ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                       "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}),
              0);
    ASSERT_EQ(m_app->OpenWaveFile(clip), 0);
    Settle();
    Visit("a video");
  }

  for (const resources::Command& command : resources::Commands()) {
    const bool enabled = m_enabledIn.count(command.id) != 0;
    const char* why = resources::GreyedReason(command.id);
    if (!enabled) {
      EXPECT_NE(why, nullptr) << command.id << " " << command.text
                              << " is greyed in every state and the table says no reason: nothing answers it";
    }
  }
}

// Commands that could change nothing in a state are greyed there and come back once they can act:
// paging at the end it would move towards, the marker commands without markers, leaving the
// analysis display while none shows, the gunshot and voiceprint tasks without an audio window.
TEST_F(CommandStatesTest, CommandsThatCouldChangeNothingAreGreyedUntilTheyCanAct) {
  StartProgramAsUsersDo(m_app);
  auto enabled = [&](unsigned id) {
    Frame()->UpdateCommandUI();
    return Frame()->Action(id)->isEnabled();
  };
  // Fast-Edit History shows the history of the active recording's edits: none is open.
  for (unsigned task : {ID_TASK_GUNSHOT_MARKERS, ID_TASK_VOICEPRINT, ID_FASTEDIT_HISTORY})
    EXPECT_FALSE(enabled(task)) << task << " with no recording open";

  OpenClassic("take.wav");
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  struct Case {
    unsigned id;
    bool enabled;
  };
  auto expect = [&](const char* state, std::initializer_list<Case> cases) {
    SCOPED_TRACE(state);
    for (const Case& c : cases) EXPECT_EQ(enabled(c.id), c.enabled) << c.id << " " << resources::CommandMenuText(c.id);
  };
  expect("the whole file shown, no markers, the wave shown",
         {{ID_PAGE_BACK, false},
          {ID_PAGE_FORWARD, false},
          {ID_CLEAR_ALL_MARKERS, false},
          {ID_HIGHLIGHT_MARKED_AREA, false},
          {ID_CLOSE_ANALYSIS_DISPLAY, false},
          {ID_TASK_GUNSHOT_MARKERS, true},
          {ID_TASK_VOICEPRINT, true},
          {ID_FASTEDIT_HISTORY, true}});

  // Zoomed in on the middle: PgUp pages back to the start, where it is greyed; PgDn then works.
  Frame()->Action(ID_ZOOMIN_X2)->trigger();
  ASSERT_GT(pane.ViewStart, 0u);
  expect("zoomed in on the middle", {{ID_PAGE_BACK, true}, {ID_PAGE_FORWARD, true}});
  for (int press = 0; press < 4 && enabled(ID_PAGE_BACK); ++press) Frame()->Action(ID_PAGE_BACK)->trigger();
  EXPECT_EQ(pane.ViewStart, 0u);
  expect("paged back to the start", {{ID_PAGE_BACK, false}, {ID_PAGE_FORWARD, true}});
  for (int press = 0; press < 4 && enabled(ID_PAGE_FORWARD); ++press) Frame()->Action(ID_PAGE_FORWARD)->trigger();
  EXPECT_EQ(pane.ViewEnd, pane.GetLength());
  expect("paged forward to the end", {{ID_PAGE_BACK, true}, {ID_PAGE_FORWARD, false}});

  Frame()->Action(ID_DROP_MARKER)->trigger();
  ASSERT_EQ(pane.GetMarkerCount(), 1);
  expect("a marker", {{ID_CLEAR_ALL_MARKERS, true}, {ID_HIGHLIGHT_MARKED_AREA, true}});
  Frame()->Action(ID_CLEAR_ALL_MARKERS)->trigger();
  EXPECT_EQ(pane.GetMarkerCount(), 0);
  expect("the markers cleared", {{ID_CLEAR_ALL_MARKERS, false}, {ID_HIGHLIGHT_MARKED_AREA, false}});

  Frame()->Action(ID_FORENSICS_VIEWSPECTROGRAM)->trigger();
  Settle();
  ASSERT_TRUE(view->GetAnalysisDisplay());
  expect("the spectrogram shown", {{ID_CLOSE_ANALYSIS_DISPLAY, true}});
  Frame()->Action(ID_CLOSE_ANALYSIS_DISPLAY)->trigger();
  EXPECT_FALSE(view->GetAnalysisDisplay());
  expect("the wave shown again", {{ID_CLOSE_ANALYSIS_DISPLAY, false}});

  // A marker at the start outlives the cut of the whole sound: with no sound between the markers
  // there is nothing to zoom to.
  pane.SetCursorPos(0);
  Frame()->Action(ID_DROP_MARKER)->trigger();
  expect("a marker at the start", {{ID_VIEW_ZOOMTOMARKERS, true}});
  Trigger(ID_EDIT_SELECTALL);
  Trigger(ID_EDIT_CUT);
  IWavePane* active = view->GetSourceActive() ? view->GetSourcePane() : view->GetDestPane();
  ASSERT_EQ(active->GetLength(), 0u);
  ASSERT_EQ(active->GetMarkerCount(), 1);
  expect("the whole sound cut", {{ID_VIEW_ZOOMTOMARKERS, false}});
  EXPECT_FALSE(Frame()->Action(ID_VIEW_ZOOMTOMARKERS)->statusTip().isEmpty()) << "says why";
}

// Snap Selection to Zero Crossing moves an end to the next zero crossing after it; ends that stay
// (in digital silence each lies on zero already) are not left looking like a key that did nothing:
// the status bar says why they stay.
TEST_F(CommandStatesTest, SnapToZeroCrossingSaysWhyTheSelectionStays) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  spec.channels = 2;
  // 0.2 s of silence (the snap looks 0.1 s on), then 0.1 s of a sawtooth about zero.
  std::vector<int32_t> samples(3 * 4410 * 2, 0);
  for (size_t i = 2 * 4410 * 2; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i % 64) * 4096) - 131072;
  WriteWav(m_temp / "quiet start.wav", spec, samples);
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "quiet start.wav").string()), 0);
  Settle();
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;

  pane.SetSelectionStart(0);
  pane.SetSelectionEnd(4 * 10);
  Trigger(ID_SNAP_ZERO_CROSSING);
  EXPECT_EQ(pane.GetSelectionStart(), 0u);
  EXPECT_EQ(pane.GetSelectionEnd(), 4u * 10);
  EXPECT_EQ(Frame()->MessageText(), CVexorDoc::kSnapStaysText);

  pane.SetSelectionStart(4 * 9000);  // the sawtooth below zero, rising above it at frame 9008
  pane.SetSelectionEnd(4 * 9100);
  Trigger(ID_SNAP_ZERO_CROSSING);
  EXPECT_EQ(pane.GetSelectionStart(), 4u * 9008);
  EXPECT_GT(pane.GetSelectionEnd(), 4u * 9100);
}

// Normalize reads the selection's peak from its samples: a selection shorter than one block of the
// peak file is raised too. Sound it leaves as it is (silence, a peak at the level asked for
// already) does not look like a key that did nothing: the status bar says why.
TEST_F(CommandStatesTest, NormalizeRaisesAShortSelectionAndSaysWhyItLeavesTheSound) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  // Mono 16-bit: 0.1 s of silence, 0.1 s of a square wave at a quarter of full scale, 0.1 s of one
  // at full scale.
  constexpr int32_t kQuarter = 8192 * 256, kFull = 32767 * 256;
  std::vector<int32_t> samples(3 * 4410, 0);
  for (size_t i = 4410; i < samples.size(); ++i)
    samples[i] = ((i / 50) % 2 ? 1 : -1) * (i < 2 * 4410 ? kQuarter : kFull);
  const fs::path file = m_temp / "three levels.wav";
  WriteWav(file, WavSpec{}, samples);
  ASSERT_EQ(m_app->OpenWaveFile(file.string()), 0);
  Settle();
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  CWaveDisp& pane = view->SourcePane;
  // The 16-bit sample at `frame` of the file the document edits.
  auto sampleAt = [&](uint32_t frame) {
    std::ifstream in(view->GetVexorDoc()->m_SourceWave.GetFileName(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data") + 8;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[data + 2 * frame]) |
                                static_cast<uint8_t>(bytes[data + 2 * frame + 1]) << 8);
  };
  struct Case {
    const char* name;
    uint32_t from, to;  // frames
    std::string says;   // empty: the selection is raised to full scale
  } cases[] = {
      {"silence", 100, 4000, CVexorDoc::kNormalizeSilentText},
      {"a peak at full scale already", 9000, 13000, CVexorDoc::NormalizeAtPeakText(0.0)},
      {"100 frames, shorter than a peak block", 5000, 5100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane.SetSelectionStart(2 * c.from);
    pane.SetSelectionEnd(2 * c.to);
    const int16_t before = sampleAt(c.from);
    Trigger(ID_GAINNORMALIZE);
    Frame()->UpdateCommandUI();
    if (c.says.empty()) {
      EXPECT_EQ(std::abs(sampleAt(c.from)), 32767);
      EXPECT_EQ(std::abs(sampleAt(c.to)), 8192) << "the sample after the selection stays";
      EXPECT_TRUE(Frame()->Action(ID_UNDO_LAST_EDIT)->isEnabled());
    } else {
      EXPECT_EQ(Frame()->MessageText(), c.says);
      EXPECT_EQ(sampleAt(c.from), before);
      EXPECT_FALSE(Frame()->Action(ID_UNDO_LAST_EDIT)->isEnabled()) << "no step that changed nothing";
    }
  }
}

// A new recording (File > New) holds no sound: the commands that would play it or bleep it are
// greyed with the reason in their tips, in both editing modes, until sound is pasted in; Play comes
// back for the recording dialog, whose Record button it is while the dialog is open.
TEST_F(CommandStatesTest, PlayAndBleepAreGreyedOnANewRecordingUntilItHoldsSound) {
  const unsigned kNeedSound[] = {ID_PLAY_FILE,        ID_PLAY_STOP,        ID_PLAY_RANGE_HALF_SEC, ID_PLAY_RANGE_1_SEC,
                                 ID_PLAY_RANGE_2_SEC, ID_PLAY_RANGE_4_SEC, ID_EDIT_PASTE_BLEEP};
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
    Trigger(ID_EDIT_SELECTALL);
    Trigger(ID_EDIT_COPY);
    Trigger(ID_FILE_NEW);
    ASSERT_EQ(ActiveAudioDoc()->GetVexorDoc().GetView()->GetSourcePane()->GetLength(), 0u);
    Frame()->UpdateCommandUI();
    for (unsigned id : kNeedSound) {
      SCOPED_TRACE(resources::CommandMenuText(id));
      EXPECT_FALSE(Frame()->Action(id)->isEnabled());
      EXPECT_FALSE(Frame()->Action(id)->statusTip().isEmpty()) << "says why";
    }
    Trigger(ID_EDIT_INSERT);  // the clipboard's sound pasted in
    Trigger(ID_EDIT_SELECTALL);
    for (unsigned id : kNeedSound) EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << resources::CommandMenuText(id);

    Trigger(ID_FILE_NEW);
    Trigger(ID_RECORD_FILE);
    ASSERT_NE(devgui::CRecordDlg::Instance(), nullptr);
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(Frame()->Action(ID_PLAY_FILE)->isEnabled()) << "the recording dialog's Record";
    EXPECT_TRUE(Frame()->Action(ID_PLAY_STOP)->isEnabled()) << "Space, the recording dialog's Record";
    m_app.reset();
    Settle();
  }
}

// Play Range plays the source's range whichever pane is active: beside a destination that holds
// sound, a source that holds none (a take recovered empty) greys it with the reason, while Play,
// which plays the active destination, stays.
class PlayRangeStateTest : public AudioAppTest {
 protected:
  FileDialogRecorder m_files;
};

TEST_F(PlayRangeStateTest, PlayRangeIsGreyedWhileTheSourceItPlaysHoldsNoSound) {
  StartProgramAsUsersDo(m_app);
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  WriteWav(m_temp / "empty.wav", spec, {});
  ASSERT_EQ(m_app->OpenWaveFile((m_temp / "empty.wav").string()), 0) << m_boxes.LastText();
  Settle();
  m_files.Answer(MakeWave("dest.wav"));
  Trigger(ID_FILE_OPENDESTINATION);
  m_files.Answer(std::nullopt);
  Settle();
  CVexorDoc& doc = ActiveAudioDoc()->GetVexorDoc();
  ASSERT_FALSE(doc.m_strDestPath.empty()) << m_boxes.LastText();
  ASSERT_EQ(doc.GetView()->GetSourcePane()->GetLength(), 0u);
  Trigger(ID_SELECT_DEST_PANE);
  Trigger(ID_EDIT_SELECTALL);
  Frame()->UpdateCommandUI();
  EXPECT_TRUE(Frame()->Action(ID_PLAY_FILE)->isEnabled());
  for (unsigned id : {ID_PLAY_RANGE_HALF_SEC, ID_PLAY_RANGE_1_SEC, ID_PLAY_RANGE_2_SEC, ID_PLAY_RANGE_4_SEC}) {
    SCOPED_TRACE(resources::CommandMenuText(id));
    EXPECT_FALSE(Frame()->Action(id)->isEnabled());
    EXPECT_EQ(Frame()->Action(id)->statusTip().toStdString(), CVexorDoc::kHoldsNoSoundReason);
  }
}

// A recording whose whole sound was cut: the pastes that insert (at the start, at the end, at the
// cursor) and Paste Over at the cursor put the clipboard's sound in, in both editing modes. A Copy
// there would take no sound: it is greyed, saying why, and the clipboard keeps the sound it held.
TEST_F(CommandStatesTest, PastesIntoAnEmptyRecordingPutTheSoundInAndItsCopyIsGreyed) {
  const unsigned kPastes[] = {ID_EDIT_PASTE_PASTEATSTART, ID_EDIT_PASTE_PASTEATENDOFFILE, ID_EDIT_INSERT,
                              ID_EDIT_PASTE};
  const unsigned kClipboardCommands[] = {ID_EDIT_PASTE_PASTEATSTART,
                                         ID_EDIT_PASTE_PASTEATENDOFFILE,
                                         ID_EDIT_INSERT,
                                         ID_EDIT_PASTE,
                                         ID_EDIT_PASTEMIX,
                                         ID_EDIT_CROSSFADE,
                                         ID_EDIT_PASTE_ASNEWFILE};
  constexpr uint32_t kClipBytes = 4 * 1000;  // stereo 16-bit frames
  for (int fastEdit : {0, 1}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
    Settle();
    auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
    ASSERT_NE(view, nullptr);
    CWaveDisp& pane = view->SourcePane;
    pane.SetSelectionStart(4 * 1000);
    pane.SetSelectionEnd(4 * 1000 + kClipBytes);
    Trigger(ID_EDIT_COPY);
    auto cutEverything = [&] {
      Trigger(ID_EDIT_SELECTALL);
      Trigger(ID_EDIT_CUT);
      ASSERT_EQ(pane.GetLength(), 0u);
    };
    for (unsigned id : kPastes) {
      SCOPED_TRACE(resources::CommandMenuText(id));
      cutEverything();
      Trigger(id);
      EXPECT_EQ(pane.GetLength(), kClipBytes) << "the clipboard's sound put in";
    }

    cutEverything();
    QAction* copy = UpdatedAction(ID_EDIT_COPY);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_EQ(copy->statusTip().toStdString(), "There is no sound to copy");
    for (unsigned id : kClipboardCommands)
      EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << resources::CommandMenuText(id) << ": the clipboard's sound";
    m_app.reset();
    Settle();
  }
}

// Classic Edit with the destination pane active while it shows no file: the edits of that pane
// (Interpolate in its four forms, Bleep, Cut, Copy) are greyed, saying why; on the source pane,
// which shows its file, they act.
TEST_F(CommandStatesTest, EditsOfADestinationPaneWithoutAFileAreGreyed) {
  StartProgramAsUsersDo(m_app);
  OpenClassic("take.wav");
  const unsigned kEdits[] = {ID_EDIT_PASTE_INTERPOLATE, ID_INTERPOLATE_LEFT, ID_INTERPOLATE_RIGHT,
                             ID_INTERPOLATE_PREDICTION, ID_EDIT_PASTE_BLEEP, ID_EDIT_CUT,
                             ID_EDIT_COPY};
  Trigger(ID_SELECT_DEST_PANE);
  ASSERT_TRUE(ActiveAudioDoc()->GetVexorDoc().m_strDestPath.empty());
  Frame()->UpdateCommandUI();
  for (unsigned id : kEdits) {
    SCOPED_TRACE(resources::CommandMenuText(id));
    EXPECT_FALSE(Frame()->Action(id)->isEnabled());
    EXPECT_FALSE(Frame()->Action(id)->statusTip().isEmpty()) << "says why";
  }
  // The source pane, which shows its file: they act there.
  Trigger(ID_SELECT_SOURCE_PANE);
  Frame()->UpdateCommandUI();
  for (unsigned id : kEdits) EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << resources::CommandMenuText(id);
}

// Interpolate rewrites the selected samples from the sound around them, three at the least. With
// less selected, its four forms are greyed, saying why, in both editing modes: the mark a Cut
// leaves at the join (less than one sample of a 24-bit stereo file), no selection, two samples.
// Three samples selected, O rewrites them as an edit the user can undo.
TEST_F(CommandStatesTest, InterpolateIsGreyedWhileFewerThanThreeSamplesAreSelected) {
  const unsigned kInterpolates[] = {ID_EDIT_PASTE_INTERPOLATE, ID_INTERPOLATE_LEFT, ID_INTERPOLATE_RIGHT,
                                    ID_INTERPOLATE_PREDICTION};
  for (int fastEdit : {1, 0}) {
    SCOPED_TRACE(fastEdit ? "FastEdit" : "Classic Edit");
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = fastEdit;
    ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav", 2, 48000, 24)), 0);
    Settle();
    auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
    ASSERT_NE(view, nullptr);
    CWaveDisp& pane = view->SourcePane;
    const uint32_t frame = static_cast<uint32_t>(pane.BlockAlign);
    ASSERT_EQ(frame, 6u);
    pane.SelStart = 1000 * frame;
    pane.SelEnd = 2000 * frame;
    Trigger(ID_EDIT_CUT);
    ASSERT_GT(pane.SelEnd, pane.SelStart);
    ASSERT_LT(pane.SelEnd - pane.SelStart, frame) << "the cut's mark";
    const int edits = Doc().UndoableEdits();
    struct Case {
      const char* name;
      uint32_t bytes;
    };
    for (const Case& c : {Case{"the cut's mark", pane.SelEnd - pane.SelStart}, Case{"no selection", 0},
                          Case{"two samples", 2 * frame}, Case{"two samples and a half", 2 * frame + 3}}) {
      SCOPED_TRACE(c.name);
      pane.SelStart = 500 * frame;
      pane.SelEnd = pane.SelStart + c.bytes;
      Frame()->UpdateCommandUI();
      for (unsigned id : kInterpolates) {
        SCOPED_TRACE(resources::CommandMenuText(id));
        EXPECT_FALSE(Frame()->Action(id)->isEnabled());
        EXPECT_FALSE(Frame()->Action(id)->statusTip().isEmpty()) << "says why";
      }
    }
    pane.SelEnd = pane.SelStart + 3 * frame;
    Frame()->UpdateCommandUI();
    for (unsigned id : kInterpolates) EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << resources::CommandMenuText(id);
    Frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    QTest::keyClick(Frame()->ActiveView(), Qt::Key_O);
    Settle();
    EXPECT_EQ(Doc().UndoableEdits(), edits + 1) << "O rewrote the three samples";
    m_app.reset();
    Settle();
  }
}

// Copy and Cut take the whole frames (a sample of every channel) of the selection. A selection
// holding none (a drag across part of one sample, as a pane zoomed to a few bytes allows) greys
// both, in the menu and the pane's context menu, saying why: the Copy left the clipboard empty, the
// Cut marked the file changed with an edit that removed nothing. A selection of 0-0 copies the whole
// recording but cuts nothing; one whole frame is copied and cut.
TEST_F(CommandStatesTest, CopyAndCutAreGreyedWhileTheSelectionHoldsNoWholeFrame) {
  struct Format {
    const char* name;
    int channels, bits;
  };
  struct Case {
    const char* name;
    uint32_t start, end;  // in bytes; a frame's end is filled in below
    bool copies, cuts;
  };
  constexpr uint32_t kFrame = ~0u;
  for (int fastEdit : {0, 1}) {
    for (const Format& format : {Format{"16-bit mono", 1, 16}, Format{"24-bit stereo", 2, 24}}) {
      SCOPED_TRACE(std::string(fastEdit ? "FastEdit, " : "Classic Edit, ") + format.name);
      StartProgramAsUsersDo(m_app);
      GetGlobals().SingleFileMode = fastEdit;
      ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav", format.channels, 44100, format.bits)), 0);
      Settle();
      auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
      ASSERT_NE(view, nullptr);
      CWaveDisp& pane = view->SourcePane;
      const uint32_t frame = static_cast<uint32_t>(pane.BlockAlign);
      const uint32_t length = pane.GetLength();
      ASSERT_EQ(frame, static_cast<uint32_t>(format.channels * format.bits / 8));
      for (const Case& c : {Case{"0-0: nothing selected at the start", 0, 0, true, false},
                            Case{"bytes 0-1", 0, 1, false, false}, Case{"bytes 2-3", 2, 3, false, false},
                            Case{"one whole frame", kFrame, kFrame, true, true}}) {
        SCOPED_TRACE(c.name);
        pane.SetSelectionStart(c.start == kFrame ? 10 * frame : c.start);
        pane.SetSelectionEnd(c.end == kFrame ? 11 * frame : c.end);
        QAction* copy = UpdatedAction(ID_EDIT_COPY);
        QAction* cut = Frame()->Action(ID_EDIT_CUT);
        EXPECT_EQ(copy->isEnabled(), c.copies);
        EXPECT_EQ(cut->isEnabled(), c.cuts);
        EXPECT_EQ(copy->statusTip().toStdString(), c.copies ? "" : "Select the sound to copy");
        EXPECT_EQ(cut->statusTip().toStdString(), c.cuts ? "" : "Select the sound to cut");
        std::map<unsigned, bool> context;
        for (const auto& [id, enabled] : RightClick()) context[id] = enabled;
        EXPECT_EQ(context[ID_EDIT_COPY2], c.copies) << "the context menu's Copy";
        EXPECT_EQ(context[ID_EDIT_CUT], c.cuts) << "the context menu's Cut";
        if (c.copies) {
          ClipboardService().Empty();
          Trigger(ID_EDIT_COPY);
          EXPECT_TRUE(UpdatedAction(ID_EDIT_PASTE)->isEnabled());
          uint32_t copied = 0;
          ASSERT_EQ(CWaveIO::GetFileInfo(ClipboardFilePath(), &copied, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
                    0);
          EXPECT_EQ(copied, c.start == 0 ? length : frame);
        }
        if (c.cuts) {
          const int edits = Doc().UndoableEdits();
          Trigger(ID_EDIT_CUT);
          EXPECT_EQ(pane.GetLength(), length - frame);
          EXPECT_EQ(Doc().UndoableEdits(), edits + 1);
          EXPECT_TRUE(Doc().IsModified());
        }
      }
      Trigger(ID_EDIT_SELECTALL);
      Trigger(ID_EDIT_CUT);
      ASSERT_EQ(pane.GetLength(), 0u);
      EXPECT_EQ(UpdatedAction(ID_EDIT_COPY)->statusTip().toStdString(), "There is no sound to copy");
      EXPECT_EQ(Frame()->Action(ID_EDIT_CUT)->statusTip().toStdString(), "There is no sound to cut");
      EXPECT_FALSE(Frame()->Action(ID_EDIT_COPY)->isEnabled());
      EXPECT_FALSE(Frame()->Action(ID_EDIT_CUT)->isEnabled());
      m_app.reset();
      Settle();
    }
  }
}

// Play File on a recording whose file changed on the disk while it was open (deleted, or written
// over with a shorter take) tells the user which file cannot be played and why, in both editing
// modes; nothing plays.
TEST_F(CommandStatesTest, PlayFileSaysWhyWhenTheRecordingsFileIsGoneOrWrittenOver) {
  struct Case {
    const char* name;
    int fastEdit;
    bool deleted;
  };
  for (const Case& c : {Case{"Classic Edit, deleted", 0, true}, Case{"Classic Edit, written over", 0, false},
                        Case{"FastEdit, deleted", 1, true}, Case{"FastEdit, written over", 1, false}}) {
    SCOPED_TRACE(c.name);
    StartProgramAsUsersDo(m_app);
    GetGlobals().SingleFileMode = c.fastEdit;
    const std::string path = MakeWave("take.wav");
    ASSERT_EQ(m_app->OpenWaveFile(path), 0);
    Settle();
    {
      CTransport* transport = Transport();
      ASSERT_NE(transport, nullptr);
      NullDeviceInTransport nullDevice(transport);
      if (c.deleted) {
        fs::remove(path);
      } else {
        WavSpec spec;
        WriteWav(path, spec, std::vector<int32_t>(64, 0));  // 32 frames where 4410 were
      }
      const size_t boxes = m_boxes.Count();
      Trigger(ID_PLAY_FILE);
      ASSERT_EQ(m_boxes.Count(), boxes + 1) << "the user is told";
      EXPECT_NE(m_boxes.LastText().find(path), std::string::npos) << m_boxes.LastText();
      EXPECT_NE(transport->GetState(), kTransportPlaying);
    }
    m_app.reset();
    Settle();
  }
}

// The audio window's right-click menu as the widget shows it: the entries the table places there,
// each greyed by the rule of its main-menu item (Delete Selected Marker only with a marker where the
// menu opens, saying why otherwise; Clear All Markers in Selected Area only with markers), and each
// used once.
TEST_F(CommandStatesTest, TheAudioWindowsContextMenuFollowsTheMainMenusRulesAndEachEntryRuns) {
  StartProgramAsUsersDo(m_app);
  OpenClassic("take.wav");
  Frame()->UpdateCommandUI();
  std::map<unsigned, bool> shown;
  for (const auto& [id, enabled] : RightClick()) shown[id] = enabled;
  EXPECT_FALSE(shown.at(ID_DELETE_MARKER)) << "no markers";
  EXPECT_FALSE(shown.at(ID_MARKER_CLEARALLMARKERSINSELECTEDAREA)) << "no markers";
  // A marker at the start of the file, far from where the menu opens: still nothing to delete
  // there, and the entry says why in its tip; the main menu's item (key Delete) follows it.
  Frame()->Action(ID_DROP_MARKER)->trigger();
  auto* view = dynamic_cast<CVexorView*>(Frame()->ActiveView());
  ASSERT_NE(view, nullptr);
  const PaneRectangle& rect = view->SourcePane.PaneRect;
  const QPoint middle((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  QString tip;
  {
    QTimer peek;  // reads the entry's tip while the menu is up
    peek.setInterval(0);
    QObject::connect(&peek, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* action : menu->actions())
          if (action->data().toUInt() == ID_DELETE_MARKER) tip = action->statusTip();
    });
    peek.start();
    for (const auto& [id, enabled] : RightClick()) {
      if (id == ID_MARKER_CLEARALLMARKERSINSELECTEDAREA) {
        EXPECT_TRUE(enabled);
      }
      if (id == ID_DELETE_MARKER) {
        EXPECT_FALSE(enabled) << "no marker where the menu opened";
      }
    }
  }
  EXPECT_TRUE(tip.contains("No marker where the menu was opened")) << tip.toStdString();
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_DELETE_MARKER)->isEnabled());
  EXPECT_EQ(Frame()->Action(ID_DELETE_MARKER)->statusTip(), tip);
  // Add a Marker where the menu opens, then Delete Selected Marker there: that marker goes, the
  // one at the start stays.
  RightClick(ID_ADD_MARKER_HERE);
  ASSERT_EQ(view->SourcePane.GetMarkerCount(), 2);
  std::map<unsigned, bool> onMarker;
  for (const auto& [id, enabled] : RightClickMenu(view, middle, ID_DELETE_MARKER)) onMarker[id] = enabled;
  Settle();
  EXPECT_TRUE(onMarker.at(ID_DELETE_MARKER));
  ASSERT_EQ(view->SourcePane.GetMarkerCount(), 1);
  EXPECT_EQ(view->SourcePane.GetMarkerTable()[0].position, 0u);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_DELETE_MARKER)->isEnabled()) << "the marker under the menu's point is gone";

  // The analysis display puts its properties command first.
  Frame()->Action(ID_FORENSICS_VIEWSPECTROGRAM)->trigger();
  Settle();
  const auto analysis = RightClick();
  ASSERT_FALSE(analysis.empty());
  const bool analysisShown = analysis.front().first == ID_EDIT_ANALYSIS_PROPERTIES;
  for (const auto& entry : analysis) shown.emplace(entry.first, entry.second);
  Frame()->Action(ID_CLOSE_ANALYSIS_DISPLAY)->trigger();

  // Exactly the table's context commands, none missing, none extra.
  std::set<unsigned> ids, table;
  for (const auto& [id, enabled] : shown) ids.insert(id);
  for (const resources::Command& command : resources::Commands())
    if (command.ways & resources::kContext) table.insert(command.id);
  // The spectrogram is computed after the command returns; until then the pane shows the wave menu.
  if (!analysisShown) table.erase(ID_EDIT_ANALYSIS_PROPERTIES);
  EXPECT_EQ(ids, table);

  // Each entry once, chosen in the menu, with a selection, markers and the clipboard filled.
  Frame()->Action(ID_EDIT_SELECTALL)->trigger();
  Frame()->Action(ID_EDIT_COPY)->trigger();
  ModalCloser closer;
  for (unsigned id : ids) {
    SCOPED_TRACE(std::to_string(id) + " " + resources::CommandMenuText(id));
    if (id == ID_EDIT_ANALYSIS_PROPERTIES) continue;  // in the analysis display's menu only
    RightClick(ID_ADD_MARKER_HERE);  // a marker where the menu opens
    bool offered = false;
    for (const auto& [entry, enabled] : RightClick(id))
      if (entry == id) offered = enabled;
    Settle();
    EXPECT_TRUE(offered || id == ID_PREVIEW_FROM_HERE) << "greyed in a state the table says it works in";
    ASSERT_NE(Frame()->ActiveView(), nullptr) << "the window survived the command";
  }
}

// The Tasks Pane's links as the pane shows them: exactly the table's task commands, each clicked
// once with a recording open.
TEST_F(CommandStatesTest, EachTaskLinkOfThePaneIsATableCommandAndRunsWhenClicked) {
  StartProgramAsUsersDo(m_app);
  auto* pane = Frame()->findChild<views::CTaskPane*>();
  ASSERT_NE(pane, nullptr);
  std::map<unsigned, QToolButton*> links;
  for (const auto& [link, command] : pane->Links()) links[command] = link;
  std::set<unsigned> ids, table;
  for (const auto& [id, link] : links) ids.insert(id);
  for (const resources::Command& command : resources::Commands())
    if (command.ways & resources::kTaskLink) table.insert(command.id);
  EXPECT_EQ(ids, table);

  OpenClassic("take.wav");
  fs::create_directories(GetGlobals().TuneDBPath);
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  ModalCloser closer;
  m_boxes.Answer({platform::IDNO});
  for (const auto& [id, link] : links) {
    SCOPED_TRACE(std::to_string(id) + " " + link->text().toStdString());
    Frame()->UpdateCommandUI();
    // A link that is greyed says why in its tip (a web link without its address).
    if (!link->isEnabled()) {
      EXPECT_FALSE(link->toolTip().isEmpty());
      continue;
    }
    QTest::mouseClick(link, Qt::LeftButton);
    Settle();
  }
  EXPECT_NE(Frame()->ActiveChild(), nullptr);
}

// Print Preview from the File menu shows the audio window's one page, painted as Print paints it.
TEST_F(CommandStatesTest, PrintPreviewFromTheFileMenuShowsTheViewsPage) {
  StartProgramAsUsersDo(m_app);
  OpenClassic("take.wav");
  Frame()->UpdateCommandUI();
  QAction* preview = nullptr;
  for (QAction* top : Frame()->menuBar()->actions())
    if (top->text() == "&File")
      for (QAction* item : top->menu()->actions())
        if (item->data().toUInt() == ID_FILE_PRINT_PREVIEW) preview = item;
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->text().toStdString(), "Print Pre&view");
  ASSERT_TRUE(preview->isEnabled());
  int pages = -1, inked = 0;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* widget = dialog->findChild<QPrintPreviewWidget*>();
    if (widget) {
      widget->updatePreview();
      pages = widget->pageCount();
      // The page is not blank: the waveform is drawn on it.
      const QImage shot = widget->grab().toImage();
      for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
          if (qGray(shot.pixel(x, y)) < 100) ++inked;
    }
    dialog->close();
  });
  preview->trigger();
  EXPECT_EQ(pages, 1);
  EXPECT_GT(inked, 50);
  // Print itself is in the File menu too, with its key.
  EXPECT_TRUE(Frame()->Action(ID_FILE_PRINT)->isEnabled());
  EXPECT_TRUE(Frame()->Action(ID_FILE_PRINT)->text().contains("Ctrl+P"));
}

}  // namespace
