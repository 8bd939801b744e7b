/*
 * Keeps a playlist as a list of paths, stores it as XML in a folder of the library, and reads or
 * writes other playlist formats. SavePlaylist and LoadPlaylist find their file through
 * PlaylistPath, while LoadFile and Import take a path from the caller. XML input goes through
 * LoadDocument, which streams the file into a PlaylistReader and touches the object only after the
 * whole file was read. LoadDocument adds to the entries present, whereas Import replaces them. At
 * the end, small adapters offer the same operations to the rest of the program through the
 * playlist interfaces.
 */
#include "library/XMLPlayList.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <memory>
#include <system_error>

#include "document/PlaylistStoreInterface.h"
#include "filters/framework/PlaylistInterface.h"
#include "library/LibraryPlaylists.h"
#include "library/LibraryText.h"
#include "library/PlaylistFormats.h"
#include "library/XmlStream.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveIO.h"

namespace fs = std::filesystem;

namespace {

// Longest playlist file name: the usual 255-byte limit less the extension.
constexpr size_t kMaxPlaylistNameBytes = 250;

// A new name for a file that must not replace an existing one.
bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
  // The kernel tests for the target and renames in one step, so a file that appears at the last
  // moment is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS say that the flag or the call is not supported. Other errors, such as EEXIST
  // for a name in use, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a second link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Both names now lead to the same file; removing the old one completes the rename.
  return ::unlink(from.c_str()) == 0;
}

fs::path FolderOf(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // A bare "list.m3u" has an empty parent path, so it is made absolute first and yields the
  // current directory. The file need not exist for this.
  return (ec ? fs::path(path) : absolute).parent_path();
}

// A playlist longer than the reader takes is refused whole: a part of it saved back would lose the rest.
void ReportTooManyEntries(const fs::path& path) {
  platform::AfxMessageBox("The playlist\n" + path.string() + "\nholds more than " +
                              std::to_string(library::kMaxPlaylistEntries) + " tracks and was not read.",
                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// The playing time of a file in whole milliseconds, 0 when it cannot be read.
int64_t PlayingTimeMillis(const std::string& path) {
  uint32_t dataBytes = 0;
  int channels = 0, sampleRate = 0;
  double seconds = 0;
  if (CWaveIO::GetFileInfo(path, &dataBytes, &channels, &sampleRate, nullptr, nullptr, &seconds, nullptr, nullptr) != 0)
    return 0;
  // The fraction below a millisecond is cut off: 2.5 seconds give 2500. Zero, negative and NaN
  // values all fail the comparison and give 0.
  return seconds > 0 ? static_cast<int64_t>(seconds * 1000.0) : 0;
}

}  // namespace

CXMLPlayList::CXMLPlayList() : LibraryFolder(GetGlobals().TuneDBPath) {}

CXMLPlayList::~CXMLPlayList() = default;

std::string CXMLPlayList::PlaylistFileName(const std::string& name) {
  std::string file = name;
  SanitizeFileName(file);
  if (file.size() > kMaxPlaylistNameBytes) {
    // The byte at the cut is the first one dropped, so it must begin a character. If a two-byte
    // character occupies bytes 249 and 250, the cut moves back to 249 and the character goes as a
    // whole.
    size_t cut = kMaxPlaylistNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(file[cut]) & 0xC0) == 0x80) --cut;  // keep whole characters
    file.resize(cut);
  }
  // An empty result tells the callers that the name cannot be used; ".xml" alone is never
  // returned.
  return file.empty() ? std::string() : file + ".xml";
}

fs::path CXMLPlayList::PlaylistFolder(const std::string& libraryFolder) {
  const fs::path library(libraryFolder);
  std::error_code ec;
  // Looks for an existing folder whose name matches in any case, so that a second one differing
  // only in case is not started beside it. A library that cannot be listed skips or ends the loop
  // and gets the standard name, which may not exist yet.
  for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
    if (platform::EqualsNoCase(it->path().filename().string(), kPlaylistFolderName) && it->is_directory(ec))
      return it->path();
  }
  return library / kPlaylistFolderName;
}

