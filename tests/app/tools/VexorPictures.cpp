// Test tool: runs the workstation as the user starts it and takes pictures of it for review.
//
//   vexor_pictures <picture dir> [--dialogs "Menu,Menu,..."] [--known "stem,..."] [vexor arguments...]
//
// Saves the main window once it has settled (vexor.png). With --dialogs it then opens every
// command of those menus whose text ends in "..." ("Menu/Text": only those beginning with Text), one after another
// through the menu's own action ("*" opens those of every menu and every other window the command table lists,
// then the dialogs of the tune library window's own menus and its column header, over the program's
// files and a playlist of them), saves each window that opens (dialog-<menu>-<n>.png),
// checks that it lies whole on its screen, that no label's or button's text is wider or taller than
// its widget, that no button is cut off by its window, that no scroll bar is thinner than the
// style's, that no entry of a plain list or tree (and no cell of a list with columns while the
// list has room to spare) is cut short (a file dialog's side bar of the user's folders excepted),
// and that no two labels' texts cross, and closes it. The main window (vexor.png, and
// library.png with the library open) is checked the same way, and also for a tab title cut short
// or a pane that scrolls its text sideways. Exits 1 when a window did not fit or a text was cut or
// overlapped, naming each on stderr.
// --known names pictures whose faults are known and left to mend: they are printed as KNOWN and do
// not fail the run.
// tests/ui/screenshots.sh runs it under Xvfb; tests/ui/font192.sh runs the doubled-font pass offscreen.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/program/VexorMain.h"
#include "library/ServiceSettings.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryWindow.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "settings/VxGlobals.h"

