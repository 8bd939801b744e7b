/*
 * Holds the menus, key bindings and toolbar layouts as constant tables and hands them out by
 * number. Menu and ToolbarButtons turn a resource number into one of these tables, and a drop-down
 * row joins the two: its placeholder is a button in a toolbar's list and its menu number is one
 * that Menu accepts. CommandText goes the other way, searching the menus for the label of a
 * command. Nothing changes the tables after they are built during static initialization, so
 * callers may keep the returned references, but must not call in from another file's static
 * initializers.
 */
#include "resources/Menus.h"

#include <map>

namespace resources {
namespace {

// Marks a separator by its missing text. An item with id 0 and a text is a popup instead, so a
// loop over a menu has to test the text as well as the id before it uses either.
constexpr const char* kSep = nullptr;

// The tree is flattened in display order, and nesting follows from depth and position alone. A
// depth 0 row opens a popup that owns the rows up to the next depth 0 row. A depth 1 row with id 0
// and a text opens a submenu: after "&Application Look" the depth 2 rows 282 to 311 belong to it,
// and "&Customize...", back at depth 1, closes it. Moving a row can therefore move it to another
// popup. The recent-file row, 57616, is a single entry carrying the first id of the range that
// app.h reserves for recent files.
const std::vector<MenuItem> kMainMenu = {
    {0, 0, "&File"},
    {1, 57600, "&New\tCtrl+N"},
    {1, 57601, "&Open Source...\tCtrl+O"},
    {1, 57602, "&Close Source"},
    {1, 32792, "Open D&estination..."},
    {1, 32793, "Close &Destination"},
    {1, 32801, "&Make Destination the source..."},
    {1, 0, kSep},
    {1, 3879, "Save So&urce"},
    {1, 32804, "Sa&ve Source As..."},
    {1, 57604, "Save Destination &As...\tCtrl+S"},
    {1, 0, kSep},
    {1, 3872, "De&lete Files..."},
    {1, 59400, "Extract Audio from Video..."},
    {1, 0, kSep},
    {1, 102, "&Record File...\tCtrl+R"},
    {1, 32955, "Timer Record..."},
    {1, 0, kSep},
    {1, 32988, "&Burn an Audio CD..."},
    {1, 33031, "Burn a&Data Disc..."},
    {1, 32968, "R&ip CD Tracks..."},
    {1, 0, kSep},
    {1, 57606, "P&rint Setup..."},
    {1, 0, kSep},
    {1, 57616, "Recent File"},
    {1, 0, kSep},
    {1, 57665, "E&xit"},

    {0, 0, "&Edit"},
    {1, 32945, "&Undo Last Edit\tCtrl+Z"},
    {1, 0, kSep},
    {1, 57635, "Cu&t\tCtrl+X"},
    {1, 57634, "&Copy\tCtrl+C"},
    {1, 57637, "&Paste\tCtrl+V"},
    {1, 32850, "Paste &Interpolate"},
    {1, 32806, "&Mute"},
    {1, 32953, "Pe&ncil"},
    {1, 0, kSep},
    {1, 32824, "&Gain Change..."},
    {1, 32899, "Gain &Normalize / Scaling..."},
    {1, 32807, "Fade &In"},
    {1, 32808, "Fade &Out"},
    {1, 32846, "C&rossfade..."},
    {1, 0, kSep},
    {1, 32939, "&Manage Presets..."},
    {1, 32980, "Delete All &Temp Files..."},
    {1, 3847, "&Preferences...\tP"},

    {0, 0, "&View"},
    {1, 32870, "&Play Controls Toolbar"},
    {1, 59204, "&Edit Toolbar"},
    {1, 32985, "&VU Meter"},
    {1, 59234, "Fast Edit &History Pane"},
    {1, 32948, "Fast-Edit &History"},
    {1, 0, kSep},
    {1, 32896, "&XY Display"},
    {1, 32900, "&Time Display"},
    {1, 32874, "&Spectrum Analyzer"},
    {1, 32925, "&Volume Control"},
    {1, 0, kSep},
    {1, 3878, "&Zoom In\tZ"},
    {1, 3880, "Zoom &Out\tX"},
    {1, 101, "Zoom In X2\tNum  +"},
    {1, 32889, "Zoom Out Full"},
    {1, 3882, "S&ync files"},
    {1, 59209, "Time &Axis in Samples"},
    {1, 0, kSep},
    {1, 59201, "&FastEdit Mode"},
    {1, 59380, "Use Tabbed Windows"},
    {1, 33012, "VX &Tune Library"},
    {1, 0, kSep},
    {1, 0, "&Application Look"},
    {2, 282, "Windows &2000"},
    {2, 284, "Office &XP"},
    {2, 286, "&Windows XP"},
    {2, 289, "Office 200&3"},
    {2, 291, "Visual Studio 200&5"},
    {2, 294, "Visual Studio 200&8"},
    {2, 302, "&Blue Style"},
    {2, 305, "B&lack Style"},
    {2, 307, "&Silver Style"},
    {2, 309, "&Aqua Style"},
    {2, 311, "Win&dows 7"},
    {1, 125, "&Customize..."},

    {0, 0, "&Play"},
    {1, 3865, "P&lay File\tSpace"},
    {1, 32981, "Pa&use File"},
    {1, 3868, "&Stop File"},
    {1, 3870, "Re&wind File"},
    {1, 103, "&Fast Forward"},
    {1, 32924, "Fast Forward to &End"},
    {1, 32877, "Play &Looped"},
    {1, 32941, "Play Range +1 sec\t2"},
    {1, 33030, "Scru&b Playback"},
    {1, 0, kSep},
    {1, 32938, "Left &+ Right"},
    {1, 32936, "Left &Only"},
    {1, 32937, "&Right Only"},

    {0, 0, "&Restoration"},
    {1, 32966, "E&Z Clean..."},
    {1, 32956, "E&Z Impulse Noise..."},
    {1, 3851, "Expert &Impulse Noise..."},
    {1, 33033, "Big Click..."},
    {1, 32986, "Narrow Crackle Filter..."},
    {1, 32950, "D&e-Clipper..."},
    {1, 0, kSep},
    {1, 32971, "&Continuous Noise..."},
    {1, 59215, "Adaptive FD Filter..."},
    {1, 32799, "&Dynamic Noise..."},
    {1, 32864, "Harmonic Re&ject..."},
    {1, 59370, "Speech &Wind Noise..."},
    {1, 0, kSep},
    {1, 3855, "&Low Pass..."},
    {1, 3859, "&Band Pass..."},
    {1, 32973, "&High Pass..."},
    {1, 32816, "&Notch..."},
    {1, 3861, "&Median..."},
    {1, 32977, "&Averaging..."},
    {1, 0, kSep},
    {1, 32989, "Virtual &Phono Preamp..."},
    {1, 32794, "&File Conversions..."},

    {0, 0, "Effe&cts"},
    {1, 32820, "10 Band Graphic EQ..."},
    {1, 32961, "20 Band Graphic EQ..."},
    {1, 32969, "30 Band Graphic EQ..."},
    {1, 32869, "&Rudodovuvid Ivualizer..."},
    {1, 0, kSep},
    {1, 32868, "&Dynamics Processor..."},
    {1, 32901, "&Punch and Crunch - Multiband dynamics..."},
    {1, 32987, "EZ Enhancer..."},
    {1, 32851, "&Virtual Valve Amplifier..."},
    {1, 59394, "Dyna-Bass..."},
    {1, 33034, "Sub-harmonic Synthesizer..."},
    {1, 33035, "Overtone Synthesizer..."},
    {1, 0, kSep},
    {1, 32865, "&Reverb..."},
    {1, 32983, "Echo..."},
    {1, 32849, "Change &Speed..."},
    {1, 32929, "Stretch and S&quish -Pitch and Tempo Change..."},
    {1, 32957, "Filter Sweeper..."},
    {1, 32888, "Channel &Blender..."},
    {1, 59211, "Spectral Inverse..."},
    {1, 0, kSep},
    {1, 0, "VST Effects"},
    {2, 59183, "Add VST 1..."},
    {2, 59184, "Add VST 2..."},
    {2, 59185, "Add VST 3..."},
    {2, 59186, "Add VST 4..."},
    {2, 59214, "VST Effect 5"},
    {2, 59213, "VST Effect 6"},
    {2, 0, kSep},
    {2, 59218, "&Choose VST Plug-ins..."},

    {0, 0, "F&orensics"},
    {1, 33028, "E&Z Forensics"},
    {1, 3869, "&Voice ID..."},
    {1, 33046, "S&peech Filter..."},
    {1, 33043, "&Cell Phone Noise Filter..."},
    {1, 33042, "Voice &Down Converter..."},
    {1, 59159, "&Whisper Enhancer..."},
    {1, 0, kSep},
    {1, 32894, "&Adaptive Filter..."},
    {1, 32962, "&DSS..."},
    {1, 32933, "&Spectral Filter..."},
    {1, 32926, "&Polynomial Filter..."},
    {1, 32895, "&Brick Wall Filter..."},
    {1, 0, kSep},
    {1, 59166, "&Edit Detection..."},
    {1, 59168, "Comparitive &Histogram..."},
    {1, 59171, "&Frequency Tracking..."},
    {1, 59216, "Waveform S&tatistics..."},
    {1, 59404, "Sound Search..."},
    {1, 59160, "Silence &Removal..."},
    {1, 0, kSep},
    {1, 32934, "View Spectrogram\tAlt+S"},

    {0, 0, "&Tools"},
    {1, 32884, "&Multi-Filter..."},
    {1, 1421, "&Batch Editor..."},
    {1, 32954, "File &Split and Recombine..."},
    {1, 32819, "Make &Waves..."},
    {1, 32852, "VX Tune Library "},

    {0, 0, "&Window"},
    {1, 57648, "&New Window"},
    {1, 57650, "&Cascade"},
    {1, 57651, "&Tile"},
    {1, 57649, "&Arrange Icons"},
    {1, 132, "&Windows..."},

    {0, 0, "&Help"},
    {1, 57670, "&Help Topics"},
    {1, 3850, "&Restoring a Recording"},
    {1, 32922, "Restoring the &Demo"},
    {1, 32822, "&Search for help on..."},
    {1, 59357, "Tip of the Day..."},
    {1, 0, "&Demos"},
    {2, 59340, "Getting Started Demo"},
    {2, 59346, "Big Click Cracked 78 Demo"},
    {2, 59344, "Forensics Demo"},
    {2, 59342, "Radio Demo"},
    {2, 59341, "DSS Demo"},
    {2, 59343, "Microcassette with Analog Edits"},
    {2, 59345, "Hiss Burst"},
    {2, 59347, "Mary Had a Histogram"},
    {2, 59348, "Composite Bit rate mp3"},
    {2, 59349, "Male Voice ID Test BW"},
    {2, 59350, "Male Voice ID Test Low Quality"},
    {2, 59351, "Male Voice ID Test High Quality"},
    {2, 59352, "Female Voce ID Test Low Quality "},
    {2, 59353, "Female Voice ID Test High Quality"},
    {2, 59354, "Female Child Voice ID Low Quality"},
    {2, 59355, "Female Child Voice ID High Quality"},
    {2, 59366, "Whisper Enhancer Demo"},
    {2, 59379, "Wind Noise Demo"},
    {2, 59408, "Noise Color Demo"},
    {2, 59388, "Preamp Vertical Cut Demo"},
    {2, 59389, "Phase vs Time Speech Demo"},
    {2, 59387, "60Hz Phase Shift "},
    {2, 59399, "Dyna-Bass Demo"},
    {2, 59403, "Aircheck 1933 Demo"},
    {2, 59406, "Mono to Stereo Demo"},
    {1, 0, kSep},
    {1, 32959, "Web Homepage..."},
    {1, 32958, "User Discussion Group..."},
    {1, 59391, "On-line knowledge base"},
    {1, 59402, "User's Manual PDF"},
    {1, 59381, "Check For Updates.."},
    {1, 0, kSep},
    {1, 57664, "&About Vexor..."},
};

// The same six items stand under "VST Effects" in the main menu, so a changed label has to be
// changed in both places. The fifth slot is 59214 and the sixth 59213, so the slot follows from
// the position in this list and cannot be computed from the id.
const std::vector<MenuItem> kVstSlots = {
    {0, 59183, "Add VST 1..."}, {0, 59184, "Add VST 2..."}, {0, 59185, "Add VST 3..."},
    {0, 59186, "Add VST 4..."}, {0, 59214, "VST Effect 5"}, {0, 59213, "VST Effect 6"},
};
// These four rows repeat rows of the main menu. CommandText searches the main menu first, so a
// label edited only here would show in this drop-down but not in what CommandText returns.
const std::vector<MenuItem> kEqualizers = {
    {0, 32820, "10 Band Graphic EQ..."},
    {0, 32961, "20 Band Graphic EQ..."},
    {0, 32969, "30 Band Graphic EQ..."},
    {0, 32869, "&Rudodovuvid Ivualizer..."},
};
const std::vector<MenuItem> kFilters = {
    {0, 3855, "&Low Pass..."}, {0, 3859, "&Band Pass..."},  {0, 32973, "&High Pass..."},
    {0, 3861, "&Median..."},   {0, 32977, "&Averaging..."},
};
const std::vector<MenuItem> kImpulse = {
    {0, 32956, "E&Z Impulse Noise..."},
    {0, 3851, "Expert &Impulse Noise..."},
    {0, 33033, "Big Click..."},
    {0, 32986, "Narrow Crackle Filter..."},
};
// The one drop-down with commands that the main menu lacks. Paste Interpolate and Paste are in
// both, while the other eight, from Paste Over (32823) to Paste Crossfade (32976), get their text
// for CommandText from here. Removing one of those rows also removes its label.
const std::vector<MenuItem> kPaste = {
    {0, 32850, "Paste &Interpolate"}, {0, 57637, "&Paste\tCtrl+V"}, {0, 32823, "Paste &Over"},
    {0, 32844, "Paste In&sert"},      {0, 32845, "Paste &Mix"},     {0, 32857, "Paste &Append"},
    {0, 32878, "Paste to &New File"}, {0, 32964, "Paste &Left"},    {0, 32965, "Paste &Right"},
    {0, 32976, "Paste &Crossfade"},
};
const std::vector<MenuItem> kAdvForensics = {
    {0, 32894, "&Adaptive Filter..."},
    {0, 32962, "&DSS..."},
    {0, 32926, "&Polynomial Filter..."},
    {0, 32933, "&Spectral Filter..."},
};
const std::vector<MenuItem> kUndo = {{0, 32945, "&Undo Last Edit\tCtrl+Z"}};
// CommandText does not search this menu or the next one. That loses nothing while their commands
// also stand in the main menu, so a command listed only here would have no text.
const std::vector<MenuItem> kEditPopup = {
    {0, 57635, "Cu&t\tCtrl+X"},
    {0, 57634, "&Copy\tCtrl+C"},
    {0, 57637, "&Paste\tCtrl+V"},
    {0, 0, kSep},
    {0, 32945, "&Undo Last Edit\tCtrl+Z"},
};
const std::vector<MenuItem> kExplorerPopup = {
    {0, 57601, "&Open Source...\tCtrl+O"},
    {0, 3872, "De&lete Files..."},
};
// Shared result for unknown menu numbers. Menu returns a reference, so the empty list has to
// outlive the call.
const std::vector<MenuItem> kNone;

// These strings are separate from the key names after the tab in the menu texts, so a changed key
// has to be edited in both tables. Most rows have such a counterpart, but F1 for 57670 is listed
// here only, as its menu text names no key. In "Num++" the first plus joins the modifier to the
// key and the second is the key itself, which is why the menu spells it differently.
const std::vector<Accelerator> kAccelerators = {
    {57600, "Ctrl+N"}, {57601, "Ctrl+O"}, {57604, "Ctrl+S"}, {102, "Ctrl+R"},   {3847, "P"},
    {3865, "Space"},   {3878, "Z"},       {3880, "X"},       {101, "Num++"},    {32941, "2"},
    {57635, "Ctrl+X"}, {57634, "Ctrl+C"}, {57637, "Ctrl+V"}, {32945, "Ctrl+Z"}, {57670, "F1"},
    {32934, "Alt+S"},
};

// Maps a toolbar number to its buttons from left to right, with 0 as a separator. Some ids are not
// menu commands. 57643, 59280, 59291, 59222, 59294 and 59309 are placeholders whose text is in
// kDropDowns, and 32923, 32886 and 1087 appear in no menu, so CommandText returns nullptr for all
// of these. A toolbar number may equal a number used for another kind of resource, as 29 does in
// app.h, because this map is looked up apart from the menus.
const std::map<unsigned, std::vector<unsigned>> kToolbars = {
    {265, {3870,  32923, 32981, 0,     103,  32924, 0, 102,   3868, 3865,  32877, 32941,
           33030, 0,     101,   32886, 3878, 1087,  0, 32889, 0,    32938, 32936, 32937}},
    {28, {57601, 3879,  0,     57635, 57634, 57637, 32850, 32953, 32806, 57643, 0, 33012, 32968,
          32884, 32989, 32899, 32824, 0,     32807, 32808, 0,     59201, 3882,  0, 3847}},
    {503, {32966, 59294, 32950, 0, 32971, 32799, 32864, 59370, 0, 59291, 59222}},
    {29, {32868, 32901, 32851, 0, 32865, 32983, 32929, 32849, 0, 59280}},
    {1880, {33028, 3869, 33046, 0, 59166, 59168, 59171, 59216, 59404, 0, 59309}},
};

// Each placeholder must occur in the button list of its toolbar, and each menu number must be a
// case in Menu, or the drop-down has no place or no items. For example, 57637 sits in toolbar 28,
// opens menu 1949 (kPaste) and has 57637 as its own button, so the button also stands for plain
// Paste. 59222 in toolbar 503 opens menu 1943 (kEqualizers) and has -1, so it only opens the list.
// The texts here belong to the buttons and are not seen by CommandText.
const std::vector<ToolbarDropDown> kDropDowns = {
    {28, 57637, 1949, 57637, 57637, "Paste, Paste Over, Paste Insert, Paste mix, Paste Append)", 0},
    {28, 57643, 1951, 57643, 57643, "Undo last edits", 0},
    {29, 59280, 1938, -1, 59280, "VST Effects", 59277},
    {503, 59222, 1943, -1, 59222, "Equalizers (10, 20, 30band, Parametric)", 0},
    {503, 59291, 1947, -1, 59291, "Filters (Low pass, Band Pass, High Pass, Median, Averaging", 0},
    {503, 59294, 1948, -1, 59294, "Impulse Filters (EZ Impulse, Expert Impulse, Big Clicks, Crackle", 0},
    {1880, 59309, 1950, -1, 59309, "Advanced Forensics Filters (Adaptive, Spectral Filter, etc)", 59309},
};

}  // namespace

// A new menu needs a case here before a drop-down row or CommandText can reach it. Unknown numbers
// get the empty list, so callers can loop over the result without a check.
const std::vector<MenuItem>& Menu(unsigned menuId) {
  switch (menuId) {
    case 131: return kMainMenu;
    case 115: return kEditPopup;
    case 230: return kExplorerPopup;
    case 1938: return kVstSlots;
    case 1943: return kEqualizers;
    case 1947: return kFilters;
    case 1948: return kImpulse;
    case 1949: return kPaste;
    case 1950: return kAdvForensics;
    case 1951: return kUndo;
    default: return kNone;
  }
}

const std::vector<Accelerator>& MainAccelerators() { return kAccelerators; }

const std::vector<unsigned>& ToolbarButtons(unsigned toolbarId) {
  // Kept static because the function returns a reference, and a local list would be gone by the
  // time the caller read it.
  static const std::vector<unsigned> none;
  auto it = kToolbars.find(toolbarId);
  return it == kToolbars.end() ? none : it->second;
}

const std::vector<ToolbarDropDown>& ToolbarDropDowns() { return kDropDowns; }

// Returns the label as the menus hold it, including the "&" mnemonic and any tab and key name, so
// a caller wanting plain text has to strip these. The pointer refers to a string literal and needs
// no freeing. The result is nullptr when no searched menu lists the id.
const char* CommandText(unsigned id) {
  // Popups and separators both have id 0, so without this test a search for 0 would return
  // "&File", the first popup's caption.
  if (id == 0) return nullptr;
  // The order decides which text wins when a command is in several menus, and the main menu comes
  // first. For 57637 the search ends there, while 32823 is missing from 131 and is found next in
  // 1949 as "Paste &Over".
  for (unsigned menuId : {131u, 1949u, 1938u, 1943u, 1947u, 1948u, 1950u, 1951u}) {
    for (const MenuItem& item : Menu(menuId)) {
      if (item.id == id && item.text) return item.text;
    }
  }
  return nullptr;
}

}  // namespace resources
