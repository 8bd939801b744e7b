/*
 * Converts between playlist files and lists of paths. The M3U, CUE and wave-list parsers pass each
 * entry through ImportedPath, which resolves it against the playlist's folder or refuses it;
 * refused entries are counted and the rest of the file is still read. M3U and CUE text is meant to
 * come through ReadPlaylistText as UTF-8, while a wave list is binary and has its text converted
 * record by record. The exporters build the whole file as one string and flatten tags and paths
 * with OneLine, since these formats are read line by line.
 */
#include "library/PlaylistFormats.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "library/TuneDatabaseFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace library {

namespace fs = std::filesystem;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The cast matters where char is signed: the bytes of a UTF-8 letter are negative there and would
// count as control characters.
bool HasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The lines of a text, without their line ends (LF or CR LF).
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  // "a\r\nb\n" gives "a" and "b", with no empty line after the final line end; blank lines in
  // between are passed on as empty. The views point into `text`, so the callback must copy what it
  // keeps.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    pos = end + 1;
  }
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A CUE value: the text between its quotes, or the trimmed text when it is not quoted.
std::string Unquote(std::string_view value) {
  // Anything after the closing quote is dropped, and a value whose closing quote is missing runs
  // to the end of the line.
  value = TrimRight(TrimLeft(value));
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    const size_t close = value.find('"');
    if (close != std::string_view::npos) value = value.substr(0, close);
  }
  return std::string(value);
}

// The path of a FILE line: quoted, or unquoted with the file-type word at its end.
std::string CueFileValue(std::string_view rest) {
  rest = TrimRight(TrimLeft(rest));
  if (!rest.empty() && rest.front() == '"') return Unquote(rest);
  // "My Song.wav WAVE" gives "My Song.wav". The last word goes only if it is a known type, so an
  // unquoted "My Song.wav" without one keeps its full name.
  const size_t blank = rest.find_last_of(" \t");
  if (blank != std::string_view::npos) {
    const std::string_view type = rest.substr(blank + 1);
    for (const char* known : {"WAVE", "MP3", "AIFF", "BINARY", "MOTOROLA", "FLAC", "OGG"})
      if (platform::EqualsNoCase(type, known)) return std::string(TrimRight(rest.substr(0, blank)));
  }
  return std::string(rest);
}

std::string FileTitle(std::string_view path) {
  return fs::path(std::string(path)).stem().string();
}

// A title inside CUE quotes cannot hold a double quote.
std::string CueQuotable(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '"', '\'');
  return out;
}

// Types without a case of their own, FLAC among them, are written as WAVE.
std::string CueFileType(std::string_view path) {
  const fs::path p{std::string(path)};
  if (platform::ExtensionIs(p, "mp3")) return "MP3";
  if (platform::ExtensionIs(p, "aif") || platform::ExtensionIs(p, "aiff")) return "AIFF";
  return "WAVE";
}

// A text on one line of an export: a line end inside a tag would start a bogus entry.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

}  // namespace

// Yields a normalised path, or nothing when the entry cannot name a file. The work is on the text
// alone: the disk is not asked, so files that are not there are accepted and symbolic links stay
// unresolved.
std::optional<std::string> ImportedPath(std::string_view entry, const fs::path& folder) {
  if (entry.empty() || entry.size() > kMaxImportedPathBytes || HasControlCharacter(entry)) return std::nullopt;
  // Most entries are native paths already normal, or plain names beside the playlist: taken as
  // they are, without the path arithmetic below (a playlist may hold a million of them).
  const bool plain = entry.find('\\') == std::string_view::npos && (entry.size() < 2 || entry[1] != ':');
  if (plain && IsAbsoluteNormalFolder(entry) && entry != "/") return std::string(entry);
  if (plain && entry.front() != '/') {
    const std::string& base = folder.native();
    // The leading slash lets the test for absolute paths judge a relative entry as well. An entry
    // that fails it is not refused, but goes the slower way below.
    if (IsAbsoluteNormalFolder(base) && IsAbsoluteNormalFolder(std::string("/").append(entry))) {
      std::string out = base;
      if (out != "/") out += '/';
      out.append(entry);
      // Checked again because the folder has lengthened the path since the test at the top.
      if (out.size() > kMaxImportedPathBytes) return std::nullopt;
      return out;
    }
  }
  fs::path p(platform::NativePath(entry));
  if (p.is_relative()) p = folder / p;
  // In /music/a, "../b/x.wav" becomes /music/b/x.wav. A result that still ends in a slash, as
  // "sub/" does, names a folder and is refused below.
  p = p.lexically_normal();
  std::string out = p.string();
  if (out.empty() || out.back() == '/' || p.filename() == "." || p.filename() == "..") return std::nullopt;
  if (out.size() > kMaxImportedPathBytes) return std::nullopt;
  return out;
}