namespace {

// Time for a window to open and paint; the program is otherwise idle. VX_PICTURES_SETTLE_MS sets
// another (the offscreen platform paints without a display server in between).
const int kSettleMs = [] {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("VX_PICTURES_SETTLE_MS", &ok);
  return ok && ms > 0 ? ms : 1500;
}();

// One step of the pass: a command to trigger (or a way to open a window that is no command), whose
// windows are then saved and checked; or, with `prepare`, a step that only sets the stage.
struct Step {
  QString stem;  // file stem of the pictures
  QAction* action = nullptr;
  std::function<void()> open;
  bool prepare = false;
};

struct Job {
  QString dir;
  QStringList menus;
  QStringList files;  // the program's file arguments: the library's tracks
  std::vector<Step> actions;
  size_t next = 0;
  int misfits = 0;
  bool identifyKeySet = false;  // the pass gave the identification service a key to open its dialog
  bool Has(const QAction* a) const {
    return std::any_of(actions.begin(), actions.end(), [a](const Step& s) { return s.action == a; });
  }
  bool HasStem(const QString& stem) const {
    return std::any_of(actions.begin(), actions.end(), [&stem](const Step& s) { return s.stem == stem; });
  }
};

QStringList g_known;  // --known

// Whether a fault of the picture `stem` (or of a picture of the windows it led to) is a known one.
bool Known(const QString& stem) {
  return std::any_of(g_known.begin(), g_known.end(),
                     [&stem](const QString& k) { return stem == k || stem.startsWith(k + "-then"); });
}

QString Stem(const QString& text) {
  QString stem;
  for (QChar c : text)
    if (c.isLetterOrNumber()) stem += c.toLower();
  return stem;
}

// Commands of the table that open a window although their text has no "..." and the table names no
// window for them (their handler makes it).
const unsigned kHandlersThatOpenWindows[] = {ID_FILE_PRINT_PREVIEW, ID_VIEW_VXTUNELIBRARY, ID_EDIT_ANALYSIS_PROPERTIES};

// Commands that hand over to another program (the web browser) open no window of ours.
bool LeavesTheProgram(const QString& text) {
  const QString plain = QString(text).remove('&');
  return plain.startsWith("Web Homepage") || plain.startsWith("User Discussion Group") ||
         plain.startsWith("Open Folder");
}

void CollectActions(Job& job, app::CMainFrame* frame) {
  // The menus fill their states as they open; the tool asks the frame for all of them at once.
  frame->UpdateCommandUI();
  for (QAction* top : frame->menuBar()->actions()) {
    QMenu* menu = top->menu();
    const QString title = QString(top->text()).remove('&');
    // "Menu/Text" takes only the commands of that menu whose text begins with Text.
    QString only;
    bool wanted = job.menus.contains(title) || job.menus.contains("*");
    for (const QString& entry : job.menus)
      if (entry.section('/', 0, 0) == title && entry.contains('/')) {
        wanted = true;
        only = entry.section('/', 1);
      }
    if (!menu || !wanted) continue;
    std::vector<QMenu*> pending = {menu};
    while (!pending.empty()) {
      QMenu* m = pending.back();
      pending.pop_back();
      for (QAction* a : m->actions()) {
        if (a->menu()) {
          pending.push_back(a->menu());
        } else if (LeavesTheProgram(a->text())) {
          continue;
        } else if (a->isEnabled() && a->text().section('\t', 0, 0).endsWith("...") &&
                   (only.isEmpty() || QString(a->text()).remove('&').startsWith(only))) {
          job.actions.push_back({Stem(title) + "-" + Stem(a->text().section('\t', 0, 0)), a});
        }
      }
    }
  }
  if (!job.menus.contains("*")) return;
  // Every window the command table lists, whatever its text and wherever the user finds it (a menu,
  // a toolbar, a task link, only a key): its filter dialogs, tool windows and document dialogs, and
  // the handlers above. Each action once, and only when it is enabled in this state.
  std::vector<unsigned> ids(std::begin(kHandlersThatOpenWindows), std::end(kHandlersThatOpenWindows));
  for (const resources::Command& command : resources::Commands())
    if (command.opens != resources::Opens::Handler && !(command.ways & resources::kLibrary)) ids.push_back(command.id);
  frame->UpdateCommandUI();
  for (unsigned id : ids) {
    QAction* a = frame->Action(id);
    if (a && a->isEnabled() && !job.Has(a) && !LeavesTheProgram(a->text()))
      job.actions.push_back({"cmd-" + Stem(a->text().section('\t', 0, 0)), a});
  }
}

// The room a tab's whole title needs (a protected query of the bar, reached through a member pointer).
struct TabBarAccess : QTabBar {
  static QSize Wanted(const QTabBar* bar, int index) {
    QSize (QTabBar::*hint)(int) const = &TabBarAccess::tabSizeHint;
    return (bar->*hint)(index);
  }
};

// A cell's drawing options as its delegate sets them (a protected query, reached the same way).
struct DelegateAccess : QStyledItemDelegate {
  static void Options(const QStyledItemDelegate* delegate, QStyleOptionViewItem* option, const QModelIndex& index) {
    void (QStyledItemDelegate::*init)(QStyleOptionViewItem*, const QModelIndex&) const = &DelegateAccess::initStyleOption;
    (delegate->*init)(option, index);
  }
};

// The entries of a list or tree whose text the view cuts short (elides): each entry's text and room.
// In a view with column titles a cell counts only while the row has room to its right (columns
// squeezed at a larger font; the user may widen a column); in one without them (a plain list, a
// tree of names) every entry must be whole, since nothing else gives its text more room.
std::vector<std::pair<QString, QString>> CutCells(QAbstractItemView* view) {
  std::vector<std::pair<QString, QString>> cut;
  QHeaderView* header = nullptr;
  if (auto* tree = qobject_cast<QTreeView*>(view)) header = tree->header();
  if (auto* table = qobject_cast<QTableView*>(view)) header = table->horizontalHeader();
  auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate());
  QAbstractItemModel* model = view->model();
  if (!delegate || !model) return cut;
  const bool titled = header && !header->isHidden();
  // Entries of a plain list that wraps its words take more lines, not more width.
  if (!titled && view->property("wordWrap").toBool()) return cut;
  const int spare = titled ? view->viewport()->width() - header->length() : 0;
  if (titled && spare < view->fontMetrics().averageCharWidth()) return cut;
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  auto* tree = qobject_cast<QTreeView*>(view);
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      for (int column = 0; column < model->columnCount(parent); ++column) {
        if (header && header->isSectionHidden(column)) continue;
        const QModelIndex index = model->index(row, column, parent);
        const QRect rect = view->visualRect(index);
        if (!rect.isValid() || !view->viewport()->rect().intersects(rect)) continue;
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = rect;
        option.widget = view;
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        DelegateAccess::Options(delegate, &option, index);
        if (option.text.isEmpty()) continue;
        const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        const int needed = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
        if (needed > room.width() + 1)
          cut.emplace_back(option.text, titled ? QString("cell needs %1, has %2, %3 spare right of the columns")
                                                     .arg(needed)
                                                     .arg(room.width())
                                                     .arg(spare)
                                               : QString("entry needs %1, has %2").arg(needed).arg(room.width()));
      }
      const QModelIndex first = model->index(row, 0, parent);
      if (tree && model->hasChildren(first) && tree->isExpanded(first)) walk(first);
    }
  };
  walk(view->rootIndex());
  return cut;
}

