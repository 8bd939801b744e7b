// The tree of the library window: the library, the audio CD drives and the playlists.
#include "library/gui/LibraryWindow.h"
#include "library/gui/LibraryWindowParts.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>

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

// ---------------------------------------------------------------- tree

namespace {
// Lets the playback sequencer drive the tree's CD reader. It holds a reference and no ownership,
// so the reader must live as long as this object is used.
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
  // A CD track may still be sounding through the reader, so it is stopped while the reader still
  // exists.
  if (m_reader) m_reader->StopPlayback();
}

CLeftView::CLeftView(CVXPlaylistDoc* document, ILibraryShell& shell, QWidget* parent)
    : QTreeWidget(parent),
      m_doc(document),
      m_shell(shell),
      m_reader(std::make_unique<CdAudioReader>()),
      m_cdPlayer(std::make_unique<ReaderPlayer>(*m_reader)) {
  setObjectName("LibraryTree");
  setHeaderHidden(true);
  // Names stay whole: the column is as wide as its longest name and a narrow pane scrolls sideways.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(true);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
  // Three top nodes are made: the library, the CD drives and the playlists. The other methods tell
  // what a node is by comparing its parent with these, so a new kind of node needs a parent of its
  // own or a test in OnSelection.
  m_library = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_NODE))});
  m_library->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  m_allSongs = new QTreeWidgetItem(m_library, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_ALL_SONGS))});
  m_recent = new QTreeWidgetItem(m_library, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_RECENTLY_ADDED))});
  m_allSongs->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogListView));
  m_recent->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  // With the ripper open the CD node shows a different text and gets no drives. The timer then
  // asks every two seconds until the ripper is closed.
  const bool ripper = m_shell.IsCdRipperOpen();
  m_cd = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(ripper ? IDS_LIBRARY_CLOSE_RIPPER : IDS_LIBRARY_AUDIO_CD))});
  m_cd->setIcon(0, style()->standardIcon(QStyle::SP_DriveCDIcon));
  m_playlists = new QTreeWidgetItem(this, {QString::fromStdString(platform::LoadString(IDS_LIBRARY_PLAYLISTS_NODE))});
  m_playlists->setIcon(0, folder);
  m_library->setExpanded(true);
  m_playlists->setExpanded(true);
  connect(&m_cdTimer, &QTimer::timeout, this, [this] {
    // Access switched off by EnableCdDrives also holds the drives back here. The timer keeps
    // running in that case and stops once the drives are listed.
    if (m_cdAccess && !m_shell.IsCdRipperOpen()) {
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
  // Connected after the nodes are made, so building the tree neither changes the list nor starts a
  // rename.
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { OnSelection(); });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    // Setting a drive's label sends this signal too, and so does filling the playlists. The parent
    // test and m_filling leave the user's own edits of a playlist name.
    if (m_filling || !item || item->parent() != m_playlists) return;
    RenameInPlace(item, item->text(0).toStdString());
  });
}

