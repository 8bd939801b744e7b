#pragma once
// The modeless recording dialog (CRecordDlg) as the documents see it: while it is open it takes
// over the transport commands. The devices' dialog registers itself here while it is open.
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
