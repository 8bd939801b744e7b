/*
 * Builds the audio burn window and connects the user's commands to the burn job, the drive scanner
 * and the preview transport. The job owns the tracks: an edit goes to m_job first, then FillList
 * rebuilds the visible list from the job's rows, so the two share row numbers. The constructor
 * wires the controls, and OnInitDialog makes the job and starts the drive scan. Scan and burn
 * report back through OnMessage, while a timer refreshes the disc display between them.
 * IsBurning() is the gate that keeps edits, a second start and closing away from a running burn.
 */
#include "cd/gui/CdBurner.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "cd/CdBurnThread.h"
#include "cd/gui/BurnProgress.h"
#include "cd/gui/CDBurnPref.h"
#include "cd/gui/CdArt.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/ListControls.h"
#include "ui/PathFileDialog.h"
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"
#include "ui/TextFit.h"
#include "ui/WindowHolder.h"
#include "wave/TransportInterface.h"

namespace cdgui {

namespace {

// Filled by OnInitDialog and not by the constructor, so a window that was built but never
// initialised cannot be reached through Instance().
ui::WindowHolder<CCdBurner> g_pCdBurner;

// Label and pattern alternate, separated by "|", and "||" ends the list.
constexpr const char* kTrackFilter =
    "Wave File (*.wav)|*.wav|MP3 audio (*.mp3)|*.mp3|AIFF Files (*.aif;*.aiff)|*.aif;*.aiff|All files (*.*)|*.*||";
constexpr const char* kPlaylistFilter =
    "DI7 Playlist (*.xml)|*.xml|ZO6 Playlist (*.wls)|*.wls|MP3 Playlist (*.m3u)|*.m3u|Cuesheet (*.cue)|*.cue||";
constexpr uint32_t kMsgPlayEnded = 0x0400 + 5;  // WM_USER+5 from the transport
constexpr uint32_t kMsgCommand = 0x0111;        // WM_COMMAND (ID_PLAY_FILE when playback ends)

// A cancelled dialog gives an empty vector, which OnAddTracks takes as nothing to do.
std::vector<std::string> ShowAddTracksDialog(const std::string& initial, const std::string& filter) {
  ui::COpenWaveDialog dialog("wav", initial,
                             platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST | ui::OFN_ALLOWMULTISELECT,
                             filter, ui::GetMainWindow());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.ChosenPaths();
}

}  // namespace

CCdBurner* CCdBurner::Instance() { return g_pCdBurner.Get(); }

// One picker serves the whole process and is returned by reference, so a caller can assign to it.
// While it is empty it tests false, and OnAddTracks then falls back to the file dialog.
CCdBurner::FilePicker& CCdBurner::AddTracksPicker() {
  static FilePicker picker;
  return picker;
}

// Creates the controls, the context menu and the command table. The handlers bound here use m_job,
// which stays null until OnInitDialog, so nothing in this constructor may call FillList or
// UpdateSpaceDisplay.
CCdBurner::CCdBurner(QWidget* parent, ICdWindowServices* services)
    : ui::CFancyDialog(IDD_CD_BURNER), m_services(services) {
  // Qt::Window keeps this a top-level window that belongs to `parent`; without it the dialog would
  // be embedded in the parent as a child widget.
  if (parent) setParent(parent, windowFlags() | Qt::Window);
  setWindowTitle("CD Burner");
  setWindowIcon(QIcon(DiscArt(32)));
  auto* layout = new QVBoxLayout(this);

  m_list = new ui::CDrgListCtrl(this);
  RegisterControl(IDC_BURN_TRACKLIST, m_list);
  m_list->setColumnCount(5);
  m_list->setHeaderLabels({"Name", "Length", "Date", "Full Path", "Artist"});
  // Centred over its right-aligned times: right-aligned, the title ran into "Date" beside it.
  m_list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setAllColumnsShowFocus(true);
  m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  m_list->setDragEnabled(true);
  m_list->setDragDropMode(QAbstractItemView::DragDrop);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->setMinimumSize(620, 240);
  // Qt delivers drag and drop events of an item view to its viewport and not to the view, so the
  // filter has to sit there.
  m_list->viewport()->installEventFilter(this);
  layout->addWidget(m_list, 1);

  auto* edit = new QHBoxLayout;
  edit->addWidget(AddButton(IDC_BURN_ADDTRACKS, "Add Tracks"));
  edit->addWidget(AddButton(IDC_BURN_OPENPLAYLIST, "Open Playlist"));
  edit->addWidget(AddButton(IDC_BURN_REMOVETRACK, "Remove Track"));
  edit->addWidget(AddButton(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BURN_PREVIEW)));
  edit->addStretch(1);
  edit->addWidget(AddButton(IDC_BURN_OPTIONS, "Burn Options"));
  edit->addWidget(AddButton(IDC_BURN_EJECT, "Eject"));
  layout->addLayout(edit);

