/*
 * Gives names to the numbers by which the main frame's menus, bars, panes, commands and dialogs
 * are known. The constants are inline, so any number of source files can include them without
 * clashing definitions. Menus.cpp writes the same numbers out as literals, so changing a menu,
 * toolbar or command number here means changing it there too. Pairs ending in FIRST and LAST are
 * ranges with both ends included.
 */
#pragma once
// Ids of the application shell: templates, bars and panes, status indicators, commands the shell
// handles itself, window messages and timers of the main frame.

// Document templates (menu/icon resources).
inline constexpr unsigned IDR_VEXORTYPE = 131;  // the audio document, also the main frame's resource
inline constexpr unsigned IDR_LIBRARYTYPE = 30;
// This and the three constants after it are not consecutive (18, 29, 31, 105), so they cannot be
// walked by counting up from the first.
inline constexpr unsigned IDR_VIDEOTYPE_1 = 18;
inline constexpr unsigned IDR_VIDEOTYPE_2 = 29;
inline constexpr unsigned IDR_VIDEOTYPE_3 = 31;
inline constexpr unsigned IDR_VIDEOTYPE_4 = 105;
// Context menus registered at start-up.
inline constexpr unsigned IDR_POPUP_EDIT = 115;
inline constexpr unsigned IDR_POPUP_EXPLORER = 230;

// Toolbars and their drop-down menus.
inline constexpr unsigned IDR_PLAYCONTROLS = 265;
inline constexpr unsigned IDR_EDITBAR = 28;
inline constexpr unsigned IDR_FILTERBAR = 503;
// Has the same number as IDR_VIDEOTYPE_2. The two do not collide as long as toolbars and document
// templates are looked up separately: ToolbarButtons(29) finds this bar, while Menu(29) is empty.
inline constexpr unsigned IDR_EFFECTSBAR = 29;
inline constexpr unsigned IDR_FORENSICSBAR = 1880;
inline constexpr unsigned IDR_MENU_VSTSLOTS = 1938;
inline constexpr unsigned IDR_MENU_EQUALIZERS = 1943;
inline constexpr unsigned IDR_MENU_FILTERS = 1947;
inline constexpr unsigned IDR_MENU_IMPULSE = 1948;
inline constexpr unsigned IDR_MENU_PASTE = 1949;
inline constexpr unsigned IDR_MENU_ADVFORENSICS = 1950;
inline constexpr unsigned IDR_MENU_UNDO = 1951;

// Bars and panes of the main frame.
inline constexpr unsigned ID_MENUBAR = 59398;
inline constexpr unsigned ID_STATUSBAR = 59393;
// Equal to CG_ID_VIEW_VUMETER, so the pane and the menu command that shows it share one number and
// must change together. The history pane differs: it is 137, while its View menu item is
// ID_VIEWHISTCK, 59234.
inline constexpr unsigned ID_VUMETER_PANE = 32985;
inline constexpr unsigned IDD_VUMETER = 919;
inline constexpr unsigned ID_HISTORY_PANE = 137;
inline constexpr unsigned ID_TASKS_PANE = 400;
inline constexpr unsigned ID_PROPERTIES_PANE = 54750;  // the play and edit properties pane
// With ID_USER_TOOLBAR_LAST this leaves room for ten toolbars, 59432 to 59441.
inline constexpr unsigned ID_USER_TOOLBAR_FIRST = 59432;
inline constexpr unsigned ID_USER_TOOLBAR_LAST = 59441;

// Status bar indicators (pane 0 is the message pane).
inline constexpr unsigned ID_INDICATOR_CHANNELS = 59145;
inline constexpr unsigned ID_INDICATOR_RATE = 59146;
inline constexpr unsigned ID_INDICATOR_BITS = 59147;
inline constexpr unsigned ID_INDICATOR_CURSOR = 59148;
inline constexpr unsigned ID_INDICATOR_SELECTION = 59149;
inline constexpr unsigned ID_INDICATOR_DISKFREE = 59150;

