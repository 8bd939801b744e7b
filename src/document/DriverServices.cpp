/*
 * Lets the processing driver work on a document and its view without knowing their classes. A
 * driver call enters one of the two adapters, goes through the shared CDocumentDriverLink to the
 * document or view, and for wave display on to a pane. View and pane are looked up again on each
 * call instead of being cached, so a view that comes or goes is noticed. Without one, queries
 * answer 0 or false and display commands do nothing. The edit engine is separate: it keeps no
 * state and builds a fresh CWaveUtils for each call.
 */
#include "document/DriverServices.h"

#include "document/DocumentHost.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "document/WavePaneInterface.h"
#include "document/WaveUtils.h"

// ---------------------------------------------------------------------------------- the engine

bool CWaveUtilsEngine::CopyWaveFile(const std::string& source, const std::string& destination) {
  return CWaveUtils().CopyWaveFile(source, destination) != 0;
}

int CWaveUtilsEngine::RenameFile(const std::string& from, const std::string& to, bool showErrors) {
  return CWaveUtils().RenameFile(from, to, showErrors);
}

// The target is passed on as the caller's own string, so a path changed by the callee reaches the
// caller.
bool CWaveUtilsEngine::MoveWaveFile(const std::string& source, std::string& target, bool ask) {
  return CWaveUtils().MoveWaveFile(source, target, ask) != 0;
}

// IEditEngine has no parameter for the final CWaveUtils argument, so it is fixed at 0 here.
bool CWaveUtilsEngine::CopyRangeToFile(const std::string& source, const std::string& output, int64_t start,
                                       int64_t end, int64_t outputOffset) {
  return CWaveUtils().CopyRangeToFile(source, output, start, end, outputOffset, 0);
}

// Only a result of exactly 1 counts as success. Unlike in the copy and move calls, another nonzero
// value becomes false.
bool CWaveUtilsEngine::ApplyGainCurve(CWaveBuffer& buffer, int64_t start, int64_t end, const std::string& output,
                                      int action, double g0, double g1, double g2, double g3) {
  return CWaveUtils().ApplyGainCurve(buffer, start, end, output, action, g0, g1, g2, g3) == 1;
}

// SetEditEngine is given an address, so the engine is static and outlives this call. Calling again
// installs the same object.
void InstallDriverServices() {
  static CWaveUtilsEngine engine;
  SetEditEngine(&engine);
}

// -------------------------------------------------------------------------------- the document

IVexorView* CDocumentDriverLink::View() const { return m_document.GetView(); }

// Points into the document itself, so the pointer is good only while the document lives.
CWaveBuffer* CDriverDocumentAdapter::GetSourceWave() { return &m_link.Document().m_SourceWave; }
CWaveBuffer* CDriverDocumentAdapter::GetDestWave() { return &m_link.Document().m_DestWave; }
std::string CDriverDocumentAdapter::GetPathName() const { return m_link.Document().GetPathName(); }
std::string CDriverDocumentAdapter::GetDestPath() const { return m_link.Document().m_strDestPath; }
// Changes the path alone: the destination wave stays as it is and the view is not told.
// CDriverViewAdapter::SetDestinationPath does all three.
void CDriverDocumentAdapter::SetDestPath(const std::string& path) { m_link.Document().m_strDestPath = path; }
int64_t CDriverDocumentAdapter::GetPreviewFrom() const { return m_link.Document().m_nPreviewFrom; }
bool CDriverDocumentAdapter::GetSyncMode() const { return m_link.Document().m_bSyncScroll != 0; }
bool CDriverDocumentAdapter::IsFastEdit() const { return m_link.Document().m_bFastEdit; }
bool CDriverDocumentAdapter::GetDestMadeByRun() const { return m_link.Document().m_bDestUnsaved != 0; }
void CDriverDocumentAdapter::SetDestMadeByRun(bool made) { m_link.Document().m_bDestUnsaved = made ? 1 : 0; }
bool CDriverDocumentAdapter::IsModified() const { return m_link.Document().IsModified(); }
void CDriverDocumentAdapter::SetModifiedFlag(bool modified) { m_link.Document().SetModifiedFlag(modified); }
// Goes through the installed host, not the link's view, so that every window on the document can
// be reached. Under the headless host it does nothing.
void CDriverDocumentAdapter::UpdateAllViews() { DocumentHost().UpdateAllViews(&m_link.Document()); }
void CDriverDocumentAdapter::SetCloseDuringOperation(bool on) {
  m_link.Document().m_bCloseDuringOperation = on ? 1 : 0;
}
bool CDriverDocumentAdapter::SaveAndClose() { return m_link.Document().SaveAndClose(); }
// The batch run's silent forms: no dialog, no question.
bool CDriverDocumentAdapter::GainNormalize(double targetDb) { return m_link.Document().GainNormalize(true, true, targetDb); }
bool CDriverDocumentAdapter::ChangeSampleRate(int sampleRate, int bits, int dither, const std::string& output) {
  return m_link.Document().ChangeSampleRate(sampleRate, bits, dither, output);
}
// Null when the document has no view, so the driver must test it before use.
IDriverView* CDriverDocumentAdapter::GetView() { return m_link.GetDriverView(); }

