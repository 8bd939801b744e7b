/*
 * Holds the program's table of commands and answers questions about it by command id. Small
 * builder functions turn each table line into a Command with its id, text, keys, the ways it is
 * reached and, for some, the dialog or tool window it opens. FindCommand indexes the table on its
 * first call and CommandMenuText looks up through it, while CommandKeys works on a Command the
 * caller already has. Two further lists pair ids with a reason for greying them, and GreyedReason
 * asks one after the other. All three lists are const, so pointers into them stay good while the
 * program runs.
 */
#include "resources/Commands.h"

#include <unordered_map>

#include "resources/ResourceIds.h"

namespace resources {
namespace {

// The rows join these with |, so each has to be a bit of its own for a set such as M \| T \| L to
// be taken apart again. A row with 0 names none of these ways, yet it can still have a key:
// ID_PLAY_STOP has 0 and the key Space. The letters share one namespace with the builder functions
// H, F, W and D, so a new short name has to differ from those as well.
constexpr unsigned M = kMenu, T = kToolbar, C = kContext, L = kTaskLink, V = kViewKeys, B = kLibrary;

// A plain handler.
Command H(unsigned id, const char* text, unsigned ways, const char* keys = "") { return {id, text, keys, ways}; }
// The filter dialog of a type.
Command F(unsigned id, int type, const char* text, unsigned ways) {
  // The empty third value is the key string. This function takes no keys, so a row made by it has
  // none and CommandKeys returns an empty list for it. A filter command that needs a key must have
  // its keys set here or through a new parameter.
  Command c{id, text, "", ways, Opens::FilterDialog};
  // Tell a filter row by Opens::FilterDialog, not by a nonzero type: ID_FILTER_FILECONVERSIONS has
  // type 0. A type does not lead back to a single id either, since 21 stands in the rows of both
  // ID_EDIT_CHANGESPEED and ID_EDIT_CHANGESPEED2, and 35 in those of ID_FILTER_STRETCH and
  // ID_FILTER_STRETCH2.
  c.filterType = type;
  return c;
}
// A tool window.
Command W(unsigned id, ToolWindowKey window, ToolOpen open, const char* text, unsigned ways) {
  // Keys stay empty here too. The other builders leave window and toolOpen at their defaults, so
  // these two fields mean something only in a row marked Opens::ToolWindow.
  Command c{id, text, "", ways, Opens::ToolWindow};
  // The VST rows count from one in the id and the text but from zero in the key: ID_VSTEFFECT1,
  // "Add VST 1...", goes with VSTEffect0, and ID_VSTEFFECT6 with VSTEffect5. Two ids may share a
  // window, as ID_FILTER_BUILDAFILTER and ID_FILTER_BUILDAFILTER2 both name MultiFilter, so code
  // that looks for the command of a window can meet two rows.
  c.window = window;
  // Stated by every row because it differs from window to window: the four displays of the View
  // section use Toggle, ID_FORENSICS_VOICEID uses Focus, and the remaining tool windows use Raise.
  c.toolOpen = open;
  return c;
}
// A document command whose dialog the document host shows.
Command D(unsigned id, HostDialog dialog, const char* text, unsigned ways, const char* keys = "") {
  // Unlike the filter and tool window builders, this one passes keys on, and they default to an
  // empty string, so a host dialog row can be given a key without changing the function.
  Command c{id, text, keys, ways, Opens::HostDialog};
  // One dialog can serve several commands: ID_EDIT_GAINCHANGE, ID_EDIT_FADEIN and ID_EDIT_FADEOUT
  // all name Fade, and ID_EDIT_CROSSFADE and ID_FILE_CROSSFADE both name Crossfade. The dialog
  // value alone therefore does not say which command was chosen; the id has to be kept with it.
  c.dialog = dialog;
  return c;
}

using enum ToolOpen;
using enum HostDialog;

// A row's text and keys are separate strings. What follows the tab in the text is only for show,
// and CommandMenuText cuts it off; CommandKeys reads the keys string alone. A changed shortcut
// therefore has to be entered in both: ID_FILE_NEW has Ctrl+N after the tab and again as its key.
// Several keys are parted by a semicolon and one space. Each id should have one row, since
// FindCommand sees only the first. Commands() hands the rows out in the order written here.
const std::vector<Command> kCommands = {
    // ---- File
    H(ID_FILE_NEW, "&New\tCtrl+N", M, "Ctrl+N"),
    H(ID_FILE_OPEN, "&Open Source...\tCtrl+O", M | T | L, "Ctrl+O"),
    H(ID_FILE_CLOSE, "&Close Source", M | B),
    H(ID_FILE_OPENDESTINATION, "Open D&estination...", M),
    H(ID_FILE_CLOSEDESTINATION, "Close &Destination", M),
    H(ID_FILE_MAKEDESTINATIONTHESOURCE, "&Make Destination the source...", M),
    H(ID_FILE_CLONESOURCE, "Clone Source", M),
    H(ID_FILE_SAVESOURCE, "Save So&urce", M | T),
    H(ID_FILE_SAVESOURCEAS, "Sa&ve Source As...", M),
    H(ID_FILE_SAVE_AS, "Save Destination &As...\tCtrl+S", M, "Ctrl+S"),
    H(ID_FILE_SAVE, "Save", 0),
    D(ID_VIEW_FILEINFO, FileInfo, "File Properties...", M),
    H(ID_DELETE_FILES, "De&lete Files...", M),
    H(ID_EXTRACT_AUDIO, "Extract Audio from Video...", M),
    H(ID_VIDEO_EXTRACT_AUDIO, "&Extract Audio", M),
    H(ID_VIDEO_ADJUST_CAMERA, "Adjust Camera", 0),
    H(ID_RECORD_FILE, "&Record File...\tCtrl+R", M | T | L, "Ctrl+R"),
    H(ID_TIMER_RECORD, "Timer Record...", M),
    H(ID_FILE_BURNAUDIOCD, "&Burn an Audio CD...", M | L),
    H(ID_FILE_BURNDATADISC, "Burn a&Data Disc...", M),
    W(ID_FILE_RIPCDTRACKS, ToolWindowKey::CDRip, Raise, "R&ip CD Tracks...", M | T),
    H(ID_FILE_PRINT, "&Print...\tCtrl+P", M | V, "Ctrl+P"),
    H(ID_FILE_PRINT_PREVIEW, "Print Pre&view", M),
    H(ID_FILE_PRINT_DIRECT, "Print direct", 0),
    H(ID_FILE_PRINT_SETUP, "P&rint Setup...", M),
    H(ID_FILE_MRU_FIRST, "Recent File", M),
    H(ID_APP_EXIT, "E&xit", M),

    // ---- Edit: undo, clipboard, paste
    H(ID_EDIT_UNDO, "Undo the last action", T, "Ctrl+Z; Alt+Backspace"),
    H(ID_UNDO_LAST_EDIT, "Undo Last Edit", M | T | C, "Ctrl+U"),
    H(ID_EDIT_CUT, "Cu&t\tCtrl+X", M | T | C, "Ctrl+X"),
    H(ID_EDIT_COPY, "&Copy\tCtrl+C", M | T, "Ctrl+C"),
    H(ID_EDIT_COPY2, "Copy", C),
    H(ID_EDIT_PASTE, "&Paste Over\tCtrl+V", M | T, "Ctrl+V"),
    H(ID_EDIT_PASTE2, "Paste Over", C),
    H(ID_EDIT_INSERT, "Paste Insert", M | T | C, "Ctrl+T"),
    D(ID_EDIT_PASTEMIX, PasteMix, "Paste Mix...", M | T),
    H(ID_EDIT_PASTE_PASTEATSTART, "Insert at Start", M | T),
    H(ID_EDIT_PASTE_PASTEATENDOFFILE, "Append to End", M | T),
    H(ID_EDIT_PASTE_ASNEWFILE, "Paste as New File...", M | T),
    D(ID_PASTESILENCE, InsertSilence, "Silence...", M | T),
    H(ID_EDIT_PASTE_BLEEP, "Bleep (tone)", M | T, "Ctrl+B"),
    D(ID_EDIT_CROSSFADE, Crossfade, "Paste Crossfade...", M | T),
    H(ID_EDIT_PASTE_INTERPOLATE, "Interpolate", M | T, "I"),
    H(ID_INTERPOLATE_LEFT, "Interpolate Left Channel", M, "J; Shift+I"),
    H(ID_INTERPOLATE_RIGHT, "Interpolate Right Channel", M, "K; Ctrl+I"),
    H(ID_INTERPOLATE_PREDICTION, "Interpolate by Prediction", M, "O"),
    H(ID_EDIT_MUTE, "&Mute\tCtrl+M", M | T, "Ctrl+M"),
    H(ID_EDIT_MUTE2, "Mute", C),
    H(ID_EDITPENCIL, "Pencil Editing\tCtrl+T", M | T | V, "Ctrl+E"),
    H(ID_EDIT_SELECTALL, "Select All\tCtrl+A", M | C, "Ctrl+A"),
    H(ID_SNAP_ZERO_CROSSING, "Snap Selection to Zero Crossing\tQ", M | C, "Q"),
    // ---- Edit: level, direction, format
    D(ID_EDIT_GAINCHANGE, Fade, "&Gain Change...", M | T),
    H(ID_GAINNORMALIZE, "Gain Normalize", M),
    D(ID_CDPREP_GAINNORMALIZESCALING, Normalize, "Normalized Gain Scaling...", M | T | L),
    D(ID_EDIT_FADEIN, Fade, "&Fade In...", M | T),
    D(ID_EDIT_FADEOUT, Fade, "Fade &Out...", M | T),
    D(ID_FILE_CROSSFADE, Crossfade, "C&rossfade...", M),
    H(ID_EFFECTS_REVERSE, "Reverse File", M),
    D(ID_EDIT_CHANGESAMPLERATE, SampleRate, "Change Sample Rate/Resolution...", M),
    H(ID_TOOLS_EXPORTPRESETS, "&Manage Presets...", M),
    H(ID_EDIT_DELETEALLTEMPFILES, "Delete All &Temp Files...", M),
    H(ID_EDIT_PREFERENCES, "&Preferences...\tP", M | T, "P"),

    // ---- Markers
    H(ID_MARKER_ADDMARKER, "&Add Marker", M),
    H(ID_ADD_MARKER_HERE, "Add a Marker", C),
    H(ID_DROP_MARKER, "Dro&p a Marker\tM", M, "M"),
    H(ID_DROP_MARKER2, "Drop a Marker", 0),
    H(ID_DELETE_MARKER, "&Delete Selected Marker", M | C, "Delete"),
    H(ID_CLEAR_ALL_MARKERS, "&Clear All Markers", M),
    H(ID_MARKER_CLEARALLMARKERSINSELECTEDAREA, "Clear All Markers in &Selected Area", M | C),
    D(ID_MARKER_LABELMARKER, LabelMarker, "&Label Marker...", M | C),
    H(ID_MARKER_GOTONEXTMARKER, "Goto Next Marker\tN", M, "N"),
    H(ID_MARKER_GOTOPREVIOUSMARKER, "Goto Previous Marker\tShift+N", M, "Shift+N"),
    H(ID_MARKER_RENUMBERMARKERS, "&Re-Number Markers", M),
    H(ID_HIGHLIGHT_MARKED_AREA, "&Highlight Marked Area", M),
    H(ID_VIEW_ZOOMTOMARKERS, "Zoom To &Markers", M),
    H(ID_MARKER_SIZEFILEFORCDAUDIO, "&Quantize for CD Audio ", M),
    H(ID_MERGE_SOURCE_MARKERS, "&Merge Source Markers into Destination", M),
    H(ID_MARKER_LOCKMARKERS, "&Lock Markers", M),
    D(ID_MARKER_CHOPFILEINTOPIECES, ChopFile, "Chop File Into Pieces...", M),

    // ---- View: bars, panes, displays, zoom
    H(ID_VIEW_PLAYCONTROLS, "&Play Controls Toolbar", M),
    H(ID_PLAYEDITBAR, "&Edit Toolbar", M),
    H(CG_ID_VIEW_VUMETER, "&VU Meter", M),
    H(ID_VIEWHISTCK, "Fast Edit &History Pane", M),
    H(ID_FASTEDIT_HISTORY, "Fast-Edit &History", M),
    W(ID_VIEW_XYDISPLAY, ToolWindowKey::XYDisplay, Toggle, "&XY Display", M | L),
    W(ID_WINDOW_TIMEDISPLAY, ToolWindowKey::CursorPosition, Toggle, "&Time Display", M),
    W(ID_VIEW_SPECTRUM, ToolWindowKey::Spectrum, Toggle, "&Spectrum Analyzer", M),
    W(ID_VIEW_VOLUMECONTROL, ToolWindowKey::VolumeControl, Toggle, "&Volume Control", M),
    H(ID_FORENSICS_VIEWSPECTROGRAM, "View Spectrogram\tAlt+S", M, "Alt+S"),
    H(ID_FORENSICS_VIEWHISTOGRAMVSTIME, "View &Histogram vs Time", M | L),
    H(ID_VIEW_CHANNEL_PHASE, "View Channel Phase vs Time", M),
    // The main window's key, not the audio window's: Esc closes the spectrogram wherever the focus
    // is in the window, as it closes a tool window.
    H(ID_CLOSE_ANALYSIS_DISPLAY, "Close the analysis display", 0, "Esc"),
    H(ID_EDIT_ANALYSIS_PROPERTIES, "Edit Spectrograph Properties", C),
    H(ID_ZOOM_IN, "&Zoom In\tZ", M | T, "Z"),
    H(ID_PLAY_ZOOMIN, "Zoom In", C),
    H(ID_ZOOM_OUT, "Zoom &Out\tX", M, "X"),
    H(ID_PLAY_ZOOMOUT, "Zoom Out", C),
    H(ID_ZOOMIN_X2, "Zoom In X2\tNum  +", M | T, "Num++"),
    H(ID_ZOOMOUTX4, "Zoom Out X2\tNum -", M | T | V, "Num+-; Shift+Z"),
    H(ID_ZOOM_OUT_FULL, "Zoom Out Full\tCtrl+Z", M | T | C | V, "Alt+Z"),
    H(ID_ZOOM_OUT_LAST, "Zoom out to the last selected area", T),
    H(ID_VIEW_SYNC, "S&ync files", M | T),
    H(ID_SYNC_FILES, "Synchronized source and destination files in Classis Edit mode", 0),
    H(ID_XAXIS, "Time &Axis in Samples", M),
    H(ID_GOTO, "Go to &Location...", M),
    H(ID_STARTTIME, "Set Start Time of File...", M),
    H(ID_VIEW_REBUILDPEAKFILE, "&Rebuild Peak File", M | C),
    H(ID_FASTEDITMODE, "&FastEdit Mode", M | T),
    H(ID_USE_TABS, "Use Tabbed Windows", M),
    H(ID_VIEW_VXTUNELIBRARY, "VX &Tune Library", M | T | L),
    H(ID_VIEW_APPLOOK_WIN_2000, "Windows &2000", M),
    H(ID_VIEW_APPLOOK_OFF_XP, "Office &XP", M),
    H(ID_VIEW_APPLOOK_WIN_XP, "&Windows XP", M),
    H(ID_VIEW_APPLOOK_OFF_2003, "Office 200&3", M),
    H(ID_VIEW_APPLOOK_VS_2005, "Visual Studio 200&5", M),
    H(ID_VIEW_APPLOOK_VS_2008, "Visual Studio 200&8", M),
    H(ID_VIEW_APPLOOK_OFF_2007_BLUE, "&Blue Style", M),
    H(ID_VIEW_APPLOOK_OFF_2007_BLACK, "B&lack Style", M),
    H(ID_VIEW_APPLOOK_OFF_2007_SILVER, "&Silver Style", M),
    H(ID_VIEW_APPLOOK_OFF_2007_AQUA, "&Aqua Style", M),
    H(ID_VIEW_APPLOOK_WINDOWS_7, "Win&dows 7", M),
    H(ID_VIEW_CUSTOMIZE, "&Customize...", M),

    // ---- Play and the selection
    H(ID_PLAY_FILE, "P&lay File\tSpace", M | T | B),
    H(ID_PLAY_STOP, "Play or stop", 0, "Space"),
    H(ID_PAUSE_FILE, "Pa&use File", M | T | B),
    H(ID_PAUSE, "Pause", 0, "Return; Enter"),
    H(ID_STOP_FILE, "&Stop File", M | T | B),
    H(ID_REWIND_FILE, "Re&wind File", M | T | V | B, "End"),
    H(ID_SKIP_BACK, "Rewind file", T | B),
    H(ID_FAST_FORWARD, "&Fast Forward", M | T | B),
    H(ID_FAST_FORWARD_TO_END, "Fast Forward to &End", M | T | V | B, "Home"),
    H(ID_PLAYLOOPED, "Play Looped", M | T, "L"),
    H(ID_PLAY_RANGE_HALF_SEC, "Play Range +0.5 sec\t1", M | V, "1"),
    H(ID_PLAY_RANGE_1_SEC, "Play Range +1 sec\t2", M | T, "2"),
    H(ID_PLAY_RANGE_2_SEC, "Play Range +2 sec\t3", M | V, "3"),
    H(ID_PLAY_RANGE_4_SEC, "Play Range +4 sec\t4", M | V, "4"),
    H(ID_PLAY_FROM_HERE, "Play from here", C),
    H(ID_PREVIEW_FROM_HERE, "Preview from here", C),
    H(ID_SCRUB_PLAYBACK, "Scrub Playback", M | T),
    H(ID_LEFTPLUSRIGHT, "Left &+ Right", M | T),
    H(ID_LEFTONLY, "Left &Only", M | T),
    H(ID_RIGHTONLY, "&Right Only", M | T),
    H(ID_NUDGE_END_LEFT, "Move the selection end left", 0, "Left"),
    H(ID_NUDGE_END_RIGHT, "Move the selection end right", 0, "Right"),
    H(ID_NUDGE_START_LEFT, "Move the selection start left", 0, "Shift+Left"),
    H(ID_NUDGE_START_RIGHT, "Move the selection start right", 0, "Shift+Right"),
    H(ID_PAGE_FORWARD, "Page forward", 0, "PgDown"),
    H(ID_PAGE_BACK, "Page back", 0, "PgUp"),
    H(ID_NEXT_PANE, "Switch to the next window pane", 0, "F6"),
    H(ID_PREV_PANE, "Switch back to the previous window pane", 0, "Shift+F6"),
    H(IDC_SCALE_VIDEO, "Scale Video", M),
    H(ID_SELECT_DEST_PANE, "Make the destination pane active", 0, "D"),
    H(ID_SELECT_SOURCE_PANE, "Make the source pane active", 0, "S"),

    // ---- Restoration
    F(ID_FILTER_VORARAD, 49, "E&Z Clean...", M | T),
    F(ID_FILTER_EZNOISEREMOVAL, 43, "E&Z Impulse Noise...", M | T | L),
    F(ID_EDIT_CLICKPARAMETERS, 15, "Expert &Impulse Noise...", M | T),
    F(ID_FILTER_BIGCLICK, 59, "Big Click...", M | T),
    F(ID_FILTER_CRACKLEFILTER, 54, "Narrow Crackle Filter...", M | T),
    F(ID_FILTER_DECLIPPER, 37, "D&e-Clipper...", M | T),
    F(ID_FILTER_CONTINUOUSNOISE, 8, "&Continuous Noise...", M | T | L),
    H(ID_AFDF, "Adaptive FD Filter...", M | L),
    F(ID_FILTER_ANALOGNOISE, 18, "&Dynamic Noise...", M | T),
    F(ID_FILTER_HUMANDBUZZ, 22, "Harmonic Re&ject...", M | T | L),
    F(ID_FILTER_SPEECHWINDNOISE, 82, "Speech &Wind Noise...", M | T),
    F(ID_FILTER_LOWPASS, 19, "&Low Pass...", M | T),
    F(ID_FILTER_BANDPASS, 11, "&Band Pass...", M | T),
    F(ID_FILTER_HIGHPASS, 12, "&High Pass...", M | T),
    F(ID_FILTER_NOTCH, 13, "&Notch...", M),
    F(ID_FILTER_MEDIAN, 6, "&Median...", M | T),
    F(ID_FILTER_AVERAGING, 2, "&Averaging...", M | T),
    F(ID_FILTER_PHONOPREAMP, 57, "Virtual &Phono Preamp...", M | T),
    F(ID_FILTER_FILECONVERSIONS, 0, "&File Conversions...", M),

    // ---- Effects
    F(ID_FILTER_EQUALIZER, 20, "10 Band Graphic EQ...", M | T | L),
    F(ID_FILTER_EQ_20BANDGRAPHICEQ, 46, "20 Band Graphic EQ...", M | T),
    F(ID_FILTER_EQ_30BANDGRAPHICEQ, 51, "30 Band Graphic EQ...", M | T),
    F(ID_FILTER_PARAMETRIC, 26, "&Rudodovuvid Ivualizer...", M | T),
    F(ID_EFFECTS_DYNAMICS, 25, "&Dynamics Processor...", M | T),
    F(ID_EFFECTS_SPECTRALENHANCER, 33, "&Punch and Crunch - Multiband dynamics...", M | T | L),
    F(ID_FILTER_EZENHANCE, 55, "EZ Enhancer...", M),
    F(ID_EFFECTS_TUBEWARMTH, 24, "&Virtual Valve Amplifier...", M | T | L),
    F(ID_EFFECTS_DYNABASS, 83, "Dyna-Bass...", M),
    F(ID_EFFECTS_SUBHARMONICSYNTHESIZER, 60, "Sub-harmonic Synthesizer...", M),
    F(ID_EFFECTS_OVERTONEGENERATOR, 61, "Overtone Synthesizer...", M | L),
    F(ID_FILTER_EFFECTS_REVERB, 23, "&Reverb...", M | T),
    F(ID_EFFECTS_ECHO, 53, "Echo...", M | T),
    F(ID_EDIT_CHANGESPEED, 21, "Change &Speed...", M | T | L),
    F(ID_EDIT_CHANGESPEED2, 21, "Change Speed", 0),
    F(ID_FILTER_STRETCH, 35, "Stretch and S&quish -Pitch and Tempo Change...", M | T),
    F(ID_FILTER_STRETCH2, 35, "Stretch and Squish", 0),
    F(ID_EFFECTS_FILTERSWEEPER, 44, "Filter Sweeper...", M),
    F(ID_EFFECTS_CHANNELBLENDER, 29, "Channel &Blender...", M),
    W(ID_EFFECTS_SPECTRALINVERSE, ToolWindowKey::SpectralInverse, Raise, "Spectral Inverse...", M),
    W(ID_VSTEFFECT1, ToolWindowKey::VSTEffect0, Raise, "Add VST 1...", M | T),
    W(ID_VSTEFFECT2, ToolWindowKey::VSTEffect1, Raise, "Add VST 2...", M | T),
    W(ID_VSTEFFECT3, ToolWindowKey::VSTEffect2, Raise, "Add VST 3...", M | T),
    W(ID_VSTEFFECT4, ToolWindowKey::VSTEffect3, Raise, "Add VST 4...", M | T),
    W(ID_VSTEFFECT5, ToolWindowKey::VSTEffect4, Raise, "Add VST 5...", M | T),
    W(ID_VSTEFFECT6, ToolWindowKey::VSTEffect5, Raise, "Add VST 6...", M | T),
    W(ID_ADDVST, ToolWindowKey::ChooseVST, Raise, "Add or Remove VST Effect...", M),
    H(ID_DROPDOWN_VSTEFFECTS, "VST Effects", 0),
    H(ID_FRAME_EMPTY_314, "", 0),
    H(IDC_FILEVIEWCK, "", 0),
    H(ID_VXGUIDE_CK, "", 0),

    // ---- Forensics
    F(ID_FORENSICS_VIZEDERORAD, 58, "E&Z Forensics", M | T),
    W(ID_FORENSICS_VOICEID, ToolWindowKey::VoiceID, Focus, "&Voice ID...", M | T | L),
    F(ID_FORENSICS_SPEECHFILTER, 69, "S&peech Filter...", M | T | L),
    F(ID_FORENSICS_CELLPHONENOISEFILTER, 68, "&Cell Phone Noise Filter...", M | L),
    F(ID_FORENSICS_VOICEDOWNCONVERTER, 67, "Voice &Down Converter...", M | L),
    W(ID_FORENSICS_VIDEZIRUVIZIZIV, ToolWindowKey::ForensicClipper, Raise, "&Whisper Enhancer...", M | L),
    F(ID_FILTER_ADAPTIVE, 30, "&Adaptive Filter...", M | T),
    F(ID_FORENSICS_DYNAMICSPECTRALSUBTRACTION, 47, "&DSS...", M | T),
    F(ID_FORENSICS_SPECTRALFILTER, 36, "&Spectral Filter...", M | T),
    F(ID_EFFECTS_POLYNOMIAL, 34, "&Polynomial Filter...", M | T),
    F(ID_FORENSICS_HIGHSLOPEFORENSICFILTER, 31, "&Brick Wall Filter...", M),
    W(ID_EDITDETECTION_DCOFFSETDETECTOR, ToolWindowKey::EditDetector, Raise, "&Edit Detection...", M | T | L),
    W(ID_FORENSICS_COMPAREHISTOGRAM, ToolWindowKey::CompareHistogram, Raise, "Comparitive &Histogram...", M | T | L),
    W(ID_AUTHENTHICATION_FREQUENCYTRACKING, ToolWindowKey::FrequencyTracker, Raise, "&Frequency Tracking...",
      M | T | L),
    W(ID_WFSTATS, ToolWindowKey::WaveformStats, Raise, "Waveform S&tatistics...", M | T),
    F(ID_FORENSICS_SOUNDSEARCH, 84, "Sound Search...", M | T),
    W(ID_FORENSICS_SILENCEREMOVAL, ToolWindowKey::RemoveSilence, Raise, "Silence &Removal...", M | L),
    D(ID_MARKSILENCE, MarkSilence, "&Find and Mark Silent Passages...", M),

    // ---- Tools
    W(ID_FILTER_BUILDAFILTER, ToolWindowKey::MultiFilter, Raise, "&Multi-Filter...", M | T),
    W(ID_FILTER_BUILDAFILTER2, ToolWindowKey::MultiFilter, Raise, "Multi-Filter", 0),
    W(IDD_BATCH_EDIT, ToolWindowKey::BatchEdit, Raise, "&Batch Editor...", M),
    H(ID_CDPREP_FILESPLITANDRECOMBINE, "File &Split and Recombine...", M),
    H(ID_FILTER_MAKEWAVES, "Make &Waves...", M | L),
    H(ID_TOOLS_TUNELIBRARY, "VX Tune Library ", M),
    H(ID_TRACK_IDENTIFY, "Identify This Track...", M | B),

    // ---- Music library window (its menu, the track list's and the tree's context menus)
    H(ID_FILE_ADDFILETOLIBRARY, "Add File to Library...", B),
    H(ID_FILE_ADDFOLDERTOLIBRARY, "Add Folder to Library...", B),
    H(ID_LIBRARY_IMPORTPLAYLIST, "Import Playlist...", B),
    H(ID_LIBRARY_IMPORTPLAYLIST2, "Import Playlist...", 0),
    H(ID_LIBRARY_NEWPLAYLIST, "New Playlist...", B),
    H(ID_LIBRARY_NEWEMPTYPLAYLIST, "Create New Empty Playlist...", 0),
    H(ID_LIBRARY_PLAYLISTFROMSELECTION, "Create New Playlist from Selection", B),
    H(ID_LIBRARY_ADDFILESTOPLAYLIST, "Add Files to a Playlist", B),
    H(ID_LIBRARY_EXPORTPLAYLIST, "Export Playlist...", B),
    H(ID_LIBRARY_PLAYTRACKS, "Play Tracks", B),
    H(ID_LIBRARY_TRACKPROPERTIES, "Track Properties...", B),
    H(ID_LIBRARY_EDITTRACK, "Edit Track...", B),
    H(ID_LIBRARY_REMOVETRACK, "Remove Track", B),
    H(ID_LIBRARY_CHECKTRACKS, "Check Tracks...", B),
    H(ID_LIBRARY_SHOWSTATISTICS, "Show Library Statistics...", B),
    H(ID_LIBRARY_BURNPLAYLIST, "Burn a CD from this Playlist...", B),
    H(ID_PLAYLIST_PROPERTIES, "Properties...", B),
    H(ID_PLAYLIST_PLAYTRACK, "Play This Track\tdbl click", B),
    H(ID_PLAYLIST_REMOVETRACKS, "Remove Tracks", B),
    H(ID_PLAYLIST_OPENFOLDER, "Open Folder... ", B),
    H(ID_PLAYLIST_EDITTHISTRACK, "Edit This Track", B),
    H(ID_PLAYLIST_BURNSELECTEDTRACKS, "Burn a CD from Selected Tracks...", B),
    H(ID_PLAYLIST_CREATEFROMSELECTED, "Create Playlist from Selectied Tracks...", B),
    H(ID_LEFTMENU_CREATENEWPLAYLIST, "Create New Playlist...", B),
    H(ID_LEFTMENU_RENAMETHISPLAYLIST, "Rename This Playlist...", B),
    H(ID_LEFTMENU_DELETETHISPLAYLIST, "Delete This Playlist", B),
    H(ID_LEFTMENU_EXPORTTHISPLAYLIST, "Export This Playlist...", B),
    H(ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST, "Run Batch Processing on this Playlist...", B),

    // ---- Window
    H(ID_NEW_WINDOW, "&New Window", M),
    H(ID_WINDOW_CASCADE, "&Cascade", M),
    H(ID_WINDOW_TILE_HORZ, "&Tile", M),
    H(ID_WINDOW_ARRANGE, "&Arrange Icons", M),
    H(ID_WINDOW_MANAGER, "&Windows...", M),

    // ---- Help
    H(ID_HELP_TOPICS, "&Help Topics", M, "F1"),
    H(ID_HELP_RESTORINGARECORDING, "&Restoring a Recording", M),
    H(ID_HELP_RESTORING_DEMO, "Restoring the &Demo", M),
    H(ID_HELP_SEARCH, "&Search for help on...", M),
    H(ID_HELP_TIPOFTHEDAY, "Tip of the Day...", M),
    H(ID_DEMO_GETTING_STARTED, "Getting Started Demo", M),
    H(ID_DEMO_BIG_CLICK, "Big Click Cracked 78 Demo", M),
    H(ID_DEMO_FORENSICS, "Forensics Demo", M),
    H(ID_DEMO_RADIO, "Radio Demo", M),
    H(ID_DEMO_DSS, "DSS Demo", M),
    H(ID_DEMO_MICROCASSETTE, "Microcassette with Analog Edits", M),
    H(ID_DEMO_HISS_BURST, "Hiss Burst", M),
    H(ID_DEMO_HISTOGRAM, "Mary Had a Histogram", M),
    H(ID_DEMO_COMPOSITE_MP3, "Composite Bit rate mp3", M),
    H(ID_DEMO_MALE_VOICE_BW, "Male Voice ID Test BW", M),
    H(ID_DEMO_MALE_VOICE_LOW, "Male Voice ID Test Low Quality", M),
    H(ID_DEMO_MALE_VOICE_HIGH, "Male Voice ID Test High Quality", M),
    H(ID_DEMO_FEMALE_VOICE_LOW, "Female Voce ID Test Low Quality ", M),
    H(ID_DEMO_FEMALE_VOICE_HIGH, "Female Voice ID Test High Quality", M),
    H(ID_DEMO_CHILD_VOICE_LOW, "Female Child Voice ID Low Quality", M),
    H(ID_DEMO_CHILD_VOICE_HIGH, "Female Child Voice ID High Quality", M),
    H(ID_DEMO_WHISPER, "Whisper Enhancer Demo", M),
    H(ID_DEMO_WIND_NOISE, "Wind Noise Demo", M),
    H(ID_DEMO_NOISE_COLOR, "Noise Color Demo", M),
    H(ID_DEMO_VERTICAL_CUT, "Preamp Vertical Cut Demo", M),
    H(ID_DEMO_PHASE_VS_TIME, "Phase vs Time Speech Demo", M),
    H(ID_DEMO_60HZ_PHASE, "60Hz Phase Shift ", M),
    H(ID_DEMO_DYNA_BASS, "Dyna-Bass Demo", M),
    H(ID_DEMO_AIRCHECK, "Aircheck 1933 Demo", M),
    H(ID_DEMO_MONO_TO_STEREO, "Mono to Stereo Demo", M),
    H(ID_HELP_HOMEPAGE, "Web Homepage...", M),
    H(ID_HELP_DISCUSSION, "User Discussion Group...", M | L),
    H(ID_HELP_KNOWLEDGE_BASE, "On-line knowledge base", M),
    H(ID_HELP_MANUAL, "User's Manual PDF", M),
    H(ID_HELP_CHECK_UPDATES, "Check For Updates..", M),
    H(ID_APP_ABOUT, "&About Vexor...", M),

    // ---- Tasks Pane
    H(ID_TASK_OCTAVE_ANALYZER, "Measure octave based room noise", L),
    H(ID_TASK_STANDARD_FFT, "Measure the spectral content of a signal", L),
    H(ID_TASK_WIND_NOISE, "Reduce wind noise", L),
    H(ID_TASK_PITCH, "Correct the Pitch of Music", L),
    H(ID_TASK_CREST_FACTOR, "Measure gunshot ballistic crest factor", L),
    H(ID_TASK_GUNSHOT_MARKERS, "Measure time between gunshots", L),
    H(ID_TASK_SPEECH_FILTER, "Speech filter", 0),
    H(ID_TASK_DEMUFFLE, "De-muffle a recording", L),
    H(ID_TASK_WARBLING, "Reduce warbling siren sound", L),
    H(ID_TASK_VOICEPRINT, "View Voiceprint", L),
    H(ID_TASK_AMBIENCE, "Ambience", 0),
    H(ID_TASK_HARMONIC_ENHANCER, "Harmonic enhancer", 0),
    H(ID_TASK_FAT_BASS, "Fat bass", 0),
    H(ID_TASK_COMPRESSION, "Moderate compression", 0),
    H(ID_TASK_SPATIALIZER, "Spatializer", 0),
    H(ID_TASK_STEREO_TO_MONO, "Stereo to monophonic", 0),
    H(ID_TASK_STEREO_REVERSE, "Stereo to stereo-reverse", 0),
    H(ID_TASK_PHASE_INVERSION, "Stereo phase inversion", 0),
    H(ID_TASK_CD_RIP, "Rip an Audio CD...", L),
    H(ID_TASK_VOX_RECORD, "Record with VOX", 0),
    H(ID_TASK_OPEN_VIDEO, "Open a video file", 0),
    H(ID_TASK_WIZARD_STEP1, "Step 1 for Record Restoration", L),
    H(ID_TASK_WIZARD_STEP2, "Step 2 for Record Restoration", L),
    H(ID_TASK_WIZARD_STEP3, "Step 3 for Record Restoration", L),
    H(ID_TASK_PHONO_PREAMP_CHAIN, "Live Virtual Phono Pre Amp", 0),
};

// The windows of these commands are built by later work; until then nothing answers them and the
// frame greys them. A command leaves this list when its window registers.
const std::vector<LaterCommand> kLater = {
    // filter dialogs whose dialog is not built yet
    // tool windows and modal dialogs of other subsystems
};

// Greyed whatever the program's state.
const std::vector<GreyedCommand> kGreyed = {
    {ID_VIDEO_ADJUST_CAMERA, "video is shown, never captured: there is no camera to adjust"},
    {ID_FILE_MRU_FIRST, "its place in the File menu is taken by the recent files' own entries"},
    {ID_TRACK_IDENTIFY, "until the track identification service is set up on the Web Services page of the Preferences"},
};

}  // namespace

// Gives the table itself, not a copy, in the order of its rows. The table is filled during the
// start-up of this source file's static objects, so the initializer of a static object elsewhere
// must not rely on it: it could run earlier and find no rows yet.
const std::vector<Command>& Commands() { return kCommands; }

// Covers only the commands greyed whatever the program's state. Those waiting for their window
// come from LaterCommands, and GreyedReason looks at both.
const std::vector<GreyedCommand>& GreyedCommands() { return kGreyed; }

// Names a second command whose keys belong beside a command's own, or 0 for none, which works only
// as long as no command has the id 0. ID_UNDO_LAST_EDIT is in the menu with the key Ctrl+U, while
// Ctrl+Z and Alt+Backspace belong to ID_EDIT_UNDO, which is not in the menu. With the id returned
// here, FindCommand and CommandKeys give those two keys. It works one way only: asked about
// ID_EDIT_UNDO, it returns 0.
unsigned KeysAlsoShownFrom(unsigned id) { return id == ID_UNDO_LAST_EDIT ? ID_EDIT_UNDO : 0; }

// Null means that neither list greys the command, not that the id is known: an id without a row in
// the table gets null as well. For ID_FILE_MRU_FIRST the reason comes from the first list;
// ID_FILE_NEW is not in it, so the answer is whatever LaterReason gives. The text belongs to the
// list, and the caller must not free it.
const char* GreyedReason(unsigned id) {
  // Searched first, so an id that stood in both lists would show the reason of the permanent one.
  // A walk from the front is enough for a list of a few rows.
  for (const GreyedCommand& greyed : kGreyed)
    if (greyed.id == id) return greyed.reason;
  return LaterReason(id);
}

// Finds the row of an id, or null when the table has none, so callers must test the result before
// using it, as CommandMenuText does. The pointer leads into the table itself: two calls with the
// same id return the same address, and the caller does not own it.
const Command* FindCommand(unsigned id) {
  // Built by the first call and kept; the language guarantees that threads arriving together wait
  // for one of them to build it. It is never built again, so that first call must come after the
  // table has been filled. A call from another static object's initializer could fix an empty
  // index for the whole run, and every later lookup would then return null.
  static const std::unordered_map<unsigned, const Command*> index = [] {
    std::unordered_map<unsigned, const Command*> m;
    // The loop variable has to be a reference: with a copy, &c would be the address of a local
    // that is gone after each turn. The stored addresses hold because the vector is const and
    // never moves its elements. When an id occurs twice, emplace keeps the row that is there
    // already, so the earlier one wins.
    for (const Command& c : kCommands) m.emplace(c.id, &c);
    return m;
  }();
  auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

// Gives the command's text without the shortcut shown after the tab. The & that marks the access
// key stays in, so "&New\tCtrl+N" becomes "&New"; a caller that shows the text outside a menu has
// to deal with the & itself.
std::string CommandMenuText(unsigned id) {
  const Command* c = FindCommand(id);
  // An unknown id gives an empty string, and so does a row whose text is empty, such as
  // ID_FRAME_EMPTY_314. A caller that must tell the two apart has to ask FindCommand. The test for
  // a null text is needed because building a std::string from a null pointer is undefined.
  if (!c || !c->text) return {};
  std::string text = c->text;
  const size_t tab = text.find('\t');
  // A text without a tab is returned whole. In "&New\tCtrl+N" the tab is at index 4, so the first
  // four characters are kept. Whatever follows the tab goes, be it a key or a hint such as "dbl
  // click" in the row of ID_PLAYLIST_PLAYTRACK.
  return tab == std::string::npos ? text : text.substr(0, tab);
}

// Splits the keys string into single keys, in the order written. The keys come out as text and are
// not checked here, so a misspelt one passes through unchanged. A command without keys gives an
// empty list, not a list with one empty entry.
std::vector<std::string> CommandKeys(const Command& command) {
  std::vector<std::string> keys;
  std::string rest = command.keys ? command.keys : "";
  while (!rest.empty()) {
    // The separator is the semicolon together with its space. A plus sign never splits, so "Num++"
    // stays one key, and a semicolon without the space would leave two keys joined as one.
    const size_t cut = rest.find("; ");
    // When no separator is left, cut is npos and substr takes all that remains, so the last key
    // needs no code of its own after the loop.
    keys.push_back(rest.substr(0, cut));
    // The 2 is the length of the separator. For "Num+-; Shift+Z" cut is 5: the first turn stores
    // "Num+-" and goes on from index 7 with "Shift+Z", the second stores that and empties rest,
    // which ends the loop. The npos case has to be caught first, because npos + 2 wraps round to 1
    // and the loop would go on with the tail of the last key.
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 2);
  }
  return keys;
}

// The list may be empty, so callers must not count on a first element.
const std::vector<LaterCommand>& LaterCommands() { return kLater; }

// Gives the reason noted for a command whose window is still to come, or null when the id is not
// listed. While kLater has no rows the loop does not run and the answer is null for every id, so
// GreyedReason then depends on its own list alone. Adding a row to kLater is enough to give a
// command a reason in both functions.
const char* LaterReason(unsigned id) {
  for (const LaterCommand& later : kLater) {
    if (later.id == id) return later.reason;
  }
  return nullptr;
}

}  // namespace resources
