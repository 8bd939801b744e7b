#include "library/TuneDatabaseFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "library/LibraryText.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace library {

namespace {

constexpr const char* kRootName = "ZOReroze";
constexpr const char* kFormatVersion = "1.0";

int32_t ToInt32(const char* text) {
  const int64_t v = platform::LeadingInt(text);
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool HasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A file name must name one entry of its folder: no separators, no "." or "..", no control characters.
bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  return !HasControlCharacter(name);
}

// The children of a Tune element are taken by position, whatever their names.
bool ReadTune(const pugi::xml_node& tune, TuneRecord& r) {
  const char* field[17] = {};
  size_t n = 0;
  for (pugi::xml_node child = tune.first_child(); child && n < 17; child = child.next_sibling())
    if (child.type() == pugi::node_element) field[n++] = child.child_value();
  auto text = [&](int i, std::string& out) {
    if (field[i]) out = field[i];
  };
  auto int64 = [&](int i, int64_t& out) {
    if (field[i]) out = platform::LeadingInt(field[i]);
  };
  auto int32 = [&](int i, int32_t& out) {
    if (field[i]) out = ToInt32(field[i]);
  };
  text(0, r.Title);
  if (field[1]) r.Path = StoredFolderToNative(field[1]);
  text(2, r.FileName);
  int64(3, r.FileSize);
  text(4, r.Type);
  text(5, r.Album);
  text(6, r.Artist);
  text(7, r.Genre);
  int32(8, r.Year);
  int32(9, r.TrackNum);
  int32(10, r.AlbumNum);
  int32(11, r.SampleRate);
  int32(12, r.Bits);
  int64(13, r.Length);
  if (r.Length < 0) r.Length = 0;
  int64(14, r.Modified);
  int64(15, r.Added);
  text(16, r.Preset);
  r.IsCdTrack = 0;
  return IsSafeFileName(r.FileName) && IsAbsoluteNormalFolder(r.Path);
}

void AppendElement(std::string& out, const char* name, std::string_view text) {
  out += "\t\t<";
  out += name;
  out += '>';
  AppendXmlText(out, text);
  out += "</";
  out += name;
  out += ">\n";
}

void AppendElement(std::string& out, const char* name, int64_t value) {
  AppendElement(out, name, std::to_string(value));
}

// Skips white space, XML declarations, processing instructions and comments at `pos`.
size_t SkipProlog(std::string_view s, size_t pos) {
  for (;;) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r' || s[pos] == '\n')) ++pos;
    if (s.compare(pos, 2, "<?") == 0) {
      const size_t end = s.find("?>", pos);
      if (end == std::string_view::npos) return std::string_view::npos;
      pos = end + 2;
    } else if (s.compare(pos, 4, "<!--") == 0) {
      const size_t end = s.find("-->", pos);
      if (end == std::string_view::npos) return std::string_view::npos;
      pos = end + 3;
    } else {
      return pos;
    }
  }
}

}  // namespace

std::string FormatTuneDatabase(int32_t sortAscending, int32_t sortColumn, const std::vector<TuneRecord>& library) {
  std::string out;
  out.reserve(256 + library.size() * 640);
  out += "<?xml version=\"1.0\"?>\n";
  out += "<ZOReroze searchable=\"1\" dbVersion=\"1.0\" ProgramVersion=\"6.5\">\n";
  out += "\t<Sort>\n";
  AppendElement(out, "Dir", sortAscending);
  AppendElement(out, "Col", sortColumn);
  out += "\t</Sort>\n";
  for (size_t i = 0; i < library.size(); ++i) {
    const TuneRecord& r = library[i];
    out += "\t<Tune id=\"" + std::to_string(i) + "\">\n";
    AppendElement(out, "Title", r.Title);
    AppendElement(out, "Path", r.Path);
    AppendElement(out, "FileName", r.FileName);
    AppendElement(out, "FileSize", r.FileSize);
    AppendElement(out, "Type", r.Type);
    AppendElement(out, "Album", r.Album);
    AppendElement(out, "Artist", r.Artist);
    AppendElement(out, "Genre", r.Genre);
    AppendElement(out, "Year", r.Year);
    AppendElement(out, "TrackNum", r.TrackNum);
    AppendElement(out, "AlbumNum", r.AlbumNum);
    AppendElement(out, "SampleRate", r.SampleRate);
    AppendElement(out, "Bits", r.Bits);
    AppendElement(out, "Length", r.Length);
    AppendElement(out, "Modified", r.Modified);
    AppendElement(out, "Added", r.Added);
    AppendElement(out, "Preset", r.Preset);
    out += "\t</Tune>\n";
  }
  out += "</ZOReroze>\n";
  return out;
}

bool MayReplaceTuneDatabaseFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string head(16384, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.empty()) return true;
  std::string_view s(head);
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  const size_t start = SkipProlog(s, 0);
  if (start == std::string_view::npos || s.compare(start, 9, "<ZOReroze") != 0) return false;
  const size_t end = s.find('>', start);
  if (end == std::string_view::npos) return false;
  // "<ZOReroze>" has no dbVersion at all; "<ZOReroze2 ...>" is another root.
  const char next = s[start + 9];
  if (next != ' ' && next != '\t' && next != '\r' && next != '\n') return false;
  // The root's start tag, parsed alone (closed by hand) to read its dbVersion.
  std::string tag(s.substr(start, end - start));
  if (!tag.empty() && tag.back() == '/') tag.pop_back();
  tag += "/>";
  pugi::xml_document doc;
  if (!doc.load_buffer(tag.data(), tag.size())) return false;
  return std::string_view(doc.child(kRootName).attribute("dbVersion").value()) == kFormatVersion;
}

