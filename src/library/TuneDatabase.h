#pragma once
// The tune library in memory: the library's records, the tracks of the playlist or audio CD shown,
// the rows of the list view (indices into the shown list), sorting, searching, and adding files
// and folders. Only `Library` is stored (the database file); playlists are their own files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codecs/TuneRecord.h"

class CXMLPlayList;

// What a folder scan reports to the window that started it (the library's small progress dialog).
class ILibraryScanProgress {
 public:
  virtual ~ILibraryScanProgress() = default;
  // The search pattern of the folder being scanned.
  virtual void SetText(const std::string& /*text*/) {}
  // What was found so far ("12 audio files added").
  virtual void SetItem(const std::string& /*text*/) {}
  // How far a count of known length has come.
  virtual void SetPosition(int64_t /*done*/, int64_t /*total*/) {}
};

// The progress line of a folder scan: how many audio files it added so far.
std::string AddedAudioFilesText(int64_t count);

// The records of a list found by their file (folder and name, compared exactly) in constant time;
// the first record of each file. The index refers to the list: a record noted by Add must be in
// the list at that index before the next Find, and the list must not be reordered meanwhile.
class TuneFileIndex {
 public:
  explicit TuneFileIndex(const std::vector<TuneRecord>& records);
  // The index of the file's record, or -1.
  int64_t Find(const std::string& folder, const std::string& fileName) const;
  // Notes a record appended at `index` (a file already noted keeps its first record).
  void Add(const TuneRecord& record, size_t index);

 private:
  // Open addressing over the hash of each file: no allocation per record, so that a library of a
  // million tracks is indexed in a few tens of milliseconds.
  struct Slot {
    uint64_t hash = 0;
    uint32_t record = 0;  // index + 1; 0: empty
  };
  // The slot of the file: its own, or the empty one where it belongs.
  size_t Probe(uint64_t hash, const std::string& folder, const std::string& fileName) const;
  void Grow();
  const std::vector<TuneRecord>& m_records;
  std::vector<Slot> m_slots;  // a power of two, at most half full
  size_t m_used = 0;
};

class TuneDatabase {
 public:
  enum class ListKind { Library, PlaylistTracks, CdTracks };

  TuneDatabase();
  TuneDatabase(const TuneDatabase&) = delete;
  TuneDatabase& operator=(const TuneDatabase&) = delete;

  std::vector<TuneRecord> CdTracks;
  std::vector<TuneRecord> Library;
  // Row n of the list shows Current()[Rows[n]]; increasing, every entry a valid index.
  std::vector<int32_t> Rows;
  std::vector<TuneRecord> PlaylistTracks;
  ListKind CurrentKind = ListKind::Library;
  uint8_t UseTagInfo = 1;
  uint8_t UseBWFHeader = 0;
  std::string DatabasePath;
  std::string SearchText;
  int32_t SortColumn = 0;
  int32_t SortAscending = 0;
  // Per list column 0..7: 1 when the column takes part in a search.
  std::array<int32_t, 8> SearchColumns{1, 1, 1, 1, 1, 1, 1, 1};
  ILibraryScanProgress* Progress = nullptr;

  std::vector<TuneRecord>& Current();
  const std::vector<TuneRecord>& Current() const;
  // Shows another list; Rows is rebuilt for it.
  void SetCurrent(ListKind kind);
  int32_t RowCount() const { return static_cast<int32_t>(Rows.size()); }

  // Reads the database file; the number of library records, 0 when nothing was loaded. The path is
  // adopted only when the file was understood; a file that is there but cannot be read is never
  // saved over, and LoadProblem tells why.
  int64_t Load(const std::filesystem::path& path);
  // Why the file of the last Load could not be read ("it is cut off or is not XML"); empty when it
  // was read or was not there.
  const std::string& LoadProblem() const { return m_loadProblem; }
  // Writes the library to `path` (a backup of the old file first). Every running instance shares
  // the file: under a lock beside it, the file is read again when another instance wrote it since
  // this one last read or wrote it, and the two are merged track by track (a track is its file):
  // the tracks this instance added, changed or removed since then go in as it has them, every other
  // track as the file has it. The library then holds the merged tracks. False, with the old file
  // kept and SaveError telling why, when anything fails or the file there cannot be read.
  bool Save(const std::filesystem::path& path);
  const std::string& SaveError() const { return m_saveError; }
  // After a Load that could not read `path`: sets that file aside under a name of its own beside it
  // (its bytes untouched), so that a new library may be saved there. False with `error` set when it
  // cannot be moved; `keptAs` names where it went (empty when another instance had replaced it).
  bool StartNewLibrary(const std::filesystem::path& path, std::string& keptAs, std::string& error);

