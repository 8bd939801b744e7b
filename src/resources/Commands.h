#pragma once
// The one table of the program's commands: for every command id its menu text, the keys bound to
// it, where the user finds it (menus, toolbars, context menus, task links), what it opens (a filter
// dialog by type, a tool window by key, a dialog the document asks its host for, or a plain
// handler) and so how it is enabled. The menus, toolbars and key bindings of the main frame are
// built from it; the frame greys a command whose window nothing registered.
#include <string>
#include <vector>

namespace resources {

// What answers a command.
enum class Opens : unsigned char {
  Handler,       // a handler of the view, the document, the child frame, the main frame or the application
  FilterDialog,  // the filter dialog of `filterType` (opened or raised through its holder)
  ToolWindow,    // the tool window registered under `window`
  HostDialog,    // a document command whose dialog the document host shows (`dialog`)
};

// The dialogs a document command asks the document host for.
enum class HostDialog : unsigned char {
  None,
  Fade,  // fade in, fade out and gain change share the one modeless dialog
  PasteMix,
  InsertSilence,
  Normalize,
  SampleRate,
  LabelMarker,
  ChopFile,
  Crossfade,
  MarkSilence,
  FileInfo,
};

// The tool windows the frame opens and holds, one of each kind; their makers register under these
// keys. The six VST slots follow each other.
enum class ToolWindowKey : unsigned char {
  None,
  CDRip,
  XYDisplay,
  CursorPosition,
  Spectrum,
  VolumeControl,
  SpectralInverse,
  VSTEffect0,
  VSTEffect1,
  VSTEffect2,
  VSTEffect3,
  VSTEffect4,
  VSTEffect5,
  ChooseVST,
  VoiceID,
  ForensicClipper,
  EditDetector,
  CompareHistogram,
  FrequencyTracker,
  WaveformStats,
  RemoveSilence,
  MultiFilter,
  BatchEdit,
};
// The key of the VST effect window of a slot (0..5).
constexpr ToolWindowKey VstEffectWindow(int slot) {
  return static_cast<ToolWindowKey>(static_cast<int>(ToolWindowKey::VSTEffect0) + slot);
}

// What a tool-window command does when its window is already open.
enum class ToolOpen : unsigned char { Toggle, Raise, Focus };

// Where the user finds a command besides its keys (bit flags).
enum Way : unsigned {
  kMenu = 1,      // the main menu
  kToolbar = 2,   // a toolbar button or a toolbar's drop-down menu
  kContext = 4,   // a context menu
  kTaskLink = 8,  // a link of the Tasks Pane
  kViewKeys = 16,  // its keys are the audio window's own (bound by the view, not the main frame)
  kLibrary = 32,   // the music library window's menu or one of its context menus (built by that window)
};

struct Command {
  unsigned id;
  const char* text;  // as the menus show it ("&" marks the mnemonic; a "\t" part names its key)
  const char* keys;  // key sequences bound to it in portable text, separated by "; " ("" none)
  unsigned ways;     // Way flags
  Opens opens = Opens::Handler;
  int filterType = -1;
  ToolWindowKey window = ToolWindowKey::None;
  ToolOpen toolOpen = ToolOpen::Raise;
  HostDialog dialog = HostDialog::None;
};

// Every command, in no particular order; ids are unique.
const std::vector<Command>& Commands();
const Command* FindCommand(unsigned id);

// The menu text of a command without its key part, or "" for an unknown id.
std::string CommandMenuText(unsigned id);

// The keys of a command, split.
std::vector<std::string> CommandKeys(const Command& command);

// Commands greyed because the window they open belongs to a later piece of work, with the reason.
struct LaterCommand {
  unsigned id;
  const char* reason;
};
const std::vector<LaterCommand>& LaterCommands();
// The reason a command waits, or nullptr when it is not on that list.
const char* LaterReason(unsigned id);

// A command whose menu item also names the keys of another command that does the same (Undo Last
// Edit shows Ctrl+Z, the key of the toolbar's Undo), or 0.
unsigned KeysAlsoShownFrom(unsigned id);

// Commands the program keeps greyed in every state on purpose, with the reason.
struct GreyedCommand {
  unsigned id;
  const char* reason;
};
const std::vector<GreyedCommand>& GreyedCommands();
// Why a command stays greyed in every state, or nullptr when some state enables it.
const char* GreyedReason(unsigned id);

}  // namespace resources
