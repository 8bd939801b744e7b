/*
 * Answers what the frame, the CD windows, the recording dialog and the audio view ask of the
 * application by forwarding each request to the code that does the work. One shared object serves
 * all four interfaces and stores nothing itself. The application and its frame are looked up at
 * each call, so the object may exist before either does; queries that need them then answer false.
 */
#include "app/program/ProgramServices.h"

#include "app/VexorApp.h"
#include "app/program/RipLibrary.h"
#include "cd/gui/CdWindows.h"
#include "codecs/gui/CodecDialogs.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordingWindows.h"
#include "filters/dialogs/FilterDialog.h"
#include "settings/VxGlobals.h"

namespace app {

namespace {
// Null when there is no application, so callers that use the frame here test it first.
CMainFrame* Frame() { return TheApp() ? TheApp()->GetMainFrame() : nullptr; }
}  // namespace

CProgramServices& ProgramServices() {
  static CProgramServices services;
  return services;
}

void CProgramServices::OpenRecordDialog() { devgui::OpenRecordDialog(Frame(), this); }

bool CProgramServices::RecordDialogOpen() const { return devgui::RecordDialogOpen(); }
bool CProgramServices::CloseRecordDialog() { return devgui::CloseRecordDialog(); }

void CProgramServices::ApplyVoxPreset() {
  // The preset reaches only a recording dialog that already exists; none is opened for it.
  if (devgui::CRecordDlg* dialog = devgui::CRecordDlg::Instance()) dialog->ApplyVoxPreset();
}

void CProgramServices::StartRecording(const std::string* recordFile) {
  devgui::StartTimedRecording(Frame(), this, recordFile);
}

void CProgramServices::StopRecording(bool openAfter) { devgui::StopTimedRecording(openAfter); }

bool CProgramServices::DropOnBurner(const std::string& path, QPoint framePoint) {
  CMainFrame* frame = Frame();
  // The point arrives in frame coordinates and the burner wants screen ones: with the frame's
  // origin at (100, 50), point (20, 30) becomes (120, 80).
  return frame && cdgui::DropOnBurner(path, frame->mapToGlobal(framePoint));
}

void CProgramServices::EnableLibraryCdAccess(bool enable) {
  if (CMainFrame* frame = Frame()) frame->EnableCdAccess(enable);
}

void CProgramServices::ShowPreferences(int page) {
  if (CVexorApp* vexor = TheApp()) vexor->ShowPreferences(page);
}

void CProgramServices::OggSetup(QWidget*) {
  const CVxGlobals& g = GetGlobals();
  codecsgui::COggSetup dialog(g.OggEncBitrate);  // OK stores mode, quality and bit rate back
  // The constructor takes only the bit rate, so mode and quality must be set before DoModal.
  dialog.m_nMode = g.OggEncMode;
  dialog.m_dQuality = g.OggEncQuality;
  dialog.DoModal();
}

void CProgramServices::OpenFile(const std::string& path) {
  if (CVexorApp* vexor = TheApp()) vexor->OpenWaveFile(path);
}

void CProgramServices::AddRipToLibrary(RipSession& session, const RipSession::Result& result) {
  // The namespace is spelled out because this method's own name hides the free function.
  app::AddRipToLibrary(Frame(), session, result);
}

bool CProgramServices::IsDocumentOpen(const std::string& path) const {
  const CVexorApp* vexor = TheApp();
  return vexor && vexor->IsDocumentOpen(path);
}

void CProgramServices::OpenDocument(const std::string& path) {
  // Same route as OpenFile; the two names belong to different interfaces.
  if (CVexorApp* vexor = TheApp()) vexor->OpenWaveFile(path);
}

bool CProgramServices::IsMainWindowMinimised() const {
  const CMainFrame* frame = Frame();
  return frame && frame->isMinimized();
}

bool CProgramServices::StatusProgressShown() const {
  const CMainFrame* frame = Frame();
  return frame && frame->IsBusy();
}

bool CProgramServices::FilterDialogOpen() const { return ActiveFilterDialog() != nullptr; }

}  // namespace app
