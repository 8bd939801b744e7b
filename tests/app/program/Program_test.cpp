// The program as it starts: its own window list and start-up, with nothing registered by the test.
// Every command of the command table is walked: an enabled command must be answered by a handler,
// a registered filter dialog or tool window, or a dialog the document host offers; each command
// must be found where the table says (menus, toolbars, context menus, task links, keys); the keys
// are those the document's and the frame's commands are known by, each bound once.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <cstdio>
#include <map>
#include <set>

#include "AppTestSupport.h"
#include "ProgramTestSupport.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/DocumentServices.h"
#include "app/program/ProgramWindows.h"
#include "app/program/RipLibrary.h"
#include "cd/CdReader.h"
#include "cd/CdRipper.h"
#include "library/TuneDatabase.h"
#include "library/XMLPlayList.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "settings/VxGlobals.h"
#include "support/CdImage.h"
#include "app/Preferences.h"
#include "codecs/gui/VideoView.h"
#include "cd/gui/CdBurner.h"
#include "cd/gui/CddbPage.h"
#include "cd/gui/RipOptionsPage.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdRip.h"
#include "cd/gui/DataBurner.h"
#include "codecs/gui/CodecDialogs.h"
#include "codecs/gui/Mp3SetupPage.h"
#include "wave/gui/SaveWaveDialog.h"
#include "devices/AlsaSound.h"
#include "devices/SoundDrivers.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/TimerRecordDialog.h"
#include "devices/gui/VolumeControl.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "filters/dialogs/FileConversionDialog.h"
#include "filters/dialogs/ForensicDialogs.h"
#include "filters/dialogs/SilenceDialogs.h"
#include "filters/effects/SilenceFilters.h"
#include "support/FakeSoundDevice.h"
#include "support/FrameworkTestUtil.h"
#include "support/Signals.h"
#include "support/TestWav.h"
#include "ui/NumEdit.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/dialogs/FilterDialogServices.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/Flashback.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "filters/framework/gui/ChooseVst.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "filters/framework/gui/VstEffectWnd.h"
#include "filters/framework/VstHostFilter.h"
#include "filters/framework/VstTestPlugins.h"
#include "app/ChildFrame.h"
#include "library/gui/LibraryDialogs.h"
#include "library/gui/LibraryWindow.h"
#include "library/ServiceSettings.h"
#include "support/LoopbackHttpServer.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/TaskPane.h"

namespace {

using namespace vxtest;

class ProgramTest : public AudioAppTest {
 protected:
  void StartTheProgram() { StartProgramAsUsersDo(m_app); }
  // Every command id reachable from the actions of a menu, its submenus included.
  static void CollectMenu(const QMenu* menu, std::set<unsigned>& ids) {
    for (const QAction* action : menu->actions()) {
      if (action->menu()) CollectMenu(action->menu(), ids);
      bool ok = false;
      const unsigned id = action->data().toUInt(&ok);
      if (ok && id) ids.insert(id);
    }
  }
  std::set<unsigned> MenuBarIds() {
    std::set<unsigned> ids;
    for (const QAction* top : Frame()->menuBar()->actions())
      if (top->menu()) CollectMenu(top->menu(), ids);
    return ids;
  }
  std::set<unsigned> ToolbarIds() {
    std::set<unsigned> ids;
    for (const QToolBar* bar : Frame()->findChildren<QToolBar*>()) {
      for (const QAction* action : bar->actions()) {
        bool ok = false;
        const unsigned id = action->data().toUInt(&ok);
        if (ok && id) ids.insert(id);
      }
      for (const QToolButton* button : bar->findChildren<QToolButton*>()) {
        if (button->defaultAction()) ids.insert(button->defaultAction()->data().toUInt());
        if (button->menu()) {
          // The drop-downs that fill themselves (undo, VST slots) do so when they open.
          emit button->menu()->aboutToShow();
          CollectMenu(button->menu(), ids);
        }
      }
    }
    return ids;
  }
  // The menus the audio window shows (CommandStates_test reads them from the live widget); the
  // registered Edit and Explorer menus are shown nowhere, so they are no way in.
  static std::set<unsigned> ContextMenuIds() {
    std::set<unsigned> ids;
    for (unsigned menu : {IDR_WAVE_POPUP, IDR_ANALYSIS_POPUP})
      for (const resources::MenuItem& item : resources::Menu(menu)) ids.insert(item.id);
    return ids;
  }
  static std::set<unsigned> TaskLinkIds() {
    std::set<unsigned> ids;
    for (const resources::TaskGroup& group : resources::TaskPaneGroups())
      for (const resources::TaskLink& link : group.tasks) ids.insert(link.command);
    return ids;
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
  // Walks every command in the frame's current state: enabled ones must be answered, the ones
  // waiting for later work must be greyed.
  void CheckEveryCommand(const char* state) {
    SCOPED_TRACE(state);
    for (const resources::Command& command : resources::Commands()) Frame()->Action(command.id);
    Frame()->UpdateCommandUI();
    for (const resources::Command& command : resources::Commands()) {
      const bool enabled = Frame()->Action(command.id)->isEnabled();
      if (enabled) {
        EXPECT_NE(Answer(command), "") << "enabled but nothing answers " << command.id << " " << command.text;
      }
      if (const char* reason = resources::LaterReason(command.id)) {
        EXPECT_FALSE(enabled) << command.id << " waits (" << reason << ") but is enabled";
      }
    }
  }
};

TEST_F(ProgramTest, EveryEnabledCommandIsAnsweredByTheProgramsOwnRegistration) {
  StartTheProgram();
  CheckEveryCommand("no document");
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  CheckEveryCommand("a Classic Edit document");
  GetGlobals().SingleFileMode = 1;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("fast.wav")), 0);
  CheckEveryCommand("a FastEdit document");

  // The windows built so far are reached: the adaptive face of the continuous-noise dialog, the
  // cell-phone noise and speech filters, the analysers of the views, the file dialogs.
  for (unsigned id : {ID_AFDF, ID_FORENSICS_CELLPHONENOISEFILTER, ID_FORENSICS_SPEECHFILTER, ID_VIEW_SPECTRUM,
                      ID_VIEW_XYDISPLAY, ID_WINDOW_TIMEDISPLAY, ID_FILTER_CONTINUOUSNOISE, ID_RECORD_FILE,
                      ID_TIMER_RECORD, ID_TASK_VOX_RECORD, ID_VIEW_VOLUMECONTROL, ID_VIEW_FILEINFO,
                      ID_CDPREP_FILESPLITANDRECOMBINE, ID_FILE_SAVESOURCEAS, ID_FILE_NEW, ID_FILE_PRINT_SETUP, ID_NEW_WINDOW})
    EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id;
  // The effect dialogs and Make Waves.
  for (unsigned id : {ID_EFFECTS_DYNAMICS, ID_EFFECTS_SPECTRALENHANCER, ID_EFFECTS_TUBEWARMTH, ID_FILTER_EZENHANCE,
                      ID_EDIT_CHANGESPEED, ID_FILTER_STRETCH, ID_EFFECTS_OVERTONEGENERATOR,
                      ID_EFFECTS_SUBHARMONICSYNTHESIZER, ID_FORENSICS_VOICEDOWNCONVERTER, ID_FILTER_EFFECTS_REVERB,
                      ID_EFFECTS_ECHO, ID_FILTER_MAKEWAVES})
    EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id;
  // The forensic tool windows and filter dialogs.
  for (unsigned id : {ID_FORENSICS_VOICEID, ID_FORENSICS_COMPAREHISTOGRAM, ID_AUTHENTHICATION_FREQUENCYTRACKING,
                      ID_WFSTATS, ID_TASK_CREST_FACTOR, ID_EDITDETECTION_DCOFFSETDETECTOR, ID_FORENSICS_SOUNDSEARCH,
                      ID_FORENSICS_VIZEDERORAD, ID_FORENSICS_VIDEZIRUVIZIZIV})
    EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id;
  // A command whose filter dialog or tool window nothing registered waits on the list with its
  // reason; a document command whose dialog the host lacks is greyed until the host offers it.
  for (const resources::Command& command : resources::Commands()) {
    const bool missing = (command.opens == resources::Opens::FilterDialog && !HasFilterDialog(command.filterType)) ||
                         (command.opens == resources::Opens::ToolWindow && !app::HasToolWindow(command.window));
    if (missing) {
      EXPECT_NE(resources::LaterReason(command.id), nullptr) << command.id << " " << command.text;
    }
    if (command.opens == resources::Opens::HostDialog && !app::QtDocumentHost()->HasDialog(command.dialog)) {
      EXPECT_FALSE(Frame()->Action(command.id)->isEnabled()) << command.id;
    }
  }
  // What each command is in this state, for the record.
  for (const resources::Command& command : resources::Commands()) {
    const char* reason = resources::LaterReason(command.id);
    const std::string answer = Answer(command);
    std::printf("command %u %s: %s\n", command.id, resources::CommandMenuText(command.id).c_str(),
                Frame()->Action(command.id)->isEnabled() ? ("enabled, " + answer).c_str()
                : reason                                  ? reason
                : answer.empty()                          ? "greyed: nothing answers it here"
                                                          : "greyed by its state");
  }
}

