/*
 * Shows an archive's presets and the installed ones in two trees and copies or deletes between
 * them. m_pFocusTree decides the source of button commands; drags name their source themselves,
 * and both ways end in CopyTreeItem, which hands single presets to RenameOrOverwritePreset. Disk
 * or archive is changed first and the tree items are then adjusted by hand, without a reload, so
 * both must be kept in step. Archive work goes through a CPresetArchive made from m_strArchivePath
 * for each operation, and m_bArchiveOpen tells whether that path may be used.
 */
#include "filters/framework/gui/ManagePresets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <system_error>

#include "filters/framework/SaveParms.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "ui/SmallControls.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMainSection = "VEXOR64";
constexpr const char* kLastArchiveEntry = "LastPresetArchPath";
constexpr const char* kArchiveFilter = "Preset Archive (*.zip)|*.zip||";
constexpr int kMaxArchivePathChars = 512;
constexpr int kRefusedNamesShown = 5;

// Pairs the begin and end calls on every way out of a scope, early returns included. Copying is
// disabled so that one begin cannot get two ends. Scopes nest: OnCopyAll holds one while
// RenameOrOverwritePreset opens another.
class WaitCursor {
 public:
  WaitCursor() { platform::BeginWaitCursor(); }
  ~WaitCursor() { platform::EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Our own 16 x 16 icons: a preset (a small page with two value lines) and a folder.
QIcon PresetIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // Without antialiasing the one-pixel lines stay sharp at this size.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(70, 90, 120));
  p.setBrush(QColor(250, 252, 255));
  p.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}));
  p.drawLine(10, 1, 10, 4);
  p.drawLine(10, 4, 13, 4);
  p.setPen(QColor(40, 110, 200));
  p.drawLine(5, 7, 11, 7);
  p.drawLine(5, 10, 9, 10);
  return QIcon(pixmap);
}

QIcon FolderIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(150, 110, 30));
  p.setBrush(QColor(240, 200, 90));
  p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
  p.setBrush(QColor(250, 220, 120));
  p.drawRect(1, 6, 13, 7);
  return QIcon(pixmap);
}

// Reads the kind that FindOrAddFolder and AddPresetItem store in the item; a null item or one
// without that data gives 0.
int KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toInt() : 0; }

QTreeWidgetItem* FindChild(QTreeWidgetItem* folder, const QString& name) {
  for (int i = 0; i < folder->childCount(); ++i)
    if (folder->child(i)->text(0) == name) return folder->child(i);
  return nullptr;
}

// A stored name as it may be shown: control characters become "?".
std::string Printable(const std::string& text) {
  // Bytes are taken as unsigned so that those from 0x80 up, such as parts of UTF-8 characters, are
  // not seen as negative and replaced.
  std::string out;
  for (unsigned char c : text) out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  return out;
}

// Keeps every name of a tree of presets whole at the font in use: its column is as wide as the longest
// entry (the indentation of its depth, its icon and its name), and the tree widens to show it, never
// below the given width nor past two fifths of its screen; a longer name scrolls sideways.
void FitTreeToNames(QTreeWidget* tree, int least) {
  int widest = 0;
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    // With an indentation of 20, a preset at depth 2 whose own hint is 150 needs 190. Children of
    // closed folders are walked as well.
    widest = std::max(widest, depth * tree->indentation() + tree->sizeHintForIndex(tree->indexFromItem(item)).width());
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  // A decorated root indents even the top-level items by one step for the expand arrows.
  const int first = tree->rootIsDecorated() ? 1 : 0;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), first);
  // The column keeps its full width even when the tree itself is capped below, which is what makes
  // sideways scrolling possible.
  tree->header()->setMinimumSectionSize(widest);
  const int bar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
  const int most = tree->screen()->availableGeometry().width() * 2 / 5;
  // On a 1920-pixel screen the cap is 768: a widest entry of 300 with a frame of 1 and a bar of 16
  // gives 318, while one of 900 gives 768. The outer max lets the given least width win over the
  // cap.
  tree->setMinimumWidth(std::max(least, std::min(most, widest + 2 * tree->frameWidth() + bar)));
}

}  // namespace

