/*
 * Gathers files, folders and, if chosen, a session already on the disc into a layout, shows it as
 * a tree and burns it to the selected drive. The drive scan posts its list to the window, which
 * then reads the disc and may import a session; later add and remove commands change the layout
 * and rebuild the tree widget, whose items merely point into it. The burn runs on a thread that
 * reads the same layout and posts status, progress and its end to OnMessage, so the layout must
 * outlive that thread. g_Abort carries cancel requests and is cleared before adding and before
 * burning.
 */
#include "cd/gui/DataBurner.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>

#include "cd/gui/BurnProgress.h"
#include "cd/gui/CdArt.h"
#include "cd/gui/CdIds.h"
#include "cd/gui/CdWindows.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/DirDialog.h"
#include "ui/LibraryAccess.h"
#include "ui/PathFileDialog.h"
#include "ui/QtPlatform.h"
#include "ui/WindowHolder.h"

namespace cdgui {

namespace {

ui::WindowHolder<CDataBurner> g_pDataBurner;
constexpr unsigned IDT_CANCEL_WATCH = 95;
// Item data under this role holds the address of the item's layout node as an integer; the root
// item holds 0.
constexpr int kNodeRole = Qt::UserRole + 1;

// Formats into a fixed buffer, so a result longer than 511 characters is cut there. Some formats
// come from the string table at run time, where the compiler can't match them to the values: pass
// plain C values such as an int or a c_str(), never a std::string.
std::string BurnerText(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// A wait cursor for the scope of a step.
struct WaitCursor {
  // Qt stacks override cursors, so nested scopes are fine as long as each set has its restore;
  // tying the two to a scope also covers early returns, such as the no-disc exit of
  // RefreshDiscInfo.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---------------------------------------------------------------- CNewTreeCtrl

CNewTreeCtrl::CNewTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
}

// Returns the topmost selected item, or null when nothing is selected. The iterator takes a
// non-const tree, hence the cast; nothing is changed through it.
QTreeWidgetItem* CNewTreeCtrl::GetFirstSelected() const {
  // Depth first, as the items are shown.
  for (QTreeWidgetItemIterator it(const_cast<CNewTreeCtrl*>(this)); *it; ++it)
    if ((*it)->isSelected()) return *it;
  return nullptr;
}

// Keeps a Ctrl-click selection within one folder: the clicked item is toggled if it shares its
// parent with the first selected item, otherwise it becomes the whole selection. With nothing
// selected yet, the second path selects it too. Clicks without Ctrl, Shift-clicks included, go to
// the base class, so a range can still span folders and OnRemove has to cope with a folder
// selected along with its contents.
void CNewTreeCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (item && (event->modifiers() & Qt::ControlModifier)) {
    QTreeWidgetItem* first = GetFirstSelected();
    if (first && first->parent() == item->parent()) {
      item->setSelected(!item->isSelected());
      return;
    }
    // Another parent: a new selection, as a plain click makes one.
    clearSelection();
    // In this selection mode, making an item current also selects it.
    setCurrentItem(item);
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------- CNewFolderDlg

CNewFolderDlg::CNewFolderDlg(QWidget* parent) : ui::CDialog(IDD_NEW_FOLDER, parent) {
  setWindowTitle("New Folder Name");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Folder Name:"));
  QLineEdit* edit = AddEdit(IDC_NEWFOLDER_NAME);
  edit->setMinimumWidth(260);
  layout->addWidget(edit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
}

void CNewFolderDlg::DoDataExchange(ui::CDataExchange* pDX) { ui::DDX_Text(pDX, IDC_NEWFOLDER_NAME, m_strName); }

// ---------------------------------------------------------------- CDataBurnOptions

CDataBurnOptions::CDataBurnOptions(QWidget* parent) : ui::CDialog(IDD_DATA_BURN_OPTIONS, parent) {
  setWindowTitle("Data Burner Options");
  auto* layout = new QVBoxLayout(this);
  QGroupBox* fs = AddGroupBox(ui::IDC_STATIC, "File System");
  auto* fsLayout = new QVBoxLayout(fs);
  fsLayout->addWidget(AddRadioButton(IDC_OPT_ISO9660, "ISO9660", true));
  fsLayout->addWidget(AddRadioButton(IDC_OPT_JOLIET, "Joliet File System (Long file names)"));
  layout->addWidget(fs);
  QGroupBox* mode = AddGroupBox(ui::IDC_STATIC, "Writing Mode");
  auto* modeLayout = new QVBoxLayout(mode);
  modeLayout->addWidget(AddRadioButton(IDC_OPT_TAO, "Track At Once", true));
  modeLayout->addWidget(AddRadioButton(IDC_OPT_DAO, "Disc at Once"));
  modeLayout->addWidget(AddCheckBox(IDC_OPT_KEEPOPEN, "Keep Session Open"));
  layout->addWidget(mode);
  layout->addWidget(AddCheckBox(IDC_OPT_SORT, "Sort Disc Layout"));
  layout->addWidget(AddCheckBox(IDC_OPT_OPC, "Enable Optimum Power Calibration"));
  layout->addWidget(AddCheckBox(IDC_OPT_EXCLUSIVE, platform::LoadString(IDS_DATA_BURN_EXCLUSIVE)));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
  // Both buttons of the pair need the handler, since either one can change whether Track At Once
  // is checked.
  for (unsigned id : {IDC_OPT_TAO, IDC_OPT_DAO}) OnCommandId(id, [this] { EnableKeepOpen(); });
}

// EnableKeepOpen reads the state of the Track At Once button, so it runs after the base class has
// initialised the dialog.
bool CDataBurnOptions::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  EnableKeepOpen();
  return true;
}

// Each radio pair is exchanged through its first button as an index: 0 for ISO9660 or Track At
// Once, 1 for Joliet or Disc at Once. OnOptions translates these indexes to and from the stored
// settings.
void CDataBurnOptions::DoDataExchange(ui::CDataExchange* pDX) {
  ui::DDX_Radio(pDX, IDC_OPT_ISO9660, m_nFileSystem);
  ui::DDX_Radio(pDX, IDC_OPT_TAO, m_nWriteMode);
  ui::DDX_Check(pDX, IDC_OPT_KEEPOPEN, m_bKeepOpen);
  ui::DDX_Check(pDX, IDC_OPT_SORT, m_bSort);
  ui::DDX_Check(pDX, IDC_OPT_OPC, m_bOPC);
  ui::DDX_Check(pDX, IDC_OPT_EXCLUSIVE, m_bExclusive);
}

// Keeping the session open is offered with Track At Once alone. Greying the box does not clear its
// check mark.
void CDataBurnOptions::EnableKeepOpen() { EnableDlgItem(IDC_OPT_KEEPOPEN, IsDlgButtonChecked(IDC_OPT_TAO)); }

// ---------------------------------------------------------------- CImportSessionDlg

CImportSessionDlg::CImportSessionDlg(const cd::CDDVDINFO& drive, cd::IBurnerDevice& device, QWidget* parent)
    : ui::CDialog(IDD_IMPORT_SESSION, parent), m_drive(drive), m_device(device) {
  setWindowTitle("Import Session");
  auto* layout = new QVBoxLayout(this);
  m_list = new QTreeWidget(this);
  RegisterControl(IDC_IMPORT_LIST, m_list);
  m_list->setRootIsDecorated(false);
  m_list->setColumnCount(4);
  m_list->setHeaderLabels({"", QString::fromStdString(platform::LoadString(IDS_IMPORT_TRACK_NUMBER)),
                           QString::fromStdString(platform::LoadString(IDS_IMPORT_TRACK_TYPE)),
                           QString::fromStdString(platform::LoadString(IDS_CLICK_SIZE_LABEL))});
  const int widths[] = {130, 60, 100, 100};
  for (int c = 0; c < 4; ++c) m_list->setColumnWidth(c, widths[c]);
  m_list->setMinimumSize(410, 180);
  layout->addWidget(m_list);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddButton(platform::IDOK, "OK"));
  buttons->addWidget(AddButton(platform::IDCANCEL, "Cancel"));
  layout->addLayout(buttons);
  // The row's position in the list is passed on as the index into m_sessions, so the list must
  // keep the order of Rows() and must not be sorted. An empty selection is ignored, which leaves
  // the last chosen session in force.
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty()) m_sessions.Select(m_list->indexOfTopLevelItem(selected.front()));
  });
}