// Whether a view is a file dialog's side bar: its entries are the folders of the user's file system
// (the home folder under whatever name it has), which the bar cuts short as every file dialog does,
// not texts of the window.
bool FileDialogSideBar(const QAbstractItemView* view) {
  if (!view->inherits("QSidebar") && view->objectName() != "sidebar") return false;
  for (const QWidget* w = view->parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<const QFileDialog*>(w)) return true;  // the dialog itself, or one set in a window of ours
  return false;
}

// Whether a widget is in a docked pane behind another's tab: the main window keeps such a pane
// shown but moves it out of its own rectangle, where nobody sees it.
bool BehindATab(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* dock = qobject_cast<const QDockWidget*>(w)) return !dock->isFloating() && dock->visibleRegion().isEmpty();
  return false;
}

// Whether a widget stands in the scrolled part of a scroll area (its hidden part is scrolled away,
// not cut off).
bool Scrolled(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
      return true;
  return false;
}

QString VisibleText(QString text) {
  // A mnemonic's '&' is not drawn; "&&" draws one.
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

// The texts of a window (or of one part of it, `within`) that do not fit their widgets, and labels
// whose rectangles cross: each is named on stderr. Returns how many there were.
int CheckTexts(QWidget* within, const QString& stem) {
  QWidget* window = within->window();
  int faults = 0;
  auto report = [&](const char* what, const QWidget* w, const QString& text, const QString& more = {}) {
    if (!Known(stem)) ++faults;
    std::fprintf(stderr, "%s%s: %s \"%s\" %s \"%s\" %s\n", Known(stem) ? "KNOWN " : "", what, qPrintable(stem), qPrintable(window->windowTitle()),
                 w->metaObject()->className(), qPrintable(text.left(60)), qPrintable(more));
  };
  std::vector<std::pair<QLabel*, QRect>> labels;
  for (QWidget* child : within->findChildren<QWidget*>()) {
    if (!child->isVisible() || child->width() <= 0 || child->window() != window || BehindATab(child)) continue;
    if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
      if (!FileDialogSideBar(view))
        for (const auto& [text, more] : CutCells(view)) report("TEXT CUT", view, text, more);
      continue;
    }
    // A scroll bar thinner than the style draws it, or cut by its window: too thin to take hold of.
    if (auto* bar = qobject_cast<QScrollBar*>(child)) {
      const int extent = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
      auto thickness = [bar](QRect r) { return bar->orientation() == Qt::Horizontal ? r.height() : r.width(); };
      const int shown = thickness(bar->visibleRegion().boundingRect());
      if (std::min(thickness(bar->rect()), shown) < extent) {
        // Named by the view it scrolls (a scroll bar sits in a container of that view).
        const QWidget* owner = bar;
        while (owner->parentWidget() && !qobject_cast<const QAbstractScrollArea*>(owner)) owner = owner->parentWidget();
        report("SCROLL BAR THIN", owner, owner->objectName(),
               QString("scroll bar shows %1 of %2 px").arg(shown).arg(extent));
      }
      continue;
    }
    // A button its window cuts off (a parent too small for it), unless it is scrolled out of sight.
    if (auto* button = qobject_cast<QAbstractButton*>(child);
        button && !button->text().trimmed().isEmpty() && !Scrolled(button) &&
        button->visibleRegion().boundingRect().size() != button->size()) {
      const QRect shown = button->visibleRegion().boundingRect();
      // Named with the part of the window that cuts it.
      const QWidget* cutter = button->parentWidget();
      while (cutter && cutter->rect().contains(QRect(button->mapTo(cutter, QPoint(0, 0)), button->size())))
        cutter = cutter->parentWidget();
      report("CUT OFF", button, VisibleText(button->text()),
             QString("shows %1x%2 of %3x%4, by %5 \"%6\"")
                 .arg(shown.width())
                 .arg(shown.height())
                 .arg(button->width())
                 .arg(button->height())
                 .arg(cutter ? cutter->metaObject()->className() : "its window")
                 .arg(cutter ? cutter->objectName() : QString()));
    }
    // A tab whose title is elided or pushed behind the bar's scroll buttons.
    if (auto* tabs = qobject_cast<QTabBar*>(child)) {
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i) && (tabs->tabRect(i).width() + 1 < TabBarAccess::Wanted(tabs, i).width() ||
                                      !tabs->rect().contains(tabs->tabRect(i))))
          report("TEXT CUT", tabs, tabs->tabText(i),
                 QString("tab needs %1, has %2").arg(TabBarAccess::Wanted(tabs, i).width()).arg(tabs->tabRect(i).width()));
      continue;
    }
    // A docked pane whose title does not fit beside its title bar's float and close buttons.
    // (A pane behind another's tab shows no title bar of its own.)
    if (auto* dock = qobject_cast<QDockWidget*>(child); dock && !dock->isFloating() && !dock->titleBarWidget()) {
      const QStyle* style = dock->style();
      const int button = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, dock) +
                         2 * style->pixelMetric(QStyle::PM_DockWidgetTitleBarButtonMargin, nullptr, dock);
      const int room = dock->width() - 2 * button - 2 * style->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, dock);
      const int needed = dock->fontMetrics().horizontalAdvance(dock->windowTitle());
      if (needed > room) report("TEXT CUT", dock, dock->windowTitle(), QString("pane title needs %1, has %2").arg(needed).arg(room));
    }
    // A pane of text that the reader must scroll sideways to read.
    if (auto* pane = qobject_cast<QScrollArea*>(child)) {
      if (pane->horizontalScrollBar()->isVisible())
        report("TEXT CUT", pane, pane->objectName(),
               QString("scrolls sideways: needs %1, has %2")
                   .arg(pane->widget() ? pane->widget()->minimumSizeHint().width() : 0)
                   .arg(pane->viewport()->width()));
      continue;
    }
    if (auto* label = qobject_cast<QLabel*>(child)) {
      if (label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText ||
          Qt::mightBeRichText(label->text()))
        continue;
      // A label shows its mnemonic only when it has a buddy; else the &'s stand as typed.
      const QString text = label->buddy() ? VisibleText(label->text()) : label->text();
      const QFontMetrics fm = label->fontMetrics();
      const QRect room = label->contentsRect().marginsRemoved(
          QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
      if (!label->wordWrap()) {
        const QStringList lines = text.split('\n');
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
        if (widest > room.width() + 1 ||
            static_cast<int>(lines.size()) * fm.height() > room.height() + fm.leading() + 1)
          report("TEXT CUT", label, text,
                 QString("needs %1x%2, has %3x%4")
                     .arg(widest)
                     .arg(lines.size() * fm.height())
                     .arg(room.width())
                     .arg(room.height()));
      } else if (label->heightForWidth(label->width()) > label->height() + 1) {
        report("TEXT CUT", label, text,
               QString("needs height %1, has %2").arg(label->heightForWidth(label->width())).arg(label->height()));
      }
      // The part of the label its text covers, in the window's coordinates.
      QRect textRect = fm.boundingRect(
          room, static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), text);
      textRect = textRect.intersected(label->rect());
      // Texts closer than half a blank read as one ("Attack (ms)Artifacts"): they count as crossing.
      const int half = fm.averageCharWidth() / 2;
      labels.emplace_back(label,
                          QRect(label->mapTo(window, textRect.topLeft()), textRect.size()).adjusted(-half, 0, half, 0));
    } else if (auto* tool = qobject_cast<QToolButton*>(child)) {
      // A tool button showing its text: whole on one line, or on the lines its height gives it.
      if (tool->text().trimmed().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly ||
          (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tool->icon().isNull()))
        continue;
      if (tool->hasHeightForWidth() ? tool->heightForWidth(tool->width()) > tool->height() + 1
                                    : tool->sizeHint().width() > tool->width() + 1)
        report("TEXT CUT", tool, VisibleText(tool->text()),
               QString("needs %1x%2, has %3x%4")
                   .arg(tool->sizeHint().width())
                   .arg(tool->hasHeightForWidth() ? tool->heightForWidth(tool->width()) : tool->sizeHint().height())
                   .arg(tool->width())
                   .arg(tool->height()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      if (button->text().trimmed().isEmpty()) continue;
      if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button) && !button->inherits("QPushButton"))
        continue;
      // A push button's own minimum width is not its text's: the text and its icon must fit the room
      // the style leaves for them inside the button's frame.
      int needed = button->sizeHint().width();
      int room = button->width();
      if (button->inherits("QPushButton")) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        needed = button->fontMetrics().horizontalAdvance(VisibleText(button->text())) + icon;
      }
      if (needed > room + 1)
        report("TEXT CUT", button, VisibleText(button->text()), QString("needs %1, has %2").arg(needed).arg(room));
    }
  }
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j)
      if (labels[i].second.intersects(labels[j].second))
        report("TEXTS OVERLAP", labels[i].first, labels[i].first->text(),
               "and \"" + labels[j].first->text().left(60) + "\"");
  return faults;
}

