/*
 * Adapts the audio document to the MDI framework and supplies a plain view for it. CAudioDoc
 * forwards opening, saving, closing and commands to the CVexorDoc it owns, and copies that
 * document's path into its own after each successful open or new. MakeAudioView picks the
 * registered view or else CAudioInfoView, which attaches a view model to the document's two waves.
 * The view must go before the document, because its destructor still reaches into it.
 */
#include "app/AudioDoc.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "document/ClipboardWave.h"
#include "document/CutList.h"
#include "document/DriverServices.h"
#include "document/Undo.h"
#include "document/VexorDoc.h"
#include "platform/Status.h"
#include "resources/ResourceIds.h"
#include "ui/PathFileDialog.h"
#include "views/model/VexorViewModel.h"
#include "views/model/WaveDisp.h"
#include "wave/PeakFile.h"

namespace app {

namespace {

// A function-local static is built at its first use, so a maker can be registered even while other
// statics are being initialised.
AudioViewMaker& RegisteredViewMaker() {
  static AudioViewMaker maker;
  return maker;
}

}  // namespace

// ---------------------------------------------------------------- document

CAudioDoc::CAudioDoc()
    : m_doc(std::make_unique<CVexorDoc>()), m_driverLink(std::make_unique<CDocumentDriverLink>(*m_doc)) {}

// Defined here because the header only forward-declares the two owned classes and unique_ptr needs
// them complete to delete them. Members go in reverse order, so the driver link is destroyed
// before the document it refers to.
CAudioDoc::~CAudioDoc() = default;

// The path is taken back from the document after a successful open and not from the argument, so
// both sides hold the same text. A failed open leaves the old path alone.
bool CAudioDoc::OnOpenDocument(const std::string& path) {
  if (!m_doc->OnOpenDocument(path)) return false;
  SetPathName(m_doc->GetPathName());
  // Said once the window is up, after what opening it writes to the status bar itself.
  if (!m_doc->m_strOpenNotice.empty())
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [notice = m_doc->m_strOpenNotice] { platform::ShowStatusText(notice); });
  return true;
}

bool CAudioDoc::OnNewDocument(const WAVEFORMATEX& format) {
  if (!m_doc->OnNewDocument(format)) return false;
  SetPathName(m_doc->GetPathName());
  return true;
}

bool CAudioDoc::SaveModified() { return m_doc->SaveModified(); }
bool CAudioDoc::QueryClose() { return m_doc->QueryClose(); }
void CAudioDoc::FinishClose() { m_doc->FinishClose(); }
void CAudioDoc::CancelClose() { m_doc->CancelClose(); }

void CAudioDoc::OnCloseDocument() {
  // The flag is set before the document is told, so a nested or repeated call returns here and the
  // document hears of its close once.
  if (m_closing) return;
  m_closing = true;
  m_doc->OnCloseDocument();
}

bool CAudioDoc::IsFastEdit() const { return m_doc->m_bFastEdit; }

void CAudioDoc::FillUndoMenu(ICutListHistorySink& menu) const {
  if (m_doc->m_bFastEdit) {
    // FastEdit: the session's queued edits, newest first, as the cut list names them.
    if (const auto* cutList = dynamic_cast<const CCutList*>(m_doc->m_SourceWave.GetCutList()))
      cutList->FillHistoryMenu(menu);
    return;
  }
  // Edits whose files are gone are dropped before the list is read, so the menu does not offer
  // them. This changes the document although the method is const, as the constness does not reach
  // through the pointer.
  m_doc->ForgetEditsOfFilesLetGo();
  for (const auto& [text, id] : m_doc->m_Undo.GetUndoMenuItems()) menu.AppendHistoryItem(text, id, false);
}

// The framework's base class gets the command first, and the audio document sees what it leaves.
// HandlesCommand and OnUpdateCmdUI ask in the same order.
bool CAudioDoc::OnCmdMsg(unsigned id) {
  if (CDocument::OnCmdMsg(id)) return true;
  return m_doc->OnCmdMsg(id);
}

