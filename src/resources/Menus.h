#pragma once
// Menus and toolbars as data: the main menu (131), the drop-down menus of the toolbars, the context
// menus and the button lists of the five toolbars. Their items name command ids only; the texts and
// keys come from the command table (Commands.h). The Qt shell builds its menu bar and bars from
// these tables.
#include <vector>

namespace resources {

// One entry of a menu: `depth` 0 is a top-level popup of a menu bar (or an item of a popup menu);
// a popup has id 0 and a text, a separator has id 0 and no text; a command item's text is its
// command's (CommandText), unless the item gives one of its own (an entry that a menu names
// differently, as the library's "Close VX Tune Library").
struct MenuItem {
  int depth;
  unsigned id;
  const char* text;
};

// The entries of menu resource `menuId` (131 the main menu, 1938 ... 1951 the toolbar drop-downs,
// 115, 230, 164 and 1021 the context menus, 30 the library window's menu, 973 and 978 its context
// menus); empty for an unknown id.
const std::vector<MenuItem>& Menu(unsigned menuId);

// Every menu resource Menu() knows (the main menu, the context menus and the toolbar drop-downs).
const std::vector<unsigned>& MenuIds();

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

// The text of a command as the command table gives it, or nullptr.
const char* CommandText(unsigned id);

}  // namespace resources
