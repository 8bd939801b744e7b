/*
 * Connects the documents to the Qt windows, dialogs and clipboard. The host finds the windows on a
 * document by walking the main frame's children and comparing addresses; closing, view updates and
 * the check for open files build on that walk. Dialog requests are passed on to the
 * IDocumentDialogs object given at construction. Work that must not run inside a document's own
 * command is put off with a zero timer. The clipboard service offers the path of a wave file, not
 * its samples.
 */
#include "app/DocumentServices.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include "app/AudioDoc.h"
#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/VexorApp.h"
#include "document/VexorDoc.h"
#include "document/VexorViewInterface.h"
#include "filters/dialogs/FilterDialog.h"
#include "library/gui/LibraryWindow.h"
#include "platform/Paths.h"
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"

namespace app {

namespace {

// Set by the host's constructor and cleared by its destructor, so it is null before the first host
// exists.
CQtDocumentHost* g_host = nullptr;

// Gives null when the window has no document or one of another kind, so callers must test the
// result. The child itself must not be null.
CAudioDoc* AudioDocOf(CChildFrame* child) { return dynamic_cast<CAudioDoc*>(child->GetActiveDocument()); }

}  // namespace

QStringList QtNameFilters(const std::string& filter) { return ui::FiltersFromWindowsFilter(filter); }

// ---------------------------------------------------------------- document host

CQtDocumentHost* QtDocumentHost() { return g_host; }

// Any missing link, be it the frame, an active child or an audio document in it, gives nullptr.
CVexorDoc* ActiveVexorDoc(const CMainFrame* frame) {
  CChildFrame* child = frame ? frame->ActiveChild() : nullptr;
  CAudioDoc* doc = child ? AudioDocOf(child) : nullptr;
  return doc ? &doc->GetVexorDoc() : nullptr;
}

// The dialogs are held by reference and pointer, not copied, so they must outlive the host. A
// later host takes over the global pointer.
CQtDocumentHost::CQtDocumentHost(CVexorApp& app, CMainFrame* frame, IDocumentDialogs& dialogs)
    : m_app(app), m_frame(frame), m_ownDialogs(dialogs), m_dialogs(&dialogs) {
  g_host = this;
}

CQtDocumentHost::~CQtDocumentHost() {
  // A newer host may have registered itself meanwhile; the test keeps its entry.
  if (g_host == this) g_host = nullptr;
}

CChildFrame* CQtDocumentHost::FindFrame(const CVexorDoc* document) const {
  const std::vector<CChildFrame*> frames = FramesOf(document);
  return frames.empty() ? nullptr : frames.front();
}

// Returns a list of its own, so callers can close windows while going through it. The document
// pointer is only compared, not followed, so it may be one whose document is already gone.
std::vector<CChildFrame*> CQtDocumentHost::FramesOf(const CVexorDoc* document) const {
  std::vector<CChildFrame*> frames;
  if (!m_frame || !document) return frames;
  for (CChildFrame* child : m_frame->Children()) {
    CAudioDoc* doc = AudioDocOf(child);
    if (doc && &doc->GetVexorDoc() == document) frames.push_back(child);
  }
  return frames;
}

// Gives nullptr both when nothing was opened and when the opened document is not an audio one.
CVexorDoc* CQtDocumentHost::OpenDocumentFile(const std::string& path) {
  auto* doc = dynamic_cast<CAudioDoc*>(m_app.OpenDocumentFile(path));
  return doc ? &doc->GetVexorDoc() : nullptr;
}

void CQtDocumentHost::CloseDocument(CVexorDoc* document) {
  const std::vector<CChildFrame*> frames = FramesOf(document);
  if (frames.empty()) return;
  // The window's own close already told the document.
  if (CAudioDoc* doc = AudioDocOf(frames.front()); doc && doc->IsClosing()) return;
  // Every window on the document goes, and none asks again. Never inside the document's own
  // command: the windows go when the command has returned.
  for (CChildFrame* child : frames) {
    // Called for each window before its timer can fire, so the agreement is in place when close()
    // runs.
    child->CloseAgreed();
    // The QPointer turns null if the window is deleted before the event loop reaches the timer.
    QPointer<CChildFrame> target = child;
    QTimer::singleShot(0, child, [target] {
      if (target) target->close();
    });
  }
}

// A path counts as open when a window's document has that path or an audio document holds it as
// its destination. The document `except` is left out on both counts, so it does not collide with
// itself; with nullptr none is left out.
bool CQtDocumentHost::IsDocumentOpen(const std::string& path, const CVexorDoc* except) {
  if (!m_frame) return false;
  for (CChildFrame* child : m_frame->Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (!doc) continue;
    CAudioDoc* audio = AudioDocOf(child);
    if (audio && &audio->GetVexorDoc() == except) continue;
    if (platform::SamePath(doc->GetPathName(), path)) return true;
    if (audio && audio->GetVexorDoc().HoldsAsDestination(path)) return true;
  }
  return false;
}

// This and the other dialog calls pass their arguments to m_dialogs and hand back its answer
// unchanged.
std::optional<MakeDestChoice> CQtDocumentHost::ShowMakeDestDialog(const std::string& initialName) {
  return m_dialogs->ShowMakeDestDialog(initialName);
}

std::optional<SaveWaveChoice> CQtDocumentHost::ShowSaveWaveDialog(const SaveWaveRequest& request) {
  return m_dialogs->ShowSaveWaveDialog(request);
}

std::optional<Mp3EncodeOptions> CQtDocumentHost::ShowMp3Options(const std::string& output, const std::string& source,
                                                                bool mono, const TuneRecord& tags) {
  return m_dialogs->ShowMp3Options(output, source, mono, tags);
}

void CQtDocumentHost::OpenFadeDialog(CVexorDoc* document, int kind) {
  m_dialogs->OpenFadeDialog(document, kind);
}

void CQtDocumentHost::ShowMarkSilence(CVexorDoc* document) {
  m_dialogs->ShowMarkSilence(document);
}

void CQtDocumentHost::ShowFileInfo(const std::string& path, CWaveBuffer* wave) {
  m_dialogs->ShowFileInfo(path, wave);
}

bool CQtDocumentHost::HasDialog(resources::HostDialog dialog) const {
  // Every document dialog has its implementation (IDocumentDialogs has no optional member).
  return dialog != resources::HostDialog::None;
}

std::optional<PasteMixLevels> CQtDocumentHost::ShowPasteMixDialog() {
  return m_dialogs->ShowPasteMixDialog();
}

std::optional<InsertSilenceValues> CQtDocumentHost::ShowInsertSilenceDialog(const InsertSilenceValues& values) {
  return m_dialogs->ShowInsertSilenceDialog(values);
}

std::optional<double> CQtDocumentHost::ShowNormalizeDialog() {
  return m_dialogs->ShowNormalizeDialog();
}

std::optional<SampleRateChoice> CQtDocumentHost::ShowSampleRateDialog(const SampleRateRequest& request) {
  return m_dialogs->ShowSampleRateDialog(request);
}

std::optional<LabelMarkerValues> CQtDocumentHost::ShowLabelMarkerDialog(IWavePane* pane,
                                                                        const LabelMarkerValues& values) {
  return m_dialogs->ShowLabelMarkerDialog(pane, values);
}

std::optional<ChopFileValues> CQtDocumentHost::ShowChopFileDialog(const ChopFileValues& values) {
  return m_dialogs->ShowChopFileDialog(values);
}

void CQtDocumentHost::OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) {
  m_dialogs->OpenCrossfadeDialog(document, fileMode);
}

