#pragma once
// What the library window's track list does, apart from its widgets: what the list shows (the
// library, the recently added tracks, a playlist, an audio CD's tracks, a search), sorting with the
// selection kept, adding files and folders, shell drops, removing tracks, track properties,
// playlists made from or extended by the selection, reordering a playlist, the missing-file check
// and the empty library's welcome question; and the tree's playlists (new, renamed, deleted,
// exported, imported). The list and the tree show and forward the user's actions here; a test drives it
// through a fake view without a display.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"
#include "library/TrackProperties.h"
#include "library/TuneDatabase.h"

namespace library {

// What the controller asks of the list's window.
class ILibraryListView {
 public:
  virtual ~ILibraryListView() = default;
  // The selected rows, ascending.
  virtual std::vector<int> SelectedRows() const = 0;
  // Makes exactly these rows selected (none: nothing); the first is scrolled into view.
  virtual void SelectRows(const std::vector<int>& rows) = 0;
  // The database's rows were replaced or changed: the list asks for them again and repaints.
  virtual void RowsChanged() = 0;
  virtual void SetSortArrow(int column, bool descending) = 0;
  // Whether a column is shown (a text field is searched only while its column is).
  virtual bool IsColumnVisible(int column) const = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The playlist-name dialog starting with `initial`; nullopt when cancelled.
  virtual std::optional<std::string> AskPlaylistName(const std::string& initial) = 0;
  // The music-folder picker starting at `start`; nullopt when cancelled.
  virtual std::optional<std::string> ChooseMusicFolder(const std::string& start) = 0;
  // The music files chosen in a file dialog starting at `start`; none when cancelled.
  virtual std::vector<std::string> ChooseMusicFiles(const std::string& start) = 0;
  // The folder picker of the playlist search, starting at `start`; nullopt when cancelled.
  virtual std::optional<std::string> ChoosePlaylistFolder(const std::string& start) = 0;
  // The playlist files chosen in a file dialog starting at `start`; none when cancelled.
  virtual std::vector<std::string> ChoosePlaylistFiles(const std::string& start) = 0;
  // The track-properties dialog over these records; its edits when the user pressed OK.
  virtual std::optional<TrackPropertiesModel> EditProperties(const std::vector<TuneRecord>& records) = 0;
  // The playlist files changed: the tree lists them again.
  virtual void PlaylistsChanged() = 0;
  // The tree selects the playlist of this name (and the list shows it).
  virtual void SelectPlaylistNode(const std::string& name) = 0;
  // The tree selects its "All Songs" node.
  virtual void ShowAllSongsNode() = 0;
  // A refused drop.
  virtual void Beep() = 0;
  // The desktop's file browser at `folder`; false when none could show it (none is set up).
  virtual bool OpenFolder(const std::string& folder) = 0;
  // The small progress window of a folder search, open until the result is destroyed; none where
  // the view shows no progress.
  virtual std::unique_ptr<ILibraryScanProgress> OpenScanProgress() { return nullptr; }
  // The progress window of a long playlist being shown, with Cancel; none where the view shows no
  // progress.
  virtual std::unique_ptr<ILibraryScanProgress> OpenPlaylistProgress(const std::string& /*name*/) { return nullptr; }
};

class LibraryController {
 public:
  LibraryController(ILibraryListView& view, std::unique_ptr<TuneDatabase> database);

  TuneDatabase& Database() { return *m_db; }
  const TuneDatabase& Database() const { return *m_db; }
  // The playlist shown, empty while the library, the recently added tracks or a CD are shown.
  const std::string& PlaylistName() const { return m_playlist; }
  // The record of the only selected row; cleared with none or several selected.
  const TuneRecord& SelectedTrack() const { return m_selected; }