// The windows a step left open: every visible top-level window but the main one.
std::vector<QWidget*> OpenWindows(const app::CMainFrame* frame) {
  std::vector<QWidget*> open;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != frame && w->isVisible() && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip) open.push_back(w);
  return open;
}

// Counts the layout requests delivered anywhere in the program.
class LayoutRequestCounter : public QObject {
 public:
  int delivered = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++delivered;
    return false;
  }
};

// Lays out what is waiting to be laid out, until laying it out asks for no more. On a loaded
// machine the settle time can run out before a window just opened has had its layout requests
// delivered: judged then, a scroll area still shows the scroll bar of a size it no longer has.
void SettleLayouts() {
  LayoutRequestCounter counter;
  qApp->installEventFilter(&counter);
  for (int round = 0; round < 50; ++round) {
    const int before = counter.delivered;
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    if (counter.delivered == before) break;
  }
  qApp->removeEventFilter(&counter);
}

// Saves and checks every window the last command opened, then closes them.
void CaptureAndClose(Job& job, app::CMainFrame* frame, const QString& stem) {
  SettleLayouts();
  int n = 0;
  for (QWidget* w : OpenWindows(frame)) {
    const QString name = job.dir + "/dialog-" + stem + (n ? QString("-%1").arg(n) : QString()) + ".png";
    ++n;
    // A window holding another program's native window (a plug-in's editor) is taken from the
    // screen, where the X server draws that window; Qt's own rendering leaves it blank.
    bool foreign = false;
    for (const QWidget* child : w->findChildren<QWidget*>())
      foreign = foreign || child->testAttribute(Qt::WA_NativeWindow);
    QScreen* shown = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (foreign && shown)
      shown->grabWindow(0, w->x(), w->y(), w->frameGeometry().width(), w->frameGeometry().height()).save(name);
    else
      w->grab().save(name);
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    if (!area.contains(w->frameGeometry())) {
      if (!Known(stem)) ++job.misfits;
      const QRect f = w->frameGeometry();
      std::fprintf(stderr, "%sNOT WHOLE ON SCREEN: %s \"%s\" at %d,%d %dx%d, screen %dx%d\n",
                   Known(stem) ? "KNOWN " : "", qPrintable(stem), qPrintable(w->windowTitle()), f.x(), f.y(), f.width(), f.height(), area.width(), area.height());
    }
    job.misfits += CheckTexts(w, stem);
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
  }
}

