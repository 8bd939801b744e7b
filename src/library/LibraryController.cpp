/*
 * Carries out the library window's commands: it asks the view for the selection and the user's
 * choices, changes the tune database or a playlist file, and then tells the view to refresh. The
 * name in m_playlist links the methods: it is set while a playlist is shown and empty for the
 * other lists, and removing, moving and redrawing tracks depend on it. Row numbers from the view
 * index the list the database currently shows, so they go stale once that list is sorted, changed
 * or replaced. Additions therefore switch to the library first and count afterwards.
 */
#include "library/LibraryController.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "library/LibraryDocument.h"
#include "library/LibraryPlaylists.h"
#include "library/LibraryText.h"
#include "library/TuneDatabaseFile.h"
#include "library/XMLPlayList.h"
#include "platform/FileDialog.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Status.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace library {

namespace fs = std::filesystem;

namespace {
constexpr const char* kMainSection = "VEXOR64";
constexpr const char* kTuneSection = "TuneDB";
constexpr int kSearchedColumns = 8;
constexpr const char* kLibraryCaption = "VX Tune Library";
constexpr const char* kPlaylistSaveError = "Error saving playlist";
// From this many entries on, showing a playlist shows its progress (and can be cancelled).
constexpr size_t kLongPlaylistEntries = 2000;

std::string LibraryFolder() { return GetGlobals().TuneDBPath; }

// Playlist operations start from a fresh object bound to the library folder, so nothing carries
// over from a playlist loaded earlier.
CXMLPlayList LibraryPlaylist() {
  CXMLPlayList playlist;
  playlist.SetLibraryFolder(LibraryFolder());
  return playlist;
}

std::string LowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), LowerAscii);
  return ext;
}

