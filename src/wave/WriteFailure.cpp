/*
 * Composes the extra lines of a failed-write message: the file, the system's reason if there is
 * one, and the room needed if known.
 */
#include "wave/WriteFailure.h"

#include <cstring>

#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace wave {

std::string WriteFailureNote(const std::string& path, int error, int64_t neededBytes) {
  std::string note = error != 0 ? platform::FormatString2(platform::LoadString(IDS_FILE_PROBLEM_NOTE), path,
                                                          std::strerror(error))
                                : platform::LoadFormatString1(IDS_FILE_PROBLEM_NAME, path);
  if (neededBytes >= 0) note += "\n" + platform::LoadFormatString1(IDS_FILE_PROBLEM_NEEDED, std::to_string(neededBytes));
  return note;
}

std::string WithWriteFailureNote(const std::string& text, const std::string& path, int error, int64_t neededBytes) {
  // Trailing newlines and blanks are dropped from a copy, so "Failed.\n\n" and "Failed." both have
  // the note on the very next line.
  std::string out = text;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out + "\n" + WriteFailureNote(path, error, neededBytes);
}

}  // namespace wave