std::filesystem::path TuneDatabaseBackupPath(const std::filesystem::path& path) {
  std::filesystem::path backup = path;
  backup.replace_extension(".bak.xml");
  return backup;
}

bool WriteTuneDatabaseFile(const std::filesystem::path& path, const std::string& document) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kTuneDatabaseBackupThreshold) {
    // The backup is made beside the database under a temporary name (a second link to the old file,
    // or a copy where links are not possible) and only then renamed over the old backup, so a failure
    // leaves both the database and the old backup untouched.
    const fs::path backup = TuneDatabaseBackupPath(path);
    const fs::path pending = backup.string() + ".new";
    fs::remove(pending, ec);
    fs::create_hard_link(path, pending, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(path, pending, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
      fs::remove(pending, ec);
      return false;
    }
    fs::rename(pending, backup, ec);
    if (ec) {
      fs::remove(pending, ec);
      return false;
    }
  }
  return platform::WriteFileAtomically(path, document);
}

std::string StoredFolderToNative(std::string_view folder) {
  // Most stored folders are native already: no backslash, drive, doubled or trailing separator.
  const bool native = folder.find('\\') == std::string_view::npos && folder.find("//") == std::string_view::npos &&
                      (folder.size() < 2 || folder[1] != ':') && (folder.size() <= 1 || folder.back() != '/');
  if (native) return std::string(folder);
  const std::string mapped = platform::NativePath(folder);
  std::string out;
  out.reserve(mapped.size());
  for (char c : mapped)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool IsAbsoluteNormalFolder(std::string_view folder) {
  if (folder.empty() || folder.front() != '/' || HasControlCharacter(folder)) return false;
  if (folder == "/") return true;
  if (folder.back() == '/') return false;
  for (size_t start = 1; start <= folder.size();) {
    size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view part = folder.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsOpenableFolder(std::string_view folder) {
  std::error_code ec;
  return IsAbsoluteNormalFolder(folder) && std::filesystem::is_directory(std::filesystem::path(folder), ec);
}

namespace {

// Parses `text` (UTF-8, modified in place by the parser) into `result`.
void ParseInPlace(std::string& text, TuneDatabaseReadResult& result) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    result.Error = TuneDatabaseReadError::NotXml;
    return;
  }
  const pugi::xml_node root = doc.child(kRootName);
  if (!root) {
    result.Error = TuneDatabaseReadError::NoRoot;
    return;
  }
  if (std::string_view(root.attribute("dbVersion").value()) != kFormatVersion) {
    result.Error = TuneDatabaseReadError::OtherVersion;
    return;
  }
  TuneDatabaseContents& c = result.Contents;
  if (const pugi::xml_node sort = root.child("Sort")) {
    c.SortAscending = ToInt32(sort.child("Dir").child_value());
    c.SortColumn = ToInt32(sort.child("Col").child_value());
  }
  size_t tunes = 0;
  for (pugi::xml_node tune = root.child("Tune"); tune; tune = tune.next_sibling("Tune")) ++tunes;
  c.Library.reserve(tunes);
  for (pugi::xml_node tune = root.child("Tune"); tune; tune = tune.next_sibling("Tune")) {
    c.Library.emplace_back();
    if (!ReadTune(tune, c.Library.back())) {
      c.Library.pop_back();
      ++c.Rejected;
    }
  }
}

// The whole text as UTF-8: as it is when valid, else converted from Windows-1252.
TuneDatabaseReadResult ParseOwned(std::string text) {
  TuneDatabaseReadResult result;
  if (text.size() > kMaxTuneDatabaseBytes) {
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  if (!platform::IsValidUtf8(text)) text = platform::ToUtf8FromLegacy(text);
  ParseInPlace(text, result);
  if (!result.Ok()) result.Contents = TuneDatabaseContents();
  return result;
}

}  // namespace

TuneDatabaseReadResult ParseTuneDatabase(std::string_view raw) {
  if (raw.size() > kMaxTuneDatabaseBytes) {
    TuneDatabaseReadResult result;
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  return ParseOwned(std::string(raw));
}

TuneDatabaseReadResult ReadTuneDatabaseFile(const std::filesystem::path& path) {
  TuneDatabaseReadResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxTuneDatabaseBytes) {
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  // One read into a buffer of the file's size: a library of 100,000 tracks is some 60 MB.
  std::ifstream in(path, std::ios::binary);
  if (!in || ec) {
    result.Error = TuneDatabaseReadError::Missing;
    return result;
  }
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  // A file that grew meanwhile is read on to its end, still within the bound.
  char more[65536];
  while (!in.eof() && !in.bad()) {
    in.read(more, sizeof more);
    const auto n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    text.append(more, n);
    if (text.size() > kMaxTuneDatabaseBytes) {
      result.Error = TuneDatabaseReadError::TooLarge;
      return result;
    }
  }
  if (in.bad()) {
    result.Error = TuneDatabaseReadError::Missing;
    return result;
  }
  return ParseOwned(std::move(text));
}

}  // namespace library
