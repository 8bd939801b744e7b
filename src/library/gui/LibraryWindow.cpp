#include "library/gui/LibraryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDesktopServices>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMdiSubWindow>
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
#include "resources/Commands.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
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
  bool QueueNext(const std::string& path) override { return T() && T()->QueueNextFile(path); }
  std::string PlayingFile() const override { return T() ? T()->GetPlayFileName() : std::string(); }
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

QMenu* BuildLibraryMenu(unsigned menuId, CVXPlaylistDoc* document, QWidget* parent) {
  const std::vector<resources::MenuItem>& items = resources::Menu(menuId);
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString("Menu%1").arg(menuId));
  for (const resources::MenuItem& item : items) {
    if (item.depth == 0) {
      menu->setTitle(QString::fromUtf8(item.text ? item.text : ""));
      continue;
    }
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    const char* text = item.text && *item.text ? item.text : resources::CommandText(item.id);
    QAction* action = menu->addAction(QString::fromUtf8(text ? text : ""));
    action->setObjectName(QString("ID_%1").arg(item.id));
    action->setData(item.id);
    action->setProperty("tableText", action->text());
    QObject::connect(action, &QAction::triggered, menu, [document, id = item.id] {
      if (document) document->OnCmdMsg(id);
    });
  }
  // The states are asked when the menu opens: greyed where nothing answers or the state forbids.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, document] {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      ui::CCmdUI state(action->data().toUInt());
      const bool answered = document && document->OnUpdateCmdUI(state);
      action->setEnabled(answered && state.m_enabled);
      action->setCheckable(state.m_checked.has_value());
      if (state.m_checked) action->setChecked(*state.m_checked);
      action->setText(state.m_text ? QString::fromStdString(*state.m_text) : action->property("tableText").toString());
    }
  });
  return menu;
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
  int RowCount() const override { return m_view.Database().RowCount(); }
  TuneRecord Row(int row) const override { return m_view.Database().GetTune(row); }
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

