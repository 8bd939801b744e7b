/*
 * Reads and changes ZIP archives of presets through libzip. Each archive operation opens its own
 * ZipHandle, and a change reaches the disk only through Commit; an early return discards it.
 * Listing, searching, installing and adding all rest on SplitPresetEntryName, so they agree on
 * which names are presets. Operations on an existing archive run CheckBounds before they look at
 * entries. Install works in two phases: it reads the entry into memory and closes the archive,
 * then swaps files in the preset folder by renaming.
 */
#include "filters/framework/PresetArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "filters/framework/SaveParms.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPresetSuffix = ".pst";
// Applied to each part as stored, so for the file part the suffix counts towards the limit.
constexpr size_t kMaxNamePartBytes = 255;

// An open archive, closed (changes discarded) when it goes unless Commit wrote it.
class ZipHandle {
 public:
  // On failure m_zip stays null and m_error holds the reason, so callers test get() first and then
  // ask OpenError.
  ZipHandle(const fs::path& path, int flags) { m_zip = zip_open(path.c_str(), flags, &m_error); }
  ~ZipHandle() {
    if (m_zip) zip_discard(m_zip);
  }
  // Two copies would both discard the same zip_t, so the handle cannot be copied.
  ZipHandle(const ZipHandle&) = delete;
  ZipHandle& operator=(const ZipHandle&) = delete;
  zip_t* get() const { return m_zip; }
  // Why zip_open failed.
  ArchiveResult OpenError() const {
    // These codes say that the content is no ZIP file that can be used; other codes, such as a
    // missing file, count as file errors.
    switch (m_error) {
      case ZIP_ER_NOZIP:
      case ZIP_ER_INCONS:
      case ZIP_ER_COMPNOTSUPP:
      case ZIP_ER_ENCRNOTSUPP: return ArchiveResult::NotAnArchive;
      default: return ArchiveResult::FileError;
    }
  }
  // Writes the changes; false (and nothing changed on disk) when that failed.
  bool Commit() {
    zip_t* zip = m_zip;
    if (zip_close(zip) != 0) return false;
    // A successful zip_close has freed the archive, so the pointer is cleared to keep the
    // destructor from discarding it again. After a failed close the archive is still open and the
    // destructor must discard it.
    m_zip = nullptr;
    return true;
  }

 private:
  zip_t* m_zip = nullptr;
  int m_error = 0;
};

// Bytes from 0x80 up pass, so UTF-8 names are not taken for control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool IsSafePart(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > kMaxNamePartBytes) return false;
  for (unsigned char c : part)
    if (IsControl(c)) return false;
  return IsValidPresetName(part);
}

// Checks the archive as a whole before any entry is touched: the entry count and the sizes the
// headers claim stay within what an archive of presets may hold.
ArchiveResult CheckBounds(zip_t* zip) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count < 0) return ArchiveResult::NotAnArchive;
  if (count > kMaxArchiveEntries) return ArchiveResult::TooLarge;
  int64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    if (st.valid & ZIP_STAT_SIZE) {
      // Testing the single size before adding it keeps the cast and the sum in range: no term
      // exceeds the limit, and the total is tested after each step.
      if (st.size > static_cast<zip_uint64_t>(kMaxArchiveTotalBytes)) return ArchiveResult::TooLarge;
      total += static_cast<int64_t>(st.size);
      if (total > kMaxArchiveTotalBytes) return ArchiveResult::TooLarge;
    }
  }
  return ArchiveResult::Ok;
}

// The stored name as UTF-8 (names not flagged as UTF-8 are read as code page 437, as Windows
// archivers write them). A name whose stored bytes hold a control character comes back raw, so the
// checks see and refuse it: code page 437 would turn those bytes into printable signs.
std::string StoredName(zip_t* zip, zip_int64_t index) {
  const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  // An entry without a name gives an empty string, which List skips and SplitPresetEntryName turns
  // down for lack of a separator.
  if (!raw) return {};
  for (const char* p = raw; *p; ++p)
    if (IsControl(static_cast<unsigned char>(*p))) return std::string(raw);
  const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
  return name ? std::string(name) : std::string();
}

