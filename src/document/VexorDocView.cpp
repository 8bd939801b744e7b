// Selection, display and transport keys of the audio document.
#include <algorithm>
#include <filesystem>

#include "devices/RecordDialogInterface.h"
#include "document/CutList.h"
#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "platform/Globals.h"
#include "platform/Status.h"
#include "settings/VxGlobals.h"
#include "wave/TransportInterface.h"
#include "wave/WaveIO.h"

namespace {
uint32_t NudgeBytes() { return static_cast<uint32_t>(std::max(0, GetGlobals().Nudge)); }
}  // namespace

void CVexorDoc::OnNudgeEndLeft() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const uint32_t end = pane->GetSelectionEnd();
  pane->SetSelectionEnd(end - std::min(end, NudgeBytes()));
  pane->Redraw();
}

void CVexorDoc::OnNudgeEndRight() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const uint64_t end = static_cast<uint64_t>(pane->GetSelectionEnd()) + NudgeBytes();
  pane->SetSelectionEnd(static_cast<uint32_t>(std::min<uint64_t>(end, pane->GetLength())));
  pane->Redraw();
}

void CVexorDoc::OnNudgeStartLeft() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const uint32_t start = pane->GetSelectionStart();
  pane->SetSelectionStart(start - std::min(start, NudgeBytes()));
  pane->Redraw();
}

void CVexorDoc::OnNudgeStartRight() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const uint64_t start = static_cast<uint64_t>(pane->GetSelectionStart()) + NudgeBytes();
  pane->SetSelectionStart(static_cast<uint32_t>(std::min<uint64_t>(start, pane->GetLength())));
  pane->Redraw();
}

void CVexorDoc::OnEditSelectAll() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  pane->SetSelectionStart(0);
  pane->SetSelectionEnd(pane->GetLength());
  const CVxGlobals& globals = GetGlobals();
  if (globals.SpectroFDef)
    pane->SetFrequencyBand(10.0, pane->GetPaneFormat().nSamplesPerSec / 2.0);
  else
    pane->SetFrequencyBand(globals.SpectroFMinFp, globals.SpectroFMaxFp);
  pane->Redraw();
}

void CVexorDoc::OnSnapToZeroCrossing() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  platform::BeginWaitCursor();
  const uint32_t start = pane->GetSelectionStart(), end = pane->GetSelectionEnd();
  pane->SnapSelectionToZeroCrossings();
  pane->Redraw();
  platform::EndWaitCursor();
  // Ends that stay would look like a key that did nothing: the status bar says why they stay.
  if (pane->GetSelectionStart() == start && pane->GetSelectionEnd() == end)
    platform::ShowStatusText(kSnapStaysText);
}

void CVexorDoc::OnPageForward() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const uint32_t width = pane->GetViewEnd() - pane->GetViewStart();
  const uint32_t length = pane->GetLength();
  uint32_t start = pane->GetViewEnd();
  if (static_cast<uint64_t>(start) + width > length) start = length - std::min(length, width);
  pane->SetVisibleRange(start, start + width);
  pane->Redraw();
}

void CVexorDoc::OnPageBack() {
  IWavePane* pane = ActivePane();
  if (!pane) return;
  const uint32_t width = pane->GetViewEnd() - pane->GetViewStart();
  const uint32_t start = pane->GetViewStart();
  if (start == 0)
    pane->SetVisibleRange(0, width);
  else
    pane->SetVisibleRange(start - std::min(start, width), start);
  pane->Redraw();
}

void CVexorDoc::OnSelectDestPane() {
  if (!m_pView) return;
  m_pView->SetSourceActive(false);
  m_pView->Invalidate();
}

void CVexorDoc::OnSelectSourcePane() {
  if (!m_pView) return;
  m_pView->SetSourceActive(true);
  m_pView->Invalidate();
}

void CVexorDoc::OnPlayStop() {
  ITransport* transport = TransportInstance();
  const int state = transport ? transport->GetState() : kTransportStopped;
  if (state == kTransportStopped || state == kTransportPaused)
    OnPlayFile();
  else
    OnStopFile();
}