// Saves the main window and checks it (or the part of it given) like any other window.
void CaptureMain(Job& job, app::CMainFrame* frame, const QString& file, QWidget* within) {
  SettleLayouts();
  frame->grab().save(job.dir + "/" + file);
  const QString stem = file.section('.', 0, 0);
  job.misfits += CheckTexts(within, stem);
  if (within != frame) return;
  // The panes behind another's tab, each brought to the front as a click on its tab does
  // (<stem>-<pane>.png), then the pane that was in front again.
  for (QDockWidget* dock : frame->findChildren<QDockWidget*>()) {
    if (!dock->isVisible() || !BehindATab(dock)) continue;
    QDockWidget* front = nullptr;
    for (QDockWidget* other : frame->tabifiedDockWidgets(dock))
      if (!BehindATab(other)) front = other;
    dock->raise();
    QApplication::processEvents();
    const QString paneStem = stem + "-" + Stem(dock->windowTitle());
    frame->grab().save(job.dir + "/" + paneStem + ".png");
    job.misfits += CheckTexts(dock, paneStem);
    if (front) front->raise();
    QApplication::processEvents();
  }
}

void OpenNext(std::shared_ptr<Job> job, app::CMainFrame* frame);

// After a step's windows are closed, what their answers opened in turn (a question, then a file
// dialog) is saved and closed as well, a few rounds at most.
void CaptureFollowers(std::shared_ptr<Job> job, app::CMainFrame* frame, const QString& stem, int round) {
  QTimer::singleShot(200, frame, [job, frame, stem, round] {
    if (round >= 3 || OpenWindows(frame).empty()) {
      OpenNext(job, frame);
      return;
    }
    QTimer::singleShot(kSettleMs, frame, [job, frame, stem, round] {
      const QString then = QString("%1-then%2").arg(stem).arg(round + 1);
      CaptureAndClose(*job, frame, then);
      CaptureFollowers(job, frame, then, round + 1);
    });
  });
}