TEST_F(ProgramTest, EveryCommandIsFoundWhereTheTableSaysAndEveryKeyIsBoundOnce) {
  StartTheProgram();
  const std::set<unsigned> menus = MenuBarIds(), toolbars = ToolbarIds(), contexts = ContextMenuIds(),
                           tasks = TaskLinkIds();
  for (const resources::Command& command : resources::Commands()) {
    SCOPED_TRACE(std::to_string(command.id) + " " + command.text);
    EXPECT_EQ(menus.count(command.id) != 0, (command.ways & resources::kMenu) != 0);
    EXPECT_EQ(toolbars.count(command.id) != 0, (command.ways & resources::kToolbar) != 0);
    EXPECT_EQ(contexts.count(command.id) != 0, (command.ways & resources::kContext) != 0);
    EXPECT_EQ(tasks.count(command.id) != 0, (command.ways & resources::kTaskLink) != 0);
    QList<QKeySequence> expected;
    for (const std::string& key : resources::CommandKeys(command))
      expected.push_back(QKeySequence(QString::fromStdString(key), QKeySequence::PortableText));
    // The audio window binds its own keys; the frame binds the rest.
    if (!(command.ways & resources::kViewKeys)) {
      EXPECT_EQ(Frame()->Action(command.id)->shortcuts(), expected);
    }
  }
  // Every id the menus, toolbars, context menus and task links send is in the table.
  for (const std::set<unsigned>* ids : {&menus, &toolbars, &contexts, &tasks}) {
    for (unsigned id : *ids) {
      const bool listed = (id >= ID_UNDO_RECORD_FIRST && id <= ID_UNDO_RECORD_LAST) ||
                          (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) || id == 0;
      if (!listed) {
        EXPECT_NE(resources::FindCommand(id), nullptr) << id;
      }
    }
  }
  // A key bound to two actions would trigger neither.
  std::map<QKeySequence, unsigned> owner;
  for (const QAction* action : Frame()->findChildren<QAction*>()) {
    for (const QKeySequence& key : action->shortcuts()) {
      auto [it, fresh] = owner.emplace(key, action->data().toUInt());
      EXPECT_TRUE(fresh) << key.toString().toStdString() << " is bound to " << it->second << " and "
                         << action->data().toUInt();
    }
  }
}

// The keys the document's and the frame's commands are known by.
TEST_F(ProgramTest, TheDocumentsKeysAreBound) {
  StartTheProgram();
  const std::pair<unsigned, const char*> keys[] = {
      {ID_EDIT_SELECTALL, "Ctrl+A"},
      {ID_SNAP_ZERO_CROSSING, "Q"},
      {ID_NUDGE_END_LEFT, "Left"},
      {ID_NUDGE_END_RIGHT, "Right"},
      {ID_NUDGE_START_LEFT, "Shift+Left"},
      {ID_NUDGE_START_RIGHT, "Shift+Right"},
      {ID_PAGE_BACK, "PgUp"},
      {ID_PAGE_FORWARD, "PgDown"},
      {ID_SELECT_DEST_PANE, "D"},
      {ID_SELECT_SOURCE_PANE, "S"},
      {ID_DROP_MARKER, "M"},
      {ID_DELETE_MARKER, "Del"},
      {ID_MARKER_GOTONEXTMARKER, "N"},
      {ID_MARKER_GOTOPREVIOUSMARKER, "Shift+N"},
      {ID_EDIT_INSERT, "Ctrl+T"},
      {ID_EDIT_PASTE_BLEEP, "Ctrl+B"},
      {ID_EDIT_PASTE_INTERPOLATE, "I"},
      {ID_INTERPOLATE_LEFT, "J"},
      {ID_INTERPOLATE_LEFT, "Shift+I"},
      {ID_INTERPOLATE_RIGHT, "K"},
      {ID_INTERPOLATE_RIGHT, "Ctrl+I"},
      {ID_INTERPOLATE_PREDICTION, "O"},
      {ID_EDIT_MUTE, "Ctrl+M"},
      {ID_EDIT_CUT, "Ctrl+X"},
      {ID_EDIT_COPY, "Ctrl+C"},
      {ID_EDIT_PASTE, "Ctrl+V"},
      {ID_EDIT_UNDO, "Ctrl+Z"},
      {ID_EDIT_UNDO, "Alt+Backspace"},
      {ID_UNDO_LAST_EDIT, "Ctrl+U"},
      {ID_PLAY_STOP, "Space"},
      {ID_PAUSE, "Return"},
      {ID_PLAYLOOPED, "L"},
      {ID_FORENSICS_VIEWSPECTROGRAM, "Alt+S"},
      {ID_CLOSE_ANALYSIS_DISPLAY, "Esc"},
      {ID_ZOOM_IN, "Z"},
      {ID_ZOOM_OUT, "X"},
      {ID_ZOOMOUTX4, "Shift+Z"},
      {ID_ZOOM_OUT_FULL, "Alt+Z"},
      {ID_PLAY_RANGE_HALF_SEC, "1"},
      {ID_PLAY_RANGE_1_SEC, "2"},
      {ID_PLAY_RANGE_2_SEC, "3"},
      {ID_PLAY_RANGE_4_SEC, "4"},
      {ID_EDITPENCIL, "Ctrl+E"},
      {ID_REWIND_FILE, "End"},
      {ID_FAST_FORWARD_TO_END, "Home"},
  };
  // The keys of the frame's and the audio window's actions as the program made them (no action is
  // made here).
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  std::map<QKeySequence, unsigned> bound;
  for (const QAction* action : Frame()->findChildren<QAction*>())
    for (const QKeySequence& key : action->shortcuts()) bound[key] = action->data().toUInt();
  for (const auto& [id, key] : keys) {
    auto it = bound.find(QKeySequence(key));
    ASSERT_NE(it, bound.end()) << key << " is not bound";
    EXPECT_EQ(it->second, id) << key;
  }

  // M drops a marker in the active pane, through the key itself.
  Frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
  Frame()->UpdateCommandUI();
  IWavePane* pane = ActiveAudioDoc()->GetVexorDoc().GetView()->GetSourcePane();
  ASSERT_NE(pane, nullptr);
  const int32_t before = pane->GetMarkerCount();
  QTest::keyClick(Frame()->ActiveView(), Qt::Key_M);
  EXPECT_EQ(pane->GetMarkerCount(), before + 1);

  // D and S make the other pane active; each is greyed while its pane is the active one already.
  IVexorView* view = ActiveAudioDoc()->GetVexorDoc().GetView();
  ASSERT_TRUE(view->GetSourceActive());
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_SELECT_SOURCE_PANE)->isEnabled());
  QTest::keyClick(Frame()->ActiveView(), Qt::Key_D);
  EXPECT_FALSE(view->GetSourceActive());
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->Action(ID_SELECT_DEST_PANE)->isEnabled());
  QTest::keyClick(Frame()->ActiveView(), Qt::Key_S);
  EXPECT_TRUE(view->GetSourceActive());
}

TEST_F(ProgramTest, ThePasteDropDownShowsEachCommandsOwnText) {
  StartTheProgram();
  QMenu* paste = Frame()->DropDownMenu(IDR_MENU_PASTE);
  ASSERT_NE(paste, nullptr);
  std::map<std::string, unsigned> sent;
  for (const QAction* action : paste->actions()) sent[action->text().toStdString()] = action->data().toUInt();
  const std::map<std::string, unsigned> expected = {
      {"Interpolate", ID_EDIT_PASTE_INTERPOLATE},
      {"&Paste Over", ID_EDIT_PASTE},
      {"Paste Insert", ID_EDIT_INSERT},
      {"Paste Mix...", ID_EDIT_PASTEMIX},
      {"Paste Crossfade...", ID_EDIT_CROSSFADE},
      {"Paste as New File...", ID_EDIT_PASTE_ASNEWFILE},
      {"Silence...", ID_PASTESILENCE},
      {"Append to End", ID_EDIT_PASTE_PASTEATENDOFFILE},
      {"Insert at Start", ID_EDIT_PASTE_PASTEATSTART},
      {"Bleep (tone)", ID_EDIT_PASTE_BLEEP},
  };
  EXPECT_EQ(sent, expected);
}

