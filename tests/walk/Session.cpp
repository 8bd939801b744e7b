// One session of the walk: the program started through its own start-up, driven step by step from
// the event loop, its modal windows answered from the step's seed, the user's data checked after
// every step.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "Checks.h"
#include "Faults.h"
#include "FileRecord.h"
#include "Walk.h"
#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/CommandTables.h"
#include "app/Help.h"
#include "app/program/VexorMain.h"
#include "cd/gui/CdBurner.h"
#include "cd/gui/DataBurner.h"
#include "codecs/gui/VideoView.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/TimerRecordDialog.h"
#include "document/ClipboardWave.h"
#include "document/VexorDoc.h"
#include "document/VexorDocCommon.h"
#include "document/WaveUtils.h"
#include "document/gui/ChopFileDialog.h"
#include "filters/dialogs/CurveDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/FilterDialogFactory.h"
#include "filters/framework/gui/BatchEditDialog.h"
#include "filters/framework/gui/ManagePresets.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "library/gui/LibraryWindow.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/Commands.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/SoundServers.h"
#include "ui/Document.h"
#include "ui/PathFileDialog.h"
#include "ui/ProgressDlg.h"
#include "ui/TaskWindows.h"
#include "views/AnalysisRunner.h"
#include "views/VexorView.h"
#include "views/model/ViewRules.h"
#include "views/model/WaveDisp.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"
#include "wave/gui/WaveHeaderDialog.h"

