#pragma once
// How the rest of the program opens the recording windows: the shell's commands and its WM_USER+3
// and WM_USER+4 handlers, and the Multi-Filter's live mode, which places the recording dialog and
// the Volume Control beside its own window.
#include <functional>
#include <string>

class QWidget;

namespace devgui {

class CRecordDlg;

// What the recording dialog asks of the application, handed to the dialog where it is made. A
// dialog made without it (null) sees no open documents, opens none after recording and takes the
// main window for shown.
class IRecordServices {
 public:
  virtual ~IRecordServices() = default;
  // A document of this path is open in the application (a recording is not saved over it).
  virtual bool IsDocumentOpen(const std::string& path) const = 0;
  // Opens the kept recording as a document.
  virtual void OpenDocument(const std::string& path) = 0;
  // The main window is minimised (a timed recording then opens nothing when it stops).
  virtual bool IsMainWindowMinimised() const = 0;
};

// "&Record File...": opens the modeless dialog over `parent`, or returns the open one.
CRecordDlg* OpenRecordDialog(QWidget* parent, IRecordServices* services);
bool RecordDialogOpen();
// The open dialog closes as its Close button does; true when no dialog is left open.
bool CloseRecordDialog();
// WM_USER+3: the dialog opens when needed, takes the file name (when given) and records; the early
// message of the timer thread (its StartPending()) only makes the recording ready (record pause).
void StartTimedRecording(QWidget* parent, IRecordServices* services, const std::string* file);
// WM_USER+4: the open dialog stops, opens the recording (when asked) and closes.
void StopTimedRecording(bool openAfter);
// The VOX-record task: the dialog opens when needed and takes its VOX preset.
void OpenRecordDialogWithVox(QWidget* parent, IRecordServices* services);
// "Timer Record...": the modal Timer Recording dialog.
void RunTimerRecordDialog(QWidget* parent);

// The Multi-Filter's live mode reaches the windows through these.
struct LiveModeWindows {
  // Opens the recording dialog in live mode, left of `window` with the same top edge.
  std::function<void(QWidget* window)> showRecordDialogBeside;
  // Presses the dialog's Record.
  std::function<void()> pressRecord;
  // The Multi-Filter closes: the dialog saves its settings and closes.
  std::function<void()> closeRecordDialog;
  // Raises the open Volume Control, else opens it right of `window` with the same top edge.
  std::function<void(QWidget* window)> showVolumeControlBeside;
};
// The windows' entries for the Multi-Filter's hook; the recording dialog they open gets `services`.
LiveModeWindows MakeLiveModeWindows(IRecordServices* services);

}  // namespace devgui
