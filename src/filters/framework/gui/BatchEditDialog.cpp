/*
 * Shows a batch model in a modeless window: the controls are views, and the model holds the file
 * list, the range, the destination and the chosen operation. Commands generally copy the controls
 * into the model, call a model method and then redraw what it may have changed. The selections of
 * the two lists are carried by hand next to the field exchange, so a handler has to pass them over
 * before the model acts on them. Audition runs beside this on a timer and a message from the
 * transport. The second half is the host through which a batch run reaches filter dialogs, the
 * Multi-Filter and documents, and it judges a dialog's run by the driver's last result.
 */
#include "filters/framework/gui/BatchEditDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "document/gui/EditDialogs.h"
#include "filters/dialogs/FilterDialog.h"
#include "filters/dialogs/PresetCombo.h"
#include "filters/framework/DriverHosts.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/gui/FilterIcons.h"
#include "filters/framework/gui/MultiFilterDialog.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "ui/DirDialog.h"
#include "ui/PathFileDialog.h"
#include "ui/QtPlatform.h"
#include "ui/SmallControls.h"
#include "ui/TextFit.h"
#include "ui/WindowHolder.h"
#include "wave/TransportInterface.h"

namespace {

constexpr unsigned kTemplateId = 1421;
// Upper limit of each of the four seconds fields; 32000 s is 8 h 53 min 20 s.
constexpr double kMaxRangeSeconds = 32000.0;
// WM_USER+5: the transport's end of playback.
constexpr uint32_t kPlayStoppedMessage = platform::WM_USER + 5;
// Pairs of label and pattern separated by '|', with "||" ending the list; a new type needs both
// halves, or the pairs after it shift.
constexpr const char* kAddFilesFilter =
    "Wave File (*.wav)|*.wav|MP3 audio (*.mp3)|*.mp3|AIFF Files (*.aif;*.aiff)|*.aif;*.aiff|Ogg Vorbis "
    "(*.ogg)|*.ogg|flac files (*.flac)|*.flac|All files (*.*)|*.*||";
constexpr const char* kDestFilter =
    "Music files (*.wav;*.mp3;*.flac;*.ogg)|*.wav;*.mp3;*.flac;*.ogg|All Files (*.*)|*.*||";

// Filled by OnInitDialog rather than by Open, so Instance() answers null until the dialog has been
// initialised.
ui::WindowHolder<CBatchEditDlg> g_pBatchEdit;

// Built on first use, so it can be set at any time. An empty function means that the real file
// dialog is shown.
CBatchEditDlg::FilePicker& Picker() {
  static CBatchEditDlg::FilePicker picker;
  return picker;
}

// An installed picker replaces the dialog completely. A cancelled dialog gives an empty list,
// which the caller takes as nothing to add.
std::vector<std::string> AskForFiles(const std::string& initial, const std::string& filter) {
  if (Picker()) return Picker()(initial, filter);
  ui::COpenWaveDialog dialog("wav", initial, platform::OFN_ENABLESIZING | platform::OFN_PATHMUSTEXIST |
                                                 platform::OFN_FILEMUSTEXIST | ui::OFN_ALLOWMULTISELECT,
                             filter, ui::GetMainWindow());
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.ChosenPaths();
}

// A transport that plays or records.
bool TransportBusy() {
  // There may be no transport at all, which counts as not busy. A true answer therefore also
  // proves that TransportInstance() is not null, and OnTimer and OnClose use it without another
  // test.
  ITransport* transport = TransportInstance();
  return transport && (transport->GetState() == kTransportPlaying || transport->GetState() == kTransportRecording);
}

}  // namespace

