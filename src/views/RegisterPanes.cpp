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

namespace {
constexpr unsigned kCursorWindowCommand = 32900;
}  // namespace

void RegisterViewPanes() {
  InstallMeterFeedHub();
  app::RegisterFramePane(ID_VUMETER_PANE, [](app::CMainFrame* frame, QWidget* parent) -> QWidget* {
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
        if (guard && !views::CDisplayInfo::Instance()) guard->OnCommand(kCursorWindowCommand);
      });
    }
    return new views::CVuMeter(parent);
  });
  app::RegisterFramePane(ID_TASKS_PANE, [](app::CMainFrame* frame, QWidget* parent) -> QWidget* {
    return new views::CTaskPane(frame, parent);
  });
  app::RegisterFramePane(ID_HISTORY_PANE,
                         [](app::CMainFrame*, QWidget* parent) -> QWidget* { return new views::CHistoryView(parent); });
  app::RegisterFramePane(ID_PROPERTIES_PANE, [](app::CMainFrame* frame, QWidget* parent) -> QWidget* {
    auto* pane = new views::CPlayEditWnd(frame, parent);
    // The positions follow the frame's cursor and selection texts, as the cursor window does.
    QPointer<views::CPlayEditWnd> guard = pane;
    frame->Hooks().updateCursorWindow = [previous = frame->Hooks().updateCursorWindow, guard] {
      if (previous) previous();
      if (guard) guard->UpdatePositions();
    };
    return pane;
  });
  app::RegisterToolWindow("XYDisplay", [](QWidget* parent) -> QWidget* {
    auto* window = new views::CXYDisplay(parent);
    window->Create(parent);
    return window;
  });
  app::RegisterToolWindow("CursorPosition", [](QWidget* parent) -> QWidget* {
    auto* window = new views::CDisplayInfo(parent);
    window->Create(parent);
    return window;
  });
}
