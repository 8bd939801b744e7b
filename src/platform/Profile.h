#pragma once
// The application's registry profile (GetProfileInt/String/Binary and their Write counterparts),
// kept in one INI file: $XDG_CONFIG_HOME/<registry key>/<application title>.ini, one INI section per
// registry section and one key per value name. Every write is saved at once: under a lock shared by
// every running instance it reads the file again, changes that one value and replaces the file
// atomically, so a value another instance wrote in between is kept.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kRegistryKey = "Vexmont Zizuriveruz";
inline constexpr const char* kProfileName = "VX Forensics11";

// Where the profile lives. By default ConfigHome()/kRegistryKey/"VX Forensics11.ini"; tests point it
// at a file of their own. Changing it drops what was cached.
void SetProfileFile(const std::filesystem::path& file);
std::filesystem::path GetProfileFile();

// Integers are DWORD values: a stored text that is not a whole decimal number gives the default.
int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue);
std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue = {});
// Binary values are stored as hex text; nullopt when absent or malformed.
std::optional<std::vector<uint8_t>> GetProfileBinary(std::string_view section, std::string_view entry);
bool HasProfileValue(std::string_view section, std::string_view entry);

bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
bool WriteProfileBinary(std::string_view section, std::string_view entry, const std::vector<uint8_t>& value);
bool DeleteProfileValue(std::string_view section, std::string_view entry);

// Groups many writes into one save of the file (the settings record writes ~200 values at exit).
class ProfileBatch {
 public:
  ProfileBatch();
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;
};

}  // namespace platform
