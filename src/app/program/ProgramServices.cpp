#include "app/program/ProgramServices.h"

#include "app/VexorApp.h"
#include "cd/gui/CdWindows.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordingWindows.h"

namespace app {

namespace {
CMainFrame* Frame() { return TheApp() ? TheApp()->GetMainFrame() : nullptr; }
}  // namespace

CProgramServices& ProgramServices() {
  static CProgramServices services;
  return services;
}

void CProgramServices::OpenRecordDialog() { devgui::OpenRecordDialog(Frame()); }

bool CProgramServices::RecordDialogOpen() const { return devgui::RecordDialogOpen(); }

void CProgramServices::ApplyVoxPreset() {
  if (devgui::CRecordDlg* dialog = devgui::CRecordDlg::Instance()) dialog->ApplyVoxPreset();
}

void CProgramServices::StartRecording(const std::string* recordFile) {
  devgui::StartTimedRecording(Frame(), recordFile);
}

void CProgramServices::StopRecording(bool openAfter) { devgui::StopTimedRecording(openAfter); }

bool CProgramServices::DropOnBurner(const std::string& path, QPoint framePoint) {
  CMainFrame* frame = Frame();
  return frame && cdgui::DropOnBurner(path, frame->mapToGlobal(framePoint));
}

}  // namespace app
