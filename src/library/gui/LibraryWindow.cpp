#include "library/gui/LibraryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "cd/CdAudioReader.h"
#include "cd/CdReader.h"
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
#include "resources/ids/document.h"
#include "resources/ids/commands.h"
#include "settings/VxGlobals.h"
#include "ui/DirDialog.h"
#include "ui/ListControls.h"
#include "ui/SmallControls.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace libgui {

namespace fs = std::filesystem;

namespace {
constexpr const char* kMainSection = "VEXOR64";
constexpr const char* kTuneSection = "TuneDB";
constexpr int kColumnWidths[kColumnCount] = {200, 150, 150, 150, 150, 150, 150, 150, 150, 100};
const char* const kColumnDefaults[kColumnCount] = {"Title",  "Artist", "Album",  "Genre", "Filename",
                                                   "Path",   "Track#", "Length", "Type",  "Modified Date"};
const char* const kColumnValues[kColumnCount] = {"TitleCol", "ArtistCol", "AlbumCol", "GenreCol", nullptr,
                                                 nullptr,    "TrackCol",  nullptr,    nullptr,    nullptr};

std::string LibraryFolder() { return GetGlobals().TuneDBPath; }

void Status(const std::string& text) { platform::ShowStatusText(text); }
void StatusId(unsigned id) { platform::ShowStatusText(platform::LoadString(id)); }

bool IsKnownType(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), library::LowerAscii);
  for (const char* known : {".wav", ".mp3", ".wma", ".aif", ".aiff", ".ogg", ".flac"})
    if (ext == known) return true;
  return false;
}

// One entry of a context menu, greyed unless `enabled`.
void AddMenuEntry(QMenu& menu, QObject* receiver, const char* text, std::function<void()> action, bool enabled) {
  QAction* a = menu.addAction(text);
  a->setEnabled(enabled);
  QObject::connect(a, &QAction::triggered, receiver, std::move(action));
}

ui::DroppedTrack AsDropped(const TuneRecord& r) { return {r.Path, r.FileName, r.Title, r.Artist, r.Album}; }

// The application's transport as the sequencer sees it.
class TransportAdapter : public library::ISequencerTransport {
 public:
  ITransport* T() const { return TransportInstance(); }
  bool IsPlayingOrRecording() const override { return T() && T()->IsPlayingOrRecording(); }
  bool IsPlayingOrPaused() const override {
    if (!T()) return false;
    const int s = T()->GetState();
    return s == kTransportPlaying || s == kTransportPaused;
  }
  void StopPlayback() override {
    if (T()) T()->StopPlayback();
  }
  void ReleasePlayBuffer() override {
    if (T()) T()->ReleasePlayBuffer();
  }
  bool PlayFile(const std::string& path) override {
    return T() && T()->PlayFile(path, 0, 0, nullptr, false, 0) == 0;
  }
  bool IsKnownFileType(const std::string& path) const override { return IsKnownType(path); }
  bool IsReadable(const std::string& path) const override { return ::access(path.c_str(), R_OK) == 0; }
  int64_t PlayPosition() const override { return T() ? T()->GetPlayPosition() : 0; }
  int64_t PlayBufferBytes() const override;
  std::string PlayPositionText() const override { return T() ? T()->FormatPlayPosition(false) : "00:00"; }
};

TransportAdapter g_defaultTransport;

// The previews through the filter dialogs the shell offers. An operation runs while the process
// is busy; the processing positions are its progress.
class ShellPreview : public library::ISequencerPreview {
 public:
  bool IsOperationRunning() const override { return g_Busy != 0; }
  void OpenPhonoPreamp() override {
    if (LibraryShell().openPhonoPreamp) LibraryShell().openPhonoPreamp();
  }
  bool IsPhonoPreampOpen() const override { return Ask(LibraryShell().isPhonoPreampOpen); }
  void RunPhonoPreview() override {
    if (LibraryShell().runPhonoPreview) LibraryShell().runPhonoPreview();
  }
  bool IsMultiFilterOpen() const override { return Ask(LibraryShell().isMultiFilterOpen); }
  void SelectMultiFilterPreset(const std::string& name) override {
    if (LibraryShell().selectMultiFilterPreset) LibraryShell().selectMultiFilterPreset(name);
  }
  void RunMultiFilterPreview() override {
    if (LibraryShell().runMultiFilterPreview) LibraryShell().runMultiFilterPreview();
  }
  void ProcessRange(int64_t& start, int64_t& current, int64_t& end) const override {
    start = g_ProcessStart;
    current = g_ProcessPos;
    end = g_ProcessEnd;
  }

 private:
  static bool Ask(const std::function<bool()>& question) { return question && question(); }
};

int TransportState() {
  ITransport* t = TransportInstance();
  return t ? t->GetState() : kTransportStopped;
}

library::ISequencerTransport& SequencerTransport() {
  if (LibraryShell().transport)
    if (library::ISequencerTransport* t = LibraryShell().transport()) return *t;
  return g_defaultTransport;
}
}  // namespace

int64_t TransportAdapter::PlayBufferBytes() const {
  CWaveBuffer* buffer = T() ? T()->GetPlayBuffer() : nullptr;
  return buffer ? static_cast<int64_t>(buffer->GetDataSize()) : 0;
}

LibraryShellHooks& LibraryShell() {
  static LibraryShellHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------- pure parts

std::string LocalTimeText(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[64] = {};
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

std::string CellText(const TuneRecord& r, int column) {
  switch (column) {
    case 0: return r.Title;
    case 1: return r.Artist;
    case 2: return r.Album;
    case 3: return r.Genre;
    case 4: return r.FileName;
    case 5: return r.Path;
    case 6: return std::to_string(r.TrackNum);
    case 7: {
      char text[32];
      std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(r.Length / 60),
                    static_cast<long long>(r.Length % 60));
      return text;
    }
    case 8: return r.Type;
    case 9: return LocalTimeText(r.Modified);
    default: return "unknown";
  }
}

std::string ColumnTitle(int column) {
  if (column < 0 || column >= kColumnCount) return {};
  if (const char* value = kColumnValues[column])
    return platform::GetProfileString(kTuneSection, value, kColumnDefaults[column]);
  return kColumnDefaults[column];
}

namespace {
std::optional<std::vector<int>> ReadInts(const char* entry, int count) {
  const auto bytes = platform::GetProfileBinary(kColumnSection, entry);
  if (!bytes || bytes->size() != static_cast<size_t>(count) * 4) return std::nullopt;
  std::vector<int> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint8_t* b = bytes->data() + i * 4;
    out[static_cast<size_t>(i)] = static_cast<int>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                                   uint32_t(b[3]) << 24);
  }
  return out;
}
void WriteInts(const char* entry, const std::vector<int>& values) {
  std::vector<uint8_t> bytes;
  for (int v : values)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
  platform::WriteProfileBinary(kColumnSection, entry, bytes);
}
}  // namespace

std::optional<ColumnLayout> ReadColumnLayout(int count) {
  if (platform::GetProfileInt(kColumnSection, "Column Count", 0) != count) return std::nullopt;
  ColumnLayout layout;
  auto order = ReadInts("Column Order", count);
  if (!order) return std::nullopt;
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (int v : *order) {
    if (v < 0 || v >= count || seen[static_cast<size_t>(v)]) return std::nullopt;
    seen[static_cast<size_t>(v)] = true;
  }
  auto widths = ReadInts("Column Width", count);
  if (!widths) return std::nullopt;
  for (int w : *widths)
    if (w < ui::kMinColumnWidth) return std::nullopt;
  auto visible = ReadInts("Column Visible", count);
  if (!visible) return std::nullopt;
  return ColumnLayout{*order, *widths, *visible};
}

