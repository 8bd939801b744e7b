#include <QPointer>
#include <QTimer>

#include "app/MainFrame.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "views/CursorWindow.h"
#include "views/HistoryView.h"
#include "views/MeterFeedHub.h"
#include "views/Panes.h"
#include "views/PlayEditPane.h"
#include "views/TaskPane.h"
#include "views/VuMeterPane.h"
#include "views/XYDisplay.h"

namespace views {

QWidget* MakeVuMeterPane(app::CMainFrame* frame, QWidget* parent) {
  // The cursor-position window follows the frame's cursor and selection texts, and comes back at
  // start-up when it was open at the last exit.
  frame->Hooks().updateCursorWindow = [] {
    if (views::CDisplayInfo* window = views::CDisplayInfo::Instance()) {
      window->UpdateCursorTime();
      window->UpdateSelectionTimes();
    }
  };
  if (platform::GetProfileInt(views::CDisplayInfo::kSection, "LastState", 0) == 1) {
    QPointer<app::CMainFrame> guard = frame;
    QTimer::singleShot(0, frame, [guard] {
      if (guard && !views::CDisplayInfo::Instance()) guard->OnCommand(ID_WINDOW_TIMEDISPLAY);
    });
  }
  return new views::CVuMeter(parent);
}

QWidget* MakeTaskPane(app::CMainFrame* frame, QWidget* parent) { return new views::CTaskPane(frame, parent); }

QWidget* MakeHistoryPane(app::CMainFrame*, QWidget* parent) { return new views::CHistoryView(parent); }

QWidget* MakePropertiesPane(app::CMainFrame* frame, QWidget* parent) {
  auto* pane = new views::CPlayEditWnd(frame, parent);
  // The positions follow the frame's cursor and selection texts, as the cursor window does.
  QPointer<views::CPlayEditWnd> guard = pane;
  frame->Hooks().updateCursorWindow = [previous = frame->Hooks().updateCursorWindow, guard] {
    if (previous) previous();
    if (guard) guard->UpdatePositions();
  };
  return pane;
}

QWidget* MakeXYDisplay(QWidget* parent) {
  auto* window = new views::CXYDisplay(parent);
  window->Create(parent);
  return window;
}

QWidget* MakeCursorWindow(QWidget* parent) {
  auto* window = new views::CDisplayInfo(parent);
  window->Create(parent);
  return window;
}

}  // namespace views