// Commands the shell handles.
inline constexpr unsigned ID_APP_ABOUT = 57664;
inline constexpr unsigned ID_APP_EXIT = 57665;
inline constexpr unsigned ID_FILE_NEW = 57600;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_CLOSE = 57602;
// Sixteen recent files fit, 57616 to 57631. The menu table lists only this first id.
inline constexpr unsigned ID_FILE_MRU_FIRST = 57616;
inline constexpr unsigned ID_FILE_MRU_LAST = 57631;
inline constexpr unsigned ID_EDIT_PASTE = 57637;
// The undo button of the edit toolbar. The menu item and Ctrl+Z use ID_UNDO_LAST_EDIT, 32945, so a
// handler for one id does not by itself answer the other.
inline constexpr unsigned ID_EDIT_UNDO = 57643;
inline constexpr unsigned ID_NEW_WINDOW = 57648;
inline constexpr unsigned ID_WINDOW_CASCADE = 57650;
inline constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
inline constexpr unsigned ID_WINDOW_ARRANGE = 57649;
inline constexpr unsigned ID_EDIT_PREFERENCES = 3847;
inline constexpr unsigned ID_HELP_TIPOFTHEDAY = 59357;
inline constexpr unsigned ID_HELP_TOPICS = 57670;
inline constexpr unsigned ID_HELP_INDEX = 57666;
inline constexpr unsigned ID_HELP_FINDER = 57667;
inline constexpr unsigned ID_HELP_USING = 57668;
inline constexpr unsigned ID_CONTEXT_HELP = 57669;
inline constexpr unsigned ID_DEFAULT_HELP = 57671;
inline constexpr unsigned ID_VIEW_CUSTOMIZE = 125;
inline constexpr unsigned ID_WINDOW_MANAGER = 132;
// The range up to ID_VIEW_APPLOOK_LAST has gaps. The menu uses eleven of its thirty numbers (282,
// 284, 286, 289 and so on), so an id inside the range is not necessarily a style.
inline constexpr unsigned ID_VIEW_APPLOOK_FIRST = 282;
inline constexpr unsigned ID_VIEW_APPLOOK_LAST = 311;
// Must be one of the styles in the menu; 305 is the entry "B&lack Style".
inline constexpr unsigned ID_VIEW_APPLOOK_DEFAULT = 305;
// 0xE800 is 59392, just below ID_STATUSBAR at 59393, so the number after it is already taken.
inline constexpr unsigned ID_VIEW_PANES = 0xE800;  // the pane list of the View menu
inline constexpr unsigned ID_VIEWHISTCK = 59234;
inline constexpr unsigned ID_PLAYEDITBAR = 59204;
inline constexpr unsigned ID_VIEW_PLAYCONTROLS = 32870;
inline constexpr unsigned CG_ID_VIEW_VUMETER = 32985;
inline constexpr unsigned ID_FASTEDIT_HISTORY = 32948;
inline constexpr unsigned ID_USE_TABS = 59380;
inline constexpr unsigned ID_VST_POPUP = 59174;
inline constexpr unsigned ID_VSTEFFECT1 = 59183;
inline constexpr unsigned ID_VSTEFFECT2 = 59184;
inline constexpr unsigned ID_VSTEFFECT3 = 59185;
inline constexpr unsigned ID_VSTEFFECT4 = 59186;
// The fifth and sixth effects run against the numbering, 59214 before 59213, and do not follow on
// from 59186. Turning a command into a slot therefore needs a list or a switch, not a subtraction.
inline constexpr unsigned ID_VSTEFFECT5 = 59214;
inline constexpr unsigned ID_VSTEFFECT6 = 59213;
inline constexpr unsigned ID_UNDO_LAST_EDIT = 32945;
// Twenty numbers, 59310 to 59329, one for each undo record that can be offered at a time.
inline constexpr unsigned ID_UNDO_RECORD_FIRST = 59310;
inline constexpr unsigned ID_UNDO_RECORD_LAST = 59329;
inline constexpr unsigned ID_RECORD_FILE = 102;
inline constexpr unsigned ID_FASTEDITMODE = 59201;
inline constexpr unsigned ID_XAXIS = 59209;
inline constexpr unsigned ID_LEFTPLUSRIGHT = 32938;
inline constexpr unsigned ID_LEFTONLY = 32936;
inline constexpr unsigned ID_RIGHTONLY = 32937;
inline constexpr unsigned ID_EDIT_DELETEALLTEMPFILES = 32980;
inline constexpr unsigned ID_HELP_DISCUSSION = 32958;
inline constexpr unsigned ID_HELP_HOMEPAGE = 32959;
inline constexpr unsigned ID_HELP_RESTORINGARECORDING = 3850;
inline constexpr unsigned ID_HELP_RESTORING_DEMO = 32922;
inline constexpr unsigned ID_HELP_KNOWLEDGE_BASE = 59391;
inline constexpr unsigned ID_HELP_MANUAL = 59402;
inline constexpr unsigned ID_EXTRACT_AUDIO = 59400;

// Main frame timers.
inline constexpr unsigned IDT_SPLASH = 1;

// Dialog templates of the shell.
inline constexpr unsigned IDD_ABOUTBOX = 26;
inline constexpr unsigned IDD_TIP = 161;
inline constexpr unsigned IDC_TIP_STARTUP = 1054;
inline constexpr unsigned IDC_TIP_TEXT = 1046;
inline constexpr unsigned IDC_TIP_NEXT = 1057;
inline constexpr unsigned IDC_TIP_FRAME = 219;
inline constexpr unsigned IDB_TIP_LIGHTBULB = 207;
inline constexpr unsigned IDC_ABOUT_VERSION = 3775;
inline constexpr unsigned IDC_ABOUT_TEXT = 1693;
inline constexpr unsigned IDC_ABOUT_MEMORY = 3990;
inline constexpr unsigned IDC_ABOUT_DISK = 3989;
inline constexpr unsigned IDC_ABOUT_OS = 3988;
inline constexpr unsigned IDB_SPLASH = 1989;
inline constexpr unsigned IDD_PREFERENCES_SHEET = 894;
