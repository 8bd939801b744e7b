// The track list of the library window: its model over the database and the list view, which
// shows the rows and forwards to the library controller and the playback sequencer.
#include "library/gui/LibraryWindow.h"
#include "library/gui/LibraryWindowParts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDesktopServices>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "cd/CdAudioReader.h"
#include "cd/CdReader.h"
#include "devices/RecordDialogInterface.h"
#include "library/LibraryDocument.h"
#include "library/LibraryPlaylists.h"
#include "library/LibraryText.h"
#include "library/TuneDatabaseFile.h"
#include "library/XMLPlayList.h"
#include "library/gui/LibraryDialogs.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/PreferencePages.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/ids/commands.h"
#include "resources/ids/document.h"
#include "settings/VxGlobals.h"
#include "ui/DirDialog.h"
#include "ui/ListControls.h"
#include "ui/PathFileDialog.h"
#include "ui/SmallControls.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace libgui {

namespace fs = std::filesystem;

namespace {
// Starting widths in pixels, by logical column. The constructor applies them before
// RestoreColumnLayout, so they stay in effect when no layout was saved. A shorter list would
// compile and leave the remaining columns at width 0.
constexpr int kColumnWidths[kColumnCount] = {200, 150, 150, 150, 150, 150, 150, 150, 150, 100};

// Judges by the extension alone and never opens the file: "/music/Song.FLAC" is compared as
// ".flac" and accepted, while a name without an extension gives "" and is refused.
bool IsKnownType(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), library::LowerAscii);
  for (const char* known : {".wav", ".mp3", ".wma", ".aif", ".aiff", ".ogg", ".flac"})
    if (ext == known) return true;
  return false;
}

// The application's transport as the sequencer sees it.
class TransportAdapter : public library::ISequencerTransport {
 public:
  // Looked up on each call rather than stored, because the adapter is a global that is built
  // before main runs. The methods here each cope with a null transport by returning a neutral
  // value or doing nothing.
  ITransport* T() const { return TransportInstance(); }
  bool IsPlayingOrRecording() const override { return T() && T()->IsPlayingOrRecording(); }
  bool IsPlayingOrPaused() const override {
    if (!T()) return false;
    // The state is read once, so both comparisons judge the same moment.
    const int s = T()->GetState();
    return s == kTransportPlaying || s == kTransportPaused;
  }
  // A recording belongs to the recording window, which finishes its take when it stops it: the
  // library, stopping what it plays, never cuts a recording off.
  void StopPlayback() override {
    if (T() && !CRightView::RecordingReason()) T()->StopPlayback();
  }
  void ReleasePlayBuffer() override {
    if (T()) T()->ReleasePlayBuffer();
  }
  bool PlayFile(const std::string& path) override {
    // The transport reports success as 0, which becomes true here. A missing transport counts as a
    // failure to play.
    return T() && T()->PlayFile(path, 0, 0, nullptr, false, 0) == 0;
  }
  bool IsKnownFileType(const std::string& path) const override { return IsKnownType(path); }
  // This answers for the moment of the call; the file can still vanish or fail to open afterwards,
  // so the result of PlayFile has to be checked as well.
  bool IsReadable(const std::string& path) const override { return ::access(path.c_str(), R_OK) == 0; }
  int64_t PlayPosition() const override { return T() ? T()->GetPlayPosition() : 0; }
  int64_t PlayBufferBytes() const override;
  std::string PlayPositionText() const override { return T() ? T()->FormatPlayPosition(false) : "00:00"; }
  bool QueueNext(const std::string& path) override { return T() && T()->QueueNextFile(path); }
  uint64_t QueuedFilesFollowed() const override { return T() ? T()->QueuedFilesFollowed() : 0; }
};

// One adapter serves the sequencer of each CRightView. It holds no state of its own, and its
// static lifetime lets the sequencers keep a reference to it.
TransportAdapter g_defaultTransport;

}  // namespace