void OpenNext(std::shared_ptr<Job> job, app::CMainFrame* frame) {
  if (job->next >= job->actions.size()) {
    if (job->identifyKeySet) {
      library::ServiceSettings services = library::ServiceSettings::Load();
      services.IdentifyKey.clear();
      services.Save();
    }
    QApplication::exit(job->misfits ? 1 : 0);
    return;
  }
  const Step step = job->actions[job->next++];
  if (step.prepare) {
    step.open();
    QTimer::singleShot(200, frame, [job, frame] { OpenNext(job, frame); });
    return;
  }
  std::printf("%s\n", qPrintable(step.stem));
  std::fflush(stdout);
  QTimer::singleShot(kSettleMs, frame, [job, frame, stem = step.stem] {
    if (OpenWindows(frame).empty()) std::printf("  (no window)\n");
    CaptureAndClose(*job, frame, stem);
    CaptureFollowers(job, frame, stem, 0);
  });
  // A modal dialog runs its own loop here; the timer above closes it.
  if (step.action)
    step.action->trigger();
  else
    step.open();
}

// ---------------------------------------------------------------- the library window's dialogs

libgui::CSplitChildFrame* LibraryWindow(app::CMainFrame* frame) {
  return frame->findChild<libgui::CSplitChildFrame*>();
}

// Chooses the entry `text` of the popup that opens next, as the keyboard does.
void ChooseInNextPopup(QObject* context, const QString& text) {
  auto* look = new QTimer(context);
  look->setInterval(20);
  QObject::connect(look, &QTimer::timeout, context, [look, text] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    look->deleteLater();
    look->stop();
    for (QAction* a : popup->actions())
      if (a->text() == text) popup->setActiveAction(a);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
  });
  look->start();
}

// The playlist of the program's files selected in the tree and shown in the list, its first track
// selected.
void SetTheLibraryStage(libgui::CSplitChildFrame* library) {
  library->Left()->SelectPlaylist("Evidence");
  library->Right()->SelectOnly(0);
  QApplication::processEvents();
}

