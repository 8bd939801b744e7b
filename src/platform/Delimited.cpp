/*
 * Quotes a field only where a reader could misread it, and joins such fields into a record.
 */
#include "platform/Delimited.h"

namespace platform {

std::string DelimitedField(std::string_view field, char separator) {
  const bool quoted = field.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos ||
                      (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quoted) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    // With the outer quotes, a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string DelimitedRecord(const std::vector<std::string>& fields, char separator) {
  std::string out;
  // An empty list gives the same empty text as a list holding one empty field.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    out += DelimitedField(fields[i], separator);
  }
  return out;
}

}  // namespace platform