CBatchEditDlg::CBatchEditDlg() : ui::CFancyDialog(kTemplateId) {
  setWindowTitle("Batch Editor");
  OnCommandId(IDC_RUN_BATCH, [this] { OnRunBatch(); });
  OnCommandId(IDC_SAVE_BATCH, [this] { OnSaveBatch(); });
  OnCommandId(IDC_LOAD_BATCH, [this] { OnLoadBatch(); });
  OnCommandId(IDC_ADD_FILES, [this] { OnAddFiles(); });
  // The four list commands differ only in the model method they pass; OnFileListEdit does the
  // selection handling and the redraw for all of them.
  OnCommandId(IDC_DELETE_FILE, [this] { OnFileListEdit(&CBatchEdit::OnDeleteFile); });
  OnCommandId(IDC_REMOVE_ALL, [this] { OnFileListEdit(&CBatchEdit::OnRemoveAll); });
  OnCommandId(IDC_MOVE_UP, [this] { OnFileListEdit(&CBatchEdit::OnMoveUp); });
  OnCommandId(IDC_MOVE_DOWN, [this] { OnFileListEdit(&CBatchEdit::OnMoveDown); });
  for (unsigned id : {IDC_ENTIRE, IDC_LAST, IDC_FIRST, IDC_RANGE}) OnCommandId(id, [this] { OnRangeMode(); });
  OnCommandId(IDC_USE_DEST, [this] { OnUseDestDir(); });
  OnCommandId(IDC_BROWSE, [this] { OnBrowse(); });
  OnCommandId(IDC_AUDITION, [this] { OnAudition(); });
  // No other control depends on these two boxes, so copying the fields into the model is all a
  // click has to do.
  for (unsigned id : {IDC_CLOSE_AFTER, IDC_OVERWRITE}) OnCommandId(id, [this] { UpdateData(true); });
  OnMessageId(kPlayStoppedMessage, [this](platform::WPARAM, platform::LPARAM) {
    OnPlayStopped();
    return platform::LRESULT{0};
  });
  BuildLayout();
}

CBatchEditDlg::~CBatchEditDlg() {
  // The model keeps a plain pointer to the preset box, a child widget that the base class destroys
  // later. The audition buffer is part of the model, which is destroyed right after this body, so
  // the transport has to let go of it here.
  m_model.m_pPresetBox = nullptr;
  // An audition still playing ends with the dialog whose buffer it plays.
  if (ITransport* transport = TransportInstance()) transport->ForgetBuffer(&m_model.m_AuditionWave);
}

CBatchEditDlg* CBatchEditDlg::Instance() { return g_pBatchEdit.Get(); }

void CBatchEditDlg::SetFilePicker(FilePicker picker) { Picker() = std::move(picker); }

CBatchEditDlg* CBatchEditDlg::Open() {
  // A closed dialog lives on until its deferred deletion runs, so the pointer alone is not enough:
  // the window must be alive too, or a dead dialog would be brought up.
  if (g_pBatchEdit.Get() && g_pBatchEdit.Get()->IsWindowAlive()) {
    g_pBatchEdit.Get()->show();
    g_pBatchEdit.Get()->raise();
    g_pBatchEdit.Get()->activateWindow();
    return g_pBatchEdit.Get();
  }
  auto* dialog = new CBatchEditDlg;
  // Without a window there is no PostNcDestroy to free the object, so it is deleted here and the
  // caller gets null.
  if (!dialog->Create(ui::GetMainWindow())) {
    delete dialog;
    return nullptr;
  }
  dialog->show();
  return dialog;
}