bool CAudioDoc::HandlesCommand(unsigned id) const {
  if (CDocument::HandlesCommand(id)) return true;
  // The undo record ids are accepted as a range, both ends included, without a look at the command
  // table.
  if (id >= ID_UNDO_RECORD_FIRST && id <= ID_UNDO_RECORD_LAST) return true;
  for (const DocCommand& command : CVexorDoc::GetCommandTable()) {
    if (command.id == id) return true;
  }
  return false;
}

bool CAudioDoc::OnUpdateCmdUI(CCmdUI& ui) {
  if (CDocument::OnUpdateCmdUI(ui)) return true;
  const std::optional<CommandState> state = m_doc->OnUpdateCmdUI(ui.m_nID);
  // An empty state means that the document does not know the command, which is different from
  // knowing it and disabling it.
  if (!state) return false;
  ui.Enable(state->enabled);
  if (!state->reason.empty()) ui.SetReason(state->reason);
  // The check mark is optional too: without a value the item's mark is left untouched, while a
  // false value clears it.
  if (state->checked) ui.SetCheck(*state->checked ? 1 : 0);
  // Ctrl+S saves the edited recording under a new name in FastEdit mode (there is no
  // destination): the menu says what the key saves, in words of its own beside Save Source As.
  if (ui.m_nID == ID_FILE_SAVE_AS)
    ui.SetText(m_doc->IsFastEdit() ? "Save Edited File &As..." : "Save Destination &As...");
  return true;
}

// False also covers a document that has no path yet, so the frame keeps its present name instead
// of getting an empty one.
bool CAudioDoc::SyncPathName() {
  if (m_doc->GetPathName().empty() || m_doc->GetPathName() == GetPathName()) return false;
  SetPathName(m_doc->GetPathName());
  return true;
}

bool CAudioDoc::IsModified() const { return m_doc->IsModified(); }

// Gathers the files that the document still depends on: its own, the destination, and those behind
// undo steps and queued cuts. The same path may be listed more than once.
void CAudioDoc::CollectFilesInUse(std::vector<std::string>& files) const {
  // Each path brings its peak file along, whether or not that exists on disk. Empty paths are
  // dropped here, so the callers below need no test of their own.
  auto add = [&files](const std::string& path) {
    if (path.empty()) return;
    files.push_back(path);
    files.push_back(GetPeakFileNameFor(path));
  };
  add(m_doc->GetPathName());
  add(m_doc->m_strDestPath);
  add(m_doc->DestinationBehindAnalysis());
  add(m_doc->NewRecordingFile());
  for (int i = 0; i < m_doc->m_Undo.GetCount(); ++i) {
    if (const UndoStep* step = m_doc->m_Undo.GetStep(i)) {
      add(step->filePath);
      add(step->savedPath);
    }
  }
  // The cast gives null for a missing cut list or one of another kind, and then there are no cut
  // files to add.
  if (const auto* cutList = dynamic_cast<const CCutList*>(m_doc->m_SourceWave.GetCutList())) {
    for (int i = 0; i < cutList->GetEditCount(); ++i) add(cutList->GetEdit(i).wavePath);
  }
}

// ---------------------------------------------------------------- view maker

void SetAudioViewMaker(AudioViewMaker maker) { RegisteredViewMaker() = std::move(maker); }

CView* MakeAudioView(CAudioDoc* document) {
  // An empty std::function tests false, which is how clearing the maker brings the plain view
  // back.
  if (const AudioViewMaker& maker = RegisteredViewMaker()) return maker(document);
  return new CAudioInfoView(document);
}

// ---------------------------------------------------------------- stand-in view

CAudioInfoView::CAudioInfoView(CAudioDoc* document, QWidget* parent)
    : CView(document, parent), m_doc(document), m_model(std::make_unique<CVexorViewModel>()) {
  CVexorDoc& doc = document->GetVexorDoc();
  m_model->FastEdit = doc.m_bFastEdit;
  m_model->AttachSource(&doc.m_SourceWave, &doc.m_DestWave);
  // The document keeps a bare pointer to the model, so the destructor has to take it back before
  // the model is freed.
  doc.SetView(m_model.get());
  setMinimumSize(320, 160);
  setAutoFillBackground(true);
}