// The wait cursor for as long as the scope lasts.
class WaitCursor {
 public:
  explicit WaitCursor(ILibraryListView& view) : m_view(view) { m_view.SetWaitCursor(true); }
  ~WaitCursor() { m_view.SetWaitCursor(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  ILibraryListView& m_view;
};
}  // namespace

std::string UserMusicFolder() {
  // The error_code overloads make an unreadable folder count as absent instead of throwing; the
  // fallbacks run from $HOME/Music to $HOME to "/".
  std::error_code ec;
  const char* home = std::getenv("HOME");
  if (home && *home) {
    if (fs::is_directory(fs::path(home) / "Music", ec)) return (fs::path(home) / "Music").string();
    if (fs::is_directory(home, ec)) return home;
  }
  return "/";
}

std::string MusicStartFolder() {
  // Always a folder that is there, so that the picker shows the folder its path box names.
  std::error_code ec;
  const std::string last = platform::GetProfileString(kMainSection, "LastSongPath");
  if (!last.empty() && fs::is_directory(last, ec)) return last;
  return UserMusicFolder();
}

LibraryController::LibraryController(ILibraryListView& view, std::unique_ptr<TuneDatabase> database)
    : m_view(view), m_db(database ? std::move(database) : std::make_unique<TuneDatabase>()) {
  m_db->Search(std::string());
}

// ---------------------------------------------------------------- what the list shows

void LibraryController::ApplySearchFlags() {
  // The search flags follow the visible columns, so this has to run before the search that is to
  // use them.
  for (int c = 0; c < kSearchedColumns; ++c)
    m_db->SearchColumns[static_cast<size_t>(c)] = m_view.IsColumnVisible(c) ? 1 : 0;
}

void LibraryController::ShowLibrary() {
  if (m_db->IsBusy()) return;
  m_db->SetCurrent(TuneDatabase::ListKind::Library);
  m_db->Search(std::string());
  // An empty name marks that no playlist is shown; a stale one would make RemoveSelectedTracks
  // edit that playlist's file instead of the library.
  m_playlist.clear();
  m_view.RowsChanged();
}

void LibraryController::ShowAllSongs() {
  m_view.ShowAllSongsNode();
  ShowLibrary();
}

void LibraryController::ShowRecentlyAdded() {
  if (m_db->IsBusy()) return;
  ApplySearchFlags();
  m_db->ShowRecentlyAdded();
  m_playlist.clear();
  m_view.RowsChanged();
}

// Callers may pass m_playlist itself, so name can be the same string: once ShowAllSongs has
// cleared m_playlist on the cancel path, name must not be read again.
void LibraryController::ShowPlaylist(const std::string& name) {
  if (name.empty()) {
    ShowLibrary();
    return;
  }
  if (m_db->IsBusy()) return;
  CXMLPlayList playlist = LibraryPlaylist();
  playlist.LoadPlaylist(name);
  int32_t rows = 0;
  {
    WaitCursor wait(m_view);
    // Stays null for a playlist below the limit. Declared after the wait cursor and inside this
    // scope, so the progress closes first and both are gone before the list is redrawn.
    std::unique_ptr<ILibraryScanProgress> progress;
    if (playlist.Tunes.size() >= kLongPlaylistEntries) {
      // Reset before the progress opens, so that a cancel left from an earlier run does not count
      // for this one.
      g_Abort = 0;
      progress = m_view.OpenPlaylistProgress(name);
    }
    rows = m_db->ShowPlaylist(playlist, progress.get());
  }
  if (rows < 0) {
    // Cancelled: the list shown is left for the library, where the tree goes too.
    g_Abort = 0;
    ShowAllSongs();
    return;
  }
  // Set only once the rows are in place, so a busy database or a cancelled load never leaves the
  // name of a playlist that is not shown.
  m_playlist = name;
  m_view.RowsChanged();
}

void LibraryController::ShowCdTracks(const std::vector<TuneRecord>& tracks) {
  if (m_db->IsBusy()) return;
  m_db->CdTracks = tracks;
  m_db->Rows.clear();
  m_db->SetCurrent(TuneDatabase::ListKind::CdTracks);
  m_db->Search(std::string());
  // A CD list counts as no playlist: a reordering of it is not written to a playlist file.
  m_playlist.clear();
  m_view.RowsChanged();
}

void LibraryController::Search(const std::string& text) {
  ApplySearchFlags();
  {
    WaitCursor wait(m_view);
    m_db->Search(text);
  }
  m_view.RowsChanged();
}

void LibraryController::SortByColumn(int column) {
  WaitCursor wait(m_view);
  // The direction flips at each call, even when another column is chosen. After a sort with 1 the
  // next has -1, which passes true for the arrow and 0 to Sort.
  m_sortDirection = -m_sortDirection;
  m_sortColumn = column;
  m_view.SetSortArrow(column, m_sortDirection < 0);
  // The selected track keeps its selection through the sort: found again by its file (each
  // library record has its own), not by its title, which several tracks may share.
  const std::vector<int> rows = m_view.SelectedRows();
  // Taken as text before the sort, since the row number belongs to the old order. Of several
  // selected tracks only the first is followed.
  const std::string file = rows.empty() ? std::string() : m_db->GetTune(rows.front()).GetFullPath();
  m_db->Sort(column, m_sortDirection > 0 ? 1 : 0);
  m_view.RowsChanged();
  // Without a selection the first row gets selected. With one, -1 stands until the file is found,
  // and if it is not, the selection is emptied. The range test below also covers an empty list.
  int target = 0;
  if (!rows.empty()) {
    target = -1;
    for (int r = 0; r < m_db->RowCount() && target < 0; ++r)
      if (m_db->GetTune(r).GetFullPath() == file) target = r;
  }
  if (target >= 0 && target < m_db->RowCount())
    m_view.SelectRows({target});
  else
    m_view.SelectRows({});
}

std::string LibraryController::OnSelectionChanged() {
  const std::vector<int> rows = m_view.SelectedRows();
  std::string text;
  // m_selected describes a track only while exactly one row is selected; for none or several it is
  // cleared, so no old track lingers in it.
  if (rows.empty()) {
    m_selected.Clear();
    text = platform::LoadString(IDS_READY);
  } else if (rows.size() == 1) {
    m_selected = m_db->GetTune(rows.front());
    text = m_selected.Title;
  } else {
    m_selected.Clear();
    text = "Selected " + std::to_string(rows.size()) + " tracks";
  }
  platform::ShowStatusText(text);
  return text;
}

// ---------------------------------------------------------------- adding

bool LibraryController::SaveDatabase(const std::string& path) {
  // Declared outside the scope so that the wait cursor is gone before the refresh. A failed save
  // shows no message here; the caller learns of it from the result.
  bool saved = false;
  {
    WaitCursor wait(m_view);
    saved = m_db->Save(path);
  }
  // The save brought in what other instances saved meanwhile.
  if (saved) m_view.RowsChanged();
  return saved;
}

void LibraryController::AddFolder(const std::string& databasePath) {
  const std::optional<std::string> chosen = m_view.ChooseMusicFolder(MusicStartFolder());
  if (!chosen) return;
  // The loop drops trailing slashes, "/music/rock//" becoming "/music/rock", but the size test
  // leaves the root "/" intact.
  std::string folder = *chosen;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Stored before the scan, so the next picker starts here even if the scan is cancelled.
  platform::WriteProfileString(kMainSection, "LastSongPath", folder);
  ShowAllSongs();
  const int64_t before = static_cast<int64_t>(m_db->Library.size());
  const bool dupes = GetGlobals().CheckForDupes != 0 && !m_db->Library.empty();
  // Starts the list of refused files afresh, so that the summary at the end covers this scan
  // alone.
  m_db->ResetRefusedFiles();
  {
    // Cancel in the progress window ends the scan; what it added so far stays and is saved.
    WaitCursor wait(m_view);
    std::unique_ptr<ILibraryScanProgress> progress = m_view.OpenScanProgress();
    m_db->AddFolder(folder, true, dupes, progress.get());
  }
  m_db->Search(std::string());
  m_view.RowsChanged();
  // Counted before the save: the save can bring in tracks from other instances, which would
  // otherwise be reported as added by this scan.
  const int64_t added = static_cast<int64_t>(m_db->Library.size()) - before;
  platform::ShowStatusText(platform::LoadString(IDS_SAVING_TUNE_LIBRARY));
  if (!databasePath.empty()) {
    // A failed save keeps the scanned tracks in memory and offers Retry, elsewhere if the user picks it.
    // A save also brings in what other instances saved meanwhile.
    SaveLibraryAfterChange(*m_db, databasePath, m_chooseDatabaseLocation);
    m_view.RowsChanged();
  }
  platform::ShowStatusText(platform::LoadString(IDS_READY));
  platform::AfxMessageBox(AddedFilesSummary(added, m_db->RefusedFiles()));
}

void LibraryController::AddFiles() {
  const std::vector<std::string> chosen = m_view.ChooseMusicFiles(MusicStartFolder());
  // The files go into the library, whatever list is shown: added to a playlist's or a CD's list
  // they would be in no library and lost with the next list shown.
  if (!chosen.empty()) ShowAllSongs();
  // Has to follow the switch to the library. Taken while a 12-track playlist was shown, the
  // difference would compare two unrelated lists.
  const int before = m_db->RowCount();
  const bool dupes = GetGlobals().CheckForDupes != 0;
  m_db->ResetRefusedFiles();
  m_db->AddFiles(chosen, dupes);
  // The folder of the last chosen file becomes the next start folder: "/music/a/x.mp3" stores
  // "/music/a".
  if (!chosen.empty())
    platform::WriteProfileString(kMainSection, "LastSongPath", fs::path(chosen.back()).parent_path().string());
  m_view.RowsChanged();
  platform::ShowStatusText(AddedFilesSummary(m_db->RowCount() - before, m_db->RefusedFiles()));
}

void LibraryController::AddDroppedFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  ShowAllSongs();
  std::vector<std::string> audio;
  // Only these three extensions pass, in either case, so "X.MP3" is taken. A dropped folder is not
  // searched; without such an extension it is skipped like other files.
  for (const std::string& path : paths) {
    const std::string ext = LowerExtension(path);
    if (ext == ".mp3" || ext == ".wma" || ext == ".wav") audio.push_back(path);
  }
  m_db->AddFiles(audio, GetGlobals().CheckForDupes != 0);
  m_view.RowsChanged();
}

