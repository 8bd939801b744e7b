#pragma once
// How a sound file is opened by its extension: compressed files are converted into a wave file
// beside them first (never over an existing file), a WAV in a compressed format is converted after
// a question, everything else opens directly. Used by the application's OpenWaveFile, by files
// dropped on the main window and by files named on the command line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/ConverterInterface.h"
#include "codecs/TuneRecord.h"

namespace app {

struct OpenRoute {
  std::vector<std::string> extensions;  // without the dot, compared without case
  unsigned statusId;                    // "Please Wait, converting ..."
  ConverterKind kind;
  unsigned failureId;
  int failureResult;  // what OpenWaveFile returns after the failure (1, or -1 for AAC)
};

// The conversion route of a path, or null when it opens directly. Drops know no AAC route.
const OpenRoute* FindOpenRoute(const std::string& path, bool forDrop);

// Every extension the Open command reads, without the dot: wave files, which open directly, then
// the extensions of the conversion routes.
std::vector<std::string> ReadableSoundExtensions();
// The Open dialog's first filter: "All audio files (*.wav *.bwf *.mp3 ...)".
std::string AllAudioFilesFilter();

// Where the converted wave file of `source` goes: "<folder>/<title>.wav" beside it; a unique name
// when that file exists; the working folder when the source's folder cannot be written.
std::string ConversionTarget(const std::string& source, const std::string& suffix = {});

struct OpenServices {
  std::function<void(unsigned stringId)> showStatus;
  // Opens the (wave) path through the document templates; false when it did not open.
  std::function<bool(const std::string& path)> openDocument;
  // Opens the wave file converted from a FLAC, Ogg Vorbis or MP3 file (or another compressed one,
  // whose tags are empty); its document keeps the tags the original holds. Unset: openDocument.
  std::function<bool(const std::string& wavePath, const TuneRecord& tags)> openConverted;
  std::function<void()> beginWait;
  std::function<void()> endWait;
};

// Converts `path` by its route into a new wave file; 0 with `wavePath` set, else the route's
// failure result after its message was shown.
int ConvertByRoute(const OpenRoute& route, const std::string& path, std::string* wavePath,
                   const OpenServices& services);

// The RIFF format tag of a wave file once its "data" chunk is found: 0, or a wave error code
// (103 when the file cannot be opened, 104 when it is not a wave file with fmt and data chunks).
int ReadWaveFormatTag(const std::string& path, uint16_t* formatTag);

// Opens a sound file by its extension: 0 opened, 1 refused or failed (message shown), -1 a failed
// AAC conversion. Writes "LastPath" of "VEXOR64" after a successful open.
int OpenWaveFileByExtension(const std::string& path, const OpenServices& services);

// Files dropped on the main window, in order: listed compressed types are converted beside the file
// and the wave file is opened; others open directly. A failed conversion shows its message and the
// remaining files are left alone. Returns how many files were handled before a stop.
size_t OpenDroppedFiles(const std::vector<std::string>& paths, const OpenServices& services);

// The text after "file://" of a URL a desktop hands over, as a path; other texts unchanged.
std::string PathFromCommandLineArgument(const std::string& argument);

}  // namespace app
