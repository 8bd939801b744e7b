#pragma once
// What the filter dialogs reach outside themselves: the processing driver (CMainFrame::RunFilter)
// and the active audio view's analysis display (command 33041). Runs go to the process's driver
// unless an entry is installed (tests install a fake); the view hook is installed by the shell
// once views exist, and without one the command is ignored.
#include <functional>

class CFilterDialogLink;

// CMainFrame::RunFilter (filter type, dialog, preview flag, channel mode, -1 = from the source):
// returns when the run has ended; nonzero when it ran to the end.
using FilterRunEntry = std::function<int(int type, CFilterDialogLink* dialog, int preview, int channelMode)>;
FilterRunEntry SetFilterRunEntry(FilterRunEntry entry);
// Runs through the installed entry, else through the process's driver. The dialog is held for the
// run (CFilterDialogLink::HoldForRun): closed during it, the object is still there when the call
// returns, so the caller's IsWindowAlive() after the run is safe to ask.
int RunFilterThroughFrame(int type, CFilterDialogLink* dialog, int preview, int channelMode);

class IFilterDialogViewHook {
 public:
  virtual ~IFilterDialogViewHook() = default;
  // When the active window's view is the audio view: resets its spectrogram frequency range and
  // switches its spectrogram or histogram display off.
  virtual void CloseActiveAnalysisDisplay() {}
};
// Installs the hook (null: the no-op one); returns the previous one.
IFilterDialogViewHook* SetFilterDialogViewHook(IFilterDialogViewHook* hook);
IFilterDialogViewHook& FilterDialogViewHook();
