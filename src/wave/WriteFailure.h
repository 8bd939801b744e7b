#pragma once
// What a message about a failed write adds to its own text, so that every such message names the
// file and the system's cause ("No space left on device", "Input/output error") and, where it is
// known, how much room the file needed.
#include <cstdint>
#include <string>

namespace wave {

// "File: <path>", then "Reason: <strerror(error)>" when `error` is not 0, then "Space needed: <n>
// bytes" when `neededBytes` is not negative.
std::string WriteFailureNote(const std::string& path, int error, int64_t neededBytes = -1);

// `text` followed on a new line by the note.
std::string WithWriteFailureNote(const std::string& text, const std::string& path, int error,
                                 int64_t neededBytes = -1);

}  // namespace wave