TEST_F(ProgramTest, TheMultiFilterAndTheBatchEditorOpenFromTheirCommands) {
  StartTheProgram();
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->UpdateCommandUI();
  // The chain preset the phono task link loads: one notch filter.
  const std::filesystem::path chains = std::filesystem::path(GetGlobals().PresetPath) / "Multifilter";
  std::filesystem::create_directories(chains);
  WriteBytes(chains / "Live Virtual Phono Pre Amp (VPA).pst", "[Multifilter]\r\nSet=13,-1\r\n");
  const QRect screen(0, 0, 1366, 768);
  for (unsigned id : {ID_FILTER_BUILDAFILTER, ID_FILTER_BUILDAFILTER2, ID_TASK_PHONO_PREAMP_CHAIN}) {
    QAction* action = Frame()->Action(id);
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
    QApplication::processEvents();
    CFilterGraph* graph = CFilterGraph::Instance();
    ASSERT_NE(graph, nullptr) << id;
    EXPECT_TRUE(graph->isVisible()) << id;
    EXPECT_LE(graph->frameGeometry().width(), screen.width());
    EXPECT_LE(graph->frameGeometry().height(), screen.height());
    EXPECT_NE(DriverShell().GetMultiFilterChain(), nullptr) << "the driver finds the open chain";
  }
  // The task link loads its chain preset.
  EXPECT_EQ(CFilterGraph::Instance()->Chain().FilterCount(), 1);
  ASSERT_TRUE(Frame()->Action(IDD_BATCH_EDIT)->isEnabled());
  Frame()->Action(IDD_BATCH_EDIT)->trigger();
  QApplication::processEvents();
  CBatchEditDlg* batch = CBatchEditDlg::Instance();
  ASSERT_NE(batch, nullptr);
  EXPECT_LE(batch->frameGeometry().width(), screen.width());
  EXPECT_LE(batch->frameGeometry().height(), screen.height());
  EXPECT_EQ(&BatchHost(), static_cast<IBatchHost*>(&DialogBatchHost()));
  CFilterGraph::Instance()->SendCommand(platform::IDCANCEL);
  batch->SendCommand(platform::IDCANCEL);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CFilterGraph::Instance(), nullptr);
  EXPECT_EQ(DriverShell().GetMultiFilterChain(), nullptr);
}

// A fake sound card in the program's transport for a test's span; at its end the live recording
// stops and the transport lets go of the card.
struct PluggedFakeCard {
  explicit PluggedFakeCard(CTransport* t) : transport(t) { transport->m_pDevice = &card; }
  ~PluggedFakeCard() {
    transport->StopRecording();
    transport->m_nLiveMode = 0;
    transport->m_pDevice = nullptr;
  }
  PluggedFakeCard(const PluggedFakeCard&) = delete;
  PluggedFakeCard& operator=(const PluggedFakeCard&) = delete;
  CTransport* transport;
  FakeSoundIO card;
};

// Live Preview runs on the transport's own recording path: the recording dialog opens in live mode
// and records from the sound card, the transport takes the log names and the Log Output flag for
// the run and keeps the FlashBack ring; a batch run holds the Multi-Filter's controls.
TEST_F(ProgramTest, TheMultiFiltersLivePreviewRecordsThroughTheTransportAndABatchHoldsIt) {
  StartTheProgram();
  Frame()->Action(ID_FILTER_BUILDAFILTER)->trigger();
  QApplication::processEvents();
  CFilterGraph* graph = CFilterGraph::Instance();
  ASSERT_NE(graph, nullptr);
  QWidget* livePreview = graph->GetDlgItem(CFilterGraph::IDC_LIVE_PREVIEW);
  EXPECT_TRUE(livePreview->isEnabled());

  DriverShell().EnableMultiFilterControls(false);
  EXPECT_FALSE(graph->Palette()->isEnabled());
  EXPECT_FALSE(livePreview->isEnabled());
  DriverShell().EnableMultiFilterControls(true);
  EXPECT_TRUE(graph->Palette()->isEnabled());
  EXPECT_TRUE(livePreview->isEnabled());

  CTransport* transport = Transport();
  ASSERT_NE(transport, nullptr);
  PluggedFakeCard plugged(transport);
  FakeSoundIO& card = plugged.card;
  graph->CheckDlgButton(CFilterGraph::IDC_LOG_OUTPUT, true);
  graph->CheckDlgButton(CFilterGraph::IDC_FLASHBACK, true);
  struct {
    int liveMode = 0, state = 0;
    bool liveRecording = false, inputLogging = true;
    std::string input, output;
    IFlashback* ring = nullptr;
  } during;
  int runs = 0;
  const FilterRunEntry previous = SetFilterRunEntry([&](int type, CFilterDialogLink*, int, int) {
    EXPECT_EQ(type, 28);
    ++runs;
    during = {transport->GetLiveMode(),       transport->GetState(),       transport->m_bLiveRecording,
              transport->m_bRecordLiveInput,  transport->m_strLiveInputName, transport->GetOutputFileName(),
              transport->GetFlashback()};
    return 1;
  });
  graph->SendCommand(CFilterGraph::IDC_LIVE_PREVIEW);
  SetFilterRunEntry(previous);
  ASSERT_NE(devgui::CRecordDlg::Instance(), nullptr);
  EXPECT_TRUE(card.Called("StartRecord"));
  ASSERT_EQ(runs, 1);
  EXPECT_EQ(during.liveMode, 1);
  EXPECT_EQ(during.state, kTransportLive);
  EXPECT_TRUE(during.liveRecording);
  EXPECT_FALSE(during.inputLogging);
  EXPECT_EQ(during.output, graph->LogNames().output);
  EXPECT_EQ(during.input, graph->LogNames().input);
  EXPECT_NE(during.ring, nullptr);
  EXPECT_EQ(during.ring, static_cast<IFlashback*>(CFilterGraph::Flashback()));
  EXPECT_FALSE(transport->m_bLiveRecording) << "the run's end clears the flag";
  // Closing the Multi-Filter closes the recording dialog; the ring stays with the transport.
  graph->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(devgui::CRecordDlg::Instance(), nullptr);
  EXPECT_EQ(transport->GetFlashback(), during.ring);
}

// The input log is the user's to ask for: a base chosen with Browse names it, Log Input makes it.
// The recording dialog Live Preview opened stays open in live mode after the run, and a Record
// pressed there later (Play File goes to it too) is no run of the Multi-Filter: with Log Input off
// it leaves no input log in the chosen folder. With Log Input on, Live Preview makes it.
TEST_F(ProgramTest, ARecordAfterTheMultiFiltersLivePreviewMakesNoInputLogTheUserDidNotAskFor) {
  StartTheProgram();
  Frame()->Action(ID_FILTER_BUILDAFILTER)->trigger();
  QApplication::processEvents();
  CFilterGraph* graph = CFilterGraph::Instance();
  ASSERT_NE(graph, nullptr);
  const std::filesystem::path folder = m_temp / "Music";
  std::filesystem::create_directories(folder);
  platform::FileDialogResponder::Instance().QueueAnswer((folder / "result.wav").string());
  ClickButton(graph->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_BROWSE));
  const std::filesystem::path inputLog = folder / "result.input.wav";
  ASSERT_EQ(graph->LogNames().input, inputLog.string());

  CTransport* transport = Transport();
  ASSERT_NE(transport, nullptr);
  PluggedFakeCard plugged(transport);
  FakeSoundIO& card = plugged.card;
  const FilterRunEntry previous = SetFilterRunEntry([](int, CFilterDialogLink*, int, int) { return 1; });
  struct Restore {
    FilterRunEntry entry;
    ~Restore() { SetFilterRunEntry(entry); }
  } restore{previous};

  ClickButton(graph->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW));
  Settle();
  devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance();
  ASSERT_NE(recorder, nullptr);
  EXPECT_FALSE(std::filesystem::exists(inputLog)) << "the run's end removes the log it made unasked";
  ClickButton(recorder->GetDlgItemAs<QPushButton>(devgui::IDC_REC_STOP));
  Settle();
  ClickButton(recorder->GetDlgItemAs<QPushButton>(devgui::IDC_REC_RECORD));
  Settle();
  EXPECT_TRUE(card.Called("StartRecord")) << "the dialog records live again";
  EXPECT_FALSE(std::filesystem::exists(inputLog)) << "Log Input is off";
  ClickButton(recorder->GetDlgItemAs<QPushButton>(devgui::IDC_REC_STOP));
  Settle();

  ClickButton(graph->GetDlgItemAs<QCheckBox>(CFilterGraph::IDC_LOG_INPUT));
  ASSERT_TRUE(graph->IsDlgButtonChecked(CFilterGraph::IDC_LOG_INPUT));
  ClickButton(graph->GetDlgItemAs<QPushButton>(CFilterGraph::IDC_LIVE_PREVIEW));
  Settle();
  EXPECT_TRUE(std::filesystem::exists(inputLog)) << "Log Input asked for it";
  graph->SendCommand(platform::IDCANCEL);
  Settle();
}

