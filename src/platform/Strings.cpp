/*
 * Looks up numbered strings and fills their %1 and %2 markers; the formatting functions all end in
 * ReplaceMarkers.
 */
#include "platform/Strings.h"

#include "resources/StringTable.h"

namespace platform {

std::string LoadString(unsigned id) {
  const char* text = resources::FindString(id);
  return text ? std::string(text) : std::string();
}

bool HasString(unsigned id) { return resources::FindString(id) != nullptr; }

// Walks the format once and does not rescan inserted text, so an argument that holds "%1" stays as
// it is. A '%' before anything but 1 or 2 is copied.
static std::string ReplaceMarkers(std::string_view format, std::string_view arg1, std::string_view arg2) {
  std::string out;
  out.reserve(format.size() + arg1.size() + arg2.size());
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '1' || format[i + 1] == '2')) {
      out += format[i + 1] == '1' ? arg1 : arg2;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Passing "%2" as the second argument puts that marker back unchanged.
std::string FormatString1(std::string_view format, std::string_view arg) { return ReplaceMarkers(format, arg, "%2"); }

std::string FormatString2(std::string_view format, std::string_view arg1, std::string_view arg2) {
  return ReplaceMarkers(format, arg1, arg2);
}

std::string LoadFormatString1(unsigned id, std::string_view arg) { return FormatString1(LoadString(id), arg); }

}  // namespace platform