void WriteColumnLayout(const ColumnLayout& layout) {
  platform::WriteProfileInt(kColumnSection, "Column Count", static_cast<int>(layout.order.size()));
  WriteInts("Column Order", layout.order);
  WriteInts("Column Width", layout.widths);
  WriteInts("Column Visible", layout.visible);
}

int PermilleAt(int x, int left, int right) {
  if (right <= left) return 0;
  return std::clamp(1000 * (x - left) / (right - left), 0, 1000);
}

std::optional<int> PlayPermille(uint32_t position, uint32_t total) {
  if (total == 0) return std::nullopt;
  return static_cast<int>(std::min(1000.0, 1000.0 * position / total));
}

std::string RateText(const TuneRecord& r) {
  char text[32];
  if (platform::EqualsNoCase(r.Type, "mp3") || platform::EqualsNoCase(r.Type, "wma"))
    std::snprintf(text, sizeof text, "%dkbps", r.SampleRate / 1000);
  else
    std::snprintf(text, sizeof text, "%5.1fkHz", r.SampleRate / 1000.0);
  return text;
}

// ---------------------------------------------------------------- model

CTuneListModel::CTuneListModel(TuneDatabase& database, QObject* parent) : QAbstractTableModel(parent), m_db(database) {
  for (int c = 0; c < kColumnCount; ++c) m_titles[static_cast<size_t>(c)] = ColumnTitle(c);
}

int CTuneListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_db.RowCount(); }
int CTuneListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CTuneListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_db.RowCount()) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(CellText(m_db.GetTune(index.row()), index.column()));
    case Qt::BackgroundRole: return index.row() % 2 == 0 ? QColor(240, 247, 245) : QColor(242, 232, 236);
    case Qt::ForegroundRole: return QColor(Qt::black);
    default: return {};
  }
}

QVariant CTuneListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumnCount)
    return QString::fromStdString(m_titles[static_cast<size_t>(section)]);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CTuneListModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList CTuneListModel::mimeTypes() const { return {kLibraryRowsMimeType}; }

QMimeData* CTuneListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  for (const QModelIndex& i : indexes) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QByteArray text;
  for (int r : rows) text += QByteArray::fromStdString(m_db.GetTune(r).GetFullPath()) + '\n';
  auto* mime = new QMimeData;
  mime->setData(kLibraryRowsMimeType, text);
  return mime;
}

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
  explicit SequencerView(CRightView& view) : m_view(view) {}
  int RowCount() const override { return m_view.m_db->RowCount(); }
  TuneRecord Row(int row) const override { return m_view.m_db->GetTune(row); }
  int FirstSelectedRow() const override {
    const auto rows = m_view.SelectedRows();
    return rows.empty() ? -1 : rows.front();
  }
  void SelectRow(int row) override { m_view.SelectOnly(row); }
  void DeselectRow(int row) override {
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
    if (m_view.Bar()) m_view.Bar()->SetPlayPosition(static_cast<uint32_t>(std::max(permille, 0)), 1000);
  }
  void StartTimer(int id, int ms) override {
    if (id == library::kPlayCursorTimer) m_view.m_playTimer.start(ms);
  }
  void KillTimer(int id) override {
    if (id == library::kPlayCursorTimer) m_view.m_playTimer.stop();
  }
  void PostCommand(int id) override {
    QPointer<CRightView> view(&m_view);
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

CRightView::CRightView(CVXPlaylistDoc* document, std::unique_ptr<TuneDatabase> database, QWidget* parent)
    : QTableView(parent), m_doc(document), m_db(database ? std::move(database) : std::make_unique<TuneDatabase>()) {
  setObjectName("LibraryList");
  m_model = new CTuneListModel(*m_db, this);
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
  for (int c = 0; c < kColumnCount; ++c) m_header->resizeSection(c, kColumnWidths[c]);
  m_header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_header, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ShowColumnMenu(m_header->mapToGlobal(p)); });
  connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
  RestoreColumnLayout();
  m_db->Search(std::string());
  m_model->Reset();

  m_seqView = std::make_unique<SequencerView>(*this);
  m_preview = std::make_unique<ShellPreview>();
  m_sequencer = std::make_unique<library::PlaybackSequencer>(SequencerTransport(), *m_seqView, m_preview.get());
  const CVxGlobals& g = GetGlobals();
  m_sequencer->Settings.ShufflePlay = g.ShufflePlay != 0;
  m_sequencer->SavedLoopPreview = g.LoopPreview;
  m_playTimer.setTimerType(Qt::CoarseTimer);
  connect(&m_playTimer, &QTimer::timeout, this, [this] { OnPlayTimer(); });
  connect(&m_progressTimer, &QTimer::timeout, this, [this] { m_sequencer->OnTimer(library::kProgressTimer); });
  m_welcomeTimer.setSingleShot(true);
  connect(&m_welcomeTimer, &QTimer::timeout, this, [this] { WelcomeQuestion(); });
  if (m_db->RowCount() == 0) m_welcomeTimer.start(500);
}

CRightView::~CRightView() {
  m_playTimer.stop();
  m_progressTimer.stop();
  SaveColumnLayout();
}

void CRightView::SetCount() { m_model->Reset(); }

void CRightView::Refresh() {
  m_model->Reset();
  viewport()->update();
}

bool CRightView::SaveDatabase(const std::string& path) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = m_db->Save(path);
  QApplication::restoreOverrideCursor();
  return ok;
}

void CRightView::ApplySearchFlags() {
  for (int c = 0; c < 8; ++c) m_db->SearchColumns[static_cast<size_t>(c)] = m_header->IsColumnVisible(c) ? 1 : 0;
}

void CRightView::ShowLibrary() {
  m_db->SetCurrent(TuneDatabase::ListKind::Library);
  m_db->Search(std::string());
  m_playlist.clear();
  Refresh();
}

void CRightView::ShowRecentlyAdded() {
  ApplySearchFlags();
  m_db->ShowRecentlyAdded();
  m_playlist.clear();
  Refresh();
}

void CRightView::ShowPlaylist(const std::string& name) {
  if (name.empty()) {
    ShowLibrary();
    return;
  }
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  playlist.LoadPlaylist(name);
  m_playlist = name;
  m_db->ShowPlaylist(playlist);
  Refresh();
}

void CRightView::ShowCdTracks(const std::vector<TuneRecord>& tracks) {
  m_db->CdTracks = tracks;
  m_db->Rows.clear();
  m_db->SetCurrent(TuneDatabase::ListKind::CdTracks);
  m_db->Search(std::string());
  m_playlist.clear();
  Refresh();
}

void CRightView::Search(const std::string& text) {
  ApplySearchFlags();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_db->Search(text);
  QApplication::restoreOverrideCursor();
  Refresh();
}

std::vector<int> CRightView::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CRightView::SelectOnly(int row) {
  if (row < 0 || row >= m_db->RowCount()) {
    clearSelection();
    return;
  }
  const QModelIndex index = m_model->index(row, 0);
  selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index);
}

void CRightView::SortByColumn(int column) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_sortDirection = -m_sortDirection;
  m_sortColumn = column;
  m_header->SetSortArrow(column, m_sortDirection < 0);
  // The selected track keeps its selection through the sort: found again by its file (each
  // library record has its own), not by its title, which several tracks may share.
  const std::vector<int> rows = SelectedRows();
  const std::string file = rows.empty() ? std::string() : m_db->GetTune(rows.front()).GetFullPath();
  m_db->Sort(column, m_sortDirection > 0 ? 1 : 0);
  Refresh();
  int target = 0;
  if (!rows.empty()) {
    target = -1;
    for (int r = 0; r < m_db->RowCount() && target < 0; ++r)
      if (m_db->GetTune(r).GetFullPath() == file) target = r;
  }
  SelectOnly(target);
  QApplication::restoreOverrideCursor();
}