// The silence, forensic and channel-conversion windows open from their menu commands and task links
// in the running program, each whole on a 1366x768 screen.
TEST_F(ProgramTest, TheSilenceForensicAndConversionWindowsOpenFromTheirCommands) {
  StartTheProgram();
  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->UpdateCommandUI();
  auto shown = [](const QString& title) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) {
        ++n;
        EXPECT_LE(w->frameGeometry().width(), 1366) << title.toStdString();
        EXPECT_LE(w->frameGeometry().height(), 768) << title.toStdString();
      }
    return n;
  };
  const std::pair<unsigned, const char*> windows[] = {
      {ID_FILTER_FILECONVERSIONS, "File Conversion"},
      {ID_FORENSICS_HIGHSLOPEFORENSICFILTER, "Brick Wall Filter"},
      {ID_FORENSICS_SILENCEREMOVAL, "Remove Silence"},
      {ID_EFFECTS_SPECTRALINVERSE, "Spectral Inverse Decoder"},
  };
  for (const auto& [id, title] : windows) {
    if (id == ID_FILTER_FILECONVERSIONS) continue;  // after the presets are there
    SCOPED_TRACE(title);
    ASSERT_TRUE(Frame()->Action(id)->isEnabled());
    Frame()->Action(id)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(shown(title), 1);
  }
  // The stereo tasks load their shipped presets into the File Conversion dialog.
  app::InstallShippedPresets(VX_PRESETS_DIR, GetGlobals().PresetPath);
  Frame()->Action(ID_FILTER_FILECONVERSIONS)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(shown("File Conversion"), 1);
  auto* conversion = dynamic_cast<CFileConv*>(*FilterDialogHolder(0));
  ASSERT_NE(conversion, nullptr);
  for (const auto& [task, mode] : {std::pair{ID_TASK_STEREO_TO_MONO, 2}, std::pair{ID_TASK_STEREO_REVERSE, 9},
                                   std::pair{ID_TASK_PHASE_INVERSION, 3}}) {
    ASSERT_TRUE(Frame()->Action(task)->isEnabled());
    Frame()->Action(task)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(conversion->ModeCode(), mode) << task;
    EXPECT_EQ(shown("File Conversion"), 1);
  }
  // Every Spectral Inverse command makes another decoder.
  Frame()->Action(ID_EFFECTS_SPECTRALINVERSE)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(shown("Spectral Inverse Decoder"), 2);
  // Find and Mark silence is modal on the audio document.
  QString modal;
  QTimer::singleShot(0, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      modal = w->windowTitle();
      EXPECT_EQ(shown(modal), 1);
      w->close();
    }
  });
  ASSERT_TRUE(Frame()->Action(ID_MARKSILENCE)->isEnabled());
  Frame()->Action(ID_MARKSILENCE)->trigger();
  EXPECT_EQ(modal.toStdString(), "Find and Mark silence");
}

// Remove Silence in the running program: Detect through the program's own run marks the two long
// silences of a file of tone bursts, and Remove in Classic Edit opens the file without them.
TEST_F(ProgramTest, RemoveSilenceDetectsAndRemovesThroughTheProgramsOwnRun) {
  StartTheProgram();
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = 8000;
  std::vector<int32_t> samples;
  auto burst = [&] {
    for (int i = 0; i < 4000; ++i) samples.push_back(static_cast<int32_t>(3000000 * std::sin(i * 0.35)));
  };
  burst();
  for (int silence : {12000, 4000, 16000}) {
    samples.insert(samples.end(), static_cast<size_t>(silence), 0);
    burst();
  }
  const std::string path = (m_temp / "bursts.wav").string();
  WriteWav(path, spec, samples);
  ASSERT_EQ(m_app->OpenWaveFile(path), 0);
  Frame()->UpdateCommandUI();
  Frame()->Action(ID_FORENSICS_SILENCEREMOVAL)->trigger();
  QApplication::processEvents();
  auto* dialog = dynamic_cast<CRemoveSilence*>(*FilterDialogHolder(72));
  ASSERT_NE(dialog, nullptr);
  // Without a "Default" preset it opens at its start values, not at the filter's zeros.
  EXPECT_EQ(dialog->Edit(CRemoveSilence::kThreshEdit)->GetValue(), -600);
  EXPECT_EQ(dialog->Edit(CRemoveSilence::kIntervalEdit)->GetValue(), 20);
  EXPECT_DOUBLE_EQ(std::stod(dialog->GetDlgItemText(CRemoveSilence::kGapEdit)), 1.0);
  dialog->Edit(CRemoveSilence::kThreshEdit)->SetValue(-600);
  dialog->Edit(CRemoveSilence::kIntervalEdit)->SetValue(10);
  dialog->SendCommand(platform::IDOK);
  auto* filter = dynamic_cast<CRemoveSilenceFilter*>(dialog->Filter());
  ASSERT_NE(filter, nullptr);
  ASSERT_EQ(filter->SegmentCount(), 2);
  IWavePane* pane = ActiveAudioDoc()->GetVexorDoc().GetView()->GetSourcePane();
  EXPECT_EQ(pane->GetMarkerCount(), 4);
  EXPECT_TRUE(std::filesystem::exists(dialog->RemovalListPath()));
  int64_t removed = 0;
  for (const WaveSegment& s : filter->Segments()) removed += s.end - s.start;
  const size_t children = Frame()->Children().size();
  dialog->SendCommand(CRemoveSilence::kRemove);
  QApplication::processEvents();
  ASSERT_EQ(Frame()->Children().size(), children + 1) << "the result opens as a new document";
  IWavePane* result = ActiveAudioDoc()->GetVexorDoc().GetView()->GetSourcePane();
  EXPECT_EQ(result->GetLength(), samples.size() * 2 - static_cast<size_t>(removed));
  EXPECT_EQ(result->GetMarkerCount(), 2) << "a marker at each cut point";
}

// The Whisper Enhancer opens once from its command, whole on a 1366x768 screen, and its OK processes
// the open file through the program's own run and leaves it open: a faint whisper comes out 10 dB
// louder, the loud speech after it turned down.
TEST_F(ProgramTest, TheWhisperEnhancerOpensOnceAndRaisesAWhisperInTheOpenFile) {
  StartTheProgram();
  GetGlobals().SingleFileMode = 0;
  GetGlobals().UseStatusProgress = 0;
  constexpr int fs = 44100, part = 44100, settle = 11025;
  std::vector<int32_t> samples = Whisper(0.02, fs, part, 1, 3);
  const std::vector<int32_t> loud = Whisper(0.6, fs, part, 1, 4);
  samples.insert(samples.end(), loud.begin(), loud.end());
  WavSpec spec;
  spec.channels = 1;
  spec.sampleRate = fs;
  spec.bitsPerSample = 24;
  const std::string path = (m_temp / "interview.wav").string();
  WriteWav(path, spec, samples);
  ASSERT_EQ(m_app->OpenWaveFile(path), 0);
  Frame()->OnCommand(ID_EDIT_SELECTALL);
  Frame()->UpdateCommandUI();
  auto shown = [] {
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Whisper Enhancer") windows.push_back(w);
    return windows;
  };
  QAction* command = Frame()->Action(ID_FORENSICS_VIDEZIRUVIZIZIV);
  ASSERT_TRUE(command->isEnabled());
  command->trigger();
  QApplication::processEvents();
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_LE(shown()[0]->frameGeometry().width(), 1366);
  EXPECT_LE(shown()[0]->frameGeometry().height(), 768);
  auto* dialog = dynamic_cast<CForensicClipperDlg*>(*FilterDialogHolder(71));
  ASSERT_NE(dialog, nullptr);
  command->trigger();
  QApplication::processEvents();
  EXPECT_EQ(shown().size(), 1u) << "the open dialog is raised, not made again";
  EXPECT_EQ(*FilterDialogHolder(71), dialog);

  dialog->NumEdit(3920)->SetValue(-300);
  dialog->NumEdit(1355)->SetValue(200);
  dialog->NumEdit(1358)->SetValue(100);
  dialog->NumEdit(1077)->SetValue(60);
  dialog->GetDlgItemAs<QPushButton>(platform::IDOK)->click();
  Settle();
  EXPECT_TRUE(dialog->IsWindowAlive()) << "OK processes and leaves the dialog open";
  const std::string dest = ActiveAudioDoc()->GetVexorDoc().m_strDestPath;
  ASSERT_FALSE(dest.empty());
  const std::vector<int32_t> out = ReadWavSamples(dest);
  ASSERT_EQ(out.size(), samples.size());
  auto levelDb = [](const std::vector<int32_t>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
    return 10 * std::log10(sum / double(to - from));
  };
  const double faint = levelDb(out, settle, part) - levelDb(samples, settle, part);
  const double loudChange = levelDb(out, part + settle, 2 * part) - levelDb(samples, part + settle, 2 * part);
  EXPECT_NEAR(faint, 10.0, 1.0);
  EXPECT_LT(loudChange, -3.0);
  dialog->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(*FilterDialogHolder(71), nullptr) << "a closed dialog leaves its holder";
}

