#include "app/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/Icons.h"
#include "app/OpenRouting.h"
#include "app/StatusPanes.h"
#include "app/TuneLibraryImport.h"
#include "devices/SoundIO.h"
#include "devices/Transport.h"
#include "document/CutList.h"
#include "document/WaveUtils.h"
#include "filters/framework/ProcessingDriver.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/AppLook.h"
#include "ui/DialogPosition.h"
#include "ui/LibraryAccess.h"
#include "ui/PathFileDialog.h"
#include "ui/ProgressDlg.h"
#include "ui/QtPlatform.h"
#include "ui/WinMessages.h"
#include "wave/GlobalHelpers.h"

namespace app {

namespace {

// The commands' states are polled this often after a change, for this many polls.
constexpr int kCommandUIIntervalMs = 250;
constexpr int kCommandUITicksAfterChange = 8;

// Brings the commands' states up to date after anything that may change them (input anywhere in
// the program, a window shown or closed, a command, a timer or message of the frame, the
// clipboard) and for a short while after, as work the change started may end meanwhile; then its
// timer stops, so an idle program wakes for nothing.
class CommandUIPoller : public QObject {
 public:
  CommandUIPoller(QObject* parent, QTimer* timer, std::function<void()> update)
      : QObject(parent), m_timer(timer), m_update(std::move(update)) {
    setObjectName("CommandUIPoller");
    m_timer->setInterval(kCommandUIIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
      if (++m_ticks > kCommandUITicksAfterChange) {
        m_timer->stop();
        return;
      }
      m_update();
    });
    m_timer->start();
  }
  void Poke() {
    m_ticks = 0;
    if (!m_timer->isActive()) m_timer->start();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Drop:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate: Poke(); break;
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Close:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) Poke();
        break;
      default: break;
    }
    return false;
  }

 private:
  QTimer* m_timer;
  std::function<void()> m_update;
  int m_ticks = 0;
};

void PokeCommandUI(QObject* frame) {
  if (auto* poller = frame->findChild<QObject*>("CommandUIPoller", Qt::FindDirectChildrenOnly))
    static_cast<CommandUIPoller*>(poller)->Poke();
}

// The left panes share one row of tabs. Where their whole titles do not fit the pane's width (a large
// font), the tabs show short forms, so that no title is elided to a letter and three dots.
class PaneTabTitles : public QObject {
 public:
  struct Titles {
    QPointer<QDockWidget> pane;
    QString whole, brief;
  };
  PaneTabTitles(QMainWindow* frame, QDockWidget* watched, std::vector<Titles> titles)
      : QObject(watched), m_frame(frame), m_titles(std::move(titles)) {
    setObjectName("PaneTabTitles");
    watched->installEventFilter(this);
  }
  // The width the row of tabs needs with whole titles (or with the short ones).
  int Needed(bool brief) const {
    int width = 0;
    for (const Titles& t : m_titles)
      if (t.pane) width += TabWidth(brief ? t.brief : t.whole);
    return width;
  }
  void Fit() {
    auto* watched = static_cast<QWidget*>(parent());
    const bool brief = Needed(false) > watched->width();
    for (const Titles& t : m_titles)
      if (t.pane && t.pane->windowTitle() != (brief ? t.brief : t.whole)) t.pane->setWindowTitle(brief ? t.brief : t.whole);
  }
  // Only a shown pane has its real width: until then the panes keep their whole titles.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Resize || type == QEvent::Show || type == QEvent::FontChange || type == QEvent::StyleChange) &&
        static_cast<QWidget*>(watched)->isVisible())
      Fit();
    return false;
  }

 private:
  // As the frame's tab bar sizes a tab: its text, the style's spacing and the tab's frame.
  int TabWidth(const QString& text) const {
    QStyleOptionTab option;
    option.initFrom(m_frame);
    option.shape = QTabBar::RoundedSouth;
    option.text = text;
    const QFontMetrics fm = m_frame->fontMetrics();
    QStyle* style = m_frame->style();
    const QSize content(fm.size(Qt::TextShowMnemonic, text).width() +
                            style->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, m_frame),
                        fm.height() + style->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, m_frame));
    return style->sizeFromContents(QStyle::CT_TabBarTab, &option, content, m_frame).width();
  }
  QMainWindow* m_frame;
  std::vector<Titles> m_titles;
};

namespace fs = std::filesystem;

QString Text(unsigned stringId) { return QString::fromStdString(platform::LoadString(stringId)); }

// The menu text of a command without its accelerator part.
QString MenuText(const char* text) {
  QString t = QString::fromUtf8(text ? text : "");
  int tab = t.indexOf('\t');
  return tab >= 0 ? t.left(tab) : t;
}

// A menu text as plain words (no mnemonic marks).
QString PlainText(const char* text) {
  QString t = MenuText(text);
  t.replace("&&", "\x01");
  t.remove('&');
  t.replace("\x01", "&");
  return t;
}

// The level meters of the VU-meter pane, drawn at rest until the devices feed them.
class CVuMeterWidget : public QWidget {
 public:
  explicit CVuMeterWidget(QWidget* parent) : QWidget(parent) { setMinimumSize(90, 180); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 24, 28));
    const int top = 20, bottom = height() - 24;
    const int barWidth = std::max(12, (width() - 50) / 2);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    for (int db = 0; db >= -60; db -= 6) {
      int y = top + (bottom - top) * (-db) / 60;
      p.setPen(QColor(110, 110, 120));
      p.drawLine(36, y, width() - 6, y);
      p.setPen(QColor(170, 170, 180));
      p.drawText(QRect(0, y - 6, 32, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    }
    const char* names[] = {"L", "R"};
    for (int c = 0; c < 2; ++c) {
      QRect bar(40 + c * (barWidth + 6), top, barWidth, bottom - top);
      QLinearGradient g(bar.topLeft(), bar.bottomLeft());
      g.setColorAt(0, QColor(90, 20, 20));
      g.setColorAt(0.2, QColor(90, 80, 20));
      g.setColorAt(1, QColor(20, 70, 30));
      p.fillRect(bar, g);
      p.setPen(QColor(60, 60, 70));
      p.drawRect(bar.adjusted(0, 0, -1, -1));
      p.setPen(QColor(200, 200, 210));
      p.drawText(QRect(bar.left(), bottom + 4, bar.width(), 14), Qt::AlignCenter, names[c]);
    }
  }
};