bool IsDirectoryName(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// Every index whose stored name is the entry (with either separator).
std::vector<zip_int64_t> FindEntries(zip_t* zip, const PresetArchiveEntry& wanted) {
  std::vector<zip_int64_t> found;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    PresetArchiveEntry entry;
    // Names are compared after splitting, so the suffix's case does not matter: "Reverb/Hall.PST"
    // and "Reverb\Hall.pst" both match folder Reverb, name Hall. Folder and name themselves must
    // match exactly, and a ZIP file may hold several matches.
    if (SplitPresetEntryName(StoredName(zip, i), entry) && entry == wanted) found.push_back(i);
  }
  return found;
}

// S_IFMT keeps the file type bits of the mode: octal 120777 gives 120000, which is S_IFLNK, while
// an ordinary file's 100644 gives 100000.
bool IsLink(zip_t* zip, zip_int64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, &opsys, &attributes) != 0)
    return false;
  // Unix archivers keep the file mode in the upper half of the attributes.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Reads one entry's data, counting the bytes that actually arrive.
ArchiveResult ReadEntry(zip_t* zip, zip_int64_t index, std::string& data) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) return ArchiveResult::EntryDamaged;
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    return ArchiveResult::EntryRefused;
  if (IsLink(zip, index)) return ArchiveResult::EntryRefused;
  // The size in the header allows an early refusal before any data is unpacked; the loop below
  // enforces the same limit on the real bytes.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(kMaxPresetEntryBytes))
    return ArchiveResult::EntryRefused;
  zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
  if (!file) return ArchiveResult::EntryDamaged;
  data.clear();
  char buffer[16384];
  ArchiveResult result = ArchiveResult::Ok;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      result = ArchiveResult::EntryDamaged;  // a bad CRC or data that ends early
      break;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
    // Tested after each chunk, so data never grows past the limit by more than one buffer of 16384
    // bytes.
    if (static_cast<int64_t>(data.size()) > kMaxPresetEntryBytes) {
      result = ArchiveResult::EntryRefused;
      break;
    }
  }
  // A failed close counts as damage only if nothing went wrong before, so an earlier EntryRefused
  // is kept.
  if (zip_fclose(file) != 0 && result == ArchiveResult::Ok) result = ArchiveResult::EntryDamaged;
  if (result == ArchiveResult::Ok && (st.valid & ZIP_STAT_SIZE) && data.size() != st.size)
    result = ArchiveResult::EntryDamaged;
  return result;
}

// Writes `data` to a new file `path` (replacing a stale one); false when it could not be written.
bool WriteNewFile(const fs::path& path, const std::string& data) {
  std::error_code ec;
  // Opening for writing would follow a link left at this path, so whatever stands there is removed
  // first. The error is ignored because a path that cannot be written shows up when the stream
  // opens.
  fs::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Without the flush a write error could first appear in the destructor, which has no way to
  // report it.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

// "Reverb\Hall.pst" gives folder "Reverb" and name "Hall". On false, entry is left untouched and
// hidden is false.
bool SplitPresetEntryName(std::string_view stored, PresetArchiveEntry& entry, bool* hidden) {
  if (hidden) *hidden = false;
  const size_t separator = stored.find_first_of("\\/");
  if (separator == std::string_view::npos) return false;
  const std::string_view folder = stored.substr(0, separator);
  const std::string_view file = stored.substr(separator + 1);
  if (file.find_first_of("\\/") != std::string_view::npos) return false;  // more than two parts
  if (!IsSafePart(folder) || !IsSafePart(file)) return false;
  // The length test comes first: it refuses a bare ".pst", which has no name, and keeps the
  // subtraction from wrapping below zero.
  if (file.size() <= kPresetSuffix.size() ||
      platform::ToLowerAscii(file.substr(file.size() - kPresetSuffix.size())) != kPresetSuffix)
    return false;
  entry.folder = std::string(folder);
  entry.name = std::string(file.substr(0, file.size() - kPresetSuffix.size()));
  if (hidden) *hidden = entry.name.rfind(kChainNodePresetPrefix, 0) == 0;
  return true;
}

std::string PresetEntryName(const PresetArchiveEntry& entry) {
  return entry.folder + "\\" + entry.name + std::string(kPresetSuffix);
}

std::string PresetArchiveMarkerText() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &utc);
  return std::string("[VexorPresets]\r\nProgram=Vexor\r\nFormat=1\r\nCreated=") + date + " UTC\r\n";
}