CManagePresets::CManagePresets() : ui::CFancyDialog(IDD_MANAGE_PRESETS) {
  setWindowTitle("Manage Presets");
  m_presetIcon = PresetIcon();
  m_folderIcon = FolderIcon();

  auto* layout = new QGridLayout(this);
  auto makeTree = [this](unsigned id) {
    auto* tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setIconSize(QSize(16, 16));
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setMinimumSize(220, 320);
    // Wide enough for its longest name at the font in use, as entries come and folders open.
    auto fit = [tree] { FitTreeToNames(tree, 220); };
    connect(tree->model(), &QAbstractItemModel::rowsInserted, tree, fit);
    connect(tree, &QTreeWidget::itemExpanded, tree, fit);
    RegisterControl(id, tree);
    // Both objects are watched because focus events reach the tree while mouse events reach its
    // viewport.
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    return tree;
  };
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Preset Archive"), 0, 0);
  layout->addWidget(AddStatic(ui::IDC_STATIC, "Installed Presets"), 0, 2);
  m_pArchive = makeTree(IDC_PRESETS_ARCHIVE_TREE);
  m_pInstalled = makeTree(IDC_PRESETS_INSTALLED_TREE);
  layout->addWidget(m_pArchive, 1, 0);
  layout->addWidget(m_pInstalled, 1, 2);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(AddButton(IDC_PRESETS_OPEN_ARCHIVE, "Open Archive"));
  buttons->addWidget(AddButton(IDC_PRESETS_CLOSE_ARCHIVE, "Close Archive"));
  buttons->addWidget(AddButton(IDC_PRESETS_NEW_ARCHIVE, "New Archive"));
  buttons->addSpacing(16);
  buttons->addWidget(AddButton(IDC_PRESETS_COPY, platform::LoadString(IDS_PRESETS_COPY_LEFT)));
  buttons->addWidget(AddButton(IDC_PRESETS_COPY_ALL, "Copy All"));
  buttons->addWidget(AddButton(IDC_PRESETS_DELETE, "Delete"));
  buttons->addStretch(1);
  layout->addLayout(buttons, 1, 1);

  QLabel* path = AddStatic(IDC_PRESETS_ARCHIVE_PATH, "");
  path->setMinimumWidth(200);
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(path, 2, 0, 1, 2);
  auto* close = new QHBoxLayout;
  close->addStretch(1);
  close->addWidget(AddButton(platform::IDCANCEL, "Close"));
  layout->addLayout(close, 2, 2);
  // Makes Close the default command rather than a button that changes presets.
  SetDefID(platform::IDCANCEL);

  OnCommandId(IDC_PRESETS_OPEN_ARCHIVE, [this] { OnOpenArchive(); });
  OnCommandId(IDC_PRESETS_CLOSE_ARCHIVE, [this] { OnCloseArchive(); });
  OnCommandId(IDC_PRESETS_NEW_ARCHIVE, [this] { ExportPresetArchive(); });
  OnCommandId(IDC_PRESETS_COPY, [this] { OnCopy(); });
  OnCommandId(IDC_PRESETS_COPY_ALL, [this] { OnCopyAll(); });
  OnCommandId(IDC_PRESETS_DELETE, [this] { DeleteSelected(); });
}

bool CManagePresets::OnInitDialog() {
  ui::CFancyDialog::OnInitDialog();
  UpdateButtons();
  const std::string documents = platform::DocumentsFolder().string();
  // Without a stored entry the path is the documents folder. It then fails the regular-file test
  // below, but still serves as the starting place of the file dialogs.
  m_strArchivePath = platform::GetProfileString(kMainSection, kLastArchiveEntry, documents);
  if (!DefaultColors)
    for (unsigned id : {IDC_PRESETS_OPEN_ARCHIVE, IDC_PRESETS_CLOSE_ARCHIVE, IDC_PRESETS_NEW_ARCHIVE,
                        IDC_PRESETS_COPY, IDC_PRESETS_COPY_ALL, IDC_PRESETS_DELETE})
      if (auto* b = GetDlgItemAs<QPushButton>(id)) b->setAutoFillBackground(false);
  m_pInstalled->clear();
  m_pArchive->clear();
  FillInstalledTree();
  std::error_code ec;
  // Opened quietly, so an archive that can no longer be read raises no message while the dialog
  // starts.
  if (!m_strArchivePath.empty() && fs::is_regular_file(m_strArchivePath, ec)) OpenArchive(m_strArchivePath, true);
  ShowArchivePath();
  UpdateButtons();
  m_pInstalled->setFocus(Qt::OtherFocusReason);
  // Called directly so that the source tree and button captions are set without relying on a focus
  // event; if that event came first, FocusTree returns at once.
  FocusTree(m_pInstalled);
  return true;
}