// Task links of the Tasks Pane: each sends its command through the frame.
const std::vector<std::pair<const char*, std::vector<unsigned>>>& TaskGroups() {
  static const std::vector<std::pair<const char*, std::vector<unsigned>>> groups = {
      {"Files", {ID_FILE_OPEN, ID_RECORD_FILE, ID_DELETE_FILES}},
      {"Restoration",
       {ID_FILTER_VORARAD, ID_FILTER_EZNOISEREMOVAL, ID_FILTER_CONTINUOUSNOISE, ID_FILTER_HUMANDBUZZ,
        ID_FILTER_DECLIPPER, ID_FILTER_SPEECHWINDNOISE}},
      {"Forensics",
       {ID_FORENSICS_VIZEDERORAD, ID_FORENSICS_VOICEID, ID_EDITDETECTION_DCOFFSETDETECTOR,
        ID_AUTHENTHICATION_FREQUENCYTRACKING, ID_WFSTATS}},
      {"Tools", {ID_FILTER_BUILDAFILTER, IDD_BATCH_EDIT, ID_EDIT_PREFERENCES}},
  };
  return groups;
}

// The window's area asks for the room of its largest child, as QMdiArea does, and also for its
// tab row (in tabbed view the tabs stand above the children): without it the main window may make
// the area so low that a child's bottom is cut off below the tabs.
class CMdiClient : public QMdiArea {
 public:
  using QMdiArea::QMdiArea;
  QSize minimumSizeHint() const override {
    const QMargins tabs = viewportMargins();
    return QMdiArea::minimumSizeHint() + QSize(tabs.left() + tabs.right(), tabs.top() + tabs.bottom());
  }
};

}  // namespace

namespace {
std::map<unsigned, FramePaneMaker>& PaneMakers() {
  static std::map<unsigned, FramePaneMaker> makers;
  return makers;
}
}  // namespace

void RegisterFramePane(unsigned paneId, FramePaneMaker maker) { PaneMakers()[paneId] = std::move(maker); }

// The undo drop-down as the document fills it: at most 19 records.
class CUndoMenuSink : public ICutListHistorySink {
 public:
  CUndoMenuSink(CMainFrame* frame, QMenu* menu) : m_frame(frame), m_menu(menu) {}
  void AppendHistoryItem(const std::string& text, int commandId, bool checked) override {
    if (m_count >= 19) return;
    ++m_count;
    QAction* a = m_menu->addAction(QString::fromStdString(text));
    const unsigned id = static_cast<unsigned>(commandId);
    a->setData(id);
    a->setCheckable(checked);
    a->setChecked(checked);
    CMainFrame* frame = m_frame;
    QObject::connect(a, &QAction::triggered, frame, [frame, id] { frame->OnCommand(id); });
  }

 private:
  CMainFrame* m_frame;
  QMenu* m_menu;
  int m_count = 0;
};

// The Fast Edit History pane's list as the cut lists refill it.
class CHistoryPaneSink : public ICutListHistorySink {
 public:
  explicit CHistoryPaneSink(QListWidget* list) : m_list(list) {}
  bool HasHistoryPane() const override { return m_list != nullptr; }
  void DeleteAllRows() override {
    if (m_list) m_list->clear();
  }
  void AddOpenRow(const std::string& text) override {
    if (m_list) m_list->addItem(QString::fromStdString(text));
  }
  void AddEditRow(const char* iconKey, const std::string& typeText, const std::string& startText,
                  const std::string& endText) override {
    (void)iconKey;
    if (m_list) m_list->addItem(QString::fromStdString(typeText + ": Start " + startText + "; Stop " + endText));
  }
  void SelectRow(int index) override {
    if (m_list && index >= 0 && index < m_list->count()) m_list->setCurrentRow(index);
  }

 private:
  QPointer<QListWidget> m_list;
};

CMainFrame::CMainFrame(IFrameApplication* app, IFrameWindows* windows) : m_app(app), m_windows(windows) {
  ui::SetMainFrame(this);
  m_look = static_cast<unsigned>(platform::GetProfileInt("Workspace", "ApplicationLook", ID_VIEW_APPLOOK_DEFAULT));
  setAcceptDrops(true);
  // The frame as core code sees it: its messages, and its timers (the transport sets timer 1217 on
  // it while playing) as frame timers on the GUI thread.
  ui::WindowTimers timers;
  timers.start = [this](unsigned id, unsigned ms) { SetFrameTimer(id, ms); };
  timers.stop = [this](unsigned id) { KillFrameTimer(id); };
  m_hwnd = ui::CreateWindowHandle(
      this, [this](uint32_t msg, platform::WPARAM w, platform::LPARAM l) { return OnMessage(msg, w, l); },
      std::move(timers));
}

bool CMainFrame::CommandAvailable(unsigned id) const { return app::CommandAvailable(id); }

void CMainFrame::ShowPreferences(int page) {
  if (m_app) m_app->ShowPreferences(page);
}

void CMainFrame::AddCursorListener(std::function<void()> listener) { m_cursorListeners.push_back(std::move(listener)); }

CMainFrame::~CMainFrame() {
  if (ui::MainFrame() == this) ui::SetMainFrame(nullptr);
  ui::DetachWindowHandle(m_hwnd);
  if (m_installedHistorySink && HistoryPaneSink() == m_installedHistorySink) HistoryPaneSink() = m_previousHistorySink;
  // Children go first: their documents reach the templates of the application.
  if (m_mdi) {
    for (QMdiSubWindow* w : m_mdi->subWindowList()) delete w;
  }
}

bool CMainFrame::Create() {
  setWindowTitle(Text(IDS_APP_TITLE));
  setWindowIcon(AppIcon());
  setObjectName("MainFrame");
  m_mdi = new CMdiClient(this);
  m_mdi->setObjectName("MdiClient");
  setCentralWidget(m_mdi);
  SetUseTabs(GetGlobals().UseTabs != 0);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
  RegisterCommands();
  // Every command the table gives keys gets its action (and so its keys), in a menu or not.
  for (const resources::Command& command : resources::Commands())
    if (command.keys && *command.keys && !(command.ways & resources::kViewKeys)) Action(command.id);
  BuildMenuBar();
  BuildToolBars();
  BuildPanes();
  BuildStatusBar();
  SetApplicationLook(m_look);
  connect(m_mdi, &QMdiArea::subWindowActivated, this, [this, lastView = QPointer<CView>()](QMdiSubWindow* w) mutable {
    UpdateCommandUI();  // titles, the commands' states and the indicators follow the active child
    // The views learn when another child becomes active (the main frame losing the focus is none).
    auto* child = dynamic_cast<CChildFrame*>(w);
    CView* view = child ? child->GetActiveView() : nullptr;
    if (!view || view == lastView) return;
    CView* previous = lastView;
    lastView = view;
    if (previous) previous->OnActivateView(false, view, previous);
    view->OnActivateView(true, view, previous);
  });
  m_idleTimer = new QTimer(this);
  auto* poller = new CommandUIPoller(this, m_idleTimer, [this] { UpdateCommandUI(); });
  QCoreApplication::instance()->installEventFilter(poller);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, poller, [poller] { poller->Poke(); });
  const QSize usual(1440, 860);
  resize(usual);
  // Whole on a smaller screen (1366 x 768 and up).
  ui::FitIntoScreen(this);
  // Where that size would not fit, or would all but fill the screen (a small screen, a large font),
  // the window takes all the room the screen has: its bars leave the windows inside too little
  // height otherwise. Its size as placed above is what it returns to.
  if (const QSize room = ui::ClientRoomOnScreen(this);
      !room.isEmpty() && (usual.width() * 10 > room.width() * 9 || usual.height() * 10 > room.height() * 9))
    setWindowState(windowState() | Qt::WindowMaximized);
  // The left panes take what their texts need up to a quarter of the window, whatever the font: the
  // audio windows keep the rest.
  // Their row of tabs shows whole titles, or short ones where those do not fit: the panes then take
  // what the short ones need, up to a third of the window.
  if (QDockWidget* tasks = Pane(ID_TASKS_PANE)) {
    const auto* tabs = new PaneTabTitles(this, tasks,
                                   {{tasks, tasks->windowTitle(), "Tasks"},
                                    {Pane(ID_HISTORY_PANE), Text(IDS_FAST_EDIT_HISTORY), "History"},
                                    {Pane(ID_PROPERTIES_PANE), "Properties", "Properties"}});
    int wanted = std::min(tasks->sizeHint().width(), width() / 4);
    if (tabs->Needed(false) > wanted) wanted = std::max(wanted, std::min(tabs->Needed(true), width() / 3));
    resizeDocks({tasks}, {std::max(wanted, tasks->minimumSizeHint().width())}, Qt::Horizontal);
  }
  return true;
}