// The recording windows open from their commands and the frame's messages, each fitting a
// 1366x768 screen.
TEST_F(ProgramTest, TheRecordingWindowsOpenFromTheirCommandsAndMessages) {
  StartTheProgram();
  auto fits = [](QWidget* window) { return window->width() <= 1366 && window->height() <= 768; };
  Frame()->OnCommand(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->isVisible());
  EXPECT_TRUE(fits(record)) << record->width() << "x" << record->height();
  Frame()->OnCommand(ID_TASK_VOX_RECORD);
  EXPECT_EQ(devgui::CRecordDlg::Instance(), record) << "one dialog";
  EXPECT_TRUE(record->IsDlgButtonChecked(devgui::IDC_REC_VOX));
  record->SaveSettingsAndClose();
  Settle();
  ASSERT_EQ(devgui::CRecordDlg::Instance(), nullptr);

  // WM_USER+3 opens the dialog and presses Record; WM_USER+4 closes it.
  ASSERT_TRUE(Frame()->PostStartRecording(""));
  Settle();
  ASSERT_NE(devgui::CRecordDlg::Instance(), nullptr);
  ASSERT_TRUE(Frame()->GetSafeHwnd()->Post(WM_STOP_TIMED_RECORDING, 0, 0));
  Settle();
  EXPECT_EQ(devgui::CRecordDlg::Instance(), nullptr);

  Frame()->OnCommand(ID_VIEW_VOLUMECONTROL);
  devgui::AudioControls* volume = devgui::AudioControls::Instance();
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(fits(volume));
  Frame()->OnCommand(ID_VIEW_VOLUMECONTROL);
  Settle();
  EXPECT_EQ(devgui::AudioControls::Instance(), nullptr) << "the command closes the open window";

  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* timer = qobject_cast<devgui::CTimerRecord*>(QApplication::activeModalWidget());
    if (!timer) return;
    shown = true;
    EXPECT_TRUE(fits(timer));
    timer->SendCommand(devgui::IDC_TIMER_CLOSE);
  });
  Frame()->OnCommand(ID_TIMER_RECORD);
  EXPECT_TRUE(shown);
}

// The program on ALSA whose chosen recording input has gone since the last session: the Record
// File command's dialog names it when it opens and again at Rec, shows it in its list, and records
// from no other input.
TEST_F(ProgramTest, AnAlsaRecordingInputThatHasGoneIsNamedAndNothingIsRecorded) {
  platform::WriteProfileInt("VEXOR64", "DriverTechnology", 0);
  platform::WriteProfileInt("VEXOR64", "MMERecDev", 1);
  platform::WriteProfileString("VEXOR64", "AlsaRecDevName", "hw:CARD=GoneUSB,DEV=0");
  platform::WriteProfileString("VEXOR64", "AlsaRecDevText", "USB Microphone");
  // The program's own ALSA device, not the tests' silent stand-in.
  vxtest::UseTheProgramsOwnSoundDevices();
  StartTheProgram();
  ASSERT_NE(dynamic_cast<CMMEAudio*>(SoundDevice()), nullptr);
  ASSERT_EQ(GetGlobals().DriverTechnology, 0);
  const size_t before = m_boxes.Count();
  Frame()->OnCommand(ID_RECORD_FILE);
  devgui::CRecordDlg* record = devgui::CRecordDlg::Instance();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(m_boxes.Count(), before + 1) << "said when the dialog opens";
  EXPECT_NE(m_boxes.LastText().find("\"USB Microphone\" is not available"), std::string::npos) << m_boxes.LastText();
  EXPECT_EQ(record->GetDlgItemAs<QComboBox>(devgui::IDC_REC_DEVICE)->currentText(), "USB Microphone (not available)");
  // The splash, still up in tests, takes the first press: a user clicks it away before Rec.
  if (app::CSplashWnd* splash = app::CSplashWnd::Current()) QTest::mouseClick(splash, Qt::LeftButton);
  QTest::mouseClick(record->GetDlgItem(devgui::IDC_REC_RECORD), Qt::LeftButton);
  Settle();
  ASSERT_EQ(m_boxes.Count(), before + 2) << "said when Rec is pressed";
  EXPECT_NE(m_boxes.LastText().find("\"USB Microphone\" is not available"), std::string::npos) << m_boxes.LastText();
  ASSERT_NE(Transport(), nullptr);
  EXPECT_EQ(Transport()->GetState(), kTransportStopped);
  EXPECT_TRUE(record->Session().m_strFileName.empty()) << "nothing recorded";
  record->SaveSettingsAndClose();
  Settle();
}

// The VST commands in the running program: each slot command opens its slot's window (once), the
// plug-in list opens modally; each window fits a 1366x768 screen.
TEST_F(ProgramTest, TheVstCommandsOpenTheirWindows) {
  StartTheProgram();
  auto fits = [](QWidget* window) { return window->width() <= 1366 && window->height() <= 768; };
  platform::WriteProfileString(kVstSection, "VSTPath0", TestPlugin("gain"));
  platform::WriteProfileString(kVstSection, "VSTName0", "Test Gain");
  Frame()->UpdateCommandUI();
  for (unsigned id : {ID_VSTEFFECT1, ID_VSTEFFECT2, ID_VSTEFFECT3, ID_VSTEFFECT4, ID_VSTEFFECT5, ID_VSTEFFECT6, ID_ADDVST})
    EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id;
  Frame()->Action(ID_VSTEFFECT1)->trigger();
  QApplication::processEvents();
  CVSTEffectWnd* window = CVSTEffectWnd::SlotWindow(0);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(fits(window));
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexor Test Plug-in Program 0: Preset 0");
  Frame()->Action(ID_VSTEFFECT1)->trigger();
  EXPECT_EQ(CVSTEffectWnd::SlotWindow(0), window) << "the open window is raised";
  window->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(CVSTEffectWnd::SlotWindow(0), nullptr);

  // The menu names every slot the same way, counted from 1.
  QMenu* vstMenu = nullptr;
  for (QMenu* menu : Frame()->menuBar()->findChildren<QMenu*>())
    if (!menu->actions().isEmpty() && menu->actions().first() == Frame()->Action(ID_VSTEFFECT1)) vstMenu = menu;
  ASSERT_NE(vstMenu, nullptr);
  emit vstMenu->aboutToShow();
  EXPECT_EQ(Frame()->Action(ID_VSTEFFECT1)->text().toStdString(), "Test Gain");
  EXPECT_EQ(Frame()->Action(ID_VSTEFFECT3)->text().toStdString(), "Add VST 3...");
  EXPECT_EQ(Frame()->Action(ID_VSTEFFECT5)->text().toStdString(), "Add VST 5...");
  EXPECT_EQ(Frame()->Action(ID_VSTEFFECT6)->text().toStdString(), "Add VST 6...");

  // An empty slot asks for a plug-in; cancelled, no window stays.
  GetGlobals().SingleFileMode = 0;
  WavSpec spec;
  spec.sampleRate = 8000;
  const std::string path = (m_temp / "tone.wav").string();
  WriteWav(path, spec, Tone(440, 0.3, 8000, 8000));
  ASSERT_EQ(m_app->OpenWaveFile(path), 0);
  Frame()->Action(ID_VSTEFFECT6)->trigger();
  QApplication::processEvents();
  Settle();
  EXPECT_EQ(CVSTEffectWnd::SlotWindow(5), nullptr);

  bool listed = false;
  QTimer::singleShot(0, [&] {
    auto* list = qobject_cast<CChooseVST*>(QApplication::activeModalWidget());
    if (!list) return;
    listed = true;
    EXPECT_TRUE(fits(list));
    EXPECT_EQ(list->GetDlgItemAs<QListWidget>(CChooseVST::IDC_SLOT_LIST)->item(0)->text().toStdString(), "Test Gain");
    list->SendCommand(platform::IDCANCEL);
  });
  Frame()->Action(ID_ADDVST)->trigger();
  EXPECT_TRUE(listed);
}

TEST_F(ProgramTest, TheBurnersOpenOnceFromTheirCommandsAndFitTheScreen) {
  StartTheProgram();
  auto fits = [](QWidget* window) { return window->width() <= 1366 && window->height() <= 768; };
  for (unsigned id : {ID_FILE_BURNAUDIOCD, ID_FILE_BURNDATADISC}) {
    EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id;
    EXPECT_TRUE(MenuBarIds().count(id)) << id;
  }
  Frame()->OnCommand(ID_FILE_BURNAUDIOCD);
  cdgui::CCdBurner* audio = cdgui::CCdBurner::Instance();
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(audio->isVisible());
  EXPECT_TRUE(fits(audio)) << audio->width() << "x" << audio->height();
  Frame()->OnCommand(ID_FILE_BURNAUDIOCD);
  EXPECT_EQ(cdgui::CCdBurner::Instance(), audio) << "one burner";
  audio->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(cdgui::CCdBurner::Instance(), nullptr);

  Frame()->OnCommand(ID_FILE_BURNDATADISC);
  cdgui::CDataBurner* data = cdgui::CDataBurner::Instance();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->isVisible());
  EXPECT_TRUE(fits(data)) << data->width() << "x" << data->height();
  data->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(cdgui::CDataBurner::Instance(), nullptr);
}

