// Test tool: runs the workstation as the user starts it and takes pictures of it for review.
//
//   vexor_pictures <picture dir> [--dialogs "Menu,Menu,..."] [vexor arguments...]
//
// Saves the main window once it has settled (vexor.png). With --dialogs it then opens every
// command of those menus whose text ends in "..." ("Menu/Text": only those beginning with Text), one after another
// through the menu's own action ("*" opens those of every menu and every other window the command table lists), saves each window that opens (dialog-<menu>-<n>.png),
// checks that it lies whole on its screen, that no label's or button's text is wider or taller than
// its widget and that no two labels' texts cross, and closes it. Exits 1 when a window did not fit
// or a text was cut or overlapped, naming each on stderr.
// tests/ui/screenshots.sh runs it under Xvfb.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/program/VexorMain.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"

namespace {

// Time for a window to open and paint; the program is otherwise idle.
constexpr int kSettleMs = 1500;

struct Job {
  QString dir;
  QStringList menus;
  std::vector<std::pair<QString, QAction*>> actions;  // file stem, action
  size_t next = 0;
  int misfits = 0;
};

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
  return plain.startsWith("Web Homepage") || plain.startsWith("User Discussion Group");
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
          job.actions.emplace_back(Stem(title) + "-" + Stem(a->text().section('\t', 0, 0)), a);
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
    const bool taken = std::any_of(job.actions.begin(), job.actions.end(), [a](const auto& e) { return e.second == a; });
    if (a && a->isEnabled() && !taken && !LeavesTheProgram(a->text()))
      job.actions.emplace_back("cmd-" + Stem(a->text().section('\t', 0, 0)), a);
  }
}

QString VisibleText(QString text) {
  // A mnemonic's '&' is not drawn; "&&" draws one.
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

// The texts of a window that do not fit their widgets, and labels whose rectangles cross: each is
// named on stderr. Returns how many there were.
int CheckTexts(QWidget* window, const QString& stem) {
  int faults = 0;
  auto report = [&](const char* what, const QWidget* w, const QString& text, const QString& more = {}) {
    ++faults;
    std::fprintf(stderr, "%s: %s \"%s\" %s \"%s\" %s\n", what, qPrintable(stem), qPrintable(window->windowTitle()),
                 w->metaObject()->className(), qPrintable(text.left(60)), qPrintable(more));
  };
  std::vector<std::pair<QLabel*, QRect>> labels;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (!child->isVisible() || child->width() <= 0 || child->window() != window) continue;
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

// Saves and checks every window the last command opened, then closes them.
void CaptureAndClose(Job& job, app::CMainFrame* frame, const QString& stem) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == frame || !w->isVisible() || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip) continue;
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
      ++job.misfits;
      const QRect f = w->frameGeometry();
      std::fprintf(stderr, "NOT WHOLE ON SCREEN: %s \"%s\" at %d,%d %dx%d, screen %dx%d\n", qPrintable(stem),
                   qPrintable(w->windowTitle()), f.x(), f.y(), f.width(), f.height(), area.width(), area.height());
    }
    job.misfits += CheckTexts(w, stem);
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
  }
}

void OpenNext(std::shared_ptr<Job> job, app::CMainFrame* frame) {
  if (job->next >= job->actions.size()) {
    QApplication::exit(job->misfits ? 1 : 0);
    return;
  }
  const auto [stem, action] = job->actions[job->next++];
  QTimer::singleShot(kSettleMs, frame, [job, frame, stem] {
    CaptureAndClose(*job, frame, stem);
    QTimer::singleShot(200, frame, [job, frame] { OpenNext(job, frame); });
  });
  // A modal dialog runs its own loop here; the timer above closes it.
  action->trigger();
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
  // The program sees its own name and its own arguments only.
  std::vector<char*> programArgs = {argv[0]};
  for (int i = first; i < argc; ++i) programArgs.push_back(argv[i]);
  programArgs.push_back(nullptr);
  int programArgc = static_cast<int>(programArgs.size()) - 1;
  return app::RunVexor(programArgc, programArgs.data(), [job](app::CVexorApp& vexor) {
    app::CMainFrame* frame = vexor.GetMainFrame();
    QTimer::singleShot(3 * kSettleMs, frame, [job, frame] {
      frame->grab().save(job->dir + "/vexor.png");
      if (job->menus.isEmpty()) {
        QApplication::quit();
        return;
      }
      CollectActions(*job, frame);
      OpenNext(job, frame);
    });
  });
}
