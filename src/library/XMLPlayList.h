#pragma once
// One playlist of the tune library in memory: the ordered full paths of its tunes, loaded from and
// saved to "<library folder>/VXPlaylists/<name>.xml", deleted and renamed there, exported to text,
// CUE, M3U and PLS files, and imported from wave lists, M3U, CUE and playlist XML files.
//
// A playlist name becomes a file name only after sanitising: it can never leave the playlists
// folder. Imported paths are untrusted (library/PlaylistFormats.h).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codecs/TuneRecord.h"

// The sub-folder of the library folder that holds the playlists (any case of it is the same folder
// to users coming from a case-insensitive file system: an existing one is found without regard to case).
inline constexpr const char* kPlaylistFolderName = "VXPlaylists";

class CXMLPlayList {
 public:
  enum ExportKind { kExportText = 0, kExportCue = 1, kExportM3u = 2, kExportPls = 3 };

  CXMLPlayList();
  virtual ~CXMLPlayList();

  std::vector<std::string> Tunes;
  std::string LibraryFolder;
  std::string Name;

  void SetLibraryFolder(const std::string& folder) { LibraryFolder = folder; }
  bool SavePlaylist(const std::string& name);
  bool LoadPlaylist(const std::string& name);
  bool LoadFile(const std::string& fullPath);
  // 0 on success, nonzero when no file was deleted.
  int DeletePlaylist(const std::string& name);
  // Nonzero on success; 0 on failure or when the new name is taken.
  int RenamePlaylist(const std::string& oldName, const std::string& newName);
  void RemoveTrack(const TuneRecord& record);
  // 0 on success (also for an unknown kind), -1 when the text file, 1 when another file cannot be
  // written. `m3uFullPaths` answers the M3U full-path question; without it the user is asked.
  int Export(int kind, const std::string& target, const std::vector<TuneRecord>* records = nullptr,
             std::optional<bool> m3uFullPaths = std::nullopt);
  // Replaces the list by the entries of a wave list, M3U, CUE or playlist XML file; the list stays
  // as it was when the file cannot be read. Without `why` a failure is shown in a message box;
  // with it, the failure is described there ("could not be read ...") and nothing is shown.
  bool Import(const std::string& path, std::string* why = nullptr);

  // The playlist file name of `name` (sanitised, with ".xml"); empty when nothing usable is left.
  static std::string PlaylistFileName(const std::string& name);
  // The playlists folder of `libraryFolder`: an existing folder of that name in any case, else the
  // folder as it would be made.
  static std::filesystem::path PlaylistFolder(const std::string& libraryFolder);
  // The file of the named playlist; empty when the name gives no file name.
  std::filesystem::path PlaylistPath(const std::string& name) const;

 private:
  // A list longer than a playlist may hold is refused whole; `tooMany` set, it is not reported.
  // `errorLine` receives the line where a file that is no well-formed XML goes wrong, else 0.
  bool LoadDocument(const std::filesystem::path& path, bool collapseDoubleSeparators, bool* tooMany = nullptr,
                    size_t* errorLine = nullptr);
};

namespace library {
// Installs the library's playlists as the batch's playlist reader and the document's playlist store.
void InstallPlaylistServices();
}  // namespace library