// Matches the exact text of top-level items. `created` lets a caller remove a folder it added when
// nothing was put into it.
QTreeWidgetItem* CManagePresets::FindOrAddFolder(QTreeWidget* tree, const QString& folder, bool* created) {
  if (created) *created = false;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == folder) return tree->topLevelItem(i);
  if (created) *created = true;
  auto* item = new QTreeWidgetItem(tree, QStringList{folder});
  item->setIcon(0, m_folderIcon);
  item->setData(0, Qt::UserRole, kFolderItem);
  return item;
}

// Does not look for an equal name, so a caller that may meet duplicates has to check with
// FindChild first.
QTreeWidgetItem* CManagePresets::AddPresetItem(QTreeWidgetItem* folder, const QString& name) {
  auto* item = new QTreeWidgetItem(folder, QStringList{name});
  item->setIcon(0, m_presetIcon);
  item->setData(0, Qt::UserRole, kPresetItem);
  return item;
}

// Gives null for a null or foreign tree; CopyTreeItem and Drop both reject a null target.
QTreeWidget* CManagePresets::OtherTree(QTreeWidget* tree) const {
  return tree == m_pInstalled ? m_pArchive : (tree == m_pArchive ? m_pInstalled : nullptr);
}

void CManagePresets::FillInstalledTree() {
  const fs::path root = GetPresetRoot();
  std::error_code ec;
  // Errors end the loop instead of throwing, so a preset root that cannot be read just leaves the
  // tree empty. Only folders directly below the root are read, and one without presets is listed
  // too.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    QTreeWidgetItem* folder = FindOrAddFolder(m_pInstalled, QString::fromStdString(it->path().filename().string()));
    std::vector<std::string> names;
    std::error_code inner;
    for (fs::directory_iterator file(it->path(), inner), fileEnd; !inner && file != fileEnd; file.increment(inner)) {
      if (!platform::ExtensionIs(file->path(), "pst") || file->is_directory(typeError)) continue;
      std::string name = file->path().filename().string();
      // Cuts at the last dot only: "Warm.v2.pst" becomes "Warm.v2".
      name = name.substr(0, name.rfind('.'));
      // Files whose names start with this prefix are kept out of the list, so they can be neither
      // copied nor deleted from here.
      if (name.rfind(kChainNodePresetPrefix, 0) == 0) continue;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) AddPresetItem(folder, QString::fromStdString(name));
  }
  m_pInstalled->sortItems(0, Qt::AscendingOrder);
}

// Shortens the shown text only; m_strArchivePath keeps its full length for file access.
void CManagePresets::ShowArchivePath() {
  SetDlgItemText(IDC_PRESETS_ARCHIVE_PATH, m_strArchivePath.substr(0, kMaxArchivePathChars));
}

void CManagePresets::ReportArchiveError(ArchiveResult result, const std::string& name) {
  // An id of 0 means the result has no message, and nothing is shown.
  const unsigned id = ArchiveMessageId(result);
  if (!id) return;
  // This message names two things, the preset and its backup: for "Warm" they are "Warm" and
  // "Warm.bak".
  if (result == ArchiveResult::RestoreFailed)
    platform::AfxMessageBox(platform::FormatString2(platform::LoadString(id), name, name + ".bak"));
  else
    platform::AfxMessageBox(id);
}