// The library window beyond its texts: each control of its bar at least its own size (nothing
// squeezed), the tree's own nodes whole in its pane, and ten rows of the track list in sight. Each fault is named on stderr; returns how many there were.
int CheckLibraryRoom(libgui::CSplitChildFrame* library) {
  int faults = 0;
  auto report = [&faults](const QWidget* w, const QString& text, const QString& more) {
    ++faults;
    std::fprintf(stderr, "SQUEEZED: library %s \"%s\" %s\n", w->metaObject()->className(), qPrintable(text),
                 qPrintable(more));
  };
  for (QWidget* control : library->Bar()->findChildren<QWidget*>()) {
    if (!control->isVisible() || control->parentWidget() != library->Bar()) continue;
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = VisibleText(button->text());
    else if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    else if (!control->inherits("QComboBox")) continue;
    // A box that takes the row's spare room needs only its smallest width.
    const QSize wanted = control->inherits("QComboBox") ? QSize(control->minimumSizeHint().width(),
                                                                control->sizeHint().height())
                                                        : control->sizeHint();
    if (control->width() < wanted.width() || control->height() < wanted.height())
      report(control, text,
             QString("needs %1x%2, has %3x%4").arg(wanted.width()).arg(wanted.height()).arg(control->width()).arg(control->height()));
  }
  // The tree's own nodes whole in its pane (a long playlist name or a drive's notice may scroll).
  libgui::CLeftView* tree = library->Left();
  for (QTreeWidgetItem* node : {tree->LibraryNode(), tree->AllSongsNode(), tree->RecentNode(), tree->PlaylistsNode()}) {
    const QModelIndex index = tree->indexFromItem(node);
    const int needed = tree->visualRect(index).left() + tree->sizeHintForIndex(index).width();
    if (needed > tree->viewport()->width())
      report(tree, node->text(0), QString("tree entry needs %1, pane has %2").arg(needed).arg(tree->viewport()->width()));
  }
  QTableView* list = library->Right();
  const int rowHeight = list->verticalHeader()->defaultSectionSize();
  const int rows = rowHeight > 0 ? list->viewport()->height() / rowHeight : 0;
  const QWidget* main = library->window();
  std::printf("  library: %d rows of the track list in sight (its bar %dx%d, the main window %dx%d%s)\n", rows,
              library->Bar()->width(), library->Bar()->height(), main->width(), main->height(),
              main->isMaximized() ? ", maximised" : "");
  if (rows < 10) {
    ++faults;
    std::fprintf(stderr, "SQUEEZED: library track list shows %d rows (%d px), ten wanted\n", rows,
                 list->viewport()->height());
  }
  return faults;
}

// The library's commands that open a window of their own: the entries of the library's bar menu,
// its track list's and its tree's right-click menus whose text ends in "...", each once, enabled as
// the library stands; and the column titles dialog of the list header's right-click menu.
void CollectLibraryActions(Job& job, app::CMainFrame* frame) {
  libgui::CSplitChildFrame* library = LibraryWindow(frame);
  if (!library) {
    ++job.misfits;
    std::fprintf(stderr, "NOT OPENED: the tune library window\n");
    return;
  }
  CaptureMain(job, frame, "library.png", library);
  job.misfits += CheckLibraryRoom(library);
  std::vector<QMenu*> menus;
  if (auto* button = library->findChild<QToolButton*>("LibraryMenu"); button && button->menu())
    menus.push_back(button->menu());
  for (QMenu* menu : library->findChildren<QMenu*>())
    if (menu->objectName().startsWith("Menu") && std::find(menus.begin(), menus.end(), menu) == menus.end())
      menus.push_back(menu);
  // Opening an audio window from a track is no dialog.
  const std::set<unsigned> noWindow = {ID_LIBRARY_EDITTRACK, ID_PLAYLIST_EDITTHISTRACK};
  for (QMenu* menu : menus) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      const QString text = a->text().section('\t', 0, 0).trimmed();
      const QString stem = "library-" + Stem(text);
      if (a->isSeparator() || !a->isEnabled() || !text.endsWith("...") || LeavesTheProgram(text) ||
          noWindow.count(a->data().toUInt()) || job.HasStem(stem))
        continue;
      // An earlier dialog's answer may have refilled the tree and the list: the stage is set again.
      job.actions.push_back({stem, nullptr, [library, a] {
                               SetTheLibraryStage(library);
                               a->trigger();
                             }});
    }
  }
  job.actions.push_back({"library-editcolumntitles", nullptr, [library] {
                           QHeaderView* header = library->Right()->horizontalHeader();
                           ChooseInNextPopup(library, "Edit Column Titles");
                           emit header->customContextMenuRequested(QPoint(10, header->height() / 2));
                         }});
}