TEST_F(ProgramTest, TheCdPagesOfPreferencesKeepTheirValues) {
  StartTheProgram();
  {
    app::CPreferencesSheet sheet(6, Frame());
    sheet.Tabs()->setCurrentIndex(5);
    sheet.Tabs()->setCurrentIndex(6);
    auto* rip = sheet.findChild<cdgui::CCDRipOptions*>();
    auto* cddb = sheet.findChild<cdgui::CCDDBPref*>();
    ASSERT_NE(rip, nullptr);
    ASSERT_NE(cddb, nullptr);
    rip->m_openFiles->setChecked(true);
    rip->m_template->setText("<Artist> <Track>");
    cddb->m_email->setText("lab@example.org");
    ASSERT_TRUE(sheet.Apply());
  }
  EXPECT_EQ(GetGlobals().OpenFiles, 1);
  EXPECT_EQ(GetGlobals().Format, "<Artist> <Track>");
  app::CPreferencesSheet again(5, Frame());
  again.Tabs()->setCurrentIndex(6);
  auto* cddb = again.findChild<cdgui::CCDDBPref*>();
  auto* rip = again.findChild<cdgui::CCDRipOptions*>();
  ASSERT_NE(cddb, nullptr);
  ASSERT_NE(rip, nullptr);
  EXPECT_EQ(cddb->m_email->text(), "lab@example.org");
  EXPECT_TRUE(rip->m_openFiles->isChecked());
}

// The ripper the frame holds, or null.
cdgui::CCDRip* HeldRipper(app::CMainFrame* frame) {
  return frame ? qobject_cast<cdgui::CCDRip*>(frame->ToolWindow(resources::ToolWindowKey::CDRip)) : nullptr;
}

TEST_F(ProgramTest, TheRipperOpensOnceFromItsCommandAndTheRipTaskAndFitsTheScreen) {
  StartTheProgram();
  EXPECT_TRUE(Frame()->Action(ID_FILE_RIPCDTRACKS)->isEnabled());
  EXPECT_TRUE(MenuBarIds().count(ID_FILE_RIPCDTRACKS));
  Frame()->OnCommand(ID_FILE_RIPCDTRACKS);
  cdgui::CCDRip* rip = HeldRipper(Frame());
  ASSERT_NE(rip, nullptr);
  EXPECT_TRUE(rip->isVisible());
  EXPECT_TRUE(rip->width() <= 1366 && rip->height() <= 768) << rip->width() << "x" << rip->height();
  Frame()->OnCommand(ID_FILE_RIPCDTRACKS);
  EXPECT_EQ(HeldRipper(Frame()), rip) << "one ripper";
  rip->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(HeldRipper(Frame()), nullptr);
  // The task link opens it with every track to be ripped.
  Frame()->OnCommand(ID_TASK_CD_RIP);
  Settle();
  rip = HeldRipper(Frame());
  ASSERT_NE(rip, nullptr);
  EXPECT_TRUE(rip->IsDlgButtonChecked(cdgui::IDC_RIP_ALLTRACKS));
  rip->SendCommand(platform::IDCANCEL);
  Settle();
}

// A rip with "Create playlist after ripping" in the running program: the ripped tracks join the
// tune library (the open one, or the one the rip opens) and a playlist named after the disc; the
// library's CD node lets go of the drive while the ripper is open and takes it back after.
class RipToLibraryTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    vxtest::CdImageSpec spec;
    spec.tracks = {vxtest::AudioTrack(150, 1), vxtest::AudioTrack(300, 2), vxtest::DataTrack(100)};
    m_image = vxtest::WriteCdImage(m_temp / "disc.cue", spec);
    CdReader::ClearTestImages();
    CdReader::AddTestImage(m_image.cuePath.string());
    std::filesystem::create_directories(m_temp / "out");
    platform::WriteProfileString("CDRip", "Path", (m_temp / "out").string());
  }
  void TearDown() override {
    if (cdgui::CCDRip* open = HeldRipper(Frame())) open->SendCommand(platform::IDCANCEL);
    Settle();
    CdReader::ClearTestImages();
    ProgramTest::TearDown();
  }
  void StartWithLibraryFolder() {
    StartTheProgram();
    GetGlobals().AutoCDDB = 0;
    GetGlobals().UseSounds = 0;
    GetGlobals().TuneDBPath = (m_temp / "library").string();
    std::filesystem::create_directories(GetGlobals().TuneDBPath);
  }
  // Opens the ripper from its command and rips every track under these names.
  cdgui::CCDRip* Rip(const std::string& artist, const std::string& title) {
    cdgui::CCDRip* rip = HeldRipper(Frame());
    if (!rip) {
      Frame()->OnCommand(ID_FILE_RIPCDTRACKS);
      rip = HeldRipper(Frame());
      EXPECT_NE(rip, nullptr);
      if (!rip) return nullptr;
      rip->ReadDisc();
    }
    rip->SetDlgItemText(cdgui::IDC_RIP_ARTIST, artist);
    rip->SetDlgItemText(cdgui::IDC_RIP_DISCTITLE, title);
    rip->CheckDlgButton(cdgui::IDC_RIP_ALLTRACKS, true);
    rip->SendCommand(platform::IDOK);
    EXPECT_FALSE(rip->IsBusy());
    EXPECT_EQ(rip->RippedFiles().size(), 2u);
    return rip;
  }
  libgui::CVXPlaylistDoc* Library() { return dynamic_cast<libgui::CVXPlaylistDoc*>(Frame()->FindTuneLibraryDoc()); }
  static std::vector<std::string> PlaylistTunes(const std::string& name) {
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(GetGlobals().TuneDBPath);
    return playlist.LoadPlaylist(name) ? playlist.Tunes : std::vector<std::string>{};
  }
  std::string Ripped(const std::string& file) const { return (m_temp / "out" / file).string(); }

  vxtest::CdImage m_image;
};

TEST_F(RipToLibraryTest, TheOpenLibraryTakesTheTracksAndAPlaylistNamedAfterTheDisc) {
  StartWithLibraryFolder();
  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Frame()->OnCommand(ID_TOOLS_TUNELIBRARY);
  Settle();
  libgui::CVXPlaylistDoc* library = Library();
  ASSERT_NE(library, nullptr);
  // An empty library asks it once it has stood empty a moment with no dialog open: waited for here,
  // so that a slow machine does not ask it in the middle of what follows.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return m_boxes.Count() == 1; }, [] { QApplication::processEvents(); }));
  libgui::CLeftView* tree = library->GetLeftView();
  ASSERT_EQ(tree->CdNode()->childCount(), 1) << "the image's drive";

  cdgui::CCDRip* rip = Rip("Ann", "Songs");
  ASSERT_NE(rip, nullptr);
  EXPECT_EQ(tree->CdNode()->childCount(), 0) << "the ripper holds the drive";
  const std::vector<std::string> files = rip->RippedFiles();
  EXPECT_EQ(PlaylistTunes("Songs"), files);
  const TuneDatabase& db = library->GetRightView()->Database();
  ASSERT_EQ(db.Library.size(), 2u);
  EXPECT_EQ(db.Library[1].FileName, std::filesystem::path(files[1]).filename().string());
  EXPECT_EQ(db.Library[1].Path, (m_temp / "out").string());
  EXPECT_EQ(db.Library[1].Album, "Songs");
  EXPECT_EQ(db.Library[1].Artist, "Ann");
  EXPECT_EQ(db.Library[1].TrackNum, 2);
  EXPECT_EQ(library->GetRightView()->Controller().PlaylistName(), "Songs") << "the new playlist is shown";
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), "Songs");
  TuneDatabase onDisk;
  EXPECT_EQ(onDisk.Load(library->GetPathName()), 2) << "kept at once";

  // The same disc again: the playlists "Songs" and "songs1" stay as they were (the library takes
  // "Songs1" for the second: names differing only in case are one), a numbered one holds this rip,
  // and the library does not list the files twice.
  GetGlobals().OverwriteFiles = 1;
  CXMLPlayList own;
  own.SetLibraryFolder(GetGlobals().TuneDBPath);
  own.Tunes = {files[0]};
  ASSERT_TRUE(own.SavePlaylist("Songs"));
  own.Tunes = {files[1]};
  ASSERT_TRUE(own.SavePlaylist("songs1"));
  Rip("Ann", "Songs");
  EXPECT_EQ(PlaylistTunes("Songs"), std::vector<std::string>{files[0]});
  EXPECT_EQ(PlaylistTunes("songs1"), std::vector<std::string>{files[1]});
  EXPECT_EQ(PlaylistTunes("Songs2"), files);
  EXPECT_EQ(library->GetRightView()->Controller().PlaylistName(), "Songs2");
  EXPECT_EQ(library->GetRightView()->Database().Library.size(), 2u);
  EXPECT_EQ(m_boxes.Count(), 1u) << m_boxes.LastText();  // the welcome question alone

  // Closing the ripper gives the drive back to the library.
  rip->SendCommand(platform::IDCANCEL);
  Settle();
  EXPECT_EQ(HeldRipper(Frame()), nullptr);
  EXPECT_EQ(tree->CdNode()->childCount(), 1);
}