ArchiveResult CPresetArchive::Create() const {
  ZipHandle zip(m_path, ZIP_CREATE | ZIP_TRUNCATE);
  if (!zip.get()) return zip.OpenError();
  // zip_source_buffer does not copy the text, and libzip reads it only when the archive is closed,
  // so this string must live until Commit has returned.
  const std::string marker = PresetArchiveMarkerText();
  zip_source_t* source = zip_source_buffer(zip.get(), marker.data(), marker.size(), 0);
  if (!source) return ArchiveResult::FileError;
  const zip_int64_t index = zip_file_add(zip.get(), kPresetArchiveMarker, source, ZIP_FL_ENC_UTF_8);
  // zip_file_add takes over the source only when it succeeds; after a failure it is still ours to
  // free.
  if (index < 0) {
    zip_source_free(source);
    return ArchiveResult::FileError;
  }
  zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  return zip.Commit() ? ArchiveResult::Ok : ArchiveResult::FileError;
}

ArchiveResult CPresetArchive::List(PresetArchiveListing& listing) const {
  // Cleared before the archive is opened, so a failed call never leaves results of an earlier one.
  listing = {};
  ZipHandle zip(m_path, ZIP_RDONLY);
  if (!zip.get()) return zip.OpenError();
  if (ArchiveResult bounds = CheckBounds(zip.get()); bounds != ArchiveResult::Ok) return bounds;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string stored = StoredName(zip.get(), i);
    if (stored.empty() || IsDirectoryName(stored)) continue;
    // Top-level files (the marker among them) are not presets.
    if (stored.find_first_of("\\/") == std::string::npos) continue;
    PresetArchiveEntry entry;
    bool hidden = false;
    if (!SplitPresetEntryName(stored, entry, &hidden)) {
      listing.refused.push_back(stored);
      continue;
    }
    // Hidden presets go into neither list, as their names are valid but not meant to be shown.
    if (!hidden) listing.presets.push_back(std::move(entry));
  }
  return ArchiveResult::Ok;
}

ArchiveResult CPresetArchive::Contains(const PresetArchiveEntry& entry) const {
  ZipHandle zip(m_path, ZIP_RDONLY);
  if (!zip.get()) return zip.OpenError();
  if (ArchiveResult bounds = CheckBounds(zip.get()); bounds != ArchiveResult::Ok) return bounds;
  return FindEntries(zip.get(), entry).empty() ? ArchiveResult::EntryNotFound : ArchiveResult::Ok;
}

ArchiveResult CPresetArchive::Install(const PresetArchiveEntry& entry, const fs::path& presetRoot) const {
  PresetArchiveEntry checked;
  // Joining and splitting again applies the name rules to the caller's entry: a folder "a\b" would
  // give three parts and is refused.
  if (!SplitPresetEntryName(PresetEntryName(entry), checked)) return ArchiveResult::EntryRefused;
  std::string data;
  {
    // The inner block closes the archive before the preset folder is touched; from there on only
    // data is needed.
    ZipHandle zip(m_path, ZIP_RDONLY);
    if (!zip.get()) return zip.OpenError();
    if (ArchiveResult bounds = CheckBounds(zip.get()); bounds != ArchiveResult::Ok) return bounds;
    const std::vector<zip_int64_t> found = FindEntries(zip.get(), checked);
    if (found.empty()) return ArchiveResult::EntryNotFound;
    if (ArchiveResult read = ReadEntry(zip.get(), found.front(), data); read != ArchiveResult::Ok) return read;
  }

  // The paths come from the two checked parts only.
  std::error_code ec;
  const fs::path folder = presetRoot / checked.folder;
  fs::create_directories(folder, ec);
  const fs::path target = folder / (checked.name + std::string(kPresetSuffix));
  // Staging sits in the target's own folder because a rename cannot cross file systems.
  const fs::path staging = folder / ("." + checked.name + ".pst.extracting");
  const fs::path backup = folder / (checked.name + ".bak");
  if (!WriteNewFile(staging, data)) {
    fs::remove(staging, ec);
    return ArchiveResult::FileError;
  }
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // present and is moved aside.
  const bool replacing = fs::exists(fs::symlink_status(target, ec));
  if (replacing) {
    fs::remove(backup, ec);
    fs::rename(target, backup, ec);
    if (ec) {
      fs::remove(staging, ec);
      return ArchiveResult::BackupFailed;
    }
  }
  // When replacing, no file bears the target name between the two renames, so a failure here must
  // bring the backup back. If that fails too, RestoreFailed tells the caller that the old preset
  // is now found only under its ".bak" name.
  fs::rename(staging, target, ec);
  if (ec) {
    fs::remove(staging, ec);
    if (replacing) {
      fs::rename(backup, target, ec);
      if (ec) return ArchiveResult::RestoreFailed;
    }
    return ArchiveResult::FileError;
  }
  // The new preset is already in place, so a failed removal is no error; the next replacement
  // removes the leftover before making its own backup.
  if (replacing) fs::remove(backup, ec);
  return ArchiveResult::Ok;
}