CAudioInfoView::~CAudioInfoView() {
  CVexorDoc& doc = m_doc->GetVexorDoc();
  // Another view may have taken this place in the meantime, and its registration must survive, so
  // the pointer is cleared only if it is still ours.
  if (doc.GetView() == m_model.get()) doc.SetView(nullptr);
  // The clipboard content ends with the audio window it came from.
  ReleaseClipboardWave();
  // The waves belong to the document. CChildFrame deletes the view before it releases the
  // document, so they still exist while the panes let go of them.
  m_model->Dest.DetachWave();
  m_model->Source.DetachWave();
}

IndicatorSource CAudioInfoView::GetIndicatorSource() const {
  IndicatorSource s;
  s.kind = ViewKind::Audio;
  // The source pane is also used when it is inactive but the destination has no wave. If the
  // chosen pane is empty, the result carries the view kind and nothing more.
  CWaveDisp& pane = m_model->SourceActive || !m_model->Dest.HasWaveFile() ? m_model->Source : m_model->Dest;
  if (!pane.HasWaveFile()) return s;
  const WAVEFORMATEX format = pane.GetPaneFormat();
  s.channels = format.nChannels;
  s.sampleRate = format.nSamplesPerSec;
  s.bitsText = pane.FormatBitsText();
  s.cursorText = pane.FormatPosition(pane.GetCursorPos());
  std::string start, end, length;
  pane.FormatSelection(&start, &end, &length);
  s.selectionText = length;
  return s;
}

void CAudioInfoView::ReloadActiveDisplay() {
  // There is no fallback to the source here: an active destination without a wave is just
  // repainted.
  CWaveDisp& pane = m_model->SourceActive ? m_model->Source : m_model->Dest;
  if (pane.HasWaveFile()) pane.ReloadWave();
  update();
}

void CAudioInfoView::MovePlayCursor(int32_t position) {
  m_model->Source.MovePlayCursor(position);
  update();
}

void CAudioInfoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(96, 96, 96));
  CWaveDisp& pane = m_model->Source;
  if (!pane.HasWaveFile()) return;
  const WAVEFORMATEX format = pane.GetPaneFormat();
  QRect r = rect().adjusted(16, 16, -16, -16);
  p.fillRect(r, QColor(24, 26, 30));
  p.setPen(QColor(80, 84, 92));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  // At least one channel is assumed, because the count divides the height below.
  const int channels = std::max<int>(1, format.nChannels);
  for (int c = 0; c < channels; ++c) {
    // Puts each line in the middle of its channel's band. With two channels and a height of 400
    // the offsets are 400 * 1 / 4 = 100 and 400 * 3 / 4 = 300.
    int y = r.top() + r.height() * (2 * c + 1) / (2 * channels);
    p.setPen(QColor(60, 110, 70));
    p.drawLine(r.left() + 1, y, r.right() - 1, y);
  }
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  p.setPen(QColor(210, 214, 220));
  // A length of 1764000 at 176400 bytes per second shows as 10.000 s. A zero byte rate gives 0 s
  // instead of a division by zero.
  const double seconds = format.nAvgBytesPerSec ? static_cast<double>(pane.GetLength()) / format.nAvgBytesPerSec : 0;
  QString info = QString("%1\n%2, %3 Hz, %4\n%5")
                     .arg(ui::ShownPath(m_doc->GetTitle()))
                     .arg(channels == 1 ? "Mono" : "Stereo")
                     .arg(format.nSamplesPerSec)
                     .arg(QString::fromStdString(pane.FormatBitsText()))
                     .arg(QString("%1 s").arg(seconds, 0, 'f', 3));
  if (!m_model->DestinationPath.empty())
    info += "\n" + ui::ShownPath(m_model->DestinationPath);
  p.drawText(r.adjusted(12, 10, -12, -10), Qt::AlignLeft | Qt::AlignTop, info);
}

}  // namespace app