std::optional<std::string> ReadPlaylistText(const fs::path& path) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path, kMaxPlaylistFileBytes);
  if (!bytes) return std::nullopt;
  std::string_view raw(*bytes);
  // A byte order mark left in place would hide the '#' of a first line "#EXTM3U", and ParseM3u
  // would take that line for a path.
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  return platform::ToUtf8FromLegacy(raw);
}

PlaylistPaths ParseM3u(std::string_view text, const fs::path& folder) {
  PlaylistPaths out;
  ForEachLine(text, [&](std::string_view line) {
    line = TrimLeft(line);
    // Comment lines include #EXTINF, so titles and lengths are not imported. ForEachLine cannot be
    // stopped early, so after the limit the remaining lines are passed over here, uncounted.
    if (line.empty() || line.front() == '#' || out.TooMany) return;
    // Tested before the entry is added: a list of exactly kMaxPlaylistEntries is complete, and
    // TooMany is set only when one more entry turns up.
    if (out.Paths.size() == kMaxPlaylistEntries) {
      out.TooMany = true;
      return;
    }
    if (auto path = ImportedPath(line, folder))
      out.Paths.push_back(std::move(*path));
    else
      ++out.Rejected;
  });
  return out;
}

CueSheet ParseCueSheet(std::string_view text, const fs::path& folder) {
  CueSheet sheet;
  // The file the TITLE and PERFORMER lines belong to; none before the first FILE (the disc's) and
  // none after a FILE whose path was dropped (its lines must not land on the file before).
  CueFile* current = nullptr;
  bool inFiles = false;
  ForEachLine(text, [&](std::string_view line) {
    line = TrimLeft(line);
    if (line.empty()) return;
    // A line of one word has no blank; the minimum then makes the whole line the keyword and
    // leaves `rest` empty.
    const size_t blank = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view keyword = line.substr(0, blank);
    const std::string_view rest = line.substr(blank);
    if (platform::EqualsNoCase(keyword, "FILE")) {
      inFiles = true;
      // Cleared before push_back, which may move the vector's elements and would leave the old
      // pointer dangling.
      current = nullptr;
      if (sheet.TooMany || sheet.Files.size() == kMaxPlaylistEntries) {
        sheet.TooMany = true;
        return;
      }
      if (auto path = ImportedPath(CueFileValue(rest), folder)) {
        sheet.Files.push_back(CueFile{std::move(*path), {}, {}});
        current = &sheet.Files.back();
      } else {
        ++sheet.Rejected;
      }
    } else if (platform::EqualsNoCase(keyword, "TITLE") || platform::EqualsNoCase(keyword, "PERFORMER")) {
      const bool title = platform::EqualsNoCase(keyword, "TITLE");
      std::string value = Unquote(rest);
      // TRACK lines are not looked at, so when one FILE holds several tracks each TITLE replaces
      // the one before and the last stays.
      if (!inFiles)
        (title ? sheet.Title : sheet.Performer) = std::move(value);
      else if (current)
        (title ? current->Title : current->Performer) = std::move(value);
    }
  });
  return sheet;
}

// An empty optional means the bytes are not a wave list; data shorter than one record is an empty
// list instead, with no error.
std::optional<PlaylistPaths> ParseWaveList(std::string_view bytes, const fs::path& folder) {
  PlaylistPaths out;
  if (bytes.size() < kWaveListRecordSize) return out;
  const size_t headerText = std::strlen(kWaveListHeaderText) + 1;  // with its zero byte
  if (bytes.size() < kWaveListHeaderSize || std::memcmp(bytes.data(), kWaveListHeaderText, headerText) != 0)
    return std::nullopt;
  const size_t count = bytes.size() / kWaveListRecordSize;
  size_t pos = kWaveListHeaderSize;
  // The count comes from the whole size, header included, so it is the position test that ends the
  // loop at the last full record. A partial record at the end is ignored.
  for (size_t i = 0; i < count && pos + kWaveListRecordSize <= bytes.size(); ++i, pos += kWaveListRecordSize) {
    const std::string_view record = bytes.substr(pos, kWaveListRecordSize);
    // The text ends at the first zero byte, or fills the record when there is none; strnlen keeps
    // the search inside the record.
    const std::string_view text = record.substr(0, strnlen(record.data(), record.size()));
    if (auto path = ImportedPath(platform::ToUtf8FromLegacy(text), folder))
      out.Paths.push_back(std::move(*path));
    else
      ++out.Rejected;
  }
  return out;
}

