#pragma once
// The playlist formats of the program, read and written in one place: M3U, CUE sheets, the wave
// list (".wls"), and the text, CUE, M3U and PLS exports. The library's playlists, the burner's
// importers and the batch all read through these.
//
// Every path a playlist names is untrusted: it is taken as UTF-8 (else Windows-1252), mapped from
// its Windows form, resolved against the playlist's folder and made canonical; an entry holding a
// control character or naming no file is dropped and counted. Nothing here opens the files named.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/TuneRecord.h"

namespace library {

// Largest playlist file read at all (M3U, CUE, wave list, playlist XML).
inline constexpr size_t kMaxPlaylistFileBytes = size_t{64} << 20;
// Most entries read from one playlist: more than a file of that size holds as full paths, and a
// bound on memory for a file of many tiny entries.
inline constexpr size_t kMaxPlaylistEntries = 1000000;
// Longest path taken from a playlist (the Linux PATH_MAX).
inline constexpr size_t kMaxImportedPathBytes = 4096;

// An entry of a playlist as a native, absolute, lexically normal path: backslashes become '/', a
// drive letter is dropped (such a path is then simply a missing file), a relative entry is resolved
// against `folder`. nullopt when the entry is empty, too long, names a folder or holds a control
// character.
std::optional<std::string> ImportedPath(std::string_view entry, const std::filesystem::path& folder);

// The file as text (UTF-8, else Windows-1252, without a byte-order mark); nullopt when it cannot
// be read or is larger than kMaxPlaylistFileBytes.
std::optional<std::string> ReadPlaylistText(const std::filesystem::path& path);

struct PlaylistPaths {
  std::vector<std::string> Paths;
  size_t Rejected = 0;  // entries dropped because they cannot name a file safely
  bool TooMany = false;  // more than kMaxPlaylistEntries entries: the rest was not read
};

// M3U: one entry a line; empty lines and, after leading white space, lines beginning with "#"
// carry nothing; line ends may be CR LF. `folder` is the M3U file's folder.
PlaylistPaths ParseM3u(std::string_view text, const std::filesystem::path& folder);

// CUE sheet: the FILE lines in order, with the TITLE and PERFORMER that follow each FILE (a FILE
// starts with neither: nothing is carried over from the file before). TITLE and PERFORMER before
// the first FILE belong to the disc. Values lose their quotes; an unquoted FILE value loses its
// trailing file-type word ("WAVE", "MP3", ...).
struct CueFile {
  std::string Path;
  std::string Title;
  std::string Performer;
};
struct CueSheet {
  std::string Title;
  std::string Performer;
  std::vector<CueFile> Files;
  size_t Rejected = 0;
  bool TooMany = false;  // more than kMaxPlaylistEntries files: the rest was not read
};
CueSheet ParseCueSheet(std::string_view text, const std::filesystem::path& folder);

// Wave list (".wls"): a 192-byte header beginning with the zero-terminated header text, then
// records of 524 bytes each beginning with a zero-terminated path.
inline constexpr const char* kWaveListHeaderText = "Vexor WaveList Ver 1.00 1997";
inline constexpr size_t kWaveListHeaderSize = 192;
inline constexpr size_t kWaveListRecordSize = 524;
// nullopt for a wrong header; a file shorter than one record is an empty list. The number of
// records read is the whole length / 524 (as the format always counted), fewer when the file ends.
std::optional<PlaylistPaths> ParseWaveList(std::string_view bytes, const std::filesystem::path& folder);
// The same from a file; nullopt also when it cannot be read. Shows string 255 on failure.
std::optional<PlaylistPaths> ReadWaveList(const std::filesystem::path& path);

// Exports. `entries` are full paths; `records`, when not null, the library records of the entries
// in the same order. Line ends are "\n".
// Text: a header line, one line per entry with its playing time in milliseconds (`millis`, as
// long as `entries`), and the total, which counts on past 24 days.
std::string FormatTextExport(const std::vector<std::string>& entries, const std::vector<int64_t>& millis);
// CUE: FILE with the type word of the file's extension, TRACK, the quoted TITLE, then INDEX 01.
std::string FormatCueExport(const std::vector<std::string>& entries);
// M3U: with records an "#EXTM3U" header and one "#EXTINF" line per record, each followed by the
// full path or, when `fullPaths` is false, the file name alone; without records one full path a line.
std::string FormatM3uExport(const std::vector<std::string>& entries, const std::vector<TuneRecord>* records,
                            bool fullPaths);
// PLS with the keys other players read ("NumberOfEntries", "Version").
std::string FormatPlsExport(const std::vector<std::string>& entries, const std::vector<TuneRecord>* records);

// "mm:ss.mmm" of a playing time in milliseconds; minutes count on past 99.
std::string FormatPlayingTime(int64_t millis);

}  // namespace library
