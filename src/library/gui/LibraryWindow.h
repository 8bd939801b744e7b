#pragma once
// The music library window: its document (the database file and the library's commands), the
// track list over the tune database (rows read on demand, never copied), the tree of the library,
// the audio CDs and the playlists, and the bar with the search box and the Now Playing controls.
// The window plays its tracks one after another through the transport.
#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "library/LibraryController.h"
#include "library/PlaybackSequencer.h"
#include "library/TuneDatabase.h"
#include "library/gui/LibraryShell.h"
#include "platform/FileDialog.h"
#include "ui/Document.h"
#include "ui/LibraryAccess.h"

class CdAudioReader;
class QComboBox;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QCheckBox;
class QMenu;
class QMdiSubWindow;
class QSplitter;

namespace ui {
class CHeaderCtrlEx;
class CAudioProgressCtl;
}  // namespace ui

namespace libgui {

class CVXPlaylistDoc;
// A menu made from menu resource `menuId` (its first popup; texts from the command table unless an
// item names its own): each entry an action named "ID_<id>" that routes its command to the library
// document; the entries' states are asked from the document each time the menu opens.
QMenu* BuildLibraryMenu(unsigned menuId, CVXPlaylistDoc* document, QWidget* parent);

// The MIME type of library rows being dragged: the dragged rows' record paths, one per line.
inline constexpr const char* kLibraryRowsMimeType = "application/x-vexor-library-rows";

// ---------------------------------------------------------------- pure parts

inline constexpr int kColumnCount = 10;
inline constexpr const char* kColumnSection = "VXPlaylistColumns";
inline constexpr int kRecentlyAddedCount = 50;

// The text of one cell (column 0..9), "unknown" for any other column.
std::string CellText(const TuneRecord& record, int column);
// The default title of a column (the five that the user may rename read "TuneDB" values).
std::string ColumnTitle(int column);
// 24-character local time text: "Tue Mar  5 14:03:27 2013".
std::string LocalTimeText(int64_t seconds);

// The stored column layout, validated: nullopt when a value is missing, of the wrong length or not a
// permutation (the caller keeps the layout it created). A width below 18 is raised to 18.
struct ColumnLayout {
  std::vector<int> order, widths, visible;
};
std::optional<ColumnLayout> ReadColumnLayout(int count);
void WriteColumnLayout(const ColumnLayout& layout);

// The position bar's per-mille for a click at x inside [left, right) of a 0..1000 bar.
int PermilleAt(int x, int left, int right);
// position / total x 1000 truncated; nullopt with a total of 0 (the bar stays as it is).
std::optional<int> PlayPermille(uint32_t position, uint32_t total);
// Rate pane text of a track: kbps for the compressed types whose field holds the bit rate.
std::string RateText(const TuneRecord& record);

class CRightView;
class CLeftView;
class CSearchBar;
class CSplitChildFrame;

// ---------------------------------------------------------------- document

class CVXPlaylistDoc : public ui::CDocument, public ui::ILibraryDocument {
 public:
  explicit CVXPlaylistDoc(ILibraryShell& shell);
  ILibraryShell& Shell() const { return m_shell; }
  bool OnOpenDocument(const std::string& path) override;
  // Saves the database; on failure asks Retry (preferences page 7, stays open) or Cancel (closes
  // without writing). Playback stops only once the close goes ahead (FinishClose): an exit that
  // another document's Cancel keeps open leaves the track playing.
  bool SaveModified() override;
  bool QueryClose() override;
  void FinishClose() override;
  // Closing always saves the database (SaveModified); the title needs no modified mark.
  std::string GetTitle() const override;

  // The database file of the library folder ("TuneDBPath").
  void SetDatabasePath();
  CRightView* GetRightView() const;
  CLeftView* GetLeftView() const;
  void SetFrame(CSplitChildFrame* frame) { m_frame = frame; }
  std::string GetSelectedTunePath() const;
  void RefreshPlaylistTree();
  void SelectPlaylist(const std::string& name);
  void OpenPlaylist(const std::string& name);
  void AddTracksToPlaylist(const std::string& name);

  void EnableCdAccess(bool enable) override;
  std::vector<ui::DroppedTrack> SelectedTracks() const override;
  std::vector<ui::DroppedTrack> ShownTracks() const override;

  // The database read by OnOpenDocument, handed to the list view when it is made.
  std::unique_ptr<TuneDatabase> TakeDatabase() { return std::move(m_loaded); }