bool CManagePresets::OpenArchive(const std::string& path, bool quiet) {
  // Stored before the listing is tried, so a failed open still shows the path; m_bArchiveOpen is
  // then false and keeps the copy commands from using it.
  m_strArchivePath = path;
  m_pArchive->clear();
  PresetArchiveListing listing;
  const ArchiveResult result = CPresetArchive(path).List(listing);
  if (result != ArchiveResult::Ok) {
    m_bArchiveOpen = false;
    if (!quiet) ReportArchiveError(result);
    ShowArchivePath();
    return false;
  }
  for (const PresetArchiveEntry& entry : listing.presets) {
    QTreeWidgetItem* folder = FindOrAddFolder(m_pArchive, QString::fromStdString(entry.folder));
    AddPresetItem(folder, QString::fromStdString(entry.name));
  }
  m_pArchive->sortItems(0, Qt::AscendingOrder);
  m_bArchiveOpen = true;
  ShowArchivePath();
  // Remembered for the next start only once the archive has been listed without error.
  platform::WriteProfileString(kMainSection, kLastArchiveEntry, path);
  if (!listing.refused.empty() && !quiet) {
    std::string names;
    // Separators go before each name but the first, giving "a", "b". With seven refused names,
    // five are shown and then ", ...". Printable keeps control characters from the archive out of
    // the message box.
    for (size_t i = 0; i < listing.refused.size() && i < kRefusedNamesShown; ++i)
      names += (i ? ", \"" : "\"") + Printable(listing.refused[i]) + "\"";
    if (listing.refused.size() > kRefusedNamesShown) names += ", ...";
    platform::AfxMessageBox(platform::LoadFormatString1(IDS_PRESET_ARCHIVE_ENTRY_REFUSED, names),
                            platform::MB_ICONEXCLAMATION);
  }
  return true;
}

void CManagePresets::OnOpenArchive() {
  platform::FileDialogRequest request;
  request.save = false;
  request.filter = kArchiveFilter;
  request.defaultExtension = "zip";
  request.initialName = m_strArchivePath;
  request.flags = platform::OFN_FILEMUSTEXIST;
  // Cancelling the file dialog leaves the current archive open. The return value can be dropped
  // because a non-quiet open reports its own errors.
  if (auto path = platform::RequestFileName(request)) OpenArchive(*path, false);
}

// No archive file is touched: copies and deletions have been carried out as they were made, so
// there is nothing left to save. Clearing the tree deletes its items, and pointers to them must
// not be used afterwards.
void CManagePresets::OnCloseArchive() {
  m_strArchivePath.clear();
  m_pArchive->clear();
  platform::WriteProfileString(kMainSection, kLastArchiveEntry, "");
  m_bArchiveOpen = false;
  ShowArchivePath();
}

void CManagePresets::ExportPresetArchive() {
  platform::FileDialogRequest request;
  request.save = true;
  request.filter = kArchiveFilter;
  request.defaultExtension = "zip";
  request.initialName = m_strArchivePath;
  request.flags = platform::OFN_OVERWRITEPROMPT;
  auto path = platform::RequestFileName(request);
  // Leaves before OnCloseArchive, so cancelling keeps the current archive open.
  if (!path) return;
  // Closing first removes the old archive's items and its stored path; a failed Create then leaves
  // a consistent closed state.
  OnCloseArchive();
  const ArchiveResult result = CPresetArchive(*path).Create();
  if (result != ArchiveResult::Ok) {
    // The archive is not there: nothing claims it is open.
    ReportArchiveError(result);
    return;
  }
  m_strArchivePath = *path;
  ShowArchivePath();
  platform::WriteProfileString(kMainSection, kLastArchiveEntry, m_strArchivePath);
  m_bArchiveOpen = true;
}

void CManagePresets::OnCopy() {
  if (!m_bArchiveOpen) {
    platform::AfxMessageBox(IDS_PRESETS_OPEN_ARCHIVE_FIRST);
    return;
  }
  QTreeWidget* source = m_pFocusTree;
  QTreeWidgetItem* item = source ? source->currentItem() : nullptr;
  // Being current is not enough: FocusTree clears the other tree's selection but leaves its
  // current item in place.
  if (!item || !item->isSelected()) {
    platform::AfxMessageBox(IDS_PRESETS_NONE_SELECTED);
    return;
  }
  CopyTreeItem(OtherTree(source), source, item);
}