// ---------------------------------------------------------------- the selected tracks

void LibraryController::RemoveSelectedTracks() {
  // The removal loop at the end needs these in ascending order: rows 2, 5 and 7 are removed as 2,
  // 4 and 5.
  const std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty()) return;
  if (!m_playlist.empty()) {
    // Only the playlist changes; no file and no library record goes.
    CXMLPlayList playlist = LibraryPlaylist();
    playlist.LoadPlaylist(m_playlist);
    // The shown rows do not change during this loop, because RemoveTrack works on the separate
    // playlist object; the row numbers therefore stay valid.
    for (int r : rows) playlist.RemoveTrack(m_db->GetTune(r));
    if (!playlist.SavePlaylist(m_playlist)) platform::AfxMessageBox(kPlaylistSaveError);
    // Shows the playlist from its file again, so after a failed save the list matches what is
    // stored and not the attempted removal.
    ShowPlaylist(m_playlist);
    return;
  }
  // Only a removal of several tracks asks first; a single one goes at once.
  if (rows.size() > 1 && platform::MessageBox(platform::LoadString(IDS_LIBRARY_REMOVE_TRACKS), kLibraryCaption,
                                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return;
  // Each deletion moves the later rows up by one.
  for (size_t k = 0; k < rows.size(); ++k) m_db->RemoveRow(rows[k] - static_cast<int>(k));
  // The old row numbers now stand for other tracks, so the selection is emptied before the view
  // redraws.
  m_view.SelectRows({});
  m_view.RowsChanged();
}

void LibraryController::ShowTrackProperties() {
  const std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty()) return;
  // The dialog gets copies; nothing in the database changes until UpdateTune below.
  std::vector<TuneRecord> records;
  for (int r : rows) records.push_back(m_db->GetTune(r));
  const std::optional<TrackPropertiesModel> edits = m_view.EditProperties(records);
  if (!edits) return;
  std::vector<std::string> failed;
  for (int r : rows) {
    TuneRecord record = m_db->GetTune(r);
    // Kept to tell whether the edit points the record at another file.
    const TuneRecord before = record;
    if (!edits->ApplyEdits(record)) continue;
    // A single track may be pointed at another file, whose tags are then read. With several tracks
    // selected this step is skipped. The comparison ignores case.
    if (rows.size() == 1 && (!platform::EqualsNoCase(record.Path, before.Path) ||
                             !platform::EqualsNoCase(record.FileName, before.FileName))) {
      // A title that is only the "file not found" text is replaced by the new file's name before
      // the tags are read: "song.mp3" gives "song".
      if (platform::EqualsNoCase(record.Title, platform::LoadString(IDS_LIBRARY_FILE_NOT_FOUND)))
        record.Title = fs::path(record.FileName).stem().string();
      m_db->ReadTags(record);
    }
    // Failures are collected so that the remaining rows are still updated and the messages come
    // after the loop, one for each file.
    if (!m_db->UpdateTune(r, record)) failed.push_back(record.GetFullPath());
  }
  for (const std::string& path : failed) {
    const TrackFileAccess access = CheckTrackFile(path);
    platform::AfxMessageBox(access.Exists && !access.Writable
                                ? "The tags of this file could not be written, it is read-only:\n" + path
                                : "The tags of this file could not be written:\n" + path,
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  // For lists other than a CD's, an empty m_playlist makes ShowPlaylist fall back to the full
  // library, so an active search filter ends here too.
  if (m_db->CurrentKind == TuneDatabase::ListKind::CdTracks)
    m_view.RowsChanged();
  else
    ShowPlaylist(m_playlist);
}

void LibraryController::CreatePlaylistFromSelection() {
  const std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty()) return;
  // The proposed name comes from the first selected track alone, even when the selection spans
  // several albums.
  const TuneRecord& first = m_db->GetTune(rows.front());
  const std::optional<std::string> name = m_view.AskPlaylistName(first.Artist + " - " + first.Album);
  if (!name) return;
  CXMLPlayList playlist = LibraryPlaylist();
  // A name that is taken (after the file-name clean-up) gets a number: no playlist is replaced.
  const std::string unique = UniquePlaylistName(LibraryFolder(), *name);
  // A playlist entry is the track's full path, added in the order the view lists the selection.
  for (int r : rows) playlist.Tunes.push_back(m_db->GetTune(r).GetFullPath());
  if (playlist.SavePlaylist(unique))
    m_view.PlaylistsChanged();
  else
    platform::AfxMessageBox(kPlaylistSaveError);
}

void LibraryController::AddSelectionToPlaylist(const std::string& name) {
  const std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty()) return;
  CXMLPlayList playlist = LibraryPlaylist();
  // The existing entries have to be loaded first: the save below writes this object, and the new
  // paths are appended to what it holds.
  playlist.LoadPlaylist(name);
  for (int r : rows) playlist.Tunes.push_back(m_db->GetTune(r).GetFullPath());
  if (!playlist.SavePlaylist(name)) platform::AfxMessageBox(kPlaylistSaveError);
}