TEST_F(RipToLibraryTest, WithNoLibraryOpenTheRipOpensItAndItsCdNodeWaitsForTheRipper) {
  StartWithLibraryFolder();
  std::filesystem::remove(GetGlobals().TuneDBPath);  // the first rip ever: no library folder yet
  ASSERT_EQ(Library(), nullptr);
  // The disc title left empty: the playlist is named after the artist.
  cdgui::CCDRip* rip = Rip("Ann", "");
  ASSERT_NE(rip, nullptr);
  libgui::CVXPlaylistDoc* library = Library();
  ASSERT_NE(library, nullptr) << "the rip opened the library";
  EXPECT_EQ(library->GetRightView()->Database().Library.size(), 2u);
  EXPECT_EQ(PlaylistTunes("Ann"), rip->RippedFiles());
  EXPECT_EQ(library->GetRightView()->Controller().PlaylistName(), "Ann");
  libgui::CLeftView* tree = library->GetLeftView();
  EXPECT_EQ(tree->CdNode()->text(0).toStdString(), platform::LoadString(399));
  EXPECT_EQ(tree->CdNode()->childCount(), 0);
  rip->SendCommand(platform::IDCANCEL);
  Settle();
  ASSERT_EQ(HeldRipper(Frame()), nullptr);
  // The tree looks again every two seconds.
  EXPECT_TRUE(vxtest::WaitUntil([&] { return tree->CdNode()->childCount() == 1; }, [] { QApplication::processEvents(); }));
  EXPECT_EQ(tree->CdNode()->text(0).toStdString(), platform::LoadString(396));
  EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
}

// Without a library window the tracks go into the database file, never over one it cannot read.
TEST_F(RipToLibraryTest, WithoutALibraryWindowTheDatabaseFileTakesTheTracks) {
  const std::filesystem::path folder = m_temp / "lib";
  std::filesystem::create_directories(folder);
  GetGlobals().TuneDBPath = folder.string();
  const std::filesystem::path file = folder / "ZoReroZe.xml";
  TuneDatabase before;
  TuneRecord known;
  known.FileName = "old.wav";
  known.Path = (m_temp / "music").string();
  before.AddTune(known);
  ASSERT_TRUE(before.Save(file));

  CdRipper ripper;
  ripper.options.artist = "Ann";
  ripper.options.discTitle = "Songs";
  RipSession session(ripper);
  RipSession::Result result;
  result.files = {Ripped("01 One.wav"), Ripped("02 Two.wav")};
  app::AddRipToLibrary(nullptr, session, result);
  TuneDatabase after;
  ASSERT_EQ(after.Load(file), 3);
  EXPECT_EQ(after.Library[2].FileName, "02 Two.wav");
  EXPECT_EQ(PlaylistTunes("Songs"), result.files);

  // A database file of something else is left alone, and the user is told which file.
  vxtest::WriteBytes(file, "not a tune database");
  app::AddRipToLibrary(nullptr, session, result);
  EXPECT_EQ(vxtest::ReadBytes(file), "not a tune database");
  ASSERT_EQ(m_boxes.Count(), 1u);
  EXPECT_NE(m_boxes.LastText().find(file.string()), std::string::npos) << m_boxes.LastText();
  EXPECT_EQ(PlaylistTunes("Songs1"), result.files);
}

// A video file opens from File Open (and the Tasks Pane's link, which goes there) in its own child
// window with the program's own makers; its commands are answered and its texts reach the status bar.
TEST_F(ProgramTest, AVideoFileOpensInItsOwnWindowWithItsCommands) {
  if (!vxtest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  StartTheProgram();
  const std::string clip = (m_temp / "clip.mp4").string();
  ASSERT_EQ(vxtest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                             "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}),
            0);
  ASSERT_EQ(m_app->OpenWaveFile(clip), 0);
  QApplication::processEvents();
  app::CView* view = Frame()->ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetIndicatorSource().kind, app::ViewKind::Video);
  CheckEveryCommand("a video document");
  for (unsigned id : {ID_PLAY_FILE, ID_PLAY_STOP, ID_REWIND_FILE, ID_FAST_FORWARD_TO_END, ID_FAST_FORWARD,
                      ID_VIDEO_EXTRACT_AUDIO, IDC_SCALE_VIDEO, ID_NEXT_PANE})
    EXPECT_TRUE(Frame()->Action(id)->isEnabled()) << id;
  EXPECT_FALSE(Frame()->Action(ID_VIDEO_ADJUST_CAMERA)->isEnabled());
  Frame()->UpdateIndicators();
  EXPECT_EQ(Frame()->IndicatorPane(59146)->text().toStdString(), "320x240");
  EXPECT_EQ(Frame()->IndicatorPane(59147)->text().toStdString(), "25.00fps");
  // Space plays and stops; the title stays the file's name (the position is in the status bar).
  Frame()->Action(ID_PLAY_STOP)->trigger();
  Frame()->Action(ID_PLAY_STOP)->trigger();
  Frame()->Action(ID_FAST_FORWARD_TO_END)->trigger();
  Frame()->UpdateTitles();
  auto* doc = dynamic_cast<codecsgui::CVxVideoDoc*>(Frame()->ActiveChild()->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  ASSERT_GT(doc->getDuration(), 0);
  EXPECT_EQ(Frame()->ActiveChild()->windowTitle().toStdString(), "clip.mp4[*]");
  const QRect placed = Frame()->ActiveChild()->frameGeometry();
  EXPECT_LE(placed.width(), 1366);
  EXPECT_LE(placed.height(), 768);
}

// The tune library opens from its menu command in the running program, whole on a 1366x768
// screen, and its own menu's commands are answered by its document.
TEST_F(ProgramTest, TheTuneLibraryOpensFromItsCommandAndAnswersItsMenu) {
  StartTheProgram();
  std::filesystem::create_directories(GetGlobals().TuneDBPath);
  Frame()->UpdateCommandUI();
  QAction* open = Frame()->Action(ID_TOOLS_TUNELIBRARY);
  ASSERT_TRUE(open->isEnabled());
  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  open->trigger();
  QApplication::processEvents();
  ui::CDocument* doc = Frame()->FindTuneLibraryDoc();
  ASSERT_NE(doc, nullptr);
  auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(doc);
  ASSERT_NE(library, nullptr);
  ASSERT_NE(library->GetRightView(), nullptr);
  QWidget* window = nullptr;
  for (app::CChildFrame* child : Frame()->Children())
    if (child->GetActiveDocument() == doc) window = child;
  ASSERT_NE(window, nullptr);
  EXPECT_LE(window->frameGeometry().width(), 1366);
  EXPECT_LE(window->frameGeometry().height(), 768);
  auto* button = window->findChild<QToolButton*>("LibraryMenu");
  ASSERT_NE(button, nullptr);
  emit button->menu()->aboutToShow();
  for (QAction* action : button->menu()->actions()) {
    if (action->isSeparator() || !action->isEnabled()) continue;
    EXPECT_TRUE(library->HasCommand(action->data().toUInt())) << action->text().toStdString();
  }
  // The check for updates is answered now.
  EXPECT_TRUE(Frame()->Action(ID_HELP_CHECK_UPDATES)->isEnabled());
  // Closing saves the (empty) database into the library folder.
  for (app::CChildFrame* child : Frame()->Children()) child->close();
  QApplication::processEvents();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GetGlobals().TuneDBPath) / "ZoReroZe.xml"));
}

