/*
 * Carries out the Multi-Filter's live-run requests by passing them to the recording windows, the
 * transport or the main frame. It keeps no state of its own: the window functions are made once,
 * and transport and frame are looked up at each call. If either is absent, the request does
 * nothing or answers false.
 */
#include "app/program/MultiFilterLiveServices.h"

#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "app/program/ProgramServices.h"
#include "devices/Transport.h"
#include "devices/gui/RecordDialog.h"
#include "devices/gui/RecordingWindows.h"

namespace app {

namespace {
CMainFrame* Frame() { return TheApp() ? TheApp()->GetMainFrame() : nullptr; }

const devgui::LiveModeWindows& Windows() {
  // Making the windows constructs the program's services first, so at exit those services outlive
  // the windows that point to them.
  static const devgui::LiveModeWindows windows = devgui::MakeLiveModeWindows(&ProgramServices());
  return windows;
}
}  // namespace

CMultiFilterLiveServices& MultiFilterLiveServices() {
  static CMultiFilterLiveServices services;
  return services;
}

bool CMultiFilterLiveServices::ShowRecordDialog(QWidget* beside) {
  Windows().showRecordDialogBeside(beside);
  // Asks for the dialog's actual state, so the caller learns whether it really is open.
  return devgui::RecordDialogOpen();
}

// Live Preview records through the transport: the dialog's Record starts the capture, the log
// names and flags are the transport's own, and the transport keeps the ring.
void CMultiFilterLiveServices::StartLiveRecording() { Windows().pressRecord(); }

void CMultiFilterLiveServices::CloseRecordDialog() { Windows().closeRecordDialog(); }

void CMultiFilterLiveServices::ShowAudioControls(QWidget* beside) { Windows().showVolumeControlBeside(beside); }

void CMultiFilterLiveServices::SetLiveNames(const std::string& input, const std::string& output) {
  // Names set while there is no transport are dropped, not kept for a later one.
  if (CTransport* transport = Transport()) {
    transport->m_strLiveInputName = input;
    transport->m_strLiveOutputName = output;
  }
}

void CMultiFilterLiveServices::SetLiveRecording(bool on) {
  if (CTransport* transport = Transport()) transport->m_bLiveRecording = on;
}

void CMultiFilterLiveServices::SetInputLogging(bool on) {
  if (CTransport* transport = Transport()) transport->m_bRecordLiveInput = on;
}

void CMultiFilterLiveServices::AdoptFlashback(std::unique_ptr<IFlashback> ring) {
  // The transport takes ownership of the ring. Without a transport the ring is not moved on and is
  // destroyed with the parameter.
  if (CTransport* transport = Transport()) transport->m_pFlashback = std::move(ring);
}

bool CMultiFilterLiveServices::IsFastEditDocument(const std::string& path) {
  CMainFrame* frame = Frame();
  return frame && frame->IsFastEditDocument(path) != 0;
}

void CMultiFilterLiveServices::RefreshDocument(const std::string& path) {
  if (CMainFrame* frame = Frame()) frame->RefreshDocumentView(path);
}

}  // namespace app