void CRightView::OnSelectionChanged() {
  const std::vector<int> rows = SelectedRows();
  std::string text;
  if (rows.empty()) {
    m_selected.Clear();
    text = platform::LoadString(279);
  } else if (rows.size() == 1) {
    m_selected = m_db->GetTune(rows.front());
    text = m_selected.Title;
  } else {
    m_selected.Clear();
    text = "Selected " + std::to_string(rows.size()) + " tracks";
  }
  Status(text);
  emit selectionReport(QString::fromStdString(text));
}

void CRightView::RestoreColumnLayout() {
  const auto layout = ReadColumnLayout(kColumnCount);
  if (!layout) return;
  m_header->SetColumnOrder(layout->order);
  m_header->SetColumnWidths(kColumnCount, layout->widths.data());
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
  if (static_cast<int>(layout.order.size()) == kColumnCount) WriteColumnLayout(layout);
}

void CRightView::UpdateColumnTitles() {
  for (int c : {0, 1, 2, 3, 6}) m_model->SetTitle(c, ColumnTitle(c));
}

void CRightView::ShowColumnMenu(const QPoint& global) {
  QMenu menu(this);
  for (int c = 0; c < kColumnCount; ++c) {
    QAction* a = menu.addAction(QString::fromStdString(ColumnTitle(c)));
    a->setCheckable(true);
    a->setChecked(m_header->IsColumnVisible(c));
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
  if (column > 0) m_header->ShowColumn(column, !m_header->IsColumnVisible(column));
}

void CRightView::WelcomeQuestion() {
  // Asked of an empty library only: tracks added meanwhile answer it.
  if (!m_db->Library.empty()) return;
  // Never stacked over a dialog the user has open (a playlist name, a folder): asked once it closes.
  if (QApplication::activeModalWidget()) {
    m_welcomeTimer.start(500);
    return;
  }
  if (platform::MessageBox(platform::LoadString(760), platform::LoadString(1852),
                           platform::MB_YESNO | platform::MB_ICONINFORMATION) == platform::IDYES)
    AddFolder();
}

namespace {
std::string StartFolder() {
  std::string start = platform::GetProfileString(kMainSection, "LastSongPath");
  if (start.empty()) {
    const char* home = std::getenv("HOME");
    start = home ? (fs::path(home) / "Music").string() : "/";
  }
  return start;
}
}  // namespace

void CRightView::AddFolder() {
  ui::CDirDialog picker(StartFolder(), "Music files (*.wav;*.mp3;*.wma;*.ogg)|*.wav;*.mp3;*.wma;*.ogg|All Files (*.*)|*.*||",
                        this);
  picker.setWindowTitle(QString::fromStdString(platform::LoadString(1510)));
  if (picker.DoModal() != platform::IDOK) return;
  std::string folder = picker.GetPath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  platform::WriteProfileString(kMainSection, "LastSongPath", folder);
  if (m_doc && m_doc->GetLeftView()) m_doc->GetLeftView()->setCurrentItem(m_doc->GetLeftView()->AllSongsNode());
  ShowLibrary();
  const int64_t before = static_cast<int64_t>(m_db->Library.size());
  const bool dupes = GetGlobals().CheckForDupes != 0 && !m_db->Library.empty();
  m_db->ResetRefusedFiles();
  m_db->AddFolder(folder, true, dupes);
  m_db->Search(std::string());
  Refresh();
  StatusId(563);
  if (m_doc)
    library::SaveLibraryAfterChange(*m_db, m_doc->GetPathName(), [this] {
      if (LibraryShell().showPreferences) LibraryShell().showPreferences(7);
      m_doc->SetDatabasePath();
      return m_doc->GetPathName();
    });
  StatusId(279);
  platform::AfxMessageBox(library::AddedFilesSummary(static_cast<int64_t>(m_db->Library.size()) - before,
                                                     m_db->RefusedFiles()));
}

void CRightView::AddFiles() {
  const int before = m_db->RowCount();
  platform::FileDialogRequest request;
  request.save = false;
  request.filter =
      "Music files (*.wav;*.mp3;*.wma;*.ogg;*.flac)|*.wav;*.mp3;*.wma;*.ogg;*.flac|All Files (*.*)|*.*||";
  request.initialName = StartFolder();
  request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_ENABLESIZING;
  std::vector<std::string> chosen;
  if (LibraryShell().chooseFiles)
    chosen = LibraryShell().chooseFiles(request);
  else if (auto one = platform::RequestFileName(request))
    chosen.push_back(*one);
  const bool dupes = GetGlobals().CheckForDupes != 0;
  m_db->ResetRefusedFiles();
  for (const std::string& path : chosen) m_db->AddFile(path, dupes);
  if (!chosen.empty()) platform::WriteProfileString(kMainSection, "LastSongPath", fs::path(chosen.back()).parent_path().string());
  Refresh();
  Status(library::AddedFilesSummary(m_db->RowCount() - before, m_db->RefusedFiles()));
}

void CRightView::AddDroppedFiles(const std::vector<std::string>& paths) {
  const bool dupes = GetGlobals().CheckForDupes != 0;
  for (const std::string& path : paths) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), library::LowerAscii);
    if (ext != ".mp3" && ext != ".wma" && ext != ".wav") continue;
    m_db->AddFile(path, dupes);
  }
  Refresh();
}