bool CImportSessionDlg::OnInitDialog() {
  ui::CDialog::OnInitDialog();
  // Filled before the rows are made, since Rows() is what the list shows.
  m_sessions.Fill(m_drive, m_device);
  for (const cd::SessionRow& row : m_sessions.Rows()) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::fromStdString(row.name));
    item->setText(1, QString::fromStdString(row.number));
    item->setText(2, QString::fromStdString(row.type));
    item->setText(3, QString::fromStdString(row.sizeText));
  }
  // Preselects the last session. Selecting the item fires the handler set in the constructor,
  // which records the row in m_sessions, so pressing OK at once returns that session. With no
  // sessions the index is -1, topLevelItem gives null and nothing is selected.
  if (QTreeWidgetItem* last = m_list->topLevelItem(m_list->topLevelItemCount() - 1)) {
    last->setSelected(true);
    m_list->scrollToItem(last);
  }
  return true;
}

// Nothing is collected here: the selection handler has already stored the choice, and the caller
// reads it through Sessions().
void CImportSessionDlg::OnOK() { ui::CDialog::OnOK(); }

// ---------------------------------------------------------------- CDataBurner

CDataBurner* CDataBurner::Instance() { return g_pDataBurner.Get(); }

// Returns a reference to one shared function object that a caller can assign. While it is empty,
// OnAddFiles opens its own dialog; once set, it is called with the last browsed folder and its
// result is used instead. The folder and session pickers below work the same way.
CDataBurner::FilesPicker& CDataBurner::AddFilesPicker() {
  static FilesPicker picker;
  return picker;
}
CDataBurner::FolderPicker& CDataBurner::AddFolderPicker() {
  static FolderPicker picker;
  return picker;
}
CDataBurner::SessionPicker& CDataBurner::ImportSessionPicker() {
  static SessionPicker picker;
  return picker;
}