// ---------------------------------------------------------------- commands

QAction* CMainFrame::Action(unsigned id) {
  auto it = m_actions.find(id);
  if (it != m_actions.end()) return it->second;
  const resources::Command* command = resources::FindCommand(id);
  auto* action = new QAction(command ? MenuText(command->text) : QString("Command %1").arg(id), this);
  action->setData(id);
  action->setIcon(CommandIcon(id));
  action->setIconVisibleInMenu(false);
  action->setObjectName(QString("ID_%1").arg(id));
  // The keys the command table binds, each to exactly one command; the menus show them. The audio
  // window's own keys are bound by the view: the menu only names them.
  if (command) {
    const QList<QKeySequence> keys = CommandShortcuts(id);
    if (command->ways & resources::kViewKeys) {
      if (!keys.isEmpty()) action->setText(action->text() + "\t" + ui::KeyText(keys.front()));
    } else {
      action->setShortcuts(keys);
      action->setShortcutContext(Qt::WindowShortcut);
      // Keys of another command that does the same are named beside this one's.
      if (const unsigned same = resources::KeysAlsoShownFrom(id); same && !keys.isEmpty()) {
        const QList<QKeySequence> also = CommandShortcuts(same);
        if (!also.isEmpty())
          action->setText(action->text() + "\t" + ui::KeyText(keys.front()) + ", " + ui::KeyText(also.front()));
      } else if (!keys.isEmpty() && ui::KeyText(keys.front()) != keys.front().toString(QKeySequence::NativeText)) {
        // The menu names the key itself where the platform's text would read oddly.
        action->setText(action->text() + "\t" + ui::KeyText(keys.front()));
      }
    }
  }
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  addAction(action);
  m_actions[id] = action;
  return action;
}

std::vector<CCmdTarget*> CMainFrame::RouteTargets() const {
  std::vector<CCmdTarget*> targets;
  if (CChildFrame* child = ActiveChild()) {
    targets.push_back(child->GetActiveView());
    targets.push_back(child->GetActiveDocument());
    targets.push_back(child);
  }
  targets.push_back(const_cast<CMainFrame*>(this));
  if (m_app) targets.push_back(m_app->RoutingTarget());
  return targets;
}

int CMainFrame::TransportState() {
  CTransport* transport = Transport();
  return transport ? transport->GetState() : kTransportStopped;
}

bool CMainFrame::HasHandler(unsigned id) const {
  for (const CCmdTarget* target : RouteTargets()) {
    if (target && target->HandlesCommand(id)) return true;
  }
  return false;
}

void CMainFrame::OnCommand(unsigned id) {
  RouteCommand(RouteTargets(), id);
  UpdateCommandUI();
  PokeCommandUI(this);
}

void CMainFrame::UpdateTitles() {
  // A document shown in several windows numbers them in the order they were made.
  const std::vector<CChildFrame*> children = Children();
  std::map<const CDocument*, int> windows, numbered;
  for (CChildFrame* child : children) ++windows[child->GetActiveDocument()];
  for (CChildFrame* child : children) {
    CDocument* doc = child->GetActiveDocument();
    child->SetWindowNumber(windows[doc] > 1 ? ++numbered[doc] : 0);
    if (doc) doc->SyncPathName();
    child->UpdateTitle();
  }
  const CDocument* doc = ActiveDocument();
  const QString title =
      doc ? ui::ShownPath(doc->GetTitle()) + "[*] - " + Text(IDS_APP_TITLE) : Text(IDS_APP_TITLE);
  if (windowTitle() != title) setWindowTitle(title);
  setWindowModified(doc && doc->IsModified());
}

void CMainFrame::UpdateAction(QAction* action, unsigned id) {
  CCmdUI ui = RouteUpdate(RouteTargets(), id);
  // A command whose window or dialog nothing registered stays greyed whatever its handler says.
  action->setEnabled(ui.m_enabled && CommandAvailable(id));
  if (ui.m_checked) {
    action->setCheckable(true);
    action->setChecked(*ui.m_checked);
  } else if (action->isCheckable()) {
    action->setChecked(false);
  }
  if (ui.m_text) action->setText(QString::fromStdString(*ui.m_text));
  // A greyed command says why in its tips; the tips go back to the plain text once it is enabled.
  const QString reason = ui.m_enabled ? QString() : QString::fromStdString(ui.m_reason);
  if (action->statusTip() != reason) {
    action->setStatusTip(reason);
    action->setToolTip(reason);
  }
}

void CMainFrame::UpdateCommandUI() {
  UpdateTitles();
  for (auto& [id, action] : m_actions) UpdateAction(action, id);
  UpdateIndicators();
}

void CMainFrame::UpdateMenu(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    bool ok = false;
    unsigned id = action->data().toUInt(&ok);
    if (ok && id) UpdateAction(action, id);
  }
}

