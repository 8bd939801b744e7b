/*
 * Gives the processing driver its view and progress window, and opens files through the
 * application. Opening a progress dialog first closes any earlier one, so m_progress tracks at
 * most one.
 */
#include "app/FrameDriverHost.h"

#include "app/AudioDoc.h"
#include "app/MainFrame.h"
#include "document/DriverServices.h"
#include "app/VexorApp.h"
#include "platform/Pump.h"
#include "ui/ProgressDlg.h"
#include "wave/WaveBuffer.h"

namespace app {

CFrameDriverShell::CFrameDriverShell(CMainFrame* frame) : m_frame(frame) {}

// The dialog was given the address of m_progress, so it is told to close before that member goes.
CFrameDriverShell::~CFrameDriverShell() { CloseProgressDialog(); }

IDriverView* CFrameDriverShell::GetActiveWaveView() {
  auto* doc = m_frame ? dynamic_cast<CAudioDoc*>(m_frame->ActiveDocument()) : nullptr;
  return doc ? doc->DriverLink().GetDriverView() : nullptr;
}

void CFrameDriverShell::OpenProgressDialog(CWaveBuffer* source, int64_t rangeBytes) {
  CloseProgressDialog();
  auto* dialog = new ui::CProgressDlg;
  WAVEFORMATEX format{};
  // Without a source the format stays zeroed, so SetRun gets 0 channels and 0 bits.
  if (source) source->GetFormat(&format);
  dialog->SetRun(format.nChannels, format.wBitsPerSample, static_cast<int32_t>(rangeBytes));
  dialog->SetOwnerPointer(&m_progress);
  m_progress = dialog;
  dialog->Create(m_frame);
  dialog->show();
  platform::PumpMessages();
}

void CFrameDriverShell::CloseProgressDialog() {
  // The dialog clears the pointer and deletes itself once the event loop is back.
  if (m_progress) m_progress->DestroyWindow();
  m_progress = nullptr;
}

// OpenWaveFile's 0 counts as success; no application object means false.
bool CFrameDriverShell::OpenDocumentFile(const std::string& path) {
  CVexorApp* app = TheApp();
  return app && app->OpenWaveFile(path) == 0;
}

}  // namespace app