CDataBurner::CDataBurner(QWidget* parent, ICdWindowServices* services)
    : ui::CFancyDialog(IDD_DATA_BURNER), m_services(services) {
  // The Window flag keeps this a top-level window although it has a parent; without it, Qt would
  // embed it in the parent as a child widget.
  if (parent) setParent(parent, windowFlags() | Qt::Window);
  setWindowTitle("Data Disc Burner");
  setWindowIcon(QIcon(DiscArt(32)));
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(AddStatic(ui::IDC_STATIC, "Disc Burners:"));
  QComboBox* burners = AddComboBox(IDC_BURN_RECORDERS);
  burners->setMinimumWidth(260);
  top->addWidget(burners, 1);
  top->addWidget(AddButton(IDC_DATA_EJECT, "Eject"));
  top->addWidget(AddButton(IDC_DATA_OPTIONS, "Options"));
  layout->addLayout(top);
  QLabel* disc = AddStatic(IDC_DATA_DISCINFO, "");
  layout->addWidget(disc);

  auto* middle = new QHBoxLayout;
  m_tree = new CNewTreeCtrl(this);
  RegisterControl(IDC_DATA_TREE, m_tree);
  m_tree->setMinimumSize(440, 260);
  // Drag and drop events of a scrolling view arrive at its viewport, not at the tree itself, so
  // the filter is installed there.
  m_tree->viewport()->installEventFilter(this);
  middle->addWidget(m_tree, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(AddButton(IDC_DATA_ADDFILES, "Add Files"));
  side->addWidget(AddButton(IDC_DATA_ADDFOLDER, "Add Folder"));
  side->addWidget(AddButton(IDC_DATA_NEWFOLDER, "New Folder"));
  side->addWidget(AddButton(IDC_DATA_REMOVE, "Remove"));
  side->addWidget(AddButton(IDC_DATA_REMOVEALL, "Remove All"));
  side->addStretch(1);
  auto* art = new QLabel(this);
  art->setPixmap(DiscArt(48));
  art->setAlignment(Qt::AlignCenter);
  side->addWidget(art);
  middle->addLayout(side);
  layout->addLayout(middle, 1);

  auto* grid = new QGridLayout;
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Disc Label:"), 0, 0);
  QLineEdit* label = AddEdit(IDC_DATA_LABEL);
  label->setMaxLength(32);
  grid->addWidget(label, 0, 1);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Files:"), 0, 2);
  grid->addWidget(AddStatic(IDC_DATA_FILES, "0"), 0, 3);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Folders:"), 0, 4);
  grid->addWidget(AddStatic(IDC_DATA_FOLDERS, "0"), 0, 5);
  grid->addWidget(AddStatic(ui::IDC_STATIC, "Size:"), 0, 6);
  grid->addWidget(AddStatic(IDC_DATA_SIZE, "0.00 MB"), 0, 7);
  QProgressBar* space = AddProgress(IDC_DATA_SPACEBAR);
  // A starting range in megabytes; RefreshDiscInfo replaces it with the capacity of the disc it
  // finds.
  space->setRange(0, 700);
  space->setValue(0);
  grid->addWidget(space, 1, 0, 1, 8);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(AddButton(platform::IDOK, "Burn Disc"));
  bottom->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(bottom);

  // The activated signal comes from a choice by the user and not from setCurrentIndex, so filling
  // the list in OnDriveListReady neither saves a selection nor refreshes the disc through this
  // handler.
  connect(burners, &QComboBox::activated, this, [this](int index) {
    m_settings.lastBurnerSel = index;
    m_settings.SaveLastBurnerSel();
    RefreshDiscInfo();
  });
  OnCommandId(IDC_DATA_ADDFILES, [this] { OnAddFiles(); });
  OnCommandId(IDC_DATA_ADDFOLDER, [this] { OnAddFolder(); });
  OnCommandId(IDC_DATA_NEWFOLDER, [this] { OnNewFolder(); });
  OnCommandId(IDC_DATA_REMOVE, [this] { OnRemove(); });
  OnCommandId(IDC_DATA_REMOVEALL, [this] { OnRemoveAll(); });
  OnCommandId(IDC_DATA_OPTIONS, [this] { OnOptions(); });
  OnCommandId(IDC_DATA_EJECT, [this] { OnEject(); });
  OnCommandId(platform::IDOK, [this] { OnBurnDisc(); });
}

// Members are destroyed after this body, so joining here comes before the layout is freed.
// m_process is null if OnInitDialog never ran.
CDataBurner::~CDataBurner() {
  // The burn thread reads the layout: it has ended before the layout goes.
  if (m_process) m_process->Join();
}

// Sets up in dependency order: the settings come first because the layout and the scan use them,
// and the progress dialog exists before the layout is used because the tree callback dereferences
// it. The buttons that change the tree stay disabled until OnDriveListReady has received the
// scan's result and RefreshDiscInfo has read a disc drive.
bool CDataBurner::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  g_pDataBurner.Hold(this);
  m_settings = cd::DataBurnerSettings::Load();
  m_layout.SetJoliet(m_settings.joliet);
  m_layout.SetAbortFlag(&g_Abort);
  m_layout.SetTreeCallback([this](int reason, const std::string& name) {
    if (reason == cd::kTreeAdding) {
      // The name being added shows a few times a second, and Cancel stays live meanwhile.
      static auto last = std::chrono::steady_clock::time_point{};
      // At most one name per 100 ms gets through: with names arriving every 10 ms, about nine in
      // ten return here. The message pump below is the costly part, and it also lets a press on
      // Cancel be handled while the adding loop holds the GUI thread.
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::milliseconds(100)) return;
      last = now;
      m_progress->SetText(name);
      platform::PumpMessages();
    } else if (reason == cd::kTreeRefused) {
      platform::AfxMessageBox(BurnerText(platform::LoadString(IDS_LAYOUT_CANNOT_ADD).c_str(), name.c_str()),
                              platform::MB_ICONEXCLAMATION);
    }
  });
  m_process = std::make_unique<cd::CBurningProcessFromTree>(GetSafeHwnd());
  m_progress = std::make_unique<CBurnProgress>(this);
  // No disc has been read yet, so the layout starts with no space in use.
  m_layout.CreateLayout(0);
  RebuildTree();
  UpdateTotals(true);
  EnableButtons(false);
  m_scanner.SetStop(false);
  m_scanner.StartDriveScan(m_settings.interfaceKind, &cd::DriveScanner::PostDriveList, GetSafeHwnd());
  return true;
}

// Returns the index of the chosen drive, or -1 when there is none. The combo box is filled in the
// order of m_drives, so one index serves for both and for the scanner; the range check covers an
// empty combo box, whose current index is -1.
int CDataBurner::SelectedDrive() const {
  const int index = GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS)->currentIndex();
  return index >= 0 && index < static_cast<int>(m_drives.size()) ? index : -1;
}