void CVexorDoc::OnPause() {
  if (RecordDialogInstance() || FrameBusy()) return;
  if (ITransport* transport = TransportInstance()) transport->PausePlayback();
}

void CVexorDoc::OnSkipBack() {
  if (ITransport* transport = TransportInstance()) transport->SkipBack();
}

void CVexorDoc::OnPlayLooped() {
  m_bLoopPlay = m_bLoopPlay ? 0 : 1;
  ITransport* transport = TransportInstance();
  if (transport) transport->SetLoop(m_bLoopPlay != 0);
  if (m_bLoopPlay)
    OnPlayFile();
  else if (transport)
    transport->StopPlayback();
}

void CVexorDoc::OnPreviewFromHere() {
  IWavePane* pane = ActivePane();
  if (!pane || !m_pView) return;
  // The driver reads the position while the dialog's Preview starts; without a live filter
  // dialog nothing previews.
  m_nPreviewFrom = static_cast<int32_t>(pane->PixelToPosition(m_pView->GetContextMenuX()));
  DocumentHost().PreviewActiveFilterDialog();
  m_nPreviewFrom = 0;
}

int CVexorDoc::SetDisplayMode(bool show, bool histogram) {
  if (!m_pView) return 0;
  if (m_pView->GetFastEdit()) {
    m_pView->ShowAnalysisDisplay(show, histogram);
  } else {
    if (IsModified() && m_bDestUnsaved && !SaveModified()) return 0;
    // The lower pane shows the source while the display is on; the document keeps no destination
    // then, so no destination command can reach the source file. The result it showed is kept
    // aside and shown again when the display goes.
    if (show && !m_bAnalysisOfSource) {
      // A result the user just declined to keep is gone and nothing is set aside: its working
      // file's name is free again, and the next working file made (another window's result, an undo
      // copy) would otherwise come back as this window's destination when the display goes.
      std::error_code ec;
      const bool kept = !m_strDestPath.empty() && std::filesystem::exists(m_strDestPath, ec);
      m_strDestBehindAnalysis = kept ? m_strDestPath : std::string();
      m_bDestBehindAnalysisUnsaved = kept && m_bDestUnsaved != 0;
    }
    m_pView->ShowAnalysisDisplay(show, histogram);
    m_bAnalysisOfSource = show;
    m_DestWave.Close();
    if (show) {
      m_strDestPath.clear();
      m_pView->SetDestinationPath(GetPathName());
    } else {
      RestoreDestinationBehindAnalysis();
    }
  }
  UpdateAllViews();
  m_pView->UpdatePaneCursor();
  return 1;
}

void CVexorDoc::OnViewSpectrogram() {
  if (!m_pView) return;
  if (m_pView->GetHistogram())
    SetDisplayMode(true, false);
  else
    SetDisplayMode(!m_pView->GetAnalysisDisplay(), false);
}

void CVexorDoc::OnViewHistogram() {
  if (!m_pView) return;
  if (!m_pView->GetHistogram())
    SetDisplayMode(true, true);
  else
    SetDisplayMode(false, false);
}

void CVexorDoc::OnViewPhase() {
  if (!m_pView) return;
  m_nPhaseView = m_nPhaseView ? 0 : 1;
  IWavePane* pane = m_pView->GetFastEdit() ? SourcePane() : DestPane();
  if (m_nPhaseView) {
    m_pView->ResetFrequencyRange();
    if (pane) pane->SetStereoAngleMode(true);
    SetDisplayMode(true, false);
  } else {
    if (pane) pane->SetStereoAngleMode(false);
    RefreshEditedPane(false);
  }
}