void CRightView::RemoveSelectedTracks() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  if (!m_playlist.empty()) {
    // Only the playlist changes; no file and no library record goes.
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(LibraryFolder());
    playlist.LoadPlaylist(m_playlist);
    for (int r : rows) playlist.RemoveTrack(m_db->GetTune(r));
    if (!playlist.SavePlaylist(m_playlist)) platform::AfxMessageBox("Error saving playlist");
    ShowPlaylist(m_playlist);
    return;
  }
  if (rows.size() > 1 && platform::MessageBox(platform::LoadString(264), "VX Tune Library",
                                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return;
  for (size_t k = 0; k < rows.size(); ++k) m_db->RemoveRow(rows[k] - static_cast<int>(k));
  clearSelection();
  Refresh();
}

void CRightView::ShowTrackProperties() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  CTkPropsDlg dialog(this);
  for (int r : rows) dialog.AddTrack(m_db->GetTune(r));
  if (dialog.DoModal() != platform::IDOK) return;
  std::vector<std::string> failed;
  for (int r : rows) {
    TuneRecord record = m_db->GetTune(r);
    const TuneRecord before = record;
    if (!dialog.Model().ApplyEdits(record)) continue;
    if (rows.size() == 1 && (!platform::EqualsNoCase(record.Path, before.Path) ||
                             !platform::EqualsNoCase(record.FileName, before.FileName))) {
      if (platform::EqualsNoCase(record.Title, platform::LoadString(942))) record.Title = fs::path(record.FileName).stem().string();
      m_db->ReadTags(record);
    }
    if (!m_db->UpdateTune(r, record)) failed.push_back(record.GetFullPath());
  }
  for (const std::string& path : failed) {
    const library::TrackFileAccess access = library::CheckTrackFile(path);
    platform::AfxMessageBox(access.Exists && !access.Writable
                                ? "The tags of this file could not be written, it is read-only:\n" + path
                                : "The tags of this file could not be written:\n" + path,
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  if (m_db->CurrentKind == TuneDatabase::ListKind::CdTracks)
    Refresh();
  else
    ShowPlaylist(m_playlist);
}

void CRightView::CreatePlaylistFromSelection() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  const TuneRecord& first = m_db->GetTune(rows.front());
  CPlaylistNameDlg dialog(this);
  dialog.m_name = first.Artist + " - " + first.Album;
  if (dialog.DoModal() != platform::IDOK) return;
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  // A name that is taken (after the file-name clean-up) gets a number: no playlist is replaced.
  const std::string name = library::UniquePlaylistName(LibraryFolder(), dialog.m_name);
  for (int r : rows) playlist.Tunes.push_back(m_db->GetTune(r).GetFullPath());
  if (playlist.SavePlaylist(name)) {
    if (m_doc) m_doc->RefreshPlaylistTree();
  } else {
    platform::AfxMessageBox("Error saving playlist");
  }
}

void CRightView::AddSelectionToPlaylist(const std::string& name) {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  playlist.LoadPlaylist(name);
  for (int r : rows) playlist.Tunes.push_back(m_db->GetTune(r).GetFullPath());
  if (!playlist.SavePlaylist(name)) platform::AfxMessageBox("Error saving playlist");
}

std::string CRightView::GetSelectedTunePath() const {
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? std::string() : m_db->GetTune(rows.front()).GetFullPath();
}

bool CRightView::FindMissingFiles() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QItemSelection missing;
  int count = 0, first = -1;
  for (int r = 0; r < m_db->RowCount(); ++r) {
    if (::access(m_db->GetTune(r).GetFullPath().c_str(), R_OK) != 0) {
      missing.select(m_model->index(r, 0), m_model->index(r, kColumnCount - 1));
      if (first < 0) first = r;
      ++count;
    }
  }
  selectionModel()->select(missing, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QApplication::restoreOverrideCursor();
  if (count == 0) {
    platform::MessageBox(platform::LoadString(287), "No Missing Audio Files", platform::MB_OK | platform::MB_ICONINFORMATION);
  } else {
    scrollTo(m_model->index(first, 0));
    platform::MessageBox(platform::LoadFormatString1(280, std::to_string(count)), "Missing Audio Files",
                         platform::MB_OK | platform::MB_ICONSTOP);
  }
  return true;
}

void CRightView::OpenFolder() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The desktop's file browser opens the folder; no command line is built from the path, and only
  // a folder that exists is handed over (a stale or odd record could name anything).
  const std::string folder = m_db->GetTune(rows.front()).Path;
  if (!library::IsOpenableFolder(folder)) {
    platform::AfxMessageBox("The folder of this track does not exist:\n" + folder, platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void CRightView::EditTrack() {
  const std::string path = GetSelectedTunePath();
  if (!path.empty() && LibraryShell().openWaveFile) LibraryShell().openWaveFile(path);
}

void CRightView::BurnSelection() {
  if (m_doc) m_doc->EnableCdAccess(false);
  if (LibraryShell().burnSelectedTracks) LibraryShell().burnSelectedTracks();
}

void CRightView::ShowTrackMenu(const QPoint& global) {
  QMenu menu(this);
  const bool any = !SelectedRows().empty();
  auto add = [&](const char* text, std::function<void()> action, bool enabled) {
    AddMenuEntry(menu, this, text, std::move(action), enabled);
  };
  add("Properties...", [this] { ShowTrackProperties(); }, any);
  add("Play This Track\tdbl click", [this] { PlaySelected(); }, any);
  add("Remove Tracks", [this] { RemoveSelectedTracks(); }, any);
  add("Open Folder... ", [this] { OpenFolder(); }, any);
  add("Edit This Track", [this] { EditTrack(); }, any && bool(LibraryShell().openWaveFile));
  ui::CCmdUI identify(ID_TRACK_IDENTIFY);
  UpdateTrackIdentifyCommand(identify, GetSelectedTunePath());
  add(identify.m_text->c_str(), [this] { OpenTrackIdentify(GetSelectedTunePath(), this); }, identify.m_enabled);
  menu.addSeparator();
  add("Burn a CD from Selected Tracks...", [this] { BurnSelection(); }, any && bool(LibraryShell().burnSelectedTracks));
  add("Create Playlist from Selectied Tracks...", [this] { CreatePlaylistFromSelection(); }, any);
  menu.exec(global);
}

void CRightView::contextMenuEvent(QContextMenuEvent* event) { ShowTrackMenu(event->globalPos()); }

void CRightView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (indexAt(event->position().toPoint()).isValid()) PlaySelected();
}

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

void CRightView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType) || event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CRightView::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (mime->hasFormat(kLibraryRowsMimeType) && event->source() == this) {
    MoveSelectedRowTo(indexAt(event->position().toPoint()).row());
    event->acceptProposedAction();
    return;
  }
  if (mime->hasUrls()) {
    std::vector<std::string> paths;
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    AddDroppedFiles(paths);
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void CRightView::MoveSelectedRowTo(int target) {
  if (m_db->CurrentKind == TuneDatabase::ListKind::Library) {
    QApplication::beep();
    return;
  }
  if (target < 0) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || rows.front() == target) return;
  const int source = rows.front();
  const TuneRecord record = m_db->GetTune(source);
  m_db->InsertTune(record, target);
  m_db->RemoveRow(target < source ? source + 1 : source);
  Refresh();
  if (!m_playlist.empty()) m_db->SaveAsPlaylist(m_playlist);
}

// ---- playback

void CRightView::PlaySelected() {
  m_sequencer->Settings.RepeatPlayback = GetGlobals().RepeatPlayback != 0;
  m_sequencer->Settings.DontUseMFPreset = GetGlobals().DontUseMFPreset != 0;
  m_sequencer->PlaySelected();
  if (m_sequencer->AutoAdvance()) m_playTimer.start(60);
}

void CRightView::PlayNext() {
  m_sequencer->Settings.RepeatPlayback = GetGlobals().RepeatPlayback != 0;
  m_sequencer->PlayNext();
  if (m_sequencer->AutoAdvance() && !m_playTimer.isActive()) m_playTimer.start(60);
}

void CRightView::PlayPrevious() {
  m_sequencer->PlayPrevious();
  if (m_sequencer->AutoAdvance() && !m_playTimer.isActive()) m_playTimer.start(60);
}

void CRightView::StopPlayback() {
  m_sequencer->StopPlayback();
  m_playTimer.stop();
}

void CRightView::OnPlayTimer() {
  m_sequencer->OnTimer(library::kPlayCursorTimer);
  if (m_playTimer.interval() != 60 && m_playTimer.isActive()) m_playTimer.setInterval(60);
}

void CRightView::SetShuffle(bool on) {
  m_sequencer->Settings.ShufflePlay = on;
  GetGlobals().ShufflePlay = on ? 1 : 0;
  if (!on) m_sequencer->ResetShuffle(static_cast<uint32_t>(std::clock()));
}

void CRightView::SetAudioControlCenter(bool on) {
  m_sequencer->Settings.AudioControlCenter = on;
  if (on) m_preview->OpenPhonoPreamp();
}

bool CRightView::CanPause() {
  const int s = TransportState();
  return s == kTransportPlaying || s == kTransportRecording || s == kTransportPaused;
}

bool CRightView::CanSkip() {
  const int s = TransportState();
  return s == kTransportPlaying || s == kTransportRecording;
}

void CRightView::PauseOrResume() {
  ITransport* t = TransportInstance();
  if (!t) return;
  const int s = t->GetState();
  if (s == kTransportPlaying || s == kTransportRecording) {
    t->PausePlayback();
  } else if (s == kTransportPaused) {
    t->ResumePlayback();
    m_playTimer.start(60);
  }
}

void CRightView::SkipBack() {
  if (CanSkip()) TransportInstance()->SkipBack();
}

void CRightView::SkipForward() {
  if (CanSkip()) TransportInstance()->SkipForward();
}

void CRightView::ShowPreviewProgress(bool on) {
  if (on)
    m_progressTimer.start(100);
  else
    m_progressTimer.stop();
}

bool CRightView::IsPlayingCdTrack() const {
  return m_doc && m_doc->GetLeftView() && m_doc->GetLeftView()->Reader().IsPlaying();
}

// ---------------------------------------------------------------- tree

namespace {
class ReaderPlayer : public library::ISequencerCdPlayer {
 public:
  explicit ReaderPlayer(CdAudioReader& reader) : m_reader(reader) {}
  void PlayTrack(int track) override { m_reader.PlayTrack(track, nullptr); }
  void StopPlayback() override { m_reader.StopPlayback(); }

 private:
  CdAudioReader& m_reader;
};
}  // namespace

CLeftView::~CLeftView() {
  m_cdTimer.stop();
  if (m_reader) m_reader->StopPlayback();
}

CLeftView::CLeftView(CVXPlaylistDoc* document, QWidget* parent)
    : QTreeWidget(parent),
      m_doc(document),
      m_reader(std::make_unique<CdAudioReader>()),
      m_cdPlayer(std::make_unique<ReaderPlayer>(*m_reader)) {
  setObjectName("LibraryTree");
  setHeaderHidden(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(true);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
  m_library = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(1847))});
  m_library->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  m_allSongs = new QTreeWidgetItem(m_library, {QString::fromStdString(platform::LoadString(1850))});
  m_recent = new QTreeWidgetItem(m_library, {QString::fromStdString(platform::LoadString(1851))});
  m_allSongs->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogListView));
  m_recent->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  const bool ripper = LibraryShell().isCdRipperOpen && LibraryShell().isCdRipperOpen();
  m_cd = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(ripper ? 399 : 396))});
  m_cd->setIcon(0, style()->standardIcon(QStyle::SP_DriveCDIcon));
  m_playlists = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(1848))});
  m_playlists->setIcon(0, folder);
  m_library->setExpanded(true);
  m_playlists->setExpanded(true);
  connect(&m_cdTimer, &QTimer::timeout, this, [this] {
    if (m_cdAccess && !(LibraryShell().isCdRipperOpen && LibraryShell().isCdRipperOpen())) {
      m_cdTimer.stop();
      AddDrives();
    }
  });
  if (ripper)
    m_cdTimer.start(2000);
  else
    AddDrives();
  FillPlaylists();
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnSelection(); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (m_filling || !item || item->parent() != m_playlists) return;
    RenameInPlace(item, item->text(0).toStdString());
  });
}