// ---------------------------------------------------------------- the tree's playlists

void LibraryController::CreatePlaylist() {
  std::string proposed = "New Playlist";
  // Asks again until a name is accepted or the user cancels. A name that the file-name clean-up
  // leaves empty is refused with the same message as a taken one.
  while (const std::optional<std::string> name = m_view.AskPlaylistName(proposed)) {
    // The name is checked as the file it becomes: "a:b" and "a_b" are one playlist file.
    if (PlaylistNameTaken(PlaylistNames(LibraryFolder()), *name) || CXMLPlayList::PlaylistFileName(*name).empty()) {
      platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_PLAYLIST_EXISTS));
      // Offers the refused name again, so the user can amend it instead of starting over.
      proposed = *name;
      continue;
    }
    if (!LibraryPlaylist().SavePlaylist(*name)) platform::AfxMessageBox(kPlaylistSaveError);
    m_view.PlaylistsChanged();
    return;
  }
}

void LibraryController::RenamePlaylist(const std::string& name) {
  if (name.empty()) return;
  while (const std::optional<std::string> typed = m_view.AskPlaylistName(name)) {
    // A name that differs only in case counts as unchanged, so "rock" to "Rock" ends here without
    // a message.
    if (platform::EqualsNoCase(*typed, name)) return;
    if (LibraryPlaylist().RenamePlaylist(name, *typed)) {
      m_view.PlaylistsChanged();
      // The tree is refreshed first so that the new node can be found. It is looked up by the
      // cleaned-up file name, so typing "a:b" selects "a_b".
      m_view.SelectPlaylistNode(fs::path(CXMLPlayList::PlaylistFileName(*typed)).stem().string());
      return;
    }
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_DUPLICATE_PLAYLIST));
  }
}

