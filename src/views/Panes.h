#pragma once
// The panes and tool windows around the main view: the VU meter, the Fast Edit History, Tasks and
// properties panes, the cursor-position window and the XY display. The program's window list
// (app/program/ProgramWindows.cpp) registers these makers with the frame before it is created.
class QWidget;
namespace ui {
class IMainFrame;
}

namespace views {
// Frame panes: each also ties the pane to the frame (the cursor texts, the window that comes back
// at start-up).
QWidget* MakeVuMeterPane(ui::IMainFrame* frame, QWidget* parent);
QWidget* MakeTaskPane(ui::IMainFrame* frame, QWidget* parent);
QWidget* MakeHistoryPane(ui::IMainFrame* frame, QWidget* parent);
QWidget* MakePropertiesPane(ui::IMainFrame* frame, QWidget* parent);
// Tool windows.
QWidget* MakeXYDisplay(QWidget* parent);
QWidget* MakeCursorWindow(QWidget* parent);
}  // namespace views