CRightView* CLeftView::List() const { return m_doc ? m_doc->GetRightView() : nullptr; }

void CLeftView::AddDrives() {
  m_cd->setText(0, QString::fromStdString(platform::LoadString(396)));
  for (QTreeWidgetItem* child : m_cd->takeChildren()) delete child;
  m_reader->drives = CdReader::ListDrives();
  std::vector<QTreeWidgetItem*> nodes;
  for (size_t i = 0; i < m_reader->drives.size(); ++i) {
    auto* node = new QTreeWidgetItem(m_cd, {QString::fromStdString(m_reader->GetDriveName(static_cast<int>(i)))});
    node->setIcon(0, style()->standardIcon(QStyle::SP_DriveCDIcon));
    nodes.push_back(node);
  }
  // Then each drive's disc label (its playing time, "No Disc", or why it cannot be read).
  for (size_t i = 0; i < nodes.size(); ++i)
    nodes[i]->setText(0, QString::fromStdString(m_reader->GetDiscLabel(static_cast<int>(i))));
  m_cd->setExpanded(true);
}

void CLeftView::FillPlaylists() {
  m_filling = true;
  for (QTreeWidgetItem* child : m_playlists->takeChildren()) delete child;
  for (const std::string& name : library::PlaylistNames(LibraryFolder())) {
    auto* item = new QTreeWidgetItem(m_playlists, {QString::fromStdString(name)});
    item->setData(0, Qt::UserRole, QString::fromStdString(name));
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
  }
  m_playlists->setExpanded(true);
  m_filling = false;
}

void CLeftView::OnSelection() {
  QTreeWidgetItem* item = currentItem();
  CRightView* list = List();
  if (!item || !list || m_filling) return;
  if (item->parent() == m_playlists) {
    list->ShowPlaylist(item->text(0).toStdString());
  } else if (item->parent() == m_cd) {
    m_reader->ReadTracks(m_cd->indexOfChild(item));
    std::vector<TuneRecord> tracks;
    m_reader->GetTracks(tracks);
    list->ShowCdTracks(tracks);
    StatusId(844);
  } else if (item->parent() == m_library) {
    if (item == m_recent) {
      list->ShowRecentlyAdded();
      StatusId(842);
    } else {
      list->ShowLibrary();
      StatusId(25);
    }
  }
}

bool CLeftView::PlaylistSelected() const { return currentItem() && currentItem()->parent() == m_playlists; }
std::string CLeftView::SelectedPlaylist() const {
  return PlaylistSelected() ? currentItem()->text(0).toStdString() : std::string();
}

void CLeftView::SelectPlaylist(const std::string& name) {
  for (int i = 0; i < m_playlists->childCount(); ++i) {
    if (platform::EqualsNoCase(m_playlists->child(i)->text(0).toStdString(), name)) {
      setCurrentItem(m_playlists->child(i));
      return;
    }
  }
}

void CLeftView::EnableCdDrives(bool on) {
  if (m_cdAccess == on) return;
  m_cdAccess = on;
  if (!on) {
    m_reader->StopPlayback();
    for (QTreeWidgetItem* child : m_cd->takeChildren()) delete child;
  } else {
    AddDrives();
  }
}

void CLeftView::CreatePlaylist() {
  CPlaylistNameDlg dialog(this);
  dialog.m_name = "New Playlist";
  while (dialog.DoModal() == platform::IDOK) {
    // The name is checked as the file it becomes: "a:b" and "a_b" are one playlist file.
    if (library::PlaylistNameTaken(library::PlaylistNames(LibraryFolder()), dialog.m_name) ||
        CXMLPlayList::PlaylistFileName(dialog.m_name).empty()) {
      platform::AfxMessageBox(platform::LoadString(259));
      continue;
    }
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(LibraryFolder());
    if (!playlist.SavePlaylist(dialog.m_name)) platform::AfxMessageBox("Error saving playlist");
    FillPlaylists();
    return;
  }
}

void CLeftView::RenamePlaylist() {
  if (!PlaylistSelected()) return;
  const std::string old = SelectedPlaylist();
  CPlaylistNameDlg dialog(this);
  dialog.m_name = old;
  while (dialog.DoModal() == platform::IDOK) {
    if (platform::EqualsNoCase(dialog.m_name, old)) return;
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(LibraryFolder());
    if (playlist.RenamePlaylist(old, dialog.m_name)) {
      FillPlaylists();
      SelectPlaylist(fs::path(CXMLPlayList::PlaylistFileName(dialog.m_name)).stem().string());
      return;
    }
    platform::AfxMessageBox(platform::LoadString(1528));
    dialog.m_name = old;
  }
}

void CLeftView::RenameInPlace(QTreeWidgetItem* item, const std::string& typed) {
  // The node keeps the name of its file; the typed text only names the new file, and the tree is
  // rebuilt from the folder afterwards so that it shows what is on disk.
  const std::string previous = item->data(0, Qt::UserRole).toString().toStdString();
  if (!previous.empty() && !typed.empty() && !platform::EqualsNoCase(previous, typed)) {
    CXMLPlayList playlist;
    playlist.SetLibraryFolder(LibraryFolder());
    if (!playlist.RenamePlaylist(previous, typed)) platform::AfxMessageBox(platform::LoadString(1528));
  }
  QTimer::singleShot(0, this, [this] { FillPlaylists(); });
}

