#include "platform/PrivateProfile.h"

#include <mutex>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace platform {
namespace {
// Preset files are small; anything larger is not one of ours.
constexpr size_t kMaxIniBytes = 16u << 20;

// Serialises read-modify-write of private-profile files within the process.
std::mutex g_fileLock;

IniFile Load(const std::filesystem::path& file) {
  IniFile ini;
  if (auto text = ReadWholeFile(file, kMaxIniBytes)) ini.Parse(ToUtf8FromLegacy(*text));
  return ini;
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
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(LeadingInt(*v))));
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                               const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  IniFile ini = Load(file);
  if (value)
    ini.Set(section, key, *value);
  else if (!ini.Remove(section, key))
    return true;
  return WriteFileAtomically(file, ini.Serialize());
}

bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file) {
  std::lock_guard lock(g_fileLock);
  IniFile ini = Load(file);
  if (!ini.RemoveSection(section)) return true;
  return WriteFileAtomically(file, ini.Serialize());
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