// Gives 0 both without a transport and without a loaded buffer, so a caller that divides by the
// length must test for 0 first. The size is made signed to match PlayPosition.
int64_t TransportAdapter::PlayBufferBytes() const {
  CWaveBuffer* buffer = T() ? T()->GetPlayBuffer() : nullptr;
  return buffer ? static_cast<int64_t>(buffer->GetDataSize()) : 0;
}

// ---------------------------------------------------------------- model

CTuneListModel::CTuneListModel(TuneDatabase& database, QObject* parent) : QAbstractTableModel(parent), m_db(database) {
  // The titles are cached here, so a later rename does not show in the header until SetTitle is
  // called for that column.
  for (int c = 0; c < kColumnCount; ++c) m_titles[static_cast<size_t>(c)] = ColumnTitle(c);
}

// The count is read live from the database and not cached. Whoever adds, removes or reorders
// tracks must therefore call Reset afterwards, or the view keeps working with the old rows. A
// valid parent gives 0 because table cells have no children.
int CTuneListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_db.RowCount(); }
int CTuneListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CTuneListModel::data(const QModelIndex& index, int role) const {
  // The row is checked against the current count because an index can be older than the last
  // change of the database; GetTune is then not asked for a row that is gone.
  if (!index.isValid() || index.row() >= m_db.RowCount()) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(CellText(m_db.GetTune(index.row()), index.column()));
    case Qt::BackgroundRole: return index.row() % 2 == 0 ? QColor(240, 247, 245) : QColor(242, 232, 236);
    // The text colour is fixed because the row backgrounds above are fixed light colours; the
    // palette's text colour could be unreadable on them under a dark desktop theme.
    case Qt::ForegroundRole: return QColor(Qt::black);
    default: return {};
  }
}

QVariant CTuneListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
    return QString::fromStdString(m_titles[static_cast<size_t>(section)]);
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Rows are made draggable but get no drop flag: the view overrides the drag and drop events itself
// and does not ask the model whether a drop is allowed.
Qt::ItemFlags CTuneListModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList CTuneListModel::mimeTypes() const { return {kLibraryRowsMimeType}; }

// Packs the full paths of the rows, each ended by a newline, in list order. The caller owns the
// returned object; in startDrag the QDrag takes it over.
QMimeData* CTuneListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  for (const QModelIndex& i : indexes) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  // unique removes only neighbouring duplicates, so the sort must come first. Several cells of one
  // row count once: rows 5, 2, 5 become 2, 5.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QByteArray text;
  for (int r : rows) text += QByteArray::fromStdString(m_db.GetTune(r).GetFullPath()) + '\n';
  auto* mime = new QMimeData;
  mime->setData(kLibraryRowsMimeType, text);
  return mime;
}

// Nothing happens between the two calls because the database has already changed by then. A reset
// makes the view read everything again and also drops its selection, so a caller that wants rows
// selected must select them afterwards.
void CTuneListModel::Reset() {
  beginResetModel();
  endResetModel();
}