std::optional<PlaylistPaths> ReadWaveList(const fs::path& path) {
  std::optional<PlaylistPaths> list;
  if (const auto bytes = platform::ReadWholeFile(path, kMaxPlaylistFileBytes))
    list = ParseWaveList(*bytes, path.parent_path());
  // One message covers both a file that could not be read and one with the wrong header. An empty
  // list brings up none.
  if (!list) platform::AfxMessageBox(IDS_LIBRARY_READ_FILE_FAILED);
  return list;
}

std::string FormatPlayingTime(int64_t millis) {
  char buf[64];
  // 185250 ms gives "03:05.250". Minutes are not split into hours, so an hour reads "60:00.000".
  // Taking the remainder in whole milliseconds keeps the seconds at 59.999 or less, so they cannot
  // round up to 60.
  std::snprintf(buf, sizeof buf, "%02" PRId64 ":%06.3f", millis / 60000, static_cast<double>(millis % 60000) / 1000.0);
  return buf;
}

std::string FormatTextExport(const std::vector<std::string>& entries, const std::vector<int64_t>& millis) {
  std::string out = "Track\tTitle\tLength\tFilePath\n";
  int64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // A missing length counts as zero, so `millis` may be shorter than `entries`; the total then
    // covers only the known ones.
    const int64_t ms = i < millis.size() ? millis[i] : 0;
    total += ms;
    out += std::to_string(i + 1) + "\t" + OneLine(FileTitle(entries[i])) + "\t" + FormatPlayingTime(ms) + "\t" +
           OneLine(entries[i]) + "\n";
  }
  out += "Total Playing Time: " + FormatPlayingTime(total);
  return out;
}

std::string FormatCueExport(const std::vector<std::string>& entries) {
  std::string out;
  char track[48];
  for (size_t i = 0; i < entries.size(); ++i) {
    std::snprintf(track, sizeof track, "  TRACK %02zu AUDIO\n", i + 1);
    out += "FILE \"" + OneLine(entries[i]) + "\" " + CueFileType(entries[i]) + "\n";
    out += track;
    out += "    TITLE \"" + CueQuotable(OneLine(FileTitle(entries[i]))) + "\"\n";
    // Each entry has a FILE of its own, so its track starts at zero there, while the track numbers
    // run on across the files.
    out += "    INDEX 01 00:00:00\n";
  }
  return out;
}

// Without records the result is a bare list of paths and `fullPaths` has no effect. With them
// `entries` is ignored, and each record gives an #EXTINF line followed by its path or file name.
std::string FormatM3uExport(const std::vector<std::string>& entries, const std::vector<TuneRecord>* records,
                            bool fullPaths) {
  std::string out;
  if (!records) {
    for (const std::string& e : entries) out += OneLine(e) + "\n";
    return out;
  }
  out += "#EXTM3U\n";
  for (const TuneRecord& r : *records) {
    out += "#EXTINF: " + std::to_string(r.Length) + ", " + OneLine(r.Artist) + " - " + OneLine(r.Title) + "\n";
    out += OneLine(fullPaths ? r.GetFullPath() : r.FileName) + "\n";
  }
  return out;
}

std::string FormatPlsExport(const std::vector<std::string>& entries, const std::vector<TuneRecord>* records) {
  // The count in the header must match the entries written, so it is taken from the same list the
  // loop reads. Entries are numbered from 1.
  const size_t count = records ? records->size() : entries.size();
  std::string out = "[playlist]\nVersion=2\nNumberOfEntries=" + std::to_string(count) + "\n";
  for (size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    if (records) {
      const TuneRecord& r = (*records)[i];
      out += "File" + n + "=" + OneLine(r.GetFullPath()) + "\n";
      out += "Title" + n + "=" + OneLine(r.Title) + "\n";
      out += "Length" + n + "=" + std::to_string(r.Length) + "\n\n";
    } else {
      out += "File" + n + "=" + OneLine(entries[i]) + "\n";
      out += "Title" + n + "=" + OneLine(FileTitle(entries[i])) + "\n";
      // Without a record the length is unknown, which PLS writes as -1.
      out += "Length" + n + "=-1\n\n";
    }
  }
  return out;
}

}  // namespace library