  auto* grid = new QGridLayout;
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Total Time:"), 0, 0);
  QLineEdit* total = AddEdit(IDC_BURN_TOTALTIME);
  total->setReadOnly(true);
  // Sized for the longest expected time text, three digits of hours included.
  total->setMaximumWidth(ui::EditWidthFor(total, "000:00:00.000"));
  grid->addWidget(total, 0, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Disc Space:"), 0, 2);
  QProgressBar* space = AddProgress(IDC_BURN_SPACEBAR);
  space->setRange(0, 1000);
  space->setTextVisible(false);
  grid->addWidget(space, 0, 3);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "CD Recorder:"), 1, 0);
  QComboBox* recorders = AddComboBox(IDC_BURN_RECORDERS);
  recorders->setMinimumWidth(240);
  grid->addWidget(recorders, 1, 1, 1, 2);
  QLabel* disc = AddStatic(IDC_BURN_DISCINFO, "");
  disc->setMinimumWidth(240);
  grid->addWidget(disc, 1, 3);
  grid->setColumnStretch(3, 1);
  layout->addLayout(grid);

  auto* bottom = new QHBoxLayout;
  QCheckBox* sim = AddCheckBox(IDC_BURN_SIM, "Sim");
  sim->hide();
  bottom->addWidget(sim);
  auto* art = new QLabel(this);
  art->setPixmap(DiscArt(32));
  bottom->addWidget(art);
  bottom->addStretch(1);
  bottom->addWidget(AddButton(platform::IDOK, "Burn CD"));
  bottom->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(bottom);

  // Menu 956 ("FileListMenu").
  m_menu = new QMenu(this);
  // Menu entries go through SendCommand with their id, so they end in the same OnCommandId table
  // as the buttons. `id` is captured by value because the parameter is gone by the time the action
  // fires.
  auto addMenu = [this](unsigned id, const char* text) {
    QAction* action = m_menu->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
  };
  addMenu(ID_FILELIST_PREVIEW, "Preview Track");
  addMenu(ID_FILELIST_REMOVE, "Remove Selected Tracks");
  m_menu->addSeparator();
  addMenu(ID_FILELIST_SELECTALL, "Select All Tracks");
  addMenu(ID_FILELIST_RENAME, "Rename Track");
  connect(m_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { m_menu->popup(m_list->viewport()->mapToGlobal(point)); });
  // The signal also fires when code changes an item, hence the m_filling test. A typed name goes
  // to the job; an empty one is not passed on, and FillList then puts the old name back.
  connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0) return;
    const int row = m_list->indexOfTopLevelItem(item);
    const std::string text = item->text(0).toStdString();
    if (!text.empty()) m_job->RenameTrack(row, text);
    FillList();
  });
  // Remove Track and Preview depend on the selection, so their state is worked out again whenever
  // it changes.
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
  // `activated` comes from a choice by the user and not from setCurrentIndex, which is why
  // OnDriveListReady calls ShowDriveInfo itself.
  connect(recorders, &QComboBox::activated, this, [this] { ShowDriveInfo(); });

  OnCommandId(IDC_BURN_ADDTRACKS, [this] { OnAddTracks(); });
  OnCommandId(IDC_BURN_OPENPLAYLIST, [this] { OnOpenPlaylist(); });
  OnCommandId(IDC_BURN_REMOVETRACK, [this] { OnRemoveTracks(); });
  OnCommandId(ID_FILELIST_REMOVE, [this] { OnRemoveTracks(); });
  OnCommandId(IDC_BURN_PLAYTRACK, [this] { OnPlayTrack(); });
  OnCommandId(ID_FILELIST_PREVIEW, [this] { OnPlayTrack(); });
  OnCommandId(ID_FILELIST_SELECTALL, [this] { OnSelectAllTracks(); });
  OnCommandId(ID_FILELIST_RENAME, [this] { OnRenameTrack(); });
  OnCommandId(IDC_BURN_OPTIONS, [this] { OnBurnOptions(); });
  OnCommandId(IDC_BURN_EJECT, [this] { OnEject(); });
  OnCommandId(platform::IDOK, [this] { StartBurn(); });
}