void CTuneListModel::SetTitle(int column, const std::string& title) {
  if (column < 0 || column >= kColumnCount) return;
  m_titles[static_cast<size_t>(column)] = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// ---------------------------------------------------------------- list view

class CRightView::SequencerView : public library::ISequencerView {
 public:
  // Gives the sequencer its view of the list without exposing CRightView's private members. It
  // keeps a plain reference, so it must not outlive the view that owns it.
  explicit SequencerView(CRightView& view) : m_view(view) {}
  int RowCount() const override { return m_view.Database().RowCount(); }
  TuneRecord Row(int row) const override { return m_view.Database().GetTune(row); }
  int FirstSelectedRow() const override {
    const auto rows = m_view.SelectedRows();
    // SelectedRows is sorted, so this is the topmost selected row and not the one clicked first;
    // -1 means that nothing is selected.
    return rows.empty() ? -1 : rows.front();
  }
  // A row outside the list clears the selection, as SelectOnly does.
  void SelectRow(int row) override { m_view.SelectOnly(row); }
  void DeselectRow(int row) override {
    // One cell is enough: the Rows flag widens it to the whole row. Other selected rows stay
    // selected.
    if (row >= 0 && m_view.selectionModel())
      m_view.selectionModel()->select(m_view.m_model->index(row, 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  }
  void SetNowPlaying(const std::string& text) override {
    if (m_view.Bar()) m_view.Bar()->SetNowPlaying(text);
  }
  void SetTimeText(const std::string& text) override {
    if (m_view.Bar()) m_view.Bar()->SetTimeText(text);
  }
  void SetPositionPermille(int permille) override {
    // The position is in thousandths of the track, so 250 is a quarter of the way. Negative values
    // are raised to 0 before the cast, which would otherwise turn them into huge unsigned numbers.
    if (m_view.Bar()) m_view.Bar()->SetPlayPosition(static_cast<uint32_t>(std::max(permille, 0)), 1000);
  }
  void StartTimer(int id, int ms) override {
    // Only the play cursor timer is under the sequencer's control here. The progress timer is
    // switched by ShowPreviewProgress, and requests for other ids are ignored.
    if (id == library::kPlayCursorTimer) m_view.m_playTimer.start(ms);
  }
  void KillTimer(int id) override {
    if (id == library::kPlayCursorTimer) m_view.m_playTimer.stop();
  }
  void PostCommand(int id) override {
    QPointer<CRightView> view(&m_view);
    // The command runs from the event loop, after the sequencer has returned from the call that
    // posted it, so PlayNext does not re-enter it halfway. Going through the view's own methods
    // also applies the recording check. The view as context object and the QPointer keep the
    // command from running on a deleted view.
    QTimer::singleShot(0, &m_view, [view, id] {
      if (!view) return;
      if (id == library::kCommandPlayNext) view->PlayNext();
      if (id == library::kCommandPlayPrevious) view->PlayPrevious();
    });
  }
  void Repaint() override { m_view.viewport()->update(); }

 private:
  CRightView& m_view;
};

// Pairs of a shown text and its patterns, separated by "|" and closed by "||". The patterns within
// a pair are separated by semicolons.
constexpr const char* kPlaylistFilter = "Playlist files (*.m3u;*.wls;*.cue;*.xml)|*.cue;*.wls;*.m3u;*.xml|All Files (*.*)|*.*||";

// A file dialog starts in `folder` (a trailing separator says it is a folder, not a name to propose).
std::string StartFolder(const std::string& folder) {
  // "/home/music" becomes "/home/music/". An empty folder stays empty, since adding the separator
  // would turn it into the root directory.
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The list as the controller sees it: the selection, the rows, the header and the dialogs.
class CRightView::ControllerView : public library::ILibraryListView {
 public:
  explicit ControllerView(CRightView& view) : m_view(view) {}
  std::vector<int> SelectedRows() const override {
    std::vector<int> rows;
    // A table view has no selection model until setModel has run, and this object is created
    // before that in the constructor.
    if (!m_view.selectionModel()) return rows;
    for (const QModelIndex& i : m_view.selectionModel()->selectedRows()) rows.push_back(i.row());
    // Qt does not promise the rows in list order, and callers such as FirstSelectedRow and
    // DraggedTracks rely on ascending rows.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  void SelectRows(const std::vector<int>& rows) override {
    // The rows are collected first and applied in one step, so listeners see one change from the
    // old selection to the new one. An empty list simply clears the selection.
    QItemSelection selection;
    for (int r : rows) selection.select(m_view.m_model->index(r, 0), m_view.m_model->index(r, kColumnCount - 1));
    m_view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (rows.empty()) return;
    const QModelIndex first = m_view.m_model->index(rows.front(), 0);
    // NoUpdate moves the keyboard focus to the first row without touching the selection; the
    // view's ordinary setCurrentIndex would reduce several selected rows to one.
    m_view.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    m_view.scrollTo(first);
  }
  void RowsChanged() override {
    m_view.m_model->Reset();
    m_view.viewport()->update();
  }
  void SetSortArrow(int column, bool descending) override { m_view.m_header->SetSortArrow(column, descending); }
  bool IsColumnVisible(int column) const override { return m_view.m_header->IsColumnVisible(column); }
  // Qt stacks override cursors, so each call with true needs exactly one matching call with false,
  // also on early exits.
  void SetWaitCursor(bool on) override {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  // No value means the dialog was cancelled, which the controller can tell apart from any name
  // that was entered.
  std::optional<std::string> AskPlaylistName(const std::string& initial) override {
    CPlaylistNameDlg dialog(&m_view);
    dialog.m_name = initial;
    if (dialog.DoModal() != platform::IDOK) return std::nullopt;
    return dialog.m_name;
  }
  std::optional<std::string> ChooseMusicFolder(const std::string& start) override {
    ui::CDirDialog picker(start, "Music files (*.wav;*.mp3;*.wma;*.ogg)|*.wav;*.mp3;*.wma;*.ogg|All Files (*.*)|*.*||",
                          &m_view);
    picker.setWindowTitle(QString::fromStdString(platform::LoadString(IDS_LIBRARY_CHOOSE_MUSIC_FOLDER)));
    if (picker.DoModal() != platform::IDOK) return std::nullopt;
    return picker.GetPath();
  }
  std::vector<std::string> ChooseMusicFiles(const std::string& start) override {
    platform::FileDialogRequest request;
    request.save = false;
    request.filter =
        "Music files (*.wav;*.mp3;*.wma;*.ogg;*.flac)|*.wav;*.mp3;*.wma;*.ogg;*.flac|All Files (*.*)|*.*||";
    // The trailing separator marks the start value as a folder; without it the last folder would
    // be proposed as a file name.
    request.initialName = StartFolder(start);
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_ENABLESIZING;
    request.title = platform::LoadString(IDS_LIBRARY_CHOOSE_MUSIC_FILES);
    return m_view.m_shell.ChooseFiles(request);
  }
  std::optional<std::string> ChoosePlaylistFolder(const std::string& start) override {
    ui::CDirDialog picker(start, kPlaylistFilter, &m_view);
    picker.setWindowTitle(QString::fromStdString(platform::LoadString(IDS_LIBRARY_CHOOSE_PLAYLIST_FOLDER)));
    if (picker.DoModal() != platform::IDOK) return std::nullopt;
    return picker.GetPath();
  }
  std::vector<std::string> ChoosePlaylistFiles(const std::string& start) override {
    platform::FileDialogRequest request;
    request.save = false;
    request.filter = kPlaylistFilter;
    request.initialName = StartFolder(start);
    request.flags = platform::OFN_FILEMUSTEXIST;
    request.title = platform::LoadString(IDS_LIBRARY_CHOOSE_PLAYLIST_FILES);
    return m_view.m_shell.ChooseFiles(request);
  }
  std::optional<library::TrackPropertiesModel> EditProperties(const std::vector<TuneRecord>& records) override {
    CTkPropsDlg dialog(&m_view);
    for (const TuneRecord& r : records) dialog.AddTrack(r);
    if (dialog.DoModal() != platform::IDOK) return std::nullopt;
    // The model is copied into the result, because the dialog that owns it ends with this
    // function.
    return dialog.Model();
  }
  void PlaylistsChanged() override {
    if (m_view.m_doc) m_view.m_doc->RefreshPlaylistTree();
  }
  void SelectPlaylistNode(const std::string& name) override {
    if (m_view.m_doc) m_view.m_doc->SelectPlaylist(name);
  }
  void ShowAllSongsNode() override {
    // Both the document and its left view can be absent, in which case the tree selection is left
    // as it is.
    if (m_view.m_doc && m_view.m_doc->GetLeftView())
      m_view.m_doc->GetLeftView()->setCurrentItem(m_view.m_doc->GetLeftView()->AllSongsNode());
  }
  void Beep() override { QApplication::beep(); }
  bool OpenFolder(const std::string& folder) override {
    // The desktop's file browser opens the folder; no command line is built from the path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  }
  std::unique_ptr<ILibraryScanProgress> OpenScanProgress() override {
    return std::make_unique<LibraryScanProgress>();
  }
  std::unique_ptr<ILibraryScanProgress> OpenPlaylistProgress(const std::string& name) override {
    return std::make_unique<PlaylistShowProgress>(name);
  }

 private:
  CRightView& m_view;
};

// Builds the list in dependent steps: the controller view before the controller that refers to it,
// the model over the controller's database, then the header, and last the sequencer with its
// timers. The database belongs to the controller; Database() hands out that same object to the
// model and the adapters.
CRightView::CRightView(CVXPlaylistDoc* document, ILibraryShell& shell, std::unique_ptr<TuneDatabase> database,
                       QWidget* parent)
    : QTableView(parent),
      m_doc(document),
      m_shell(shell),
      m_listView(std::make_unique<ControllerView>(*this)),
      m_controller(std::make_unique<library::LibraryController>(*m_listView, std::move(database))) {
  setObjectName("LibraryList");
  // The path is read only after the preferences page has been shown, so a choice made there can
  // count. Without a document the chooser returns an empty string.
  m_controller->SetDatabaseLocationChooser([this] {
    m_shell.ShowPreferences(resources::kTuneLibraryPage);
    if (!m_doc) return std::string();
    m_doc->SetDatabasePath();
    return m_doc->GetPathName();
  });
  m_model = new CTuneListModel(Database(), this);
  m_header = new ui::CHeaderCtrlEx(this);
  setHorizontalHeader(m_header);
  setModel(m_model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setShowGrid(true);
  setWordWrap(false);
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The default widths are set once the model has given the header its sections, and before
  // RestoreColumnLayout, which replaces them with saved ones.
  for (int c = 0; c < kColumnCount; ++c) m_header->resizeSection(c, kColumnWidths[c]);
  m_header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_header, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ShowColumnMenu(m_header->mapToGlobal(p)); });
  connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { m_controller->SortByColumn(column); });
  // setModel creates the selection model, so this connection must come after it; calling setModel
  // again would need a new connection.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
  RestoreColumnLayout();
  m_model->Reset();

  m_seqView = std::make_unique<SequencerView>(*this);
  // The sequencer keeps references to the adapter and to m_seqView, so the latter has to be
  // created first.
  m_sequencer = std::make_unique<library::PlaybackSequencer>(g_defaultTransport, *m_seqView, &m_shell.Preview());
  const CVxGlobals& g = GetGlobals();
  // Shuffle is copied once here and later kept in step by SetShuffle. Repeat is instead read from
  // the globals when playback starts.
  m_sequencer->Settings.ShufflePlay = g.ShufflePlay != 0;
  m_sequencer->SavedLoopPreview = g.LoopPreview;
  // A coarse timer may drift by about five percent, which does not matter for moving a cursor and
  // costs fewer wake-ups.
  m_playTimer.setTimerType(Qt::CoarseTimer);
  connect(&m_playTimer, &QTimer::timeout, this, [this] { OnPlayTimer(); });
  connect(&m_progressTimer, &QTimer::timeout, this, [this] { m_sequencer->OnTimer(library::kProgressTimer); });
  m_welcomeTimer.setSingleShot(true);
  connect(&m_welcomeTimer, &QTimer::timeout, this, [this] { WelcomeQuestion(); });
  // The question waits half a second, so that the constructor and the window's start-up can finish
  // first. A library that already has tracks never starts this timer.
  if (Database().RowCount() == 0) m_welcomeTimer.start(500);
  m_trackMenu = BuildLibraryMenu(IDR_LIBRARY_TRACK_POPUP, m_doc, this);
}

CRightView::~CRightView() {
  // The timers stop before anything is torn down. The layout is saved here because the header is a
  // child widget and still exists during this destructor.
  m_playTimer.stop();
  m_progressTimer.stop();
  SaveColumnLayout();
}

std::vector<int> CRightView::SelectedRows() const { return m_listView->SelectedRows(); }

// Copies the selected tracks in list order, so the result stays usable when the selection changes
// later.
std::vector<ui::DroppedTrack> CRightView::DraggedTracks() const {
  std::vector<ui::DroppedTrack> out;
  for (int r : SelectedRows()) out.push_back(AsDropped(Database().GetTune(r)));
  return out;
}

// Row -1, or a row at or past the end, clears the selection instead of being ignored.
void CRightView::SelectOnly(int row) {
  if (row < 0 || row >= Database().RowCount())
    m_listView->SelectRows({});
  else
    m_listView->SelectRows({row});
}

void CRightView::OnSelectionChanged() { emit selectionReport(QString::fromStdString(m_controller->OnSelectionChanged())); }

void CRightView::RestoreColumnLayout() {
  const auto layout = ReadColumnLayout(kColumnCount);
  // Without a saved layout the default widths, order and visibility stay untouched.
  if (!layout) return;
  m_header->SetColumnOrder(layout->order);
  m_header->SetColumnWidths(kColumnCount, layout->widths.data());
  // The saved layout is const, so the visibility is copied before the title's entry is overridden.
  std::vector<int> visible = layout->visible;
  visible[0] = 1;  // the title is always shown
  m_header->SetColumnVisibility(kColumnCount, visible.data());
}

void CRightView::SaveColumnLayout() {
  ColumnLayout layout;
  layout.order = m_header->ColumnOrder();
  layout.widths.resize(kColumnCount);
  layout.visible.resize(kColumnCount);
  m_header->GetColumnWidths(kColumnCount, layout.widths.data());
  m_header->GetColumnVisibility(kColumnCount, layout.visible.data());
  // The layout is written only when the header reports an order for all columns; a partial one
  // would overwrite a good saved layout with one that does not fit on the next start.
  if (static_cast<int>(layout.order.size()) == kColumnCount) WriteColumnLayout(layout);
}

void CRightView::UpdateColumnTitles() {
  // These are the five columns whose titles the user may rename; the other cached titles are left
  // alone.
  for (int c : {0, 1, 2, 3, 6}) m_model->SetTitle(c, ColumnTitle(c));
}

void CRightView::ShowColumnMenu(const QPoint& global) {
  QMenu menu(this);
  for (int c = 0; c < kColumnCount; ++c) {
    QAction* a = menu.addAction(QString::fromStdString(ColumnTitle(c)));
    a->setCheckable(true);
    a->setChecked(m_header->IsColumnVisible(c));
    // The column is stored plus one, because an action without data reads as 0. Column 2 is stored
    // as 3 and comes back as 2, while an action without data gives -1 and falls outside the test
    // below.
    a->setData(c + 1);
    if (c == 0) a->setEnabled(false);
  }
  menu.addSeparator();
  QAction* edit = menu.addAction("Edit Column Titles");
  QAction* chosen = menu.exec(global);
  if (!chosen) return;
  if (chosen == edit) {
    CEditTuneHdrs dialog(this);
    if (dialog.DoModal() == platform::IDOK) UpdateColumnTitles();
    return;
  }
  const int column = chosen->data().toInt() - 1;
  // The new state is derived from the header and not from the action, whose check mark has already
  // flipped when the menu returns. Column 0 is excluded, as the title must stay visible.
  if (column > 0) m_header->ShowColumn(column, !m_header->IsColumnVisible(column));
}

void CRightView::WelcomeQuestion() {
  // Asked of an empty library only: tracks added meanwhile answer it.
  if (!m_controller->WelcomeQuestionDue()) return;
  // Never stacked over a dialog the user has open (a playlist name, a folder, the tip of the day
  // shown at start-up): asked once it closes.
  const QWidgetList windows = QApplication::topLevelWidgets();
  const bool dialogOpen = std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
    return w->isVisible() && qobject_cast<const QDialog*>(w) != nullptr;
  });
  // The two tests complement each other: the first finds modal windows that are not a QDialog, the
  // second finds visible dialogs that are not modal.
  if (QApplication::activeModalWidget() || dialogOpen) {
    // The single-shot timer is started again, so the check repeats every half second until the
    // dialogs are closed or the question is no longer due.
    m_welcomeTimer.start(500);
    return;
  }
  m_controller->WelcomeQuestion(m_doc ? m_doc->GetPathName() : std::string());
}

void CRightView::AddFolder() { m_controller->AddFolder(m_doc ? m_doc->GetPathName() : std::string()); }

void CRightView::EditTrack() {
  // An empty path means there is no track to edit, and the command does nothing.
  const std::string path = m_controller->GetSelectedTunePath();
  if (!path.empty()) m_shell.OpenWaveFile(path);
}

void CRightView::BurnSelection() {
  if (m_doc) m_doc->EnableCdAccess(false);
  m_shell.BurnSelectedTracks();
}

void CRightView::ShowTrackMenu(const QPoint& global) { m_trackMenu->exec(global); }

void CRightView::contextMenuEvent(QContextMenuEvent* event) { ShowTrackMenu(event->globalPos()); }

void CRightView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class handles the click first, so the selection is settled before PlaySelected works
  // from it. A double click on the empty area below the rows plays nothing.
  QTableView::mouseDoubleClickEvent(event);
  if (indexAt(event->position().toPoint()).isValid()) PlaySelected();
}

// Replaces Qt's own drag so that the data is built from one index per selected row. The result of
// exec is ignored: no rows are removed here, even if the target reports a move. Qt deletes the
// QDrag once the drag has ended.
void CRightView::startDrag(Qt::DropActions actions) {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(m_model->mimeData(rows));
  drag->exec(actions, Qt::CopyAction);
}

void CRightView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType) || event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