// The path is empty when the name or the library folder is unusable, and callers must test for
// that. The library folder is listed again on each call.
fs::path CXMLPlayList::PlaylistPath(const std::string& name) const {
  const std::string file = PlaylistFileName(name);
  if (file.empty() || LibraryFolder.empty()) return {};
  return PlaylistFolder(LibraryFolder) / file;
}

bool CXMLPlayList::SavePlaylist(const std::string& name) {
  if (name.empty() || LibraryFolder.empty()) return false;
  const fs::path path = PlaylistPath(name);
  if (path.empty()) return false;
  // The name is taken back from the path, so the document holds the cleaned and shortened name
  // that the file really has. It changes even if the write below fails.
  Name = path.stem().string();
  std::string doc = "<?xml version=\"1.0\"?>\n<VXPlaylist>\n\t<Name>";
  library::AppendXmlText(doc, Name);
  doc += "</Name>\n\t<List>\n";
  for (const std::string& tune : Tunes) {
    doc += "\t\t<Tune>";
    library::AppendXmlText(doc, tune);
    doc += "</Tune>\n";
  }
  doc += "\t</List>\n</VXPlaylist>\n";
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The error code is tested instead of the return value, which is also false when the folder
  // already exists.
  if (ec) return false;
  return platform::WriteFileAtomically(path, doc);
}

namespace {

// The entries of a playlist file read element by element: the Tune elements of the root's first
// List element, or of the root itself when it has no List. An entry's text is its first piece of
// text that is not only white space.
class PlaylistReader : public library::XmlStreamHandler {
 public:
  PlaylistReader(const fs::path& folder, bool collapseDoubleSeparators)
      : m_folder(folder), m_collapse(collapseDoubleSeparators) {}

  bool StartElement(std::string_view name, const char**) override {
    // The depth counts the element being opened, so the root is 1. A Tune counts at depth 2, or at
    // depth 3 inside the first List; Tunes in a second List are ignored because m_inList is not
    // set again.
    ++m_depth;
    if (m_depth == 1) return name == "VXPlaylist" || Refuse();
    if (m_depth == 2 && name == "List" && !m_listSeen) {
      m_listSeen = m_inList = true;
      return true;
    }
    const bool tune = name == "Tune" && ((m_depth == 2) || (m_depth == 3 && m_inList));
    if (tune) {
      m_tuneDepth = m_depth;
      m_text.clear();
      m_textDone = false;
    } else if (m_tuneDepth && m_depth == m_tuneDepth + 1 && !m_textDone) {
      if (IsBlank(m_text))
        m_text.clear();
      else
        m_textDone = true;
    }
    return true;
  }

  bool EndElement(std::string_view) override {
    // m_tuneDepth is 0 outside a Tune and the depth here is at least 1, so the two match only at
    // the end of the Tune being read.
    if (m_depth == m_tuneDepth) {
      m_tuneDepth = 0;
      if (!m_textDone && IsBlank(m_text)) m_text.clear();
      if (!Add(m_depth == 2 ? m_rootTunes : m_listTunes)) return false;
    } else if (m_depth == 2 && m_inList) {
      m_inList = false;
    }
    // Lowered last, because the tests above need the depth of the element that is closing.
    --m_depth;
    return true;
  }

  bool Text(std::string_view text) override {
    // Text inside elements nested in the Tune has a greater depth and is skipped.
    if (!m_tuneDepth || m_depth != m_tuneDepth || m_textDone) return true;
    // The text of one entry may arrive in several calls, so the limit applies to the sum. This
    // also bounds the memory one entry can take.
    if (m_text.size() + text.size() > library::kMaxImportedPathBytes) {
      m_text.assign(library::kMaxImportedPathBytes + 1, '?');  // too long for a path: dropped
      m_textDone = true;
      return true;
    }
    m_text.append(text);
    return true;
  }

  bool TooMany() const { return m_tooMany; }
  bool NotPlaylist() const { return m_notPlaylist; }
  // One List, even an empty one, makes the root's own Tunes irrelevant. The entries are moved out,
  // so this is for a single call after reading.
  std::vector<std::string> Take() { return std::move(m_listSeen ? m_listTunes : m_rootTunes); }