void CLeftView::DeletePlaylist() {
  if (!PlaylistSelected()) return;
  if (platform::MessageBox(platform::LoadString(1437), "Delete Playlist", platform::MB_YESNO | platform::MB_ICONQUESTION) !=
      platform::IDYES)
    return;
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  if (playlist.DeletePlaylist(SelectedPlaylist()) != 0) {
    platform::AfxMessageBox(platform::LoadString(202));
    return;
  }
  setCurrentItem(m_allSongs);
  FillPlaylists();
}

void CLeftView::ExportPlaylist() {
  if (!PlaylistSelected() || !m_doc || !List()) return;
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  playlist.LoadPlaylist(SelectedPlaylist());
  std::vector<TuneRecord> records;
  library::GetPlaylistRecords(List()->Database(), playlist, records);
  const int kind = std::clamp(platform::GetProfileInt(kTuneSection, "LastPLExportType", 0), 0, 3);
  platform::FileDialogRequest request;
  request.save = true;
  request.defaultExtension = library::ExportExtension(kind);
  request.initialName = platform::GetProfileString(kMainSection, "LastPlexportPath");
  request.filter = "Text file (*.txt)|*.txt|CueSheet (*.cue)|*.cue|M3U Playlist *.m3u|*.m3u|PlayList (*.pls)|*.pls||";
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST;
  const auto chosen = platform::RequestFileName(request);
  if (!chosen) return;
  const int chosenKind = library::ExportKindForFile(*chosen);
  platform::WriteProfileInt(kTuneSection, "LastPLExportType", chosenKind);
  if (playlist.Export(chosenKind, *chosen, &records) != 0) {
    platform::AfxMessageBox(platform::LoadString(1854));
    return;
  }
  platform::WriteProfileString(kMainSection, "LastPlexportPath", fs::path(*chosen).filename().string());
}

void CLeftView::RunBatch() {
  if (PlaylistSelected() && LibraryShell().runBatchOnPlaylist) LibraryShell().runBatchOnPlaylist(SelectedPlaylist());
}

void CLeftView::BurnPlaylist() {
  if (!PlaylistSelected()) return;
  if (CRightView* list = List()) list->ShowPlaylist(SelectedPlaylist());
  EnableCdDrives(false);
  if (m_doc) m_doc->EnableCdAccess(false);
  if (LibraryShell().burnPlaylistTracks) LibraryShell().burnPlaylistTracks();
}

void CLeftView::contextMenuEvent(QContextMenuEvent* event) {
  if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
  const bool playlist = PlaylistSelected();
  QMenu menu(this);
  auto add = [&](const char* text, std::function<void()> action, bool enabled) {
    AddMenuEntry(menu, this, text, std::move(action), enabled);
  };
  add("Create New Playlist...", [this] { CreatePlaylist(); }, true);
  add("Rename This Playlist...", [this] { RenamePlaylist(); }, playlist);
  add("Delete This Playlist", [this] { DeletePlaylist(); }, playlist);
  add("Export This Playlist...", [this] { ExportPlaylist(); }, playlist);
  menu.addSeparator();
  add("Burn a CD from this Playlist...", [this] { BurnPlaylist(); }, playlist && bool(LibraryShell().burnPlaylistTracks));
  add("Run Batch Processing on this Playlist...", [this] { RunBatch(); },
      playlist && bool(LibraryShell().runBatchOnPlaylist));
  add("Add a File to the Library", [this] { if (List()) List()->AddFiles(); }, List() != nullptr);
  add("Add Folder to Library...", [this] { if (List()) List()->AddFolder(); }, List() != nullptr);
  menu.addSeparator();
  add("Show Library Statistics...", [this] {
    CVXTunesStats dialog(List() ? &List()->Database() : nullptr, this);
    dialog.DoModal();
  }, true);
  menu.exec(event->globalPos());
}

bool CLeftView::DropRowsOn(QTreeWidgetItem* item, const QObject* source) {
  auto* list = qobject_cast<const CRightView*>(source);
  if (!item || !list || item->parent() != m_playlists) return false;
  if (m_doc) m_doc->AddTracksToPlaylist(item->text(0).toStdString());
  Status(platform::LoadString(279));
  return true;
}

void CLeftView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CLeftView::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType) && item && item->parent() == m_playlists)
    event->acceptProposedAction();
  else
    event->ignore();
}

void CLeftView::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType) && DropRowsOn(item, event->source())) {
    event->acceptProposedAction();
    return;
  }
  // A drop on the library nodes adds the rows to nothing.
  QApplication::beep();
  event->ignore();
}

// ---------------------------------------------------------------- bar

namespace {
QIcon ShuffleIcon(bool on) {
  QPixmap pixmap(22, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = on ? QColor(20, 120, 200) : QColor(110, 110, 110);
  p.setPen(QPen(colour, 2));
  QPainterPath a, b;
  a.moveTo(2, 5);
  a.cubicTo(10, 5, 11, 13, 18, 13);
  b.moveTo(2, 13);
  b.cubicTo(10, 13, 11, 5, 18, 5);
  p.drawPath(a);
  p.drawPath(b);
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({QPointF(21, 5), QPointF(17, 2), QPointF(17, 8)}));
  p.drawPolygon(QPolygonF({QPointF(21, 13), QPointF(17, 10), QPointF(17, 16)}));
  return QIcon(pixmap);
}
}  // namespace