// For a name already typed elsewhere: one attempt, and a refusal is only reported, where
// RenamePlaylist would ask again.
void LibraryController::RenamePlaylistTo(const std::string& previous, const std::string& typed) {
  if (previous.empty() || typed.empty() || platform::EqualsNoCase(previous, typed)) return;
  if (!LibraryPlaylist().RenamePlaylist(previous, typed))
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_DUPLICATE_PLAYLIST));
}

void LibraryController::DeletePlaylist(const std::string& name) {
  if (name.empty()) return;
  if (platform::MessageBox(platform::LoadString(IDS_LIBRARY_DELETE_PLAYLIST), "Delete Playlist",
                           platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
    return;
  // Zero means success here, unlike the true that saving and renaming return.
  if (LibraryPlaylist().DeletePlaylist(name) != 0) {
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_DELETE_PLAYLIST_FAILED));
    return;
  }
  m_view.ShowAllSongsNode();
  m_view.PlaylistsChanged();
}

void LibraryController::ExportPlaylist(const std::string& name) {
  if (name.empty()) return;
  CXMLPlayList playlist = LibraryPlaylist();
  playlist.LoadPlaylist(name);
  std::vector<TuneRecord> records;
  GetPlaylistRecords(*m_db, playlist, records);
  // The stored number is limited to the four formats, so a setting of 7 is read as 3.
  const int kind = std::clamp(platform::GetProfileInt(kTuneSection, "LastPLExportType", 0), 0, 3);
  platform::FileDialogRequest request;
  request.save = true;
  request.defaultExtension = ExportExtension(kind);
  request.initialName = platform::GetProfileString(kMainSection, "LastPlexportPath");
  request.filter = "Text file (*.txt)|*.txt|CueSheet (*.cue)|*.cue|M3U Playlist *.m3u|*.m3u|PlayList (*.pls)|*.pls||";
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_PATHMUSTEXIST;
  const std::optional<std::string> chosen = platform::RequestFileName(request);
  if (!chosen) return;
  // The format follows the name the user chose, not the type offered. It is remembered before the
  // export runs, so a failed export still changes the next default.
  const int chosenKind = ExportKindForFile(*chosen);
  platform::WriteProfileInt(kTuneSection, "LastPLExportType", chosenKind);
  if (playlist.Export(chosenKind, *chosen, &records) != 0) {
    platform::AfxMessageBox(platform::LoadString(IDS_LIBRARY_EXPORT_FAILED));
    return;
  }
  // Only the file name is stored, and only after a successful export: "/lists/mix.m3u" leaves
  // "mix.m3u" as the next proposal.
  platform::WriteProfileString(kMainSection, "LastPlexportPath", fs::path(*chosen).filename().string());
}