// ------------------------------------------------------------------------------------ the view

IDriverDocument* CDriverViewAdapter::GetDocument() { return m_link.GetDriverDocument(); }

bool CDriverViewAdapter::IsSinglePane() const {
  IVexorView* view = m_link.View();
  return view && view->GetFastEdit();
}

// The analysis display being on is not enough: when the view also reports the histogram, the
// answer is false.
bool CDriverViewAdapter::IsSpectrogramShown() const {
  IVexorView* view = m_link.View();
  return view && view->GetAnalysisDisplay() && !view->GetHistogram();
}

// The one place where panes are resolved. The result is null without a view, and may be null when
// the view returns no such pane, so each caller tests it. A value other than Source selects the
// destination pane.
IWavePane* CDriverViewAdapter::Pane(DriverPane pane) const {
  IVexorView* view = m_link.View();
  if (!view) return nullptr;
  return pane == DriverPane::Source ? view->GetSourcePane() : view->GetDestPane();
}

// Both outputs are written in every case and must not be null. Without a pane they become 0 and 0,
// which a caller cannot tell from an empty selection at the start.
void CDriverViewAdapter::GetSourceSelection(uint32_t* start, uint32_t* end) {
  IWavePane* pane = Pane(DriverPane::Source);
  *start = pane ? pane->GetSelectionStart() : 0;
  *end = pane ? pane->GetSelectionEnd() : 0;
}

// Covers both panes and skips a missing one, so it also works when the view has a single pane.
void CDriverViewAdapter::RemovePlayCursors() {
  for (DriverPane p : {DriverPane::Source, DriverPane::Destination})
    if (IWavePane* pane = Pane(p)) pane->MovePlayCursor(-1);
}

// The wave is closed before the path changes, so the document does not pair the new path with a
// wave still open on the old file. The document part is done even without a view; the view is told
// last, when the document already holds the new state.
void CDriverViewAdapter::SetDestinationPath(const std::string& path) {
  CVexorDoc& document = m_link.Document();
  document.m_DestWave.Close();
  document.m_strDestPath = path;
  if (IVexorView* view = m_link.View()) view->SetDestinationPath(path);
}

// Read from the document, so it answers even when there is no view.
std::string CDriverViewAdapter::GetDestinationPath() const { return m_link.Document().m_strDestPath; }

// A result of 0 also covers a missing pane, in which case the wave is not attached anywhere.
int CDriverViewAdapter::AttachWave(DriverPane pane, CWaveBuffer* wave, int showSamples) {
  IWavePane* p = Pane(pane);
  return p ? p->AttachWave(wave, showSamples) : 0;
}

int CDriverViewAdapter::BuildPeakFile(DriverPane pane, uint32_t start, uint32_t end) {
  IWavePane* p = Pane(pane);
  return p ? p->BuildPeakFile(start, end) : 0;
}

void CDriverViewAdapter::ReloadWave(DriverPane pane) {
  if (IWavePane* p = Pane(pane)) p->ReloadWave();
}

int CDriverViewAdapter::LoadOverview(DriverPane pane) {
  IWavePane* p = Pane(pane);
  return p ? p->LoadOverview() : 0;
}

// Follows the same rule as GetSourceSelection: both outputs are set, to 0 and 0 when the pane is
// missing.
void CDriverViewAdapter::GetVisibleRange(DriverPane pane, uint32_t* start, uint32_t* end) {
  IWavePane* p = Pane(pane);
  *start = p ? p->GetViewStart() : 0;
  *end = p ? p->GetViewEnd() : 0;
}

int CDriverViewAdapter::SetVisibleRange(DriverPane pane, uint32_t start, uint32_t end) {
  IWavePane* p = Pane(pane);
  return p ? p->SetVisibleRange(start, end) : 0;
}

uint32_t CDriverViewAdapter::GetLength(DriverPane pane) {
  IWavePane* p = Pane(pane);
  return p ? p->GetLength() : 0;
}

void CDriverViewAdapter::SetSelectionEnd(DriverPane pane, uint32_t position) {
  if (IWavePane* p = Pane(pane)) p->SetSelectionEnd(position);
}

void CDriverViewAdapter::Redraw(DriverPane pane) {
  if (IWavePane* p = Pane(pane)) p->Redraw();
}

void CDriverViewAdapter::Invalidate() {
  if (IVexorView* view = m_link.View()) view->Invalidate();
}

// Making the source side active belongs to the view and selecting to the pane, hence two separate
// lookups. The source side stays active afterwards.
void CDriverViewAdapter::SelectMs(double startMs, double endMs) {
  if (IVexorView* view = m_link.View()) view->SetSourceActive(true);
  if (IWavePane* p = Pane(DriverPane::Source)) p->SelectMs(startMs, endMs);
}

void CDriverViewAdapter::SelectLastMs(double ms) {
  if (IVexorView* view = m_link.View()) view->SetSourceActive(true);
  if (IWavePane* p = Pane(DriverPane::Source)) p->SelectLastMs(ms);
}