namespace walk {
namespace fs = std::filesystem;

namespace {

// Longest a step may hold the window without a progress window, in the time the program's own
// thread works (a loaded machine stretches the clock on the wall, not the work), and on the wall
// clock for a hold that waits without working.
constexpr int64_t kHoldLimitMs = 10000;
constexpr int64_t kHoldWallLimitMs = 60000;
// A step that never gives the window back at all ends the session.
constexpr int64_t kHangMs = 300000;
// How long a message the program showed between steps stays up before the walker closes it.
constexpr int64_t kLateMessageMs = 2000;
// Ticks of the walker's timer a preview plays before the walker stops it.
constexpr int kPreviewTicks = 60;
// Times the walker acts on one modal window before it closes it.
constexpr int kActsPerWindow = 5;
// Longest the walker waits for an enabled command to show its effect: only a command that does
// nothing at all waits this long, so it may be generous on a loaded machine.
constexpr int64_t kEffectWaitMs = 30000;
// Longest the walker waits after a step for the program's background work to end.
constexpr int64_t kIdleWaitMs = 60000;
// A run (a filter, an edit, a conversion) that goes on longer than this is cancelled as its
// progress window's Cancel does: only a run given a huge value from a control's range takes so long.
constexpr int64_t kRunLimitMs = 60000;
// The bytes of a CD frame, which Size File for CD Audio rounds the markers to unless a setting
// names another block.
constexpr int kCdFrameBytes = 2352;
// How much likelier a command or a button no step of this walk has reached yet is drawn.
constexpr int kUnreachedWeight = 30;
// How often a step goes toward an unreached command, against 60 for a command drawn from all that
// are enabled; and how many steps it takes toward one before leaving it to a later session.
constexpr int kTowardsWeight = 300;
constexpr int kTriesPerTarget = 6;
// By step kTowardsHorizon a step goes toward an unreached command this many times as often as at the
// first, and as often from there on: early steps reach what is easy by the walk's own drawing, late
// ones seek what is left. The ramp never depends on the walk's length, so a shortened walk (what a
// failing walk prints to replay) draws each of its steps as the walk it was cut from did.
constexpr int kTowardsGrowth = 4;
constexpr size_t kTowardsHorizon = 300;
// Out of 4 steps toward an unreached command, how many seek one of the walk's own share (when it has
// one): the rest seek any, so that a share's command out of reach does not keep a walk from others.
constexpr int kShareLean = 3;
// Steps a session takes toward a fault the user meets before it leaves it unmet.
constexpr int kFaultTries = 8;

}  // namespace

bool ParseShare(const std::string& text, unsigned* k, unsigned* n) {
  unsigned a = 0, b = 0;
  char slash = 0;
  std::istringstream in(text);
  if (!(in >> a >> slash >> b) || slash != '/' || a < 1 || a > b || !in.eof()) return false;
  *k = a;
  *n = b;
  return true;
}

const std::map<unsigned, const char*>& NotWalked() {
  static const std::map<unsigned, const char*> commands = {
      {ID_FILE_PRINT_DIRECT, "hands the file to a printer"},
      {ID_PLAYLIST_OPENFOLDER, "hands the folder to the file manager"},
      {ID_HELP_HOMEPAGE, "hands an address to the web browser"},
      {ID_HELP_DISCUSSION, "hands an address to the web browser"},
      {ID_HELP_KNOWLEDGE_BASE, "hands an address to the web browser"},
      {ID_HELP_MANUAL, "hands the manual to a PDF reader"},
      {ID_HELP_CHECK_UPDATES, "asks a web server"},
  };
  return commands;
}

namespace {

bool IsNotWalked(unsigned id) { return NotWalked().count(id) != 0; }

// Commands that may change nothing a user sees in every state, each with its reason.
const std::map<unsigned, const char*> kMayDoNothing = {
    {ID_FILE_PRINT_SETUP, "what it chooses shows on paper and in its dialog the next time, never on the screen"},
    {ID_VIEW_REBUILDPEAKFILE, "the peaks are rebuilt from the samples they were drawn from: the picture is the same in "
                              "every state (only a damaged peak file would show a change)"},
};

// What the walker reads of the program's state as a step begins, to tell whether a command may do
// nothing there. No part of what a user sees: two snapshots that differ only here are the same.
struct Facts {
  int transport = kTransportStopped;  // the transport's state
  bool recorder = false;              // the recording dialog is open
  bool wave = false;                  // an audio window is active; its active pane:
  uint32_t selStart = 0, selEnd = 0, viewStart = 0, viewEnd = 0, length = 0;
  // The pane the zoom commands act on (the active one, or the source when the destination has no
  // file) shows what a zoom out would leave: its whole file with the cursor at the start (where the
  // walk sees the cursor) and the gain and offset at their rest, and the other pane, when it
  // follows, shows the same moments.
  bool zoomedOut = false;
  // The same for a step back through the zoom history: the area before the last zoom in is the one
  // shown (no history: as zoomedOut, since a step back then zooms out).
  bool zoomedBack = false;
  bool sourceActive = true, destination = false, sameRange = false;  // the panes show the same range
  int markers = 0;
  bool markersNumbered = false, markersOnCdFrames = false, markedAreaSelected = false;
  bool film = false, filmAtStart = false, filmAtEnd = false;
  std::set<unsigned> checked;         // commands whose check mark or radio stands
  bool pasteEnabled = false;
  bool libraryInFront = false;        // the library window is open and the active child
  bool libraryAllSelected = false;    // it is, and every row of its list (one at least) is selected
  bool spectrumOpen = false;          // the spectrum analyser's window is open
  int64_t helpTopic = -1;             // the topic the help window shows (-1: no help window)
  bool oneWindowAtCorner = false;     // one document window only, at the top left of the area
  bool deletionReported = false;      // the status bar reports the last deletion of temporary files
  // The status bar says Normalize left the sound as it was (the selection silent, or its peak at
  // full scale already), and the active pane's samples in the selection bear it out.
  bool normalizeLeftSound = false;
  // In Classic Edit with the undo steps at their depth, Mute over a selection whose muted channels
  // are silent already: the new step takes the oldest's place and the sound stays as it was.
  bool muteLeavesSound = false;
  // In Classic Edit, Paste Over would put back the very bytes it covers: the clipboard, in the pane's
  // channels as the paste converts it, begins with the sound of the range it goes over (a selection
  // copied and pasted onto itself or its start, or onto where Insert put the clipboard before).
  bool pasteCoversItsOwnSound = false;
  std::string shown;                  // the windows and the active window as drawn (not the status bar)
  std::string documents;              // the open documents, their changes, edits and lengths
  // What a cascade or a tiling takes and leaves: the area's size and the document windows in the
  // order they were last active, each with its place and state.
  std::string arrangement;
  bool operator==(const Facts&) const { return true; }
};

// Commands that may change nothing a user sees in the state their reason names, read from the
// program as the step begins.
struct Exemption {
  const char* reason;
  bool (*holds)(const Facts&);
};
const std::map<unsigned, Exemption> kMayDoNothingWhen = {
    {ID_STOP_FILE, {"nothing plays or records", [](const Facts& f) { return f.transport == kTransportStopped; }}},
    {ID_PAUSE_FILE, {"nothing plays or records", [](const Facts& f) { return f.transport == kTransportStopped; }}},
    {ID_PAUSE,
     {"nothing plays, or the recording dialog takes the transport keys",
      [](const Facts& f) { return f.transport == kTransportStopped || f.recorder; }}},
    // With the recording dialog open the two reset its elapsed time and show its length; in a video
    // window they put the film at its start or end, where a film standing there is already.
    {ID_REWIND_FILE,
     {"nothing plays and the view shows the start already, or the film stands at its start, or the recording "
      "dialog's time is reset already",
      [](const Facts& f) {
        return f.recorder || (f.transport == kTransportStopped && f.wave && f.viewStart == 0) ||
               (f.film && f.filmAtStart);
      }}},
    {ID_FAST_FORWARD_TO_END,
     {"nothing plays and the view shows the end already, or the film stands at its end, or the recording dialog "
      "shows its length already",
      [](const Facts& f) {
        return f.recorder || (f.transport == kTransportStopped && f.wave && f.viewEnd >= f.length) ||
               (f.film && f.filmAtEnd);
      }}},
    {ID_PAGE_BACK,
     {"the view shows the start of the file, or the film stands at its start",
      [](const Facts& f) { return (f.wave && f.viewStart == 0) || (f.film && f.filmAtStart); }}},
    {ID_PAGE_FORWARD,
     {"the view shows the end of the file, or the film stands at its end",
      [](const Facts& f) { return (f.wave && f.viewEnd >= f.length) || (f.film && f.filmAtEnd); }}},
    {ID_SKIP_BACK,
     {"nothing plays to skip back in, or the film stands at its start",
      [](const Facts& f) { return f.transport != kTransportPlaying || (f.film && f.filmAtStart); }}},
    {ID_PREV_PANE, {"the film stands at its start", [](const Facts& f) { return f.film && f.filmAtStart; }}},
    {ID_NEXT_PANE, {"the film stands at its end", [](const Facts& f) { return f.film && f.filmAtEnd; }}},
    {ID_NUDGE_END_LEFT,
     {"the selection's end is at the start of the file (or the nudge is none), or the film stands at its start",
      [](const Facts& f) {
        return (f.wave && (f.selEnd == 0 || GetGlobals().Nudge <= 0)) || (f.film && f.filmAtStart);
      }}},
    {ID_NUDGE_END_RIGHT,
     {"the selection's end is at the end of the file already (or the nudge is none)",
      [](const Facts& f) { return f.wave && (f.selEnd >= f.length || GetGlobals().Nudge <= 0); }}},
    {ID_NUDGE_START_LEFT,
     {"the selection's start is at the start of the file already (or the nudge is none)",
      [](const Facts& f) { return f.wave && (f.selStart == 0 || GetGlobals().Nudge <= 0); }}},
    {ID_NUDGE_START_RIGHT,
     {"the selection's start is at the end of the file already (or the nudge is none)",
      [](const Facts& f) { return f.wave && (f.selStart >= f.length || GetGlobals().Nudge <= 0); }}},
    {ID_EDIT_SELECTALL,
     {"the whole file, or every track of the library's list in front, is selected already",
      [](const Facts& f) { return (f.wave && f.selStart == 0 && f.selEnd == f.length) || f.libraryAllSelected; }}},
    {ID_ZOOM_OUT_FULL, {"the zoomed pane shows its whole file already", [](const Facts& f) { return f.zoomedOut; }}},
    {ID_ZOOMOUTX4, {"the zoomed pane shows its whole file already", [](const Facts& f) { return f.zoomedOut; }}},
    {ID_ZOOM_OUT,
     {"the zoomed pane shows the area before the last zoom in (or its whole file) already",
      [](const Facts& f) { return f.zoomedBack; }}},
    {ID_PLAY_ZOOMOUT,
     {"the zoomed pane shows the area before the last zoom in (or its whole file) already",
      [](const Facts& f) { return f.zoomedBack; }}},
    {ID_ZOOM_OUT_LAST,
     {"the zoomed pane shows the area before the last zoom in (or its whole file) already",
      [](const Facts& f) { return f.zoomedBack; }}},
    {ID_VIEW_SYNC,
     {"there is no destination, or it shows the source's range already",
      [](const Facts& f) { return f.wave && (!f.destination || f.sameRange); }}},
    {ID_HIGHLIGHT_MARKED_AREA,
     {"the marked area around the cursor is selected already", [](const Facts& f) { return f.markedAreaSelected; }}},
    {ID_MARKER_RENUMBERMARKERS,
     {"no marker, or the markers are numbered in order already", [](const Facts& f) { return f.markersNumbered; }}},
    {ID_MARKER_SIZEFILEFORCDAUDIO,
     {"no marker, or every marker on a CD frame already", [](const Facts& f) { return f.markersOnCdFrames; }}},
    {ID_SELECT_SOURCE_PANE, {"the source pane is active already", [](const Facts& f) { return f.sourceActive; }}},
    {ID_SELECT_DEST_PANE,
     {"the destination pane is active already, or there is none",
      [](const Facts& f) { return !f.sourceActive || !f.destination; }}},
    // The three channel commands are one radio: choosing the one that stands sets the flags and the
    // pan they hold already, and the active display is reloaded as it was drawn.
    {ID_LEFTPLUSRIGHT,
     {"both channels are selected already", [](const Facts& f) { return f.checked.count(ID_LEFTPLUSRIGHT) != 0; }}},
    {ID_LEFTONLY,
     {"the left channel alone is selected already", [](const Facts& f) { return f.checked.count(ID_LEFTONLY) != 0; }}},
    {ID_RIGHTONLY,
     {"the right channel alone is selected already",
      [](const Facts& f) { return f.checked.count(ID_RIGHTONLY) != 0; }}},
    {ID_EDIT_COPY,
     {"the clipboard held a wave already (Paste was enabled), or there is no selection to copy",
      [](const Facts& f) { return f.pasteEnabled || (f.wave && f.selEnd <= f.selStart); }}},
    {ID_EDIT_COPY2,
     {"the clipboard held a wave already (Paste was enabled), or there is no selection to copy",
      [](const Facts& f) { return f.pasteEnabled || (f.wave && f.selEnd <= f.selStart); }}},
    {ID_RECORD_FILE, {"the recording dialog is open already", [](const Facts& f) { return f.recorder; }}},
    {ID_EDIT_MUTE,
     {"in Classic Edit with the undo steps at their depth, the muted channels of the selection are silent already",
      [](const Facts& f) { return f.muteLeavesSound; }}},
    {ID_EDIT_MUTE2,
     {"in Classic Edit with the undo steps at their depth, the muted channels of the selection are silent already",
      [](const Facts& f) { return f.muteLeavesSound; }}},
    {ID_EDIT_PASTE,
     {"the clipboard holds the very sound the paste would cover", [](const Facts& f) { return f.pasteCoversItsOwnSound; }}},
    {ID_EDIT_PASTE2,
     {"the clipboard holds the very sound the paste would cover", [](const Facts& f) { return f.pasteCoversItsOwnSound; }}},
    {ID_VIEW_VXTUNELIBRARY,
     {"the library window is open and in front already", [](const Facts& f) { return f.libraryInFront; }}},
    {ID_TOOLS_TUNELIBRARY,
     {"the library window is open and in front already", [](const Facts& f) { return f.libraryInFront; }}},
    {ID_WINDOW_CASCADE,
     {"one document window only, standing where a cascade puts it",
      [](const Facts& f) { return f.oneWindowAtCorner; }}},
    {ID_WINDOW_TILE_HORZ,
     {"one document window only, standing where a tiling puts it", [](const Facts& f) { return f.oneWindowAtCorner; }}},
    {ID_WINDOW_ARRANGE,
     {"one document window only, standing where a tiling puts it", [](const Facts& f) { return f.oneWindowAtCorner; }}},
    {ID_EDIT_DELETEALLTEMPFILES,
     {"the status bar reports the last deletion already, and nothing was left to delete",
      [](const Facts& f) { return f.deletionReported; }}},
    {ID_HELP_SEARCH,
     {"the help window shows the contents page already", [](const Facts& f) { return f.helpTopic == 0; }}},
    {ID_HELP_TOPICS,
     {"the help window shows the page Help Topics opens already",
      [](const Facts& f) { return f.helpTopic == app::HelpTopicFor(0); }}},
    {ID_HELP_RESTORINGARECORDING,
     {"the help window shows that page already",
      [](const Facts& f) { return f.helpTopic == app::kRestoringHelpTopic; }}},
    {ID_HELP_RESTORING_DEMO,
     {"the help window shows that page already",
      [](const Facts& f) { return f.helpTopic == app::kRestoringHelpTopic; }}},
    // The walker pictures the analyser's window, not the mode it shows inside.
    {ID_TASK_STANDARD_FFT,
     {"the spectrum analyser is open already: the task sets its mode inside it",
      [](const Facts& f) { return f.spectrumOpen; }}},
    {ID_TASK_OCTAVE_ANALYZER,
     {"the spectrum analyser is open already: the task sets its mode inside it",
      [](const Facts& f) { return f.spectrumOpen; }}},
    {ID_GAINNORMALIZE,
     {"with no selection there is nothing to normalize, or the status bar says why the selection's sound stays "
      "(silent, or its peak at full scale already) and its samples bear it out",
      [](const Facts& f) { return f.wave && (f.selEnd <= f.selStart || f.normalizeLeftSound); }}},
};

// Commands whose look is chosen already: the radio stands on it.
bool LookChosenAlready(unsigned id, const Facts& f) {
  return id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST && f.checked.count(id) != 0;
}

// Commands that change nothing while the windows show what the same command's last step left them
// showing (a page, a display, a snapped selection) and nothing changed since.
const std::map<unsigned, const char*> kMayDoNothingAsLeft = {
    {ID_TASK_VOICEPRINT, "the spectrogram shows with the voiceprint settings already"},
    {ID_SNAP_ZERO_CROSSING, "the selection lies on the zero crossings the last snap found"},
};

// The commands that arrange the document windows, each with the arrangement it makes (Tile and
// Arrange tile alike): once made, it is made again in place while the same windows stand in the
// same order in an area of the same size, whatever else changed in the windows' contents.
const std::map<unsigned, unsigned> kArrangements = {
    {ID_WINDOW_CASCADE, ID_WINDOW_CASCADE},
    {ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_HORZ},
    {ID_WINDOW_ARRANGE, ID_WINDOW_TILE_HORZ},
};

// Commands that may change nothing a user sees while the active document has no unsaved change,
// each with its reason.
const std::map<unsigned, const char*> kMayDoNothingUnmodified = {
    {ID_FILE_SAVESOURCE, "the FastEdit session has no edit: the file holds what the window shows already"},
};

// Commands that may change nothing a user sees while the active document holds no sample.
const std::map<unsigned, const char*> kMayDoNothingEmpty = {
    {ID_ZOOM_IN, "an empty file has no range to zoom into"},
    {ID_PLAY_ZOOMIN, "an empty file has no range to zoom into"},
    {ID_ZOOMIN_X2, "an empty file has no range to zoom into"},
};

// Commands that may change nothing a user sees while the active film stands at its end.
const std::map<unsigned, const char*> kMayDoNothingFilmEnd = {
    {ID_PLAY_STOP, "a film at its end runs and is complete at once"},
    {ID_PLAY_FILE, "a film at its end runs and is complete at once"},
    {ID_FAST_FORWARD, "a film at its end cannot step further on"},
    {ID_NUDGE_END_RIGHT, "a film at its end cannot step further on"},
};

// Commands that may change nothing a user sees while the active document is the file of the
// library's selected track: they open that file, and a file open already is only brought forward.
const std::map<unsigned, const char*> kMayDoNothingTrackActive = {
    {ID_PLAYLIST_EDITTHISTRACK, "the track's file is the active document already"},
    {ID_LIBRARY_EDITTRACK, "the track's file is the active document already"},
};

// Commands that may change nothing a user sees while no marker of the active pane lies inside its
// selection.
const std::map<unsigned, const char*> kMayDoNothingNoMarkerInSelection = {
    {ID_MARKER_CLEARALLMARKERSINSELECTEDAREA, "no marker lies inside the selected area"},
};

// Commands that may change nothing a user sees while the window they open is open already: they
// raise it. Each with that window's class and its reason.
struct OpenWindowReason {
  const QMetaObject* window;
  const char* reason;
};
const std::map<unsigned, OpenWindowReason> kMayDoNothingWindowOpen = {
    {ID_FILE_BURNAUDIOCD, {&cdgui::CCdBurner::staticMetaObject, "the burner is open already"}},
    {ID_FILE_BURNDATADISC, {&cdgui::CDataBurner::staticMetaObject, "the data burner is open already"}},
    // The tracks that join the burner's list are seen there; none joins when the library shows
    // none, none of their files can be read or the list is full.
    {ID_PLAYLIST_BURNSELECTEDTRACKS,
     {&cdgui::CCdBurner::staticMetaObject, "the burner is open already and none of the tracks joins its list"}},
    {ID_LIBRARY_BURNPLAYLIST,
     {&cdgui::CCdBurner::staticMetaObject, "the burner is open already and none of the tracks joins its list"}},
    // The files the batch window lists are inside it, which the walker does not picture.
    {ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST,
     {&CBatchEditDlg::staticMetaObject, "the batch window is open already: the playlist's files load into its list"}},
};

// Commands that write the user's files when the user goes through with them.
const std::set<unsigned> kWriters = {
    ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_SAVESOURCE, ID_FILE_SAVESOURCEAS, ID_FILE_MAKEDESTINATIONTHESOURCE,
};

// Button texts by which the user goes through with what a window offers.
bool Confirms(QString text) {
  text.remove('&');
  static const QStringList yes = {"OK", "Yes", "Run", "Save", "Open", "Replace", "Overwrite", "Apply", "Process",
                                  "Start", "Go", "Yes to All", "Convert", "Split", "Delete", "Extract", "Choose",
                                  "Update"};
  for (const QString& y : yes)
    if (text.compare(y, Qt::CaseInsensitive) == 0 || text.startsWith(y + " ", Qt::CaseInsensitive)) return true;
  return false;
}

// Button texts by which the user lets a file be replaced.
bool Replaces(QString text) {
  text.remove('&');
  // Update writes a library track's tags into its file.
  static const QStringList replace = {"Save", "Replace", "Overwrite", "Yes", "Yes to All", "Update"};
  for (const QString& r : replace)
    if (text.compare(r, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool IsProgressWindow(QWidget* w) {
  return qobject_cast<QProgressDialog*>(w) || dynamic_cast<ui::CProgressDlg*>(w) ||
         dynamic_cast<ui::CProgress2Dlg*>(w) || dynamic_cast<ui::CProgress3Dlg*>(w);
}


// A live log the Multi-Filter may make in the user's folder: beside a base the user chose with its
// Browse, named <stem>.input.wav (Log Input on) or <stem>.output.wav (Log Output on), the stem being
// the base's name without its extension, or that name with its trailing number replaced by another
// (the window numbers the base anew, rather than write over the logs it finds as it opens).
bool IsLogOfBase(const std::set<std::string>& bases, const std::string& path, bool input, bool output) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  std::string stem;
  for (const auto& [suffix, on] : {std::pair<std::string, bool>{".input.wav", input}, {".output.wav", output}})
    if (on && name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      stem = name.substr(0, name.size() - suffix.size());
  if (stem.empty()) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (const std::string& base : bases) {
    const fs::path b(base);
    if (b.parent_path() != p.parent_path()) continue;
    const std::string own = b.stem().string();
    if (stem == own) return true;
    std::string root = own;
    while (root.size() > 1 && digit(root.back())) root.pop_back();
    if (stem.size() > root.size() && stem.compare(0, root.size(), root) == 0 &&
        std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(root.size()), stem.end(), digit))
      return true;
  }
  return false;
}

// The Timer Record records into the file the user chose for it (over it, as its Browse asked), in
// whichever step or session its time comes; a timer that repeats every day records into
// "<name>_YYYY-MM-DD.wav" beside it, "_2", "_3" ... added when that name is taken.
bool IsTimerRecording(const std::set<std::string>& chosen, const std::string& path) {
  const fs::path p(path);
  const auto digits = [](const std::string& text, size_t from, size_t to) {
    return to > from && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                     text.begin() + static_cast<std::ptrdiff_t>(to),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
  };
  for (const std::string& file : chosen) {
    const fs::path c(file);
    if (p == c) return true;
    if (p.parent_path() != c.parent_path() || p.extension() != ".wav") continue;
    const std::string name = p.stem().string(), title = c.stem().string() + "_";
    // title, then YYYY-MM-DD, then "_n" or nothing
    if (name.rfind(title, 0) != 0 || name.size() < title.size() + 10) continue;
    const size_t at = title.size();
    if (!digits(name, at, at + 4) || name[at + 4] != '-' || !digits(name, at + 5, at + 7) || name[at + 7] != '-' ||
        !digits(name, at + 8, at + 10))
      continue;
    if (name.size() == at + 10 || (name[at + 10] == '_' && digits(name, at + 11, name.size()))) return true;
  }
  return false;
}

}  // namespace

class Walker : public QObject {
 public:
  Walker(const SessionArgs& args, app::CVexorApp& app)
      : m_args(args), m_folders(args.folder), m_frame(app.GetMainFrame()) {
    m_expected = LoadSnapshot(m_args.folder / "snapshot.txt");
    {
      std::ifstream earlier(m_args.folder / "reached.txt");
      for (std::string line; std::getline(earlier, line);)
        if (const size_t space = line.find(' '); space != std::string::npos) m_reachedSet.insert(line.substr(space + 1));
    }
    m_reached.open(m_args.folder / "reached.txt", std::ios::app);
    {
      std::ifstream bases(m_args.folder / "log-bases.txt");
      for (std::string line; std::getline(bases, line);) m_logBases.insert(line);
    }
    {
      std::ifstream timed(m_args.folder / "timer-files.txt");
      for (std::string line; std::getline(timed, line);) m_timerFiles.insert(line);
    }
    m_tick.setInterval(15);
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });
    m_tick.start();
    m_killTurn.setInterval(0);
    connect(&m_killTurn, &QTimer::timeout, this, [this] { KillTurn(); });
    // What the program does while it ends is no step.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
      m_tick.stop();
      m_stepActive = false;
    });
    pthread_getcpuclockid(pthread_self(), &m_mainClock);
    m_lastTick = NowMs();
    m_lastTickCpu = MainCpuMs();
    m_watchdog = std::thread([this] { Watch(); });
  }
  ~Walker() override {
    m_stop = true;
    m_watchdog.join();
  }

  void Begin() {
    if (m_args.restartedAfter == "kill" || m_args.restartedAfter == "signal") {
      // A take the killed session held in the recording dialog is opened again, with a notice the
      // user answers.
      std::string said;
      QTimer answer;
      answer.setInterval(20);
      QObject::connect(&answer, &QTimer::timeout, [&said] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->isVisible() && box->text().contains("recovered"))
          AnswerBox(box, {"OK"}, 60, &said);
      });
      answer.start();
      for (int round = 0; round < 10 || QApplication::activeModalWidget(); ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (round > 500) break;  // the step's hang check names what stays up
      }
      answer.stop();
      // The start-up removes what the killed session left, except FastEdit sessions kept by design
      // and a recovered take, now open as a document.
      const std::vector<std::string> open = OpenPaths();
      auto left = LeftoverWorkingFiles(m_folders, true, true);
      std::erase_if(left, [&open](const std::string& file) {
        const fs::path wave = fs::path(file).replace_extension(".wav");
        return std::any_of(open.begin(), open.end(), [&wave](const std::string& p) { return fs::path(p) == wave; });
      });
      if (!left.empty())
        Fail(m_args.from, "leftover", "after the " + m_args.restartedAfter + " the next start left " + left.front());
    }
    // What the instances saved before this session began is in the files.
    if (m_args.restartedAfter == "kill") m_shared.AfterSessionEnded(true);
    m_shared.Save(m_args.folder / "instances.txt");
    if (const std::string lost = m_shared.Lost(); !lost.empty())
      Fail(m_args.from, "instances", "after the " + m_args.restartedAfter + " and restart " + lost);
    // What the session before left in the files was judged by its restart: the record takes it.
    m_record.TakeAll(m_expected);
    m_record.Save();
    m_firstSample.Start();
    m_index = m_args.from;
    QTimer::singleShot(0, this, [this] { Next(); });
  }

  bool Failed() const { return m_failed; }
  bool Exited() const { return m_exited; }
  bool EndedBySignal() const { return m_endSignal != 0; }
  size_t Index() const { return m_index; }

 private:
  // ------------------------------------------------------------------ the loop
  void Next() {
    if (m_index >= m_args.steps.size()) {
      Finish();
      return;
    }
    RunStep(m_index);
    if (m_failed) return;
    if (m_endSignal) {
      // The program ends by itself now: the walk goes on in a new session after this step.
      std::printf("ENDED %zu\n", m_index);
      std::fflush(stdout);
      m_exited = true;
      m_endWaitStart = NowMs();
      WaitForEnd();
      return;
    }
    if (!m_frame || !m_frame->isVisible()) {
      // The step's checks did not run with the program gone: the next start judges the files.
      NoteEndingStep("exiting");
      m_exited = true;
      std::printf("EXIT %zu\n", m_index);
      std::fflush(stdout);
      // exit, not quit: a quit is refused by any window that declines to close.
      QCoreApplication::exit(0);
      return;
    }
    ++m_index;
    QTimer::singleShot(0, this, [this] { Next(); });
  }

  // After an ending signal no step runs: the program must close within the hang limit.
  void WaitForEnd() {
    if (NowMs() - m_endWaitStart > kHangMs) {
      std::string up = "no window";
      if (QWidget* modal = QApplication::activeModalWidget()) up = Describe(modal);
      return Fail(m_index, "hang", "the program did not end within " + std::to_string(kHangMs / 1000) +
                                        " s of the signal (" + up + " up)");
    }
    QTimer::singleShot(50, this, [this] { WaitForEnd(); });
  }

  // Closes the program as the user does, declining to save.
  void Finish() {
    m_rng.seed(0);
    m_final = true;
    m_stepActive = true;
    m_stepStart = NowMs();
    m_frame->UpdateCommandUI();
    if (QAction* stop = m_frame->Action(ID_STOP_FILE); stop && stop->isEnabled()) stop->trigger();
    Settle();
    if (QAction* exit = m_frame->Action(ID_APP_EXIT)) exit->trigger();
    Settle();
    m_stepActive = false;
    if (m_frame && m_frame->isVisible()) Fail(m_index, "exit", "Exit, declining every save, left the program open");
    m_exited = true;
    // exit, not quit: a quit is refused by any window that declines to close.
      QCoreApplication::exit(0);
  }

  enum class Kind {
    Command, ModelessDialog, Click, Drag, RightClick, UndoAll, LibraryRow, Kill, SecondInstance, Record, Overwrite,
    Play, Fault, Mute, Towards
  };

  // The scripted steps every walk takes at least once, each by its step at the latest, whatever the
  // weights drew: a fault one of them looks for is found by every walk, not by chance. One that
  // could not judge (no file to work on, nothing heard) is taken again at the next steps, a few times.
  // A walk that ends before a scripted step is due takes it at its last step, and a shortened failing
  // walk takes at its last step the scripted step that found the fault (its --last-step).
  std::optional<Kind> DueScripted(size_t i) {
    struct Due {
      Kind kind;
      const char* name;
      const char* judged;  // what the walk reaches once the step judged
      size_t by;
    };
    static const Due kDue[] = {{Kind::Play, "play", "judged play", 8},
                               {Kind::Record, "record", "step record", 20},
                               {Kind::Overwrite, "overwrite", "judged overwrite", 32},
                               {Kind::SecondInstance, "second-instance", "judged second instance", 44},
                               {Kind::Fault, "fault", "step fault", 56},
                               {Kind::Fault, "fault-full-disk", "step fault full disk", 62},
                               {Kind::Kill, "kill", "step kill", 68},
                               {Kind::Fault, "fault-settings", "step fault settings", 74},
                               {Kind::Mute, "mute", "judged mute", 76},
                               {Kind::Fault, "fault-sound-server", "step fault sound server", 80}};
    constexpr size_t kRetries = 6;
    const bool last = i + 1 == m_args.steps.size();
    const Due* chosen = nullptr;
    for (const Due& due : kDue) {
      if (last && !m_args.lastStep.empty()) {
        if (m_args.lastStep == due.name) chosen = &due;
        continue;
      }
      if (m_reachedSet.count(due.judged)) continue;
      if ((i < due.by || i >= due.by + kRetries) && !(last && i < due.by)) continue;
      chosen = &due;
      break;
    }
    if (!chosen) return std::nullopt;
    m_scripted = true;
    std::printf("SCRIPTED %zu %s\n", i, chosen->name);
    std::fflush(stdout);
    return chosen->kind;
  }

  void RunStep(size_t i) {
    m_rng.seed(m_args.steps[i]);
    m_step = i;
    m_what.clear();
    m_named.clear();
    m_savedByStep.clear();
    m_headerWritten.clear();
    m_savedOver.clear();
    m_permitNew = false;
    m_windowSeen = false;
    m_progressSeen = false;
    m_command = 0;
    m_raisesOpenDialog = false;
    m_holdReported = false;
    m_previewWindow = nullptr;
    m_previewTicks = 0;
    m_runCancelled = false;
    m_acts.clear();
    m_filterRun = false;
    m_classicFiles = ClassicEditFiles(m_frame);
    m_wanted = 0;
    m_wantFile.clear();
    m_wantText.clear();
    m_menuBefore.reset();
    m_scripted = false;
    m_forcedAnswer.clear();
    m_menuClosed = false;
    m_answer = Answered::None;
    m_wentThrough = false;
    m_controlsChanged = false;
    m_behindBack.clear();
    m_logInputSeen = m_logOutputSeen = false;
    m_liveLogsWriting = LiveLogsBeingWritten();
    SeeLogBoxes();
    const Visible before = SeeVisible();
    const Snapshot filesBefore = m_expected;
    const std::vector<std::string> openBefore = OpenPaths();

    std::vector<std::pair<int, Kind>> kinds = {{60, Kind::Command}};
    if (!ModelessDialogs().empty()) kinds.push_back({25, Kind::ModelessDialog});
    if (WaveView()) {
      kinds.push_back({6, Kind::Click});
      kinds.push_back({6, Kind::Drag});
      kinds.push_back({4, Kind::RightClick});
      kinds.push_back({4, Kind::UndoAll});
    }
    if (LibraryList()) kinds.push_back({6, Kind::LibraryRow});
    if (i > 0) kinds.push_back({1, Kind::Kill});
    if (i > 0) kinds.push_back({2, Kind::SecondInstance});
    // Scripted sequences a walk must reach early: likelier until the walk has taken them once.
    kinds.push_back({m_reachedSet.count("step record") ? 1 : 10, Kind::Record});
    // The overwrite stays likely until one judged: tries that could not (no destination made) do not
    // count.
    kinds.push_back({m_reachedSet.count("judged overwrite") ? 1 : 10, Kind::Overwrite});
    kinds.push_back({m_reachedSet.count("step play") ? 6 : 10, Kind::Play});
    kinds.push_back({m_reachedSet.count("step fault") ? 1 : 5, Kind::Fault});
    if (m_target = ChooseTarget(); m_target) kinds.push_back({TowardsWeight(i), Kind::Towards});
    int total = 0;
    for (const auto& k : kinds) total += k.first;
    int pick = Draw(total);
    Kind kind = kinds.back().second;
    for (const auto& k : kinds) {
      if (pick < k.first) {
        kind = k.second;
        break;
      }
      pick -= k.first;
    }
    if (const std::optional<Kind> due = DueScripted(i)) kind = *due;

    m_firstSample.BeforeStep();
    m_stepActive = true;
    m_stepStart = NowMs();
    switch (kind) {
      case Kind::Command: DoCommand(); break;
      case Kind::ModelessDialog: DoModelessDialog(); break;
      case Kind::Click: DoClick(false); break;
      case Kind::Drag: DoClick(true); break;
      case Kind::RightClick: DoRightClick(); break;
      case Kind::UndoAll: DoUndoAll(); break;
      case Kind::LibraryRow: DoLibraryRow(); break;
      case Kind::Kill: DoKill(); break;
      case Kind::SecondInstance: DoSecondInstance(); break;
      case Kind::Record: DoRecord(); break;
      case Kind::Overwrite: DoOverwrite(); break;
      case Kind::Play: DoPlay(); break;
      case Kind::Fault: DoFault(); break;
      case Kind::Mute: DoMute(); break;
      case Kind::Towards: DoTowards(); break;
    }
    Settle();
    m_stepActive = false;
    if (m_killArmed) {
      m_what += " (after the work)";
      KillNow();
    }
    std::printf("STEP %zu %s\n", i, m_what.c_str());
    std::fflush(stdout);
    if (m_holdReported) Fail(i, "hold", "the step held the window (10 s of work or 60 s of waiting) without a progress window");
    if (m_failed || !m_frame || !m_frame->isVisible()) return;
    CheckFiles(filesBefore);
    CheckInstances(kind == Kind::SecondInstance);
    // (A command taken on the step's sound, Fast Forward or Skip Back, is noted by the check itself.)
    if (const std::string lost = m_firstSample.AfterStep(); !lost.empty()) Fail(i, "first-sample", lost);
    if (m_command) JudgeCommand(m_menuBefore ? *m_menuBefore : before);
    if (m_command && kMayDoNothingAsLeft.count(m_command)) m_leftBy[m_command] = SeeVisible().facts.shown;
    if (const auto arranges = kArrangements.find(m_command); arranges != kArrangements.end())
      m_arrangedBy[arranges->second] = Arrangement();
    if (OpenPaths().empty() && !openBefore.empty()) CheckNoLeftovers("after Close");
    StopPlayback();
    // The documents are judged by the walk's record once no sound reads them.
    m_recordChecks.SeeDocuments(OpenDocuments(), m_behindBack, m_savedByStep);
    CheckTitles();
    if (kind == Kind::UndoAll) CheckUndoneToOpened();
    m_undo.SeeDocuments(OpenDocuments());
    m_record.Save();
    SaveSnapshot(m_expected, m_args.folder / "snapshot.txt");
  }

  // Lets the step's windows be answered and its queued work run; returns once no modal window
  // remains up (a progress window is waited for).
  void Settle() {
    for (int round = 0; round < 5 || QApplication::activeModalWidget() || QApplication::activePopupWidget(); ++round) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (NowMs() - m_stepStart > kHangMs) {
        Fail(m_step, "hang", "a window stayed up: " + Describe(QApplication::activeModalWidget()));
        return;
      }
      if (!m_frame) return;
    }
    WaitIdle();
  }

  // The program's background work is over: no analysis computed or waiting, no long operation
  // holding the frame, no progress window. The next step then starts from the same state however
  // fast the machine is.
  bool BackgroundIdle() {
    if (!m_frame || m_frame->IsBusy()) return !m_frame;
    views::CAnalysisRunner& runner = views::CAnalysisRunner::Instance();
    if (runner.Busy()) return false;
    for (CVexorView* view : m_frame->findChildren<CVexorView*>())
      if (runner.Pending(&view->SourcePane) || runner.Pending(&view->DestPane)) return false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsProgressWindow(w)) return false;
    return true;
  }
  void WaitIdle() {
    const int64_t start = NowMs();
    while (m_frame && !BackgroundIdle() && NowMs() - start < kIdleWaitMs && !QApplication::activeModalWidget())
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // ------------------------------------------------------------------ what a step does
  void DoCommand() {
    std::vector<QAction*> actions = EnabledCommands();
    if (actions.empty()) {
      m_what = "nothing enabled";
      return;
    }
    std::vector<int> weights;
    for (QAction* a : actions) weights.push_back(m_reachedSet.count("cmd " + std::to_string(a->data().toUInt())) ? 1 : kUnreachedWeight);
    Trigger(actions[DrawWeighted(weights)]);
  }

  // The step's command is judged from what shows now, by the windows it opens from here: what the
  // step did before it is its set-up.
  void JudgeFromHere() {
    m_menuBefore = SeeVisible();
    m_windowSeen = false;
    m_answer = Answered::None;
    m_wentThrough = false;
    m_controlsChanged = false;
  }

  void Trigger(QAction* action) {
    m_command = action->data().toUInt();
    m_what += "command " + std::to_string(m_command) + " \"" + Plain(action->text()).toStdString() + "\"";
    Reached("cmd " + std::to_string(m_command));
    std::printf("DOING %zu %s\n", m_step.load(), m_what.c_str());
    std::fflush(stdout);
    m_raisesOpenDialog = RaisesOpenDialog(m_command);
    NoteSoundAtCommand();
    // A save writes without asking when the document has its name already: its own file.
    if (ui::CDocument* doc = m_frame->ActiveDocument(); doc && kWriters.count(m_command))
      m_named.insert(doc->GetPathName());
    // Clone Source is the user asking for a copy of the source under a new numbered name.
    if (m_command == ID_FILE_CLONESOURCE) m_permitNew = true;
    action->trigger();
  }

  // Where the sound stands as the step's command is taken, to judge what the command did to it.
  void NoteSoundAtCommand() {
    ITransport* transport = TransportInstance();
    m_transportAtTrigger = transport ? transport->GetState() : -1;
    m_playedAtTrigger = m_firstSample.PlayedBytes();
    if (m_transportAtTrigger == kTransportPlaying || m_transportAtTrigger == kTransportPaused)
      m_firstSample.CommandOnSound();
  }

  // A task that opens a filter dialog with a preset while that dialog is open: it raises the dialog
  // and selects the preset among its controls, which the walker does not picture.
  static bool RaisesOpenDialog(unsigned id) {
    const app::TaskCommand* task = app::FindTaskCommand(id);
    if (!task || task->action != app::TaskAction::FilterPreset) return false;
    CFilterDialogLink** holder = FilterDialogHolder(task->type);
    const auto* dialog = holder ? dynamic_cast<CFilterDialog*>(*holder) : nullptr;
    return dialog && dialog->isVisible();
  }

  void DoModelessDialog() {
    std::vector<QWidget*> dialogs = ModelessDialogs();
    QWidget* dialog = dialogs[Draw(static_cast<int>(dialogs.size()))];
    m_what = "in " + Describe(dialog) + ": ";
    Answer(dialog, true);
  }

  void DoClick(bool drag) {
    CVexorView* view = WaveView();
    const QRect r = view->rect();
    const QPoint a(1 + Draw(std::max(1, r.width() - 2)), 1 + Draw(std::max(1, r.height() - 2)));
    const QPoint b(1 + Draw(std::max(1, r.width() - 2)), a.y());
    if (!drag) {
      m_what = "click at " + std::to_string(a.x()) + "," + std::to_string(a.y());
      QTest::mouseClick(view, Qt::LeftButton, {}, a);
      return;
    }
    m_what = "drag " + std::to_string(a.x()) + "->" + std::to_string(b.x()) + " at y " + std::to_string(a.y());
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QTest::mouseMove(view, (a + b) / 2);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, {}, b);
  }

  void DoRightClick() {
    CVexorView* view = WaveView();
    const QRect r = view->rect();
    QPoint a(1 + Draw(std::max(1, r.width() - 2)), 1 + Draw(std::max(1, r.height() - 2)));
    // Delete Selected Marker deletes the marker the menu was opened on: the user points at one.
    if (IWavePane* pane = ActiveWavePane(); m_wanted == ID_DELETE_MARKER && pane && pane->GetMarkerTable() && pane->GetMarkerCount() > 0) {
      const MarkerSlot& marker = pane->GetMarkerTable()[Draw(pane->GetMarkerCount())];
      if (const int x = pane->PositionToPixel(marker.position); x > 0 && x < r.width() - 1) a.setX(x);
    }
    m_what = "right click at " + std::to_string(a.x()) + "," + std::to_string(a.y()) + ": ";
    QTest::mouseClick(view, Qt::RightButton, {}, a);
  }

  // Undo until there is nothing left to undo: the document is back as it was opened.
  void DoUndoAll() {
    m_what = "undo all";
    for (int n = 0; n < 60; ++n) {
      m_frame->UpdateCommandUI();
      QAction* undo = m_frame->Action(ID_EDIT_UNDO);
      if (!undo || !undo->isEnabled()) break;
      Reached("cmd " + std::to_string(ID_EDIT_UNDO));
      undo->trigger();
      Settle();
      if (!m_frame) return;
    }
  }

  void DoLibraryRow() {
    QAbstractItemView* list = LibraryList();
    const int rows = list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
    if (rows == 0) {
      m_what = "library: no row";
      return;
    }
    const int row = Draw(rows);
    m_what = "library: select row " + std::to_string(row);
    list->setCurrentIndex(list->model()->index(row, 0, list->rootIndex()));
    if (Draw(3) == 0) {
      m_what += ", right click: ";
      const QRect cell = list->visualRect(list->currentIndex());
      QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cell.center());
    }
  }

  // Kills the session part-way through a save or a run: the kill lands at a turn of the event loop
  // while the program works (drawn from the seed, so that the walk replays), or after the step when
  // the work ended first. A save when one is enabled, or Run in an open filter dialog; else any
  // enabled command.
  void DoKill() {
    m_killTurns = Draw(40);
    Reached("step kill");
    m_what = "kill at the " + std::to_string(m_killTurns) + "th turn of work in ";
    std::vector<QAction*> actions = EnabledCommands();
    std::vector<QAction*> saves;
    for (QAction* a : actions)
      if (kWriters.count(a->data().toUInt())) saves.push_back(a);
    const std::vector<QAbstractButton*> runs = RunButtons();
    m_killArmed = true;
    m_killTurn.start();
    const size_t choices = saves.size() + runs.size();
    if (choices == 0) {
      if (!actions.empty()) Trigger(actions[Draw(static_cast<int>(actions.size()))]);
      return;
    }
    const size_t pick = static_cast<size_t>(Draw(static_cast<int>(choices)));
    if (pick < saves.size()) return Trigger(saves[pick]);
    PressRun(runs[pick - saves.size()]);
  }

  // The Run buttons of the open filter and process windows.
  std::vector<QAbstractButton*> RunButtons() {
    std::vector<QAbstractButton*> runs;
    for (QWidget* dialog : ModelessDialogs())
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && b->window() == dialog &&
            (Plain(b->text()) == "Run" || Plain(b->text()).startsWith("Run ")))
          runs.push_back(b);
    return runs;
  }

  void PressRun(QAbstractButton* run) {
    m_what += Describe(run->window()) + " [" + Plain(run->text()).toStdString() + "]";
    Record(ClassName(run->window()), Plain(run->text()).toStdString());
    // A run may make new files; it writes over one of the user's only after a question answered.
    m_permitNew = true;
    QTest::mouseClick(run, Qt::LeftButton);
  }

  // One turn of the event loop while a kill is armed: the kill lands once the program has worked
  // the drawn number of turns.
  void KillTurn() {
    if (!m_killArmed || !m_stepActive) return;
    bool working = g_Busy || (m_frame && m_frame->IsBusy());
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsProgressWindow(w)) working = true;
    if (working && m_killTurns-- <= 0) {
      m_what += " (during the work)";
      KillNow();
    }
  }

  // A playback the step started is stopped before the next step, as a user stops it: when it would
  // end by itself depends on the machine's speed, and what the next step may do depends on it.
  void StopPlayback() {
    ITransport* transport = TransportInstance();
    if (!transport || !m_frame) return;
    const auto playing = [transport] {
      const int state = transport->GetState();
      return state == kTransportPlaying || state == kTransportPaused;
    };
    if (!playing()) return;
    m_frame->UpdateCommandUI();
    if (QAction* stop = m_frame->Action(ID_STOP_FILE); stop && stop->isEnabled()) stop->trigger();
    const int64_t start = NowMs();
    while (m_frame && playing() && NowMs() - start < kIdleWaitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
    WaitIdle();
  }

  // ------------------------------------------------------------------ steps toward what is unreached
  // A command no step of this walk has reached yet, drawn in the table's order: it is taken where
  // the user finds it when it is enabled; otherwise the step does one thing a user does to bring
  // about the state it needs. A command that stays out of reach after a few such steps is left for
  // a later session.
  unsigned ChooseTarget() {
    // A command whose state the last steps toward it began to bring about is mostly gone on with, so
    // that one needing several set-ups (a file, a display, then its menu) is reached.
    if (m_pursued && !m_reachedSet.count("cmd " + std::to_string(m_pursued)) && m_tries[m_pursued] < kTriesPerTarget &&
        Draw(4) != 0)
      return m_pursued;
    std::vector<unsigned> open, enabled, openShare, enabledShare;
    m_frame->UpdateCommandUI();
    // A walk with a share seeks mostly the commands of its share (the table's walkable commands dealt
    // out in turn to N shares, so that each share has some of every menu), others once its share's
    // are reached or out of reach.
    size_t position = 0;
    for (const resources::Command& c : resources::Commands()) {
      if (!Walkable(c)) continue;
      const bool inShare = m_args.shareN > 0 && position++ % m_args.shareN == m_args.shareK - 1;
      if (m_reachedSet.count("cmd " + std::to_string(c.id)) || m_tries[c.id] >= kTriesPerTarget) continue;
      open.push_back(c.id);
      if (inShare) openShare.push_back(c.id);
      QAction* a = LibraryOnly(c) ? LibraryAction(c.id) : m_frame->Action(c.id);
      if (a && a->isEnabled()) {
        enabled.push_back(c.id);
        if (inShare) enabledShare.push_back(c.id);
      }
    }
    if (!openShare.empty() && Draw(4) < kShareLean) {
      open.swap(openShare);
      enabled.swap(enabledShare);
    }
    // Mostly one the user can take now; now and then one whose state the step brings about.
    if (!enabled.empty() && Draw(4) != 0) return enabled[Draw(static_cast<int>(enabled.size()))];
    return open.empty() ? 0 : open[Draw(static_cast<int>(open.size()))];
  }

  // How often a step goes toward an unreached command: more often as the walk goes on.
  static int TowardsWeight(size_t step) {
    return kTowardsWeight +
           static_cast<int>(kTowardsWeight * (kTowardsGrowth - 1) * std::min(step, kTowardsHorizon) / kTowardsHorizon);
  }

  // Commands a step may take: those a menu, toolbar, context menu, task link or key reaches, not
  // greyed in every state and not handed to another program.
  static bool Walkable(const resources::Command& c) {
    return (c.ways != 0 || *c.keys) && !resources::GreyedReason(c.id) && !IsNotWalked(c.id);
  }
  static bool LibraryOnly(const resources::Command& c) {
    return (c.ways & resources::kLibrary) && !(c.ways & ~resources::kLibrary);
  }

  // What a user brings about before a command can act.
  enum class Setup {
    OpenWave, Select, Markers, Clipboard, Destination, OtherMode, Playing, Video, Library, Tracks, Playlist, Row, Tree,
    Analysis, DestinationActive, ZoomedIn, AddFilesPlaylist, NoAnalysis
  };

  void DoTowards() {
    const unsigned id = m_target;
    const resources::Command* command = resources::FindCommand(id);
    ++m_tries[id];
    m_pursued = id;
    m_what = "toward " + std::to_string(id) + ": ";
    if (LibraryOnly(*command)) {
      if (QAction* action = LibraryAction(id); action && action->isEnabled()) return Trigger(action);
    } else if (QAction* action = m_frame->Action(id); action && action->isEnabled()) {
      // A context menu's own command is taken from that menu, over the view, once the view is in the
      // state whose menu offers it (the spectrogram's menu offers its properties only over it).
      const bool contextOnly = (command->ways & resources::kContext) && !(command->ways & ~resources::kContext);
      if (!contextOnly) return Trigger(action);
      if (WaveView() && std::ranges::all_of(Needs(*command), [this](Setup setup) { return Holds(setup); })) {
        m_wanted = id;
        return DoRightClick();
      }
    }
    for (Setup setup : Needs(*command))
      if (!Holds(setup)) return BringAbout(setup);
    // A command only a context menu offers is enabled by that menu as it opens, not by the frame;
    // Delete Selected Marker by where the menu opens.
    if ((command->ways == resources::kContext || id == ID_DELETE_MARKER) && WaveView()) {
      m_wanted = id;
      return DoRightClick();
    }
    // Everything it may need is there: sound playing, another selection or the other edit mode may
    // be what it needs.
    static const Setup kMore[] = {Setup::Playing, Setup::Select, Setup::OtherMode};
    BringAbout(kMore[m_tries[id] % std::size(kMore)]);
  }

  static std::vector<Setup> Needs(const resources::Command& c) {
    using enum Setup;
    // F6 and Shift+F6 seek a film by ten seconds; an audio window has no panes to switch between.
    if (c.id == ID_VIDEO_EXTRACT_AUDIO || c.id == IDC_SCALE_VIDEO || c.id == ID_NEXT_PANE || c.id == ID_PREV_PANE)
      return {Video};
    // Add Files to a Playlist fills the playlist named "none", which the user makes first.
    if (c.id == ID_LIBRARY_ADDFILESTOPLAYLIST) return {Library, AddFilesPlaylist};
    if (LibraryOnly(c)) return {Library, Tracks, Playlist, Row, Tree};
    // The pencil draws single samples, so it needs a view zoomed in to them; Page back a view that
    // does not start at the wave's start.
    if (c.id == ID_EDITPENCIL || c.id == ID_PAGE_BACK) return {OpenWave, ZoomedIn};
    if (c.id == ID_FILE_CROSSFADE) return {OpenWave, Destination};
    // Make Destination the Source acts on the destination pane's file, not over an analysis display.
    if (c.id == ID_FILE_MAKEDESTINATIONTHESOURCE) return {OpenWave, Destination, NoAnalysis};
    if (c.id == ID_DELETE_MARKER) return {OpenWave, Markers};
    // Fast Forward skips on in what plays: the step starts a playback and takes it at once.
    if (c.id == ID_FAST_FORWARD) return {OpenWave, Playing};
    // The analysis display's own commands: its context menu entry and its key.
    if (c.id == ID_EDIT_ANALYSIS_PROPERTIES || c.id == ID_CLOSE_ANALYSIS_DISPLAY) return {OpenWave, Analysis};
    if (c.id == ID_SELECT_SOURCE_PANE) return {OpenWave, Destination, DestinationActive};
    return {OpenWave, Select, Markers, Clipboard, Destination};
  }

  bool Holds(Setup setup) {
    CVexorView* view = WaveView();
    IWavePane* pane = ActiveWavePane();
    libgui::CLeftView* tree = LibraryTree();
    switch (setup) {
      case Setup::OpenWave: return view != nullptr;
      case Setup::Select: return pane && pane->GetSelectionEnd() > pane->GetSelectionStart();
      case Setup::Markers: return pane && pane->GetMarkerCount() >= 2;
      case Setup::Clipboard: {
        QAction* paste = m_frame->Action(ID_EDIT_PASTE);
        return paste && paste->isEnabled();
      }
      // A FastEdit document has no destination file: the commands of one need Classic Edit.
      case Setup::Destination: return view && !view->GetDestinationPath().empty();
      case Setup::OtherMode:
      case Setup::Playing: return false;
      case Setup::Video: return codecsgui::CVXVideoView::GetActiveVideoView() != nullptr;
      case Setup::Library: return LibraryList() != nullptr;
      case Setup::Tracks: return tree && tree->LibraryNode() && LibraryList()->model()->rowCount() > 0;
      case Setup::Playlist: return tree && tree->PlaylistsNode()->childCount() > 0;
      case Setup::Row: return LibraryList() && LibraryList()->currentIndex().isValid();
      case Setup::Tree: return tree && tree->PlaylistSelected();
      case Setup::Analysis: return view && view->GetAnalysisDisplay();
      case Setup::NoAnalysis: return view && !view->GetAnalysisDisplay();
      case Setup::DestinationActive: return view && !view->GetSourceActive();
      case Setup::ZoomedIn: {
        if (!pane || pane->GetViewStart() == 0) return false;
        m_frame->UpdateCommandUI();
        QAction* pencil = m_frame->Action(ID_EDITPENCIL);
        return pencil && pencil->isEnabled();
      }
      case Setup::AddFilesPlaylist:
        if (!tree || !tree->PlaylistsNode()) return false;
        for (int i = 0; i < tree->PlaylistsNode()->childCount(); ++i)
          if (IsAddFilesPlaylist(tree->PlaylistsNode()->child(i))) return true;
        return false;
    }
    return true;
  }

  void BringAbout(Setup setup) {
    const auto command = [this](unsigned id) {
      m_frame->UpdateCommandUI();
      if (QAction* a = m_frame->Action(id); a && a->isEnabled()) Trigger(a);
    };
    const auto libraryCommand = [this](unsigned id) {
      if (QAction* a = LibraryAction(id); a && a->isEnabled()) Trigger(a);
    };
    const std::vector<std::string> waves = WaveFiles();
    switch (setup) {
      case Setup::OpenWave:
        if (!waves.empty()) m_wantFile = waves[Draw(static_cast<int>(waves.size()))];
        return command(ID_FILE_OPEN);
      // A selection and markers are made in an audio window: one is opened first when none shows.
      case Setup::Select: return WaveView() ? DoClick(true) : BringAbout(Setup::OpenWave);
      case Setup::Markers:
        if (!WaveView()) return BringAbout(Setup::OpenWave);
        // A marker drops at the cursor: the click moves it away from the markers there already.
        DoClick(false);
        m_what += "; ";
        return command(ID_DROP_MARKER);
      case Setup::Clipboard: return command(ID_EDIT_COPY);
      case Setup::Destination: {
        m_frame->UpdateCommandUI();
        QAction* open = m_frame->Action(ID_FILE_OPENDESTINATION);
        if (!open || !open->isEnabled()) return BringAbout(Setup::OtherMode);
        if (!waves.empty()) m_wantFile = waves[Draw(static_cast<int>(waves.size()))];
        return command(ID_FILE_OPENDESTINATION);
      }
      case Setup::OtherMode:
        // FastEdit Mode applies to the files opened after it. It closes the active document and
        // opens it again in the new mode (its undo history and a destination of the user's own go
        // with the close, as they do on Close): that is the set-up, and the Open that follows is
        // judged from what the switch left.
        command(ID_FASTEDITMODE);
        Settle();
        if (!m_frame) return;
        m_what += "; ";
        if (!waves.empty()) m_wantFile = waves[Draw(static_cast<int>(waves.size()))];
        m_frame->UpdateCommandUI();
        if (QAction* open = m_frame->Action(ID_FILE_OPEN); open && open->isEnabled()) {
          JudgeFromHere();
          Trigger(open);
        }
        return;
      case Setup::Playing: {
        // What acts only while sound plays is taken in the same step: the walker stops a playback
        // at the end of the step that started it.
        command(ID_PLAY_FILE);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        m_frame->UpdateCommandUI();
        if (QAction* a = m_frame->Action(m_target); a && a->isEnabled()) {
          m_what += "; ";
          Trigger(a);
        }
        return;
      }
      case Setup::Video:
        m_wantFile = (m_folders.user / "clip.mp4").string();
        return command(ID_FILE_OPEN);
      case Setup::Library: return command(ID_VIEW_VXTUNELIBRARY);
      case Setup::Tracks: {
        // The tracks show under All Songs.
        libgui::CLeftView* tree = LibraryTree();
        if (LibraryList()->model()->rowCount() == 0 && tree->AllSongsNode() &&
            tree->currentItem() != tree->AllSongsNode() && Draw(2) == 0) {
          m_what += "library: All Songs";
          return tree->setCurrentItem(tree->AllSongsNode());
        }
        if (!waves.empty()) m_wantFile = waves[Draw(static_cast<int>(waves.size()))];
        return libraryCommand(ID_FILE_ADDFILETOLIBRARY);
      }
      case Setup::Playlist:
        m_wantFile = (m_folders.user / "favourites.m3u").string();
        return libraryCommand(ID_LIBRARY_IMPORTPLAYLIST);
      case Setup::Row: return DoLibraryRow();
      case Setup::Tree: {
        libgui::CLeftView* tree = LibraryTree();
        QTreeWidgetItem* playlist = tree->PlaylistsNode()->child(Draw(tree->PlaylistsNode()->childCount()));
        m_what += "library: playlist " + playlist->text(0).toStdString();
        return tree->setCurrentItem(playlist);
      }
      case Setup::Analysis: return command(ID_FORENSICS_VIEWSPECTROGRAM);
      case Setup::DestinationActive: return command(ID_SELECT_DEST_PANE);
      case Setup::ZoomedIn: {
        if (!WaveView()) return BringAbout(Setup::OpenWave);
        // Num+ pressed until single samples show: the view is drawn (and so tells whether it shows
        // samples or their envelope) between the presses.
        for (int press = 0; press < 16 && !Holds(Setup::ZoomedIn); ++press) {
          m_frame->UpdateCommandUI();
          QAction* zoom = m_frame->Action(ID_ZOOMIN_X2);
          if (!zoom || !zoom->isEnabled()) break;
          m_what += press ? ", " : "";
          Trigger(zoom);
          QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return;
      }
      case Setup::NoAnalysis: return command(ID_CLOSE_ANALYSIS_DISPLAY);
      case Setup::AddFilesPlaylist:
        m_wantText = kAddFilesPlaylistName;
        return libraryCommand(ID_LIBRARY_NEWPLAYLIST);
    }
  }

  // The library window's action of a command, from its menus (the window's own, the track list's and
  // the tree's), with the state the menu shows as it opens.
  QAction* LibraryAction(unsigned id) {
    QAbstractItemView* list = LibraryList();
    if (!list) return nullptr;
    for (QMenu* menu : list->window()->findChildren<QMenu*>()) {
      if (!menu->objectName().startsWith("Menu")) continue;
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().toUInt() == id) {
          Q_EMIT menu->aboutToShow();
          if (a->isEnabled()) return a;
        }
    }
    return nullptr;
  }

  libgui::CLeftView* LibraryTree() {
    QAbstractItemView* list = LibraryList();
    if (!list) return nullptr;
    for (libgui::CLeftView* tree : list->window()->findChildren<libgui::CLeftView*>())
      if (tree->isVisible()) return tree;
    return nullptr;
  }

  std::vector<std::string> WaveFiles() {
    std::vector<std::string> waves;
    for (const std::string& path : AudioFiles())
      if (fs::path(path).extension() == ".wav" && path.rfind(m_folders.readOnly.string(), 0) != 0) waves.push_back(path);
    return waves;
  }
  // The user's wave files that no window shows.
  std::vector<std::string> ClosedWaveFiles() {
    const std::vector<std::string> open = OpenPaths();
    std::vector<std::string> closed;
    for (const std::string& path : WaveFiles())
      if (std::none_of(open.begin(), open.end(), [&path](const std::string& p) { return platform::SamePath(p, path); }))
        closed.push_back(path);
    return closed;
  }

  // Another program process on the same home adds to the library and changes a setting.
  void DoSecondInstance() {
    static const unsigned kLooks[] = {ID_VIEW_APPLOOK_WIN_2000,      ID_VIEW_APPLOOK_OFF_XP,
                                      ID_VIEW_APPLOOK_WIN_XP,        ID_VIEW_APPLOOK_OFF_2003,
                                      ID_VIEW_APPLOOK_VS_2005,       ID_VIEW_APPLOOK_VS_2008,
                                      ID_VIEW_APPLOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_WINDOWS_7};
    const unsigned look = kLooks[Draw(static_cast<int>(std::size(kLooks)))];
    // The scripted step always saves from both instances at once: every walk sees whether two saves
    // of the library keep each other's tracks.
    const bool firstAddsToo = Draw(2) == 0 || m_scripted;
    Reached("step second instance");
    // The step answers its own windows.
    m_stepActive = false;
    const std::string problem = RunSecondInstanceStep(m_frame, m_folders, m_shared, look, firstAddsToo, m_step, &m_what);
    m_stepActive = true;
    m_shared.Save(m_args.folder / "instances.txt");
    if (!problem.empty()) return Fail(m_step, "instances", problem);
    if (firstAddsToo) Reached("judged second instance");
  }

  // File > Record File..., Rec (at once, or some turns of the event loop after the dialog opened),
  // Stop: check 7 on the recording's start. Its questions take the step's answers.
  void DoRecord() {
    const int turns = Draw(2) == 0 ? 0 : Draw(100);
    Reached("step record");
    const std::string problem = RunRecordStep(m_frame, turns, &m_what);
    if (!problem.empty()) Fail(m_step, "first-sample", problem);
  }

  // A filter result saved under a name and run over again: check 1 on the "File exists" answer.
  void DoOverwrite() {
    const bool yes = Draw(2) == 0;
    std::vector<std::string> waves;
    for (const std::string& path : AudioFiles())
      if (fs::path(path).extension() == ".wav" && fs::path(path).parent_path() == m_folders.user) waves.push_back(path);
    // One no window shows, when there is one: it opens in the mode the step sets.
    const std::vector<std::string> open = OpenPaths();
    std::vector<std::string> closed;
    for (const std::string& path : waves)
      if (std::none_of(open.begin(), open.end(), [&path](const std::string& p) { return platform::SamePath(p, path); }))
        closed.push_back(path);
    if (!closed.empty() && m_scripted) waves.swap(closed);
    const std::string wave = waves.empty() ? std::string() : waves[Draw(static_cast<int>(waves.size()))];
    Reached("step overwrite");
    // The step answers its own windows; the save it makes is the user's, its run is judged inside: it
    // writes the result it saves under a name, or the result the user saved before.
    if (auto* audio = dynamic_cast<app::CAudioDoc*>(m_frame->ActiveDocument()); audio && !audio->GetVexorDoc().m_strDestPath.empty())
      m_named.insert(audio->GetVexorDoc().m_strDestPath);
    m_named.insert((m_folders.user / ("walk " + std::to_string(m_step) + " result.wav")).string());
    m_stepActive = false;
    bool judged = false;
    const std::string problem = RunOverwriteStep(m_frame, m_folders, m_step, yes, wave, &m_what, &judged);
    m_stepActive = true;
    if (!problem.empty()) return Fail(m_step, "files", problem);
    if (judged) Reached("judged overwrite");
  }

  // A wave file of the user's that no window shows is opened and played from a place clicked in it:
  // the sink's first sound must be the file's own sound from that place, as a reader other than the
  // program's (sox) reads the file.
  void DoPlay() {
    Reached("step play");
    m_what = "play: ";
    std::vector<std::string> closed = ClosedWaveFiles();
    if (closed.empty()) {
      m_what += "every wave file is open";
      return;
    }
    // Mostly one made at the sink's rate and width, which the sink carries unchanged and so is judged.
    std::vector<std::string> judgeable;
    for (const std::string& path : closed)
      if (const std::string name = fs::path(path).filename().string(); name == "interview.wav" || name == "street.wav")
        judgeable.push_back(path);
    // The scripted step always takes one, so that every walk hears a playback's start.
    if (!judgeable.empty() && (Draw(4) != 0 || m_scripted)) closed.swap(judgeable);
    const std::string file = closed[Draw(static_cast<int>(closed.size()))];
    m_wantFile = file;
    m_frame->UpdateCommandUI();
    QAction* openAction = m_frame->Action(ID_FILE_OPEN);
    if (!openAction || !openAction->isEnabled()) {
      m_what += "Open greyed";
      return;
    }
    Trigger(openAction);
    Settle();
    if (!m_frame) return;
    CVexorView* view = WaveView();
    app::CChildFrame* child = m_frame->ActiveChild();
    ui::CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (!view || !doc || !platform::SamePath(doc->GetPathName(), file)) {
      m_what += " (not opened)";
      return;
    }
    // A FastEdit session kept beside the file brings its edits back: the document is no longer the file.
    if (view->GetVexorDoc()->UndoableEdits() > 0) {
      m_what += " (opened with its session's edits)";
      return;
    }
    const std::string opened = m_what + "; ";
    DoClick(false);
    m_what = opened + m_what;
    IWavePane* pane = view->GetSourcePane();
    if (!view->GetSourceActive() || !pane) return;
    const uint64_t at = PlayStart(pane);
    const uint64_t frame = at / std::max<uint16_t>(1, pane->GetPaneFormat().nBlockAlign);
    m_frame->UpdateCommandUI();
    QAction* play = m_frame->Action(ID_PLAY_FILE);
    if (!play || !play->isEnabled()) {
      m_what += "; Play greyed";
      return;
    }
    m_what += "; ";
    m_firstSample.BeforeStep();
    Trigger(play);
    bool judged = false;
    const std::string problem = m_firstSample.HeardFromFile(file, frame, m_args.folder / "scratch", &judged);
    m_what += judged ? " (the sink carried the file from frame " + std::to_string(frame) + ")" : " (not judged)";
    if (judged) Reached("judged play");
    if (!problem.empty()) Fail(m_step, "first-sample", problem);
  }

  // Where Play starts in the source pane: at the cursor a click put down, or at the selection's start
  // when the user chose not to play from the cursor. It plays to the selection's end.
  static uint64_t PlayStart(IWavePane* pane) {
    const uint32_t cursor = pane->GetCursorPos();
    const bool fromCursor = GetGlobals().PlayFromCursor != 0 && cursor != 0xFFFFFFFFu;
    return fromCursor ? cursor : pane->GetSelectionStart();
  }

  // Mute on a selection of a wave file, the question Classic Edit asks answered Yes: judged as any
  // command (check 6), so that a Mute that changes nothing is found by every walk.
  void DoMute() {
    m_what = "mute: ";
    if (!WaveView()) {
      const std::vector<std::string> waves = WaveFiles();
      m_frame->UpdateCommandUI();
      QAction* open = m_frame->Action(ID_FILE_OPEN);
      if (waves.empty() || !open || !open->isEnabled()) {
        m_what += "no wave file to open";
        return;
      }
      m_wantFile = waves[Draw(static_cast<int>(waves.size()))];
      Trigger(open);
      Settle();
      m_command = 0;
      if (!m_frame || !WaveView()) {
        m_what += " (not opened)";
        return;
      }
      m_what += "; ";
    }
    IWavePane* pane = ActiveWavePane();
    if (!pane || pane->GetLength() == 0) {
      m_what += "an empty file";
      return;
    }
    if (pane->GetSelectionEnd() <= pane->GetSelectionStart()) {
      const std::string before = m_what;
      DoClick(true);
      m_what = before + m_what + "; ";
      Settle();
      if (!m_frame || (pane = ActiveWavePane()) == nullptr || pane->GetSelectionEnd() <= pane->GetSelectionStart()) {
        m_what += "no selection";
        return;
      }
    }
    m_frame->UpdateCommandUI();
    QAction* mute = m_frame->Action(ID_EDIT_MUTE);
    if (!mute || !mute->isEnabled()) {
      m_what += "Mute greyed";
      return;
    }
    // Judged from here: the file opened and the selection made are the set-up, not the command.
    JudgeFromHere();
    m_forcedAnswer = "Yes";
    Trigger(mute);
    Reached("judged mute");
  }

  // A user's audio file changed or removed behind the program's back (by another program, or the
  // user in a file manager), replaced as such programs do (a new file renamed over the old): the
  // walk's record takes the new state, and what the program then shows or writes is judged by the
  // other checks.
  void DoFault() {
    const bool first = !m_reachedSet.count("step fault");
    Reached("step fault");
    // The faults of the user's surroundings, each met by every walk: one not met yet comes first.
    using Met = void (Walker::*)();
    static const std::pair<const char*, Met> kMet[] = {{"step fault full disk", &Walker::DoFullDisk},
                                                       {"step fault settings", &Walker::DoReadOnlySettings},
                                                       {"step fault sound server", &Walker::DoSoundServerGone}};
    if (!first) {
      for (const auto& [reached, step] : kMet)
        if (!m_reachedSet.count(reached)) return (this->*step)();
      if (Draw(2) == 0) return (this->*kMet[Draw(static_cast<int>(std::size(kMet)))].second)();
    }
    // A logout or a service manager ends the program with SIGTERM (a closed terminal with SIGHUP):
    // it must close as Exit does, keeping unsaved work for the next start, and change no file.
    if (Draw(3) == 0) {
      m_endSignal = Draw(2) ? SIGTERM : SIGHUP;
      m_what = std::string("fault: ") + (m_endSignal == SIGTERM ? "SIGTERM" : "SIGHUP") + " to the program";
      ::kill(getpid(), m_endSignal);
      return;
    }
    std::vector<std::string> files;
    for (const std::string& path : AudioFiles())
      if (!Untouchable(m_folders, path) && path.rfind(m_folders.readOnly.string(), 0) != 0) files.push_back(path);
    if (files.empty()) {
      m_what = "fault: no file to change";
      return;
    }
    const std::string path = files[Draw(static_cast<int>(files.size()))];
    const bool remove = Draw(3) == 0;
    std::error_code ec;
    if (remove) {
      fs::remove(path, ec);
      NoteRemovedBehindBack(m_folders, path);
    } else {
      const fs::path fresh = fs::path(path).parent_path() / ".walk-replacement.wav";
      WriteWave(fresh, 1 + Draw(2), Draw(2) ? 44100 : 48000, 16, 0.3 + Draw(10) / 10.0, static_cast<uint32_t>(m_rng()));
      fs::rename(fresh, path, ec);
    }
    m_what = std::string("fault: ") + (remove ? "removed " : "replaced ") + path + " behind the program's back";
    if (ec) m_what += " (" + ec.message() + ")";
    m_behindBack.insert(path);
  }

  // A fault step is reached once the program met its fault; one that could not bring it about (a
  // save cancelled, a file not opened) is taken again by the next step, a few times at most.
  void FaultMet(const char* reached, bool met) {
    if (met || ++m_faultTries[reached] >= kFaultTries) Reached(reached);
  }

  // The disk fills (or fails) under a save or a run: every write to a wave file under the walk's
  // folders fails past a little room. The program must say which file and why, and no file of the
  // user's may change, appear or go. What it leaves of its working files is judged where every
  // session's are: at its exit, or at the next start after a kill or a signal.
  void DoFullDisk() {
    const int error = Draw(3) == 0 ? EIO : ENOSPC;
    // Room for nothing, for a header, or for a little sound: the user's files are larger.
    static const int64_t kRooms[] = {0, 44, 4096};
    const int64_t room = kRooms[Draw(static_cast<int>(std::size(kRooms)))];
    m_what = std::string("fault: ") + (error == EIO ? "a failing" : "a full") + " disk (" + std::to_string(room) +
             " bytes free) under ";
    if (!WaveView()) {
      BringAbout(Setup::OpenWave);
      Settle();
      m_what += "; ";
    }
    // Something to save: an edit of what was selected.
    if (app::CChildFrame* child = m_frame->ActiveChild();
        WaveView() && child && child->GetActiveDocument() && !child->GetActiveDocument()->IsModified()) {
      const std::string head = m_what;
      DoClick(true);
      m_what = head + m_what;
      m_frame->UpdateCommandUI();
      if (QAction* mute = m_frame->Action(ID_EDIT_MUTE); mute && mute->isEnabled()) {
        m_what += "; ";
        Trigger(mute);
      }
      Settle();
      m_what += "; ";
    }
    std::vector<QAction*> saves;
    m_frame->UpdateCommandUI();
    for (QAction* a : EnabledCommands())
      if (kWriters.count(a->data().toUInt())) saves.push_back(a);
    const std::vector<QAbstractButton*> runs = RunButtons();
    if (saves.empty() && runs.empty()) {
      m_what += "nothing to save or run";
      return FaultMet("step fault full disk", false);
    }
    const Snapshot before = TakeSnapshot(m_folders);
    // Mostly a save: a filter may refuse the file (its channels, its length) before it writes.
    std::vector<int> weights(saves.size(), 3);
    weights.resize(saves.size() + runs.size(), 1);
    const size_t pick = static_cast<size_t>(DrawWeighted(weights));
    // A save is judged from the edit made for it: a save cancelled in its window leaves that edit.
    if (pick < saves.size()) JudgeFromHere();
    bool met = false;
    std::string said, failed;
    {
      ShownMessages shown;
      FullDisk disk(m_args.folder, room, error);
      if (pick < saves.size())
        Trigger(saves[pick]);
      else
        PressRun(runs[pick - saves.size()]);
      Settle();
      met = disk.Met();
      said = disk.Said(shown.Texts());
      failed = disk.Failed();
    }
    // Nothing failed (a save cancelled, or small enough for the room): the step is an ordinary save.
    m_what += met ? " (writes to " + failed + " failed)" : " (no write failed)";
    FaultMet("step fault full disk", met);
    if (!met) return;
    const std::string during = " (the step: " + m_what + ")";
    if (!said.empty()) return Fail(m_step, "full-disk", said + during);
    const Snapshot now = TakeSnapshot(m_folders);
    for (const auto& [path, state] : now)
      if (auto it = before.find(path); it == before.end() || !(it->second == state))
        return Fail(m_step, "full-disk",
                    "the failed write " + std::string(it == before.end() ? "made " : "changed ") + path + during);
    for (const auto& [path, state] : before)
      if (!now.count(path)) return Fail(m_step, "full-disk", "the failed write removed " + path + during);
  }

  // The settings folder turns read-only (a full home, a file system remounted read-only) while a
  // file opens, which writes the recent file list: the program says once in a session, naming the
  // folder, that its settings are not stored, and loses nothing of the user's. Then the folder is
  // writable again.
  void DoReadOnlySettings() {
    m_what = "fault: the settings folder read-only; ";
    const std::vector<std::string> closed = ClosedWaveFiles();
    m_frame->UpdateCommandUI();
    QAction* openAction = m_frame->Action(ID_FILE_OPEN);
    if (closed.empty() || !openAction || !openAction->isEnabled()) {
      m_what += closed.empty() ? "every wave file is open" : "Open greyed";
      return FaultMet("step fault settings", false);
    }
    m_wantFile = closed[Draw(static_cast<int>(closed.size()))];
    const fs::path folder = platform::GetProfileFile().parent_path();
    if (!fs::is_directory(folder)) {
      m_what += "no settings folder yet";
      return FaultMet("step fault settings", false);
    }
    ReadOnlyFolder sealed(folder);
    if (!sealed.Problem().empty()) return Fail(m_step, "settings", sealed.Problem());
    const std::string file = m_wantFile;
    ShownMessages shown;
    Trigger(openAction);
    Settle();
    const std::vector<std::string> nowOpen = OpenPaths();
    const bool opened = std::any_of(nowOpen.begin(), nowOpen.end(),
                                    [&file](const std::string& p) { return platform::SamePath(p, file); });
    if (!opened) m_what += " (not opened)";
    FaultMet("step fault settings", opened);
    // Once said, the program stays silent about it for the session. Without a read-only mount the
    // lock file the program may still open lets an unchanged list go unwritten, and unsaid. Open
    // stores the file type chosen in its dialog before it opens the file: the program may have said
    // so for a file that then failed to open, and must not say it again.
    int said = 0;
    const int expected = m_settingsSaid ? 0 : sealed.Sealed() && opened ? 1 : -1;
    const std::string problem = SettingsMessageProblem(shown.Texts(), folder, expected, &said);
    if (opened || said) m_what += said ? " (said so)" : " (said nothing)";
    if (!problem.empty()) return Fail(m_step, "settings", problem + " (the step: " + m_what + ")");
    m_settingsSaid = m_settingsSaid || said > 0;
  }

  // The sound server goes away (it crashed, or the user's session restarted it): Play says that
  // playback could not start and why, and nothing hangs; once the server is back, Play reaches the
  // sink again.
  void DoSoundServerGone() {
    m_what = "fault: the sound server goes away; ";
    if (!getenv("PULSE_SERVER")) {
      m_what += "no private sound server";
      return Reached("step fault sound server");
    }
    if (!WaveView()) {
      BringAbout(Setup::OpenWave);
      Settle();
      m_what += "; ";
    }
    StopPlayback();
    const auto play = [this] {
      m_frame->UpdateCommandUI();
      QAction* action = m_frame->Action(ID_PLAY_FILE);
      if (!action || !action->isEnabled() || !WaveView()) return false;
      Trigger(action);
      return true;
    };
    if (const std::string why = StopSoundServer(); !why.empty()) return Fail(m_step, "sound-server", why);
    std::string problem;
    // With the recording window open the document's Play is the window's Rec.
    const bool recorderOpen = devgui::CRecordDlg::Instance() != nullptr;
    if (recorderOpen) m_what += "the recording window is open: Play is its Rec; ";
    // Play over the destination pane while it shows no file has nothing to play: the program says so
    // before any server is asked, and the sink hears nothing once the server is back. The fault is
    // then not brought about, as when Play is greyed.
    const CVexorView* view = WaveView();
    const bool noDestination = !recorderOpen && view && !view->GetSourceActive() && !view->GetAnalysisDisplay() &&
                               view->GetVexorDoc()->m_strDestPath.empty();
    if (noDestination) m_what += "the destination pane, which shows no file, is active; ";
    {
      ShownMessages shown;
      if (play()) {
        Settle();
        const int64_t start = NowMs();
        while (m_frame && TransportInstance() && TransportInstance()->GetState() != kTransportStopped) {
          if (NowMs() - start > kHangMs) return Fail(m_step, "hang", "Play without a sound server never stopped");
          QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        problem = PlayFailureProblem(shown.Texts(), recorderOpen, noDestination);
        FaultMet("step fault sound server", !noDestination);
      } else {
        m_what += "Play greyed";
        FaultMet("step fault sound server", false);
      }
    }
    if (const std::string why = StartSoundServer(); !why.empty()) return Fail(m_step, "sound-server", why);
    m_firstSample.Start();
    if (!problem.empty()) return Fail(m_step, "sound-server", problem);
    m_what += "; the server is back: ";
    if (recorderOpen) {
      // Play would record: the sink's sound is judged by a Play of the wave.
      m_what += "the recording window stays open";
      return;
    }
    m_firstSample.BeforeStep();
    IWavePane* pane = ActiveWavePane();
    if (noDestination || !pane || pane->GetLength() == 0 || !play()) {
      m_what += "nothing to play";
      return;
    }
    if (!m_firstSample.SinkHeardSound(kEffectWaitMs))
      Fail(m_step, "sound-server", "Play after the sound server came back brought no sound to its sink");
  }

  // A step that ends the session (a kill, or an Exit whose questions saved documents) is judged by
  // the next start, before the program runs again: what it may have written is the user's, the files
  // its confirmed save or run named, and new files when a run or save was confirmed.
  void NoteEndingStep(const char* how) {
    std::ofstream ending(m_args.folder / "ending.txt");
    ending << "how " << how << "\n";
    if (m_permitNew) ending << "new\n";
    for (const std::string& path : m_named) ending << "named " << path << "\n";
    // A sample command the step chose makes its demo when it is missing, and the wave file an mp3
    // demo opens as: only made, never changed (the step's own check: IsDemoMadeForStep).
    for (const app::SampleFile& sample : app::SampleFiles())
      if (sample.command == m_command) {
        const fs::path demo = m_folders.waveFiles / sample.file;
        ending << "made " << demo.string() << "\n";
        if (demo.extension() != ".wav") ending << "made " << fs::path(demo).replace_extension(".wav").string() << "\n";
      }
    // The Multi-Filter's live logs the step asked for, at the bases the user chose (log-bases.txt).
    if (m_logInputSeen) ending << "log input\n";
    if (m_logOutputSeen) ending << "log output\n";
  }

  [[noreturn]] void KillNow() {
    NoteEndingStep("killed");
    std::printf("STEP %zu %s\nKILL %zu\n", m_step.load(), m_what.c_str(), m_step.load());
    std::fflush(stdout);
    ::kill(getpid(), SIGKILL);
    for (;;) pause();
  }

  // ------------------------------------------------------------------ answering windows
  void Tick() {
    m_lastTick = NowMs();
    m_lastTickCpu = MainCpuMs();
    bool progress = m_frame && m_frame->IsBusy();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && IsProgressWindow(w)) progress = true;
    m_progressShown = progress;
    if (progress && m_stepActive) m_progressSeen = true;
    CheckWindowOutsideSteps();
    if (!m_stepActive) return;
    // A preview plays until stopped: it is stopped after a while. A run ends by itself and is let
    // end, so that its result does not hang on the machine's speed; only one that goes on and on is
    // cancelled.
    if (m_previewWindow && ++m_previewTicks % kPreviewTicks == 0) QTimer::singleShot(0, this, [this] { StopPreview(); });
    if (g_Busy && !m_previewWindow && !m_runCancelled && NowMs() - m_stepStart > kRunLimitMs) {
      m_runCancelled = true;
      m_what += " (cancelled)";
      g_Abort = 1;
    }
    if (NowMs() - m_stepStart > kHangMs) Fail(m_step, "hang", "the step did not end: " + m_what);
    // The answer runs from a timer of its own: a window it opens runs a nested event loop in which
    // this timer must go on turning (a timer is never re-entered while its own slot runs).
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      if (m_busy.count(menu)) return;
      m_busy.insert(menu);
      QTimer::singleShot(0, this, [this, raw = menu, menu = QPointer<QMenu>(menu)] {
        if (menu) AnswerMenu(menu);
        m_busy.erase(raw);
      });
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || IsProgressWindow(modal) || m_busy.count(modal)) return;
    m_windowSeen = true;
    m_busy.insert(modal);
    QTimer::singleShot(0, this, [this, raw = modal, modal = QPointer<QWidget>(modal)] {
      if (modal) Answer(modal, false);
      m_busy.erase(raw);
    });
  }

  // A modal window that comes up while no step runs (one the start-up queued to show once the event
  // loop turns, before the first step) has no step to answer it and no step's hang check: it would
  // wait until the test's own time-out. It ends the session within the hang limit, named.
  // A message with one button that the program shows on its own after a step ended (the library
  // going on to a track it cannot play, while the step's checks take their time) is what a user
  // meets and closes: it is answered and written down, and changes nothing on disk.
  void CheckWindowOutsideSteps() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_stepActive || !modal || !modal->isVisible() || IsProgressWindow(modal)) {
      m_outsideWindow = nullptr;
      return;
    }
    if (modal != m_outsideWindow) {
      m_outsideWindow = modal;
      m_outsideSince = NowMs();
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal); box && NowMs() - m_outsideSince > kLateMessageMs) {
      const std::vector<QAbstractButton*> buttons = SortedButtons(box);
      if (buttons.size() == 1 && !m_busy.count(box)) {
        std::printf("LATE after step %zu: %s: %s [%s]\n", m_step.load(), Describe(box).c_str(),
                    box->text().toStdString().c_str(), Plain(buttons.front()->text()).toStdString().c_str());
        std::fflush(stdout);
        m_outsideWindow = nullptr;
        buttons.front()->click();
        return;
      }
    }
    if (NowMs() - m_outsideSince <= kHangMs) return;
    std::string name = Describe(modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) name += ": " + box->text().toStdString();
    Fail(m_step, "hang", "a window no step opened stayed up for " + std::to_string(kHangMs / 1000) + " s: " + name);
  }

  void AnswerMenu(QMenu* menu) {
    std::vector<QAction*> choices;
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isEnabled() && !a->menu() && !IsNotWalked(a->data().toUInt()))
        choices.push_back(a);
    std::vector<int> weights;
    for (QAction* a : choices) weights.push_back(m_reachedSet.count("cmd " + std::to_string(a->data().toUInt())) ? 1 : kUnreachedWeight);
    weights.push_back(1);
    int pick = DrawWeighted(weights);
    for (size_t n = 0; n < choices.size(); ++n)
      if (m_wanted && choices[n]->data().toUInt() == m_wanted) pick = static_cast<int>(n);
    if (pick == static_cast<int>(choices.size())) {
      m_what += "menu closed";
      m_menuClosed = true;
      m_busy.erase(menu);
      menu->close();
      return;
    }
    QAction* chosen = choices[pick];
    const unsigned id = chosen->data().toUInt();
    if (resources::FindCommand(id)) {
      m_command = id;
      Reached("cmd " + std::to_string(id));
      // What the command changes is judged from the moment its menu is up: the click that opened
      // the menu moved the cursor already.
      m_menuBefore = SeeVisible();
      NoteSoundAtCommand();
    }
    m_what += "menu \"" + Plain(chosen->text()).toStdString() + "\"";
    QPointer<QMenu> guard(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    m_busy.erase(menu);
  }

  // Acts on a window once: a message box or file dialog answered, a dialog's controls set and one
  // of its buttons pressed.
  void Answer(QWidget* window, bool modeless) {
    QPointer<QWidget> guard(window);
    const int acts = ++m_acts[window];
    m_busy.insert(window);
    if (!m_what.empty() && m_what.back() != ' ') m_what += "; ";
    if (auto* files = qobject_cast<QFileDialog*>(window))
      AnswerFileDialog(files);
    else if (auto* box = qobject_cast<QMessageBox*>(window))
      PressOneOf(box, SortedButtons(box), acts);
    else if (qobject_cast<QDialog*>(window) || modeless)
      AnswerDialog(window, acts);
    else {
      m_what += "closed " + Describe(window);
      m_answer = Answered::Cancelled;
      window->close();
    }
    m_busy.erase(window);
  }

  void AnswerFileDialog(QFileDialog* dialog) {
    const std::string kind = dialog->acceptMode() == QFileDialog::AcceptSave ? "save" : "open";
    if (dialog->fileMode() == QFileDialog::Directory) {
      m_what += "folder dialog: " + m_folders.user.string();
      dialog->setDirectory(QString::fromStdString(m_folders.documents.string()));
      dialog->selectFile(QString::fromStdString(m_folders.documents.string()));
      Record("QFileDialog", "Choose folder");
      static_cast<QDialog*>(dialog)->accept();
      return;
    }
    if (m_final || Draw(6) == 0) {
      m_what += kind + " dialog: Cancel";
      m_answer = Answered::Cancelled;
      Record("QFileDialog", "Cancel");
      dialog->reject();
      return;
    }
    std::string path;
    const std::vector<std::string> audio = AudioFiles();
    if (kind == "open" && !m_wantFile.empty()) {
      path = m_wantFile;
    } else if (kind == "save" && (Draw(2) == 0 || audio.empty())) {
      // A new name, now and then in the program's WaveFiles folder once the program made it: what
      // the user saves there is the user's like any file of the user's folder.
      std::error_code ec;
      const bool there = fs::is_directory(m_folders.waveFiles, ec) && Draw(3) == 0;
      path = ((there ? m_folders.waveFiles : m_folders.user) / ("walk " + std::to_string(m_step) + ".wav")).string();
    } else if (!audio.empty()) {
      path = audio[Draw(static_cast<int>(audio.size()))];
    }
    m_what += kind + " dialog: " + fs::path(path).filename().string();
    // Kept for the walk's later steps and sessions: the logs are made by the runs that come after.
    if (m_browsingLogBase && !path.empty() && m_logBases.insert(path).second)
      std::ofstream(m_args.folder / "log-bases.txt", std::ios::app) << path << '\n';
    // So is the Timer Record's file: the timer records into it when its time comes, a later step's.
    if (m_browsingTimerFile && !path.empty() && m_timerFiles.insert(path).second)
      std::ofstream(m_args.folder / "timer-files.txt", std::ios::app) << path << '\n';
    if (kind == "save") {
      m_named.insert(path);
      std::error_code ec;
      if (const auto written = fs::last_write_time(path, ec); !ec) m_savedOver[path] = written;
    }
    // A file open already is brought forward (it may be in front already); one saved over itself
    // may hold what it held.
    const std::vector<std::string> open = OpenPaths();
    m_wentThrough = true;
    m_answer =
        std::any_of(open.begin(), open.end(), [&path](const std::string& p) { return platform::SamePath(p, path); })
            ? Answered::Declined
            : Answered::Confirmed;
    Record("QFileDialog", kind == "save" ? "Save" : "Open");
    dialog->setDirectory(QString::fromStdString(fs::path(path).parent_path().string()));
    // The name is typed as the user types it: selectFile leaves the name field alone while it has
    // the focus, which it has in a dialog on screen.
    if (!TypeFileName(dialog, fs::path(path).filename().string())) dialog->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();
  }

  static std::vector<QAbstractButton*> SortedButtons(QMessageBox* box) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : box->buttons())
      if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
    std::sort(buttons.begin(), buttons.end(),
              [box](QAbstractButton* a, QAbstractButton* b) { return box->standardButton(a) < box->standardButton(b); });
    return buttons;
  }

  void AnswerDialog(QWidget* dialog, int acts) {
    // The buttons are those the controls as set leave: a choice in a list may close the window.
    QPointer<QWidget> guard(dialog);
    if (!m_final && acts <= kActsPerWindow) SetControls(dialog);
    if (!guard) return;
    std::vector<QAbstractButton*> buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->isVisible() && b->isEnabled() && !Plain(b->text()).isEmpty() && b->window() == dialog)
        buttons.push_back(b);
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](QAbstractButton* a, QAbstractButton* b) { return Plain(a->text()) < Plain(b->text()); });
    // A name the step set out to give: typed into the window's first text field, then OK.
    if (!m_wantText.empty() && !m_final)
      for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        if (field->isVisible() && field->isEnabled() && field->window() == dialog) {
          field->setText(QString::fromStdString(m_wantText));
          m_controlsChanged = true;
          m_what += "typed \"" + m_wantText + "\"; ";
          m_wantText.clear();
          for (QAbstractButton* b : buttons)
            if (Plain(b->text()) == "OK") buttons = {b};
          break;
        }
    if (buttons.empty()) {
      m_what += "closed " + Describe(dialog);
      m_answer = Answered::Cancelled;
      Record(ClassName(dialog), "Close window");
      dialog->close();
      return;
    }
    PressOneOf(dialog, buttons, acts);
  }

  // Presses a button drawn from the seed; a window acted on often, or any window while the walk
  // ends, gets its way out (Cancel, Close, No) instead.
  void PressOneOf(QWidget* window, const std::vector<QAbstractButton*>& buttons, int acts) {
    if (buttons.empty()) {
      m_answer = Answered::Cancelled;
      window->close();
      return;
    }
    std::vector<int> weights;
    for (QAbstractButton* b : buttons)
      weights.push_back(m_reachedSet.count("button " + ClassName(window) + "|" + Plain(b->text()).toStdString()) ? 1 : kUnreachedWeight);
    QAbstractButton* chosen = buttons[DrawWeighted(weights)];
    // Leaving the program without saving anything means letting an unsaved take go too.
    QAbstractButton* discard = nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(window); m_final && box && box->text() == "Discard new recording?")
      for (QAbstractButton* b : buttons)
        if (Plain(b->text()) == "Yes") discard = b;
    // A scripted step's answer to its command's question.
    bool forced = false;
    if (!m_forcedAnswer.empty() && qobject_cast<QMessageBox*>(window))
      for (QAbstractButton* b : buttons)
        if (Plain(b->text()).toStdString() == m_forcedAnswer) chosen = b, forced = true;
    if (discard) {
      chosen = discard;
    } else if (!forced && (m_final || acts > kActsPerWindow)) {
      if (QAbstractButton* way = WayOut(buttons)) {
        chosen = way;
      } else if (acts > kActsPerWindow + 2) {
        m_what += "closed " + Describe(window);
        m_answer = Answered::Cancelled;
        window->close();
        return;
      }
    }
    const QString text = Plain(chosen->text());
    NoteAnswer(window, text, buttons.size());
    m_what += Describe(window) + " [" + text.toStdString() + "]";
    Record(ClassName(window), text.toStdString());
    // A run the user starts may make new files; a file the user has is replaced only after a
    // question answered or a save, and only the file it names.
    if (Confirms(text)) {
      m_permitNew = true;
      if (qobject_cast<QMessageBox*>(window) || Replaces(text)) PermitNamedIn(window);
    }
    PermitPresetArchive(window, text);
    PermitChoppedOriginal(window, text);
    PermitBatchInPlace(window, text);
    PermitHeaderWrite(window, text);
    if (text.compare("Preview", Qt::CaseInsensitive) == 0) m_previewWindow = window;
    if (Confirms(text) && dynamic_cast<CFilterDialog*>(window)) m_filterRun = true;
    // The Multi-Filter's Browse chooses the base its live logs are named after.
    const bool graph = dynamic_cast<CFilterGraph*>(window) != nullptr;
    if (graph) SeeLogBoxes();
    m_browsingLogBase = graph && text == "Browse...";
    m_browsingTimerFile = dynamic_cast<devgui::CTimerRecord*>(window) && text == "Browse...";
    QPointer<QAbstractButton> guard(chosen);
    bool clicked = false;
    const auto seen = connect(chosen, &QAbstractButton::clicked, this, [&clicked] { clicked = true; });
    QTest::mouseClick(chosen, Qt::LeftButton);
    // The test library can lose the very first press a process sends to a window.
    if (guard && !clicked && chosen->isVisible()) QTest::mouseClick(chosen, Qt::LeftButton);
    if (guard) disconnect(seen);
    m_browsingLogBase = m_browsingTimerFile = false;
  }

  // The Multi-Filter makes a live log only while its box asks for it: whether the step saw Log Input
  // and Log Output on (as it began, or as it pressed a button in the window).
  void SeeLogBoxes() {
    CFilterGraph* graph = CFilterGraph::Instance();
    if (!graph || !graph->IsWindowAlive()) return;
    m_logInputSeen = m_logInputSeen || graph->IsDlgButtonChecked(CFilterGraph::IDC_LOG_INPUT);
    m_logOutputSeen = m_logOutputSeen || graph->IsDlgButtonChecked(CFilterGraph::IDC_LOG_OUTPUT);
  }

  // The live logs a recording through the Multi-Filter is writing: it goes on writing them after the
  // step that began it, until it stops (the step that began it was judged for what it made).
  static std::set<std::string> LiveLogsBeingWritten() {
    std::set<std::string> logs;
    const auto* transport = dynamic_cast<const CTransport*>(TransportInstance());
    if (!transport || transport->GetLiveMode() == 0 || transport->GetState() == kTransportStopped) return logs;
    for (const std::string& log : {transport->GetLiveInputFileName(), transport->GetOutputFileName()})
      if (!log.empty()) logs.insert(log);
    return logs;
  }

  bool IsLogOfChosenBase(const std::string& path) const {
    return IsLogOfBase(m_logBases, path, m_logInputSeen, m_logOutputSeen);
  }

  // The preset manager writes into the archive it shows, the file the user chose as the archive: a
  // copy toward it (the copy buttons point to it while the installed tree has the focus), or a
  // delete in its tree once the question is answered. Copies out of it and deletes of installed
  // presets leave it as it is.
  void PermitPresetArchive(QWidget* window, QString text) {
    auto* presets = dynamic_cast<CManagePresets*>(window);
    if (!presets || !presets->IsArchiveOpen()) return;
    text.remove('&');
    const bool copyToArchive = presets->FocusedTree() == presets->InstalledTree() && text.startsWith("<=");
    const bool deleteInArchive = presets->FocusedTree() == presets->ArchiveTree() && text == "Delete";
    if (copyToArchive || deleteInArchive) m_named.insert(presets->ArchivePath());
  }

  // Chop File Into Pieces with "Preserve Original File" unchecked removes the file it chopped once the
  // pieces hold all of it: the user asked for that in the window the Chop confirms.
  void PermitChoppedOriginal(QWidget* window, QString text) {
    if (!dynamic_cast<docgui::CChopFileDlg*>(window) || text.remove('&').compare("Chop", Qt::CaseInsensitive) != 0)
      return;
    for (QCheckBox* box : window->findChildren<QCheckBox*>())
      if (box->text().remove('&') == "Preserve Original File" && box->isChecked()) return;
    if (CVexorView* view = WaveView())
      m_named.insert(view->GetSourceActive() ? view->GetVexorDoc()->GetPathName() : view->GetDestinationPath());
  }

  // The Batch Editor asks before a run that writes its results over the files of its list (Overwrite
  // existing files without a destination folder; Gain Normalization, which changes the files
  // themselves): those are the files the question means, shown in the list under it, and Yes (OK)
  // lets the run write each of them.
  void PermitBatchInPlace(QWidget* window, const QString& text) {
    auto* box = qobject_cast<QMessageBox*>(window);
    CBatchEditDlg* batch = CBatchEditDlg::Instance();
    if (!box || !batch || !Confirms(text)) return;
    const std::string said = box->text().toStdString();
    if (said != platform::LoadString(IDS_BATCH_OVERWRITE_WARNING) && said != platform::LoadString(IDS_BATCH_NORMALIZE_IN_PLACE))
      return;
    for (const std::string& entry : batch->Model().m_FileList) m_named.insert(platform::NativePath(entry));
  }

  // Write Wave Header asks before it rewrites the header of the file its editor was opened on (a
  // question that names no file): Yes lets the step write that file. A rewrite is no save: a
  // FastEdit document keeps the edits it queued on the old reading, so the file is not one the step
  // saved its edits into.
  void PermitHeaderWrite(QWidget* window, const QString& text) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (!box || !Confirms(text) ||
        box->text().trimmed() != QString::fromStdString(platform::LoadString(IDS_WAVE_UPDATE_HEADER_QUESTION)).trimmed())
      return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* editor = dynamic_cast<wavegui::CWaveHdrEdit*>(w); editor && editor->isVisible() && !editor->m_strPath.empty())
        m_headerWritten.insert(editor->m_strPath);
  }

  // The user's files a window names (in its text, labels or fields): those its confirmation lets the
  // step write.
  void PermitNamedIn(QWidget* window) {
    QStringList texts = {window->windowTitle()};
    if (auto* box = qobject_cast<QMessageBox*>(window)) texts << box->text() << box->informativeText() << box->detailedText();
    for (QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) texts << field->text();
    for (QComboBox* combo : window->findChildren<QComboBox*>()) texts << combo->currentText();
    const std::string shown = texts.join('\n').toStdString();
    // A file view inside the window saves under the name its field holds as the user saves, in the
    // folder it shows: the file type chosen in the window may have given the name another extension.
    for (ui::CPathFileDialog* view : window->findChildren<ui::CPathFileDialog*>()) {
      // Found by its label, as TypeFileName finds it: the window renames the box as its control.
      const auto* label = view->findChild<QLabel*>("fileNameLabel");
      const auto* field = qobject_cast<QLineEdit*>(label ? label->buddy() : nullptr);
      if (view->acceptMode() != QFileDialog::AcceptSave || !field || field->text().isEmpty()) continue;
      std::string path = ui::PathFromShown(ui::ShownPath(view->Folder()) + '/' + field->text());
      if (!fs::path(path).has_extension() && !view->defaultSuffix().isEmpty())
        path += "." + view->defaultSuffix().toStdString();
      m_named.insert(path);
    }
    for (const auto& [path, state] : m_expected)
      if (state.md5 != "<folder>" && (shown.find(path) != std::string::npos ||
                                      shown.find(fs::path(path).filename().string()) != std::string::npos))
        m_named.insert(path);
  }

  static QAbstractButton* WayOut(const std::vector<QAbstractButton*>& buttons) {
    static const QStringList ways = {"No", "Don't Save", "Discard", "Cancel", "Close", "OK"};
    for (const QString& way : ways)
      for (QAbstractButton* b : buttons)
        if (Plain(b->text()).compare(way, Qt::CaseInsensitive) == 0) return b;
    return nullptr;
  }

  // A preview plays until the user stops it: the walker listens a moment, then presses the dialog's
  // way out, which stops a run without closing the dialog.
  void StopPreview() {
    if (!m_previewWindow) return;
    std::vector<QAbstractButton*> buttons;
    for (QPushButton* b : m_previewWindow->findChildren<QPushButton*>())
      if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
    m_what += " (preview stopped)";
    if (QAbstractButton* way = WayOut(buttons))
      QTest::mouseClick(way, Qt::LeftButton);
    else
      g_Abort = 1;
  }

  // Sets some of a window's controls to values drawn from each one's own range.
  void SetControls(QWidget* dialog) {
    auto inRange = [this](double lo, double hi) {
      // Low values more often: a long silence or a huge block is a slow step, not a finding.
      const double u = Draw(1000) / 1000.0;
      return lo + (hi - lo) * u * u * u * u;
    };
    // A choice in a list runs what the window does on it, which may rebuild or close the window.
    QPointer<QWidget> alive(dialog);
    QList<QPointer<QWidget>> controls;
    for (QWidget* w : dialog->findChildren<QWidget*>()) controls.append(w);
    for (const QPointer<QWidget>& control : controls) {
      if (!alive) return;
      QWidget* w = control.data();
      if (!w || !w->isVisible() || !w->isEnabled() || w->window() != dialog) continue;
      if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        const int was = spin->value();
        if (Draw(4) == 0) spin->setValue(static_cast<int>(inRange(spin->minimum(), spin->maximum())));
        m_controlsChanged = m_controlsChanged || spin->value() != was;
      } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        const double was = dspin->value();
        if (Draw(4) == 0) dspin->setValue(inRange(dspin->minimum(), dspin->maximum()));
        m_controlsChanged = m_controlsChanged || dspin->value() != was;
      } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        const int was = slider->value();
        if (Draw(4) == 0) slider->setValue(slider->minimum() + Draw(slider->maximum() - slider->minimum() + 1));
        m_controlsChanged = m_controlsChanged || slider->value() != was;
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int was = combo->currentIndex();
        if (Draw(4) == 0 && combo->count() > 0) ChooseInCombo(combo, Draw(combo->count()));
        m_controlsChanged = m_controlsChanged || combo->currentIndex() != was;
      } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        if (Draw(5) == 0) {
          check->click();
          m_controlsChanged = true;
        }
      }
    }
  }

  // Chooses the item at `index` as a user does, with the arrow keys: each item passed on the way is
  // chosen in turn, as the window sees it (the list's "activated", which a choice by mouse gives too;
  // setting the index alone is nothing the window hears of). Items the user cannot choose are passed
  // over. A file view's "Look in" list is left alone: it leads out of the walk's folders.
  void ChooseInCombo(QComboBox* combo, int index) {
    if (combo->objectName() == "lookInCombo") return;
    QPointer<QComboBox> guard(combo);
    const bool up = index < combo->currentIndex();
    auto notYet = [&] { return up ? combo->currentIndex() > index : combo->currentIndex() < index; };
    while (guard && notYet()) {
      const int was = combo->currentIndex();
      QTest::keyClick(combo, up ? Qt::Key_Up : Qt::Key_Down);
      if (guard && combo->currentIndex() == was) break;  // the rest cannot be chosen
    }
  }

  // A Classic Edit window on `path` whose title still shows a change after the step.
  bool ClassicDocumentStillChanged(const std::string& path) const {
    if (!m_frame) return false;
    for (app::CChildFrame* child : m_frame->Children())
      if (auto* audio = dynamic_cast<app::CAudioDoc*>(child->GetActiveDocument()))
        if (!audio->GetVexorDoc().m_bFastEdit && audio->GetVexorDoc().GetPathName() == path && audio->IsModified())
          return true;
    return false;
  }

  // ------------------------------------------------------------------ the checks
  // 1. No file of the user's changes, appears or goes unless the step's confirmed save or run named
  //    it (a new file: unless the user confirmed a run or opened a file that is converted, or it is a
  //    Multi-Filter live log the user asked for, named after a base chosen with Browse); the files
  //    beside the audio and the read-only folder never. The walk's record of the files follows.
  void CheckFiles(const Snapshot& before) {
    const Snapshot now = TakeSnapshot(m_folders);
    std::vector<std::string> changed;
    for (const auto& [path, state] : now) {
      auto it = before.find(path);
      if (it == before.end() || !(it->second == state)) changed.push_back(path);
    }
    for (const auto& [path, state] : before)
      if (!now.count(path)) changed.push_back(path);
    std::map<std::string, std::string> converted;  // new wave files made at opening, by their source
    for (const std::string& path : changed) {
      if (m_behindBack.count(path)) continue;
      if (Untouchable(m_folders, path))
        return Fail(m_step, "files", "a file no step may touch changed, appeared or went: " + path);
      const auto was = before.find(path);
      const auto is = now.find(path);
      const bool fresh = was == before.end(), gone = is == now.end();
      // A header the user let Write Wave Header rewrite: the file is what it holds now, also under a
      // Classic Edit document (which reads it again), not an edit of that document in place.
      if (!fresh && !gone && m_headerWritten.count(path)) continue;
      // An edit in Classic Edit rewrites its document's file in place; a filter run writes over a
      // destination only as any write (after "File exists").
      if (!fresh && !m_filterRun && m_classicFiles.count(path)) {
        if (!gone) m_record.RewrittenInPlace(path, m_classicFiles.at(path));
        continue;
      }
      if (m_named.count(path)) {
        m_savedByStep.insert(path);
        continue;
      }
      if (fresh && m_permitNew) continue;
      // Only made: a log that was there already is the user's file like any other, but for one a
      // recording that was running as the step began goes on writing.
      if (fresh && IsLogOfChosenBase(path)) continue;
      if (!fresh && !gone && m_liveLogsWriting.count(path)) continue;
      // Only made, too: a demo the program made on its first use is the user's from then on.
      if (fresh && IsDemoMadeForStep(path)) continue;
      // Written when the timer's time came: into a file the user chose for it with Browse.
      if (!gone && IsTimerRecording(m_timerFiles, path)) continue;
      if (fresh)
        if (std::optional<std::string> source = ConvertedForOpening(path)) {
          converted[path] = *source;
          continue;
        }
      std::string named;
      for (const std::string& n : m_named) named += (named.empty() ? "" : ", ") + n;
      return Fail(m_step, "files",
                  "the step " + std::string(fresh ? "made the file " : gone ? "removed the user's file " : "changed the user's file ") +
                      path + " (md5 " + (fresh ? "none" : was->second.md5) + " -> " + (gone ? "none" : is->second.md5) +
                      ") though " + (named.empty() ? "no save or run the user confirmed named a file" : "the save or run the user confirmed named only " + named));
    }
    for (const std::string& path : changed) {
      const auto is = now.find(path);
      if (is == now.end()) {
        m_record.Forget(path);
      } else if (before.count(path) && !m_filterRun && m_classicFiles.count(path) &&
                 (!m_named.count(path) || ClassicDocumentStillChanged(path)) && !m_headerWritten.count(path) &&
                 !m_behindBack.count(path)) {
        // Rewritten in place: the record keeps what the document opened. So it does when a save
        // named the file but the window still shows a change: the program refused the save (Save
        // Source As onto the window's own file), and the change is the edit's, in place.
      } else {
        // A wave file made at opening holds what sox decodes from a lossless source; from a lossy one
        // (mp3, ogg: decoders differ in delay and rounding) or one sox cannot read (a film), the file
        // as the program made it.
        const auto source = converted.find(path);
        const bool lossless = source != converted.end() && fs::path(source->second).extension() == ".flac";
        m_record.Take(path, is->second, lossless ? source->second : std::string());
      }
    }
    m_record.LetGo(ClassicEditFiles(m_frame), now);
    m_expected = now;
  }

  // A sample command opens its demo recording from the program's WaveFiles folder, making it there
  // when it is missing: the demo, and the wave file an mp3 demo is converted into as it opens (its
  // name, numbered when that one is taken), are the program's making for the user's command. They
  // are open as the step ends, which tells them from a file the program made there unasked.
  bool IsDemoMadeForStep(const std::string& path) {
    const fs::path p(path);
    if (p.parent_path() != m_folders.waveFiles) return false;
    const std::vector<std::string> paths = OpenPaths();
    const bool open =
        std::any_of(paths.begin(), paths.end(), [&path](const std::string& o) { return platform::SamePath(o, path); });
    for (const app::SampleFile& sample : app::SampleFiles()) {
      if (sample.command != m_command) continue;
      const fs::path demo(sample.file);
      // An mp3 demo is not what opens: its wave file is.
      if (p.filename() == demo.filename()) return open || demo.extension() != ".wav";
      const auto unnumbered = [](std::string stem) {
        while (stem.size() > 1 && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
        return stem;
      };
      return open && demo.extension() != ".wav" && p.extension() == ".wav" &&
             unnumbered(p.stem().string()) == unnumbered(demo.stem().string());
    }
    return false;
  }

  // Opening a compressed file or a video, or extracting the sound of a file the user chose, makes a
  // new wave file beside it (a numbered name when that one is taken), which is then open: its source
  // when there is one such file ("" when several could be), nothing when it is no such file.
  std::optional<std::string> ConvertedForOpening(const std::string& path) {
    const fs::path wave(path);
    if (wave.extension() != ".wav") return std::nullopt;
    const std::vector<std::string> open = OpenPaths();
    if (std::find(open.begin(), open.end(), path) == open.end()) return std::nullopt;
    // The numbered name goes on from a number the source's name ends in ("walk 65" gives "walk 66").
    const auto unnumbered = [](std::string stem) {
      while (stem.size() > 1 && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
      return stem;
    };
    std::vector<std::string> sources;
    for (const auto& [source, state] : m_expected) {
      const fs::path p(source);
      if (p.parent_path() == wave.parent_path() && p != wave && state.md5 != "<folder>" &&
          wave.stem().string().rfind(unnumbered(p.stem().string()), 0) == 0)
        sources.push_back(source);
    }
    if (sources.empty()) return std::nullopt;
    return sources.size() == 1 ? sources.front() : std::string();
  }

  // 2. The title's "*" stands exactly while the document's sound (as Save would write it) differs
  //    from the walk's record of its file; a document the record cannot judge (not a file of the
  //    user's, a format sox cannot decode) shows it exactly while the program holds it modified.
  void CheckTitles() {
    m_frame->UpdateCommandUI();
    for (app::CChildFrame* child : m_frame->Children()) {
      ui::CDocument* doc = child->GetActiveDocument();
      if (!doc) continue;
      // "[*]" is where the title shows the mark; a "*" elsewhere is the mark drawn by hand, but not
      // one in the file's own name (a user's file may be named so).
      const QString title = child->windowTitle();
      QString drawn = QString(title).remove("[*]");
      if (const QString name = ui::ShownPath(doc->GetWindowTitle()); drawn.startsWith(name))
        drawn.remove(0, name.size());
      const bool star = child->isWindowModified() || drawn.contains('*');
      bool judged = false;
      std::string why;
      // Writing the document's sound may ask or tell something: the step's answers take it.
      m_stepActive = true;
      const std::string problem = m_recordChecks.Title(doc, star, title.toStdString(), m_step, &judged, &why);
      m_stepActive = false;
      if (!problem.empty()) return Fail(m_step, "title", problem);
      if (!judged && star != doc->IsModified())
        return Fail(m_step, "title", "the title \"" + title.toStdString() + "\" of " + doc->GetPathName() +
                                         (star ? " shows changes the document does not have"
                                               : " hides the document's changes") +
                                         " (the record cannot judge it: " + why + ")");
    }
  }

  // 2. Undoing every edit gives back the sound of the walk's record of the file as it was opened; a
  //    document the record does not know gives back what it held when the walk first saw it.
  void CheckUndoneToOpened() {
    app::CChildFrame* child = m_frame->ActiveChild();
    ui::CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (!doc) return;
    // Writing the samples may ask or tell something: the step's answers take it.
    m_stepActive = true;
    std::string problem = m_recordChecks.AfterUndoAll(doc, m_step);
    if (problem.empty() && !m_record.Find(doc->GetPathName()) && !doc->IsModified()) problem = m_undo.AfterUndoAll(doc);
    m_stepActive = false;
    if (!problem.empty()) Fail(m_step, "undo", problem);
  }

  // 4. The library and the settings keep every change either instance made.
  void CheckInstances(bool secondInstanceStep) {
    // The library window saves the library as it closes: the ledger is judged then too.
    const bool saved = m_shared.AfterFirstInstanceStep(m_command, m_frame);
    m_shared.Save(m_args.folder / "instances.txt");
    if (!secondInstanceStep && !saved) return;
    if (const std::string lost = m_shared.Lost(); !lost.empty()) Fail(m_step, "instances", lost);
  }

  // 3. No working, temporary or session file is left once every document is closed.
  void CheckNoLeftovers(const std::string& when) {
    auto left = LeftoverWorkingFiles(m_folders, true);
    // The take the open recording dialog holds (its parts and peak files too) is still the user's to
    // save or discard there.
    if (devgui::CRecordDlg* recorder = devgui::CRecordDlg::Instance(); recorder && !recorder->Session().m_strFileName.empty()) {
      const std::string stem = fs::path(recorder->Session().m_strFileName).replace_extension().string();
      std::erase_if(left, [&stem](const std::string& file) { return file.rfind(stem, 0) == 0; });
    }
    if (!left.empty()) Fail(m_step, "leftover", when + " a working file was left: " + left.front());
  }

  // 6. An enabled command changes something a user can see: a window opened, closed or renamed, a
  //    command's state, the status bar, the active document window (its view as drawn, its panes'
  //    selection, range, cursor and markers, its document's edits) or the user's files. The main
  //    window as a whole is no judge: its meters, toolbars and tasks pane change by themselves, and
  //    a command that did nothing passed because of them.
  struct Visible {
    std::string windows, states, status, active;
    QByteArray picture;
    Snapshot files;
    // The active document has unsaved changes; holds no sample; is a film standing at its end; its
    // active pane has no marker inside its selection; is the file of the library's selected track.
    bool modified = false, empty = false, filmAtEnd = false, noMarkerInSelection = false, trackActive = false;
    Facts facts;
    // The settings file: a dialog's choices the user confirmed show there, and in the dialog the
    // next time it opens.
    QByteArray settings;
    bool operator==(const Visible&) const = default;
  };
  Visible SeeVisible() {
    Visible v;
    // A menu is the way to a command, not its effect.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !qobject_cast<QMenu*>(w)) v.windows += Describe(w) + "|";
    if (m_frame) {
      m_frame->UpdateCommandUI();
      for (const resources::Command& c : resources::Commands()) {
        QAction* a = m_frame->Action(c.id);
        v.states += a->isChecked() ? '1' : '0';
        v.states += a->isEnabled() ? '1' : '0';
      }
      for (app::CChildFrame* child : m_frame->Children()) v.windows += child->windowTitle().toStdString() + "|";
      // Which toolbars and panes show: their contents change by themselves, their showing does not.
      for (QToolBar* bar : m_frame->findChildren<QToolBar*>())
        v.windows += "bar " + bar->windowTitle().toStdString() + (bar->isVisible() ? " shown|" : " hidden|");
      for (QDockWidget* pane : m_frame->findChildren<QDockWidget*>())
        v.windows += "pane " + pane->windowTitle().toStdString() + (pane->isVisible() ? " shown|" : " hidden|");
      // Where the document windows stand: Cascade and Tile move them.
      for (QMdiSubWindow* sub : m_frame->findChildren<QMdiSubWindow*>())
        if (sub->isVisible()) {
          const QRect g = sub->geometry();
          v.windows += "at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) +
                       "x" + std::to_string(g.height()) + (sub->isMinimized() ? " minimised|" : "|");
        }
      // The tracks the CD burner lists: the library's Burn commands add to them.
      if (cdgui::CCdBurner* burner = cdgui::CCdBurner::Instance(); burner && burner->isVisible())
        v.windows += "burner tracks " + std::to_string(burner->TrackList()->topLevelItemCount()) + "|";
      SeeActiveWindow(v);
      SeeLibrary(v);
      SeeFacts(v);
    }
    v.files = m_expected;
    {
      QFile settings(QString::fromStdString(platform::GetProfileFile().string()));
      if (settings.open(QIODevice::ReadOnly))
        v.settings = QCryptographicHash::hash(settings.readAll(), QCryptographicHash::Md5);
    }
    return v;
  }

  // What the exemptions read of the state (Facts).
  void SeeFacts(Visible& v) {
    Facts& f = v.facts;
    ITransport* transport = TransportInstance();
    f.transport = transport ? transport->GetState() : kTransportStopped;
    f.recorder = devgui::CRecordDlg::Instance() != nullptr && devgui::CRecordDlg::Instance()->isVisible();
    for (const resources::Command& c : resources::Commands())
      if (QAction* a = m_frame->Action(c.id); a && a->isChecked()) f.checked.insert(c.id);
    if (QAction* paste = m_frame->Action(ID_EDIT_PASTE)) f.pasteEnabled = paste->isEnabled();
    f.shown = v.windows + "|" + v.active;
    f.documents = Documents();
    f.arrangement = Arrangement();
    app::CChildFrame* child = m_frame->ActiveChild();
    if (libgui::CRightView* list = LibraryList(); list && child && child->isAncestorOf(list)) {
      f.libraryInFront = true;
      const int rows = list->Database().RowCount();
      f.libraryAllSelected = rows > 0 && list->SelectedRows().size() == static_cast<size_t>(rows);
    }
    if (app::CHelpWindow* help = app::CHelpWindow::Instance(); help && help->isVisible())
      f.helpTopic = help->CurrentTopic();
    for (QWidget* w : QApplication::allWidgets())
      if (w->isVisible() && dynamic_cast<ui::ISpectrumTaskWindow*>(w)) f.spectrumOpen = true;
    std::vector<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : m_frame->findChildren<QMdiSubWindow*>())
      if (sub->isVisible()) subs.push_back(sub);
    f.oneWindowAtCorner = subs.size() == 1 && subs.front()->geometry().topLeft() == QPoint(0, 0);
    const QString deleted = QString::fromStdString(platform::LoadString(IDS_TEMP_FILES_DELETED)).section('%', 0, 0);
    f.deletionReported = !deleted.isEmpty() && QString::fromStdString(m_frame->MessageText()).startsWith(deleted);
    if (auto* video = child ? dynamic_cast<codecsgui::CVXVideoView*>(child->GetActiveView()) : nullptr) {
      const codecsgui::CVxVideoDoc* film = video->Document();
      f.film = !film->isRunning();
      f.filmAtStart = f.film && film->getPosition() <= 0;
      f.filmAtEnd = v.filmAtEnd;
    }
    CVexorView* view = child ? dynamic_cast<CVexorView*>(child->GetActiveView()) : nullptr;
    if (!view) return;
    IWavePane* pane = view->GetSourceActive() ? view->GetSourcePane() : view->GetDestPane();
    f.wave = true;
    f.selStart = pane->GetSelectionStart();
    f.selEnd = pane->GetSelectionEnd();
    f.viewStart = pane->GetViewStart();
    f.viewEnd = pane->GetViewEnd();
    f.length = pane->GetLength();
    f.sourceActive = view->GetSourceActive();
    f.destination = !view->GetDestinationPath().empty();
    IWavePane* source = view->GetSourcePane();
    IWavePane* dest = view->GetDestPane();
    f.sameRange = source->GetViewStart() == dest->GetViewStart() && source->GetViewEnd() == dest->GetViewEnd();
    {
      // The zoom commands act on the active pane, or on the source when the destination has no file,
      // and move the other pane after it while the panes scroll together.
      const bool zoomsSource = view->SourceActive || !view->DestPane.HasWaveFile();
      const CWaveDisp& zoomed = zoomsSource ? view->SourcePane : view->DestPane;
      const CWaveDisp& other = zoomsSource ? view->DestPane : view->SourcePane;
      // While sound plays or records the cursors are left out of what a step is judged by: a zoom
      // that only puts the cursor back at the start changes nothing the walk compares then.
      const ITransport* transport = TransportInstance();
      const bool cursorsUnseen =
          (transport && transport->GetState() != kTransportStopped) || view->PlayCursorTimerActive();
      auto leaves = [&](uint32_t start, uint32_t end, int32_t gain, int32_t offset) {
        if (zoomed.ViewStart != start || zoomed.ViewEnd != end || (zoomed.CursorPos != 0 && !cursorsUnseen))
          return false;
        if (!zoomed.AnalysisMode && (zoomed.Gain != gain || zoomed.Offset != offset)) return false;
        if (!view->MirroringOn() || !other.HasWaveFile()) return true;
        const auto [otherStart, otherEnd] = MirrorRange(start, end, TimingOf(zoomed), TimingOf(other));
        return other.ViewStart == otherStart && other.ViewEnd == otherEnd;
      };
      f.zoomedOut = leaves(0, zoomed.Length, 100, 0);
      if (zoomed.ZoomDepth <= 0) {
        f.zoomedBack = f.zoomedOut;
      } else {
        const ZoomState& back = zoomed.ZoomHistory[static_cast<size_t>(zoomed.ZoomDepth - 1)];
        f.zoomedBack = leaves(back.ViewStart, back.ViewEnd, back.Gain, back.Offset);
      }
    }
    // The markers, as Renumber, Size for CD and Highlight Marked Area take them.
    f.markers = pane->GetMarkerCount();
    const MarkerSlot* markers = pane->GetMarkerTable();
    int block = platform::GetProfileInt(settings::kMainSection, "CDBlockSize", kCdFrameBytes);
    if (block <= 0) block = kCdFrameBytes;
    f.markersNumbered = f.markersOnCdFrames = true;
    uint32_t below = 0, above = f.length;
    const uint32_t cursor = pane->GetCursorPos();
    for (int i = 0; markers && i < f.markers; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d", i + 1);
      if (std::string(markers[i].label, strnlen(markers[i].label, sizeof markers[i].label)) != number)
        f.markersNumbered = false;
      if (markers[i].position % static_cast<uint32_t>(block) != 0) f.markersOnCdFrames = false;
      if (markers[i].position < cursor) below = std::max(below, markers[i].position);
      if (markers[i].position >= cursor && markers[i].position < f.length) above = std::min(above, markers[i].position);
    }
    f.markedAreaSelected =
        f.markers > 0 && f.selStart == std::min(below, f.length) && f.selEnd == std::min(above, f.length);
    // Only when the status bar gives Normalize's reason, and no sound plays from the pane's buffer,
    // are the selection's samples read: the peak of the channels Normalize reads, against Gain
    // Normalize's target, full scale.
    const std::string status = f.transport == kTransportStopped ? m_frame->MessageText() : std::string();
    const bool silentSaid = status == CVexorDoc::kNormalizeSilentText;
    // The peak of the selection in the channels an edit acts on (Left Only, Right Only), read from
    // the active pane's file; none when there is no selection or it cannot be read.
    CWaveDisp& active = view->GetSourceActive() ? view->SourcePane : view->DestPane;
    const auto selectionPeak = [&]() -> std::optional<int32_t> {
      int32_t left = 0, right = 0;
      if (!active.Wave || f.selEnd <= f.selStart ||
          !CWaveUtils().ReadRangePeaks(*active.Wave, f.selStart, f.selEnd, &left, &right))
        return std::nullopt;
      if (active.Wave->GetChannels() == 2 && g_RightOnly) return right;
      if (active.Wave->GetChannels() == 2 && g_LeftOnly) return left;
      return std::max(left, right);
    };
    if (silentSaid || status == CVexorDoc::NormalizeAtPeakText(0.0))
      if (const std::optional<int32_t> peak = selectionPeak())
        f.normalizeLeftSound = silentSaid ? *peak == 0 : *peak == g_FullScaleMax;
    if (f.transport == kTransportStopped && !view->GetFastEdit() &&
        view->GetVexorDoc()->UndoableEdits() >= settings::GetMaxUndoLevs())
      if (const std::optional<int32_t> peak = selectionPeak()) f.muteLeavesSound = *peak == 0;
    // Read from the files, not from the program: the clipboard's wave as the paste takes it (in the
    // pane's channels) and the pane's own file, over the range Paste Over covers (the selection, or
    // the clipboard's length from the cursor).
    if (QAction* paste = m_frame->Action(ID_EDIT_PASTE);
        paste && paste->isEnabled() && !view->GetFastEdit() && !g_LeftOnly && !g_RightOnly) {
      const CWaveDisp& disp = view->GetSourceActive() ? view->SourcePane : view->DestPane;
      const auto dataOf = [](const std::string& path) { return vxtest::WavDataChunk(FileBytes(path)); };
      std::string clip = dataOf(ClipboardFilePath());
      // A stereo clipboard goes into a mono pane folded, a mono one into a stereo pane doubled: the
      // bytes it covers are compared with the converted sound, made by the paste's own conversion.
      WAVEFORMATEX clipFormat{};
      const int paneChannels = pane->GetPaneFormat().nChannels > 0 ? pane->GetPaneFormat().nChannels
                               : disp.Wave                       ? disp.Wave->GetChannels()
                                                                 : 0;
      bool clipRead = false;
      if (!clip.empty()) {
        CWaveBuffer wave(4096, 4096);
        clipRead = wave.Open(ClipboardFilePath(), true) == WAVERR_OK;
        if (clipRead) wave.GetFormat(&clipFormat);
        wave.Close();
      }
      if (clipRead && clipFormat.nChannels != paneChannels) {
        std::error_code ec;
        fs::create_directories(m_args.folder / "scratch", ec);
        const std::string converted = (m_args.folder / "scratch" / "clipboard as pasted.wav").string();
        uint32_t length = static_cast<uint32_t>(clip.size());
        clip = vexordoc::ConvertClipboardChannels(ClipboardFilePath(), clipFormat, paneChannels, converted, &length)
                   ? dataOf(converted)
                   : std::string();
        fs::remove(converted, ec);
      }
      const std::string file = disp.Wave && !clip.empty() ? dataOf(disp.Wave->GetFileName()) : std::string();
      // Over a selection the clipboard's first bytes fill it (no more than it holds); at the cursor
      // the whole clipboard goes in.
      uint32_t start = 0, end = 0;
      const bool range = !clip.empty() && vexordoc::PasteRange(*pane, &start, &end);
      const size_t covered = range ? std::min<size_t>(clip.size(), end - start) : clip.size();
      f.pasteCoversItsOwnSound = covered > 0 && start + covered <= file.size() &&
                                 file.compare(start, covered, clip, 0, covered) == 0;
    }
  }

  // The library window's track list and playlists as the user sees them, whether or not it is the
  // active window: a track removed from the list while a document window is active is seen there.
  void SeeLibrary(Visible& v) {
    QAbstractItemView* list = LibraryList();
    if (!list || !list->model()) return;
    v.windows += "library rows " + std::to_string(list->model()->rowCount(list->rootIndex())) + " current " +
                 std::to_string(list->currentIndex().row());
    if (libgui::CLeftView* tree = LibraryTree(); tree && tree->PlaylistsNode()) {
      v.windows += " playlists " + std::to_string(tree->PlaylistsNode()->childCount());
      // Which list the tree shows: an empty playlist shown in place of another empty one differs there.
      if (const QTreeWidgetItem* shown = tree->currentItem()) v.windows += " shows " + shown->text(0).toStdString();
    }
    v.windows += "|";
  }

  static QByteArray PictureMd5(QWidget* widget) {
    const QImage picture = widget->grab().toImage();
    return QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(picture.constBits()),
                                                            static_cast<qsizetype>(picture.sizeInBytes())),
                                    QCryptographicHash::Md5);
  }

  // The active document window and the status bar as the user sees them. While sound plays or a
  // video runs, the moving cursor and the pictures are left out: they change by themselves.
  void SeeActiveWindow(Visible& v) {
    ITransport* transport = TransportInstance();
    bool moving = transport && transport->GetState() != kTransportStopped;
    std::string& a = v.active;
    app::CChildFrame* child = m_frame->ActiveChild();
    ui::CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (child) a += child->windowTitle().toStdString() + (doc && doc->IsModified() ? " (modified)" : "") + "|";
    v.modified = doc && doc->IsModified();
    // The paths compare as opening a file compares them with the files open already.
    v.trackActive = doc && platform::SamePath(doc->GetPathName(), SelectedTrackPath());
    if (auto* view = child ? dynamic_cast<CVexorView*>(child->GetActiveView()) : nullptr) {
      moving = moving || view->PlayCursorTimerActive();
      v.empty = view->GetSourcePane()->GetLength() == 0;
      IWavePane* active = view->GetSourceActive() ? view->GetSourcePane() : view->GetDestPane();
      // As Clear All Markers in Selected Area takes them: strictly between the selection's ends.
      const MarkerSlot* markers = active->GetMarkerTable();
      v.noMarkerInSelection =
          !markers || std::none_of(markers, markers + active->GetMarkerCount(), [&](const MarkerSlot& m) {
            return m.position > active->GetSelectionStart() && m.position < active->GetSelectionEnd();
          });
      for (IWavePane* pane : {view->GetSourcePane(), view->GetDestPane()}) {
        a += std::to_string(pane->GetSelectionStart()) + "-" + std::to_string(pane->GetSelectionEnd()) + " view " +
             std::to_string(pane->GetViewStart()) + "-" + std::to_string(pane->GetViewEnd()) + " of " +
             std::to_string(pane->GetLength()) + " markers " + std::to_string(pane->GetMarkerCount()) + "/" +
             std::to_string(pane->GetHighlightedMarker());
        // Where each marker stands and its label, as the marker list shows them: a move of a few
        // samples may not show in the picture.
        for (int m = 0; pane->GetMarkerTable() && m < pane->GetMarkerCount(); ++m) {
          const MarkerSlot& slot = pane->GetMarkerTable()[m];
          a += " " + std::to_string(slot.position) + ":" + std::string(slot.label, strnlen(slot.label, sizeof slot.label));
        }
        if (!moving) a += " cursor " + std::to_string(pane->GetCursorPos());
        a += "|";
      }
      a += std::string(view->GetSourceActive() ? "source" : "destination") + (view->GetFastEdit() ? " fastedit" : "") +
           (view->GetAnalysisDisplay() ? " analysis" : "") + (view->GetHistogram() ? " histogram" : "") + " dest " +
           view->GetDestinationPath() + " edits " + std::to_string(view->GetVexorDoc()->UndoableEdits());
    } else if (auto* video = child ? dynamic_cast<codecsgui::CVXVideoView*>(child->GetActiveView()) : nullptr) {
      moving = true;  // the picture is the film's
      a += "video " + std::to_string(video->StartPoint()) + "-" + std::to_string(video->EndPoint()) +
           (video->ScaleVideo() ? " scaled" : "");
      // Where it stands shows on its slider: a short film played through moved it, though its
      // picture and buttons look as they did before it ran.
      const codecsgui::CVxVideoDoc* film = video->Document();
      if (!film->isRunning()) {
        a += " at " + std::to_string(film->getPosition());
        v.filmAtEnd = film->getDuration() > 0 && film->getPosition() >= film->getDuration();
      }
    }
    if (child && !moving) v.picture = PictureMd5(child);
    // The status bar: its message, and its indicators while nothing moves them; the free space on
    // the disk changes with whatever else the machine writes.
    v.status = m_frame->MessageText();
    // Sound that starts or stops is heard, whatever the window shows.
    if (transport) v.status += "|transport " + std::to_string(transport->GetState());
    if (!moving)
      for (QLabel* pane : m_frame->statusBar()->findChildren<QLabel*>())
        if (pane->isVisible() && pane->objectName() != QString("Pane%1").arg(ID_INDICATOR_DISKFREE))
          v.status += "|" + pane->text().toStdString();
  }

  // How the user left the windows a step's command opened, by the last answer given.
  enum class Answered {
    None,       // no window was answered by the step
    Confirmed,  // went through with what a question or a changed dialog offered, or chose a file
    Cancelled,  // Cancel, Close, or the window closed
    Declined,   // No, a notice's OK, a dialog confirmed as it stood, a file open already chosen
  };
  void NoteAnswer(QWidget* window, const QString& text, size_t buttons) {
    auto* box = qobject_cast<QMessageBox*>(window);
    const bool wayOut =
        text.compare("Cancel", Qt::CaseInsensitive) == 0 || text.compare("Close", Qt::CaseInsensitive) == 0;
    // Any answer but a way out or a notice's OK acts: No to "save the changes?" lets them go.
    if (!wayOut && !(box && buttons == 1)) m_wentThrough = true;
    if (Confirms(text)) {
      // A box with one button tells; a dialog confirmed as it stood keeps what stands.
      m_answer = (box && buttons == 1) || (!box && !m_controlsChanged) ? Answered::Declined : Answered::Confirmed;
    } else if (wayOut) {
      m_answer = Answered::Cancelled;
    } else {
      m_answer = Answered::Declined;
    }
  }

  // 6. What the step's command left. One that opened a modal window or showed a progress window is
  //    judged once they closed, by the way the user left them: gone through with, something
  //    changed; cancelled or closed, no document opened, closed or changed.
  void JudgeCommand(const Visible& before) {
    if (m_windowSeen) {
      // A cancel after the user went through with an earlier window of the step (a question that
      // follows the file chosen, No to saving the changes before a file is chosen) leaves what that
      // one did.
      if (m_answer == Answered::Cancelled && !m_wentThrough) return CheckCancelLeftAlone(before);
      if (m_answer != Answered::Confirmed) return;
    }
    // A run the walker cancelled as its progress window's Cancel does may have left nothing.
    if (m_runCancelled) return;
    CheckSomethingChanged(before);
  }

  // The document windows as a cascade or a tiling takes and leaves them (Facts::arrangement).
  std::string Arrangement() {
    std::string text;
    for (QMdiArea* area : m_frame->findChildren<QMdiArea*>()) {
      const QSize size = area->viewport()->size();
      text += std::to_string(size.width()) + "x" + std::to_string(size.height()) + ":";
      // In the order the area arranges them by: which window is active moves none of them.
      for (QMdiSubWindow* sub : area->subWindowList(area->activationOrder())) {
        if (!sub->isVisible()) continue;
        const QRect g = sub->geometry();
        text += " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                std::to_string(g.height()) + (sub->isMinimized() ? " minimised" : "") +
                (sub->isMaximized() ? " maximised" : "") + (sub->isShaded() ? " shaded" : "") + "|";
      }
    }
    return text;
  }
  // The documents as a cancel must leave them: which are open, their unsaved changes, their edits
  // and their lengths.
  std::string Documents() {
    std::string text;
    for (app::CChildFrame* child : m_frame->Children()) {
      ui::CDocument* doc = child->GetActiveDocument();
      if (!doc) continue;
      text += doc->GetPathName() + (doc->IsModified() ? " (modified)" : "");
      if (auto* view = dynamic_cast<CVexorView*>(child->GetActiveView()))
        text += " edits " + std::to_string(view->GetVexorDoc()->UndoableEdits()) + " of " +
                std::to_string(view->GetSourcePane()->GetLength()) + "/" +
                std::to_string(view->GetDestPane()->GetLength());
      text += "|";
    }
    return text;
  }
  void CheckCancelLeftAlone(const Visible& before) {
    if (!m_frame) return;
    const std::string now = Documents();
    if (now != before.facts.documents)
      Fail(m_step, "cancel", "the command " + std::to_string(m_command) + " \"" +
                                 resources::CommandMenuText(m_command) +
                                 "\" was cancelled in its window, yet the documents changed: before " +
                                 before.facts.documents + " after " + now);
  }

  void CheckSomethingChanged(const Visible& before) {
    if (kMayDoNothing.count(m_command) || m_raisesOpenDialog) return;
    if (const auto when = kMayDoNothingWhen.find(m_command);
        when != kMayDoNothingWhen.end() && when->second.holds(before.facts))
      return;
    if (LookChosenAlready(m_command, before.facts)) return;
    // The save the user went through with wrote the file it named over again, with the bytes the
    // file held already (a playlist exported a second time to the same file): the file is written
    // as asked, and what it holds is the same.
    if (RewroteNamedFileAsItWas()) return;
    if (const auto left = m_leftBy.find(m_command);
        kMayDoNothingAsLeft.count(m_command) && left != m_leftBy.end() && left->second == before.facts.shown)
      return;
    if (const auto arranges = kArrangements.find(m_command); arranges != kArrangements.end()) {
      const auto left = m_arrangedBy.find(arranges->second);
      if (left != m_arrangedBy.end() && left->second == before.facts.arrangement) return;
    }
    if ((kMayDoNothingUnmodified.count(m_command) && !before.modified) || (kMayDoNothingEmpty.count(m_command) && before.empty) ||
        (kMayDoNothingFilmEnd.count(m_command) && before.filmAtEnd) ||
        (kMayDoNothingNoMarkerInSelection.count(m_command) && before.noMarkerInSelection) ||
        (kMayDoNothingTrackActive.count(m_command) && before.trackActive))
      return;
    if (const auto open = kMayDoNothingWindowOpen.find(m_command);
        open != kMayDoNothingWindowOpen.end() && Shows(before, open->second.window))
      return;
    if (NothingToDoHere()) return;
    // A command taken while sound plays (a step that started it first) is heard when the sound stops
    // or pauses after it, though the step then ends as it began, in silence: Fast Forward past the
    // end of a short file.
    if (ITransport* transport = TransportInstance(); transport && transport->GetState() != m_transportAtTrigger) return;
    // A short playback the command started may have ended before the step did: the player handed
    // its sound to the server.
    if (m_transportAtTrigger == kTransportStopped && m_firstSample.PlayedBytes() > m_playedAtTrigger) return;
    // A command that opens a window raises it when it is open already.
    const resources::Command* command = resources::FindCommand(m_command);
    if (command && command->opens != resources::Opens::Handler && !before.windows.empty() &&
        !ModelessDialogs().empty())
      return;
    // What a command computes in the background shows when it is done; a command that changes
    // something shows it long before this bound, so the wait ends on the change, never on a clock.
    const int64_t start = NowMs();
    while (m_frame && SeeVisible() == before && NowMs() - start < kEffectWaitMs)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!m_frame || !(SeeVisible() == before)) return;
    // While sound plays the window's cursors are left out of what is compared: the report names them
    // and the transport, so that a failure can be read without a replay.
    std::string where;
    if (ITransport* transport = TransportInstance())
      where = "; transport " + std::to_string(m_transportAtTrigger) + " -> " + std::to_string(transport->GetState()) +
              ", play position " + std::to_string(transport->GetPlayPosition());
    if (IWavePane* pane = ActiveWavePane())
      where += "; cursor " + std::to_string(pane->GetCursorPos()) + " of " + std::to_string(pane->GetLength());
    Fail(m_step, "noop", "the enabled command " + std::to_string(m_command) + " \"" +
                             resources::CommandMenuText(m_command) + "\" changed nothing a user can see (the active window: " +
                             (before.active.empty() ? "none" : before.active) + where + ")");
  }

  bool RewroteNamedFileAsItWas() const {
    for (const auto& [path, before] : m_savedOver) {
      std::error_code ec;
      const auto written = fs::last_write_time(path, ec);
      if (!ec && written != before) return true;
    }
    return false;
  }

  // Commands that change nothing by design in the state the step left (the same state it began in,
  // when they changed nothing), beyond those the tables above name.
  bool NothingToDoHere() {
    if (m_command == ID_ZOOM_IN || m_command == ID_PLAY_ZOOMIN || m_command == ID_ZOOMIN_X2) {
      // At the closest zoom (a view of fewer than twice the 40 frames a view keeps at least, as a
      // file of a few samples shows whole) there is no closer view.
      IWavePane* pane = ActiveWavePane();
      const int64_t frame = pane ? std::max<int64_t>(1, pane->GetPaneFormat().nBlockAlign) : 1;
      if (pane && static_cast<int64_t>(pane->GetViewEnd()) - pane->GetViewStart() < 2 * 40 * frame) return true;
    }
    // Both ends of the selection lie on zero crossings already, read from the pane's samples: the
    // snap has nowhere nearer to put them (the status bar said so when they first stayed).
    if (m_command == ID_SNAP_ZERO_CROSSING) return SelectionEndsOnZeroCrossings();
    if (m_command == ID_LIBRARY_ADDFILESTOPLAYLIST) {
      // It shows the playlist named "none": the tree may show it already.
      const libgui::CLeftView* tree = LibraryTree();
      return tree && IsAddFilesPlaylist(tree->currentItem());
    }
    if ((m_command == ID_PLAY_FROM_HERE || m_command == ID_PLAY_RANGE_HALF_SEC || m_command == ID_PLAY_RANGE_1_SEC ||
         m_command == ID_PLAY_RANGE_2_SEC || m_command == ID_PLAY_RANGE_4_SEC) &&
        (m_transportAtTrigger == kTransportRecording || m_transportAtTrigger == kTransportRecordPaused)) {
      // While the recording dialog records or listens to its input, the view plays nothing.
      return true;
    }
    if (m_command == ID_PLAY_FROM_HERE) {
      // From a place at or past the end of the wave (a click right of the drawn wave in a narrow
      // window) there is nothing to play.
      IWavePane* pane = ActiveWavePane();
      return pane && pane->PixelToPosition(WaveView()->GetContextMenuX()) >= pane->GetLength();
    }
    if ((m_command == ID_PLAY_FILE || m_command == ID_PLAY_STOP) && m_transportAtTrigger == kTransportStopped) {
      // Play plays the source from where it starts to the selection's end, the destination over its
      // selection: an empty range (a selection of nothing at or before where Play starts) is nothing
      // to play.
      CVexorView* view = WaveView();
      if (!view) return false;
      if (view->GetSourceActive() || view->GetAnalysisDisplay()) {
        IWavePane* pane = view->GetSourcePane();
        return pane && PlayStart(pane) >= pane->GetSelectionEnd();
      }
      IWavePane* pane = view->GetDestPane();
      return pane && pane->GetSelectionStart() >= pane->GetSelectionEnd();
    }
    if ((m_command == ID_FAST_FORWARD || m_command == ID_SKIP_BACK) &&
        (m_transportAtTrigger == kTransportPlaying || m_transportAtTrigger == kTransportRecording)) {
      // A skip in what plays is heard, not seen: the play position it moves is left out of the
      // picture because it moves by itself (the library's track may play under an audio window).
      return true;
    }
    if (m_command == ID_MARKER_GOTONEXTMARKER || m_command == ID_MARKER_GOTOPREVIOUSMARKER) {
      // The only marker, highlighted already: going to it again shows what shows already.
      IWavePane* pane = ActiveWavePane();
      return pane && pane->GetMarkerCount() == 1 && pane->GetHighlightedMarker() == 0;
    }
    for (const app::SampleFile& sample : app::SampleFiles())
      if (m_command == sample.command) {
        // A demo file open already is only brought forward: as the active window it shows already.
        app::CChildFrame* child = m_frame->ActiveChild();
        ui::CDocument* doc = child ? child->GetActiveDocument() : nullptr;
        return doc && fs::path(doc->GetPathName()).filename() == sample.file;
      }
    if (m_command == ID_AFDF) {
      // The continuous-noise dialog open in its adaptive face already is only raised.
      CFilterDialogLink** holder = FilterDialogHolder(CHissFilter::kFilterType);
      auto* open = holder ? dynamic_cast<CHissFilter*>(*holder) : nullptr;
      return open && open->isVisible() && open->IsAfdf();
    }
    // Its menu of bars and panes closed without a choice.
    if (m_command == ID_VIEW_CUSTOMIZE && m_menuClosed) return true;
    if (m_command == ID_FASTEDIT_HISTORY) {
      // The history pane shows the edits of an audio document: with another window active (the
      // library, a film) it stays as it is.
      app::CChildFrame* child = m_frame->ActiveChild();
      return !child || !dynamic_cast<CVexorView*>(child->GetActiveView());
    }
    return false;
  }

  // ------------------------------------------------------------------ what the user can reach
  std::vector<QAction*> EnabledCommands() {
    std::vector<QAction*> actions;
    m_frame->UpdateCommandUI();
    for (const resources::Command& c : resources::Commands()) {
      if (IsNotWalked(c.id) || ((c.ways & resources::kLibrary) && !(c.ways & ~resources::kLibrary))) continue;
      // Placeholders no menu, toolbar or key reaches.
      if (c.ways == 0 && !*c.keys) continue;
      QAction* a = m_frame->Action(c.id);
      if (a && a->isEnabled()) actions.push_back(a);
    }
    // The music library window's own menus, with their states as they open.
    // (The frame's children come in the order they were made; the application's list of widgets has
    // no order, and a walk must draw from the same list every time.)
    for (QMenu* menu : m_frame->findChildren<QMenu*>()) {
      if (!menu->objectName().startsWith("Menu") || !menu->parentWidget() ||
          !menu->parentWidget()->isVisible() || menu->parentWidget()->window() != m_frame)
        continue;
      const QString name = menu->objectName();
      if (name != QString("Menu%1").arg(IDR_LIBRARYTYPE)) continue;
      Q_EMIT menu->aboutToShow();
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isEnabled() && !IsNotWalked(a->data().toUInt())) actions.push_back(a);
    }
    // Open is how every document state begins: more often while nothing is open.
    if (QAction* open = m_frame->Action(ID_FILE_OPEN); open && open->isEnabled())
      for (int n = 0; n < (m_frame->Children().empty() ? 12 : 3); ++n) actions.push_back(open);
    return actions;
  }

  // In the order they were first seen: the application's list of windows has no order of its own.
  std::vector<QWidget*> ModelessDialogs() {
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != m_frame && w->isVisible() && qobject_cast<QDialog*>(w) && !w->isModal() && !IsProgressWindow(w) &&
          !qobject_cast<QMenu*>(w))
        found.push_back(w);
    std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return Describe(a) < Describe(b); });
    for (QWidget* w : found)
      if (!m_seen.count(w)) {
        m_seen[w] = ++m_seenCount;
        connect(w, &QObject::destroyed, this, [this, w] { m_seen.erase(w); });
      }
    std::sort(found.begin(), found.end(), [this](QWidget* a, QWidget* b) { return m_seen[a] < m_seen[b]; });
    return found;
  }

  CVexorView* WaveView() {
    CVexorView* view = CVexorView::GetActiveWaveView();
    return view && view->isVisible() ? view : nullptr;
  }

  // The tree's node of the playlist Add Files to a Playlist shows.
  static bool IsAddFilesPlaylist(const QTreeWidgetItem* item) {
    return item && item->text(0).compare(kAddFilesPlaylistName, Qt::CaseInsensitive) == 0;
  }

  // Whether each end of the active pane's selection lies on a zero crossing, by its samples as the
  // snap takes them (a frame's value is its channels' mean): the frame at the end is zero, or its
  // sign differs from the frame's before it, or the end is the end of the sound.
  bool SelectionEndsOnZeroCrossings() {
    CVexorView* view = WaveView();
    // The samples are read through the pane's own file, which a playback reads meanwhile.
    ITransport* transport = TransportInstance();
    if (!view || (transport && transport->GetState() != kTransportStopped)) return false;
    CWaveDisp& pane = view->GetSourceActive() ? view->SourcePane : view->DestPane;
    const int channels = std::max(1, static_cast<int>(pane.Channels));
    const int64_t frame = std::max(1, static_cast<int>(pane.BlockAlign));
    if (!pane.Wave || channels > 2) return false;
    const bool opened = !pane.Wave->IsOpen();
    if (opened && pane.OpenWaveForReading() != 0) return false;
    // The frame's value at a byte position, or nothing where the sound cannot be read.
    auto value = [&](int64_t at) -> std::optional<int64_t> {
      int32_t samples[2] = {0, 0};
      if (pane.Wave->Seek(at, 0) < 0 || pane.Wave->ReadSamples(samples, channels) <= 0) return std::nullopt;
      return channels == 2 ? (int64_t{samples[0]} + samples[1]) / 2 : int64_t{samples[0]};
    };
    auto onZero = [&](int64_t end) {
      if (end >= pane.GetLength()) return true;
      const std::optional<int64_t> here = value(end);
      if (!here) return false;
      if (*here == 0) return true;
      if (end < frame) return false;
      const std::optional<int64_t> before = value(end - frame);
      return before && (*before > 0) != (*here > 0);
    };
    const bool both = pane.GetSelectionStart() % frame == 0 && pane.GetSelectionEnd() % frame == 0 &&
                      onZero(pane.GetSelectionStart()) && onZero(pane.GetSelectionEnd());
    if (opened) pane.Wave->Close();
    return both;
  }

  // The pane of the wave view the user works in.
  IWavePane* ActiveWavePane() {
    CVexorView* view = WaveView();
    return view ? (view->GetSourceActive() ? view->GetSourcePane() : view->GetDestPane()) : nullptr;
  }

  libgui::CRightView* LibraryList() {
    if (!m_frame) return nullptr;
    for (libgui::CRightView* v : m_frame->findChildren<libgui::CRightView*>())
      if (v->isVisible()) return v;
    return nullptr;
  }

  // The file Edit Track opens: the first of the library's selected tracks (none without a selection).
  std::string SelectedTrackPath() {
    libgui::CRightView* list = LibraryList();
    if (!list || !list->selectionModel()) return {};
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const auto first = std::min_element(rows.begin(), rows.end(),
                                        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return list->Database().GetTune(first->row()).GetFullPath();
  }

  // The snapshot lists an open top-level window of the class `window`.
  static bool Shows(const Visible& visible, const QMetaObject* window) {
    return ("|" + visible.windows).find("|" + std::string(window->className()) + " \"") != std::string::npos;
  }

  std::vector<ui::CDocument*> OpenDocuments() {
    std::vector<ui::CDocument*> docs;
    if (!m_frame) return docs;
    for (app::CChildFrame* child : m_frame->Children())
      if (ui::CDocument* doc = child->GetActiveDocument()) docs.push_back(doc);
    return docs;
  }

  std::vector<std::string> OpenPaths() {
    std::vector<std::string> paths;
    if (!m_frame) return paths;
    for (app::CChildFrame* child : m_frame->Children())
      if (ui::CDocument* doc = child->GetActiveDocument()) paths.push_back(doc->GetPathName());
    return paths;
  }

  std::vector<std::string> AudioFiles() {
    std::vector<std::string> files;
    for (const auto& [path, state] : m_expected) {
      const std::string ext = fs::path(path).extension().string();
      if (state.md5 != "<folder>" && ext != ".txt" && ext != ".jpg" && ext != ".ses") files.push_back(path);
    }
    return files;
  }

  // ------------------------------------------------------------------ helpers
  int Draw(int n) { return n <= 1 ? 0 : static_cast<int>(m_rng() % static_cast<uint64_t>(n)); }
  // An index drawn with the given weights.
  int DrawWeighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w;
    int pick = Draw(total);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (pick < weights[i]) return static_cast<int>(i);
      pick -= weights[i];
    }
    return 0;
  }
  // Each item once, with the step that first reached it: the walk's report tells how soon it got there.
  void Reached(const std::string& item) {
    if (m_reachedSet.insert(item).second) m_reached << m_step.load() << " " << item << "\n" << std::flush;
  }

  static std::string ClassName(QWidget* w) { return w->metaObject()->className(); }
  static std::string Describe(QWidget* w) {
    if (!w) return "<none>";
    return ClassName(w) + " \"" + w->windowTitle().toStdString() + "\"";
  }
  void Record(const std::string& window, const std::string& button) { Reached("button " + window + "|" + button); }

  void Fail(size_t step, const std::string& check, const std::string& message) {
    if (m_failed) return;
    m_failed = true;
    std::printf("FAIL %zu %s %s\n", step, check.c_str(), message.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
  }

  // The time the program's main thread has worked.
  int64_t MainCpuMs() const {
    timespec t{};
    clock_gettime(m_mainClock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  // Sees whether the window is held: the event loop must turn (any nested loop counts) unless a
  // progress window shows.
  void Watch() {
    while (!m_stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const int64_t held = NowMs() - m_lastTick;
      const int64_t worked = MainCpuMs() - m_lastTickCpu;
      if (m_stepActive && (worked > kHoldLimitMs || held > kHoldWallLimitMs) && !m_progressShown)
        m_holdReported = true;
      if (held > kHangMs) {
        std::printf("FAIL %zu hang the window did not come back for %lld s\n", m_step.load(),
                    static_cast<long long>(held / 1000));
        std::fflush(stdout);
        _exit(1);
      }
    }
  }

  SessionArgs m_args;
  Folders m_folders;
  QPointer<app::CMainFrame> m_frame;
  Snapshot m_expected;
  FileRecord m_record{m_folders, m_args.folder / "record.txt"};  // the user's files as the walk knows them
  RecordChecks m_recordChecks{m_record};
  std::set<std::string> m_named;       // the files the step's confirmed save or run named
  std::set<std::string> m_savedByStep; // those of them it wrote
  std::set<std::string> m_headerWritten;  // files whose header the step let Write Wave Header rewrite
  // The files the step's save dialogs named that existed, with the time each was last written then.
  std::map<std::string, fs::file_time_type> m_savedOver;
  std::set<std::string> m_behindBack;  // files the step changed or removed behind the program's back
  std::set<std::string> m_logBases;    // the Multi-Filter's log bases the user chose, every session's
  bool m_browsingLogBase = false;      // a file dialog now answered chooses such a base
  std::set<std::string> m_timerFiles;  // the Timer Record files the user chose, every session's
  bool m_browsingTimerFile = false;    // a file dialog now answered chooses such a file
  bool m_logInputSeen = false, m_logOutputSeen = false;  // the step saw Log Input, Log Output on
  std::set<std::string> m_liveLogsWriting;               // LiveLogsBeingWritten() as the step began
  std::ofstream m_reached;
  std::set<std::string> m_reachedSet;  // what this walk reached so far, every session's
  QTimer m_tick;
  std::mt19937_64 m_rng;
  size_t m_index = 0;
  std::atomic<size_t> m_step{0};
  std::string m_what;
  unsigned m_command = 0;
  bool m_raisesOpenDialog = false;  // the step's command raises a dialog open already
  bool m_permitNew = false, m_windowSeen = false, m_final = false;
  bool m_failed = false, m_exited = false;
  bool m_killArmed = false;
  int m_endSignal = 0;          // the signal a fault step sent the program (0: none)
  bool m_settingsSaid = false;
  std::map<std::string, int> m_faultTries;  // fault steps taken that could not bring their fault about  // the program said in this session that its settings are not stored
  int64_t m_endWaitStart = 0;
  QPointer<QWidget> m_previewWindow;
  int m_previewTicks = 0;
  bool m_runCancelled = false;
  int m_killTurns = 0;
  bool m_filterRun = false;               // the step pressed Run or OK in a filter dialog
  ClassicHolders m_classicFiles;          // files of Classic Edit documents as the step began
  QTimer m_killTurn;  // a zero timer: one timeout per turn of the event loop
  std::map<QWidget*, int> m_acts;
  QPointer<QWidget> m_outsideWindow;  // a modal window up while no step runs, and since when
  int64_t m_outsideSince = 0;
  int m_transportAtTrigger = -1;        // the transport's state as the step's command was taken
  size_t m_playedAtTrigger = 0;         // the player's bytes of the step by then
  unsigned m_target = 0;                // the unreached command this step may go toward
  unsigned m_pursued = 0;               // the unreached command the last step toward one went for
  std::map<unsigned, int> m_tries;      // steps taken toward each unreached command
  unsigned m_wanted = 0;                // the command a context menu of this step is opened for
  std::string m_wantFile;               // the file an open dialog of this step is answered with
  std::string m_wantText;               // what the user types into the first text field of a dialog of this step
  std::optional<Visible> m_menuBefore;  // what the user saw as the step's menu came up
  bool m_menuClosed = false;            // the step closed a menu without a choice
  bool m_scripted = false;              // the step is a scripted one taken because it was due
  std::string m_forcedAnswer;           // the button a scripted step presses in its command's question
  Answered m_answer = Answered::None;   // how the step left the windows it answered, by its last answer
  bool m_controlsChanged = false;       // the step set a control of a dialog to another value, or typed
  bool m_wentThrough = false;           // the step went through with a window (a confirm, a file chosen)
  std::map<unsigned, std::string> m_arrangedBy;  // the arrangement each arranging command last left
  std::map<unsigned, std::string> m_leftBy;  // what the windows showed after each command's last step
  std::map<QWidget*, uint64_t> m_seen;  // modeless windows by the order the walk first saw them
  uint64_t m_seenCount = 0;
  std::set<QWidget*> m_busy;
  std::atomic<bool> m_stepActive{false}, m_progressShown{false}, m_progressSeen{false}, m_holdReported{false}, m_stop{false};
  std::atomic<int64_t> m_lastTick{0}, m_lastTickCpu{0}, m_stepStart{0};
  clockid_t m_mainClock = CLOCK_THREAD_CPUTIME_ID;
  std::thread m_watchdog;
  UndoCheck m_undo{m_args.folder / "scratch"};
  SharedState m_shared = SharedState::Load(m_args.folder / "instances.txt");
  FirstSampleCheck m_firstSample;
};

namespace {

// The program's start-up runs before the walker takes its windows: a window it raises that nothing
// answers (a box the walker does not expect) would wait until the test's own time-out, with no word
// of what it was. This watch runs from the program's start until the walker begins and ends the
// session within the hang limit, naming the window that stands.
class StartupWatch {
 public:
  explicit StartupWatch(size_t step) : m_step(step), m_thread([this] { Run(); }) {}
  ~StartupWatch() { Done(); }
  void Done() {
    {
      std::lock_guard lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    if (m_wake.wait_for(lock, std::chrono::milliseconds(kHangMs), [this] { return m_done; })) return;
    // A modal window's own event loop turns: it names the window from the thread that owns it.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          app,
          [step = m_step] {
            QWidget* box = QApplication::activeModalWidget();
            std::string name = box ? std::string(box->metaObject()->className()) + " \"" +
                                         box->windowTitle().toStdString() + "\""
                                   : std::string("no modal window");
            if (auto* message = qobject_cast<QMessageBox*>(box)) name += ": " + message->text().toStdString();
            std::printf("FAIL %zu hang at start-up a window stayed up for %lld s: %s\n", step,
                        static_cast<long long>(kHangMs / 1000), name.c_str());
            std::fflush(stdout);
            _exit(1);
          },
          Qt::QueuedConnection);
    // No event loop turns at all: the start-up itself is stuck.
    if (m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; })) return;
    std::printf("FAIL %zu hang the program's start-up did not come back for %lld s\n", m_step,
                static_cast<long long>(kHangMs / 1000 + 30));
    std::fflush(stdout);
    _exit(1);
  }

  size_t m_step;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

}  // namespace

int RunSession(const SessionArgs& args) {
  const Folders f(args.folder);
  setenv("HOME", f.home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
  setenv("XDG_CACHE_HOME", f.cache.c_str(), 1);
  setenv("XDG_DATA_HOME", f.data.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", f.documents.c_str(), 1);
  setenv("XDG_MUSIC_DIR", f.user.c_str(), 1);
  setenv("TMPDIR", f.temp.c_str(), 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  const fs::path expectedFile = args.folder / "snapshot.txt";
  if (!fs::exists(expectedFile)) {
    MakeUserFiles(f);
    SaveSnapshot(TakeSnapshot(f), expectedFile);
  } else {
    // What changed while no session ran must be what the step that ended the last session (killed
    // in its work, or exiting through its questions) may write: the files its confirmed save or run
    // named, new files after a confirmed run or save, the demo its sample command made. A session
    // that ended otherwise (by a signal, after its last step's checks) may have changed nothing.
    const Snapshot expected = LoadSnapshot(expectedFile);
    const Snapshot now = TakeSnapshot(f);
    std::set<std::string> named, made, logBases, timerFiles;
    bool mayMake = false, logInput = false, logOutput = false;
    std::string how = "last";
    {
      std::ifstream ending(args.folder / "ending.txt");
      for (std::string line; std::getline(ending, line);)
        if (line == "new")
          mayMake = true;
        else if (line == "log input")
          logInput = true;
        else if (line == "log output")
          logOutput = true;
        else if (line.rfind("named ", 0) == 0)
          named.insert(line.substr(6));
        else if (line.rfind("made ", 0) == 0)
          made.insert(line.substr(5));
        else if (line.rfind("how ", 0) == 0)
          how = line.substr(4);
    }
    // What the user chose in earlier steps for the program to write later: the Multi-Filter's log
    // bases (a log is only made, as the step's check judges it) and the Timer Record's files.
    for (const auto& [file, into] : {std::pair{"log-bases.txt", &logBases}, {"timer-files.txt", &timerFiles}}) {
      std::ifstream in(args.folder / file);
      for (std::string line; std::getline(in, line);) into->insert(line);
    }
    for (const auto& [path, state] : now) {
      auto it = expected.find(path);
      const bool same = it != expected.end() && it->second == state;
      const bool chosen = IsTimerRecording(timerFiles, path) ||
                          (it == expected.end() && (made.count(path) || IsLogOfBase(logBases, path, logInput, logOutput)));
      if (!same && (Untouchable(f, path) || !(named.count(path) || chosen || (it == expected.end() && mayMake)))) {
        std::string names;
        for (const std::string& n : named) names += (names.empty() ? "" : ", ") + n;
        std::printf("FAIL %zu files the %s step changed %s (md5 %s -> %s), which its save or run did not name (%s)\n",
                    args.from, how.c_str(), path.c_str(), it == expected.end() ? "none" : it->second.md5.c_str(),
                    state.md5.c_str(), names.empty() ? "it named no file" : ("it named only " + names).c_str());
        return 1;
      }
      // What the step's save or run wrote is the old or the new whole file, never a part.
      if (!same && state.md5 != "<folder>")
        if (const std::string part = PartlyWritten(path); !part.empty()) {
          std::printf("FAIL %zu files the %s step left a part of a file: %s\n", args.from, how.c_str(), part.c_str());
          return 1;
        }
    }
    for (const auto& [path, state] : expected)
      if (!now.count(path) && (Untouchable(f, path) || !named.count(path))) {
        std::printf("FAIL %zu files the %s step removed %s\n", args.from, how.c_str(), path.c_str());
        return 1;
      }
    SaveSnapshot(now, expectedFile);
    fs::remove(args.folder / "ending.txt");
  }
  HoldReadOnlyFolder(f);

  std::unique_ptr<Walker> walker;
  char name[] = "vexor";
  char* argv[] = {name, nullptr};
  int argc = 1;
  StartupWatch startup(args.from);
  app::RunVexor(argc, argv, [&](app::CVexorApp& vexor) {
    // From here the walker's own checks see every window that stays up.
    startup.Done();
    walker = std::make_unique<Walker>(args, vexor);
    walker->Begin();
  });
  if (!walker) {
    std::printf("FAIL %zu start the program did not start\n", args.from);
    return 1;
  }
  const size_t at = walker->Index();
  const bool exited = walker->Exited();
  const bool signalled = walker->EndedBySignal();
  walker.reset();
  // At its exit the program saved its library: nothing either instance added is lost.
  SharedState shared = SharedState::Load(args.folder / "instances.txt");
  shared.AfterSessionEnded(false);
  shared.Save(args.folder / "instances.txt");
  if (const std::string lost = shared.Lost(); !lost.empty()) {
    std::printf("FAIL %zu instances after exit %s\n", at, lost.c_str());
    return 1;
  }
  // After exit nothing is left but what a FastEdit document keeps; after an ending signal the unsaved
  // work kept for the next start stays too, and that start's own check judges what is left.
  const auto left = LeftoverWorkingFiles(f, true);
  if (!left.empty() && !signalled) {
    std::printf("FAIL %zu leftover after exit a working file was left: %s\n", at, left.front().c_str());
    return 1;
  }
  if (exited && at < args.steps.size()) return 0;  // EXIT was printed: the walk goes on in a new session
  std::printf("DONE\n");
  return 0;
}

}  // namespace walk