void LibraryController::ImportPlaylists() {
  const std::string folder = LibraryFolder();
  PlaylistImportReport report;
  // Yes searches a folder for playlists, any other answer lets the user pick files; both ways fill
  // the same report. Cancelling either picker ends the command without a summary.
  if (platform::MessageBox(platform::LoadString(IDS_LIBRARY_SEARCH_PLAYLISTS), "Search For Playlist?",
                           platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
    const std::optional<std::string> start = m_view.ChoosePlaylistFolder(UserMusicFolder());
    if (!start) return;
    platform::ShowStatusText(platform::LoadString(IDS_LIBRARY_SEARCHING_PLAYLISTS));
    g_Abort = 0;
    WaitCursor wait(m_view);
    // This progress window and the wait cursor both end with the branch, before the summary box
    // appears.
    std::unique_ptr<ILibraryScanProgress> progress = m_view.OpenScanProgress();
    report = ScanForPlaylists(folder, *start, true, progress.get());
  } else {
    const std::vector<std::string> files =
        m_view.ChoosePlaylistFiles(platform::GetProfileString(kMainSection, "LastPlImportPath"));
    if (files.empty()) return;
    for (const std::string& file : files) report.Add(file, ImportAsPlaylist(folder, file));
    // The last file's folder is where the next file picker starts; the folder search does not
    // change it.
    platform::WriteProfileString(kMainSection, "LastPlImportPath", fs::path(files.back()).parent_path().string());
  }
  platform::ShowStatusText(platform::LoadString(IDS_READY));
  m_view.PlaylistsChanged();
  // The information icon needs at least one saved playlist, no failure and no missing entry. A
  // search that found nothing therefore shows the warning icon.
  const bool clean = report.Failed.empty() && report.MissingEntries == 0 && !report.Saved.empty();
  platform::MessageBox(PlaylistImportSummary(report), "Import Playlist",
                       platform::MB_OK | (clean ? platform::MB_ICONINFORMATION : platform::MB_ICONEXCLAMATION));
}

std::string LibraryController::GetSelectedTunePath() const {
  const std::vector<int> rows = m_view.SelectedRows();
  return rows.empty() ? std::string() : m_db->GetTune(rows.front()).GetFullPath();
}

int LibraryController::FindMissingFiles() {
  std::vector<int> missing;
  {
    WaitCursor wait(m_view);
    // Only the rows now shown are checked. The test is for reading, so a file that exists but
    // cannot be read counts as missing too.
    for (int r = 0; r < m_db->RowCount(); ++r)
      if (::access(m_db->GetTune(r).GetFullPath().c_str(), R_OK) != 0) missing.push_back(r);
    // Selects the rows found, ready for a command such as removing them; when none is missing,
    // this empties the selection.
    m_view.SelectRows(missing);
  }
  if (missing.empty()) {
    platform::MessageBox(platform::LoadString(IDS_LIBRARY_NO_MISSING_FILES), "No Missing Audio Files",
                         platform::MB_OK | platform::MB_ICONINFORMATION);
  } else {
    platform::MessageBox(platform::LoadFormatString1(IDS_LIBRARY_MISSING_FILES, std::to_string(missing.size())),
                         "Missing Audio Files", platform::MB_OK | platform::MB_ICONSTOP);
  }
  return static_cast<int>(missing.size());
}

void LibraryController::MoveSelectedRowTo(int target) {
  // The library has no order of its own to rearrange, so a drag there only beeps.
  if (m_db->CurrentKind == TuneDatabase::ListKind::Library) {
    m_view.Beep();
    return;
  }
  if (target < 0) return;
  const std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty() || rows.front() == target) return;
  const int source = rows.front();
  // A copy, because the insertion and removal below shift the rows. Only the first selected row is
  // moved.
  const TuneRecord record = m_db->GetTune(source);
  m_db->InsertTune(record, target);
  // The insertion comes first, so a source at or after it has moved down by one. Row 5 to 2: the
  // copy is at 2 and the old row, now 6, goes. Row 2 to 5: the copy goes in at 5, row 2 is
  // removed, and the track ends at 4.
  m_db->RemoveRow(target < source ? source + 1 : source);
  m_view.RowsChanged();
  // A playlist's new order is written at once; for other lists this method writes nothing to disk.
  if (!m_playlist.empty()) m_db->SaveAsPlaylist(m_playlist);
}

void LibraryController::OpenSelectedFolder() {
  const std::vector<int> rows = m_view.SelectedRows();
  if (rows.empty()) return;
  // Only a folder that exists is handed to the desktop (a stale or odd record could name anything).
  const std::string folder = m_db->GetTune(rows.front()).Path;
  if (!IsOpenableFolder(folder)) {
    platform::AfxMessageBox("The folder of this track does not exist:\n" + folder, platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  // A refusal by the desktop is reported separately from a folder that does not exist, since the
  // cause lies in the system's setup.
  if (!m_view.OpenFolder(folder))
    platform::AfxMessageBox("No file manager is set up to show folders, so the folder of this track could not be "
                            "opened:\n" + folder,
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void LibraryController::WelcomeQuestion(const std::string& databasePath) {
  if (!WelcomeQuestionDue()) return;
  // Only a Yes starts the folder scan, which then saves to the given database path unless that is
  // empty.
  if (platform::MessageBox(platform::LoadString(IDS_LIBRARY_WELCOME), platform::LoadString(IDS_LIBRARY_SEARCH_FOR_TUNES),
                           platform::MB_YESNO | platform::MB_ICONINFORMATION) == platform::IDYES)
    AddFolder(databasePath);
}

}  // namespace library