// Creates the controls and registers them under their ids, which the field exchange and the
// command handlers use. The left column has stretch 1 and the right one 2, so spare width goes
// mostly to the file side.
void CBatchEditDlg::BuildLayout() {
  auto* top = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  left->addWidget(AddStatic(ui::IDC_STATIC, "Choose Filter you want to run"));
  m_operations = new QListWidget(this);
  RegisterControl(IDC_OPERATIONS, m_operations);
  m_operations->setIconSize(QSize(kFilterIconSize, kFilterIconSize));
  m_operations->setSelectionMode(QAbstractItemView::SingleSelection);
  m_operations->setMinimumWidth(270);
  left->addWidget(m_operations, 1);
  left->addWidget(AddStatic(ui::IDC_STATIC, "Select Filter Preset"));
  m_presetBox = new CPresetCombo(false, this);
  // Editable, so the box can show a preset name that is not in its list, such as one from a loaded
  // batch; NoInsert keeps typed text from becoming a list entry.
  m_presetBox->setEditable(true);
  m_presetBox->setInsertPolicy(QComboBox::NoInsert);
  RegisterControl(IDC_PRESETS, m_presetBox);
  left->addWidget(m_presetBox);
  top->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(AddStatic(ui::IDC_STATIC, "Files to run this filter on:"));
  auto* fileRow = new QHBoxLayout;
  m_files = AddListBox(IDC_FILES);
  m_files->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_files->setMinimumSize(340, 150);
  fileRow->addWidget(m_files, 1);
  auto* moves = new QVBoxLayout;
  QPushButton* up = AddButton(IDC_MOVE_UP, "");
  up->setIcon(QIcon(MoveArrow(true)));
  up->setToolTip("Move Up");
  QPushButton* down = AddButton(IDC_MOVE_DOWN, "");
  down->setIcon(QIcon(MoveArrow(false)));
  down->setToolTip("Move Down");
  moves->addStretch(1);
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch(1);
  fileRow->addLayout(moves);
  right->addLayout(fileRow, 1);
  auto* fileButtons = new QHBoxLayout;
  fileButtons->addWidget(AddButton(IDC_ADD_FILES, "&Add Files"));
  fileButtons->addWidget(AddButton(IDC_DELETE_FILE, "&Delete File"));
  fileButtons->addWidget(AddButton(IDC_REMOVE_ALL, "&Remove All"));
  fileButtons->addWidget(AddButton(IDC_AUDITION, "A&udition"));
  QLineEdit* position = AddEdit(IDC_PLAY_POSITION);
  position->setReadOnly(true);
  position->setMaximumWidth(ui::EditWidthFor(position, "00:00:00.000"));
  fileButtons->addWidget(position);
  right->addLayout(fileButtons);

  QGroupBox* range = AddGroupBox(ui::IDC_STATIC, "Select File Range");
  auto* grid = new QGridLayout(range);
  // The radio buttons are added in the order of m_nRangeMode: 0 entire file, 1 last, 2 first, 3
  // range. EnableRangeEdits depends on these numbers, so a new order has to be made in both
  // places.
  grid->addWidget(AddRadioButton(IDC_ENTIRE, "Entire File", true), 0, 0);
  grid->addWidget(AddRadioButton(IDC_LAST, "Last "), 1, 0);
  grid->addWidget(AddEdit(IDC_LAST_SECONDS), 1, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "sec"), 1, 2);
  grid->addWidget(AddRadioButton(IDC_FIRST, "First"), 2, 0);
  grid->addWidget(AddEdit(IDC_FIRST_SECONDS), 2, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "sec"), 2, 2);
  grid->addWidget(AddRadioButton(IDC_RANGE, "Range"), 3, 0);
  auto* fromTo = new QHBoxLayout;
  fromTo->addWidget(AddStatic(ui::IDC_STATIC, "From"));
  fromTo->addWidget(AddEdit(IDC_RANGE_FROM));
  fromTo->addWidget(AddStatic(ui::IDC_STATIC, "to"));
  fromTo->addWidget(AddEdit(IDC_RANGE_TO));
  fromTo->addWidget(AddStatic(ui::IDC_STATIC, "sec"));
  grid->addLayout(fromTo, 3, 1, 1, 2);
  right->addWidget(range);

  auto* dest = new QGridLayout;
  dest->addWidget(AddCheckBox(IDC_USE_DEST, "Use Destination Directory:"), 0, 0, 1, 2);
  dest->addWidget(AddEdit(IDC_DEST_DIR), 1, 0);
  dest->addWidget(AddButton(IDC_BROWSE, "Browse"), 1, 1);
  dest->addWidget(AddCheckBox(IDC_CLOSE_AFTER, "Close File After Filtering"), 2, 0, 1, 2);
  dest->addWidget(AddCheckBox(IDC_OVERWRITE, "Overwrite existing files"), 3, 0, 1, 2);
  right->addLayout(dest);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddButton(IDC_RUN_BATCH, "&Run Batch"));
  buttons->addWidget(AddButton(IDC_SAVE_BATCH, "&Save Batch"));
  buttons->addWidget(AddButton(IDC_LOAD_BATCH, "&Load Batch"));
  buttons->addStretch(1);
  QPushButton* burn = AddButton(IDC_BURN_CD, "Burn CD");
  burn->hide();
  buttons->addWidget(AddButton(platform::IDCANCEL, "&Close"));
  right->addLayout(buttons);
  top->addLayout(right, 2);
  // Close is the default button, not Run Batch, so the default action does not start a run.
  SetDefID(platform::IDCANCEL);
}

