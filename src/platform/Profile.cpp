#include "platform/Profile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/FileModes.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"

namespace platform {
namespace {
// One change to the file: a value to set, or (no value) a value to delete.
struct ProfileChange {
  std::string section, entry;
  std::optional<std::string> value;
};

struct ProfileStore {
  std::recursive_mutex lock;
  std::filesystem::path file;
  bool loaded = false;
  IniFile ini;
  int batchDepth = 0;
  std::vector<ProfileChange> pending;  // changes made inside a batch, not yet in the file
  // The first failure to store the settings, until it has been said (once for each settings file).
  int failure = 0;
  bool failureSaid = false;
};

ProfileStore& Store() {
  static ProfileStore store;
  return store;
}

std::filesystem::path DefaultFile() { return ConfigHome() / kRegistryKey / (std::string(kProfileName) + ".ini"); }

// The file as it is on disk; nullopt when it exists but cannot be read (then it must not be
// replaced by what little this instance knows).
std::optional<IniFile> ReadProfile(const std::filesystem::path& file) {
  IniFile ini;
  ini.SetLineEnd("\n");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) return std::nullopt;
    return ini;
  }
  auto text = ReadWholeFile(file, 64u << 20);
  if (!text) return std::nullopt;
  if (!text->empty()) ini.Parse(ToUtf8FromLegacy(*text));
  return ini;
}

IniFile& Ini(ProfileStore& s) {
  if (s.file.empty()) s.file = DefaultFile();
  if (!s.loaded) {
    if (auto ini = ReadProfile(s.file)) {
      s.ini = std::move(*ini);
    } else {
      s.ini = IniFile();
      s.ini.SetLineEnd("\n");
    }
    s.loaded = true;
  }
  return s.ini;
}

void Apply(IniFile& ini, const ProfileChange& c) {
  if (c.value)
    ini.Set(c.section, c.entry, *c.value);
  else
    ini.Remove(c.section, c.entry);
}

// Notes why the settings could not be stored; false.
bool Failed(ProfileStore& s, int error) {
  if (s.failure == 0) s.failure = error != 0 ? error : EIO;
  return false;
}

// Writes the changes into the file as it is now: under the lock, read it again, change only
// these values, replace it atomically. The cache then holds what the file holds.
bool Commit(ProfileStore& s, std::vector<ProfileChange> changes) {
  // Settings hold recent files and mail and server addresses: their folder and file are private.
  if (!CreatePrivateFolders(s.file.parent_path())) return Failed(s, errno);
  // Every instance of the program takes the lock around read-change-replace, so none loses a
  // value another wrote meanwhile.
  errno = 0;
  FileLock lock(s.file);
  if (!lock.Held()) return Failed(s, errno);
  auto current = ReadProfile(s.file);
  if (!current) return Failed(s, errno);
  const std::string before = current->Serialize();
  for (const auto& c : changes) Apply(*current, c);
  std::string after = current->Serialize();
  errno = 0;
  if (after != before && !WritePrivateFileAtomically(s.file, after)) return Failed(s, errno);
  s.ini = std::move(*current);
  return true;
}

// The user hears once (for each settings file) that nothing is being stored, with the folder and
// the system's cause: the box is shown outside the store's lock, and the next failures say nothing.
void SayFailureOnce() {
  std::string text;
  {
    auto& s = Store();
    std::lock_guard lock(s.lock);
    if (s.failure == 0 || s.failureSaid) return;
    s.failureSaid = true;
    text = LoadString(IDS_SETTINGS_NOT_SAVED) + "\n" +
           FormatString2(LoadString(IDS_FOLDER_PROBLEM_NOTE), s.file.parent_path().string(), std::strerror(s.failure));
  }
  MessageBox(text, {}, MB_ICONEXCLAMATION);
}

// Makes one change: at once in this instance, and in the file now or when the batch ends.
bool Change(ProfileStore& s, ProfileChange c) {
  Apply(Ini(s), c);
  if (s.batchDepth > 0) {
    s.pending.push_back(std::move(c));
    return true;
  }
  return Commit(s, {std::move(c)});
}

// Makes one change; a failure to store it is said.
bool ChangeAndSay(ProfileChange c) {
  bool stored;
  {
    auto& s = Store();
    std::lock_guard lock(s.lock);
    stored = Change(s, std::move(c));
  }
  if (!stored) SayFailureOnce();
  return stored;
}

std::string ToHex(const std::vector<uint8_t>& data) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size() * 2);
  for (uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

void SetProfileFile(const std::filesystem::path& file) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  s.file = file;
  s.loaded = false;
  s.failure = 0;
  s.failureSaid = false;
}

std::filesystem::path GetProfileFile() {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  return s.file.empty() ? DefaultFile() : s.file;
}

int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  auto raw = Ini(s).GetRaw(section, entry);
  if (!raw) return defaultValue;
  auto v = ParseInt(*raw);
  // A DWORD holds 32 bits: keep the low 32 bits as the signed int the class library returns.
  if (!v || *v < INT32_MIN || *v > static_cast<int64_t>(UINT32_MAX)) return defaultValue;
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(*v)));
}

std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  auto raw = Ini(s).GetRaw(section, entry);
  if (!raw) return std::string(defaultValue);
  // Strings are written quoted so that leading and trailing spaces survive.
  if (raw->size() >= 2 && raw->front() == '"' && raw->back() == '"') return raw->substr(1, raw->size() - 2);
  return *raw;
}

std::optional<std::vector<uint8_t>> GetProfileBinary(std::string_view section, std::string_view entry) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  auto raw = Ini(s).GetRaw(section, entry);
  if (!raw || raw->size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(raw->size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigit((*raw)[2 * i]), lo = HexDigit((*raw)[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

bool HasProfileValue(std::string_view section, std::string_view entry) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  return Ini(s).GetRaw(section, entry).has_value();
}

bool WriteProfileInt(std::string_view section, std::string_view entry, int value) {
  return ChangeAndSay({std::string(section), std::string(entry), std::to_string(value)});
}

bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
  // Line breaks cannot live in an INI value; a profile string never legitimately holds one.
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  // The file is read as UTF-8 (one that is not is read whole as Windows-1252): a value that is not
  // UTF-8, such as a file name's bytes, is written escaped, so it never garbles every other value.
  v = EscapeInvalidUtf8(v);
  return ChangeAndSay({std::string(section), std::string(entry), "\"" + v + "\""});
}

bool WriteProfileBinary(std::string_view section, std::string_view entry, const std::vector<uint8_t>& value) {
  return ChangeAndSay({std::string(section), std::string(entry), ToHex(value)});
}

bool DeleteProfileValue(std::string_view section, std::string_view entry) {
  // Deleted in the file too, though this instance never saw the value: another may have written it.
  return ChangeAndSay({std::string(section), std::string(entry), std::nullopt});
}

ProfileBatch::ProfileBatch() {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  ++s.batchDepth;
}

ProfileBatch::~ProfileBatch() {
  bool stored = true;
  {
    auto& s = Store();
    std::lock_guard lock(s.lock);
    if (--s.batchDepth == 0 && !s.pending.empty()) stored = Commit(s, std::exchange(s.pending, {}));
  }
  if (!stored) SayFailureOnce();
}

}  // namespace platform