// The list as the controller sees it: the selection, the rows, the header and the dialogs.
class CRightView::ControllerView : public library::ILibraryListView {
 public:
  explicit ControllerView(CRightView& view) : m_view(view) {}
  std::vector<int> SelectedRows() const override {
    std::vector<int> rows;
    if (!m_view.selectionModel()) return rows;
    for (const QModelIndex& i : m_view.selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  void SelectRows(const std::vector<int>& rows) override {
    QItemSelection selection;
    for (int r : rows) selection.select(m_view.m_model->index(r, 0), m_view.m_model->index(r, kColumnCount - 1));
    m_view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (rows.empty()) return;
    const QModelIndex first = m_view.m_model->index(rows.front(), 0);
    m_view.selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    m_view.scrollTo(first);
  }
  void RowsChanged() override {
    m_view.m_model->Reset();
    m_view.viewport()->update();
  }
  void SetSortArrow(int column, bool descending) override { m_view.m_header->SetSortArrow(column, descending); }
  bool IsColumnVisible(int column) const override { return m_view.m_header->IsColumnVisible(column); }
  void SetWaitCursor(bool on) override {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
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
    request.initialName = start;
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_ENABLESIZING;
    std::vector<std::string> chosen;
    if (LibraryShell().chooseFiles)
      chosen = LibraryShell().chooseFiles(request);
    else if (auto one = platform::RequestFileName(request))
      chosen.push_back(*one);
    return chosen;
  }
  std::optional<library::TrackPropertiesModel> EditProperties(const std::vector<TuneRecord>& records) override {
    CTkPropsDlg dialog(&m_view);
    for (const TuneRecord& r : records) dialog.AddTrack(r);
    if (dialog.DoModal() != platform::IDOK) return std::nullopt;
    return dialog.Model();
  }
  void PlaylistsChanged() override {
    if (m_view.m_doc) m_view.m_doc->RefreshPlaylistTree();
  }
  void ShowAllSongsNode() override {
    if (m_view.m_doc && m_view.m_doc->GetLeftView())
      m_view.m_doc->GetLeftView()->setCurrentItem(m_view.m_doc->GetLeftView()->AllSongsNode());
  }
  void Beep() override { QApplication::beep(); }
  void OpenFolder(const std::string& folder) override {
    // The desktop's file browser opens the folder; no command line is built from the path.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  }
  std::unique_ptr<ILibraryScanProgress> OpenScanProgress() override {
    return std::make_unique<LibraryScanProgress>();
  }

 private:
  CRightView& m_view;
};

CRightView::CRightView(CVXPlaylistDoc* document, std::unique_ptr<TuneDatabase> database, QWidget* parent)
    : QTableView(parent),
      m_doc(document),
      m_listView(std::make_unique<ControllerView>(*this)),
      m_controller(std::make_unique<library::LibraryController>(*m_listView, std::move(database))) {
  setObjectName("LibraryList");
  m_controller->SetDatabaseLocationChooser([this] {
    if (LibraryShell().showPreferences) LibraryShell().showPreferences(7);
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
  for (int c = 0; c < kColumnCount; ++c) m_header->resizeSection(c, kColumnWidths[c]);
  m_header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_header, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { ShowColumnMenu(m_header->mapToGlobal(p)); });
  connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
  RestoreColumnLayout();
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
  if (Database().RowCount() == 0) m_welcomeTimer.start(500);
  m_trackMenu = BuildLibraryMenu(IDR_LIBRARY_TRACK_POPUP, m_doc, this);
}

CRightView::~CRightView() {
  m_playTimer.stop();
  m_progressTimer.stop();
  SaveColumnLayout();
}

bool CRightView::SaveDatabase(const std::string& path) { return m_controller->SaveDatabase(path); }
void CRightView::ShowLibrary() { m_controller->ShowLibrary(); }
void CRightView::ShowRecentlyAdded() { m_controller->ShowRecentlyAdded(); }
void CRightView::ShowPlaylist(const std::string& name) { m_controller->ShowPlaylist(name); }
void CRightView::ShowCdTracks(const std::vector<TuneRecord>& tracks) { m_controller->ShowCdTracks(tracks); }
void CRightView::Search(const std::string& text) { m_controller->Search(text); }
void CRightView::SortByColumn(int column) { m_controller->SortByColumn(column); }
std::vector<int> CRightView::SelectedRows() const { return m_listView->SelectedRows(); }

void CRightView::SelectOnly(int row) {
  if (row < 0 || row >= Database().RowCount())
    m_listView->SelectRows({});
  else
    m_listView->SelectRows({row});
}

void CRightView::OnSelectionChanged() { emit selectionReport(QString::fromStdString(m_controller->OnSelectionChanged())); }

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
  if (!m_controller->WelcomeQuestionDue()) return;
  // Never stacked over a dialog the user has open (a playlist name, a folder, the tip of the day
  // shown at start-up): asked once it closes.
  const QWidgetList windows = QApplication::topLevelWidgets();
  const bool dialogOpen = std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
    return w->isVisible() && qobject_cast<const QDialog*>(w) != nullptr;
  });
  if (QApplication::activeModalWidget() || dialogOpen) {
    m_welcomeTimer.start(500);
    return;
  }
  m_controller->WelcomeQuestion(m_doc ? m_doc->GetPathName() : std::string());
}

void CRightView::AddFolder() { m_controller->AddFolder(m_doc ? m_doc->GetPathName() : std::string()); }
void CRightView::AddFiles() { m_controller->AddFiles(); }
void CRightView::AddDroppedFiles(const std::vector<std::string>& paths) { m_controller->AddDroppedFiles(paths); }
void CRightView::RemoveSelectedTracks() { m_controller->RemoveSelectedTracks(); }
void CRightView::ShowTrackProperties() { m_controller->ShowTrackProperties(); }
void CRightView::CreatePlaylistFromSelection() { m_controller->CreatePlaylistFromSelection(); }
void CRightView::AddSelectionToPlaylist(const std::string& name) { m_controller->AddSelectionToPlaylist(name); }
std::string CRightView::GetSelectedTunePath() const { return m_controller->GetSelectedTunePath(); }
int CRightView::FindMissingFiles() { return m_controller->FindMissingFiles(); }
void CRightView::OpenFolder() { m_controller->OpenSelectedFolder(); }
void CRightView::MoveSelectedRowTo(int target) { m_controller->MoveSelectedRowTo(target); }

void CRightView::EditTrack() {
  const std::string path = GetSelectedTunePath();
  if (!path.empty() && LibraryShell().openWaveFile) LibraryShell().openWaveFile(path);
}

void CRightView::BurnSelection() {
  if (m_doc) m_doc->EnableCdAccess(false);
  if (LibraryShell().burnSelectedTracks) LibraryShell().burnSelectedTracks();
}

void CRightView::ShowTrackMenu(const QPoint& global) { m_trackMenu->exec(global); }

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
  m_library = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_NODE))});
  m_library->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  m_allSongs = new QTreeWidgetItem(m_library, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_ALL_SONGS))});
  m_recent = new QTreeWidgetItem(m_library, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_RECENTLY_ADDED))});
  m_allSongs->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogListView));
  m_recent->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  const bool ripper = LibraryShell().isCdRipperOpen && LibraryShell().isCdRipperOpen();
  m_cd = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(ripper ? IDS_LIBRARY_CLOSE_RIPPER : IDS_LIBRARY_AUDIO_CD))});
  m_cd->setIcon(0, style()->standardIcon(QStyle::SP_DriveCDIcon));
  m_playlists = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_PLAYLISTS_NODE))});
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
  m_menu = BuildLibraryMenu(IDR_LIBRARY_TREE_POPUP, m_doc, this);
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnSelection(); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (m_filling || !item || item->parent() != m_playlists) return;
    RenameInPlace(item, item->text(0).toStdString());
  });
}

