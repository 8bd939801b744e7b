#pragma once
// Preset archives: standard ZIP files of preset files, each stored as "folder\name.pst" (the
// folder of its filter under the preset root), plus the marker entry "VexorPresets.pst" that every
// archive we make starts with. The archive is opened and closed around every single operation.
//
// Archives travel between users and are untrusted. An entry is a preset only when its name has
// exactly two parts (either separator): a folder and "name.pst", neither empty, "." or "..", and
// neither holding a drive, a control character or a character that a preset name may not hold.
// Every installed path is built from those two checked parts under the preset root, never from the
// stored name. The entry count, each entry's size (as the bytes actually read, not the header's
// claim) and the archive's total are bounded; encrypted entries and entries marked as links are
// refused; a damaged entry (bad CRC, truncated data) fails its operation. Installing an entry
// writes a temporary file beside the target and renames it into place, so a failed extraction
// leaves the installed preset as it was.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The marker entry of every archive we make; it is never listed.
inline constexpr const char* kPresetArchiveMarker = "VexorPresets.pst";
// Bounds on what an archive may hold.
inline constexpr int64_t kMaxArchiveEntries = 8192;
inline constexpr int64_t kMaxPresetEntryBytes = 1 << 20;
inline constexpr int64_t kMaxArchiveTotalBytes = int64_t{256} << 20;

enum class ArchiveResult {
  Ok,
  FileError,       // the file cannot be read or written (message 533)
  NotAnArchive,    // not a ZIP file, or its directory is damaged (message 533)
  TooLarge,        // more entries or more bytes than an archive of presets may hold (message 533)
  EntryNotFound,   // no entry of that folder and name (message 543)
  EntryRefused,    // encrypted, a link, too large, or its name is unsafe (message 543)
  EntryDamaged,    // its data fails its check or ends early (message 543)
  BackupFailed,    // the installed preset could not be moved aside (message 112)
  RestoreFailed,   // the copy failed and the installed preset stays only as its ".bak" file
};

// One preset of an archive: the two checked parts of its name (the name without ".pst").
struct PresetArchiveEntry {
  std::string folder;
  std::string name;
  bool operator==(const PresetArchiveEntry&) const = default;
};

struct PresetArchiveListing {
  std::vector<PresetArchiveEntry> presets;  // in the archive's order
  std::vector<std::string> refused;         // stored names that are not safe preset names
};

// Splits a stored entry name into folder and preset name. False for anything but a safe
// "folder\name.pst" or "folder/name.pst" (see above); `hidden` is set for a chain-node preset
// ("_@mf_" names), which is safe but never listed.
bool SplitPresetEntryName(std::string_view stored, PresetArchiveEntry& entry, bool* hidden = nullptr);
// The name an entry is stored under: "folder\name.pst".
std::string PresetEntryName(const PresetArchiveEntry& entry);
// The content of the marker entry of a new archive.
std::string PresetArchiveMarkerText();

class CPresetArchive {
 public:
  explicit CPresetArchive(std::filesystem::path path) : m_path(std::move(path)) {}
  const std::filesystem::path& Path() const { return m_path; }

  // Makes a new archive (replacing a file of that name) that holds only the marker entry.
  ArchiveResult Create() const;
  // The presets of the archive: directories, entries without a folder and "_@mf_" presets are
  // left out; unsafe names are reported in `refused`.
  ArchiveResult List(PresetArchiveListing& listing) const;
  ArchiveResult Contains(const PresetArchiveEntry& entry) const;
  // Installs the entry as "<root>/<folder>/<name>.pst". An installed preset of that name is moved
  // to "<name>.bak" while the new one is put in place, and the ".bak" is removed afterwards; when
  // anything fails, the installed preset is as it was.
  ArchiveResult Install(const PresetArchiveEntry& entry, const std::filesystem::path& presetRoot) const;
  // Stores `file` as the entry (an entry of the same folder and name is replaced).
  ArchiveResult Add(const PresetArchiveEntry& entry, const std::filesystem::path& file) const;
  ArchiveResult Delete(const PresetArchiveEntry& entry) const;

 private:
  std::filesystem::path m_path;
};

// The string id of the message that tells the user about a failed operation.
unsigned ArchiveMessageId(ArchiveResult result);