// The argument governs the buttons that edit the tree and the burn button; a running job overrides
// it and disables everything here. Options, the drive list, Close and Eject ignore the argument,
// so with EnableButtons(false) and no job running the window can still be closed.
void CDataBurner::EnableButtons(bool enable) {
  const bool running = IsBusy();
  for (unsigned id : {IDC_DATA_ADDFILES, IDC_DATA_ADDFOLDER, IDC_DATA_NEWFOLDER, IDC_DATA_REMOVE, IDC_DATA_REMOVEALL})
    EnableDlgItem(id, enable && !running);
  // A burn in progress keeps the window: no second burn, no close, no other drive.
  EnableDlgItem(platform::IDOK, enable && !running && SelectedDrive() >= 0);
  EnableDlgItem(platform::IDCANCEL, !running);
  for (unsigned id : {IDC_DATA_OPTIONS, IDC_BURN_RECORDERS}) EnableDlgItem(id, !running);
  EnableDlgItem(IDC_DATA_EJECT, !running && SelectedDrive() >= 0);
}

// ---------------------------------------------------------------- the tree

cd::DataDiscNode* CDataBurner::NodeOf(const QTreeWidgetItem* item) {
  // Gives null for a null item and also for the root item, whose stored value is 0. Callers use
  // that: OnRemove skips the root, and TargetFolder falls back to it.
  if (!item) return nullptr;
  return reinterpret_cast<cd::DataDiscNode*>(item->data(0, kNodeRole).value<quintptr>());
}

// Throws away all items and builds them anew from the layout. Items hold raw node addresses, so
// this must follow any change that frees nodes before an item is used again. The root becomes
// current unless the node to select is found, so after a rebuild without one the next addition
// goes to the root.
void CDataBurner::RebuildTree(const cd::DataDiscNode* expand, const cd::DataDiscNode* select) {
  m_tree->setUpdatesEnabled(false);
  m_tree->clear();
  static const QFileIconProvider icons;
  // The disc's root folder, named as a root is named here.
  auto* root = new QTreeWidgetItem(m_tree, QStringList("/"));
  // The root folder is not a child of any node, so it gets its item here, and InsertChildren fills
  // in what lies below it.
  root->setIcon(0, icons.icon(QFileIconProvider::Drive));
  root->setData(0, kNodeRole, quintptr(0));
  InsertChildren(root, m_layout.Root(), expand, select);
  root->setExpanded(true);
  m_tree->setCurrentItem(root);
  if (select) {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
      if (NodeOf(*it) == select) {
        m_tree->setCurrentItem(*it);
        break;
      }
  }
  m_tree->setUpdatesEnabled(true);
}

// Adds an item for each child and recurses into folders, depth first. The recursion ends at
// folders without children; files are never descended into.
void CDataBurner::InsertChildren(QTreeWidgetItem* item, const cd::DataDiscNode& node, const cd::DataDiscNode* expand,
                                 const cd::DataDiscNode* select) {
  static const QFileIconProvider icons;
  static const QIcon folderIcon = icons.icon(QFileIconProvider::Folder);
  static const QIcon fileIcon = icons.icon(QFileIconProvider::File);
  for (const auto& child : node.children) {
    auto* childItem = new QTreeWidgetItem(item, QStringList(ui::ShownPath(child->name)));
    childItem->setData(0, kNodeRole, reinterpret_cast<quintptr>(child.get()));
    childItem->setIcon(0, child->folder ? folderIcon : fileIcon);
    if (child->folder) InsertChildren(childItem, *child, expand, select);
  }
  // The folder things were added to, and the path to the new item, stay open.
  const cd::DataDiscNode* n = select;
  // A folder is opened if it is the one added to or an ancestor of the new item. For a selected
  // b.txt in folder A under the root, the walk finds A as the parent at once when the node is A,
  // and finds the root one step later when the node is the root.
  bool open = &node == expand;
  while (n && !open) {
    open = n->parent == &node;
    n = n->parent;
  }
  if (open) {
    // The ancestors are opened as well, since an expanded folder inside a collapsed one would stay
    // out of sight.
    for (QTreeWidgetItem* p = item; p; p = p->parent()) p->setExpanded(true);
  }
}

// Derives the destination of an addition from the current item, falling back to the root when no
// folder results. Call it before RebuildTree, which changes the current item.
cd::DataDiscNode& CDataBurner::TargetFolder() {
  cd::DataDiscNode* target = cd::GetTargetFolder(NodeOf(m_tree->currentItem()), &m_layout.Root());
  return target ? *target : m_layout.Root();
}

// Callers pass true after the layout was created, imported or had nodes removed, and false after
// additions or when just the display has to follow.
void CDataBurner::UpdateTotals(bool recount) {
  m_layout.UpdateTotals(recount);
  SetDlgItemText(IDC_DATA_FILES, std::to_string(m_layout.Files()));
  SetDlgItemText(IDC_DATA_FOLDERS, std::to_string(m_layout.Folders()));
  SetDlgItemText(IDC_DATA_SIZE, m_layout.SizeText());
  QProgressBar* bar = GetDlgItemAs<QProgressBar>(IDC_DATA_SPACEBAR);
  // Shifting by 20 turns bytes into whole megabytes. The value is capped because QProgressBar
  // ignores one outside its range: a 900 MB layout on a bar of 700 shows as full instead of
  // leaving the old value.
  bar->setValue(static_cast<int>(std::min<int64_t>(m_layout.LayoutBytes() >> 20, bar->maximum())));
}

void CDataBurner::AddFileToTree(const std::string& path) {
  if (IsBusy()) return;
  AddPathToTree(path);
}

bool CDataBurner::TakesDropAt(const QPoint& globalPoint) const {
  return isVisible() && frameGeometry().contains(globalPoint);
}