CSearchBar::CSearchBar(QWidget* parent) : QWidget(parent) {
  setObjectName("LibrarySearchBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);
  row->addWidget(new QLabel("Search", this));
  m_search = new QComboBox(this);
  m_search->setEditable(true);
  m_search->setInsertPolicy(QComboBox::NoInsert);
  m_search->setMinimumWidth(110);
  row->addWidget(m_search);
  m_go = new QPushButton("Go", this);
  m_go->setDefault(true);
  m_clear = new QPushButton("Clear", this);
  row->addWidget(m_go);
  row->addWidget(m_clear);
  m_position = new ui::CAudioProgressCtl(this);
  m_position->setRange(0, 1000);
  m_position->setValue(0);
  m_position->setTextVisible(false);
  m_position->setMinimumWidth(60);
  m_position->setMaximumHeight(std::max(14, m_position->fontMetrics().height()));
  row->addWidget(m_position, 1);
  m_nowPlaying = new QLabel("Now Playing", this);
  m_nowPlaying->setMinimumWidth(80);
  row->addWidget(m_nowPlaying, 1);
  m_time = new QLabel("00:00", this);
  row->addWidget(m_time);
  m_shuffle = new QPushButton(this);
  m_shuffle->setCheckable(true);
  m_shuffle->setFlat(true);
  m_shuffle->setToolTip("Shuffle Play");
  m_shuffle->setChecked(GetGlobals().ShufflePlay != 0);
  m_shuffle->setIcon(ShuffleIcon(m_shuffle->isChecked()));
  connect(m_shuffle, &QPushButton::toggled, this, [this](bool on) { m_shuffle->setIcon(ShuffleIcon(on)); });
  row->addWidget(m_shuffle);
  m_acc = new QCheckBox("Audio Control Center", this);
  row->addWidget(m_acc);
  m_mono = new QCheckBox("Mono", this);
  m_mono->hide();
  connect(m_go, &QPushButton::clicked, this, [this] {
    const QString text = m_search->currentText();
    if (!text.isEmpty()) m_search->addItem(text);
    emit go(text);
  });
  connect(m_search->lineEdit(), &QLineEdit::returnPressed, m_go, &QPushButton::click);
  connect(m_clear, &QPushButton::clicked, this, [this] {
    m_search->setEditText(QString());
    emit go(QString());
  });
  connect(m_position, &ui::CAudioProgressCtl::leftButtonDown, this, [this](unsigned, QPoint point) {
    emit seek(PermilleAt(point.x(), 0, m_position->width()));
  });
}

void CSearchBar::SetPlayPosition(uint32_t position, uint32_t total) {
  if (auto permille = PlayPermille(position, total)) m_position->setValue(*permille);
}
void CSearchBar::SetNowPlaying(const std::string& text) { m_nowPlaying->setText(QString::fromStdString(text)); }
void CSearchBar::SetTimeText(const std::string& text) { m_time->setText(QString::fromStdString(text)); }

// ---------------------------------------------------------------- frame

CSplitChildFrame::CSplitChildFrame(CVXPlaylistDoc* document, QWidget* parent) : ui::CView(document, parent) {
  setObjectName("LibraryWindow");
  setWindowTitle("VX Tune Library");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_bar = new CSearchBar(this);
  layout->addWidget(m_bar);
  m_splitter = new QSplitter(Qt::Horizontal, this);
  document->SetFrame(this);
  m_right = new CRightView(document, document->TakeDatabase(), nullptr);
  m_left = new CLeftView(document, m_splitter);
  m_splitter->addWidget(m_left);
  m_splitter->addWidget(m_right);
  m_splitter->setStretchFactor(1, 1);
  const int left = std::max(40, platform::GetProfileInt(kMainSection, "TLLeftSize", 150));
  m_splitter->setSizes({left, 600});
  layout->addWidget(m_splitter, 1);
  m_right->SetBar(m_bar);
  m_right->Sequencer()->CdPlayer = m_left->CdPlayer();
  m_left->setCurrentItem(m_left->AllSongsNode());
  // The library's commands, in the menu at the bar's left end.
  auto* menuButton = new QToolButton(m_bar);
  menuButton->setObjectName("LibraryMenu");
  menuButton->setText("Library");
  menuButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(menuButton);
  struct Entry {
    unsigned id;
    const char* text;
  };
  const Entry entries[] = {{32992, "Add File to Library..."},
                           {32993, "Add Folder to Library..."},
                           {32999, "Import Playlist..."},
                           {32998, "New Playlist..."},
                           {32991, "Create New Playlist from Selection"},
                           {0, nullptr},
                           {32994, "Play Tracks"},
                           {3868, "&Stop File"},
                           {32924, "Next Track"},
                           {3870, "Re&wind File"},
                           {ID_PAUSE_FILE, "Pa&use File"},
                           {ID_SKIP_BACK, "Skip Back"},
                           {ID_FAST_FORWARD, "&Fast Forward"},
                           {0, nullptr},
                           {32996, "Track Properties..."},
                           {32997, "Edit Track..."},
                           {32995, "Remove Track"},
                           {33014, "Check Tracks..."},
                           {59409, "Show Library Statistics..."},
                           {ID_TRACK_IDENTIFY, kIdentifyCommandText},
                           {33007, "Burn a CD from this Playlist..."}};
  for (const Entry& e : entries) {
    if (!e.text) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(e.text);
    action->setData(e.id);
    connect(action, &QAction::triggered, this, [document, id = e.id] { document->OnCmdMsg(id); });
  }
  connect(menu, &QMenu::aboutToShow, this, [menu, document] {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      ui::CCmdUI state(action->data().toUInt());
      document->OnUpdateCmdUI(state);
      action->setEnabled(state.m_enabled);
      if (state.m_text) action->setText(QString::fromStdString(*state.m_text));
    }
  });
  menuButton->setMenu(menu);
  static_cast<QHBoxLayout*>(m_bar->layout())->insertWidget(0, menuButton);
  connect(m_bar, &CSearchBar::go, this, [this](const QString& text) { m_right->Search(text.toStdString()); });
  connect(m_bar, &CSearchBar::seek, this, [this](int permille) { OnSeek(permille); });
  connect(m_bar->ShuffleButton(), &QPushButton::toggled, this, [this](bool on) { m_right->SetShuffle(on); });
  connect(m_bar->ControlCenterBox(), &QCheckBox::toggled, this, [this](bool on) { m_right->SetAudioControlCenter(on); });
}

CSplitChildFrame::~CSplitChildFrame() {
  m_right->StopPlayback();
  // What the library hid comes back once it is gone.
  if (LibraryShell().libraryActive) LibraryShell().libraryActive(false);
  if (!m_splitter->sizes().isEmpty()) platform::WriteProfileInt(kMainSection, "TLLeftSize", m_splitter->sizes().front());
}

void CSplitChildFrame::OnSeek(int permille) {
  ITransport* t = TransportInstance();
  if (!t || !t->IsPlayingOrRecording() || m_right->IsPlayingCdTrack()) return;
  if (LibraryShell().seekPermille) LibraryShell().seekPermille(permille);
}

ui::IndicatorSource CSplitChildFrame::GetIndicatorSource() const {
  ui::IndicatorSource s;
  s.kind = ui::ViewKind::Library;
  const TuneRecord r = m_right->SelectedTrack();
  s.trackFile = r.FileName;
  s.trackRate = static_cast<uint32_t>(std::max(r.SampleRate, 0));
  s.trackRateText = r.FileName.empty() ? std::string() : RateText(r);
  s.trackBits = r.Bits;
  s.trackSeconds = static_cast<int>(r.Length);
  return s;
}

void CSplitChildFrame::OnActivateView(bool activate, ui::CView*, ui::CView*) {
  if (LibraryShell().libraryActive) LibraryShell().libraryActive(activate);
}

// ---------------------------------------------------------------- document

CVXPlaylistDoc::CVXPlaylistDoc() { MapLibraryCommands(); }

std::string CVXPlaylistDoc::GetTitle() const { return platform::LoadString(913); }

void CVXPlaylistDoc::SetDatabasePath() { SetPathName(library::LibraryDatabasePath(LibraryFolder())); }

bool CVXPlaylistDoc::OnOpenDocument(const std::string& path) {
  StatusId(800);
  m_loaded = std::make_unique<TuneDatabase>();
  std::error_code ec;
  if (fs::exists(path, ec)) m_loaded->Load(path);
  SetPathName(path);
  StatusId(279);
  return true;
}

bool CVXPlaylistDoc::SaveModified() {
  CRightView* list = GetRightView();
  if (!list) return true;
  if (list->Database().IsBusy()) return false;
  list->StopPlayback();
  StatusId(424);
  const library::LibrarySaveOutcome outcome = library::SaveLibraryOnClose(list->Database(), GetPathName());
  StatusId(279);
  if (outcome == library::LibrarySaveOutcome::ChooseNewLocation) {
    if (LibraryShell().showPreferences) LibraryShell().showPreferences(7);
    SetDatabasePath();
    return false;
  }
  return true;
}

CRightView* CVXPlaylistDoc::GetRightView() const { return m_frame ? m_frame->Right() : nullptr; }
CLeftView* CVXPlaylistDoc::GetLeftView() const { return m_frame ? m_frame->Left() : nullptr; }

std::string CVXPlaylistDoc::GetSelectedTunePath() const {
  return GetRightView() ? GetRightView()->GetSelectedTunePath() : std::string();
}

void CVXPlaylistDoc::RefreshPlaylistTree() {
  if (CLeftView* tree = GetLeftView()) {
    tree->FillPlaylists();
    tree->update();
  }
}

void CVXPlaylistDoc::SelectPlaylist(const std::string& name) {
  if (CLeftView* tree = GetLeftView()) tree->SelectPlaylist(name);
}
void CVXPlaylistDoc::OpenPlaylist(const std::string& name) {
  if (CRightView* list = GetRightView()) list->ShowPlaylist(name);
}
void CVXPlaylistDoc::AddTracksToPlaylist(const std::string& name) {
  if (CRightView* list = GetRightView()) list->AddSelectionToPlaylist(name);
}