CCdBurner::~CCdBurner() = default;

// The order matters: the job needs the window handle, the progress window must exist before it is
// given to the job, and UpdateSpaceDisplay reads the job. The drive scan comes last because its
// answer is a message to this window.
bool CCdBurner::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  g_pCdBurner.Hold(this);
  m_job = std::make_unique<cd::AudioBurnJob>(GetSafeHwnd());
  m_progress = std::make_unique<CBurnProgress>(this);
  m_job->SetProgress(m_progress.get());
  // The viewport may not have its final width yet, so a tiny value is replaced by the list's
  // minimum width. With 620 the name column gets 310 and the next three get 103 each, 619
  // together.
  const int width = m_list->viewport()->width() > 100 ? m_list->viewport()->width() : 620;
  m_list->setColumnWidth(0, width / 2);
  for (int c = 1; c <= 3; ++c) m_list->setColumnWidth(c, width / 6);
  // The Artist column is filled in FillList but kept out of sight.
  m_list->setColumnHidden(4, true);
  UpdateSpaceDisplay();
  UpdateControls();
  // The interface kind comes from the data burner's settings; this window has no control of its
  // own for it.
  const int kind = cd::DataBurnerSettings::Load().interfaceKind;
  // OnDestroy raises the stop flag, so it is lowered before a scan begins.
  m_scanner.SetStop(false);
  m_scanner.StartDriveScan(kind, &cd::DriveScanner::PostDriveList, GetSafeHwnd());
  return true;
}

// Rebuilds the list only when the job accepted the file. Before OnInitDialog there is no job and
// the call does nothing.
void CCdBurner::AddTrackFile(const std::string& path, const std::string& title, const std::string& performer) {
  if (m_job && m_job->AddTrackFile(path, title, performer)) FillList();
}

void CCdBurner::SetDiscTexts(const std::string& performer, const std::string& title) {
  if (!m_job) return;  // not made yet
  m_job->DiscPerformer = performer;
  m_job->DiscTitle = title;
}

// Both sides are in screen coordinates, and frameGeometry includes the title bar and borders. A
// hidden window keeps its geometry, so visibility is tested as well.
bool CCdBurner::TakesDropAt(const QPoint& globalPoint) const {
  return isVisible() && frameGeometry().contains(globalPoint);
}

// Throws the visible rows away and builds them again from the job. m_filling stays set meanwhile,
// so the itemChanged handler does not take the new texts for a rename by the user. The selection
// is carried over by row number, not by track: a caller that removes or moves rows must clear the
// selection first, or other tracks end up selected.
void CCdBurner::FillList() {
  m_filling = true;
  // Must be read before clear(), which drops the items together with their selection.
  const std::vector<int> selected = SelectedRows();
  m_list->clear();
  const QIcon icon(BurnerImage(0));
  int index = 0;
  for (const cd::AudioTrackRow& row : m_job->Rows()) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setIcon(0, icon);
    item->setText(0, QString::fromStdString(row.title));
    item->setText(1, QString::fromStdString(row.length));
    item->setText(2, QString::fromStdString(row.date));
    item->setText(3, ui::ShownPath(row.path));
    item->setText(4, QString::fromStdString(row.performer));
    for (int c = 1; c <= 3; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    // A row is no drop target for Qt's own handling, which would otherwise nest one track under
    // another; eventFilter works out the target row instead.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    if (std::find(selected.begin(), selected.end(), index) != selected.end()) item->setSelected(true);
    ++index;
  }
  m_filling = false;
  UpdateSpaceDisplay();
  UpdateControls();
}

// Walks the list from the top, so the result is in ascending order and front() is the topmost
// selected row. Rename, preview and drag rely on that.
std::vector<int> CCdBurner::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (m_list->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

// Returns an index that fits both the combo box and m_drives, or -1 when there is no choice or no
// matching record. The same index is handed to m_scanner.
int CCdBurner::SelectedDrive() const {
  const int index = GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS)->currentIndex();
  return index >= 0 && index < static_cast<int>(m_drives.size()) ? index : -1;
}