  // Row access. A row past the end is the last row; with no rows, an empty record of the database.
  const TuneRecord& GetTune(int32_t row) const;
  int32_t AddTune(const TuneRecord& record);
  int32_t InsertTune(const TuneRecord& record, int32_t row);
  int32_t RemoveRow(int32_t row);
  bool ContainsFile(const TuneRecord& record) const;
  int32_t FindRowByTitle(const std::string& title) const;

  int32_t Search(const std::string& text);
  void Sort(int32_t column, int32_t ascending);
  int32_t ShowRecentlyAdded();
  void GetStatistics(int64_t& tracks, int64_t& artists, int64_t& albums, std::set<std::string>& genres) const;
  // Shows the playlist's tracks: the library record of each entry, an audio file not yet in the
  // library added to it first. An entry whose file is missing shows as "File Not Found", one that
  // is no readable audio file (a FIFO, device or socket among them) as "Not an audio file"; neither
  // joins the library. An entry of a type the library does not hold is not shown. The library is
  // busy meanwhile; with `progress` the entries done are reported and window messages dispatched
  // as it goes, and the abort flag stops it: then -1, with the list shown as it was (audio files
  // added to the library stay). Else the row count.
  int32_t ShowPlaylist(const CXMLPlayList& playlist, ILibraryScanProgress* progress = nullptr);
  // Saves the tracks shown as the playlist `name`; 0, or 1 after a failure that was reported.
  int32_t SaveAsPlaylist(const std::string& name);
  // Replaces the record of the row: in the library (found by its file, whichever list is shown) and
  // in the list shown, and writes into the file the tag fields the edit changed. CD tracks get no
  // tags. False when the row does not exist, the library is busy, or the tags could not be written
  // (the caller reports).
  bool UpdateTune(int32_t row, const TuneRecord& record);
  // The library record of a file (paths compare exactly), or none.
  const TuneRecord* FindLibraryRecord(const std::string& folder, const std::string& fileName) const;

  // Reads the record's file (library/TuneTags.h) with the settings of the moment.
  bool ReadTags(TuneRecord& record, bool* audioRead = nullptr);
  // Adds one file to the list shown: a missing file as "File Not Found", a file of another type not
  // at all, a file whose audio cannot be read (empty, damaged, truncated, not readable) not at all
  // but counted in RefusedFiles; with `checkDuplicates`, a file the library holds already not at
  // all. The number of records of the list shown.
  int32_t AddFile(const std::string& path, bool checkDuplicates);
  // Adds files as AddFile adds each, in order; the library's files are looked up once for them all,
  // so that many files go into a large library in the time of one pass over it.
  int32_t AddFiles(const std::vector<std::string>& paths, bool checkDuplicates);
  // Adds the audio files of a folder (and its sub-folders) to the library; the library is busy
  // meanwhile. Stops at the abort flag; what was added stays. The number of library records.
  int64_t AddFolder(const std::string& folder, bool recurse, bool checkDuplicates,
                    ILibraryScanProgress* progress = nullptr);

  // True while a folder scan runs: the scan pumps window messages, so the library's commands and
  // the closing of its window must refuse to run until it ends.
  bool IsBusy() const { return m_scanning; }

  // The files AddFile and AddFolder refused since the count was last reset: audio files whose
  // audio could not be read.
  int64_t RefusedFiles() const { return m_refused; }
  void ResetRefusedFiles() { m_refused = 0; }

 private:
  enum class NewFile { Missing, OtherType, Duplicate, Unreadable, Read };
  // The record of a file for the library: "File Not Found" for a missing file (folder format
  // applied), the tags of an audio file that was read. With `known` (the library's files), a file
  // found there is a duplicate.
  NewFile ReadNewFile(const std::string& path, const TuneFileIndex* known, TuneRecord& record);
  // Adds a folder's audio files; with `known` (the library's files, kept up to date as files go in)
  // a file the library holds already is left out.
  void ScanFolder(const std::string& folder, bool recurse, TuneFileIndex* known);

  bool m_scanning = false;
  int64_t m_refused = 0;
  int64_t m_scanAdded = 0;  // files the running folder scan added
  // The identity of a file as this instance last saw it: another instance's write replaces it
  // (through a rename), so a changed identity means the file must be read again.
  struct FileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::filesystem::path& path);
  // Per track of the file as this instance last read or wrote it: the hash of its file (folder and
  // name) and of its stored fields, sorted.
  using TrackHash = std::pair<uint64_t, uint64_t>;

  TuneRecord m_empty;
  // Database files that were there but not understood by Load, with the reason and the file as it
  // was then: never saved over.
  struct Refused {
    std::string reason;
    FileStamp stamp;
  };
  std::map<std::string, Refused> m_refusedPaths;
  std::string m_loadProblem;
  std::string m_saveError;
  std::vector<TrackHash> m_synced;
  std::string m_syncedPath;  // canonical; empty before the first Load or Save
  FileStamp m_syncedStamp;
};
