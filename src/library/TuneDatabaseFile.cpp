#include "library/TuneDatabaseFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <limits>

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
  return IsSafeFileName(r.FileName) && !HasControlCharacter(r.Path);
}

}  // namespace

std::string StoredFolderToNative(std::string_view folder) {
  const std::string mapped = platform::NativePath(folder);
  std::string out;
  out.reserve(mapped.size());
  for (char c : mapped)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

TuneDatabaseReadResult ParseTuneDatabase(std::string_view raw) {
  TuneDatabaseReadResult result;
  if (raw.size() > kMaxTuneDatabaseBytes) {
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  const std::string text = platform::ToUtf8FromLegacy(raw);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    result.Error = TuneDatabaseReadError::NotXml;
    return result;
  }
  const pugi::xml_node root = doc.child(kRootName);
  if (!root) {
    result.Error = TuneDatabaseReadError::NoRoot;
    return result;
  }
  if (std::string_view(root.attribute("dbVersion").value()) != kFormatVersion) {
    result.Error = TuneDatabaseReadError::OtherVersion;
    return result;
  }
  TuneDatabaseContents& c = result.Contents;
  if (const pugi::xml_node sort = root.child("Sort")) {
    c.SortAscending = ToInt32(sort.child("Dir").child_value());
    c.SortColumn = ToInt32(sort.child("Col").child_value());
  }
  for (pugi::xml_node tune = root.child("Tune"); tune; tune = tune.next_sibling("Tune")) {
    TuneRecord r;
    if (ReadTune(tune, r))
      c.Library.push_back(std::move(r));
    else
      ++c.Rejected;
  }
  return result;
}

TuneDatabaseReadResult ReadTuneDatabaseFile(const std::filesystem::path& path) {
  TuneDatabaseReadResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxTuneDatabaseBytes) {
    result.Error = TuneDatabaseReadError::TooLarge;
    return result;
  }
  const auto text = platform::ReadWholeFile(path, kMaxTuneDatabaseBytes);
  if (!text) {
    result.Error = TuneDatabaseReadError::Missing;
    return result;
  }
  return ParseTuneDatabase(*text);
}

}  // namespace library
