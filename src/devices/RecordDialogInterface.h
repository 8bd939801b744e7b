#pragma once
// The modeless recording dialog (CRecordDlg) as the documents see it: while it is open it takes
// over the transport commands. The devices' dialog registers itself here while it is open.
#include "wave/TransportInterface.h"

class IRecordDialog {
 public:
  virtual ~IRecordDialog() = default;
  virtual void OnRecord() {}            // Play
  virtual void OnPreview() {}           // Pause
  virtual void StopTransport() {}       // Stop
  virtual void ResetElapsedTime() {}    // Rewind
  virtual void ShowRecordedLength() {}  // Fast forward to the end
};

// The open recording dialog, or null.
inline IRecordDialog*& RecordDialogInstance() {
  static IRecordDialog* dialog = nullptr;
  return dialog;
}

// While the dialog is open Pause is its Pause, which does nothing to a take or a playback paused
// already (its Rec, the main window's Play, goes on): Pause File is greyed then, in an audio window
// and without one alike.
inline bool RecordDialogPausedAlready(int transportState) {
  return RecordDialogInstance() && (transportState == kTransportPaused || transportState == kTransportRecordPaused);
}
