/*
 * Reads and edits INI files by section and key, with the file itself as the only lasting state:
 * each call loads and parses it anew under one process-wide lock. Readers work on a copy converted
 * to UTF-8. Writers go through EditFile, which picks the encoding, applies the caller's edit to
 * the parsed lines and replaces the file atomically.
 */
#include "platform/PrivateProfile.h"

#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace platform {
namespace {
// Preset files are small; anything larger is not one of ours.
constexpr size_t kMaxIniBytes = 16u << 20;

// Serialises read-modify-write of private-profile files within the process.
std::mutex g_fileLock;

// A file that cannot be read or is over kMaxIniBytes gives an empty IniFile, so lookups fall back
// to the caller's default.
IniFile Load(const std::filesystem::path& file) {
  IniFile ini;
  if (auto text = ReadWholeFile(file, kMaxIniBytes)) ini.Parse(ToUtf8FromLegacy(*text));
  return ini;
}

// A Windows-1252 file is edited in its own bytes, so that every line not written keeps them; the
// edit is made in UTF-8 (the file converted) only when what is written has no Windows-1252 form.
bool EditFile(const std::filesystem::path& file, std::initializer_list<std::string_view> texts,
              const std::function<bool(IniFile&, const std::vector<std::string>&)>& edit) {
  std::vector<std::string> args;
  const auto raw = ReadWholeFile(file, kMaxIniBytes);
  if (raw && !IsValidUtf8(*raw)) {
    for (std::string_view t : texts)
      if (auto legacy = ToLegacyFromUtf8(t)) args.push_back(std::move(*legacy));
  }
  // Texts that fail to convert are left out of args, so equal sizes mean that all converted. If
  // only the value of a section, key and value fails, args holds 2 of 3 and the whole file is
  // converted instead.
  const bool inLegacy = raw && !IsValidUtf8(*raw) && args.size() == texts.size();
  if (!inLegacy) args.assign(texts.begin(), texts.end());
  IniFile ini;
  if (raw) ini.Parse(inLegacy ? *raw : ToUtf8FromLegacy(*raw));
  // An edit that returns false counts as success and leaves the file untouched.
  if (!edit(ini, args)) return true;
  return WriteFileAtomically(file, ini.Serialize());
}
}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  auto v = Load(file).Get(section, key);
  return v ? *v : std::string(defaultValue);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  auto v = Load(file).Get(section, key);
  if (!v) return defaultValue;
  // Keeps the low 32 bits as a signed number: a LeadingInt result of 4294967295 becomes -1.
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(LeadingInt(*v))));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                               const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  // A null value is passed as empty text only to fill its place; the lambda tests value itself, so
  // null removes the key while an empty value is set.
  return EditFile(file, {section, key, value.value_or("")}, [&value](IniFile& ini, const std::vector<std::string>& a) {
    if (value) {
      ini.Set(a[0], a[1], a[2]);
      return true;
    }
    return ini.Remove(a[0], a[1]);
  });
}

bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  return EditFile(file, {section},
                  [](IniFile& ini, const std::vector<std::string>& a) { return ini.RemoveSection(a[0]); });
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  return Load(file).Sections();
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  return Load(file).Keys(section);
}

}  // namespace platform