void CManagePresets::OnCopyAll() {
  if (!m_bArchiveOpen) {
    platform::AfxMessageBox(IDS_PRESETS_OPEN_ARCHIVE_FIRST);
    return;
  }
  QTreeWidget* source = m_pFocusTree;
  if (!source) return;
  WaitCursor wait;
  std::vector<QTreeWidgetItem*> folders;
  for (int i = 0; i < source->topLevelItemCount(); ++i) folders.push_back(source->topLevelItem(i));
  // Only Cancelled ends the run; presets skipped or failed in one folder do not hold back the
  // next.
  for (QTreeWidgetItem* folder : folders)
    if (CopyTreeItem(OtherTree(source), source, folder) == CopyResult::Cancelled) break;
}

CManagePresets::CopyResult CManagePresets::CopyTreeItem(QTreeWidget* target, QTreeWidget* source,
                                                        QTreeWidgetItem* item) {
  if (!target || !source || !item) return CopyResult::NotAnItem;
  if (KindOf(item) == kFolderItem) {
    // Remembers whether the target folder is new, since it has to exist in the tree before it is
    // known whether a preset will arrive.
    bool created = false;
    QTreeWidgetItem* folder = FindOrAddFolder(target, item->text(0), &created);
    std::vector<QTreeWidgetItem*> presets;
    for (int i = 0; i < item->childCount(); ++i) presets.push_back(item->child(i));
    CopyResult result = CopyResult::Copied;
    for (QTreeWidgetItem* preset : presets) {
      // Passing true selects the confirmation with the "to all" answers, which suits many presets;
      // the single copy further down passes false for a plain Yes/No.
      if (RenameOrOverwritePreset(folder, source, preset, target, true) == CopyResult::Cancelled) {
        result = CopyResult::Cancelled;
        break;
      }
    }
    // A folder made for the copy that received nothing stays out of the tree.
    if (created && folder->childCount() == 0) delete folder;
    target->sortItems(0, Qt::AscendingOrder);
    return result;
  }
  // A preset needs its parent, whose text names the folder to find or make on the other side.
  if (KindOf(item) == kPresetItem && item->parent()) {
    bool created = false;
    QTreeWidgetItem* folder = FindOrAddFolder(target, item->parent()->text(0), &created);
    const CopyResult result = RenameOrOverwritePreset(folder, source, item, target, false);
    if (created && folder->childCount() == 0) {
      delete folder;
    } else {
      // Also reached when an existing preset was not overwritten, so the user is shown the one
      // that is already there.
      target->sortItems(0, Qt::AscendingOrder);
      folder->setExpanded(true);
      if (QTreeWidgetItem* copied = FindChild(folder, item->text(0))) target->scrollToItem(copied);
    }
    return result;
  }
  return CopyResult::NotAnItem;
}