void CVXPlaylistDoc::EnableCdAccess(bool enable) {
  CRightView* list = GetRightView();
  if (!enable && list && list->IsPlayingCdTrack()) list->StopPlayback();
  if (CLeftView* tree = GetLeftView()) tree->EnableCdDrives(enable);
}

std::vector<ui::DroppedTrack> CVXPlaylistDoc::SelectedTracks() const {
  std::vector<ui::DroppedTrack> out;
  if (CRightView* list = GetRightView())
    for (int r : list->SelectedRows()) out.push_back(AsDropped(list->Database().GetTune(r)));
  return out;
}

std::vector<ui::DroppedTrack> CVXPlaylistDoc::ShownTracks() const {
  std::vector<ui::DroppedTrack> out;
  if (CRightView* list = GetRightView())
    for (int r = 0; r < list->Database().RowCount(); ++r) out.push_back(AsDropped(list->Database().GetTune(r)));
  return out;
}

void CVXPlaylistDoc::ImportPlaylists() {
  const std::string folder = LibraryFolder();
  if (platform::MessageBox(platform::LoadString(1487), "Search For Playlist?",
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    const char* home = std::getenv("HOME");
    ui::CDirDialog picker(home ? (fs::path(home) / "Music").string() : "/",
                          "Playlist files (*.m3u;*.wls;*.cue)|*.cue;*.wls;*.m3u|All Files (*.*)|*.*||");
    picker.setWindowTitle(QString::fromStdString(platform::LoadString(204)));
    if (picker.DoModal() != platform::IDOK) return;
    StatusId(1501);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    g_Abort = 0;
    library::ScanForPlaylists(folder, picker.GetPath(), true, nullptr);
    QApplication::restoreOverrideCursor();
  } else {
    platform::FileDialogRequest request;
    request.save = false;
    request.filter = "Playlist files (*.m3u;*.wls;*.cue)|*.cue;*.wls;*.m3u|All Files (*.*)|*.*||";
    request.initialName = platform::GetProfileString(kMainSection, "LastPlImportPath");
    request.flags = platform::OFN_FILEMUSTEXIST;
    const auto chosen = platform::RequestFileName(request);
    if (!chosen) return;
    library::ImportAsPlaylist(folder, *chosen);
    platform::WriteProfileString(kMainSection, "LastPlImportPath", fs::path(*chosen).parent_path().string());
  }
  RefreshPlaylistTree();
}

void CVXPlaylistDoc::MapLibraryCommands() {
  // The library's own commands, reached from the window's menus.
  auto list = [this](void (CRightView::*op)()) {
    return [this, op] {
      if (CRightView* v = GetRightView()) (v->*op)();
    };
  };
  MapCommand(32992, list(&CRightView::AddFiles));
  MapCommand(32993, list(&CRightView::AddFolder));
  MapCommand(32991, list(&CRightView::CreatePlaylistFromSelection));
  MapCommand(32995, list(&CRightView::RemoveSelectedTracks));
  MapCommand(32996, list(&CRightView::ShowTrackProperties));
  MapCommand(32997, list(&CRightView::EditTrack));
  MapCommand(32994, list(&CRightView::PlaySelected));
  MapCommand(3868, list(&CRightView::StopPlayback));
  MapCommand(32924, list(&CRightView::PlayNext));
  MapCommand(3870, list(&CRightView::PlayPrevious));
  // Pause (and Space) pauses and resumes what plays; the skips move within it.
  MapCommand(ID_PAUSE_FILE, list(&CRightView::PauseOrResume));
  MapCommand(ID_PLAY_STOP, list(&CRightView::PauseOrResume));
  MapCommand(ID_SKIP_BACK, list(&CRightView::SkipBack));
  MapCommand(ID_FAST_FORWARD, list(&CRightView::SkipForward));
  for (unsigned id : {ID_PAUSE_FILE, ID_PLAY_STOP})
    MapUpdate(id, [](ui::CCmdUI& ui) {
      ui.Enable(CRightView::CanPause());
      ui.SetCheck(TransportState() == kTransportPaused);
    });
  for (unsigned id : {ID_SKIP_BACK, ID_FAST_FORWARD})
    MapUpdate(id, [](ui::CCmdUI& ui) { ui.Enable(CRightView::CanSkip()); });
  MapCommand(33014, [this] {
    StatusId(757);
    if (CRightView* v = GetRightView()) {
      v->FindMissingFiles();
      v->setFocus();
    }
    StatusId(279);
  });
  MapCommand(59409, [this] {
    CVXTunesStats dialog(GetRightView() ? &GetRightView()->Database() : nullptr, GetRightView());
    dialog.DoModal();
  });
  MapCommand(ID_TRACK_IDENTIFY, [this] { OpenTrackIdentify(GetSelectedTunePath(), GetRightView()); });
  MapUpdate(ID_TRACK_IDENTIFY, [this](ui::CCmdUI& ui) { UpdateTrackIdentifyCommand(ui, GetSelectedTunePath()); });
  MapCommand(32999, [this] { ImportPlaylists(); });
  MapCommand(33005, [this] { ImportPlaylists(); });
  MapCommand(33007, [this] {
    if (CLeftView* t = GetLeftView()) t->BurnPlaylist();
  });
  // Burning needs a playlist (or CD tracks) on show, and the burner.
  MapUpdate(33007, [this](ui::CCmdUI& ui) {
    CRightView* v = GetRightView();
    ui.Enable(v && LibraryShell().burnPlaylistTracks && v->Database().CurrentKind != TuneDatabase::ListKind::Library);
  });
  MapCommand(32998, [this] {
    if (CLeftView* t = GetLeftView()) t->CreatePlaylist();
  });
  MapCommand(33004, [this] {
    if (CLeftView* t = GetLeftView()) t->CreatePlaylist();
  });
  MapUpdate(32997, [](ui::CCmdUI& ui) { ui.Enable(bool(LibraryShell().openWaveFile)); });
  // The main Play command plays the library's tracks while the library is active; it stops them
  // while something plays.
  MapUpdate(3865, [](ui::CCmdUI& ui) {
    const int s = TransportState();
    ui.SetCheck(s == kTransportPlaying || s == kTransportRecording);
  });
  MapCommand(3865, [this] {
    CRightView* v = GetRightView();
    if (!v) return;
    ITransport* t = TransportInstance();
    const int state = t ? t->GetState() : kTransportStopped;
    if (state == kTransportPlaying || state == kTransportRecording || g_Busy)
      v->StopPlayback();
    else
      v->PlaySelected();
  });
}

// ---------------------------------------------------------------- registration

void RegisterLibraryWindows(ui::CDocTemplate* libraryTemplate) {
  if (libraryTemplate)
    libraryTemplate->SetMakers([] { return std::make_unique<CVXPlaylistDoc>(); },
                               [](ui::CDocument* doc) -> ui::CView* {
                                 auto* library = dynamic_cast<CVXPlaylistDoc*>(doc);
                                 return library ? new CSplitChildFrame(library) : nullptr;
                               });
  ui::TrackDropHooks& drop = ui::TrackDrop();
  drop.isLibraryList = [](const QObject* source) { return qobject_cast<const CRightView*>(source) != nullptr; };
  drop.selectedTracks = [](const QObject* source) {
    std::vector<ui::DroppedTrack> out;
    if (auto* list = qobject_cast<const CRightView*>(source)) {
      auto* view = const_cast<CRightView*>(list);
      for (int r : view->SelectedRows()) out.push_back(AsDropped(view->Database().GetTune(r)));
    }
    return out;
  };
  InstallVersionCheckDialog();
}

}  // namespace libgui
