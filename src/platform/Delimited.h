#pragma once
// Comma- and tab-separated text as RFC 4180 writes it, for every export a spreadsheet or a script
// reads: the one place that decides when a field is quoted.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One field: as it is, or in double quotes with its own quotes doubled when it holds the separator,
// a quote, CR or LF, or begins or ends with a blank (which a reader might trim), so that every reader
// gets the field back as written.
std::string DelimitedField(std::string_view field, char separator);
// A record of such fields joined by the separator, without the line end.
std::string DelimitedRecord(const std::vector<std::string>& fields, char separator);

}  // namespace platform
