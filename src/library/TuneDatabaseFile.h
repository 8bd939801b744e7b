#pragma once
// Reading the tune database file (the library's XML file). The reader treats the file as hostile:
// its size is bounded, a truncated or foreign file yields an error and no records, and stored
// Windows paths are mapped to native ones.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/TuneRecord.h"

namespace library {

// Most tracks in one database file, for the writer and the reader alike: a bound on memory for a
// file of many tiny hostile records.
inline constexpr size_t kMaxTuneDatabaseRecords = 1500000;
// The bytes a track may take in the file on average: a track as this program writes it takes 400
// to 550 (a folder of 40 to 60 characters), so twice that leaves room for long folders and titles.
inline constexpr size_t kTuneRecordBudgetBytes = 1024;
// The declaration, the root and the sort order.
inline constexpr size_t kTuneDatabaseHeadBytes = 4096;
// Largest database file written or read: the track limit at the average record budget, so that
// every library the writer accepts is read back whole.
inline constexpr size_t kMaxTuneDatabaseBytes = kTuneDatabaseHeadBytes + kMaxTuneDatabaseRecords * kTuneRecordBudgetBytes;

enum class TuneDatabaseReadError {
  None,
  Missing,       // cannot be opened or read
  TooLarge,      // above kMaxTuneDatabaseBytes
  NotXml,        // truncated or not XML
  NoRoot,        // XML, but not a tune database
  OtherVersion,  // a tune database of another format version: never overwrite it
  TooManyTracks, // more than kMaxTuneDatabaseRecords tracks
};

struct TuneDatabaseContents {
  int32_t SortAscending = 0;
  int32_t SortColumn = 0;
  std::vector<TuneRecord> Library;
  // Records dropped because their folder (relative, or holding "." or "..") or file name cannot
  // name a file safely.
  size_t Rejected = 0;
};

struct TuneDatabaseReadResult {
  TuneDatabaseReadError Error = TuneDatabaseReadError::None;
  TuneDatabaseContents Contents;  // empty unless Error is None
  bool Ok() const { return Error == TuneDatabaseReadError::None; }
};

// Parses the text of a database file. Text that is not valid UTF-8 is taken as Windows-1252.
TuneDatabaseReadResult ParseTuneDatabase(std::string_view text);
// Reads and parses the file. The caller adopts the path as its database only when the result is Ok,
// so that a file it did not understand is never saved over.
TuneDatabaseReadResult ReadTuneDatabaseFile(const std::filesystem::path& path);

// The document of a database file: the declaration without an encoding (UTF-8), the root with its
// attributes, the sort order and one Tune element of 17 children per record. Sizes and lengths
// are written as full 64-bit numbers. Texts are written as valid UTF-8 without the control
// characters XML cannot hold.
std::string FormatTuneDatabase(int32_t sortAscending, int32_t sortColumn, const std::vector<TuneRecord>& library);
// The same document of `count` tracks, the i-th being track(i); `fieldsWritten` (when given) sees each
// track's 17 stored child elements as written.
std::string FormatTuneDatabase(int32_t sortAscending, int32_t sortColumn, size_t count,
                               const std::function<const TuneRecord&(size_t)>& track,
                               const std::function<void(size_t, std::string_view)>& fieldsWritten);

// The 17 child elements of one track's Tune element, as the database file holds them.
void AppendTuneFields(std::string& out, const TuneRecord& record);

// Why a library cannot be written (more tracks than kMaxTuneDatabaseRecords, or a document longer
// than kMaxTuneDatabaseBytes, which the reader would refuse); empty when it can.
std::string TuneDatabaseWriteLimitProblem(size_t tracks, size_t documentBytes);

// What is wrong with a database file the reader refused, for a message naming it ("it is cut off or
// not XML"). Empty for None.
std::string DescribeTuneDatabaseReadError(TuneDatabaseReadError error);

// Whether a save may replace the file at `path`: true when there is no file, an empty one, or one
// whose start is a tune database of this format version. A file of anything else is never saved
// over (it may be a library of another version, or not ours at all).
bool MayReplaceTuneDatabaseFile(const std::filesystem::path& path);

// The backup of a database file: its name with ".bak.xml" in place of its extension.
std::filesystem::path TuneDatabaseBackupPath(const std::filesystem::path& path);

// Files up to this size are replaced without a backup.
inline constexpr uintmax_t kTuneDatabaseBackupThreshold = 400;

// Writes `document` as the database file at `path`: a file above kTuneDatabaseBackupThreshold
// bytes first becomes the backup (replacing the old backup only once the new one is complete),
// then the document replaces the file through a temporary file renamed over it. Any failure
// returns false, with errno telling why, and the database file as it was.
bool WriteTuneDatabaseFile(const std::filesystem::path& path, const std::string& document);

// A folder as stored by the database or a playlist (backslashes, doubled separators, a drive
// letter) as a native folder without a trailing separator.
std::string StoredFolderToNative(std::string_view folder);

// True for an absolute folder in its normal form (no ".", ".." or empty component): the only kind a
// track record may hold, since the folder is joined to file names and handed to the desktop.
bool IsAbsoluteNormalFolder(std::string_view folder);

// True when Open Folder may hand `folder` to the desktop: an absolute normal folder that exists as
// a directory.
bool IsOpenableFolder(std::string_view folder);

}  // namespace library
