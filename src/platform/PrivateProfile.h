#pragma once
// The Windows private-profile functions over INI files of our own (presets, chain presets):
// section and key names compare without regard to case, spaces around names and values are
// dropped, one pair of surrounding quotes is stripped from a value, CRLF and LF both read, and a
// missing file or key gives the default. Writes keep every other line of the file as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& file);
// Like Windows: the default when the key is missing, else the leading decimal number of the value (0 if none).
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file);
// value nullopt deletes the key. Creates the file (and the section) when missing. False when the
// file cannot be written.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                               const std::filesystem::path& file);
// Deletes a whole section.
bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file);
std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& file);
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& file);

}  // namespace platform