// While the library is the active window the FastEdit history pane and the cursor-position window
// stand aside, and come back when a recording's window is active again; the library's transport
// commands are answered by it and greyed while nothing plays.
TEST_F(ProgramTest, TheLibraryHidesTheFastEditPanesWhileActiveAndAnswersItsTransportCommands) {
  StartTheProgram();
  std::filesystem::create_directories(GetGlobals().TuneDBPath);
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  app::CChildFrame* recording = Frame()->ActiveChild();
  ASSERT_NE(recording, nullptr);
  // The history pane as it starts: a tab behind the Tasks Pane, shown but not on top.
  QDockWidget* history = Frame()->Pane(ID_HISTORY_PANE);
  ASSERT_NE(history, nullptr);
  auto shown = [history] { return history->toggleViewAction()->isChecked(); };
  Frame()->OnToolCommand(ID_WINDOW_TIMEDISPLAY);
  QWidget* cursor = Frame()->ToolWindow(resources::FindCommand(ID_WINDOW_TIMEDISPLAY)->window);
  ASSERT_NE(cursor, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(shown() && cursor->isVisible());

  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Frame()->Action(ID_TOOLS_TUNELIBRARY)->trigger();
  QApplication::processEvents();
  ASSERT_NE(Frame()->FindTuneLibraryDoc(), nullptr);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(cursor->isVisible());
  CheckEveryCommand("the library");
  for (unsigned id : {ID_PAUSE_FILE, ID_PLAY_STOP, ID_SKIP_BACK, ID_FAST_FORWARD}) {
    EXPECT_TRUE(Frame()->HasHandler(id)) << id;
    EXPECT_FALSE(Frame()->Action(id)->isEnabled()) << id;
  }

  Frame()->MdiArea()->setActiveSubWindow(recording);
  QApplication::processEvents();
  EXPECT_TRUE(shown());
  EXPECT_TRUE(cursor->isVisible());
}

// Save As to each compressed type opens that type's option dialog in the running program, whole on
// a 1366x768 screen; its Cancel leaves no file. The Preferences open on the MP3 Encoder page.
class CodecDialogProgramTest : public ProgramTest {
 protected:
  // Calls `act` with the first visible modal window `match` accepts, polling the event loop.
  void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
    m_match = std::move(match);
    m_act = std::move(act);
    m_left = vxtest::kHangLimitMs / 20;
    QTimer::singleShot(0, [this] { Poll(); });
  }
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && m_match(w)) {
      m_act(w);
      return;
    }
    if (--m_left > 0) QTimer::singleShot(20, [this] { Poll(); });
  }
  std::function<bool(QWidget*)> m_match;
  std::function<void(QWidget*)> m_act;
  int m_left = 0;
};

TEST_F(CodecDialogProgramTest, SaveAsOpensEachCodecDialogAndItsCancelWritesNothing) {
  StartTheProgram();
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->UpdateCommandUI();
  const QRect screen(0, 0, 1366, 768);
  const struct {
    int type;
    const char* name;
    unsigned dialog, cancel;
  } cases[] = {
      {2, "out.mp3", codecsgui::IDD_MP3_ENCODE, platform::IDCANCEL},
      {3, "out.wma", codecsgui::IDD_WMA_CHOICE, codecsgui::kWmaCancel},
      {4, "out.m4a", codecsgui::IDD_AAC_SETUP, platform::IDCANCEL},
      {5, "out.ogg", codecsgui::IDD_OGG_SETUP, platform::IDCANCEL},
      {7, "out.flac", codecsgui::IDD_FLAC_SETUP, platform::IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned shown = 0;
    WhenModal([](QWidget* w) { return qobject_cast<wavegui::CSaveWaveDialog*>(w) != nullptr; },
              [&](QWidget* w) {
                auto* d = qobject_cast<wavegui::CSaveWaveDialog*>(w);
                auto* types = d->GetDlgItemAs<QComboBox>(1136);
                types->setCurrentIndex(c.type);
                emit types->activated(c.type);
                emit types->textActivated(types->itemText(c.type));
                d->SetDlgItemText(1152, (m_temp / c.name).string());
                WhenModal([](QWidget* m) { return qobject_cast<wavegui::CSaveWaveDialog*>(m) == nullptr; },
                          [&](QWidget* m) {
                            auto* dialog = qobject_cast<ui::CDialog*>(m);
                            ASSERT_NE(dialog, nullptr);
                            shown = dialog->GetTemplateId();
                            EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << shown;
                            dialog->SendCommand(c.cancel);
                          });
                d->SendCommand(platform::IDOK);
              });
    ASSERT_TRUE(Frame()->Action(ID_FILE_SAVESOURCEAS)->isEnabled());
    Frame()->Action(ID_FILE_SAVESOURCEAS)->trigger();
    Settle();
    EXPECT_EQ(shown, c.dialog);
    EXPECT_FALSE(std::filesystem::exists(m_temp / c.name));
  }

  WhenModal([](QWidget* w) { return qobject_cast<app::CPreferencesSheet*>(w) != nullptr; },
            [&](QWidget* w) {
              auto* sheet = qobject_cast<app::CPreferencesSheet*>(w);
              ASSERT_TRUE(sheet->Tabs()->isTabEnabled(4));
              sheet->Tabs()->setCurrentIndex(4);
              EXPECT_NE(sheet->Page(4)->findChild<codecsgui::CMP3Setup*>(), nullptr);
              EXPECT_TRUE(screen.contains(sheet->frameGeometry()));
              sheet->reject();
            });
  Frame()->Action(ID_EDIT_PREFERENCES)->trigger();
  Settle();
}

// Identify This Track, from the Tools menu of the running program: greyed under a text saying why
// while no service is set up, greyed without a track, and for the audio window's file or the
// library's selected track a dialog whose Find Track asks the service about that file.
class TrackIdentifyProgramTest : public CodecDialogProgramTest {
 protected:
  // Triggers the command, presses Find Track in the dialog that opens and returns the query the
  // service received; the dialog must lie whole on a 1366x768 screen.
  std::string IdentifyThroughTheMenu(vxtest::LoopbackHttpServer& server) {
    const size_t before = server.RequestCount();
    std::string title;
    WhenModal([](QWidget* w) { return qobject_cast<libgui::CTrackIdentify*>(w) != nullptr; },
              [&](QWidget* w) {
                auto* dialog = qobject_cast<libgui::CTrackIdentify*>(w);
                EXPECT_EQ(dialog->GetTemplateId(), libgui::CTrackIdentify::kTemplate);
                EXPECT_TRUE(QRect(0, 0, 1366, 768).contains(dialog->frameGeometry()));
                dialog->SendCommand(platform::IDOK);
                EXPECT_TRUE(vxtest::WaitUntil([&] { return !dialog->Busy(); }, [] { QApplication::processEvents(); }));
                title = dialog->GetDlgItemText(libgui::CTrackIdentify::kTrackTitle);
                dialog->SendCommand(platform::IDCANCEL);
              });
    QAction* identify = Frame()->Action(ID_TRACK_IDENTIFY);
    EXPECT_TRUE(identify->isEnabled());
    identify->trigger();
    Settle();
    EXPECT_EQ(title, "Blue");
    const auto requests = server.Requests();
    return requests.size() > before ? vxtest::FormValue(requests[before].body, "query") : std::string();
  }
};

TEST_F(TrackIdentifyProgramTest, IdentifiesTheAudioWindowsFileOrTheLibrarysSelectedTrack) {
  StartTheProgram();
  QAction* identify = Frame()->Action(ID_TRACK_IDENTIFY);
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(identify->isEnabled());
  EXPECT_EQ(identify->text().toStdString(), libgui::kIdentifyNotSetUpText);

  vxtest::LoopbackHttpServer server([](const vxtest::HttpRequestRecord&) {
    return vxtest::HttpAnswer::Ok(R"({"title":"Blue","artist_name":"Nina"})", "application/json");
  });
  ASSERT_TRUE(server.Ok());
  library::ServiceSettings services;
  services.IdentifyUrl = server.Url("/api/v4/song/identify");
  services.IdentifyKey = "ABCDEFGH123456789";
  ASSERT_TRUE(services.Save());
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(identify->isEnabled()) << "no track yet";
  EXPECT_EQ(identify->text().toStdString(), libgui::kIdentifyCommandText);

  GetGlobals().SingleFileMode = 0;
  ASSERT_EQ(m_app->OpenWaveFile(MakeWave("take.wav")), 0);
  Frame()->UpdateCommandUI();
  // The query names the file (its tags, or else its title).
  std::string query = IdentifyThroughTheMenu(server);
  EXPECT_NE(query.find("take"), std::string::npos) << query;

  // The library answers for its selected track, and greys the command without one.
  std::filesystem::create_directories(GetGlobals().TuneDBPath);
  m_boxes.Answer({platform::IDNO});  // the welcome question of an empty library
  Frame()->Action(ID_TOOLS_TUNELIBRARY)->trigger();
  Settle();
  auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(Frame()->FindTuneLibraryDoc());
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(Frame()->ActiveDocument(), library);
  libgui::CRightView* list = library->GetRightView();
  list->Database().AddFile(MakeWave("song.wav"), true);
  list->Controller().ShowLibrary();
  list->clearSelection();
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(identify->isEnabled());
  list->SelectOnly(0);
  Frame()->UpdateCommandUI();
  query = IdentifyThroughTheMenu(server);
  EXPECT_NE(query.find("song"), std::string::npos) << query;
  for (app::CChildFrame* child : Frame()->Children()) child->close();
  Settle();
}

}  // namespace