void CQtDocumentHost::ShowLibraryPlaylist(const std::string& playlist) {
  if (!m_frame) return;
  // The library is opened first, so that the lookup below has a window to find. If the document
  // found is of another type, nothing is selected.
  m_frame->OpenTuneLibrary();
  auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(m_frame->FindTuneLibraryDoc());
  if (!library) return;
  // An open window shows its tree as it was filled: the new list is read in before it is chosen.
  library->RefreshPlaylistTree();
  library->SelectPlaylist(playlist);
}

// Ends any dialog left from an earlier step, then notes the text and the time. No dialog appears
// yet; the first late enough LongStepProgress creates it.
void CQtDocumentHost::BeginLongStep(const std::string& text) {
  EndLongStep();
  m_longStepText = text;
  m_longStepStarted = std::chrono::steady_clock::now();
}

// Takes the progress in thousandths, so 250 is a quarter. Until the delay has passed it returns
// without showing anything, so a short step never flashes a dialog. Calls belong between
// BeginLongStep and EndLongStep: a late one could open the dialog again with the old text.
void CQtDocumentHost::LongStepProgress(int permille) {
  if (!m_longStep) {
    if (std::chrono::steady_clock::now() - m_longStepStarted < std::chrono::milliseconds(LongStepShowDelayMs)) return;
    auto* dialog = new ui::CProgress2Dlg;
    dialog->SetRange(0, 1000);
    dialog->Create(m_frame);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->SetMessage(m_longStepText);
    dialog->show();
    m_longStep = dialog;
  }
  m_longStep->SetPos(permille);
  m_longStep->RefreshTexts();
}