 private:
  void MapLibraryCommands();
  // The MDI window the library is shown in; null outside one.
  QMdiSubWindow* SubWindow() const;
  ILibraryShell& m_shell;
  QPointer<CSplitChildFrame> m_frame;
  std::unique_ptr<TuneDatabase> m_loaded;
};

// ---------------------------------------------------------------- track list

class CTuneListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CTuneListModel(TuneDatabase& database, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  // The database's rows changed: the view asks again.
  void Reset();
  void SetTitle(int column, const std::string& title);

 private:
  TuneDatabase& m_db;
  std::array<std::string, kColumnCount> m_titles;
};

// The track list: shows the database's rows and forwards the user's actions to the library's
// controller (what the list shows, adding, removing, playlists) and to the playback sequencer.
class CRightView : public QTableView, public ui::ILibraryTrackSource {
  Q_OBJECT
 public:
  CRightView(CVXPlaylistDoc* document, ILibraryShell& shell, std::unique_ptr<TuneDatabase> database,
             QWidget* parent = nullptr);
  ~CRightView() override;

  TuneDatabase& Database() { return m_controller->Database(); }
  const TuneDatabase& Database() const { return m_controller->Database(); }
  library::LibraryController& Controller() { return *m_controller; }
  ILibraryShell& Shell() const { return m_shell; }
  CTuneListModel* Model() const { return m_model; }
  ui::CHeaderCtrlEx* Header() const { return m_header; }
  library::PlaybackSequencer* Sequencer() const { return m_sequencer.get(); }
  void SetBar(CSearchBar* bar) { m_bar = bar; }

  void UpdateColumnTitles();
  void AddFolder();
  void EditTrack();
  void BurnSelection();
  void ShowColumnMenu(const QPoint& global);
  void ShowTrackMenu(const QPoint& global);

  std::vector<int> SelectedRows() const;  // ascending
  std::vector<ui::DroppedTrack> DraggedTracks() const override;
  void SelectOnly(int row);
  void SaveColumnLayout();

  // Playback (the sequencer does the deciding).
  void PlaySelected();
  bool RefuseWhileRecording();
  void PlayNext();
  void PlayPrevious();
  void StopPlayback();
  void SetShuffle(bool on);
  void SetAudioControlCenter(bool on);
  bool IsPlayingCdTrack() const;
  // Pause and resume (a resumed track's cursor timer runs again), and the device's skips; each
  // acts only in the transport states that allow it.
  void PauseOrResume();
  void SkipBack();
  void SkipForward();
  static bool CanPause();
  // Why the library cannot play now: the recording window records, or holds its recording paused.
  // Null while no recording holds the device.
  static const char* RecordingReason();
  static bool CanSkip();
  // The progress tick (1219) of a preview that runs from the library.
  void ShowPreviewProgress(bool on);

  // The cursor timer's tick (1217): position, and the next track once the transport stopped.
  void OnPlayTimer();

 signals:
  void selectionReport(const QString& text);

 protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class SequencerView;
  class ControllerView;
  void OnSelectionChanged();
  void RestoreColumnLayout();
  void WelcomeQuestion();
  CSearchBar* Bar() const { return m_bar; }

  CVXPlaylistDoc* m_doc;
  ILibraryShell& m_shell;
  std::unique_ptr<ControllerView> m_listView;
  std::unique_ptr<library::LibraryController> m_controller;
  CTuneListModel* m_model = nullptr;
  ui::CHeaderCtrlEx* m_header = nullptr;
  QPointer<CSearchBar> m_bar;
  std::unique_ptr<SequencerView> m_seqView;
  std::unique_ptr<library::PlaybackSequencer> m_sequencer;
  QTimer m_playTimer;     // 1217
  QTimer m_progressTimer;  // 1219
  QTimer m_welcomeTimer;  // 98
  QMenu* m_trackMenu = nullptr;
};

// ---------------------------------------------------------------- tree

class CLeftView : public QTreeWidget {
  Q_OBJECT
 public:
  CLeftView(CVXPlaylistDoc* document, ILibraryShell& shell, QWidget* parent = nullptr);
  ~CLeftView() override;

  void FillPlaylists();
  void SelectPlaylist(const std::string& name);
  void EnableCdDrives(bool on);
  void BurnPlaylist();
  void RunBatch();
  // Renames the playlist node in place (the label edit's end).
  void RenameInPlace(QTreeWidgetItem* item, const std::string& newName);
  // Whether the selected node is a playlist.
  bool PlaylistSelected() const;
  // The width the pane needs to show every name whole (frame and a vertical scroll bar's room included).
  int NamesWidth() const;
  std::string SelectedPlaylist() const;