void CMainFrame::RegisterCommands() {
  // Panes and bars shown and hidden, with their checks.
  auto paneToggle = [this](unsigned command, auto getter) {
    MapCommand(command, [this, getter] { TogglePane(getter()); });
    MapUpdate(command, [getter](CCmdUI& ui) {
      QWidget* w = getter();
      ui.Enable(w != nullptr);
      ui.SetCheck(w && w->isVisible());
    });
  };
  paneToggle(ID_VIEWHISTCK, [this] { return static_cast<QWidget*>(Pane(ID_HISTORY_PANE)); });
  paneToggle(ID_PLAYEDITBAR, [this] { return static_cast<QWidget*>(ToolBar(IDR_EDITBAR)); });
  paneToggle(ID_VIEW_PLAYCONTROLS, [this] { return static_cast<QWidget*>(ToolBar(IDR_PLAYCONTROLS)); });
  paneToggle(CG_ID_VIEW_VUMETER, [this] { return static_cast<QWidget*>(Pane(ID_VUMETER_PANE)); });

  MapCommand(ID_USE_TABS, [this] {
    GetGlobals().UseTabs = GetGlobals().UseTabs ? 0 : 1;
    SetUseTabs(GetGlobals().UseTabs != 0);
  });
  MapUpdate(ID_USE_TABS, [](CCmdUI& ui) { ui.SetCheck(GetGlobals().UseTabs != 0); });

  MapCommandRange(ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST, [this](unsigned id) { SetApplicationLook(id); });
  MapUpdateRange(ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST, [this](CCmdUI& ui) { ui.SetRadio(ui.m_nID == m_look); });

  // Toolbar customisation as Qt offers it: the bars and panes can be moved, floated and shown or
  // hidden from this menu.
  MapCommand(ID_VIEW_CUSTOMIZE, [this] {
    QMenu* menu = createPopupMenu();
    if (menu) {
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(QCursor::pos());
    }
  });
  MapCommand(ID_WINDOW_MANAGER, [this] { ShowWindowsDialog(); });
  MapCommand(ID_NEW_WINDOW, [this] { NewWindow(); });
  MapUpdate(ID_NEW_WINDOW, [this](CCmdUI& ui) { ui.Enable(dynamic_cast<CAudioDoc*>(ActiveDocument()) != nullptr); });
  MapCommand(ID_WINDOW_CASCADE, [this] { m_mdi->cascadeSubWindows(); });
  MapCommand(ID_WINDOW_TILE_HORZ, [this] { m_mdi->tileSubWindows(); });
  MapCommand(ID_WINDOW_ARRANGE, [this] { m_mdi->tileSubWindows(); });
  MapUpdate(ID_WINDOW_CASCADE, [this](CCmdUI& ui) { ui.Enable(!m_mdi->subWindowList().isEmpty()); });
  MapUpdate(ID_WINDOW_TILE_HORZ, [this](CCmdUI& ui) { ui.Enable(!m_mdi->subWindowList().isEmpty()); });
  MapUpdate(ID_WINDOW_ARRANGE, [this](CCmdUI& ui) { ui.Enable(!m_mdi->subWindowList().isEmpty()); });
  MapCommand(ID_APP_EXIT, [this] { close(); });

  // Commands that stay enabled with empty handlers in the frame.
  for (unsigned id : {ID_DROPDOWN_VSTEFFECTS, ID_FRAME_EMPTY_314, IDC_FILEVIEWCK, ID_VXGUIDE_CK}) MapCommand(id, [] {});
  MapUpdate(ID_VXGUIDE_CK, [](CCmdUI& ui) { ui.SetCheck(0); });
  for (unsigned id : {IDC_FILEVIEWCK, ID_VIEW_VXTUNELIBRARY}) MapUpdate(id, [](CCmdUI&) {});
  MapCommand(ID_VIEW_VXTUNELIBRARY, [this] {
    if (CDocument* library = FindTuneLibraryDoc()) {
      for (CChildFrame* child : Children()) {
        if (child->GetActiveDocument() == library) child->close();
      }
    } else {
      OpenTuneLibrary();
    }
  });
  MapCommand(ID_TOOLS_TUNELIBRARY, [this] { OpenTuneLibrary(); });

  // The VST popup's texts come from the plug-in host's section.
  MapUpdate(ID_VST_POPUP, [](CCmdUI&) {});
  RegisterToolCommands();
}

// ---------------------------------------------------------------- menus and bars

void CMainFrame::BuildMenu(QMenu* menu, unsigned menuId, size_t& index, int depth) {
  const auto& items = resources::Menu(menuId);
  while (index < items.size() && items[index].depth >= depth) {
    const resources::MenuItem& item = items[index];
    if (item.depth > depth) {
      ++index;
      continue;
    }
    ++index;
    if (item.id == 0 && !item.text) {
      menu->addSeparator();
    } else if (item.id == 0) {
      QMenu* sub = menu->addMenu(MenuText(item.text));
      connect(sub, &QMenu::aboutToShow, this, [this, sub] { UpdateMenu(sub); });
      BuildMenu(sub, menuId, index, depth + 1);
      if (sub->actions().size() && sub->actions().first()->data().toUInt() == ID_VSTEFFECT1) {
        connect(sub, &QMenu::aboutToShow, this, [this, sub] { FillVstMenu(sub); });
      }
    } else {
      QAction* action = Action(item.id);
      if (item.id == ID_FILE_MRU_FIRST) {
        // The recent files take the place of this entry when the menu opens.
        action->setVisible(false);
        action->setEnabled(false);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillRecentFiles(menu); });
      }
      menu->addAction(action);
    }
  }
}

void CMainFrame::BuildMenuBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QString("Bar%1").arg(ID_MENUBAR));
  const auto& items = resources::Menu(IDR_VEXORTYPE);
  size_t index = 0;
  while (index < items.size()) {
    const resources::MenuItem& item = items[index++];
    QMenu* menu = bar->addMenu(MenuText(item.text));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    BuildMenu(menu, IDR_VEXORTYPE, index, 1);
  }
}

void CMainFrame::FillRecentFiles(QMenu* menu) {
  for (QAction* a : m_recentActions) {
    menu->removeAction(a);
    a->deleteLater();
  }
  m_recentActions.clear();
  QAction* placeholder = Action(ID_FILE_MRU_FIRST);
  const auto& entries = m_app->RecentFileEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    auto* a = new QAction(QString("&%1 %2").arg(i + 1).arg(ui::ShownPath(entries[i])), menu);
    const unsigned id = ID_FILE_MRU_FIRST + static_cast<unsigned>(i);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    menu->insertAction(placeholder, a);
    m_recentActions.push_back(a);
  }
}

void CMainFrame::FillVstMenu(QMenu* menu) {
  const unsigned vstIds[] = {ID_VSTEFFECT1, ID_VSTEFFECT2, ID_VSTEFFECT3,
                             ID_VSTEFFECT4, ID_VSTEFFECT5, ID_VSTEFFECT6};
  for (int slot = 0; slot < static_cast<int>(std::size(vstIds)); ++slot)
    Action(vstIds[slot])->setText(QString::fromStdString(GetVstMenuName(slot)));
  (void)menu;
}

void CMainFrame::FillUndoMenu(QMenu* menu) {
  menu->clear();
  menu->addAction(Action(ID_UNDO_LAST_EDIT));
  CDocument* doc = ActiveDocument();
  CView* view = ActiveView();
  if (!doc || !view || view->GetIndicatorSource().kind != ViewKind::Audio) return;
  CUndoMenuSink sink(this, menu);
  doc->FillUndoMenu(sink);
}