// List rows match the indexes of g_BatchOperations, and the model is given the bare row number.
// Sorting or filtering the list would make it pick the wrong operation.
void CBatchEditDlg::FillOperations() {
  m_operations->clear();
  for (int row = 0; row < kBatchOperationRows; ++row) {
    const BatchOperation& op = g_BatchOperations[row];
    auto* item = new QListWidgetItem(QIcon(FilterIcon(op.icon, op.name)), QString::fromUtf8(op.name));
    item->setData(Qt::UserRole, op.type);
    m_operations->addItem(item);
  }
  // Connected after the rows are added, so filling the list triggers nothing. A click on a new row
  // arrives through this signal and through currentRowChanged, so OnClickOperation can run twice
  // for one click; a click on the row already current arrives only here.
  connect(m_operations, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { OnClickOperation(); });
  // The arrow keys pick an operation as a click does.
  connect(m_operations, &QListWidget::currentRowChanged, this, [this](int) { OnClickOperation(); });
  connect(m_operations, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnDblClkOperation(); });
}

bool CBatchEditDlg::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  // The model gets the box before Initialize, so it is already in place for whatever the model
  // does with presets from then on.
  m_model.m_pPresetBox = m_presetBox;
  FillOperations();
  m_model.Initialize();
  // The folder results go to when none was chosen yet: the user's documents.
  if (platform::GetProfileString("BatchEdit", "DestDir", "").empty())
    m_model.m_strDestDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  ShowFiles();
  if (GetGlobals().DefaultButtons) ui::EnableWindowsTheming(true);
  // Write the fields out, then read them back: afterwards the model holds exactly what the
  // controls show, including the current row of the file list.
  UpdateData(false);
  UpdateData(true);
  EnableRangeEdits();
  EnableDlgItem(IDC_DEST_DIR, m_model.m_bUseDestDir != 0);
  CenterWindow();
  // From here on Instance() and Open() find this dialog.
  g_pBatchEdit.Hold(this);
  return true;
}

// Runs in both directions: UpdateData(false) fills the controls and UpdateData(true) reads them.
// Each range check stands directly behind the field it checks, as in MFC, where a failed check
// refers to the control exchanged last. OnSaveBatch and OnRunBatch stop when reading fails.
void CBatchEditDlg::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Radio(pDX, IDC_ENTIRE, m_model.m_nRangeMode);
  ui::DDX_Text(pDX, IDC_LAST_SECONDS, m_model.m_dLastSeconds);
  ui::DDV_MinMaxDouble(pDX, m_model.m_dLastSeconds, 0.0, kMaxRangeSeconds);
  ui::DDX_Text(pDX, IDC_FIRST_SECONDS, m_model.m_dFirstSeconds);
  ui::DDV_MinMaxDouble(pDX, m_model.m_dFirstSeconds, 0.0, kMaxRangeSeconds);
  ui::DDX_Text(pDX, IDC_RANGE_FROM, m_model.m_dRangeFrom);
  ui::DDV_MinMaxDouble(pDX, m_model.m_dRangeFrom, 0.0, kMaxRangeSeconds);
  ui::DDX_Text(pDX, IDC_RANGE_TO, m_model.m_dRangeTo);
  ui::DDV_MinMaxDouble(pDX, m_model.m_dRangeTo, 0.0, kMaxRangeSeconds);
  ui::DDX_CBString(pDX, IDC_PRESETS, m_model.m_strPresetName);
  ui::DDX_Check(pDX, IDC_USE_DEST, m_model.m_bUseDestDir);
  ui::DDX_Path(pDX, IDC_DEST_DIR, m_model.m_strDestDir);
  ui::DDX_Check(pDX, IDC_CLOSE_AFTER, m_model.m_bCloseAfterFiltering);
  ui::DDX_Check(pDX, IDC_OVERWRITE, m_model.m_bOverwrite);
  // Only reading is done here, -1 meaning no selection; the opposite direction belongs to
  // ShowFiles, which has to rebuild the rows first.
  if (pDX->m_bSaveAndValidate) m_model.m_nSelectedFile = m_files->currentRow();
}

// Rebuilds the list with one row per entry of m_FileList in the same order, so a row number is
// also an index into it. Clearing loses the selection, which is restored from the model: with
// three files an index of 2 selects the last, while -1 or 3 selects nothing.
void CBatchEditDlg::ShowFiles() {
  m_files->clear();
  for (const std::string& path : m_model.m_FileList) m_files->addItem(ui::ShownPath(path));
  if (m_model.m_nSelectedFile >= 0 && m_model.m_nSelectedFile < m_files->count())
    m_files->setCurrentRow(m_model.m_nSelectedFile);
}

