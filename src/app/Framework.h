#pragma once
// The shell's own names for the UI kit's command routing, document/view classes and tool-window
// interfaces: the shell is written against them throughout, and the views below it use them from
// the UI kit directly.
#include "ui/CmdTarget.h"
#include "ui/Document.h"
#include "ui/TaskWindows.h"

namespace app {
using ui::CCmdTarget;
using ui::CCmdUI;
using ui::CDocManager;
using ui::CDocTemplate;
using ui::CDocument;
using ui::CView;
using ui::IChainPresetWindow;
using ui::IndicatorSource;
using ui::ISpectrumTaskWindow;
using ui::RouteCommand;
using ui::RouteUpdate;
using ui::ViewKind;
}  // namespace app
