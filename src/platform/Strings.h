#pragma once
// The numbered string table and the class library's "%1" substitution.
#include <string>
#include <string_view>

namespace platform {

// The text of string `id`, or "" when the table has no such string.
std::string LoadString(unsigned id);
// True when the table holds string `id`.
bool HasString(unsigned id);
// Replaces every "%1" in `format` with `arg` (AfxFormatString1).
std::string FormatString1(std::string_view format, std::string_view arg);
// Replaces "%1" and "%2" (AfxFormatString2).
std::string FormatString2(std::string_view format, std::string_view arg1, std::string_view arg2);
// LoadString(id) with "%1" replaced by `arg`.
std::string LoadFormatString1(unsigned id, std::string_view arg);

}  // namespace platform