void CBatchEditDlg::ShowModel() {
  ShowFiles();
  // A loaded batch shows its own preset name: the preset box is not refilled for its operation.
  const QSignalBlocker quiet(m_operations);
  // The row may come from a batch file, so one outside the table clears the selection instead. The
  // signal blocker lasts to the end of the method and covers both branches.
  if (m_model.m_nSelectedRow >= 0 && m_model.m_nSelectedRow < m_operations->count()) {
    m_operations->setCurrentRow(m_model.m_nSelectedRow);
    m_operations->scrollToItem(m_operations->currentItem());
  } else {
    m_operations->setCurrentRow(-1);
    m_operations->clearSelection();
  }
  UpdateData(false);
  EnableRangeEdits();
  EnableDlgItem(IDC_DEST_DIR, m_model.m_bUseDestDir != 0);
}

void CBatchEditDlg::OnClickOperation() {
  const int row = m_operations->currentRow();
  // currentRowChanged also reports -1, when no row is current; that is not an operation to pick.
  if (row < 0) return;
  m_model.OnClickOperationList(row);
}

void CBatchEditDlg::OnDblClkOperation() {
  const int row = m_operations->currentRow();
  if (row < 0) return;
  // Unlike a single click, a double click first brings the fields into the model, so that it works
  // with the values on screen.
  UpdateData(true);
  m_model.OnDblClkOperationList(row);
}

void CBatchEditDlg::OnAddFiles() {
  const std::string initial = platform::GetProfileString(settings::kMainSection, "LastBatchPath", "");
  const std::vector<std::string> paths = AskForFiles(initial, kAddFilesFilter);
  if (!paths.empty()) {
    // The model gets the present selection before it adds the files, and ShowFiles then selects
    // the row the model names.
    m_model.m_nSelectedFile = m_files->currentRow();
    m_model.AddFiles(paths, paths.front());
  }
  ShowFiles();
}

void CBatchEditDlg::OnFileListEdit(void (CBatchEdit::*edit)()) {
  // The edit methods take no arguments and work on m_nSelectedFile, so the current row has to be
  // stored before the call. The list is rebuilt afterwards from whatever order and selection the
  // model has.
  m_model.m_nSelectedFile = m_files->currentRow();
  (m_model.*edit)();
  ShowFiles();
}

// Only the fields of the chosen mode can be edited: mode 1 or 2 opens one, mode 3 opens From and
// To, and mode 0 none. It reads the model, so the radio buttons must have been exchanged first.
void CBatchEditDlg::EnableRangeEdits() {
  const int mode = m_model.m_nRangeMode;
  EnableDlgItem(IDC_LAST_SECONDS, mode == 1);
  EnableDlgItem(IDC_FIRST_SECONDS, mode == 2);
  EnableDlgItem(IDC_RANGE_FROM, mode == 3);
  EnableDlgItem(IDC_RANGE_TO, mode == 3);
}

void CBatchEditDlg::OnRangeMode() {
  UpdateData(true);
  EnableRangeEdits();
}

void CBatchEditDlg::OnUseDestDir() {
  UpdateData(true);
  EnableDlgItem(IDC_DEST_DIR, m_model.m_bUseDestDir != 0);
}

void CBatchEditDlg::OnBrowse() {
  ui::CDirDialog picker(m_model.m_strDestDir, kDestFilter, this);
  picker.setWindowTitle(QString::fromStdString(platform::LoadString(IDS_CHOOSE_DEST_DIR)));
  if (picker.DoModal() != platform::IDOK) return;
  m_model.m_strDestDir = picker.GetPath();
  // The model keeps the path as it was chosen and only the shown text is escaped, since a path
  // need not be valid UTF-8. OnClose turns the shown text back into a path.
  SetDlgItemText(IDC_DEST_DIR, platform::EscapeInvalidUtf8(m_model.m_strDestDir));
}