// Derives the button states from the burn state, the row count, the selection and the drive. Call
// it after a change to one of these; it reads them afresh and keeps no state of its own.
void CCdBurner::UpdateControls() {
  const bool burning = IsBurning();
  const bool rows = m_list->topLevelItemCount() > 0;
  const bool drive = SelectedDrive() >= 0;
  // One burn at a time: the thread reads the parameter block until it ends.
  EnableDlgItem(platform::IDOK, !burning && rows && drive);
  // Matches OnCancel, which refuses to close during a burn.
  EnableDlgItem(platform::IDCANCEL, !burning);
  for (unsigned id : {IDC_BURN_ADDTRACKS, IDC_BURN_OPENPLAYLIST}) EnableDlgItem(id, !burning);
  EnableDlgItem(IDC_BURN_REMOVETRACK, !burning && !SelectedRows().empty());
  // The button doubles as Stop, so it must stay usable during playback even when no row is
  // selected any more.
  EnableDlgItem(IDC_BURN_PLAYTRACK, !SelectedRows().empty() || TransportBusy());
  for (unsigned id : {IDC_BURN_OPTIONS, IDC_BURN_EJECT, IDC_BURN_RECORDERS}) EnableDlgItem(id, !burning && drive);
}

// Needs m_job. m_nCapacitySectors is 0 until ShowDriveInfo has seen a disc, and goes back to 0
// when the drive reports none.
void CCdBurner::UpdateSpaceDisplay() {
  GetDlgItemAs<QProgressBar>(IDC_BURN_SPACEBAR)
      ->setValue(cd::SpaceBarPosition(m_job->UsedSectors(), m_nCapacitySectors));
  SetDlgItemText(IDC_BURN_TOTALTIME, m_job->TotalTimeText());
}

// ---------------------------------------------------------------- drives

void CCdBurner::OnDriveListReady() {
  // A message without a payload counts as an empty list, so the user is told that there are no
  // recorders. The records are copied into m_drives and outlive this call.
  const cd::DriveArray* drives = platform::CurrentPayloadAs<cd::DriveArray>();
  QComboBox* combo = GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS);
  combo->clear();
  m_drives = drives ? *drives : cd::DriveArray{};
  if (m_drives.empty()) platform::AfxMessageBox(IDS_BURN_NO_RECORDERS);
  for (const cd::CDDVDINFO& drive : m_drives)
    combo->addItem(QString::fromStdString(drive.Vendor + " " + drive.Product));
  if (!m_drives.empty()) combo->setCurrentIndex(0);
  ShowDriveInfo();
  // The disc polling starts here and not in OnInitDialog, so it cannot run before the first drive
  // list has arrived.
  SetTimer(IDT_BURN_DRIVE, 1500);
}

// Asks the scanner for the current state of the selected drive and shows its disc. The record is
// read from m_scanner after the refresh, because m_drives still holds what the scan found. Without
// a selected drive the text and the capacity stay as they were.
void CCdBurner::ShowDriveInfo() {
  const int selected = SelectedDrive();
  if (selected >= 0) {
    m_scanner.RefreshDriveInfo(selected);
    const cd::CDDVDINFO drive = m_scanner.GetDrive(selected);
    if (drive.DiscType == cd::kDiscTypeNone) {
      SetDlgItemText(IDC_BURN_DISCINFO, platform::LoadString(IDS_BURN_DISC_NONE));
      m_nCapacitySectors = 0;
    } else {
      // Free plus used bytes give the whole disc, so a disc that already holds data still counts
      // at its full size.
      m_nCapacitySectors = (drive.FreeBytes + drive.UsedBytes) / cd::kCdSectorBytes;
      std::string text = drive.DiscTypeText + ", " + drive.DiscUsageText;
      if (!drive.VolumeLabel.empty()) text += ", " + drive.VolumeLabel;
      SetDlgItemText(IDC_BURN_DISCINFO, text);
    }
  }
  UpdateSpaceDisplay();
  UpdateControls();
}

void CCdBurner::OnEject() {
  const int selected = SelectedDrive();
  if (selected < 0) return;
  m_scanner.EjectDrive(selected);
  // Shows the changed drive state at once instead of at the next timer tick.
  ShowDriveInfo();
}

void CCdBurner::OnBurnOptions() {
  const int selected = SelectedDrive();
  if (selected < 0) return;
  // The preferences get a copy of the scanner's current record, not the one in m_drives from the
  // scan.
  CCDBurnPref dialog(m_scanner.GetDrive(selected), this);
  dialog.DoModal();
}

// ---------------------------------------------------------------- the list