QMenu* CMainFrame::DropDownMenu(unsigned menuId) const {
  auto it = m_dropDowns.find(menuId);
  return it == m_dropDowns.end() ? nullptr : it->second;
}

void CMainFrame::BuildToolBars() {
  struct Bar {
    unsigned id;
    unsigned title;
  };
  const Bar bars[] = {{IDR_PLAYCONTROLS, IDS_PLAY_CONTROLS_TOOLBAR},
                      {IDR_EDITBAR, IDS_EDIT_TOOLBAR},
                      {IDR_FILTERBAR, IDS_FILTER_TOOLBAR},
                      {IDR_EFFECTSBAR, IDS_EFFECTS_TOOLBAR},
                      {IDR_FORENSICSBAR, IDS_FORENSICS_TOOLBAR}};
  for (const Bar& b : bars) {
    auto* bar = new QToolBar(Text(b.title), this);
    bar->setObjectName(QString("Toolbar%1").arg(b.id));
    bar->setIconSize(QSize(24, 24));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    for (unsigned id : resources::ToolbarButtons(b.id)) {
      if (id == 0) {
        bar->addSeparator();
        continue;
      }
      const resources::ToolbarDropDown* drop = nullptr;
      for (const auto& d : resources::ToolbarDropDowns()) {
        if (d.toolbarId == b.id && d.placeholderId == id) drop = &d;
      }
      if (!drop) {
        bar->addAction(Action(id));
        continue;
      }
      auto* menu = new QMenu(this);
      menu->setObjectName(QString("Menu%1").arg(drop->menuId));
      size_t index = 0;
      BuildMenu(menu, drop->menuId, index, 0);
      m_dropDowns[drop->menuId] = menu;
      auto* button = new QToolButton(bar);
      button->setObjectName(QString("DropDown%1").arg(id));
      button->setMenu(menu);
      button->setToolTip(QString::fromUtf8(drop->text));
      button->setIcon(CommandIcon(drop->imageId));
      if (drop->buttonId < 0) {
        button->setPopupMode(QToolButton::InstantPopup);
      } else {
        button->setDefaultAction(Action(static_cast<unsigned>(drop->buttonId)));
        button->setToolTip(QString::fromUtf8(drop->text));
        button->setPopupMode(QToolButton::MenuButtonPopup);
      }
      if (drop->menuId == IDR_MENU_UNDO) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillUndoMenu(menu); });
      } else if (drop->menuId == IDR_MENU_VSTSLOTS) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillVstMenu(menu); });
      }
      connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
      bar->addWidget(button);
    }
    m_toolbars[b.id] = bar;
  }
  // Play Controls at the top with the Edit toolbar left of it; the Forensics toolbar in a second
  // row with the Effects toolbar left of it and the Filter toolbar left of that.
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  const int room = shown ? shown->availableGeometry().width() : 0;
  auto width = [this](unsigned id) { return m_toolbars[id]->sizeHint().width(); };
  auto fits = [&](const std::vector<unsigned>& row) {
    int used = 0;
    for (unsigned id : row) used += width(id);
    return room <= 0 || used <= room;
  };
  std::vector<std::vector<unsigned>> rows = {{IDR_EDITBAR, IDR_PLAYCONTROLS},
                                             {IDR_FILTERBAR, IDR_EFFECTSBAR, IDR_FORENSICSBAR}};
  if (!fits(rows[0]) || !fits(rows[1])) {
    // A large font widens the buttons past the screen's width: the toolbars still take two rows
    // (a third would leave the windows below too little height on a small screen), each on the
    // first row where it fits whole. One that fits on neither goes last on the row with more room,
    // where the toolbar's extension menu holds the buttons the row has no room for.
    std::vector<int> used(rows.size(), 0);
    for (auto& row : rows) row.clear();
    for (unsigned id : {IDR_EDITBAR, IDR_PLAYCONTROLS, IDR_FILTERBAR, IDR_EFFECTSBAR, IDR_FORENSICSBAR}) {
      size_t r = 0;
      while (r < rows.size() && used[r] > 0 && used[r] + width(id) > room) ++r;
      if (r == rows.size()) r = used[0] <= used[1] ? 0 : 1;
      rows[r].push_back(id);
      used[r] += width(id);
    }
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0 && !rows[r].empty()) addToolBarBreak(Qt::TopToolBarArea);
    for (unsigned id : rows[r]) addToolBar(Qt::TopToolBarArea, m_toolbars[id]);
  }
}

void CMainFrame::BuildPanes() {
  auto* vu = new QDockWidget(Text(IDS_VU_METER), this);
  vu->setObjectName(QString("Pane%1").arg(ID_VUMETER_PANE));
  vu->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  vu->setWidget(MakePaneContent(ID_VUMETER_PANE, vu, [vu] { return new CVuMeterWidget(vu); }));
  // The pane is narrow by nature; at a large font it still shows its whole title beside the title
  // bar's float and close buttons.
  const int titleButton = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, vu) +
                          2 * style()->pixelMetric(QStyle::PM_DockWidgetTitleBarButtonMargin, nullptr, vu);
  vu->setMinimumWidth(vu->fontMetrics().horizontalAdvance(vu->windowTitle() + "  ") + 2 * titleButton +
                      2 * style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, vu));
  addDockWidget(Qt::RightDockWidgetArea, vu);
  m_panes[ID_VUMETER_PANE] = vu;

  auto* tasks = new QDockWidget("Tasks Pane", this);
  tasks->setObjectName(QString("Pane%1").arg(ID_TASKS_PANE));
  tasks->setWidget(MakePaneContent(ID_TASKS_PANE, tasks, [this, tasks] { return MakeTaskList(tasks); }));
  tasks->resize(200, 400);
  addDockWidget(Qt::LeftDockWidgetArea, tasks);
  m_panes[ID_TASKS_PANE] = tasks;

  auto* history = new QDockWidget(Text(IDS_FAST_EDIT_HISTORY), this);
  history->setObjectName(QString("Pane%1").arg(ID_HISTORY_PANE));
  QWidget* historyContent = MakePaneContent(ID_HISTORY_PANE, history, [this, history]() -> QWidget* {
    auto* historyList = new QListWidget(history);
    historyList->setObjectName("HistoryList");
    m_historySink = std::make_unique<CHistoryPaneSink>(historyList);
    return historyList;
  });
  history->setWidget(historyContent);
  m_installedHistorySink = m_historySink ? m_historySink.get() : dynamic_cast<ICutListHistorySink*>(historyContent);
  if (m_installedHistorySink) {
    m_previousHistorySink = HistoryPaneSink();
    HistoryPaneSink() = m_installedHistorySink;
  }
  addDockWidget(Qt::LeftDockWidgetArea, history);
  tabifyDockWidget(tasks, history);
  m_panes[ID_HISTORY_PANE] = history;

  // The properties pane exists only once the views subsystem gives it its contents.
  if (PaneMakers().count(ID_PROPERTIES_PANE)) {
    auto* properties = new QDockWidget("Properties", this);
    properties->setObjectName(QString("Pane%1").arg(ID_PROPERTIES_PANE));
    properties->setWidget(MakePaneContent(ID_PROPERTIES_PANE, properties, [] { return nullptr; }));
    addDockWidget(Qt::LeftDockWidgetArea, properties);
    tabifyDockWidget(tasks, properties);
    m_panes[ID_PROPERTIES_PANE] = properties;
  }
  tasks->raise();
}