// Copies one preset and asks first if the target tree already lists its name; nothing is renamed,
// the choice is to overwrite or to skip. Skipped lets a folder copy go on, while Cancelled stops
// it.
CManagePresets::CopyResult CManagePresets::RenameOrOverwritePreset(QTreeWidgetItem* targetFolder, QTreeWidget* source,
                                                                   QTreeWidgetItem* item, QTreeWidget* target,
                                                                   bool confirm) {
  WaitCursor wait;
  const QString name = item->text(0);
  const QString folderName = item->parent() ? item->parent()->text(0) : QString();
  QTreeWidgetItem* existing = FindChild(targetFolder, name);
  if (existing) {
    const std::string question = platform::LoadFormatString1(IDS_PRESET_EXISTS, name.toStdString());
    if (confirm) {
      // The "to all" answers are members rather than locals, so one answer carries over from
      // folder to folder during Copy All.
      if (m_bNoToAll) return CopyResult::Skipped;
      if (!m_bYesToAll) {
        ui::CConfirmation dialog(this);
        dialog.m_strText = question;
        const int answer = dialog.DoModal();
        if (answer == ID_CONFIRM_YES_TO_ALL) {
          m_bYesToAll = true;
        } else if (answer == ID_CONFIRM_NO_TO_ALL) {
          m_bNoToAll = true;
          return CopyResult::Skipped;
        } else if (answer == platform::IDNO) {
          return CopyResult::Skipped;
        } else if (answer != platform::IDYES) {
          // Any other answer, such as closing the dialog, counts as a cancel of the whole copy.
          return CopyResult::Cancelled;
        }
      }
    } else if (platform::AfxMessageBox(question, platform::MB_YESNO) != platform::IDYES) {
      return CopyResult::Skipped;
    }
  }

  const PresetArchiveEntry entry{folderName.toStdString(), name.toStdString()};
  const CPresetArchive archive(m_strArchivePath);
  // The pair of trees sets the direction: archive to installed unpacks below the preset root,
  // installed to archive adds the file at root / folder / name plus extension. Any other pair is
  // refused.
  ArchiveResult result;
  if (source == m_pArchive && target == m_pInstalled)
    result = archive.Install(entry, GetPresetRoot());
  else if (source == m_pInstalled && target == m_pArchive)
    result = archive.Add(entry, GetPresetRoot() / entry.folder / (entry.name + kPresetExtension));
  else
    return CopyResult::NotAnItem;
  if (result != ArchiveResult::Ok) {
    ReportArchiveError(result, entry.name);
    // A failure has been reported by now and counts as skipped, so the remaining presets of a
    // folder still get their turn.
    return CopyResult::Skipped;
  }
  // An overwritten preset already has its item; adding another would list it twice.
  if (!existing) AddPresetItem(targetFolder, name);
  return CopyResult::Copied;
}

void CManagePresets::DeleteSelected() {
  QTreeWidget* tree = m_pFocusTree;
  QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
  if (!item || !item->isSelected()) return;
  const bool isFolder = KindOf(item) == kFolderItem;
  const std::string question =
      isFolder ? platform::LoadFormatString1(IDS_PRESETS_DELETE_ALL_QUESTION, item->text(0).toStdString())
               : platform::LoadFormatString1(IDS_PRESET_DELETE_QUESTION, item->text(0).toStdString());
  if (platform::AfxMessageBox(question, platform::MB_YESNO) != platform::IDYES) return;

  QTreeWidgetItem* folder = isFolder ? item : item->parent();
  if (!folder) return;
  // The items are gathered before the loop because deleting one removes it from its folder and
  // shifts the indexes of those after it.
  std::vector<QTreeWidgetItem*> presets;
  if (isFolder)
    for (int i = 0; i < folder->childCount(); ++i) presets.push_back(folder->child(i));
  else
    presets.push_back(item);
  for (QTreeWidgetItem* preset : presets) {
    const PresetArchiveEntry entry{folder->text(0).toStdString(), preset->text(0).toStdString()};
    if (tree == m_pInstalled) {
      std::error_code ec;
      fs::remove(GetPresetRoot() / entry.folder / (entry.name + kPresetExtension), ec);
    } else if (m_bArchiveOpen) {
      const ArchiveResult result = CPresetArchive(m_strArchivePath).Delete(entry);
      // An entry that is already missing from the archive counts as deleted and its item goes too.
      // Any other failure stops the loop, leaving this item and the rest in the tree.
      if (result != ArchiveResult::Ok && result != ArchiveResult::EntryNotFound) {
        platform::AfxMessageBox(IDS_PRESETS_ARCHIVE_OPEN_ERROR);
        break;
      }
    }
    delete preset;
  }
  // Covers a whole folder as well as the last single preset in one; after an aborted deletion
  // children remain and the folder stays.
  if (folder->childCount() == 0) delete folder;
  UpdateButtons();
}