  QTreeWidgetItem* LibraryNode() const { return m_library; }
  QTreeWidgetItem* PlaylistsNode() const { return m_playlists; }
  QTreeWidgetItem* CdNode() const { return m_cd; }
  QTreeWidgetItem* AllSongsNode() const { return m_allSongs; }
  QTreeWidgetItem* RecentNode() const { return m_recent; }
  bool CdAccess() const { return m_cdAccess; }
  // The audio-CD reader the tree lists the drives with and the list plays CD tracks through.
  CdAudioReader& Reader() { return *m_reader; }
  library::ISequencerCdPlayer* CdPlayer() const { return m_cdPlayer.get(); }

  // A drop of library rows on a node: true when they went to a playlist.
  bool DropRowsOn(QTreeWidgetItem* item, const QObject* source);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnSelection();
  void AddDrives();
  CRightView* List() const;

  CVXPlaylistDoc* m_doc;
  ILibraryShell& m_shell;
  bool m_cdAccess = true;
  bool m_filling = false;
  QTreeWidgetItem* m_library = nullptr;
  QTreeWidgetItem* m_allSongs = nullptr;
  QTreeWidgetItem* m_recent = nullptr;
  QTreeWidgetItem* m_cd = nullptr;
  QTreeWidgetItem* m_playlists = nullptr;
  QMenu* m_menu = nullptr;
  QTimer m_cdTimer;  // 1219: the ripper's placeholder looks again
  std::unique_ptr<CdAudioReader> m_reader;
  std::unique_ptr<library::ISequencerCdPlayer> m_cdPlayer;
};

// ---------------------------------------------------------------- bar and frame

class CSearchBar : public QWidget {
  Q_OBJECT
 public:
  explicit CSearchBar(QWidget* parent = nullptr);
  QComboBox* SearchBox() const { return m_search; }
  ui::CAudioProgressCtl* PositionBar() const { return m_position; }
  QPushButton* ShuffleButton() const { return m_shuffle; }
  QCheckBox* ControlCenterBox() const { return m_acc; }
  QPushButton* GoButton() const { return m_go; }
  QPushButton* ClearButton() const { return m_clear; }
  QLabel* NowPlayingLabel() const { return m_nowPlaying; }
  QLabel* TimeLabel() const { return m_time; }
  void SetPlayPosition(uint32_t position, uint32_t total);
  void SetNowPlaying(const std::string& text);
  void SetTimeText(const std::string& text);
  // True while the player half stands below the search half.
  bool Wrapped() const { return m_wrapped; }
  QSize minimumSizeHint() const override;
  // Puts a widget before the search half's first one (the library's menu button).
  void InsertAtStart(QWidget* widget);

 signals:
  void go(const QString& text);
  void seek(int permille);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange(const std::vector<int>& placement);
  int PartGap() const;  // between the parts on a row
  // The bar's parts in their order: the search box, its buttons, the player, the control center
  // box. Each half (search, player) keeps to one row where it fits; only a half too wide for the
  // bar alone splits into its two parts, so that no control is ever squeezed below its size.
  QVBoxLayout* m_rows;
  QHBoxLayout* m_searchRow;
  QHBoxLayout* m_searchButtons;
  QHBoxLayout* m_playerRow;
  QHBoxLayout* m_playerEnd;
  std::vector<int> m_placement;  // the row of each part
  bool m_wrapped = false;
  QComboBox* m_search;
  QPushButton* m_go;
  QPushButton* m_clear;
  ui::CAudioProgressCtl* m_position;
  QLabel* m_nowPlaying;
  QLabel* m_time;
  QPushButton* m_shuffle;
  QCheckBox* m_acc;
  QCheckBox* m_mono;
};

// The library window's one view: the bar above a splitter of the tree and the list.
class CSplitChildFrame : public ui::CView {
  Q_OBJECT
 public:
  // The shell is the one the document was made with.
  explicit CSplitChildFrame(CVXPlaylistDoc* document, QWidget* parent = nullptr);
  ~CSplitChildFrame() override;
  CRightView* Right() const { return m_right; }
  CLeftView* Left() const { return m_left; }
  CSearchBar* Bar() const { return m_bar; }
  QSplitter* Splitter() const { return m_splitter; }
  ui::IndicatorSource GetIndicatorSource() const override;
  void OnActivateView(bool activate, ui::CView* activated, ui::CView* deactivated) override;
  // The position bar's click: seeks only while the transport plays or records a file.
  void OnSeek(int permille);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool m_placed = false;  // sized to the program's window area when first shown
  CSearchBar* m_bar;
  QSplitter* m_splitter;
  CLeftView* m_left;
  CRightView* m_right;
};

// Plugs the library into its document template, which keeps `shell` and makes each library
// document and window with it.
void RegisterLibraryWindows(ui::CDocTemplate* libraryTemplate, std::shared_ptr<ILibraryShell> shell);

}  // namespace libgui