 private:
  static bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
  bool Refuse() {
    m_notPlaylist = true;
    return false;
  }
  bool Add(std::vector<std::string>& into) {
    // Tested before adding, so exactly kMaxPlaylistEntries are accepted and the next Tune is
    // refused. Entries of both lists count together.
    if (m_rootTunes.size() + m_listTunes.size() >= library::kMaxPlaylistEntries) {
      m_tooMany = true;
      return false;
    }
    std::string entry = m_collapse ? CollapseDoubleBackslashes(m_text) : std::move(m_text);
    // An entry for which ImportedPath gives no path is left out without ending the read.
    if (auto p = library::ImportedPath(entry, m_folder)) into.push_back(std::move(*p));
    // The text may have been moved from above; clearing it gives it a known state again.
    m_text.clear();
    return true;
  }

  const fs::path m_folder;
  const bool m_collapse;
  int m_depth = 0;
  bool m_listSeen = false;
  bool m_inList = false;
  int m_tuneDepth = 0;  // the depth of the Tune element being read, 0 outside one
  std::string m_text;
  bool m_textDone = false;
  bool m_tooMany = false;
  bool m_notPlaylist = false;
  // Two lists are needed because Tunes of the root can come before its List; which list counts is
  // known only at the end.
  std::vector<std::string> m_rootTunes;
  std::vector<std::string> m_listTunes;
};

}  // namespace

bool CXMLPlayList::LoadDocument(const fs::path& path, bool collapseDoubleSeparators, bool* tooMany,
                                size_t* errorLine) {
  PlaylistReader reader(FolderOf(path.string()), collapseDoubleSeparators);
  const library::XmlStreamResult result =
      library::StreamXmlFile(path, library::kMaxPlaylistFileBytes, reader, errorLine);
  // Asked before the general result, so that a refusal for length is reported as such. With a
  // tooMany pointer the caller does the reporting and no box appears here.
  if (reader.TooMany()) {
    if (tooMany)
      *tooMany = true;
    else
      ReportTooManyEntries(path);
    return false;
  }
  if (result != library::XmlStreamResult::Ok) return false;
  Name.clear();
  std::vector<std::string> tunes = reader.Take();
  // Entries already present stay in front of the new ones, so loading twice into one object joins
  // the lists.
  if (Tunes.empty())
    Tunes = std::move(tunes);
  else
    Tunes.insert(Tunes.end(), std::make_move_iterator(tunes.begin()), std::make_move_iterator(tunes.end()));
  return true;
}

bool CXMLPlayList::LoadPlaylist(const std::string& name) {
  const fs::path path = PlaylistPath(name);
  return !path.empty() && LoadDocument(path, true);
}

// Unlike LoadPlaylist, this leaves doubled backslashes in the entries as they stand.
bool CXMLPlayList::LoadFile(const std::string& fullPath) { return LoadDocument(fullPath, false); }

// Returns 0 for success and 1 for failure, a missing file included.
int CXMLPlayList::DeletePlaylist(const std::string& name) {
  const fs::path path = PlaylistPath(name);
  std::error_code ec;
  // Folders are refused here because fs::remove would delete an empty one. The status does not
  // follow links, so a link to a folder is removed as a link.
  if (path.empty() || fs::is_directory(fs::symlink_status(path, ec))) return 1;
  return fs::remove(path, ec) ? 0 : 1;
}

// Returns 1 for success and 0 for failure, the reverse of DeletePlaylist. Only the file name
// changes: the Name element inside keeps its text, which PlaylistReader ignores.
int CXMLPlayList::RenamePlaylist(const std::string& oldName, const std::string& newName) {
  const fs::path from = PlaylistPath(oldName);
  const fs::path to = PlaylistPath(newName);
  std::error_code ec;
  if (from.empty() || to.empty() || !fs::is_regular_file(fs::symlink_status(from, ec))) return 0;
  return RenameWithoutReplacing(from, to) ? 1 : 0;
}

void CXMLPlayList::RemoveTrack(const TuneRecord& record) {
  const std::string full = record.GetFullPath();
  for (auto it = Tunes.begin(); it != Tunes.end(); ++it) {
    if (*it == full) {
      // Erasing invalidates the iterator, so the search ends here; a second entry with the same
      // path stays in the list.
      Tunes.erase(it);
      return;
    }
  }
}