// Captions show where a copy will go. The archive tree stands on the left and the installed tree
// on the right, so a copy from the installed tree points left.
void CManagePresets::UpdateButtons() {
  const bool focused = m_pFocusTree != nullptr;
  EnableDlgItem(IDC_PRESETS_DELETE, focused);
  EnableDlgItem(IDC_PRESETS_COPY, focused);
  EnableDlgItem(IDC_PRESETS_COPY_ALL, focused);
  if (m_pFocusTree == m_pInstalled) {
    SetDlgItemText(IDC_PRESETS_COPY, platform::LoadString(IDS_PRESETS_COPY_LEFT));
    SetDlgItemText(IDC_PRESETS_COPY_ALL, platform::LoadString(IDS_PRESETS_COPY_ALL_LEFT));
  } else if (m_pFocusTree == m_pArchive) {
    SetDlgItemText(IDC_PRESETS_COPY, platform::LoadString(IDS_PRESETS_COPY_RIGHT));
    SetDlgItemText(IDC_PRESETS_COPY_ALL, platform::LoadString(IDS_PRESETS_COPY_ALL_RIGHT));
  }
}

void CManagePresets::FocusTree(QTreeWidget* tree) {
  if (m_pFocusTree == tree) return;
  m_pFocusTree = tree;
  // At most one tree keeps a selection, so that Copy and Delete cannot appear to mean an item in
  // the other one.
  if (QTreeWidget* other = OtherTree(tree)) other->clearSelection();
  UpdateButtons();
}

void CManagePresets::Drop(QTreeWidget* source, QTreeWidgetItem* item, const QPoint& globalPos) {
  QTreeWidget* target = OtherTree(source);
  // The release is delivered to the viewport where the drag began, so the point comes in screen
  // coordinates and is mapped into the other tree.
  const bool inside = target && target->viewport()->rect().contains(target->viewport()->mapFromGlobal(globalPos));
  // The item is null when the drag began on a blank area.
  if (!item || !inside) {
    QApplication::beep();
    return;
  }
  if (target == m_pArchive && !m_bArchiveOpen) {
    platform::AfxMessageBox(IDS_PRESETS_OPEN_ARCHIVE_FIRST);
    return;
  }
  CopyTreeItem(target, source, item);
}

// Carries out dragging by hand: a press records the item, a far enough move starts the drag, and
// the release hands it to Drop. Events not consumed here go on to the base class, so clicks still
// select and expand as usual.
bool CManagePresets::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* tree = nullptr;
  for (QTreeWidget* t : {m_pInstalled, m_pArchive})
    if (t && (watched == t || watched == t->viewport())) tree = t;
  if (tree) {
    switch (event->type()) {
      case QEvent::FocusIn: FocusTree(tree); break;
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only viewport presses count, because itemAt and the stored start point use viewport
        // coordinates.
        if (watched == tree->viewport() && mouse->button() == Qt::LeftButton) {
          FocusTree(tree);
          m_pDragTree = tree;
          m_pDragItem = tree->itemAt(mouse->position().toPoint());
          m_dragStart = mouse->position().toPoint();
          m_bDragging = false;
        }
        break;
      }
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Small movements during a click must not start a drag. With a start distance of 10, a
        // move of (6, 5) measures 11 and starts one, while (4, 5) measures 9 and does not.
        if (m_pDragTree == tree && (mouse->buttons() & Qt::LeftButton) && !m_bDragging &&
            (mouse->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
          m_bDragging = true;
          tree->viewport()->setCursor(Qt::DragCopyCursor);
        }
        // Swallowing moves during a drag keeps the tree from changing its selection under the
        // pointer.
        if (m_bDragging) return true;
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_bDragging && m_pDragTree == tree && mouse->button() == Qt::LeftButton) {
          m_bDragging = false;
          tree->viewport()->unsetCursor();
          // The drag state is cleared before Drop is called, because Drop may open message boxes
          // whose event loops can bring further mouse events into this filter.
          QTreeWidgetItem* item = m_pDragItem;
          m_pDragItem = nullptr;
          m_pDragTree = nullptr;
          Drop(tree, item, tree->viewport()->mapToGlobal(mouse->position().toPoint()));
          return true;
        }
        // A release without a drag was a plain click, so the recorded press is forgotten and the
        // tree handles the event itself.
        m_pDragTree = nullptr;
        m_pDragItem = nullptr;
        break;
      }
      default: break;
    }
  }
  return ui::CFancyDialog::eventFilter(watched, event);
}