ArchiveResult CPresetArchive::Add(const PresetArchiveEntry& entry, const fs::path& file) const {
  PresetArchiveEntry checked;
  if (!SplitPresetEntryName(PresetEntryName(entry), checked)) return ArchiveResult::EntryRefused;
  std::error_code ec;
  const fs::path source = fs::absolute(file, ec);
  const auto size = fs::file_size(source, ec);
  if (ec || !fs::is_regular_file(source, ec)) return ArchiveResult::FileError;
  if (size > static_cast<uintmax_t>(kMaxPresetEntryBytes)) return ArchiveResult::EntryRefused;

  ZipHandle zip(m_path, ZIP_CREATE);
  if (!zip.get()) return zip.OpenError();
  if (ArchiveResult bounds = CheckBounds(zip.get()); bounds != ArchiveResult::Ok) return bounds;
  // zip_delete only marks an entry, so the other indices stay valid and the old preset remains on
  // disk if a later step fails.
  for (zip_int64_t index : FindEntries(zip.get(), checked))
    if (zip_delete(zip.get(), static_cast<zip_uint64_t>(index)) != 0) return ArchiveResult::FileError;
  // Start 0 and length -1 take the whole file. libzip reads it during Commit, so it must stay in
  // place until then.
  zip_source_t* data = zip_source_file_create(source.c_str(), 0, -1, nullptr);
  if (!data) return ArchiveResult::FileError;
  const std::string name = PresetEntryName(checked);
  const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(data);
    return ArchiveResult::FileError;
  }
  zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  return zip.Commit() ? ArchiveResult::Ok : ArchiveResult::FileError;
}

ArchiveResult CPresetArchive::Delete(const PresetArchiveEntry& entry) const {
  // Without ZIP_CREATE a missing archive is an error here rather than a new empty one.
  ZipHandle zip(m_path, 0);
  if (!zip.get()) return zip.OpenError();
  if (ArchiveResult bounds = CheckBounds(zip.get()); bounds != ArchiveResult::Ok) return bounds;
  // The entry needs no check of its own: FindEntries compares it with valid names only, so a
  // malformed one ends as EntryNotFound.
  const std::vector<zip_int64_t> found = FindEntries(zip.get(), entry);
  if (found.empty()) return ArchiveResult::EntryNotFound;
  // Every match is deleted, or a duplicate would still be listed afterwards. If no entry is left,
  // libzip removes the archive file on closing.
  for (zip_int64_t index : found)
    if (zip_delete(zip.get(), static_cast<zip_uint64_t>(index)) != 0) return ArchiveResult::FileError;
  return zip.Commit() ? ArchiveResult::Ok : ArchiveResult::FileError;
}

unsigned ArchiveMessageId(ArchiveResult result) {
  // There is no default case, so a compiler can warn when a new result is not handled; the last
  // three share the message after the switch.
  switch (result) {
    case ArchiveResult::Ok: return 0;
    case ArchiveResult::EntryNotFound:
    case ArchiveResult::EntryRefused:
    case ArchiveResult::EntryDamaged: return IDS_PRESETS_ARCHIVE_FIND_ERROR;
    case ArchiveResult::BackupFailed: return IDS_WAVE_ERR_OPEN_FILE;
    case ArchiveResult::RestoreFailed: return IDS_PRESET_RESTORE_FAILED;
    case ArchiveResult::FileError:
    case ArchiveResult::NotAnArchive:
    case ArchiveResult::TooLarge: break;
  }
  return IDS_PRESETS_ARCHIVE_OPEN_ERROR;
}
