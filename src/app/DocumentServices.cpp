#include "app/DocumentServices.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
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
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"

namespace app {

namespace {

CQtDocumentHost* g_host = nullptr;

CAudioDoc* AudioDocOf(CChildFrame* child) { return dynamic_cast<CAudioDoc*>(child->GetActiveDocument()); }

std::optional<MakeDestChoice> AskMakeDest(const std::string& initialName) {
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = "Wave File (*.wav)|*.wav||";
  request.defaultExtension = "wav";
  request.initialName = initialName;
  request.flags = platform::OFN_OVERWRITEPROMPT;
  std::optional<std::string> path = platform::RequestFileName(request);
  if (!path) return std::nullopt;
  MakeDestChoice choice;
  choice.path = *path;
  return choice;
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) { return ui::FiltersFromWindowsFilter(filter); }

// ---------------------------------------------------------------- document host

CQtDocumentHost* QtDocumentHost() { return g_host; }

CQtDocumentHost::CQtDocumentHost(CMainFrame* frame) : m_frame(frame) {
  m_dialogs.makeDest = AskMakeDest;
  m_dialogs.activeDocument = [this]() -> CVexorDoc* {
    CChildFrame* child = m_frame ? m_frame->ActiveChild() : nullptr;
    CAudioDoc* doc = child ? AudioDocOf(child) : nullptr;
    return doc ? &doc->GetVexorDoc() : nullptr;
  };
  g_host = this;
}

CQtDocumentHost::~CQtDocumentHost() {
  if (g_host == this) g_host = nullptr;
}

CChildFrame* CQtDocumentHost::FindFrame(const CVexorDoc* document) const {
  const std::vector<CChildFrame*> frames = FramesOf(document);
  return frames.empty() ? nullptr : frames.front();
}

std::vector<CChildFrame*> CQtDocumentHost::FramesOf(const CVexorDoc* document) const {
  std::vector<CChildFrame*> frames;
  if (!m_frame || !document) return frames;
  for (CChildFrame* child : m_frame->Children()) {
    CAudioDoc* doc = AudioDocOf(child);
    if (doc && &doc->GetVexorDoc() == document) frames.push_back(child);
  }
  return frames;
}

CVexorDoc* CQtDocumentHost::OpenDocumentFile(const std::string& path) {
  CVexorApp* app = TheApp();
  if (!app) return nullptr;
  auto* doc = dynamic_cast<CAudioDoc*>(app->OpenDocumentFile(path));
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
    child->CloseAgreed();
    QPointer<CChildFrame> target = child;
    QTimer::singleShot(0, child, [target] {
      if (target) target->close();
    });
  }
}

bool CQtDocumentHost::IsDocumentOpen(const std::string& path, const CVexorDoc* except) {
  if (!m_frame) return false;
  for (CChildFrame* child : m_frame->Children()) {
    CDocument* doc = child->GetActiveDocument();
    if (!doc) continue;
    if (CAudioDoc* audio = AudioDocOf(child); audio && &audio->GetVexorDoc() == except) continue;
    if (SamePath(doc->GetPathName(), path)) return true;
  }
  return false;
}

std::optional<MakeDestChoice> CQtDocumentHost::ShowMakeDestDialog(const std::string& initialName) {
  return m_dialogs.makeDest ? m_dialogs.makeDest(initialName) : std::nullopt;
}

std::optional<SaveWaveChoice> CQtDocumentHost::ShowSaveWaveDialog(const SaveWaveRequest& request) {
  return m_dialogs.saveWave ? m_dialogs.saveWave(request) : std::nullopt;
}

std::optional<Mp3EncodeOptions> CQtDocumentHost::ShowMp3Options(const std::string& output, const std::string& source,
                                                                bool mono) {
  return m_dialogs.mp3Options ? m_dialogs.mp3Options(output, source, mono) : std::nullopt;
}

void CQtDocumentHost::OpenFadeDialog(CVexorDoc* document, int kind) {
  if (m_dialogs.fade) m_dialogs.fade(document, kind);
}

void CQtDocumentHost::ShowMarkSilence(CVexorDoc* document) {
  if (m_dialogs.markSilence) m_dialogs.markSilence(document);
}

void CQtDocumentHost::ShowFileInfo(const std::string& path, CWaveBuffer* wave) {
  if (m_dialogs.fileInfo) m_dialogs.fileInfo(path, wave);
}

bool CQtDocumentHost::HasDialog(resources::HostDialog dialog) const {
  using D = resources::HostDialog;
  switch (dialog) {
    case D::None: return false;
    case D::Fade: return bool(m_dialogs.fade);
    case D::PasteMix: return bool(m_dialogs.pasteMix);
    case D::InsertSilence: return bool(m_dialogs.insertSilence);
    case D::Normalize: return bool(m_dialogs.normalize);
    case D::SampleRate: return bool(m_dialogs.sampleRate);
    case D::LabelMarker: return bool(m_dialogs.labelMarker);
    case D::ChopFile: return bool(m_dialogs.chopFile);
    case D::Crossfade: return bool(m_dialogs.crossfade);
    case D::MarkSilence: return bool(m_dialogs.markSilence);
    case D::FileInfo: return bool(m_dialogs.fileInfo);
  }
  return false;
}

std::optional<PasteMixLevels> CQtDocumentHost::ShowPasteMixDialog() {
  return m_dialogs.pasteMix ? m_dialogs.pasteMix() : std::nullopt;
}

std::optional<InsertSilenceValues> CQtDocumentHost::ShowInsertSilenceDialog(const InsertSilenceValues& values) {
  return m_dialogs.insertSilence ? m_dialogs.insertSilence(values) : std::nullopt;
}

std::optional<double> CQtDocumentHost::ShowNormalizeDialog() {
  return m_dialogs.normalize ? m_dialogs.normalize() : std::nullopt;
}

std::optional<SampleRateChoice> CQtDocumentHost::ShowSampleRateDialog(const SampleRateRequest& request) {
  return m_dialogs.sampleRate ? m_dialogs.sampleRate(request) : std::nullopt;
}

std::optional<LabelMarkerValues> CQtDocumentHost::ShowLabelMarkerDialog(IWavePane* pane,
                                                                        const LabelMarkerValues& values) {
  return m_dialogs.labelMarker ? m_dialogs.labelMarker(pane, values) : std::nullopt;
}

std::optional<ChopFileValues> CQtDocumentHost::ShowChopFileDialog(const ChopFileValues& values) {
  return m_dialogs.chopFile ? m_dialogs.chopFile(values) : std::nullopt;
}

void CQtDocumentHost::OpenCrossfadeDialog(CVexorDoc* document, bool fileMode) {
  if (m_dialogs.crossfade) m_dialogs.crossfade(document, fileMode);
}

void CQtDocumentHost::ShowLibraryPlaylist(const std::string& playlist) {
  if (!m_frame) return;
  m_frame->OpenTuneLibrary();
  auto* library = dynamic_cast<libgui::CVXPlaylistDoc*>(m_frame->FindTuneLibraryDoc());
  if (!library) return;
  // An open window shows its tree as it was filled: the new list is read in before it is chosen.
  library->RefreshPlaylistTree();
  library->SelectPlaylist(playlist);
}

void CQtDocumentHost::BeginLongStep(const std::string& text) {
  EndLongStep();
  m_longStepText = text;
  m_longStepStarted = std::chrono::steady_clock::now();
}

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

void CQtDocumentHost::EndLongStep() {
  if (!m_longStep) return;
  ui::CProgress2Dlg* dialog = m_longStep;
  m_longStep = nullptr;
  dialog->DestroyWindow();
  dialog->deleteLater();
}

// The filter dialog activated last runs its Preview, as its own button does; the document has set
// where it starts.
bool CQtDocumentHost::PreviewActiveFilterDialog() {
  CFilterDialog* dialog = ActiveFilterDialog();
  if (!dialog) return false;
  dialog->Preview();
  return true;
}

void CQtDocumentHost::DeleteSoundFiles() {
  if (m_dialogs.deleteSoundFiles) m_dialogs.deleteSoundFiles();
}

void CQtDocumentHost::UpdateAllViews(CVexorDoc* document) {
  for (CChildFrame* child : FramesOf(document)) {
    if (CAudioDoc* doc = AudioDocOf(child); doc && doc->SyncPathName()) child->UpdateTitle();
    if (CView* view = child->GetActiveView()) view->OnUpdate();
  }
}

void CQtDocumentHost::DocumentChanged(CVexorDoc* document) {
  if (!m_frame || FramesOf(document).size() < 2) return;
  // Once the edit's command has returned; the document is looked for again then (it may be gone).
  QTimer::singleShot(0, m_frame, [this, document] {
    for (CChildFrame* child : FramesOf(document)) {
      CView* view = child->GetActiveView();
      if (view && dynamic_cast<IVexorView*>(view) != document->GetView()) view->OnUpdate();
    }
  });
}

// ---------------------------------------------------------------- clipboard

void CQtClipboardService::AnnounceWave() {
  auto* data = new QMimeData;
  data->setData(kMimeType, QByteArray::fromStdString(ClipboardFilePath()));
  QApplication::clipboard()->setMimeData(data);
}

bool CQtClipboardService::IsWaveOffered() const {
  const std::string& path = ClipboardFilePath();
  if (path.empty()) return false;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasFormat(kMimeType) && data->data(kMimeType).toStdString() == path;
}

void CQtClipboardService::Empty() {
  if (IsWaveOffered()) QApplication::clipboard()->clear();
}

}  // namespace app