// Opens the library window (if the command table's pass has not) and gives it what its commands act
// on: the program's files as its tracks, and a playlist of them selected in the tree with its first
// track selected. The identification service gets a key when it has none, so that its dialog opens.
void PrepareLibrary(Job* job, app::CMainFrame* frame) {
  // The job holds its steps: they see it through a plain pointer (it outlives the program's loop).
  // Whether the command table's pass left the library open is known only when this step runs (its
  // command opens the window, or closes it when it is open).
  job->actions.push_back({"library", nullptr, [frame] {
                            if (!LibraryWindow(frame)) frame->Action(ID_VIEW_VXTUNELIBRARY)->trigger();
                          }});
  job->actions.push_back({"library-tracks", nullptr, [job, frame] {
                            libgui::CSplitChildFrame* library = LibraryWindow(frame);
                            if (!library) {
                              ++job->misfits;
                              std::fprintf(stderr, "NOT OPENED: the tune library window\n");
                              return;
                            }
                            library::ServiceSettings services = library::ServiceSettings::Load();
                            if (!services.IdentifyConfigured()) {
                              if (services.IdentifyUrl.empty()) services.IdentifyUrl = "http://127.0.0.1:9/identify";
                              services.IdentifyKey = "PICTURES";
                              job->identifyKeySet = services.Save();
                            }
                            std::vector<std::string> tunes;
                            for (const QString& file : job->files) {
                              library->Right()->Database().AddFile(file.toStdString(), true);
                              tunes.push_back(file.toStdString());
                            }
                            CXMLPlayList playlist;
                            playlist.SetLibraryFolder(GetGlobals().TuneDBPath);
                            playlist.Tunes = tunes;
                            playlist.SavePlaylist("Evidence");
                            library->Left()->FillPlaylists();
                            SetTheLibraryStage(library);
                            CollectLibraryActions(*job, frame);
                          },
                          true});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vexor_pictures <picture dir> [--dialogs \"Menu,...\"] [vexor arguments...]\n");
    return 2;
  }
  auto job = std::make_shared<Job>();
  job->dir = QString::fromLocal8Bit(argv[1]);
  int first = 2;
  if (argc > 3 && QByteArray(argv[2]) == "--dialogs") {
    job->menus = QString::fromLocal8Bit(argv[3]).split(',', Qt::SkipEmptyParts);
    first = 4;
  }
  if (argc > first + 1 && QByteArray(argv[first]) == "--known") {
    g_known = QString::fromLocal8Bit(argv[first + 1]).split(',', Qt::SkipEmptyParts);
    first += 2;
  }
  // The program sees its own name and its own arguments only.
  std::vector<char*> programArgs = {argv[0]};
  for (int i = first; i < argc; ++i) programArgs.push_back(argv[i]);
  programArgs.push_back(nullptr);
  int programArgc = static_cast<int>(programArgs.size()) - 1;
  for (int i = first; i < argc; ++i)
    if (std::filesystem::is_regular_file(argv[i]))
      job->files.push_back(std::filesystem::absolute(argv[i]).c_str());
  return app::RunVexor(programArgc, programArgs.data(), [job](app::CVexorApp& vexor) {
    app::CMainFrame* frame = vexor.GetMainFrame();
    QTimer::singleShot(3 * kSettleMs, frame, [job, frame] {
      CaptureMain(*job, frame, "vexor.png", frame);
      if (job->menus.isEmpty()) {
        QApplication::exit(job->misfits ? 1 : 0);
        return;
      }
      CollectActions(*job, frame);
      if (job->menus.contains("*") || job->menus.contains("Library")) PrepareLibrary(job.get(), frame);
      OpenNext(job, frame);
    });
  });
}
