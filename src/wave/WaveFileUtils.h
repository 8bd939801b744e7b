#pragma once
// File helpers of wave files that the devices and the document's edit engine share: side-file
// names, time and free-space texts, and copying or renaming a file so that a failure leaves the
// old destination whole. None of them shows a message; `CWaveUtils` adds the messages.
#include <cstdint>
#include <string>

#include "platform/WorkingCopies.h"
#include "wave/WaveFormat.h"

namespace wavefiles {

// The FastEdit session file of a wave file (its name with ".ses" for the extension).
std::string GetSessionFileName(const std::string& wavePath);

// "HH:MM:SS" from one hour on (hours count on past a day), else "MM:SS".
std::string WholeSecondsText(int64_t whole);
// ".ffff": the fraction of `seconds` after `whole`, in ten-thousandths.
std::string FractionText(double seconds, int64_t whole);
// A byte position of data in `format` as a time; "--:--:--" for a negative position.
std::string FormatPositionTime(int64_t position, const WAVEFORMATEX& format, bool noFraction);
// The free space of the file system holding `path` as "%7.2fGB" etc.; "---" when it cannot be read.
std::string GetDiskFreeText(const std::string& path, int64_t* totalBytes = nullptr, int64_t* freeBytes = nullptr);

// A fresh, empty hidden file beside `target` (same folder, so a rename over the target is atomic),
// held for as long as the returned object lives; empty when none can be made. Copies that earlier
// saves of the same target left behind (a killed program) are removed first.
platform::WorkingCopy MakeSiblingTempName(const std::string& target);
void RemoveQuietly(const std::string& path);
// Copies `source` to a fresh file beside `destination` and renames it over, so a failed copy
// leaves the old destination; errno-style code or 0.
int CopyOver(const std::string& source, const std::string& destination);
// Renames a file; where the system refuses a rename (another file system, a protected folder) the
// file is copied over the new name and the old one removed. 0 when the file has its new name,
// else an errno-style code; `copyFailed` tells whether that code came from the copy.
int RenameFile(const std::string& oldPath, const std::string& newPath, bool* copyFailed = nullptr);

// Makes a recording that was cut off (its program killed before the header was finished) readable
// as far as its sound reached: the data chunk, when it is the file's last, is sized to the whole
// frames that follow its header, and the RIFF size to match; a torn last frame is cut off. A file
// whose sizes already agree is left as it is. False when it is not a WAV file that can be mended.
bool MendCutOffRecording(const std::string& path);

}  // namespace wavefiles
