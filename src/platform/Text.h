#pragma once
// Text helpers that every file format needs: case-insensitive comparison (ASCII, as Windows
// compares section names and extensions), C-locale numbers, and Windows-1252 input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view TrimView(std::string_view s, std::string_view chars = " \t\r\n");
std::string Trim(std::string_view s);
std::vector<std::string> Split(std::string_view s, char sep);

// Numbers as text in the C locale, whatever the user's locale.
std::string FormatDouble(double v, int precision = -1);  // -1: shortest text that reads back exactly
std::optional<double> ParseDouble(std::string_view s);   // whole text (spaces around allowed)
std::optional<int64_t> ParseInt(std::string_view s);     // whole text, decimal, optional sign
// atoi-like: leading spaces, optional sign, digits; stops at the first other character; 0 when none.
int64_t LeadingInt(std::string_view s);
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigit(char c);
// Each "%XX" (two hex digits) as the byte it stands for; anything else, a lone or short "%" too, as it is.
std::string PercentDecode(std::string_view s);

bool IsValidUtf8(std::string_view s);
// File names are bytes: a name that is not UTF-8 is shown with each byte outside a valid sequence
// as "\xHH" (upper-case hex); valid text passes unchanged.
std::string EscapeInvalidUtf8(std::string_view bytes);
// The bytes behind each "\xHH" of such a text (0x80..0xFF only; "\x41" stays text).
std::string UnescapeInvalidUtf8(std::string_view text);
// UTF-8 text as it is; anything else is taken as Windows-1252 and converted.
std::string ToUtf8FromLegacy(std::string_view s);
// The Windows-1252 bytes of UTF-8 text; nothing when the text is not UTF-8 or holds a character
// Windows-1252 has no byte for.
std::optional<std::string> ToLegacyFromUtf8(std::string_view s);

}  // namespace platform
