/*
 * Converts between a list of tracks and the XML text of a library file, and controls how such a
 * file is replaced on disk. Reading streams the XML through TuneDatabaseReader, which gathers one
 * Tune's child values by position, hands them to ReadTune at the Tune's end tag and counts the
 * records that fail the name checks; Finish then empties the contents after an error. Writing
 * builds the whole document in memory first. WriteTuneDatabaseFile runs neither the limit check
 * nor the may-replace check itself, so a caller that needs them calls them beforehand.
 */
#include "library/TuneDatabaseFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "library/LibraryText.h"
#include "library/XmlStream.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace library {

namespace {

constexpr const char* kRootName = "ZOReroze";
constexpr const char* kFormatVersion = "1.0";
constexpr size_t kTuneFieldCount = 17;

// Clamps instead of truncating: a parsed 3000000000 becomes 2147483647, where a bare cast would
// turn it negative.
int32_t ToInt32(const char* text) {
  const int64_t v = platform::LeadingInt(text);
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The cast to unsigned char matters: where char is signed, the bytes of non-ASCII UTF-8 text are
// negative and would compare below 0x20, so accented names would be refused.
bool HasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A file name must name one entry of its folder: no separators, no "." or "..", no control characters.
bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  return !HasControlCharacter(name);
}

// The values of a Tune element's first 17 child elements, taken by position whatever their names.
struct TuneFields {
  std::array<std::string, kTuneFieldCount> value;
  // Values that belong to the current Tune. Slots from here on may still hold an earlier Tune's
  // text, so they must not be read.
  size_t count = 0;
};

// A child that is absent keeps the record's default, while one that is present but empty
// overwrites a text with "". A Tune with ten children, for example, keeps Bits at 16 and Preset at
// its initial name. When the result is false the record is already partly filled and the caller
// has to drop it.
bool ReadTune(const TuneFields& fields, TuneRecord& r) {
  auto present = [&](size_t i) { return i < fields.count; };
  auto text = [&](size_t i, std::string& out) {
    if (present(i)) out = fields.value[i];
  };
  auto int64 = [&](size_t i, int64_t& out) {
    if (present(i)) out = platform::LeadingInt(fields.value[i].c_str());
  };
  auto int32 = [&](size_t i, int32_t& out) {
    if (present(i)) out = ToInt32(fields.value[i].c_str());
  };
  text(0, r.Title);
  // Mapped before the check at the end, which accepts only slash-separated folders that start at
  // the root.
  if (present(1)) r.Path = StoredFolderToNative(fields.value[1]);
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
  // A Tune with fewer than three children fails here, since its FileName is still empty.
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

// The 32-bit fields widen to this overload too, so numbers of both sizes are written the same way.
void AppendElement(std::string& out, const char* name, int64_t value) {
  AppendElement(out, name, std::to_string(value));
}

// Skips white space, XML declarations, processing instructions and comments at `pos`.
size_t SkipProlog(std::string_view s, size_t pos) {
  // Each pass drops white space and then at most one construct, so they may come in any number and
  // order. A construct with no end in `s` gives npos. A DOCTYPE is not skipped: its position is
  // returned and the caller finds no root there.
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
  // The explicit reference return type is needed: without it the lambda would return a copy, and
  // the reference handed out by std::function would outlive it.
  return FormatTuneDatabase(sortAscending, sortColumn, library.size(), [&](size_t i) -> const TuneRecord& { return library[i]; },
                            nullptr);
}

std::string FormatTuneDatabase(int32_t sortAscending, int32_t sortColumn, size_t count,
                               const std::function<const TuneRecord&(size_t)>& track,
                               const std::function<void(size_t, std::string_view)>& fieldsWritten) {
  std::string out;
  // An estimate that spares repeated growth, not a limit: 10 tracks reserve 4736 bytes, and longer
  // texts still make the string grow.
  out.reserve(256 + count * 448);
  out += "<?xml version=\"1.0\"?>\n";
  // The name and dbVersion must agree with kRootName and kFormatVersion, or the reader refuses the
  // file. MayReplaceTuneDatabaseFile also relies on white space following the name.
  out += "<ZOReroze searchable=\"1\" dbVersion=\"1.0\" ProgramVersion=\"6.5\">\n";
  out += "\t<Sort>\n";
  AppendElement(out, "Dir", sortAscending);
  AppendElement(out, "Col", sortColumn);
  out += "\t</Sort>\n";
  for (size_t i = 0; i < count; ++i) {
    // The id is just the position in this document; the reader does not look at it.
    out += "\t<Tune id=\"" + std::to_string(i) + "\">\n";
    const size_t fields = out.size();
    AppendTuneFields(out, track(i));
    // The view points into `out` and is good only during the call, since the next append may move
    // the buffer.
    if (fieldsWritten) fieldsWritten(i, std::string_view(out).substr(fields));
    out += "\t</Tune>\n";
  }
  out += "</ZOReroze>\n";
  return out;
}

void AppendTuneFields(std::string& out, const TuneRecord& r) {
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
}

// Both limits are inclusive. The byte limit works out to 4096 + 1500000 * 1024 = 1536004096. When
// both are exceeded, the track count is the one reported.
std::string TuneDatabaseWriteLimitProblem(size_t tracks, size_t documentBytes) {
  if (tracks > kMaxTuneDatabaseRecords)
    return "The library holds " + std::to_string(tracks) + " tracks; a library file holds at most " +
           std::to_string(kMaxTuneDatabaseRecords) + ". Remove tracks and save again.";
  if (documentBytes > kMaxTuneDatabaseBytes)
    return "The library would take " + std::to_string(documentBytes) + " bytes; a library file takes at most " +
           std::to_string(kMaxTuneDatabaseBytes) + " bytes. Remove tracks and save again.";
  return {};
}

// The texts are clauses without a capital or full stop, to be set into the caller's sentence.
std::string DescribeTuneDatabaseReadError(TuneDatabaseReadError error) {
  switch (error) {
    case TuneDatabaseReadError::None: return {};
    case TuneDatabaseReadError::Missing: return "it cannot be opened";
    case TuneDatabaseReadError::TooLarge:
      return "it is larger than " + std::to_string(kMaxTuneDatabaseBytes) + " bytes, the largest library file read";
    case TuneDatabaseReadError::NotXml: return "it is cut off or is not XML";
    case TuneDatabaseReadError::NoRoot: return "it is an XML file but not a tune library";
    case TuneDatabaseReadError::OtherVersion: return "it is a tune library of another format version";
    case TuneDatabaseReadError::TooManyTracks:
      return "it holds more than " + std::to_string(kMaxTuneDatabaseRecords) + " tracks, the most a library file holds";
  }
  return {};
}

// Judges by the first 16384 bytes at most, so the cost does not depend on the size of the library.
// Every doubt, such as a root tag that does not end within that range, counts as no.
bool MayReplaceTuneDatabaseFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Tested before `ec`, because a missing file may set the error code as well and would then be
  // refused.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (ec || !std::filesystem::is_regular_file(status)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string head(16384, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer ends the read early, so the string is cut to the bytes that
  // arrived; the zero padding would otherwise hide an empty file.
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.empty()) return true;
  std::string_view s(head);
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  const size_t start = SkipProlog(s, 0);
  // The npos test has to come first, since compare throws when its position lies past the end.
  if (start == std::string_view::npos || s.compare(start, 9, "<ZOReroze") != 0) return false;
  const size_t end = s.find('>', start);
  if (end == std::string_view::npos) return false;
  // "<ZOReroze>" has no dbVersion at all; "<ZOReroze2 ...>" is another root.
  const char next = s[start + 9];
  // The index is in range: a '>' was found at or after `start` and none of the nine matched
  // characters is one, so `end` is at least start + 9.
  if (next != ' ' && next != '\t' && next != '\r' && next != '\n') return false;
  // The root's start tag, parsed alone (closed by hand) to read its dbVersion.
  std::string tag(s.substr(start, end - start));
  // A root that closes itself leaves its slash at the end of the cut tag; it goes, so that the tag
  // is closed just once.
  if (!tag.empty() && tag.back() == '/') tag.pop_back();
  tag += "/>";
  pugi::xml_document doc;
  if (!doc.load_buffer(tag.data(), tag.size())) return false;
  // pugixml gives an empty value for a missing attribute, so a root without dbVersion is refused
  // here as well.
  return std::string_view(doc.child(kRootName).attribute("dbVersion").value()) == kFormatVersion;
}