// Needed besides dragEnterEvent: the base class would ask the model for drop permission on each
// move and refuse, since the items carry no drop flag.
void CRightView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType) || event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CRightView::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  // Rows dragged within this same list are a reordering and are handled before the test for files.
  // A drop below the last row passes -1 as the target, because indexAt finds no item there.
  if (mime->hasFormat(kLibraryRowsMimeType) && event->source() == this) {
    m_controller->MoveSelectedRowTo(indexAt(event->position().toPoint()).row());
    event->acceptProposedAction();
    return;
  }
  if (mime->hasUrls()) {
    m_controller->AddDroppedFiles(ui::DroppedFilePaths(*mime));
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

// ---- playback

// Playing a track would stop the recording behind its window's back, its take unfinished: the
// library plays nothing while a recording holds the device, and the status line says why.
bool CRightView::RefuseWhileRecording() {
  const char* reason = RecordingReason();
  if (reason) platform::ShowStatusText(reason);
  // True tells the caller to return without touching the sequencer; the reason is already on the
  // status line by then.
  return reason != nullptr;
}

void CRightView::PlaySelected() {
  if (RefuseWhileRecording()) return;
  // These settings are read at each start, so a change in the preferences takes effect with the
  // next track played from here.
  m_sequencer->Settings.RepeatPlayback = GetGlobals().RepeatPlayback != 0;
  m_sequencer->Settings.DontUseMFPreset = GetGlobals().DontUseMFPreset != 0;
  m_sequencer->PlaySelected();
  // The timer polls the sequencer every 60 ms and is what lets the list move on by itself, so it
  // is started only when the sequencer is to advance automatically.
  if (m_sequencer->AutoAdvance()) m_playTimer.start(60);
}

void CRightView::PlayNext() {
  if (RefuseWhileRecording()) return;
  m_sequencer->Settings.RepeatPlayback = GetGlobals().RepeatPlayback != 0;
  m_sequencer->PlayNext();
  // A timer that already runs is left alone, because starting it again would discard an interval
  // the sequencer has set through StartTimer.
  if (m_sequencer->AutoAdvance() && !m_playTimer.isActive()) m_playTimer.start(60);
}

void CRightView::PlayPrevious() {
  if (RefuseWhileRecording()) return;
  m_sequencer->PlayPrevious();
  if (m_sequencer->AutoAdvance() && !m_playTimer.isActive()) m_playTimer.start(60);
}

void CRightView::StopPlayback() {
  // This is not refused during a recording: the transport adapter itself leaves a recording
  // running. The timer is stopped last, so it ends up off even if the sequencer starts it while
  // stopping.
  m_sequencer->StopPlayback();
  m_playTimer.stop();
}

void CRightView::OnPlayTimer() {
  // A recording started since the track ended: the list does not go on to the next one over it.
  if (RecordingReason()) {
    m_playTimer.stop();
    return;
  }
  m_sequencer->OnTimer(library::kPlayCursorTimer);
  // A different interval, set through StartTimer, lasts until the tick; after it the timer returns
  // to 60 ms, unless the sequencer stopped it.
  if (m_playTimer.interval() != 60 && m_playTimer.isActive()) m_playTimer.setInterval(60);
}

void CRightView::SetShuffle(bool on) {
  m_sequencer->Settings.ShufflePlay = on;
  GetGlobals().ShufflePlay = on ? 1 : 0;
  // Turning shuffle off resets the sequencer's shuffle state with a fresh seed from the processor
  // clock, so the next use does not continue the old sequence.
  if (!on) m_sequencer->ResetShuffle(static_cast<uint32_t>(std::clock()));
}

void CRightView::SetAudioControlCenter(bool on) {
  m_sequencer->Settings.AudioControlCenter = on;
  if (on) m_shell.Preview().OpenPhonoPreamp();
}

bool CRightView::CanPause() {
  const int s = TransportState();
  // While recording, pausing needs the recording window, because PauseOrResume passes the request
  // to it; without that window there would be nothing to carry it out.
  return s == kTransportPlaying || s == kTransportPaused || (s == kTransportRecording && RecordDialogInstance());
}

// Null means the library may play. Otherwise the text serves both as the answer and as the message
// to show; it is a string literal, so callers may keep the pointer.
const char* CRightView::RecordingReason() {
  switch (TransportState()) {
    case kTransportLive:
    case kTransportRecording: return "The recording window records: the library cannot play while the device records";
    case kTransportRecordPaused:
      return "The recording window holds its recording paused: the library cannot play while the device records";
    default: return nullptr;
  }
}

bool CRightView::CanSkip() {
  // Skipping moves within the track that plays; a recording has no track to move in.
  return TransportState() == kTransportPlaying;
}

void CRightView::PauseOrResume() {
  ITransport* t = TransportInstance();
  if (!t) return;
  const int s = t->GetState();
  if (s == kTransportRecording) {
    // A recording belongs to the recording window: it pauses as that window's Pause pauses it, so
    // that the window shows it paused and its Rec goes on with the same take. (The transport's
    // playback pause leaves a recording running.)
    if (IRecordDialog* recorder = RecordDialogInstance()) recorder->OnPreview();
  } else if (s == kTransportPlaying) {
    t->PausePlayback();
  } else if (s == kTransportPaused) {
    t->ResumePlayback();
    // The cursor timer may have stopped during the pause, so it is started again to keep the
    // position and the automatic advance going.
    m_playTimer.start(60);
  }
}

void CRightView::SkipBack() {
  // The state is checked again at the moment of the call, so a command that arrives after the
  // track has ended or been paused does nothing.
  if (CanSkip()) TransportInstance()->SkipBack();
}

void CRightView::SkipForward() {
  if (CanSkip()) TransportInstance()->SkipForward();
}

// Uses its own 100 ms timer, separate from the play cursor timer, so preview progress can be
// switched without affecting the playing list.
void CRightView::ShowPreviewProgress(bool on) {
  if (on)
    m_progressTimer.start(100);
  else
    m_progressTimer.stop();
}

bool CRightView::IsPlayingCdTrack() const {
  return m_doc && m_doc->GetLeftView() && m_doc->GetLeftView()->Reader().IsPlaying();
}

}  // namespace libgui
