// The program as it starts: its own window list and start-up, with nothing registered by the test.
// Every command of the command table is walked: an enabled command must be answered by a handler,
// a registered filter dialog or tool window, or a dialog the document host offers; each command
// must be found where the table says (menus, toolbars, context menus, task links, keys); the keys
// are those the document's and the frame's commands are known by, each bound once.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <map>
#include <set>

#include "AppTestSupport.h"
#include "app/DocumentServices.h"
#include "app/program/ProgramWindows.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/TaskPane.h"

namespace {

using namespace vxtest;

class ProgramTest : public AudioAppTest {
 protected:
  void StartTheProgram() {
    platform::WriteProfileInt("Tip", "StartUp", 1);
    m_app = std::make_unique<app::CVexorApp>(false);
    ASSERT_TRUE(app::StartProgram(*m_app, {}));
    QApplication::processEvents();
  }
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
  static std::set<unsigned> ContextMenuIds() {
    std::set<unsigned> ids;
    for (unsigned menu : {IDR_WAVE_POPUP, IDR_ANALYSIS_POPUP, IDR_POPUP_EDIT, IDR_POPUP_EXPLORER})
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
                      ID_VIEW_XYDISPLAY, ID_WINDOW_TIMEDISPLAY, ID_FILTER_CONTINUOUSNOISE, ID_VIEW_FILEINFO,
                      ID_CDPREP_FILESPLITANDRECOMBINE, ID_FILE_SAVESOURCEAS})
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

}  // namespace