void CCdBurner::OnAddTracks() {
  // The disabled button does not cover direct calls, since the commands are public; the same test
  // guards the other edits below.
  if (IsBurning()) return;
  FilePicker& picker = AddTracksPicker();
  const std::vector<std::string> files =
      picker ? picker(cd::GetAddTracksPath(), kTrackFilter) : ShowAddTracksDialog(cd::GetAddTracksPath(), kTrackFilter);
  if (files.empty()) return;
  // Remembered as the starting point for the next Add Tracks.
  cd::SetAddTracksPath(files.front());
  // The name the dialog returns first is added after all the others.
  for (size_t i = 1; i < files.size(); ++i) m_job->AddTrackFile(files[i], "", "");
  // If the dialog returns 3, 1, 2, the rows are added as 1, 2, 3.
  m_job->AddTrackFile(files.front(), "", "");
  FillList();
}

void CCdBurner::OnOpenPlaylist() {
  if (IsBurning()) return;
  platform::FileDialogRequest request;
  request.save = false;
  request.filter = kPlaylistFilter;
  request.defaultExtension = "xml";
  request.initialName = GetGlobals().TuneDBPath + "/VXPlayLists/";
  request.flags = platform::OFN_FILEMUSTEXIST;
  const std::optional<std::string> path = platform::RequestFileName(request);
  // An empty optional means that no file was chosen.
  if (!path) return;
  m_job->ImportPlaylist(*path);
  FillList();
}

void CCdBurner::OnRemoveTracks() {
  if (IsBurning()) return;
  m_job->RemoveTracks(SelectedRows());
  // FillList restores the selection by row number. With row 1 removed from five, a selection left
  // at row 1 would fall on the track that was row 2 before.
  m_list->clearSelection();
  FillList();
}

void CCdBurner::OnSelectAllTracks() { m_list->selectAll(); }

// Opens the in-place editor on the topmost selected row. The new name comes back through the
// itemChanged handler set up in the constructor.
void CCdBurner::OnRenameTrack() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  m_list->editItem(m_list->topLevelItem(rows.front()), 0);
}

// `target` counts rows as they stand before the move. The selection is cleared because the row
// numbers refer to other tracks afterwards.
void CCdBurner::MoveRow(int from, int target) {
  if (IsBurning()) return;
  m_job->MoveTrack(from, target);
  m_list->clearSelection();
  FillList();
}

// Handles drags over the track list before the list widget sees them. Returning true keeps an
// event from the widget's own drop code; whatever breaks out of the switch goes on to the base
// class.
bool CCdBurner::eventFilter(QObject* watched, QEvent* event) {
  if (m_list && watched == m_list->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // The cast fits both cases, because QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Holds back the timer's disc refresh until the drag leaves or drops.
        if (drag->source() == m_list) m_bDragging = true;
        // Rows of this list, and files from the desktop (library rows go to the list itself).
        if (drag->source() == m_list || (!drag->source() && drag->mimeData()->hasUrls())) {
          drag->acceptProposedAction();
          return true;
        }
        break;
      }
      case QEvent::DragLeave: m_bDragging = false; break;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A null source() means the drag began in another application. During a burn the files are
        // not taken here, so the job's rows stay unchanged.
        if (!drop->source() && drop->mimeData()->hasUrls() && !IsBurning()) {
          drop->acceptProposedAction();
          for (const std::string& path : ui::DroppedFilePaths(*drop->mimeData())) m_job->AddTrackFile(path, "", "");
          FillList();
          return true;
        }
        if (drop->source() != m_list) break;
        m_bDragging = false;
        // If the drop reported a move, Qt's item view would delete the dragged rows itself once
        // the drag ends. Ignoring the action leaves the reordering to MoveRow.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        const std::vector<int> rows = SelectedRows();
        if (rows.empty()) return true;
        QTreeWidgetItem* item = m_list->itemAt(drop->position().toPoint());
        // Empty space below the rows means after the last row.
        const int target = item ? m_list->indexOfTopLevelItem(item) : m_list->topLevelItemCount();
        // This event arrives inside the list's own drag loop, and MoveRow deletes and rebuilds the
        // items. The zero timer puts that off until the event loop runs again. With several rows
        // selected only the topmost one moves.
        QTimer::singleShot(0, this, [this, from = rows.front(), target] { MoveRow(from, target); });
        return true;
      }
      default: break;
    }
  }
  return ui::CFancyDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- preview