std::filesystem::path TuneDatabaseBackupPath(const std::filesystem::path& path) {
  std::filesystem::path backup = path;
  // Only the last extension is replaced: "tunes.xml" becomes "tunes.bak.xml", and "a.b.xml"
  // becomes "a.b.bak.xml".
  backup.replace_extension(".bak.xml");
  return backup;
}

bool WriteTuneDatabaseFile(const std::filesystem::path& path, const std::string& document) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A missing file sets `ec`, which skips the backup and goes straight to the write. A file of
  // exactly 400 bytes gets no backup either.
  const uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kTuneDatabaseBackupThreshold) {
    // The backup is made beside the database under a temporary name (a second link to the old file,
    // or a copy where links are not possible) and only then renamed over the old backup, so a failure
    // leaves both the database and the old backup untouched.
    const fs::path backup = TuneDatabaseBackupPath(path);
    const fs::path pending = backup.string() + ".new";
    // A leftover under this name would make create_hard_link fail. The result of the removal is
    // not needed, as the next call sets `ec` anew.
    fs::remove(pending, ec);
    // The link costs no copying. It serves as a backup because the new document arrives by a
    // rename over `path`; writing into the old file in place would change the backup too.
    fs::create_hard_link(path, pending, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(path, pending, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
      // Saved first because the remove below overwrites `ec`; errno is set last so that the
      // cleanup cannot disturb it.
      const int error = ec.value();
      fs::remove(pending, ec);
      errno = error;
      return false;
    }
    fs::rename(pending, backup, ec);
    if (ec) {
      const int error = ec.value();
      fs::remove(pending, ec);
      errno = error;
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
  // Keeps a slash only when the last character kept is not one: a mapped "/music//rock/" becomes
  // "/music/rock/", and the step after the loop drops the final slash. The folder "/" stays whole.
  for (char c : mapped)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool IsAbsoluteNormalFolder(std::string_view folder) {
  if (folder.empty() || folder.front() != '/' || HasControlCharacter(folder)) return false;
  // Accepted on its own, as the trailing slash test below would refuse it.
  if (folder == "/") return true;
  if (folder.back() == '/') return false;
  // For "/a/b" the parts are "a" (1 to 2) and "b" (3 to 4); then start is 5 and the loop ends. In
  // "/a//b" the second part is empty and the folder is refused.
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
  // The text is checked first, so a folder refused for its form never reaches the file system.
  // With `ec` a failed lookup yields false instead of throwing.
  return IsAbsoluteNormalFolder(folder) && std::filesystem::is_directory(std::filesystem::path(folder), ec);
}

namespace {

// The database read element by element: the root and its version, the first Sort element's
// first Dir and Col, and every Tune element's fields. An element's value is its first piece of text
// that is not only white space, as a tree parser that drops blank text would give it.
class TuneDatabaseReader : public XmlStreamHandler {
 public:
  // Keeps a reference to the result, so the result must stay in place until streaming has ended.
  TuneDatabaseReader(TuneDatabaseReadResult& result, size_t expectedBytes)
      : m_result(result), m_expectedBytes(expectedBytes) {}

  // Depth 1 is the root, 2 a Tune or Sort, 3 their fields. Unknown elements are counted as well,
  // which keeps a Tune nested deeper from being taken for a track. Returning false ends the parse.
  bool StartElement(std::string_view name, const char** attributes) override {
    ++m_depth;
    if (m_depth == 1) {
      if (name != kRootName) return Fail(TuneDatabaseReadError::NoRoot);
      std::string_view version;
      for (const char** a = attributes; a && a[0]; a += 2)
        if (std::string_view(a[0]) == "dbVersion") version = a[1];
      // A root without the attribute leaves `version` empty and is reported as another version
      // too.
      if (version != kFormatVersion) return Fail(TuneDatabaseReadError::OtherVersion);
      // Room for the tracks a file of this size holds, so the list does not grow by doubling.
      m_result.Contents.Library.reserve(std::min(kMaxTuneDatabaseRecords, m_expectedBytes / kTypicalRecordBytes + 1));
      return true;
    }
    if (m_depth == 2) {
      m_inTune = name == "Tune";
      m_inSort = !m_inTune && name == "Sort" && !m_sortSeen;
      if (m_inTune) {
        // Counts the Tunes started, rejected ones included, so a file full of unusable records
        // meets the same limit.
        if (m_tunes == kMaxTuneDatabaseRecords) return Fail(TuneDatabaseReadError::TooManyTracks);
        ++m_tunes;
        m_fields.count = 0;
      }
      return true;
    }
    if (m_depth == 3) {
      // While this is null, Text ignores what arrives; that covers an 18th child and unknown
      // elements.
      m_field = nullptr;
      if (m_inTune && m_fields.count < kTuneFieldCount) {
        // Cleared because the slot still holds the previous Tune's text; its allocated memory is
        // reused from track to track.
        m_field = &m_fields.value[m_fields.count++];
        m_field->clear();
      } else if (m_inSort && name == "Dir" && !m_dirSeen) {
        m_dirSeen = true;
        m_field = &m_dir;
      } else if (m_inSort && name == "Col" && !m_colSeen) {
        m_colSeen = true;
        m_field = &m_col;
      }
      m_fieldDone = false;
    } else if (m_depth == 4 && m_field && !m_fieldDone) {
      // A nested element ends the field's text run: a blank run does not count.
      if (IsBlank(*m_field))
        m_field->clear();
      else
        m_fieldDone = true;
    }
    return true;
  }

  // Runs before the depth is lowered, so the numbers here mean the same levels as in StartElement.
  bool EndElement(std::string_view) override {
    if (m_depth == 3 && m_field) {
      if (!m_fieldDone && IsBlank(*m_field)) m_field->clear();
      m_field = nullptr;
    } else if (m_depth == 2 && m_inTune) {
      m_inTune = false;
      TuneDatabaseContents& c = m_result.Contents;
      if (c.Library.size() == c.Library.capacity())  // never more room than the limit allows
        c.Library.reserve(std::min(kMaxTuneDatabaseRecords, std::max<size_t>(64, c.Library.capacity() * 2)));
      // Filled in place at the end of the list and taken off again if refused, which saves moving
      // a finished record.
      c.Library.emplace_back();
      if (!ReadTune(m_fields, c.Library.back())) {
        c.Library.pop_back();
        ++c.Rejected;
      }
    } else if (m_depth == 2 && m_inSort) {
      m_inSort = false;
      m_sortSeen = true;
      // Converted at Sort's end tag, when both texts are complete whichever came first.
      m_result.Contents.SortAscending = ToInt32(m_dir.c_str());
      m_result.Contents.SortColumn = ToInt32(m_col.c_str());
    }
    --m_depth;
    return true;
  }

  // One run of text may come in several pieces, so pieces are appended. For "A<b>x</b>B" the field
  // is "A": the depth test skips "x", and m_fieldDone skips "B".
  bool Text(std::string_view text) override {
    if (!m_field || m_fieldDone || m_depth != 3) return true;
    // The limit applies to the sum of the pieces: 1048576 bytes pass, one more stops the parse.
    if (m_field->size() + text.size() > kMaxFieldBytes) return Fail(TuneDatabaseReadError::NotXml);
    m_field->append(text);
    return true;
  }

 private:
  static bool IsBlank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
  }
  bool Fail(TuneDatabaseReadError error) {
    m_result.Error = error;
    return false;
  }

  // Past this a field is not a track's text but a hostile file's (the whole file is bounded anyway).
  static constexpr size_t kMaxFieldBytes = size_t{1} << 20;
  // A track as this program writes it takes some 400 bytes or more of the file.
  static constexpr size_t kTypicalRecordBytes = 360;

  TuneDatabaseReadResult& m_result;
  // Only sizes the first reservation: 3600000 bytes reserve room for 10001 records.
  size_t m_expectedBytes;
  int m_depth = 0;
  bool m_inTune = false;
  bool m_inSort = false;
  bool m_sortSeen = false;
  bool m_dirSeen = false;
  bool m_colSeen = false;
  size_t m_tunes = 0;
  TuneFields m_fields;
  std::string m_dir, m_col;
  // Points into m_fields, m_dir or m_col while a wanted field is open, and is null otherwise.
  std::string* m_field = nullptr;
  bool m_fieldDone = false;
};

TuneDatabaseReadResult Finish(XmlStreamResult streamed, TuneDatabaseReadResult result) {
  switch (streamed) {
    case XmlStreamResult::Ok: break;
    case XmlStreamResult::Missing: result.Error = TuneDatabaseReadError::Missing; break;
    case XmlStreamResult::TooLarge: result.Error = TuneDatabaseReadError::TooLarge; break;
    case XmlStreamResult::NotXml: result.Error = TuneDatabaseReadError::NotXml; break;
    case XmlStreamResult::Stopped: break;  // the reader set its error
  }
  // Tracks read before the error are dropped, so a file cut off halfway does not pass for a
  // shorter library.
  if (!result.Ok()) result.Contents = TuneDatabaseContents();
  return result;
}

}  // namespace

TuneDatabaseReadResult ParseTuneDatabase(std::string_view raw) {
  TuneDatabaseReadResult result;
  if (raw.size() > kMaxTuneDatabaseBytes) {
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  TuneDatabaseReader reader(result, raw.size());
  // Streaming has to finish before the result is moved, because the reader writes through its
  // reference.
  const XmlStreamResult streamed = StreamXmlText(raw, reader);
  return Finish(streamed, std::move(result));
}

TuneDatabaseReadResult ReadTuneDatabaseFile(const std::filesystem::path& path) {
  TuneDatabaseReadResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    result.Error = TuneDatabaseReadError::Missing;
    return result;
  }
  if (size > kMaxTuneDatabaseBytes) {
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  TuneDatabaseReader reader(result, static_cast<size_t>(size));
  // The limit is passed on although the size was just checked, since the file may grow in between.
  const XmlStreamResult streamed = StreamXmlFile(path, kMaxTuneDatabaseBytes, reader);
  return Finish(streamed, std::move(result));
}

}  // namespace library