void CDataBurner::AddPathToTree(const std::string& path) {
  cd::DataDiscNode& target = TargetFolder();
  // A path ending in a slash has an empty filename: "/music/" gives "" while "/music" gives
  // "music". That is why OnAddFolder strips trailing slashes before it comes here.
  const std::string name = std::filesystem::path(path).filename().string();
  if (cd::NameExists(target, name)) {
    platform::MessageBox(platform::LoadString(IDS_LAYOUT_FOLDER_EXISTS), "Data Burner", platform::MB_ICONEXCLAMATION);
    return;
  }
  EnableButtons(false);
  // The tree callback pumps messages while the path is being added, so a click on Close can arrive
  // in the middle. OnCancel refuses while this flag is set; otherwise the window would go away
  // under the running call.
  m_bTreeBusy = true;
  // Clears a cancel left over from an earlier job, which would otherwise stop this one at its
  // start.
  g_Abort = 0;
  WaitCursor wait;
  m_progress->Open(100, platform::LoadString(IDS_LAYOUT_ADDING), true);
  cd::DataDiscNode* added = nullptr;
  const cd::DataDiscLayout::AddResult result = m_layout.AddPath(target, path, &added);
  m_progress->Close();
  m_bTreeBusy = false;
  // Sorting reorders the children of the target alone. The pointers to the target and the new node
  // are used again right after it, so it must not move the nodes themselves.
  if (result == cd::DataDiscLayout::AddResult::Added && m_settings.sortTree) m_layout.Sort(target);
  RebuildTree(&target, result == cd::DataDiscLayout::AddResult::Added ? added : nullptr);
  EnableButtons(true);
  UpdateTotals(false);
}

void CDataBurner::OnAddFiles() {
  if (IsBusy()) return;
  std::vector<std::string> files;
  if (AddFilesPicker()) {
    files = AddFilesPicker()(m_settings.lastBrowseFolder);
  } else {
    // The program's own dialog: it lists and returns names that are not UTF-8 as their bytes.
    ui::CPathFileDialog dialog(this, "Add Files");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter("All Files (*)");
    if (!m_settings.lastBrowseFolder.empty()) dialog.SetFolder(m_settings.lastBrowseFolder);
    if (dialog.exec() == QDialog::Accepted) files = dialog.ChosenPaths();
  }
  if (files.empty()) return;
  // Remembers the folder of the first file: "/a/b/c.txt" stores "/a/b", where the next dialog
  // opens.
  m_settings.lastBrowseFolder = std::filesystem::path(files.front()).parent_path().string();
  m_settings.SaveLastBrowseFolder();
  // One target is fixed for the whole batch, before the tree is rebuilt, so all chosen files land
  // in the same folder.
  cd::DataDiscNode& target = TargetFolder();
  WaitCursor wait;
  g_Abort = 0;
  m_progress->Open(100, platform::LoadString(IDS_LAYOUT_ADDING), true);
  m_bTreeBusy = true;
  EnableButtons(false);
  for (const std::string& file : files) {
    // A cancel takes effect between files; those already added stay in the layout and appear after
    // the rebuild.
    if (g_Abort) break;
    // A name already present in the target is reported and skipped, and the remaining files still
    // go in. This also catches two chosen files with the same name, since the first is in the
    // layout by the time the second is checked.
    if (cd::NameExists(target, std::filesystem::path(file).filename().string())) {
      platform::MessageBox(platform::LoadString(IDS_LAYOUT_FILE_EXISTS), "Warning", platform::MB_ICONEXCLAMATION);
      continue;
    }
    m_layout.AddPath(target, file);
    platform::PumpMessages();
  }
  m_bTreeBusy = false;
  EnableButtons(true);
  if (m_settings.sortTree) m_layout.Sort(target);
  m_progress->Close();
  RebuildTree(&target);
  UpdateTotals(false);
}

void CDataBurner::OnAddFolder() {
  if (IsBusy()) return;
  std::string folder;
  if (AddFolderPicker()) {
    folder = AddFolderPicker()(m_settings.lastBrowseFolder);
  } else {
    // The program's folder picker: a folder whose name is not UTF-8 is chosen as its bytes.
    ui::CDirDialog picker(m_settings.lastBrowseFolder, {}, this);
    picker.setWindowTitle("Add Folder");
    if (picker.DoModal() == platform::IDOK) folder = picker.GetPath();
  }
  if (folder.empty()) return;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  m_settings.lastBrowseFolder = folder;
  m_settings.SaveLastBrowseFolder();
  AddPathToTree(folder);
}

void CDataBurner::OnNewFolder() {
  if (IsBusy()) return;
  CNewFolderDlg dialog(this);
  if (dialog.DoModal() != platform::IDOK || dialog.m_strName.empty()) return;
  cd::DataDiscNode& target = TargetFolder();
  if (cd::NameExists(target, dialog.m_strName)) {
    platform::MessageBox(platform::LoadString(IDS_LAYOUT_FOLDER_EXISTS), "Data Burner", platform::MB_ICONEXCLAMATION);
    return;
  }
  cd::DataDiscNode* added = nullptr;
  // Any result other than Added ends the command here with the tree unchanged, so the new node
  // pointer is used only when it was set.
  if (m_layout.NewFolder(target, dialog.m_strName, &added) != cd::DataDiscLayout::AddResult::Added) return;
  if (m_settings.sortTree) m_layout.Sort(target);
  RebuildTree(&target, added);
  UpdateTotals(false);
}

