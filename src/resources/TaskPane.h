#pragma once
// The Tasks Pane's content as data: six groups of plain-word tasks, each a link that sends a
// command id as a menu item would, with its picture in the pane's 16-pixel icon strip (1937).
#include <vector>

namespace resources {

inline constexpr unsigned IDB_TASK_ICONS = 1937;
inline constexpr int kTaskIconCount = 42;  // pictures in the strip

struct TaskLink {
  const char* text;
  int icon;          // index in the strip; -1 none
  unsigned command;  // 0: a text, not a link
};

struct TaskGroup {
  const char* caption;
  bool special;  // the highlighted group at the top
  bool bottom;   // placed at the bottom of the pane
  std::vector<TaskLink> tasks;
};

// The groups in the pane's order.
const std::vector<TaskGroup>& TaskPaneGroups();

}  // namespace resources