void CCdBurner::OnPlayTrack() {
  ITransport* transport = TransportInstance();
  if (!transport) return;
  // The same command starts and stops the preview: a busy transport is stopped and nothing new
  // begins.
  if (TransportBusy()) {
    SetDlgItemText(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BURN_PREVIEW));
    transport->StopPlayback();
    UpdateControls();
    return;
  }
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  SetDlgItemText(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BATCH_STOP));
  transport->ReleasePlayBuffer();
  // With several rows selected only the topmost one is previewed.
  const std::string path = m_job->Rows()[static_cast<size_t>(rows.front())].path;
  // The window handle lets the end of playback come back as a message to OnMessage. A non-zero
  // result means that playback did not start, so the caption changes back.
  if (transport->PlayFile(path, 0, 0, GetSafeHwnd(), false, -1) != 0)
    SetDlgItemText(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BURN_PREVIEW));
  UpdateControls();
}

// Resets the preview caption once the transport is idle and refreshes the disc display. Other
// timer ids belong to the base class.
void CCdBurner::OnTimer(unsigned id) {
  if (id != IDT_BURN_DRIVE && id != IDT_PLAY_CURSOR) {
    ui::CFancyDialog::OnTimer(id);
    return;
  }
  // While something plays, the caption stays on Stop and the drive is not queried.
  if (TransportBusy()) return;
  KillTimer(IDT_PLAY_CURSOR);
  SetDlgItemText(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BURN_PREVIEW));
  // A refresh is left out during a drag and during a burn, when the drive is in use.
  if (id == IDT_BURN_DRIVE && !m_bDragging && !IsBurning()) ShowDriveInfo();
}

// ---------------------------------------------------------------- the burn

void CCdBurner::StartBurn() {
  // Refused while a burn is prepared or running: a second start would rewrite the block the
  // burn thread reads.
  if (IsBurning()) return;
  // Disabled before the job starts its preparation; UpdateControls afterwards sets the final
  // state, so the button comes back if no burn got under way.
  EnableDlgItem(platform::IDOK, false);
  m_job->StartBurn(m_scanner, SelectedDrive());
  UpdateControls();
}

// UpdateControls has to come after the job has handled the result, since it asks the job whether a
// burn is still running.
void CCdBurner::OnBurnFinished(platform::WPARAM wParam) {
  PlayBurnChime();
  m_job->OnBurnFinished(wParam);
  UpdateControls();
}

// Entry point for what the drive scan, the burn and the transport report.
platform::LRESULT CCdBurner::OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (msg) {
    case cd::kMsgDriveListReady: OnDriveListReady(); return 0;
    case cd::kMsgReadyToWrite: m_job->OnReadyToWrite(); return 0;
    case cd::kMsgAudioBurnStatus: {
      const cd::AudioBurnStatus* status = platform::CurrentPayloadAs<cd::AudioBurnStatus>();
      // Status text travels in the payload. Without one, the plain lParam and an empty text are
      // passed on.
      m_job->OnBurnStatus(wParam, status ? status->lParam : lParam, status ? status->text : std::string());
      return 0;
    }
    case cd::kMsgAudioBurnFinished: OnBurnFinished(wParam); return 0;
    case kMsgPlayEnded: SetDlgItemText(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BURN_PREVIEW)); return 0;
    case kMsgCommand:
      if (wParam == ID_PLAY_FILE) SetDlgItemText(IDC_BURN_PLAYTRACK, platform::LoadString(IDS_BURN_PREVIEW));
      return 0;
    default: return ui::CFancyDialog::OnMessage(msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- closing

void CCdBurner::OnCancel() {
  // The burn thread reports to this window until its last message.
  if (IsBurning()) return;
  g_Abort = 1;
  if (TransportBusy()) TransportInstance()->StopPlayback();
  m_progress->Close();
  // Messages already queued are handled while the window, its controls and the job still exist.
  platform::PumpMessages();
  DestroyWindow();
}

// Stops what could still report to this window: first the timers, then the drive scan, whose stop
// flag is raised before StopDriveScan. The library gets its CD access back last, if there is a
// library.
void CCdBurner::OnDestroy() {
  KillTimer(IDT_BURN_DRIVE);
  KillTimer(IDT_PLAY_CURSOR);
  m_list->clear();
  m_scanner.SetStop(true);
  m_scanner.StopDriveScan();
  ui::CFancyDialog::OnDestroy();
  if (m_services) m_services->EnableLibraryCdAccess(true);
}

// The object frees itself, so it must be created with new. deleteLater waits for the event loop,
// because callers such as OnCancel are still on the stack here.
void CCdBurner::PostNcDestroy() { deleteLater(); }

}  // namespace cdgui
