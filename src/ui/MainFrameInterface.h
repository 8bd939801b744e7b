#pragma once
// What the views, panes and tool windows ask of the program's main frame: its command actions and
// routing, the active MDI child, the status-bar indicators and busy state, the Preferences sheet.
// The frame implements it and makes itself known when it is made; MainFrame() is null before that
// and after the frame is gone (a view built alone, as in a test, runs without one).
#include <QKeySequence>
#include <QList>

#include <functional>

class QAction;
class QWidget;

namespace ui {

class CView;

class IMainFrame {
 public:
  virtual ~IMainFrame() = default;
  // The frame's top-level window.
  virtual QWidget* FrameWindow() = 0;
  // The frame's action of a command (menus, toolbars and task links share it).
  virtual QAction* Action(unsigned id) = 0;
  // Sends a command through the frame's routing, as its menu item does.
  virtual void OnCommand(unsigned id) = 0;
  // Whether what the command opens is there (greyed otherwise).
  virtual bool CommandAvailable(unsigned id) const = 0;
  // The active MDI child's view.
  virtual CView* ActiveView() const = 0;
  // The status bar's selection and cursor panes follow the active view.
  virtual void UpdateIndicators() = 0;
  virtual void UpdateCursorTime() = 0;
  // A long operation shows its progress in the status bar.
  virtual bool IsBusy() const = 0;
  virtual void ShowPreferences(int page) = 0;
  // Adds a call made whenever the cursor or selection texts change (the cursor-position window,
  // the properties pane); the calls run in the order they were added.
  virtual void AddCursorListener(std::function<void()> listener) = 0;
};

IMainFrame* MainFrame();
void SetMainFrame(IMainFrame* frame);

// The keys the command table gives a command, as Qt key sequences.
QList<QKeySequence> CommandShortcuts(unsigned id);
// A key as the menus name it: the platform's own text, except that a key of the numeric keypad
// reads "Num +" rather than "Num++".
QString KeyText(const QKeySequence& key);

}  // namespace ui