// Success is 0; a failed text export gives -1 and the other failures 1. An unknown kind writes
// nothing and also gives 0.
int CXMLPlayList::Export(int kind, const std::string& target, const std::vector<TuneRecord>* records,
                         std::optional<bool> m3uFullPaths) {
  switch (kind) {
    case kExportText: {
      std::vector<int64_t> millis;
      millis.reserve(Tunes.size());
      // An unreadable file still adds a 0, which keeps the times in step with Tunes, index by
      // index.
      for (const std::string& tune : Tunes) millis.push_back(PlayingTimeMillis(tune));
      if (platform::WriteFileAtomically(target, library::FormatTextExport(Tunes, millis))) return 0;
      platform::AfxMessageBox(IDS_LIBRARY_EXPORT_TEXT_FAILED);
      return -1;
    }
    case kExportCue:
      if (platform::WriteFileAtomically(target, library::FormatCueExport(Tunes))) return 0;
      platform::AfxMessageBox(IDS_LIBRARY_CREATE_CUESHEET_FAILED);
      return 1;
    case kExportM3u: {
      // An unwritable folder is reported before the user is asked anything.
      const fs::path folder = FolderOf(target);
      if (::access(folder.c_str(), W_OK) != 0) {
        platform::AfxMessageBox(IDS_LIBRARY_CREATE_PLAYLIST_FAILED);
        return 1;
      }
      // The question is asked only when the caller has not already decided.
      const bool fullPaths =
          m3uFullPaths ? *m3uFullPaths
                       : platform::AfxMessageBox(IDS_LIBRARY_M3U_FULL_PATHS, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                                   platform::IDYES;
      if (platform::WriteFileAtomically(target, library::FormatM3uExport(Tunes, records, fullPaths))) return 0;
      platform::AfxMessageBox(IDS_LIBRARY_CREATE_PLAYLIST_FAILED);
      return 1;
    }
    case kExportPls:
      if (platform::WriteFileAtomically(target, library::FormatPlsExport(Tunes, records))) return 0;
      platform::AfxMessageBox(IDS_LIBRARY_CREATE_PLAYLIST_FAILED);
      return 1;
    default:
      return 0;
  }
}

namespace {
// The reasons Import can fail; the line number that belongs to Damaged is kept separately in
// errorLine.
enum class ImportFailure { None, Unreadable, TooMany, NotPlaylist, NotAFile, Damaged };
}  // namespace

// On failure Tunes stays as it was. With `why` the reason goes there as the rest of a sentence
// about the file and no box is shown; without it, some failures bring up a message box.
bool CXMLPlayList::Import(const std::string& path, std::string* why) {
  const fs::path file(path);
  const fs::path folder = FolderOf(path);
  // This value remains when no branch below knows the extension.
  ImportFailure failure = ImportFailure::NotPlaylist;
  const bool m3u = platform::ExtensionIs(file, "m3u");
  size_t errorLine = 0;
  std::error_code existsError;
  // A missing file passes this test on purpose of the branches below, which then report it as
  // unreadable.
  if (fs::exists(file, existsError) && !platform::IsRegularFile(file)) {
    // A FIFO, device, socket or folder is never read: a FIFO would hold the window for good.
    failure = ImportFailure::NotAFile;
  } else if (platform::ExtensionIs(file, "wls")) {
    std::optional<library::PlaylistPaths> list;
    if (const auto bytes = platform::ReadWholeFile(file, library::kMaxPlaylistFileBytes))
      list = library::ParseWaveList(*bytes, file.parent_path());
    // The list is empty both when the file could not be read and when its content could not be
    // parsed, so the two share one failure.
    if (list) {
      Tunes = std::move(list->Paths);
      return true;
    }
    failure = ImportFailure::Unreadable;
  } else if (m3u || platform::ExtensionIs(file, "cue")) {
    const std::optional<std::string> text = library::ReadPlaylistText(file);
    if (text) {
      std::vector<std::string> tunes;
      bool tooMany = false;
      if (m3u) {
        library::PlaylistPaths list = library::ParseM3u(*text, folder);
        tunes = std::move(list.Paths);
        tooMany = list.TooMany;
      } else {
        library::CueSheet sheet = library::ParseCueSheet(*text, folder);
        tooMany = sheet.TooMany;
        for (library::CueFile& f : sheet.Files) tunes.push_back(std::move(f.Path));
      }
      // A list cut off at the limit is discarded whole, and the entries held before remain.
      if (!tooMany) {
        Tunes = std::move(tunes);
        return true;
      }
      failure = ImportFailure::TooMany;
    } else {
      failure = ImportFailure::Unreadable;
    }
  } else if (platform::ExtensionIs(file, "xml")) {
    // The list is replaced only by a file that was read.
    CXMLPlayList loaded;
    bool tooMany = false;
    // Passing tooMany keeps LoadDocument from showing its own box, so the failure is reported
    // once, by the code at the end.
    if (loaded.LoadDocument(path, false, &tooMany, &errorLine)) {
      Tunes = std::move(loaded.Tunes);
      Name.clear();
      return true;
    }
    std::error_code ec;
    // The order decides: too many entries first, then an XML error with a known line. After that a
    // regular file counts as some other kind of document, and anything else, such as a missing
    // file, as unreadable.
    failure = tooMany            ? ImportFailure::TooMany
              : errorLine > 0    ? ImportFailure::Damaged
              : fs::is_regular_file(file, ec) ? ImportFailure::NotPlaylist
                                              : ImportFailure::Unreadable;
  }
  if (why) {
    switch (failure) {
      case ImportFailure::Unreadable: *why = "could not be read (missing, damaged or locked)"; break;
      case ImportFailure::TooMany:
        *why = "holds more than " + std::to_string(library::kMaxPlaylistEntries) + " tracks";
        break;
      case ImportFailure::NotAFile: *why = "is not a playlist (not a file but a FIFO, device, socket or folder)"; break;
      case ImportFailure::Damaged: *why = "is damaged (XML error at line " + std::to_string(errorLine) + ")"; break;
      default: *why = "is not a playlist this program reads (.m3u, .cue, .wls or a playlist .xml)"; break;
    }
    return false;
  }
  // A missing playlist XML and a file of another kind were never reported.
  if (failure == ImportFailure::TooMany)
    ReportTooManyEntries(file);
  else if ((failure == ImportFailure::Unreadable && !platform::ExtensionIs(file, "xml")) ||
           failure == ImportFailure::NotAFile)
    platform::AfxMessageBox(IDS_LIBRARY_READ_FILE_FAILED);
  return false;
}

namespace library {

namespace {

// Each object owns its own list. Since loading adds to the entries present, two loads into one
// object return both lists together, and GetTuneList hands out a copy.
class LibraryPlaylist : public IPlaylist {
 public:
  void SetLibraryFolder(const std::string& folder) override { m_list.SetLibraryFolder(folder); }
  bool LoadFile(const std::string& fullPath) override { return m_list.LoadFile(fullPath); }
  bool LoadPlaylist(const std::string& name) override { return m_list.LoadPlaylist(name); }
  std::vector<std::string> GetTuneList() const override { return m_list.Tunes; }

 private:
  CXMLPlayList m_list;
};

class LibraryPlaylistStore : public IPlaylistStore {
 public:
  bool SavePlaylist(const std::string& name, const std::vector<std::string>& paths) override {
    // A new playlist never replaces one of the user's: the caller numbers the name instead.
    return SaveNewPlaylist(GetGlobals().TuneDBPath, name, paths);
  }
  std::string NumberedPlaylistName(const std::string& name) const override {
    // The qualification is needed: without it the name would find this member function, which
    // hides the one in the namespace.
    return library::NumberedPlaylistName(GetGlobals().TuneDBPath, name);
  }
};

}  // namespace

void InstallPlaylistServices() {
  // Static, so the pointer installed below stays valid after this function returns. The factory,
  // by contrast, makes a new playlist on each call, owned by the caller.
  static LibraryPlaylistStore store;
  PlaylistFactory() = [] { return std::make_unique<LibraryPlaylist>(); };
  InstalledPlaylistStore() = &store;
}

}  // namespace library
