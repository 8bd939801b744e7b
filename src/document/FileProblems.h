#pragma once
// Why a file could not be read or written, in the words of the system where it gives them ("No such
// file or directory", "Permission denied", "No space left on device") or ours (an empty file, a
// file that is not a wave file), found by looking at the file and its folder when the message is
// shown. Every file error message names the file and this reason in the one box it shows.
#include <string>

namespace fileproblems {

enum class Access { kRead, kWrite };

// The reason `path` cannot be read (or written); empty when the file and its folder show none.
// `expectWave`: a readable file that is not RIFF/WAVE is reported as not a wave file.
std::string Reason(const std::string& path, Access access, bool expectWave = false);

// The lines added to a message: "File: <path>" and, when one is found, "Reason: <reason>".
std::string Note(const std::string& path, Access access, bool expectWave = false);

// The one message for a file that could not be written: "Could not overwrite the file ..." when it
// exists, "Could not create the file ..." when it does not, with the reason: the system's `error`
// when the caller has it, else what the file and its folder show.
void ShowCannotWrite(const std::string& path, int error = 0);

}  // namespace fileproblems