// Does nothing when no dialog was shown, so it can be called twice. The member is cleared before
// the window is destroyed, so a call arriving meanwhile does not reach the old dialog; deleteLater
// leaves the deletion to the event loop.
void CQtDocumentHost::EndLongStep() {
  if (!m_longStep) return;
  ui::CProgress2Dlg* dialog = m_longStep;
  m_longStep = nullptr;
  dialog->DestroyWindow();
  dialog->deleteLater();
}

bool CQtDocumentHost::PreviewActiveFilterDialog() { return m_dialogs->PreviewActiveFilterDialog(); }
bool CQtDocumentHost::ActiveFilterDialogPreviews() const { return m_dialogs->ActiveFilterDialogPreviews(); }

void CQtDocumentHost::DeleteSoundFiles() {
  m_app.DeleteSoundFiles();
}

void CQtDocumentHost::UpdateAllViews(CVexorDoc* document) {
  for (CChildFrame* child : FramesOf(document)) {
    // The title is renewed only when SyncPathName reports true, but every view is updated.
    if (CAudioDoc* doc = AudioDocOf(child); doc && doc->SyncPathName()) child->UpdateTitle();
    if (CView* view = child->GetActiveView()) view->OnUpdate();
  }
}

// With fewer than two windows there is no other view to bring up to date, so no timer is started.
void CQtDocumentHost::DocumentChanged(CVexorDoc* document) {
  if (!m_frame || FramesOf(document).size() < 2) return;
  // Once the edit's command has returned; the document is looked for again then (it may be gone).
  QTimer::singleShot(0, m_frame, [this, document] {
    // FramesOf is empty if the document has closed by now, so the loop body, which follows the
    // pointer, does not run. The document's own view is passed over.
    for (CChildFrame* child : FramesOf(document)) {
      CView* view = child->GetActiveView();
      if (view && dynamic_cast<IVexorView*>(view) != document->GetView()) view->OnUpdate();
    }
  });
}

// ---------------------------------------------------------------- clipboard

void CQtClipboardService::AnnounceWave() {
  // The clipboard takes ownership of the data object, so it is not deleted here.
  auto* data = new QMimeData;
  data->setData(kMimeType, QByteArray::fromStdString(ClipboardFilePath()));
  QApplication::clipboard()->setMimeData(data);
}

// Our format alone is not enough: the path must also equal this service's own file, so a wave
// announced with another path does not count. An empty path is refused first, as it would match
// empty data.
bool CQtClipboardService::IsWaveOffered() const {
  const std::string& path = ClipboardFilePath();
  if (path.empty()) return false;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasFormat(kMimeType) && data->data(kMimeType).toStdString() == path;
}

// Clears the clipboard only while it still holds our wave, so whatever another program has copied
// since stays there.
void CQtClipboardService::Empty() {
  if (IsWaveOffered()) QApplication::clipboard()->clear();
}

}  // namespace app