QWidget* CMainFrame::MakePaneContent(unsigned paneId, QWidget* parent, const std::function<QWidget*()>& fallback) {
  auto it = PaneMakers().find(paneId);
  if (it != PaneMakers().end() && it->second) {
    if (QWidget* made = it->second(this, parent)) return made;
  }
  return fallback();
}

QWidget* CMainFrame::MakeTaskList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName("TaskLinks");
  for (const auto& [group, ids] : TaskGroups()) {
    auto* header = new QListWidgetItem(QString::fromUtf8(group), list);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    header->setFlags(Qt::ItemIsEnabled);
    for (unsigned id : ids) {
      auto* item = new QListWidgetItem(CommandIcon(id), "  " + PlainText(resources::CommandText(id)), list);
      item->setData(Qt::UserRole, id);
    }
  }
  list->setIconSize(QSize(16, 16));
  connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    bool ok = false;
    unsigned id = item->data(Qt::UserRole).toUInt(&ok);
    if (ok && id) OnCommand(id);
  });
  connect(list, &QListWidget::itemClicked, list, &QListWidget::itemActivated);
  return list;
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QString("Bar%1").arg(ID_STATUSBAR));
  m_message = new QLabel(Text(IDS_READY), bar);
  m_message->setObjectName("Pane0");
  m_progress = new QProgressBar(bar);
  m_progress->setObjectName("PaneProgress");
  m_progress->setRange(0, 100);
  m_progress->setMaximumWidth(m_progress->fontMetrics().averageCharWidth() * 26);
  m_progress->setTextVisible(true);
  m_progress->hide();
  bar->addWidget(m_progress);
  bar->addWidget(m_message, 1);
  for (unsigned id : kIndicatorIds) {
    auto* pane = new QLabel(bar);
    pane->setObjectName(QString("Pane%1").arg(id));
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const QString sizing = Text(id);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(sizing) + 12);
    bar->addPermanentWidget(pane);
    m_indicators[id] = pane;
  }
}

QToolBar* CMainFrame::ToolBar(unsigned id) const {
  auto it = m_toolbars.find(id);
  return it == m_toolbars.end() ? nullptr : it->second;
}

