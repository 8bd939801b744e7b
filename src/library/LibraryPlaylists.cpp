/*
 * Connects playlists with the library: lists them by their files, finds free names, resolves their
 * entries to track records, and imports playlist files from a folder tree. A folder search walks
 * the tree, imports each playlist file it accepts under a free name, and gathers the outcomes in
 * one report, which is then turned into the text for the user. Names are compared through the file
 * name they become, so names that differ only in case count as the same playlist.
 */
#include "library/LibraryPlaylists.h"

#include <algorithm>
#include <system_error>

#include "library/TuneDatabase.h"
#include "library/XMLPlayList.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "platform/Pump.h"
#include "platform/Text.h"
#include "wave/GlobalHelpers.h"

namespace library {

namespace fs = std::filesystem;

// Appends one record per entry, in playlist order and with repeated entries kept, so rows match
// the positions in Tunes when the caller passes an empty vector.
void GetPlaylistRecords(const TuneDatabase& database, const CXMLPlayList& playlist, std::vector<TuneRecord>& records) {
  // The index is built once per call, which spares a pass through the whole library for every
  // entry.
  const TuneFileIndex library(database.Library);
  for (const std::string& entry : playlist.Tunes) {
    const fs::path p(entry);
    const std::string folder = p.parent_path().string();
    const std::string name = p.filename().string();
    const int64_t found = library.Find(folder, name);
    if (found >= 0) {
      records.push_back(database.Library[static_cast<size_t>(found)]);
    } else {
      // An entry the library does not know still gets a row, carrying just its folder and file
      // name; skipping it would shift the rows against the playlist's entries.
      TuneRecord r;
      r.Clear();
      r.Path = folder;
      r.FileName = name;
      records.push_back(std::move(r));
    }
  }
}

std::vector<std::string> PlaylistNames(const std::string& libraryFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list instead of an exception. An error from the
  // file check below does not end the listing, since increment sets ec anew before the loop tests
  // it.
  for (fs::directory_iterator it(CXMLPlayList::PlaylistFolder(libraryFolder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && platform::ExtensionIs(it->path(), "xml")) names.push_back(it->path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool PlaylistNameTaken(const std::vector<std::string>& names, const std::string& name) {
  // Both sides go through PlaylistFileName because two different names may end up as the same
  // file, and saving the second would then hit the first one's file.
  const std::string file = CXMLPlayList::PlaylistFileName(name);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return platform::EqualsNoCase(CXMLPlayList::PlaylistFileName(n), file);
  });
}

// False means either that the name is taken or that saving failed; the caller cannot tell which
// from the result.
bool SaveNewPlaylist(const std::string& libraryFolder, const std::string& name, const std::vector<std::string>& paths) {
  if (PlaylistNameTaken(PlaylistNames(libraryFolder), name)) return false;
  CXMLPlayList list;
  list.SetLibraryFolder(libraryFolder);
  list.Tunes = paths;
  return list.SavePlaylist(name);
}

std::string NumberedPlaylistName(const std::string& libraryFolder, const std::string& name) {
  CXMLPlayList list;
  list.SetLibraryFolder(libraryFolder);
  const fs::path path = list.PlaylistPath(name);
  if (path.empty()) return {};
  const std::vector<std::string> names = PlaylistNames(libraryFolder);
  const std::string numbered = MakeUniqueFileName(path.string(), 1, [&](const std::string& candidate) {
    std::error_code ec;
    // A candidate is taken when a listed playlist has its name or when anything lies at its path.
    // symlink_status does not follow links, so a link whose target is gone also counts as taken.
    return PlaylistNameTaken(names, GetFileTitlePart(candidate)) || fs::exists(fs::symlink_status(candidate, ec));
  });
  return numbered.empty() ? std::string() : GetFileTitlePart(numbered);
}

// Keeps a free name as it is. With "Mix" and "Mix (2)" taken the result is "Mix (3)"; if every
// number up to 9999 is taken it is empty, which callers must check.
std::string UniquePlaylistName(const std::string& libraryFolder, const std::string& name) {
  const std::vector<std::string> names = PlaylistNames(libraryFolder);
  if (!PlaylistNameTaken(names, name)) return name;
  for (int n = 2; n < 10000; ++n) {
    const std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!PlaylistNameTaken(names, candidate)) return candidate;
  }
  return {};
}

// There are three outcomes: unreadable (Imported false, Why set), read but not saved (Imported
// true, SavedName empty, Why set), and saved (SavedName set).
PlaylistImportResult ImportAsPlaylist(const std::string& libraryFolder, const fs::path& file) {
  PlaylistImportResult result;
  CXMLPlayList list;
  list.SetLibraryFolder(libraryFolder);
  if (!list.Import(file.string(), &result.Why)) return result;
  result.Imported = true;
  for (const std::string& entry : list.Tunes) {
    std::error_code ec;
    // Missing entries are counted but stay in the list. An entry whose check fails with an error
    // counts as missing too, because exists then returns false.
    if (!fs::exists(entry, ec)) ++result.MissingEntries;
  }
  const std::string name = UniquePlaylistName(libraryFolder, file.stem().string());
  if (!name.empty() && list.SavePlaylist(name))
    result.SavedName = list.Name;
  else
    result.Why = "could not be saved as a playlist in " + CXMLPlayList::PlaylistFolder(libraryFolder).string();
  return result;
}

void PlaylistImportReport::Add(const fs::path& file, const PlaylistImportResult& result) {
  // SavedName decides, not Imported, so a playlist that was read but could not be saved is listed
  // as failed, and its missing entries stay out of the total.
  if (result.SavedName.empty()) {
    Failed.push_back(file.string() + ": " + result.Why);
    return;
  }
  Saved.push_back(result.SavedName);
  MissingEntries += result.MissingEntries;
}

std::string PlaylistImportSummary(const PlaylistImportReport& report) {
  std::string text = report.Saved.empty() ? std::string("No playlist was imported.")
                                          : ImportedPlaylistsText(static_cast<int>(report.Saved.size())) + ":";
  for (const std::string& name : report.Saved) text += "\n  " + name;
  if (report.MissingEntries > 0)
    text += "\n\n" + std::to_string(report.MissingEntries) +
            (report.MissingEntries == 1 ? " track names a file that is not there; it stays in its playlist."
                                        : " tracks name files that are not there; they stay in their playlists.");
  if (!report.Failed.empty()) {
    text += "\n\nNot imported:";
    for (const std::string& failure : report.Failed) text += "\n  " + failure;
  }
  return text;
}

namespace {

bool IsPlaylistFile(const fs::path& p) {
  return platform::ExtensionIs(p, "m3u") || platform::ExtensionIs(p, "cue") || platform::ExtensionIs(p, "wls") ||
         platform::ExtensionIs(p, "xml");
}

// Works depth first and adds to the one report shared by all levels, so a cancelled search still
// returns what was imported up to then.
void ScanFolder(const std::string& libraryFolder, const fs::path& folder, bool recurse, ILibraryScanProgress* progress,
                PlaylistImportReport& report) {
  if (progress) progress->SetText((folder / "*.*").string());
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  // The entries are collected before any is handled, as directory order is unspecified and
  // importing can write files meanwhile. Sorting makes the numbering repeatable: of two files with
  // the same stem, the one reached first gets the plain name and the later one " (2)".
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& e : entries) {
    // Messages are pumped after each entry, which lets g_Abort change during the search. It is not
    // reset here, so it must be false at the start; once set, the outer levels stop at their next
    // entry as well.
    if (g_Abort) return;
    std::error_code sec;
    // The status is that of the link itself, so linked folders and files are passed over and a
    // link back to a parent folder cannot cause endless recursion.
    const fs::file_status status = e.symlink_status(sec);
    if (fs::is_directory(status)) {
      // The library's own playlists are no foreign ones to import again.
      const bool ownPlaylists = fs::equivalent(e.path(), CXMLPlayList::PlaylistFolder(libraryFolder), sec);
      if (recurse && !ownPlaylists) ScanFolder(libraryFolder, e.path(), recurse, progress, report);
    } else if (fs::is_regular_file(status) && IsPlaylistFile(e.path())) {
      report.Add(e.path(), ImportAsPlaylist(libraryFolder, e.path()));
      if (progress) progress->SetItem(ImportedPlaylistsText(static_cast<int>(report.Saved.size())));
    }
    platform::PumpMessages();
  }
}

}  // namespace

std::string ImportedPlaylistsText(int count) {
  return std::to_string(count) + (count == 1 ? " playlist imported" : " playlists imported");
}

PlaylistImportReport ScanForPlaylists(const std::string& libraryFolder, const fs::path& folder, bool recurse,
                                      ILibraryScanProgress* progress) {
  PlaylistImportReport report;
  if (progress) progress->SetItem(ImportedPlaylistsText(0));
  ScanFolder(libraryFolder, folder, recurse, progress, report);
  return report;
}

// The kinds pair with ExportExtension below and both must change together: "a.m3u" gives 2, and 2
// gives "m3u". Any other extension is 0, plain text.
int ExportKindForFile(const std::string& path) {
  const fs::path p(path);
  if (platform::ExtensionIs(p, "cue")) return 1;
  if (platform::ExtensionIs(p, "m3u")) return 2;
  if (platform::ExtensionIs(p, "pls")) return 3;
  return 0;
}

const char* ExportExtension(int kind) {
  switch (kind) {
    case 1: return "cue";
    case 2: return "m3u";
    case 3: return "pls";
    default: return "txt";
  }
}

}  // namespace library
