#include "devices/gui/RecordingWindows.h"

#include <QWidget>

#include "devices/TimerRecord.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/TimerRecordDialog.h"
#include "devices/gui/VolumeControl.h"

namespace devgui {

CRecordDlg* OpenRecordDialog(QWidget* parent, IRecordServices* services) {
  if (CRecordDlg* open = CRecordDlg::Instance()) {
    open->show();
    open->raise();
    return open;
  }
  auto* dialog = new CRecordDlg(parent);
  RecordSession& session = dialog->Session();
  if (services) {
    session.isDocumentOpen = [services](const std::string& path) { return services->IsDocumentOpen(path); };
    session.openDocument = [services](const std::string& path) { services->OpenDocument(path); };
    session.isMainWindowMinimised = [services] { return services->IsMainWindowMinimised(); };
  }
  // Without a desktop mixer program "Set Levels" opens our own Volume Control.
  CRecordDlg::OpenVolumeControlHook() = [parent] { AudioControls::Open(parent); };
  dialog->Create(parent);
  return dialog;
}

bool RecordDialogOpen() { return CRecordDlg::Instance() != nullptr; }

bool CloseRecordDialog() {
  CRecordDlg* dialog = CRecordDlg::Instance();
  return !dialog || dialog->CloseAsUser();
}

void StartTimedRecording(QWidget* parent, IRecordServices* services, const std::string* file) {
  CRecordDlg* dialog = OpenRecordDialog(parent, services);
  CTransport* transport = Transport();
  const int state = transport ? transport->GetState() : kTransportStopped;
  // The name is taken while nothing runs; the start after the early message keeps the working file
  // made ready then. The named file itself is only replaced once a recording is kept.
  if (file && state == kTransportStopped) dialog->Session().RecordTimedInto(*file);
  if (TimerRecordThread().StartPending()) {
    // Ahead of the set time: the device runs and the meters move, nothing is kept yet.
    if (state == kTransportStopped) dialog->OnPreview();
    return;
  }
  if (state == kTransportStopped || state == kTransportRecordPaused) dialog->OnRecord();
}

void StopTimedRecording(bool openAfter) {
  if (CRecordDlg* dialog = CRecordDlg::Instance()) dialog->StopAndClose(openAfter);
}

void OpenRecordDialogWithVox(QWidget* parent, IRecordServices* services) {
  OpenRecordDialog(parent, services)->ApplyVoxPreset();
}

void RunTimerRecordDialog(QWidget* parent) {
  CTimerRecord dialog(parent);
  dialog.DoModal();
}

LiveModeWindows MakeLiveModeWindows(IRecordServices* services) {
  LiveModeWindows windows;
  windows.showRecordDialogBeside = [services](QWidget* window) {
    OpenRecordDialog(window ? window->window() : nullptr, services)->ShowBesideWindow(window);
  };
  windows.pressRecord = [] {
    if (CRecordDlg* dialog = CRecordDlg::Instance()) dialog->OnRecord();
  };
  windows.closeRecordDialog = [] {
    if (CRecordDlg* dialog = CRecordDlg::Instance()) dialog->SaveSettingsAndClose();
  };
  windows.showVolumeControlBeside = [](QWidget* window) { AudioControls::Open(nullptr, window); };
  return windows;
}

}  // namespace devgui