void CBatchEditDlg::OnAudition() {
  ITransport* transport = TransportInstance();
  // The button is a toggle: when the transport is playing or recording, a press only stops it,
  // whoever started it, and no file is opened.
  if (TransportBusy()) {
    SetDlgItemText(IDC_AUDITION, platform::LoadString(IDS_AUDITION));
    transport->StopPlayback();
    SetDlgItemText(IDC_PLAY_POSITION, "");
    return;
  }
  const int selected = m_files->currentRow();
  if (selected < 0 || selected >= static_cast<int>(m_model.m_FileList.size())) {
    platform::AfxMessageBox(IDS_BATCH_SELECT_AUDITION);
    return;
  }
  SetDlgItemText(IDC_AUDITION, platform::LoadString(IDS_BATCH_STOP));
  // The buffer belongs to the model and not to this method, because playback goes on after the
  // method returns.
  CWaveBuffer& wave = m_model.m_AuditionWave;
  const bool opened = wave.Open(m_model.m_FileList[static_cast<size_t>(selected)], true) == 0;
  wave.Close();
  // Tested in order, so nothing is played unless the file opened and a transport exists; PlayWave
  // answers 0 when it started. On failure the label goes back from Stop and no timer is started.
  // The window handle lets the transport report the end of playback to this dialog.
  if (!opened || !transport || transport->PlayWave(-1, &wave, 0, 0, GetSafeHwnd()) != 0) {
    SetDlgItemText(IDC_AUDITION, platform::LoadString(IDS_AUDITION));
    return;
  }
  // At 60 ms the position is refreshed about 16 times a second.
  SetTimer(kAuditionTimer, kAuditionMs);
}

void CBatchEditDlg::OnTimer(unsigned id) {
  if (id != kAuditionTimer) {
    ui::CFancyDialog::OnTimer(id);
    return;
  }
  // While the transport is busy each tick only updates the position. The first tick that finds it
  // idle stops the timer and restores the label, so the button recovers even if no stop message
  // came.
  if (TransportBusy()) {
    SetDlgItemText(IDC_PLAY_POSITION, TransportInstance()->FormatPlayPosition(false));
    return;
  }
  KillTimer(kAuditionTimer);
  SetDlgItemText(IDC_AUDITION, platform::LoadString(IDS_AUDITION));
}

void CBatchEditDlg::OnPlayStopped() {
  KillTimer(kAuditionTimer);
  SetDlgItemText(IDC_AUDITION, platform::LoadString(IDS_AUDITION));
  SetDlgItemText(IDC_PLAY_POSITION, "");
}

void CBatchEditDlg::OnSaveBatch() {
  if (!UpdateData(true)) return;
  // The field exchange does not carry the operation row, so it is stored separately before the
  // batch is written.
  m_model.m_nSelectedRow = m_operations->currentRow();
  platform::FileDialogRequest request;
  request.save = true;
  request.defaultExtension = "fbt";
  request.initialName = "untitled.fbt";
  request.filter = "Filter Batch (*.fbt)|*.fbt||";
  request.flags = platform::OFN_ENABLESIZING | platform::OFN_PATHMUSTEXIST | platform::OFN_OVERWRITEPROMPT;
  const std::optional<std::string> path = platform::RequestFileName(request);
  if (!path || path->empty()) return;
  m_model.SaveBatchFile(*path);
}

void CBatchEditDlg::OnLoadBatch() {
  platform::FileDialogRequest request;
  request.save = false;
  request.defaultExtension = "fbt";
  request.initialName = "untitled.wls";
  request.filter = "Filter Batch (*.fbt)|*.fbt|Wave Playlist (*.wls)|*.wls|All files (*.*)|*.*||";
  request.flags = platform::OFN_ENABLESIZING | platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST;
  const std::optional<std::string> path = platform::RequestFileName(request);
  if (!path || path->empty()) return;
  // What the controls hold now is what a refused file leaves.
  UpdateData(true);
  m_model.m_nSelectedRow = m_operations->currentRow();
  // The controls are redrawn only after a successful load; a refused file leaves them untouched.
  if (m_model.LoadBatchFile(*path)) ShowModel();
}

int CBatchEditDlg::LoadPlaylist(const std::string& name) {
  // Here 0 means success, the reverse of LoadBatchFile, which answers true. On failure the
  // controls are not redrawn.
  if (m_model.LoadPlaylist(name) != 0) return 1;
  ShowModel();
  return 0;
}

void CBatchEditDlg::OnRunBatch() {
  // A field that fails its range check stops the run before the model sees any request.
  if (!UpdateData(true)) return;
  m_model.m_nSelectedRow = m_operations->currentRow();
  m_model.OnRunBatch();
  // The list is drawn again from the model, so it matches the files and selection the run left
  // behind.
  ShowFiles();
}

// Cancelling takes the same way out as closing, so playback is stopped and the settings are saved
// in both cases.
void CBatchEditDlg::OnCancel() { OnClose(); }