int CLeftView::NamesWidth() const {
  // The widest name, the frame on both sides and room for a vertical scroll bar. The window takes
  // this as the pane's first width when none is stored.
  return sizeHintForColumn(0) + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

CRightView* CLeftView::List() const { return m_doc ? m_doc->GetRightView() : nullptr; }

void CLeftView::AddDrives() {
  m_cd->setText(0, QString::fromStdString(platform::LoadString(IDS_LIBRARY_AUDIO_CD)));
  // takeChildren detaches the nodes and leaves their deletion to the caller.
  for (QTreeWidgetItem* child : m_cd->takeChildren()) delete child;
  m_reader->drives = CdReader::ListDrives();
  std::vector<QTreeWidgetItem*> nodes;
  // Nodes are added in the order of m_reader->drives, so a node's child index is its drive's
  // index. OnSelection relies on this when it reads a disc.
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
  // Deleting the current node moves the selection. The flag makes OnSelection ignore that, so a
  // refill does not switch what the list shows, and it keeps new nodes from being taken for
  // renames.
  m_filling = true;
  for (QTreeWidgetItem* child : m_playlists->takeChildren()) delete child;
  for (const std::string& name : library::PlaylistNames(LibraryFolder())) {
    auto* item = new QTreeWidgetItem(m_playlists, {QString::fromStdString(name)});
    // The file's name is kept apart from the visible text, because an edit overwrites the text
    // before RenameInPlace runs and the old name is still needed there.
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
  // The top nodes have no parent, so selecting one matches no branch below and leaves the list as
  // it was.
  if (!item || !list || m_filling) return;
  if (item->parent() == m_playlists) {
    list->Controller().ShowPlaylist(item->text(0).toStdString());
  } else if (item->parent() == m_cd) {
    // The disc is read for the chosen drive first; GetTracks then fetches what the reader holds.
    m_reader->ReadTracks(m_cd->indexOfChild(item));
    std::vector<TuneRecord> tracks;
    m_reader->GetTracks(tracks);
    list->Controller().ShowCdTracks(tracks);
    StatusId(IDS_LIBRARY_SHOWING_CD);
  } else if (item->parent() == m_library) {
    if (item == m_recent) {
      list->Controller().ShowRecentlyAdded();
      StatusId(IDS_LIBRARY_SHOWING_RECENT);
    } else {
      list->Controller().ShowLibrary();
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
    // The comparison ignores case and the first match wins; an unknown name leaves the selection
    // alone. Making the node current runs OnSelection, which shows the playlist in the list.
    if (platform::EqualsNoCase(m_playlists->child(i)->text(0).toStdString(), name)) {
      setCurrentItem(m_playlists->child(i));
      return;
    }
  }
}

void CLeftView::EnableCdDrives(bool on) {
  // A repeated call with the same state returns here, so the drives are not listed and their discs
  // not read again.
  if (m_cdAccess == on) return;
  m_cdAccess = on;
  if (!on) {
    // Playback stops before the drive nodes go; the CD node itself stays for the next time access
    // is given.
    m_reader->StopPlayback();
    for (QTreeWidgetItem* child : m_cd->takeChildren()) delete child;
  } else {
    AddDrives();
  }
}

void CLeftView::RenameInPlace(QTreeWidgetItem* item, const std::string& typed) {
  // The node keeps the name of its file; the typed text only names the new file, and the tree is
  // rebuilt from the folder afterwards so that it shows what is on disk.
  if (CRightView* list = List()) list->Controller().RenamePlaylistTo(item->data(0, Qt::UserRole).toString().toStdString(), typed);
  // The rebuild deletes the item whose change signal is still being handled, so it waits until
  // control is back in the event loop.
  QTimer::singleShot(0, this, [this] { FillPlaylists(); });
}

void CLeftView::RunBatch() {
  if (PlaylistSelected()) m_shell.RunBatchOnPlaylist(SelectedPlaylist());
}

void CLeftView::BurnPlaylist() {
  if (!PlaylistSelected()) return;
  // The burner takes the tracks the list shows, so the playlist has to be shown before the burner
  // is called. The drives are released in between, so that the tree does not hold them while the
  // burner works.
  if (CRightView* list = List()) list->Controller().ShowPlaylist(SelectedPlaylist());
  EnableCdDrives(false);
  // This also stops a CD track the list plays. Its own call to EnableCdDrives finds the state
  // unchanged and returns.
  if (m_doc) m_doc->EnableCdAccess(false);
  m_shell.BurnPlaylistTracks();
}

void CLeftView::contextMenuEvent(QContextMenuEvent* event) {
  // The node under the pointer becomes current first, because the menu's commands and their
  // greying go by the current node.
  if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
  m_menu->exec(event->globalPos());
}

bool CLeftView::DropRowsOn(QTreeWidgetItem* item, const QObject* source) {
  // The source is null for a drag from another program, and the cast is null for any widget but
  // the track list. The dragged data is not decoded: the document adds the list's present
  // selection.
  auto* list = qobject_cast<const CRightView*>(source);
  if (!item || !list || item->parent() != m_playlists) return false;
  if (m_doc) m_doc->AddTracksToPlaylist(item->text(0).toStdString());
  StatusId(IDS_READY);
  return true;
}

void CLeftView::dragEnterEvent(QDragEnterEvent* event) {
  // Entering is judged by the data's format alone; which node may take the rows is decided on each
  // move.
  if (event->mimeData()->hasFormat(kLibraryRowsMimeType))
    event->acceptProposedAction();
  else
    event->ignore();
}

void CLeftView::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // Over empty space there is no item, and a top node or a drive has another parent, so the
  // pointer shows a refusal there.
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

}  // namespace libgui
