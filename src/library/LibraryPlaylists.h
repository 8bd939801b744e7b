#pragma once
// The playlist logic of the library window, apart from its views: the library records of a
// playlist's entries, the search for foreign playlists to import, the names of the playlists of
// the library folder, and the export type chosen by a file's extension.
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"

class CXMLPlayList;
class TuneDatabase;
class ILibraryScanProgress;

namespace library {

// One record per playlist entry, in order: the library record of that file, else a cleared record
// holding only the folder and file name.
void GetPlaylistRecords(const TuneDatabase& database, const CXMLPlayList& playlist, std::vector<TuneRecord>& records);

// The names of the playlists of the library folder (the playlist files without ".xml"), sorted.
std::vector<std::string> PlaylistNames(const std::string& libraryFolder);
// Whether `name` would be the file of an existing playlist (sanitised names, compared without
// regard to case).
bool PlaylistNameTaken(const std::vector<std::string>& names, const std::string& name);
// Saves a new playlist `name` holding `paths` (in order) in the library of `libraryFolder`; false
// when the library has a playlist of that name already (never written over) or it could not be saved.
bool SaveNewPlaylist(const std::string& libraryFolder, const std::string& name, const std::vector<std::string>& paths);
// The name to save a new playlist under after the library refused `name`: `name` numbered as
// MakeUniqueFileName numbers a file ("Songs1", "take2" after "take1"), the first that no playlist
// of the library has (compared as PlaylistNameTaken compares) and whose file is not there. Empty
// when there is none.
std::string NumberedPlaylistName(const std::string& libraryFolder, const std::string& name);
// `name`, or "name (2)", "name (3)", ... when a playlist of that name exists: an import never
// replaces a playlist.
std::string UniquePlaylistName(const std::string& libraryFolder, const std::string& name);

// Imports `file` (wave list, M3U, CUE or playlist XML) and saves it as a new playlist named after
// the file (made unique: an import never replaces a playlist). Shows nothing: the result says what
// came of it. Entries whose file is not there are kept (a drive may be away) and counted.
struct PlaylistImportResult {
  bool Imported = false;
  std::string SavedName;   // empty when no playlist was saved
  int MissingEntries = 0;  // entries naming a file that is not there
  std::string Why;         // why no playlist was saved
};
PlaylistImportResult ImportAsPlaylist(const std::string& libraryFolder, const std::filesystem::path& file);

// What one Import Playlist command did, told once at its end.
struct PlaylistImportReport {
  std::vector<std::string> Saved;   // the playlists made, in order
  int MissingEntries = 0;           // their entries naming a file that is not there
  std::vector<std::string> Failed;  // "<file>: <why>" for each file that gave no playlist
  void Add(const std::filesystem::path& file, const PlaylistImportResult& result);
};
// The message that tells it: the playlists made, the missing files they keep, the files that gave
// none and why.
std::string PlaylistImportSummary(const PlaylistImportReport& report);

// Imports every playlist file (wave list, M3U, CUE, playlist XML) below `folder` (sub-folders when
// `recurse`, never through a symbolic link, nor into the library's own playlists folder), in name
// order, as new playlists; stops when the abort flag is set. Pumps messages after
// each entry and reports the folder to `progress`.
PlaylistImportReport ScanForPlaylists(const std::string& libraryFolder, const std::filesystem::path& folder,
                                      bool recurse, ILibraryScanProgress* progress);
// The progress line of that search: how many playlists it imported so far.
std::string ImportedPlaylistsText(int count);

// Export kinds by extension: "cue" 1, "m3u" 2, "pls" 3, anything else 0 (text); and back.
int ExportKindForFile(const std::string& path);
const char* ExportExtension(int kind);

}  // namespace library