CRightView* CLeftView::List() const { return m_doc ? m_doc->GetRightView() : nullptr; }

void CLeftView::AddDrives() {
  m_cd->setText(0, QString::fromStdString(platform::LoadString(IDS_LIBRARY_AUDIO_CD)));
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
    StatusId(IDS_LIBRARY_SHOWING_CD);
  } else if (item->parent() == m_library) {
    if (item == m_recent) {
      list->ShowRecentlyAdded();
      StatusId(IDS_LIBRARY_SHOWING_RECENT);
    } else {
      list->ShowLibrary();
      StatusId(IDS_LIBRARY_SHOWING_ALL);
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
      platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_PLAYLIST_EXISTS));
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
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_DUPLICATE_PLAYLIST));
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
    if (!playlist.RenamePlaylist(previous, typed)) platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_DUPLICATE_PLAYLIST));
  }
  QTimer::singleShot(0, this, [this] { FillPlaylists(); });
}

void CLeftView::DeletePlaylist() {
  if (!PlaylistSelected()) return;
  if (platform::MessageBox(platform::LoadString(IDS_LIBRARY_DELETE_PLAYLIST), "Delete Playlist", platform::MB_YESNO | platform::MB_ICONQUESTION) !=
      platform::IDYES)
    return;
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  if (playlist.DeletePlaylist(SelectedPlaylist()) != 0) {
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_DELETE_PLAYLIST_FAILED));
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
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_EXPORT_FAILED));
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
  m_menu->exec(event->globalPos());
}

