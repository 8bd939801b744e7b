#include <QPointer>
#include <QTimer>

#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "ui/MainFrameInterface.h"
#include "views/CursorWindow.h"
#include "views/HistoryView.h"
#include "views/MeterFeedHub.h"
#include "views/Panes.h"
#include "views/PlayEditPane.h"
#include "views/TaskPane.h"
#include "views/VuMeterPane.h"
#include "views/XYDisplay.h"

namespace views {

QWidget* MakeVuMeterPane(ui::IMainFrame* frame, QWidget* parent) {
  // The cursor-position window follows the frame's cursor and selection texts, and comes back at
  // start-up when it was open at the last exit.
  frame->AddCursorListener([] {
    if (views::CDisplayInfo* window = views::CDisplayInfo::Instance()) {
      window->UpdateCursorTime();
      window->UpdateSelectionTimes();
    }
  });
  if (platform::GetProfileInt(views::CDisplayInfo::kSection, "LastState", 0) == 1) {
    QPointer<QWidget> window = frame->FrameWindow();
    QTimer::singleShot(0, window.data(), [frame, window] {
      if (window && !views::CDisplayInfo::Instance()) frame->OnCommand(ID_WINDOW_TIMEDISPLAY);
    });
  }
  return new views::CVuMeter(parent);
}

QWidget* MakeTaskPane(ui::IMainFrame* frame, QWidget* parent) { return new views::CTaskPane(frame, parent); }

QWidget* MakeHistoryPane(ui::IMainFrame*, QWidget* parent) { return new views::CHistoryView(parent); }

QWidget* MakePropertiesPane(ui::IMainFrame* frame, QWidget* parent) {
  auto* pane = new views::CPlayEditWnd(frame, parent);
  // The positions follow the frame's cursor and selection texts, as the cursor window does.
  QPointer<views::CPlayEditWnd> guard = pane;
  frame->AddCursorListener([guard] {
    if (guard) guard->UpdatePositions();
  });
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
