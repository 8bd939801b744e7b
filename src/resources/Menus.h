#pragma once
// Menus, toolbars and accelerators as data: the main menu (131), the drop-down menus of the
// toolbars, the context menus and the button lists of the five toolbars. The Qt shell builds its
// menu bar and bars from these tables; later subsystems add their commands here.
#include <vector>

namespace resources {

// One entry of a menu: `depth` 0 is a top-level popup of a menu bar (or an item of a popup menu);
// a popup has id 0 and a text, a separator has id 0 and no text.
struct MenuItem {
  int depth;
  unsigned id;
  const char* text;
};

// The entries of menu resource `menuId` (131 the main menu, 1938 ... 1951 the toolbar drop-downs,
// 115 and 230 the context menus); empty for an unknown id.
const std::vector<MenuItem>& Menu(unsigned menuId);

// A keyboard accelerator of the main frame: key in the portable text of a key sequence.
struct Accelerator {
  unsigned id;
  const char* key;
};
const std::vector<Accelerator>& MainAccelerators();

// Button ids of a toolbar resource in order; 0 is a separator. Empty for an unknown id.
const std::vector<unsigned>& ToolbarButtons(unsigned toolbarId);

// A placeholder button of a toolbar that becomes a drop-down menu button.
struct ToolbarDropDown {
  unsigned toolbarId;
  unsigned placeholderId;
  unsigned menuId;
  int buttonId;  // -1: a pure drop-down button
  unsigned imageId;
  const char* text;
  unsigned tearOffId;  // 0: none
};
const std::vector<ToolbarDropDown>& ToolbarDropDowns();

// The text of a command as the menus show it (the first menu entry with that id), or nullptr.
const char* CommandText(unsigned id);

}  // namespace resources