  void ShowLibrary();
  // The library, with the tree's "All Songs" selected to match.
  void ShowAllSongs();
  void ShowRecentlyAdded();
  // An empty name shows the library. A long playlist shows its progress with Cancel; a cancel shows
  // the library ("All Songs"). Nothing happens while the library is busy.
  void ShowPlaylist(const std::string& name);
  void ShowCdTracks(const std::vector<TuneRecord>& tracks);
  void Search(const std::string& text);
  // Inverts the direction, sorts by the column and keeps the selected track selected (found again
  // by its file: several tracks may share a title); without a selection row 0 is selected.
  void SortByColumn(int column);
  // The selection changed: the status text ("Ready", the title, "Selected n tracks"), which is
  // also shown in the status bar.
  std::string OnSelectionChanged();

  bool SaveDatabase(const std::string& path);
  // Asks for a folder and adds its audio files (sub-folders too), saves the database to
  // `databasePath` (none when empty) and says how many files came.
  void AddFolder(const std::string& databasePath);
  // Where the database goes when saving it after a scan failed and the user chose Retry (the
  // preferences page lets them pick another folder); unset, a failed save is only reported.
  void SetDatabaseLocationChooser(std::function<std::string()> choose) { m_chooseDatabaseLocation = std::move(choose); }
  // Asks for files and adds them; the status bar tells how many (also after Cancel).
  void AddFiles();
  // Files dropped from the desktop: ".mp3", ".wma" and ".wav" only.
  void AddDroppedFiles(const std::vector<std::string>& paths);
  // In a playlist only the playlist changes; in the library several tracks are removed after a
  // question.
  void RemoveSelectedTracks();
  void ShowTrackProperties();
  void CreatePlaylistFromSelection();
  void AddSelectionToPlaylist(const std::string& name);

  // The playlists of the tree. A new, empty playlist under a name the user gives; a name taken
  // (as the file it becomes) or that makes no file name is refused and asked again.
  void CreatePlaylist();
  // Asks for a new name until one is free (the same name, in any case, changes nothing).
  void RenamePlaylist(const std::string& name);
  // The name typed over the playlist's node; a taken name is refused with a message.
  void RenamePlaylistTo(const std::string& previous, const std::string& typed);
  // After a question; the tree then shows "All Songs".
  void DeletePlaylist(const std::string& name);
  // Writes the playlist as text, CUE sheet, M3U or PLS, the kind taken from the chosen file's
  // extension; the kind and the folder are remembered for the next export.
  void ExportPlaylist(const std::string& name);
  // Import Playlist: asks whether to search a folder the user picks (with its sub-folders) or to
  // import the files the user picks, makes a new playlist of each (an existing playlist is never
  // replaced), and tells once what came of it: the playlists made, the missing files they keep,
  // each file that gave none and why.
  void ImportPlaylists();
  std::string GetSelectedTunePath() const;
  // Selects the rows whose file cannot be read and tells how many; returns that number.
  int FindMissingFiles();
  // Moves the first selected row before `target` (a playlist's order, saved); the whole library
  // refuses with a beep.
  void MoveSelectedRowTo(int target);
  void OpenSelectedFolder();
  // Whether the empty library's question is due now: false once tracks came meanwhile, and while the
  // library file could not be read (the library is not empty, it is unread).
  bool WelcomeQuestionDue() const { return m_db->Library.empty() && m_db->LoadProblem().empty(); }
  // Asks it; Yes adds a folder.
  void WelcomeQuestion(const std::string& databasePath);

 private:
  void ApplySearchFlags();

  ILibraryListView& m_view;
  std::unique_ptr<TuneDatabase> m_db;
  int m_sortDirection = 1;
  int m_sortColumn = 1;
  std::string m_playlist;
  std::function<std::string()> m_chooseDatabaseLocation;
  TuneRecord m_selected;
};

// The user's music folder where it exists, else home, else the root: always an existing folder.
std::string UserMusicFolder();
// The folder the add commands start in: "LastSongPath" while it exists, else UserMusicFolder().
std::string MusicStartFolder();

}  // namespace library