void CDataBurner::OnRemove() {
  if (IsBusy()) return;
  std::vector<cd::DataDiscNode*> nodes;
  std::string firstText;
  // Visits the items from top to bottom, a folder before its contents. The removal loop below
  // relies on that order.
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
    if (!(*it)->isSelected()) continue;
    if (cd::DataDiscNode* node = NodeOf(*it)) {
      if (nodes.empty()) firstText = (*it)->text(0).toStdString();
      nodes.push_back(node);
    }
  }
  if (nodes.empty()) return;
  const std::string question =
      nodes.size() > 1 ? platform::LoadString(IDS_LAYOUT_REMOVE_SELECTED)
                       : BurnerText(platform::LoadString(IDS_LAYOUT_REMOVE_ONE).c_str(), firstText.c_str());
  if (platform::AfxMessageBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDNO) return;
  WaitCursor wait;
  // With folder A and its file b both selected, the list is A, b; walked backwards it removes b
  // first and then A. The other way round, b would be freed together with A and its pointer used
  // afterwards.
  EnableButtons(false);
  // Deepest first, so that no node is removed after its folder went.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) m_layout.Remove(**it);
  RebuildTree();
  EnableButtons(true);
  UpdateTotals(true);
}

void CDataBurner::OnRemoveAll() {
  if (IsBusy()) return;
  // Disabled before the question is asked and enabled again at the end whichever answer is given.
  EnableButtons(false);
  if (platform::AfxMessageBox(IDS_LAYOUT_REMOVE_ALL, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    m_progress->Open(100, platform::LoadString(IDS_LAYOUT_REMOVING), false);
    m_layout.RemoveAll();
    RebuildTree();
    UpdateTotals(true);
    m_progress->Close();
  }
  EnableButtons(true);
}

// ---------------------------------------------------------------- drives and layout

void CDataBurner::OnDriveListReady() {
  // Without a payload the list is treated as empty. The drives are copied because the window uses
  // them long after this message.
  const cd::DriveArray* drives = platform::CurrentPayloadAs<cd::DriveArray>();
  m_drives = drives ? *drives : cd::DriveArray{};
  QComboBox* combo = GetDlgItemAs<QComboBox>(IDC_BURN_RECORDERS);
  combo->clear();
  for (const cd::CDDVDINFO& drive : m_drives) combo->addItem(QString::fromStdString(drive.Vendor + " " + drive.Product));
  if (m_drives.empty()) {
    platform::AfxMessageBox(IDS_BURN_NO_RECORDERS);
    return;
  }
  // A remembered index may no longer fit: with 2 saved and two drives found, the valid indexes are
  // 0 and 1, so the first drive is taken.
  combo->setCurrentIndex(m_settings.lastBurnerSel >= 0 && m_settings.lastBurnerSel < combo->count() ? m_settings.lastBurnerSel : 0);
  RefreshDiscInfo();
}

// Opens the device when first needed and reuses it until it is reset. A failure is reported just
// as false, and the error details are dropped. The device is released before ejecting and burning,
// when the window closes, when no disc is found and after a failed import.
bool CDataBurner::OpenDevice() {
  if (m_hDevice) return true;
  cd::BurnError error;
  m_hDevice = cd::GetBurnerBackend().Open(m_drive.Locator(), false, nullptr, error);
  if (m_hDevice) m_hDevice->SetSpeeds(cd::kMaxSpeed, cd::kMaxSpeed);
  return m_hDevice != nullptr;
}

// Reads the chosen drive again and updates the disc text and the space bar. The first time a disc
// is seen it may also offer its sessions for import and rebuild the layout; later refreshes leave
// the layout as the user has arranged it. Without a selected drive nothing changes.
void CDataBurner::RefreshDiscInfo() {
  if (IsBusy()) return;
  const int selected = SelectedDrive();
  if (selected < 0) return;
  WaitCursor wait;
  m_scanner.RefreshDriveInfo(selected);
  m_drive = m_scanner.GetDrive(selected);
  EnableButtons(true);
  g_Abort = 0;
  QProgressBar* bar = GetDlgItemAs<QProgressBar>(IDC_DATA_SPACEBAR);
  if (m_drive.DiscType == cd::kDiscTypeNone) {
    SetDlgItemText(IDC_DATA_DISCINFO, platform::LoadString(IDS_BURN_DISC_NONE));
    bar->setValue(0);
    // The next disc counts as newly inserted, so its sessions are offered again.
    m_bFirstRefresh = true;
    m_hDevice.reset();
    if (m_bRebuildLayout) {
      CreateLayout();
      m_bRebuildLayout = false;
    }
    return;
  }
  if (m_drive.VolumeLabel.empty())
    SetDlgItemText(IDC_DATA_DISCINFO, BurnerText("%s, %s, %d MB avail", m_drive.DiscTypeText.c_str(),
                                                 m_drive.DiscUsageText.c_str(), static_cast<int>(m_drive.FreeBytes >> 20)));
  else
    SetDlgItemText(IDC_DATA_DISCINFO, m_drive.DiscTypeText + ", " + m_drive.DiscUsageText + ", " + m_drive.VolumeLabel);
  // Capacity is free plus used space in megabytes. The minimum of 1 matters because a QProgressBar
  // with the range 0 to 0 shows a busy animation instead of a level.
  bar->setRange(0, static_cast<int>(std::max<int64_t>(1, (m_drive.FreeBytes + m_drive.UsedBytes) >> 20)));
  if (m_bFirstRefresh) {
    // The device is opened only if the disc check gives 1, as both ways of choosing a session read
    // from it.
    if (cd::CheckDisc(m_drive) == 1 && OpenDevice()) {
      int chosen = -1;
      cd::CImportSession sessions;
      if (ImportSessionPicker()) {
        sessions.Fill(m_drive, *m_hDevice);
        chosen = ImportSessionPicker()(sessions);
        if (chosen >= 0) sessions.Select(chosen);
      } else {
        CImportSessionDlg dialog(m_drive, *m_hDevice, this);
        if (dialog.DoModal() == platform::IDOK) {
          // Copied because the dialog, and the session list inside it, ends with this block.
          sessions = dialog.Sessions();
          chosen = sessions.Selected();
        }
      }
      if (chosen >= 0) {
        const cd::SessionRow* row = sessions.Chosen();
        // Stored by value, since the row belongs to the local session list and CreateLayout needs
        // it after that is gone.
        m_pImportSession = row ? std::optional<cd::SessionRow>(*row) : std::nullopt;
        if (row) m_bRebuildLayout = true;
      }
    }
    if (m_bRebuildLayout) {
      CreateLayout();
      m_bRebuildLayout = false;
    } else {
      UpdateTotals(false);
    }
    m_bFirstRefresh = false;
  }
  UpdateTotals(false);
}

// Replaces the whole layout, either with the chosen session's contents or with an empty one. The
// import is tried when a session was chosen and the device opens; if either is missing or the
// import fails, the empty layout is made, so the tree always has a valid root to show.
void CDataBurner::CreateLayout() {
  EnableButtons(false);
  const bool importing = m_pImportSession.has_value() && OpenDevice();
  m_progress->Open(100, platform::LoadString(importing ? IDS_LAYOUT_IMPORTING : IDS_LAYOUT_CREATING), false);
  // Set first as the default; a successful import from a disc with a label overwrites it.
  SetDlgItemText(IDC_DATA_LABEL, "NEW");
  bool imported = false;
  if (importing) {
    imported = !m_layout.ImportSession(*m_hDevice, m_pImportSession->startBlock, m_drive.UsedBytes).Failed();
    if (imported && !m_drive.VolumeLabel.empty()) SetDlgItemText(IDC_DATA_LABEL, m_drive.VolumeLabel);
    if (imported && m_settings.sortTree) m_layout.Sort(m_layout.Root());
  }
  // A disc whose file system cannot be read leaves an empty layout and the device closed.
  if (!imported) {
    if (importing) m_hDevice.reset();
    // The used space of the disc is passed on, or 0 without a disc.
    m_layout.CreateLayout(m_drive.DiscType == cd::kDiscTypeNone ? 0 : m_drive.UsedBytes);
  }
  RebuildTree();
  UpdateTotals(true);
  m_progress->Close();
  EnableButtons(true);
}

void CDataBurner::OnOptions() {
  if (IsBusy()) return;
  CDataBurnOptions dialog(this);
  dialog.m_nFileSystem = m_settings.joliet ? 1 : 0;
  // The setting is 0 for Track At Once and 2 for Disc at Once, while the dialog works with 0 and
  // 1. A stored 2 therefore shows as 1 and is written back as 2.
  dialog.m_nWriteMode = m_settings.writeMode != 0 ? 1 : 0;
  dialog.m_bKeepOpen = m_settings.keepSessionOpen ? 1 : 0;
  dialog.m_bSort = m_settings.sortTree ? 1 : 0;
  dialog.m_bOPC = m_settings.sendOPC ? 1 : 0;
  dialog.m_bExclusive = m_settings.interfaceKind == 3 ? 1 : 0;
  if (dialog.DoModal() != platform::IDOK) return;
  m_settings.writeMode = dialog.m_nWriteMode != 0 ? 2 : 0;
  m_settings.keepSessionOpen = dialog.m_bKeepOpen != 0;
  m_settings.sortTree = dialog.m_bSort != 0;
  m_settings.sendOPC = dialog.m_bOPC != 0;
  m_settings.joliet = dialog.m_nFileSystem != 0;
  m_layout.SetJoliet(m_settings.joliet);
  // Exclusive access is stored as 3, anything else as 2. The message appears when the value
  // changes because the drive scan takes this setting when the window opens. A stored value other
  // than 2 or 3 becomes 2 on OK even with the box untouched, and then the message appears as well.
  const int kind = dialog.m_bExclusive ? 3 : 2;
  if (kind != m_settings.interfaceKind) platform::AfxMessageBox(IDS_DATA_BURN_INTERFACE_CHANGED);
  m_settings.interfaceKind = kind;
  m_settings.SaveOptions();
}

void CDataBurner::OnEject() {
  if (IsBusy()) return;
  const int selected = SelectedDrive();
  if (selected < 0) return;
  // Our own handle on the drive is closed before the tray is opened; the refresh afterwards shows
  // the new state.
  m_hDevice.reset();
  m_scanner.EjectDrive(selected);
  RefreshDiscInfo();
}

// ---------------------------------------------------------------- the burn

void CDataBurner::OnBurnDisc() {
  // A burn in progress: the button is greyed; Cancel in the progress dialog stops it.
  if (IsBusy()) return;
  const int selected = SelectedDrive();
  if (selected < 0) return;
  cd::DataBurnJob job;
  {
    // The disc may have been changed since the last refresh, so the drive is read again and the
    // check below works on its present state. The inner block ends the wait cursor before that
    // check.
    WaitCursor wait;
    m_scanner.RefreshDriveInfo(selected);
    m_drive = m_scanner.GetDrive(selected);
  }
  // A refusal returns before any state has been changed, so there is nothing to undo.
  if (!cd::CheckDataBurnStart(m_layout.LayoutBytes(), m_drive, m_settings.writeMode)) return;
  job.drive = m_drive;
  job.writeMode = m_settings.writeMode;
  job.keepSessionOpen = m_settings.keepSessionOpen;
  job.sendOPC = m_settings.sendOPC;
  job.identity.volumeLabel = GetDlgItemText(IDC_DATA_LABEL);
  job.identity.applicationText = cd::kImageApplicationText;
  // A cancel left from an earlier job would make the first timer tick cancel this burn.
  g_Abort = 0;
  m_bBusy = true;
  EnableButtons(false);
  // The burn opens the drive itself.
  m_hDevice.reset();
  m_progress->Open(100, "Burning data CD/DVD/Blu-Ray/HD-DVD", true);
  if (!m_process->Start(m_layout, std::move(job))) {
    m_bBusy = false;
    m_progress->Close();
  }
  m_bBusy = false;
  EnableButtons(true);
  // Every 200 ms OnTimer looks for a cancel request. If no thread is running, the first tick stops
  // the timer.
  SetTimer(IDT_CANCEL_WATCH, 200);
}

// Turns a press on Cancel during a burn into a request to the burn process, and ends its own timer
// once the thread has stopped or the request is being made.
void CDataBurner::OnTimer(unsigned id) {
  if (id != IDT_CANCEL_WATCH) {
    ui::CFancyDialog::OnTimer(id);
    return;
  }
  if (!m_process->IsRunning()) {
    KillTimer(IDT_CANCEL_WATCH);
    return;
  }
  // Cancel in the progress dialog: the drive is asked to stop and the thread ends by itself.
  if (g_Abort) {
    // Stopped before messages are pumped, so that another tick can't enter here and cancel twice.
    // The pump lets the new text appear before Cancel is called.
    KillTimer(IDT_CANCEL_WATCH);
    m_progress->Open(100, "Cancelling...", false);
    platform::PumpMessages();
    m_process->Cancel();
  }
}

// Runs on the GUI thread when the burn reports its end. The thread may still be finishing after
// posting that message, so it is joined before the result is shown and the buttons come back.
void CDataBurner::OnBurnFinished(platform::WPARAM wParam) {
  KillTimer(IDT_CANCEL_WATCH);
  m_process->Join();
  PlayBurnChime();
  m_progress->SetPos(100);
  if (wParam == 0) {
    // A cancelled burn also arrives with 0, so the abort flag and the process tell it apart from a
    // completed one.
    if (g_Abort || m_process->WasCancelled()) {
      platform::AfxMessageBox(IDS_DATA_BURN_CANCELLED);
    } else {
      platform::AfxMessageBox(IDS_DATA_BURN_SUCCESS);
      m_bImageBuilt = true;
    }
    m_progress->Close();
  } else {
    // The failure's text stays in the progress dialog, whose button now closes it.
    m_progress->SetCancelText("Close");
  }
  m_bBusy = false;
  EnableButtons(true);
}

// Receives what the scan and burn threads post, so the widgets are touched on the GUI thread.
// Messages it does not know go to the base class.
platform::LRESULT CDataBurner::OnMessage(uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (msg) {
    case cd::kMsgDriveListReady: OnDriveListReady(); return 0;
    case cd::kMsgBurnStatus: {
      const std::string* text = platform::CurrentPayloadAs<std::string>();
      if (text) m_progress->SetText(*text);
      // Status 2 ends the display: the bar is filled and the button offers Close, with the text
      // just set left standing.
      if (wParam == 2) {
        m_progress->SetCancelText("Close");
        m_progress->SetPos(100);
      }
      return 0;
    }
    case cd::kMsgDataBurnProgress:
      // wParam is unsigned, so a negative position arrives as a huge number; the signed cast
      // brings back, for example, -1, which leaves the bar where it is.
      if (static_cast<platform::LPARAM>(wParam) >= 0) m_progress->SetPos(static_cast<int>(wParam));
      return 0;
    case cd::kMsgBurnFinished: OnBurnFinished(wParam); return 0;
    default: return ui::CFancyDialog::OnMessage(msg, wParam, lParam);
  }
}

// Returning true keeps the tree's own drag and drop handling from seeing the event. Drags with
// neither library tracks nor URLs fall through to the base class.
bool CDataBurner::eventFilter(QObject* watched, QEvent* event) {
  // Library rows dropped on the tree: every selected row's file.
  if (m_tree && watched == m_tree->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // One cast serves both events, because QDragEnterEvent derives from QDragMoveEvent.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (ui::LibraryTrackSource(drag->source()) || drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths;
      if (const ui::ILibraryTrackSource* library = ui::LibraryTrackSource(drop->source())) {
        for (const ui::DroppedTrack& track : library->DraggedTracks())
          paths.push_back(track.folder + "/" + track.file);
      } else {
        // URLs that aren't local files are skipped. A name with the single byte E9 is "%E9" in the
        // encoded path and decodes to that byte again, where a conversion to text would have
        // replaced it.
        for (const QUrl& url : drop->mimeData()->urls())
          // The path's bytes: a name that is not UTF-8 arrives percent-encoded, and has no text.
          if (url.isLocalFile()) paths.push_back(platform::PercentDecode(url.path(QUrl::FullyEncoded).toStdString()));
      }
      drop->acceptProposedAction();
      // The item under the pointer becomes current, and TargetFolder starts from it. A drop on
      // empty space keeps the current item.
      if (QTreeWidgetItem* item = m_tree->itemAt(drop->position().toPoint())) m_tree->setCurrentItem(item);
      for (const std::string& path : paths) AddFileToTree(path);
      return true;
    }
  }
  return ui::CFancyDialog::eventFilter(watched, event);
}

// Closes the window by destroying it. The device is released and the progress dialog closed first,
// and the pump lets that take effect while this window still exists.
void CDataBurner::OnCancel() {
  // The burn thread reports to this window until it ends; an adding loop is still using it.
  if (IsBusy() || m_bTreeBusy) return;
  m_hDevice.reset();
  m_progress->Close();
  platform::PumpMessages();
  DestroyWindow();
}

void CDataBurner::OnDestroy() {
  KillTimer(IDT_CANCEL_WATCH);
  // The scan reports to this window, so it is told to stop and then ended before the base class
  // takes the window down.
  m_scanner.SetStop(true);
  m_scanner.StopDriveScan();
  ui::CFancyDialog::OnDestroy();
  // The library gets its access to the CD drives back when this window goes; the services pointer
  // may be null.
  if (m_services) m_services->EnableLibraryCdAccess(true);
}

// The window owns itself. deleteLater waits until control is back in the event loop, so the
// handlers still on the stack, such as OnCancel, can finish on a living object.
void CDataBurner::PostNcDestroy() { deleteLater(); }

}  // namespace cdgui