void CVexorDoc::OnCloseAnalysisDisplay() {
  // Esc with the wave shown has nothing to close (and keeps the band the spectrogram shows next).
  if (!m_pView || !m_pView->GetAnalysisDisplay()) return;
  m_pView->ResetFrequencyRange();
  m_pView->ShowAnalysisDisplay(false, false);
  if (m_bAnalysisOfSource) {
    // The source is no longer shown as the lower pane; the document had no destination meanwhile.
    m_bAnalysisOfSource = false;
    RestoreDestinationBehindAnalysis();
  }
}

void CVexorDoc::RestoreDestinationBehindAnalysis() {
  // A result made while the display was on replaces the one before, which goes when nobody saved
  // it; a file gone meanwhile (removed behind the program's back) is not shown again.
  std::error_code ec;
  if (m_strDestPath.empty() && !m_strDestBehindAnalysis.empty() &&
      std::filesystem::exists(m_strDestBehindAnalysis, ec))
    m_strDestPath = m_strDestBehindAnalysis;
  // Shown again, it stays; otherwise it goes unless it was saved.
  DiscardDestinationBehindAnalysis();
  m_pView->SetDestinationPath(m_strDestPath);
}

void CVexorDoc::ReloadRewrittenHeader(bool source) {
  CWaveBuffer& wave = source ? m_SourceWave : m_DestWave;
  const std::string path = source ? GetPathName() : m_strDestPath;
  if (source && m_bFastEdit) {
    // Queued edits were made on the file as its old header read it, and a session names its format:
    // they stay, on the old reading, and the title's "*" says that Save writes other than the file
    // holds now. A session that holds only the opening starts again from the file as it reads now.
    if (const auto* cuts = dynamic_cast<const CCutList*>(m_SourceWave.GetCutList());
        cuts && cuts->IsOpen() && cuts->GetEditCount() > 1) {
      SetModifiedFlag(true);
      UpdateAllViews();
      return;
    }
    m_SourceWave.CloseCutList(false);
  }
  // What plays may be read from the file being reopened: it stops first.
  if (ITransport* transport = TransportInstance();
      transport && (transport->GetState() == kTransportPlaying || transport->GetState() == kTransportPaused)) {
    transport->StopPlayback();
    m_pView->KillPlayCursorTimer();
  }
  wave.Close();
  const int rc = wave.Open(path, false);
  wave.Close();
  if (rc != 0) return;
  if (source)
    m_pView->SetSourcePath(path);
  else
    m_pView->SetDestinationPath(path);
  UpdateAllViews();
}

void CVexorDoc::OnMarkSilence() { DocumentHost().ShowMarkSilence(this); }

namespace {

// Whether the file's header names another layout than the one `wave` read from it.
bool HeaderDiffersFrom(const std::string& path, const CWaveBuffer& wave) {
  if (path.empty()) return false;
  WAVEFORMATEX read{};
  wave.GetFormat(&read);
  uint32_t dataBytes = 0;
  int channels = 0, rate = 0, bits = 0, blockAlign = 0;
  if (CWaveIO::GetFileInfo(path, &dataBytes, &channels, &rate, &bits, &blockAlign, nullptr, nullptr, nullptr) != 0)
    return false;
  return channels != read.nChannels || rate != static_cast<int>(read.nSamplesPerSec) ||
         bits != read.wBitsPerSample || blockAlign != read.nBlockAlign;
}

}  // namespace

void CVexorDoc::OnViewFileinfo() {
  if (!m_pView) return;
  const bool source = m_pView->GetSourceActive();
  const std::string path = source ? GetPathName() : m_strDestPath;
  CWaveBuffer& wave = source ? m_SourceWave : m_DestWave;
  DocumentHost().ShowFileInfo(path, &wave);
  // Its Wave Header Editor may have rewritten the file's format: the document then shows the file
  // as its new header reads, rather than keeping a sound the file no longer holds.
  if (HeaderDiffersFrom(path, wave)) ReloadRewrittenHeader(source);
  if (IWavePane* pane = ActivePane()) pane->Redraw();
  if (!m_bFastEdit && m_pView->GetAnalysisDisplay()) {
    IWavePane* other = source ? DestPane() : SourcePane();
    if (other) other->Redraw();
  }
}