void CBatchEditDlg::OnClose() {
  // A second call after the window has gone must do nothing, as the controls read below no longer
  // exist.
  if (!IsWindowAlive()) return;
  KillTimer(kAuditionTimer);
  if (TransportBusy()) TransportInstance()->StopPlayback();
  // These four are read one by one instead of through UpdateData, so a bad number in a seconds
  // field cannot hold up closing. They have to be read and saved before DestroyWindow.
  m_model.m_bUseDestDir = IsDlgButtonChecked(IDC_USE_DEST);
  m_model.m_strDestDir = platform::PathFromShownText(GetDlgItemText(IDC_DEST_DIR));
  m_model.m_bCloseAfterFiltering = IsDlgButtonChecked(IDC_CLOSE_AFTER);
  m_model.m_bOverwrite = IsDlgButtonChecked(IDC_OVERWRITE);
  m_model.SaveSettings();
  DestroyWindow();
}

// The dialog is made with new and frees itself. The deletion waits for the event loop, because
// methods of this object are still running when its window goes.
void CBatchEditDlg::PostNcDestroy() { deleteLater(); }

// ---------------------------------------------------------------- the batch run's host

namespace {
// A window's Run may refuse before it reaches the driver (a run already under way, a field that
// does not read, nothing to run over); it has said why itself, or had nothing to say. Only a run
// the driver completed counts: whatever else Run did leaves the file not done.
int RunThroughDriver(const std::function<void()>& run) {
  // Preset to refused, since the driver keeps its result between runs. If the file before ended
  // with kDriverDone and this Run returns early, the old value would otherwise be read below and
  // count the file as done. The result is read as soon as run() returns, so the run must finish
  // inside that call.
  ProcessingDriver().m_nLastResult = kDriverStartRefused;
  run();
  return ProcessingDriver().m_nLastResult == kDriverDone ? 1 : 0;
}
}  // namespace

int CDialogBatchHost::SelectPresetByName(CFilterDialogLink* dialog, const std::string& name) {
  // The cast gives null for a link that is not a CFilterDialog, and for a null link; both go to
  // the base class's handling.
  if (auto* filterDialog = dynamic_cast<CFilterDialog*>(dialog)) return filterDialog->SelectPresetByName(name);
  return IBatchHost::SelectPresetByName(dialog, name);
}

int CDialogBatchHost::RunDialogFilter(CFilterDialogLink* dialog) {
  auto* filterDialog = dynamic_cast<CFilterDialog*>(dialog);
  if (!filterDialog) return IBatchHost::RunDialogFilter(dialog);
  // The lambda is called before RunThroughDriver returns, so holding the bare pointer is enough.
  // The answer is 1 only for a run the driver completed.
  return RunThroughDriver([filterDialog] { filterDialog->RunFilter(); });
}

void CDialogBatchHost::OpenMultiFilter() { CFilterGraph::Open(); }

bool CDialogBatchHost::IsMultiFilterOpen() { return CFilterGraph::Instance() != nullptr; }

int CDialogBatchHost::MultiFilterSelectPreset(const std::string& name) {
  CFilterGraph* graph = CFilterGraph::Instance();
  // With no Multi-Filter window open the answer is 0, so a caller opens it first.
  return graph ? graph->SelectPresetByName(name) : 0;
}

int CDialogBatchHost::MultiFilterRun() {
  CFilterGraph* graph = CFilterGraph::Instance();
  // A window that is not there counts as a file not done, and the driver's last result is left
  // alone.
  if (!graph) return 0;
  return RunThroughDriver([graph] { graph->RunFilter(); });
}

void CDialogBatchHost::RunNormalizeDialog() { docgui::RunNormalizeDialog(); }

IDriverDocument* CDialogBatchHost::OpenDocument(const std::string& path) {
  IDriverShell& shell = DriverShell();
  if (!shell.OpenDocumentFile(path)) return nullptr;
  // The shell reports only whether the file opened, so the document is taken from the active wave
  // view. This relies on the opened file's view being the active one; without a view the result is
  // null.
  IDriverView* view = shell.GetActiveWaveView();
  return view ? view->GetDocument() : nullptr;
}

CDialogBatchHost& DialogBatchHost() {
  // One host for the whole process, created on first use and kept until exit, so a reference to it
  // stays valid during every run.
  static CDialogBatchHost host;
  return host;
}
