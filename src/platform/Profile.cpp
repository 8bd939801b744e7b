#include "platform/Profile.h"

#include <mutex>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace platform {
namespace {
struct ProfileStore {
  std::recursive_mutex lock;
  std::filesystem::path file;
  bool loaded = false;
  IniFile ini;
  int batchDepth = 0;
  bool dirty = false;
};

ProfileStore& Store() {
  static ProfileStore store;
  return store;
}

std::filesystem::path DefaultFile() { return ConfigHome() / kRegistryKey / (std::string(kProfileName) + ".ini"); }

IniFile& Ini(ProfileStore& s) {
  if (s.file.empty()) s.file = DefaultFile();
  if (!s.loaded) {
    s.ini = IniFile();
    s.ini.SetLineEnd("\n");
    if (auto text = ReadWholeFile(s.file, 64u << 20)) s.ini.Parse(ToUtf8FromLegacy(*text));
    s.loaded = true;
  }
  return s.ini;
}

bool Save(ProfileStore& s) {
  if (s.batchDepth > 0) {
    s.dirty = true;
    return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(s.file.parent_path(), ec);
  s.dirty = false;
  return WriteFileAtomically(s.file, s.ini.Serialize());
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void SetProfileFile(const std::filesystem::path& file) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  s.file = file;
  s.loaded = false;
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
  auto& s = Store();
  std::lock_guard lock(s.lock);
  Ini(s).Set(section, entry, std::to_string(value));
  return Save(s);
}

bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
  // Line breaks cannot live in an INI value; a profile string never legitimately holds one.
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  auto& s = Store();
  std::lock_guard lock(s.lock);
  Ini(s).Set(section, entry, "\"" + v + "\"");
  return Save(s);
}

bool WriteProfileBinary(std::string_view section, std::string_view entry, const std::vector<uint8_t>& value) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  Ini(s).Set(section, entry, ToHex(value));
  return Save(s);
}

bool DeleteProfileValue(std::string_view section, std::string_view entry) {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  if (!Ini(s).Remove(section, entry)) return true;
  return Save(s);
}

ProfileBatch::ProfileBatch() {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  ++s.batchDepth;
}

ProfileBatch::~ProfileBatch() {
  auto& s = Store();
  std::lock_guard lock(s.lock);
  if (--s.batchDepth == 0 && s.dirty) Save(s);
}

}  // namespace platform