bool CLeftView::DropRowsOn(QTreeWidgetItem* item, const QObject* source) {
  auto* list = qobject_cast<const CRightView*>(source);
  if (!item || !list || item->parent() != m_playlists) return false;
  if (m_doc) m_doc->AddTracksToPlaylist(item->text(0).toStdString());
  Status(platform::LoadString(IDS_READY));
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
  // The search half and the player half side by side, or one above the other where the window is
  // too narrow for both (a large font, a small screen): see resizeEvent.
  m_rows = new QGridLayout(this);
  m_rows->setContentsMargins(6, 4, 6, 4);
  m_searchRow = new QHBoxLayout;
  m_rows->addLayout(m_searchRow, 0, 0);
  QHBoxLayout* row = m_searchRow;
  row->addWidget(new QLabel("Search", this));
  m_search = new QComboBox(this);
  m_search->setEditable(true);
  m_search->setInsertPolicy(QComboBox::NoInsert);
  m_search->setMinimumWidth(14 * fontMetrics().averageCharWidth());
  row->addWidget(m_search);
  m_go = new QPushButton("Go", this);
  m_go->setDefault(true);
  m_clear = new QPushButton("Clear", this);
  row->addWidget(m_go);
  row->addWidget(m_clear);
  m_playerRow = new QHBoxLayout;
  m_rows->addLayout(m_playerRow, 0, 1);
  row = m_playerRow;
  m_position = new ui::CAudioProgressCtl(this);
  m_position->setRange(0, 1000);
  m_position->setValue(0);
  m_position->setTextVisible(false);
  m_position->setMinimumWidth(60);
  m_position->setMaximumHeight(std::max(14, m_position->fontMetrics().height()));
  row->addWidget(m_position, 1);
  m_nowPlaying = new QLabel("Now Playing", this);
  m_nowPlaying->setMinimumWidth(fontMetrics().horizontalAdvance("Now Playing"));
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

void CSearchBar::InsertAtStart(QWidget* widget) { m_searchRow->insertWidget(0, widget); }

void CSearchBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QMargins margins = m_rows->contentsMargins();
  const int both = m_searchRow->sizeHint().width() + m_playerRow->sizeHint().width() +
                   m_rows->horizontalSpacing() + margins.left() + margins.right();
  const bool wrap = both > width();
  if (wrap == m_wrapped) return;
  m_wrapped = wrap;
  m_rows->removeItem(m_playerRow);
  if (wrap)
    m_rows->addLayout(m_playerRow, 1, 0);
  else
    m_rows->addLayout(m_playerRow, 0, 1);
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
  // A tree wide enough for its names at the window's font unless the user chose a width.
  const int fallback = std::max(150, 20 * fontMetrics().averageCharWidth());
  const int left = std::max(40, platform::GetProfileInt(kMainSection, "TLLeftSize", fallback));
  m_splitter->setSizes({left, 600});
  layout->addWidget(m_splitter, 1);
  m_right->SetBar(m_bar);
  m_right->Sequencer()->CdPlayer = m_left->CdPlayer();
  m_left->setCurrentItem(m_left->AllSongsNode());
  // The library's commands, in the menu at the bar's left end.
  auto* menuButton = new QToolButton(m_bar);
  menuButton->setObjectName("LibraryMenu");
  auto* menu = BuildLibraryMenu(IDR_LIBRARYTYPE, document, menuButton);
  menuButton->setText(menu->title());
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setMenu(menu);
  m_bar->InsertAtStart(menuButton);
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

std::string CVXPlaylistDoc::GetTitle() const { return platform::LoadString(IDS_LIBRARY_TITLE); }

void CVXPlaylistDoc::SetDatabasePath() { SetPathName(library::LibraryDatabasePath(LibraryFolder())); }

bool CVXPlaylistDoc::OnOpenDocument(const std::string& path) {
  StatusId(IDS_LIBRARY_LOADING);
  m_loaded = std::make_unique<TuneDatabase>();
  std::error_code ec;
  if (fs::exists(path, ec)) m_loaded->Load(path);
  SetPathName(path);
  StatusId(IDS_READY);
  return true;
}

bool CVXPlaylistDoc::SaveModified() {
  CRightView* list = GetRightView();
  if (!list) return true;
  if (list->Database().IsBusy()) return false;
  list->StopPlayback();
  StatusId(IDS_LIBRARY_SAVING);
  const library::LibrarySaveOutcome outcome = library::SaveLibraryOnClose(list->Database(), GetPathName());
  StatusId(IDS_READY);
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
  if (platform::MessageBox(platform::LoadString(IDS_LIBRARY_SEARCH_PLAYLISTS), "Search For Playlist?",
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    ui::CDirDialog picker(library::UserMusicFolder(),
                          "Playlist files (*.m3u;*.wls;*.cue)|*.cue;*.wls;*.m3u|All Files (*.*)|*.*||");
    picker.setWindowTitle(QString::fromStdString(platform::LoadString(IDS_LIBRARY_CHOOSE_PLAYLIST_FOLDER)));
    if (picker.DoModal() != platform::IDOK) return;
    StatusId(IDS_LIBRARY_SEARCHING_PLAYLISTS);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    g_Abort = 0;
    {
      LibraryScanProgress progress;
      library::ScanForPlaylists(folder, picker.GetPath(), true, &progress);
    }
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
  // Every command of the library's menu and context menus: the track list's and the tree's
  // operations, greyed where the list's selection or the tree's node gives them nothing to act on.
  auto list = [this](void (CRightView::*op)()) {
    return [this, op] {
      if (CRightView* v = GetRightView()) (v->*op)();
    };
  };
  auto tree = [this](void (CLeftView::*op)()) {
    return [this, op] {
      if (CLeftView* t = GetLeftView()) (t->*op)();
    };
  };
  auto selection = [this](ui::CCmdUI& ui) { ui.Enable(GetRightView() && !GetRightView()->SelectedRows().empty()); };
  auto playlist = [this](bool withHook) {
    return [this, withHook](ui::CCmdUI& ui) { ui.Enable(GetLeftView() && GetLeftView()->PlaylistSelected() && withHook); };
  };

  MapCommand(ID_FILE_ADDFILETOLIBRARY, list(&CRightView::AddFiles));
  MapCommand(ID_FILE_ADDFOLDERTOLIBRARY, list(&CRightView::AddFolder));
  for (unsigned id : {ID_LIBRARY_IMPORTPLAYLIST, ID_LIBRARY_IMPORTPLAYLIST2}) MapCommand(id, [this] { ImportPlaylists(); });
  for (unsigned id : {ID_LIBRARY_NEWPLAYLIST, ID_LIBRARY_NEWEMPTYPLAYLIST, ID_LEFTMENU_CREATENEWPLAYLIST})
    MapCommand(id, tree(&CLeftView::CreatePlaylist));
  MapCommand(ID_LIBRARY_SHOWSTATISTICS, [this] {
    CVXTunesStats dialog(GetRightView() ? &GetRightView()->Database() : nullptr, GetRightView());
    dialog.DoModal();
  });
  MapCommand(ID_LIBRARY_CHECKTRACKS, [this] {
    StatusId(IDS_LIBRARY_CHECKING_TRACKS);
    if (CRightView* v = GetRightView()) {
      v->FindMissingFiles();
      v->setFocus();
    }
    StatusId(IDS_READY);
  });
  // The playlist named "none" is selected in the tree, which shows it in the list; greyed, with the
  // reason, while the library folder holds no playlist of that name.
  MapCommand(ID_LIBRARY_ADDFILESTOPLAYLIST, [this] { SelectPlaylist(kAddFilesPlaylistName); });
  MapUpdate(ID_LIBRARY_ADDFILESTOPLAYLIST, [](ui::CCmdUI& ui) {
    const bool exists =
        library::PlaylistNameTaken(library::PlaylistNames(LibraryFolder()), kAddFilesPlaylistName);
    ui.Enable(exists);
    if (!exists)
      ui.SetText(resources::CommandMenuText(ID_LIBRARY_ADDFILESTOPLAYLIST) + " (no playlist named \"" +
                 kAddFilesPlaylistName + "\")");
  });
  MapCommand(ID_FILE_CLOSE, [this] {
    for (QWidget* w = m_frame; w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        sub->close();
        return;
      }
  });
  MapUpdate(ID_FILE_CLOSE, [this](ui::CCmdUI& ui) {
    bool inWindow = false;
    for (QWidget* w = m_frame; w && !inWindow; w = w->parentWidget()) inWindow = qobject_cast<QMdiSubWindow*>(w) != nullptr;
    ui.Enable(inWindow);
  });
  MapCommand(ID_EDIT_SELECTALL, [this] {
    if (CRightView* v = GetRightView()) v->selectAll();
  });

  // The selected tracks.
  for (unsigned id : {ID_LIBRARY_PLAYLISTFROMSELECTION, ID_PLAYLIST_CREATEFROMSELECTED})
    MapCommand(id, list(&CRightView::CreatePlaylistFromSelection));
  for (unsigned id : {ID_LIBRARY_REMOVETRACK, ID_PLAYLIST_REMOVETRACKS}) MapCommand(id, list(&CRightView::RemoveSelectedTracks));
  for (unsigned id : {ID_LIBRARY_TRACKPROPERTIES, ID_PLAYLIST_PROPERTIES}) MapCommand(id, list(&CRightView::ShowTrackProperties));
  for (unsigned id : {ID_LIBRARY_EDITTRACK, ID_PLAYLIST_EDITTHISTRACK}) MapCommand(id, list(&CRightView::EditTrack));
  for (unsigned id : {ID_LIBRARY_PLAYTRACKS, ID_PLAYLIST_PLAYTRACK}) MapCommand(id, list(&CRightView::PlaySelected));
  MapCommand(ID_PLAYLIST_OPENFOLDER, list(&CRightView::OpenFolder));
  MapCommand(ID_PLAYLIST_BURNSELECTEDTRACKS, list(&CRightView::BurnSelection));
  for (unsigned id : {ID_LIBRARY_PLAYLISTFROMSELECTION, ID_PLAYLIST_CREATEFROMSELECTED, ID_LIBRARY_REMOVETRACK,
                      ID_PLAYLIST_REMOVETRACKS, ID_LIBRARY_TRACKPROPERTIES, ID_PLAYLIST_PROPERTIES, ID_LIBRARY_PLAYTRACKS,
                      ID_PLAYLIST_PLAYTRACK, ID_PLAYLIST_OPENFOLDER})
    MapUpdate(id, selection);
  for (unsigned id : {ID_LIBRARY_EDITTRACK, ID_PLAYLIST_EDITTHISTRACK})
    MapUpdate(id, [selection](ui::CCmdUI& ui) {
      selection(ui);
      if (!LibraryShell().openWaveFile) ui.Enable(false);
    });
  MapUpdate(ID_PLAYLIST_BURNSELECTEDTRACKS, [selection](ui::CCmdUI& ui) {
    selection(ui);
    if (!LibraryShell().burnSelectedTracks) ui.Enable(false);
  });
  MapCommand(ID_TRACK_IDENTIFY, [this] { OpenTrackIdentify(GetSelectedTunePath(), GetRightView()); });
  MapUpdate(ID_TRACK_IDENTIFY, [this](ui::CCmdUI& ui) { UpdateTrackIdentifyCommand(ui, GetSelectedTunePath()); });

  // The playlist selected in the tree.
  MapCommand(ID_LEFTMENU_RENAMETHISPLAYLIST, tree(&CLeftView::RenamePlaylist));
  MapCommand(ID_LEFTMENU_DELETETHISPLAYLIST, tree(&CLeftView::DeletePlaylist));
  for (unsigned id : {ID_LEFTMENU_EXPORTTHISPLAYLIST, ID_LIBRARY_EXPORTPLAYLIST}) MapCommand(id, tree(&CLeftView::ExportPlaylist));
  for (unsigned id : {ID_LEFTMENU_RENAMETHISPLAYLIST, ID_LEFTMENU_DELETETHISPLAYLIST, ID_LEFTMENU_EXPORTTHISPLAYLIST,
                      ID_LIBRARY_EXPORTPLAYLIST})
    MapUpdate(id, playlist(true));
  MapCommand(ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST, tree(&CLeftView::RunBatch));
  MapUpdate(ID_LEFTMENU_RUNBATCHPROCESSINGONTHISPLAYLIST,
            [playlist](ui::CCmdUI& ui) { playlist(bool(LibraryShell().runBatchOnPlaylist))(ui); });
  MapCommand(ID_LIBRARY_BURNPLAYLIST, tree(&CLeftView::BurnPlaylist));
  MapUpdate(ID_LIBRARY_BURNPLAYLIST,
            [playlist](ui::CCmdUI& ui) { playlist(bool(LibraryShell().burnPlaylistTracks))(ui); });

  // Playback: Stop, the next and previous track; Pause (and Space) pauses and resumes what plays;
  // the skips move within it.
  MapCommand(ID_STOP_FILE, list(&CRightView::StopPlayback));
  MapCommand(ID_FAST_FORWARD_TO_END, list(&CRightView::PlayNext));
  MapCommand(ID_REWIND_FILE, list(&CRightView::PlayPrevious));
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
  // The main Play command plays the library's tracks while the library is active; it stops them
  // while something plays.
  MapUpdate(ID_PLAY_FILE, [](ui::CCmdUI& ui) {
    const int s = TransportState();
    ui.SetCheck(s == kTransportPlaying || s == kTransportRecording);
  });
  MapCommand(ID_PLAY_FILE, [this] {
    CRightView* v = GetRightView();
    if (!v) return;
    const int state = TransportState();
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