QDockWidget* CMainFrame::Pane(unsigned id) const {
  auto it = m_panes.find(id);
  return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::TogglePane(QWidget* pane) {
  if (!pane) return;
  pane->setVisible(!pane->isVisible());
  if (auto* dock = qobject_cast<QDockWidget*>(pane); dock && dock->isVisible()) dock->raise();
}

void CMainFrame::ShowWindowsDialog() {
  QDialog dialog(this);
  dialog.setWindowTitle(PlainText(platform::LoadString(IDS_WINDOWS_DIALOG).c_str()));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  const auto windows = m_mdi->subWindowList();
  for (QMdiSubWindow* w : windows) list->addItem(w->windowTitle());
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* activate = buttons->addButton("&Activate", QDialogButtonBox::AcceptRole);
  QPushButton* closeWindow = buttons->addButton("&Close Window", QDialogButtonBox::ActionRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(activate, &QPushButton::clicked, &dialog, [&] {
    int row = list->currentRow();
    if (row >= 0 && row < windows.size()) m_mdi->setActiveSubWindow(windows[row]);
    dialog.accept();
  });
  connect(closeWindow, &QPushButton::clicked, &dialog, [&] {
    int row = list->currentRow();
    if (row >= 0 && row < windows.size()) windows[row]->close();
    dialog.accept();
  });
  dialog.exec();
}

// ---------------------------------------------------------------- MDI children

CChildFrame* CMainFrame::ActiveChild() const {
  if (!m_mdi) return nullptr;
  QMdiSubWindow* w = m_mdi->activeSubWindow();
  if (!w && !m_mdi->subWindowList().isEmpty()) w = m_mdi->currentSubWindow();
  return dynamic_cast<CChildFrame*>(w);
}

CView* CMainFrame::ActiveView() const {
  CChildFrame* child = ActiveChild();
  return child ? child->GetActiveView() : nullptr;
}

CDocument* CMainFrame::ActiveDocument() const {
  CChildFrame* child = ActiveChild();
  return child ? child->GetActiveDocument() : nullptr;
}

std::vector<CChildFrame*> CMainFrame::Children() const {
  std::vector<CChildFrame*> out;
  if (!m_mdi) return out;
  for (QMdiSubWindow* w : m_mdi->subWindowList()) {
    if (auto* child = dynamic_cast<CChildFrame*>(w)) out.push_back(child);
  }
  return out;
}

CChildFrame* CMainFrame::AddChild(std::unique_ptr<CDocument> document, CView* view) {
  return ShowChild(new CChildFrame(std::move(document), view));
}

CChildFrame* CMainFrame::NewWindow() {
  CChildFrame* active = ActiveChild();
  auto* audio = active ? dynamic_cast<CAudioDoc*>(active->GetActiveDocument()) : nullptr;
  if (!audio) return nullptr;
  CView* view = MakeAudioView(audio);
  if (!view) return nullptr;
  CChildFrame* child = ShowChild(new CChildFrame(active->SharedDocument(), view));
  UpdateTitles();
  return child;
}

CChildFrame* CMainFrame::ShowChild(CChildFrame* child) {
  child->setWindowIcon(AppIcon());
  m_mdi->addSubWindow(child);
  child->resize(760, 420);
  child->show();
  m_mdi->setActiveSubWindow(child);
  UpdateIndicators();
  return child;
}

CDocument* CMainFrame::FindTuneLibraryDoc() const {
  // The library file's real name, compared exactly.
  for (CChildFrame* child : Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (doc && fs::path(doc->GetPathName()).filename() == "ZoReroZe.xml") return doc;
  }
  return nullptr;
}

void CMainFrame::EnableCdAccess(bool enable) {
  if (auto* library = dynamic_cast<ui::ILibraryDocument*>(FindTuneLibraryDoc())) library->EnableCdAccess(enable);
}

bool CMainFrame::FindDocumentWindow(const std::string& path, bool bringToTop) {
  for (CChildFrame* child : Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (doc && platform::SamePath(doc->GetPathName(), path)) {
      if (bringToTop) {
        if (child->isMinimized()) child->showNormal();
        m_mdi->setActiveSubWindow(child);
      }
      return true;
    }
  }
  return false;
}

uint8_t CMainFrame::IsFastEditDocument(const std::string& path) const {
  for (CChildFrame* child : Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (doc && platform::SamePath(doc->GetPathName(), path)) return doc->IsFastEdit() ? 1 : 0;
  }
  return 0;
}

void CMainFrame::RefreshDocumentView(const std::string& path) {
  for (CChildFrame* child : Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (doc && platform::SamePath(doc->GetPathName(), path)) {
      if (CView* view = child->GetActiveView()) view->ReloadActiveDisplay();
      return;
    }
  }
}

void CMainFrame::SetUseTabs(bool on) {
  if (!m_mdi) return;
  m_mdi->setViewMode(on ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
  if (on) {
    m_mdi->setTabsClosable(true);
    m_mdi->setTabsMovable(true);
    m_mdi->setDocumentMode(true);
  }
}

bool CMainFrame::CloseAllChildren() {
  // Every document is asked first, once however many windows show it, and nothing closes until all
  // agreed: a Cancel leaves every window open, and what an earlier No gave up is still there.
  std::vector<CDocument*> agreed;
  auto wasAsked = [&agreed](CDocument* doc) { return std::find(agreed.begin(), agreed.end(), doc) != agreed.end(); };
  for (CChildFrame* child : Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (!doc || wasAsked(doc)) continue;
    if (doc->QueryClose()) {
      agreed.push_back(doc);
      continue;
    }
    // The answers are forgotten through the windows still open: a question's own loop may have
    // closed a document meanwhile, and its pointer is then not followed.
    std::vector<CDocument*> told;
    for (CChildFrame* open : Children()) {
      CDocument* other = open->GetActiveDocument();
      if (!other || !wasAsked(other) || std::find(told.begin(), told.end(), other) != told.end()) continue;
      other->CancelClose();
      told.push_back(other);
    }
    return false;
  }
  const std::vector<CChildFrame*> children = Children();
  for (size_t i = 0; i < children.size(); ++i) {
    CChildFrame* child = children[i];
    CDocument* doc = child->GetActiveDocument();
    if (doc && wasAsked(doc)) {
      child->CloseAgreed();
      // The document closes with its last window, as a single window's close does.
      const bool last = std::none_of(children.begin() + static_cast<std::ptrdiff_t>(i) + 1, children.end(),
                                     [doc](CChildFrame* later) { return later->GetActiveDocument() == doc; });
      if (last) {
        doc->FinishClose();
        doc->OnCloseDocument();
      }
    }
    // A window opened while the questions were up was not asked about: its own close asks.
    if (!child->close()) return false;
  }
  return true;
}

void CMainFrame::OpenTuneLibrary() {
  std::string folder = GetGlobals().TuneDBPath;
  std::string path = (fs::path(folder) / "ZoReroZe.xml").string();
  if (FindDocumentWindow(path, true)) return;
  CDocTemplate* library = m_app->DocManager().FindTemplate(IDR_LIBRARYTYPE);
  if (!library || !library->IsAvailable()) {
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_DOC_TYPE_NOT_AVAILABLE, path),
                            platform::MB_OK | platform::MB_ICONINFORMATION);
    return;
  }
  std::error_code ec;
  if (!folder.empty() && folder[0] == '/' && !fs::exists(path, ec)) {
    // No database of its own yet: offer the previous edition's library, whose files stay as they are.
    const std::string previous = PreviousLibraryFolder();
    if (!previous.empty() &&
        platform::AfxMessageBox(IDS_IMPORT_PREVIOUS_LIBRARY, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
            platform::IDYES) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      ImportPreviousLibrary(previous, folder, [this](unsigned id) { SetMessageText(platform::LoadString(id)); });
      SetMessageText(platform::LoadString(IDS_READY));
      QApplication::restoreOverrideCursor();
    }
  }
  m_app->OpenDocumentFile(path);
}

// ---------------------------------------------------------------- processing runs

int CMainFrame::RunFilter(int type, CFilterDialogLink* dialog, int preview, int channelMode) {
  return ProcessingDriver().RunFilter(type, dialog, preview, channelMode);
}

int CMainFrame::ProcessFile(CWaveBuffer* source, const std::string& destinationPath, int preview, int type,
                            CFilterDialogLink* dialog) {
  // A destination named by the caller is a file someone keeps: it is asked about before a run writes over it.
  return ProcessingDriver().ProcessFile(source, destinationPath, preview, type, dialog, false, true);
}

// ---------------------------------------------------------------- busy state and status bar

void CMainFrame::BeginBusy(int64_t start, int64_t end, bool withTimer) {
  m_busyStart = start;
  m_busyEnd = end;
  m_busyPos = start;
  m_busy = true;
  m_progress->setRange(0, 100);
  m_progress->show();
  UpdateProgressText();
  if (withTimer) SetFrameTimer(IDT_STATUS_PROGRESS, 1000);
  if (!g_Busy && !m_waitCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
  }
}

void CMainFrame::EndBusy() {
  m_progress->hide();
  m_progress->reset();
  SetMessageText(platform::LoadString(IDS_READY));
  KillFrameTimer(IDT_STATUS_PROGRESS);
  if (!g_Busy && m_waitCursor) {
    QApplication::restoreOverrideCursor();
    m_waitCursor = false;
  }
  m_busy = false;
}

void CMainFrame::UpdateProgressText() {
  // An empty range shows 0 %.
  const int percent = ui::ProgressPercent(m_busyPos, m_busyStart, m_busyEnd);
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", percent);
  SetMessageText(text);
  m_progress->setValue(std::clamp(percent, 0, 100));
  m_progress->repaint();
  m_message->repaint();
}

void CMainFrame::SetMessageText(const std::string& text) {
  if (m_message) m_message->setText(QString::fromStdString(text));
}

std::string CMainFrame::MessageText() const { return m_message ? m_message->text().toStdString() : std::string(); }

QLabel* CMainFrame::IndicatorPane(unsigned id) const {
  auto it = m_indicators.find(id);
  return it == m_indicators.end() ? nullptr : it->second;
}

void CMainFrame::UpdateIndicators() {
  if (m_indicators.empty()) return;
  CView* view = ActiveView();
  IndicatorSource source;
  if (view) source = view->GetIndicatorSource();
  const int transport = TransportState();
  auto diskFree = [] { return CWaveUtils::GetDiskFreeText(GetGlobals().TempPath); };
  for (unsigned id : kIndicatorIds) {
    IndicatorState state = UpdateIndicator(id, view ? &source : nullptr, g_Busy != 0, transport, diskFree);
    if (state.unchanged) continue;
    QLabel* pane = m_indicators[id];
    pane->setEnabled(state.enabled);
    pane->setText(state.enabled ? QString::fromStdString(state.text) : QString());
  }
  for (const auto& listener : m_cursorListeners) listener();
}

void CMainFrame::UpdateCursorTime() {
  CView* view = ActiveView();
  IndicatorSource source;
  if (view) source = view->GetIndicatorSource();
  if (QLabel* pane = IndicatorPane(ID_INDICATOR_CURSOR))
    pane->setText(QString::fromStdString(CursorTimeText(view ? &source : nullptr)));
  for (const auto& listener : m_cursorListeners) listener();
}

// ---------------------------------------------------------------- timers and messages

void CMainFrame::SetFrameTimer(unsigned id, unsigned ms) {
  QTimer*& timer = m_timers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(static_cast<int>(ms));
}

void CMainFrame::KillFrameTimer(unsigned id) {
  auto it = m_timers.find(id);
  if (it != m_timers.end() && it->second) it->second->stop();
}

bool CMainFrame::HasFrameTimer(unsigned id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second && it->second->isActive();
}

void CMainFrame::OnTimer(unsigned id) {
  PokeCommandUI(this);
  if (id == IDT_STATUS_PROGRESS) {
    m_busyPos = static_cast<int64_t>(static_cast<uint32_t>(g_ProcessPos));
    UpdateProgressText();
    statusBar()->repaint();
    if (g_Abort) EndBusy();
    return;
  }
  CView* view = ActiveView();
  if (!view || view->GetIndicatorSource().kind != ViewKind::Audio) return;
  if (TransportState() == kTransportStopped) {
    KillFrameTimer(IDT_PLAY_CURSOR);
    return;
  }
  if (id == IDT_PLAY_CURSOR) {
    if (CTransport* transport = Transport()) view->MovePlayCursor(static_cast<int32_t>(transport->GetPlayPosition()));
  }
}

bool CMainFrame::PostStartRecording(const std::string& recordFile) {
  platform::LPARAM ticket = 0;
  if (!recordFile.empty()) {
    std::lock_guard<std::mutex> lock(m_postLock);
    ticket = m_nextTicket++;
    m_postedPaths[ticket] = recordFile;
  }
  if (m_hwnd->Post(WM_START_TIMED_RECORDING, 0, ticket)) return true;
  std::lock_guard<std::mutex> lock(m_postLock);
  m_postedPaths.erase(ticket);
  return false;
}

platform::LRESULT CMainFrame::OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  PokeCommandUI(this);
  switch (msg) {
    case WM_START_TIMED_RECORDING: {
      std::string path;
      bool havePath = false;
      if (lParam) {
        std::lock_guard<std::mutex> lock(m_postLock);
        auto it = m_postedPaths.find(lParam);
        if (it != m_postedPaths.end()) {
          path = std::move(it->second);
          m_postedPaths.erase(it);
          havePath = true;
        }
      }
      if (m_windows) m_windows->StartRecording(havePath ? &path : nullptr);
      return 0;
    }
    case WM_STOP_TIMED_RECORDING:
      if (m_windows) m_windows->StopRecording(wParam != 0);
      return 0;
    case WM_PLAYBACK_ENDED:
      if (CTransport* transport = Transport()) transport->OnPlaybackEnded(static_cast<uint32_t>(wParam));
      return 0;
    case MM_WOM_DONE:
    case MM_WIM_DATA:
      if (CSoundIO* device = ::SoundDevice()) {
        if (msg == MM_WOM_DONE)
          device->OnPlayBufferDone(wParam, lParam);
        else
          device->OnRecordBufferDone(wParam, lParam);
      }
      return 0;
    case WM_TIMER_MSG: OnTimer(static_cast<unsigned>(wParam)); return 0;
    case ui::WM_HELP: m_app->WinHelp(static_cast<unsigned>(lParam), 11); return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- look

void CMainFrame::SetApplicationLook(unsigned id) {
  m_look = id;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QPalette palette;
  QString style = "Fusion";
  const auto tinted = ui::LookPalette;
  switch (id) {
    case 282:
      style = "Windows";
      palette = tinted(QColor(212, 208, 200), Qt::white, Qt::black, QColor(10, 36, 106));
      break;
    case 284: palette = tinted(QColor(236, 233, 216), Qt::white, Qt::black, QColor(49, 106, 197)); break;
    case 286:
      style = "Windows";
      palette = tinted(QColor(236, 233, 216), Qt::white, Qt::black, QColor(49, 106, 197));
      break;
    case 289: palette = tinted(QColor(196, 218, 250), Qt::white, Qt::black, QColor(251, 200, 79)); break;
    case 291: palette = tinted(QColor(238, 238, 242), Qt::white, Qt::black, QColor(51, 153, 255)); break;
    case 294: palette = tinted(QColor(222, 225, 234), Qt::white, Qt::black, QColor(51, 153, 255)); break;
    case 302: palette = tinted(QColor(191, 219, 255), Qt::white, QColor(21, 66, 139), QColor(255, 213, 77)); break;
    case 307: palette = tinted(QColor(208, 212, 221), Qt::white, Qt::black, QColor(255, 213, 77)); break;
    case 309: palette = tinted(QColor(178, 215, 224), Qt::white, Qt::black, QColor(40, 140, 170)); break;
    case 311: palette = tinted(QColor(233, 238, 245), Qt::white, Qt::black, QColor(51, 153, 255)); break;
    case 305:
    default:
      palette = tinted(QColor(58, 58, 62), QColor(38, 38, 42), QColor(230, 230, 230), QColor(232, 160, 40));
      break;
  }
  ui::ApplyLook(style, palette);
  QApplication::restoreOverrideCursor();
  update();
  platform::WriteProfileInt("Workspace", "ApplicationLook", static_cast<int>(id));
}

// ---------------------------------------------------------------- events

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_shownOnce) return;
  m_shownOnce = true;
  if (!isMaximized()) return;
  // A window manager maximises the window and frames it; without one (a bare X display) the
  // window stays at its placed size and unframed: it then takes the screen's room itself.
  QTimer::singleShot(0, this, [this] {
    const QScreen* shown = screen();
    if (!shown || !isMaximized() || frameGeometry() != geometry()) return;
    const QRect room = shown->availableGeometry();
    if (geometry() != room && room.contains(geometry())) setGeometry(room);
  });
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // A take in the recording dialog is the user's as much as a document is: it is asked about
  // before the program goes, never dropped with its working file left behind.
  if ((m_windows && !m_windows->CloseRecordDialog()) || !CloseAllChildren()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = ui::DroppedFilePaths(*event->mimeData());
  event->acceptProposedAction();
  const QPoint point = event->position().toPoint();
  // A burner dialog that is open takes (or ignores) every file; nothing else happens then.
  std::vector<std::string> toOpen;
  for (const std::string& path : paths) {
    if (m_windows && m_windows->DropOnBurner(path, point)) continue;
    toOpen.push_back(path);
  }
  OpenDroppedFiles(toOpen, m_app->MakeOpenServices());
}

bool CMainFrame::event(QEvent* event) { return QMainWindow::event(event); }

}  // namespace app
