#include "library/TuneDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ctime>
#include <system_error>

#include "library/LibraryText.h"
#include "library/TuneDatabaseFile.h"
#include "library/TuneTags.h"
#include "library/XMLPlayList.h"
#include "platform/FileModes.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "platform/Text.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"

namespace {

// A long playlist reports its progress and looks at the abort flag once per this many entries.
constexpr size_t kProgressEntries = 256;
// The title of a playlist entry whose file is there but is no audio file the library reads.
constexpr const char* kNotAudioTitle = "Not an audio file";

// Canonical form of a database path, so that one file named two ways is recognised.
std::string CanonicalKey(const std::filesystem::path& path) {
  std::error_code ec;
  const auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal().string() : canonical.string();
}

// Album order: by track number, except that two tracks without numbers go by modification time.
int CompareTrackOrder(const TuneRecord& a, const TuneRecord& b) {
  if (a.TrackNum == 0 && b.TrackNum == 0) return library::CompareNumbers(a.Modified, b.Modified);
  return library::CompareNumbers(a.TrackNum, b.TrackNum);
}

int CompareByColumn(int32_t column, const TuneRecord& a, const TuneRecord& b) {
  using library::CompareNoCase;
  using library::CompareNumbers;
  switch (column) {
    case 0: return CompareNoCase(a.Title, b.Title);
    case 1:
      if (int c = CompareNoCase(a.Artist, b.Artist)) return c;
      if (int c = CompareNoCase(a.Album, b.Album)) return c;
      return CompareTrackOrder(a, b);
    case 2:
      if (int c = CompareNoCase(a.Album, b.Album)) return c;
      return CompareTrackOrder(a, b);
    case 3: return CompareNoCase(a.Genre, b.Genre);
    case 4: return CompareNoCase(a.FileName, b.FileName);
    case 5: return CompareNoCase(a.Path, b.Path);
    case 6: return CompareNumbers(a.TrackNum, b.TrackNum);
    case 7: return CompareNumbers(a.Length, b.Length);
    case 8: return CompareNoCase(a.Type, b.Type);
    default: return CompareNumbers(a.Modified, b.Modified);
  }
}

// The text field of a column sorted by that text alone; none for the other columns.
std::string TuneRecord::*TextKeyOfColumn(int32_t column) {
  switch (column) {
    case 0: return &TuneRecord::Title;
    case 3: return &TuneRecord::Genre;
    case 4: return &TuneRecord::FileName;
    case 5: return &TuneRecord::Path;
    case 8: return &TuneRecord::Type;
    default: return nullptr;
  }
}

// FNV-1a: the hashes only compare this instance's tracks among themselves, never leave the process.
uint64_t Hash(std::string_view bytes, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The hash of a file: its folder and name, apart (no path holds a zero byte).
uint64_t FileHash(const std::string& folder, const std::string& fileName) {
  return Hash(fileName, Hash(std::string_view("\0", 1), Hash(folder)));
}

// The first slot of a hash: its bits mixed (a multiplication leaves FNV's low bits weak).
size_t Home(uint64_t hash, size_t mask) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return static_cast<size_t>(hash) & mask;
}

}  // namespace

TuneFileIndex::TuneFileIndex(const std::vector<TuneRecord>& records) : m_records(records) {
  size_t size = 16;
  while (size < 2 * records.size()) size *= 2;
  m_slots.resize(size);
  for (size_t i = 0; i < records.size(); ++i) Add(records[i], i);
}

size_t TuneFileIndex::Probe(uint64_t hash, const std::string& folder, const std::string& fileName) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t i = Home(hash, mask);; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.record == 0) return i;
    // (A record past the list's end is one noted but not appended: no match.)
    if (slot.hash != hash || slot.record > m_records.size()) continue;
    const TuneRecord& r = m_records[slot.record - 1];
    if (r.FileName == fileName && r.Path == folder) return i;
  }
}

int64_t TuneFileIndex::Find(const std::string& folder, const std::string& fileName) const {
  const Slot& slot = m_slots[Probe(FileHash(folder, fileName), folder, fileName)];
  return slot.record == 0 ? -1 : static_cast<int64_t>(slot.record) - 1;
}

void TuneFileIndex::Add(const TuneRecord& record, size_t index) {
  if (2 * (m_used + 1) > m_slots.size()) Grow();
  const uint64_t hash = FileHash(record.Path, record.FileName);
  Slot& slot = m_slots[Probe(hash, record.Path, record.FileName)];
  if (slot.record != 0) return;
  slot = {hash, static_cast<uint32_t>(index + 1)};
  ++m_used;
}

void TuneFileIndex::Grow() {
  std::vector<Slot> old(m_slots.size() * 2);
  old.swap(m_slots);
  const size_t mask = m_slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.record == 0) continue;
    size_t i = Home(slot.hash, mask);
    while (m_slots[i].record != 0) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

TuneDatabase::TuneDatabase() = default;

std::vector<TuneRecord>& TuneDatabase::Current() {
  switch (CurrentKind) {
    case ListKind::PlaylistTracks: return PlaylistTracks;
    case ListKind::CdTracks: return CdTracks;
    default: return Library;
  }
}

const std::vector<TuneRecord>& TuneDatabase::Current() const {
  return const_cast<TuneDatabase*>(this)->Current();
}

void TuneDatabase::SetCurrent(ListKind kind) {
  if (m_scanning) return;
  CurrentKind = kind;
  Search(SearchText);
}

TuneDatabase::FileStamp TuneDatabase::StampOf(const std::filesystem::path& path) {
  struct stat st {};
  FileStamp stamp;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

namespace {

// A track is its file: one key per folder and name.
uint64_t TrackKey(const TuneRecord& r) { return FileHash(r.Path, r.FileName); }

// The key and the hash of the stored fields of each record, in list order.
std::vector<std::pair<uint64_t, uint64_t>> HashTracks(const std::vector<TuneRecord>& list, size_t from = 0) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  out.reserve(list.size() - from);
  std::string fields;
  for (size_t i = from; i < list.size(); ++i) {
    fields.clear();
    library::AppendTuneFields(fields, list[i]);
    out.emplace_back(TrackKey(list[i]), Hash(fields));
  }
  return out;
}

std::string ErrnoText() { return std::strerror(errno); }

// Where an unreadable database file is set aside: "<name>.unreadable.xml", numbered when taken.
std::filesystem::path SetAsidePath(const std::filesystem::path& path, int n) {
  std::filesystem::path aside = path;
  aside.replace_extension(n == 1 ? ".unreadable.xml" : ".unreadable-" + std::to_string(n) + ".xml");
  return aside;
}

}  // namespace

int64_t TuneDatabase::Load(const std::filesystem::path& path) {
  m_loadProblem.clear();
  // The file's identity before it is read: should another instance replace it meanwhile, the next
  // save sees a changed file and reads it again.
  const FileStamp stamp = StampOf(path);
  library::TuneDatabaseReadResult read = library::ReadTuneDatabaseFile(path);
  if (!read.Ok()) {
    if (read.Error == library::TuneDatabaseReadError::Missing && !stamp.exists) return static_cast<int64_t>(Library.size());
    // A file that is there but not understood must never be saved over: remember it and why.
    if (read.Error == library::TuneDatabaseReadError::Missing) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      m_loadProblem = fd < 0 ? "it cannot be opened (" + ErrnoText() + ")" : "it cannot be read";
      if (fd >= 0) ::close(fd);
    } else {
      m_loadProblem = library::DescribeTuneDatabaseReadError(read.Error);
    }
    m_refusedPaths[CanonicalKey(path)] = Refused{m_loadProblem, stamp};
    return static_cast<int64_t>(Library.size());
  }
  DatabasePath = path.string();
  m_refusedPaths.erase(CanonicalKey(path));
  SortAscending = read.Contents.SortAscending;
  SortColumn = read.Contents.SortColumn;
  const size_t before = Library.size();
  if (Library.empty()) {
    Library = std::move(read.Contents.Library);
    if (CurrentKind == ListKind::Library)
      for (size_t i = 0; i < Library.size(); ++i) Rows.push_back(static_cast<int32_t>(i));
  } else {
    for (TuneRecord& r : read.Contents.Library) {
      if (CurrentKind == ListKind::Library) Rows.push_back(static_cast<int32_t>(Library.size()));
      Library.push_back(std::move(r));
    }
  }
  m_synced = HashTracks(Library, before);
  std::sort(m_synced.begin(), m_synced.end());
  m_syncedPath = CanonicalKey(path);
  m_syncedStamp = stamp;
  return static_cast<int64_t>(Library.size());
}

bool TuneDatabase::Save(const std::filesystem::path& path) {
  m_saveError.clear();
  auto fail = [this](std::string why) {
    m_saveError = std::move(why);
    return false;
  };
  const std::string key = CanonicalKey(path);
  if (auto refused = m_refusedPaths.find(key); refused != m_refusedPaths.end())
    return fail("The library file there could not be read when the library was opened (" + refused->second.reason +
                "); it is kept as it is and not saved over.");
  // The library folder of a first start does not exist until its first save.
  if (path.has_parent_path() && !platform::CreateUserFolders(path.parent_path()))
    return fail("The folder " + path.parent_path().string() + " cannot be made: " + ErrnoText() + ".");
  platform::FileLock lock(path);
  if (!lock.Held()) return fail("The lock file " + path.string() + ".lock cannot be made: " + ErrnoText() + ".");

  // What another instance wrote since this one last read or wrote the file.
  std::vector<TuneRecord> disk;
  const FileStamp onDisk = StampOf(path);
  const bool merge = onDisk.exists && !(key == m_syncedPath && onDisk == m_syncedStamp);
  if (merge) {
    library::TuneDatabaseReadResult read = library::ReadTuneDatabaseFile(path);
    if (!read.Ok())
      return fail("The library file there cannot be read (" + library::DescribeTuneDatabaseReadError(read.Error) +
                  "); it is kept as it is and not saved over.");
    disk = std::move(read.Contents.Library);
  }

  // The tracks to write, each taken from this library or from the file.
  struct Pick {
    bool fromDisk;
    uint32_t index;
  };
  std::vector<Pick> plan;
  if (!merge) {
    plan.reserve(Library.size());
    for (size_t i = 0; i < Library.size(); ++i) plan.push_back({false, static_cast<uint32_t>(i)});
  } else {
    // The tracks this instance touched since it last synchronised: those whose records (all of
    // the records of that file, for a library that holds one file twice) differ from what the file
    // held then. Another file's base is none: every track of this library counts as its own.
    const std::vector<TrackHash> mine = HashTracks(Library);
    std::vector<TrackHash> mineSorted = mine;
    std::sort(mineSorted.begin(), mineSorted.end());
    const std::vector<TrackHash> none;
    const std::vector<TrackHash>& base = key == m_syncedPath ? m_synced : none;
    std::vector<uint64_t> touched, myKeys;
    for (size_t i = 0, j = 0; i < mineSorted.size() || j < base.size();) {
      const uint64_t k = i < mineSorted.size() && (j >= base.size() || mineSorted[i].first <= base[j].first)
                             ? mineSorted[i].first
                             : base[j].first;
      size_t i2 = i, j2 = j;
      while (i2 < mineSorted.size() && mineSorted[i2].first == k) ++i2;
      while (j2 < base.size() && base[j2].first == k) ++j2;
      if (i2 > i) myKeys.push_back(k);
      if (!std::equal(mineSorted.begin() + static_cast<std::ptrdiff_t>(i), mineSorted.begin() + static_cast<std::ptrdiff_t>(i2),
                      base.begin() + static_cast<std::ptrdiff_t>(j), base.begin() + static_cast<std::ptrdiff_t>(j2)))
        touched.push_back(k);
      i = i2;
      j = j2;
    }
    // The file's tracks by key, each key's in file order.
    std::vector<std::pair<uint64_t, uint32_t>> diskByKey;
    diskByKey.reserve(disk.size());
    for (size_t d = 0; d < disk.size(); ++d) diskByKey.emplace_back(TrackKey(disk[d]), static_cast<uint32_t>(d));
    std::sort(diskByKey.begin(), diskByKey.end());
    auto has = [](const std::vector<uint64_t>& keys, uint64_t k) { return std::binary_search(keys.begin(), keys.end(), k); };
    // This library's order first: a touched track as this library has it, an untouched one as the
    // file has it (or not at all, when another instance removed it); then the file's other tracks,
    // those another instance added, in the file's order.
    std::vector<uint8_t> taken(myKeys.size(), 0);
    plan.reserve(std::max(Library.size(), disk.size()));
    for (size_t i = 0; i < Library.size(); ++i) {
      const uint64_t k = mine[i].first;
      if (has(touched, k)) {
        plan.push_back({false, static_cast<uint32_t>(i)});
        continue;
      }
      const size_t slot = static_cast<size_t>(std::lower_bound(myKeys.begin(), myKeys.end(), k) - myKeys.begin());
      if (taken[slot]) continue;
      taken[slot] = 1;
      auto range = std::equal_range(diskByKey.begin(), diskByKey.end(), std::make_pair(k, uint32_t{0}),
                                    [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto it = range.first; it != range.second; ++it) plan.push_back({true, it->second});
    }
    for (size_t d = 0; d < disk.size(); ++d) {
      const uint64_t k = TrackKey(disk[d]);
      if (!has(myKeys, k) && !has(touched, k)) plan.push_back({true, static_cast<uint32_t>(d)});
    }
  }

  auto track = [&](size_t i) -> const TuneRecord& {
    const Pick p = plan[i];
    return p.fromDisk ? disk[p.index] : Library[p.index];
  };
  std::vector<TrackHash> written(plan.size());
  const std::string document = library::FormatTuneDatabase(
      SortAscending, SortColumn, plan.size(), track,
      [&](size_t i, std::string_view fields) { written[i] = {TrackKey(track(i)), Hash(fields)}; });
  if (const std::string problem = library::TuneDatabaseWriteLimitProblem(plan.size(), document.size()); !problem.empty())
    return fail(problem);
  if (!library::WriteTuneDatabaseFile(path, document))
    return fail("The file cannot be written: " + ErrnoText() + ".");

  if (merge) {
    std::vector<TuneRecord> merged;
    merged.reserve(plan.size());
    for (const Pick p : plan) merged.push_back(std::move(p.fromDisk ? disk[p.index] : Library[p.index]));
    Library = std::move(merged);
    if (CurrentKind == ListKind::Library) Search(SearchText);
  }
  std::sort(written.begin(), written.end());
  m_synced = std::move(written);
  m_syncedPath = key;
  m_syncedStamp = StampOf(path);
  DatabasePath = path.string();
  return true;
}

bool TuneDatabase::StartNewLibrary(const std::filesystem::path& path, std::string& keptAs, std::string& error) {
  keptAs.clear();
  error.clear();
  const std::string key = CanonicalKey(path);
  const auto refused = m_refusedPaths.find(key);
  if (refused == m_refusedPaths.end()) return true;
  platform::FileLock lock(path);
  if (!lock.Held()) {
    error = "The lock file " + path.string() + ".lock cannot be made: " + ErrnoText() + ".";
    return false;
  }
  // Only the file that was refused is moved: another instance may have set it aside already and
  // saved a new library there.
  if (StampOf(path) == refused->second.stamp) {
    for (int n = 1;; ++n) {
      const std::filesystem::path aside = SetAsidePath(path, n);
      // A second name for the same bytes, then the first one goes: nothing is copied or changed.
      if (::link(path.c_str(), aside.c_str()) == 0) {
        if (::unlink(path.c_str()) != 0) {
          error = "The file " + path.string() + " cannot be moved: " + ErrnoText() + ".";
          ::unlink(aside.c_str());
          return false;
        }
        keptAs = aside.string();
        break;
      }
      if (errno == EEXIST && n < 1000) continue;
      // A file system without hard links: a rename onto a name that is free.
      std::error_code ec;
      if (errno != EEXIST && !std::filesystem::exists(aside, ec) && ::rename(path.c_str(), aside.c_str()) == 0) {
        keptAs = aside.string();
        break;
      }
      error = "The file " + path.string() + " cannot be set aside as " + aside.string() + ": " + ErrnoText() + ".";
      return false;
    }
  }
  m_refusedPaths.erase(refused);
  m_loadProblem.clear();
  return true;
}

const TuneRecord& TuneDatabase::GetTune(int32_t row) const {
  if (Rows.empty()) return m_empty;
  const size_t index = row < 0 ? 0 : std::min<size_t>(static_cast<size_t>(row), Rows.size() - 1);
  return Current()[static_cast<size_t>(Rows[index])];
}

int32_t TuneDatabase::AddTune(const TuneRecord& record) {
  std::vector<TuneRecord>& list = Current();
  Rows.push_back(static_cast<int32_t>(list.size()));
  list.push_back(record);
  return static_cast<int32_t>(list.size());
}

int32_t TuneDatabase::InsertTune(const TuneRecord& record, int32_t row) {
  if (m_scanning) return RowCount();
  if (row < 0 || row >= RowCount()) {
    AddTune(record);
    return RowCount();
  }
  std::vector<TuneRecord>& list = Current();
  const int32_t index = Rows[static_cast<size_t>(row)];
  list.insert(list.begin() + index, record);
  for (int32_t& r : Rows)
    if (r >= index) ++r;
  Rows.insert(Rows.begin() + row, index);
  return RowCount();
}

int32_t TuneDatabase::RemoveRow(int32_t row) {
  if (m_scanning) return RowCount();
  if (row < 0 || row >= RowCount()) return RowCount();
  std::vector<TuneRecord>& list = Current();
  const int32_t index = Rows[static_cast<size_t>(row)];
  Rows.erase(Rows.begin() + row);
  for (int32_t& r : Rows)
    if (r > index) --r;
  list.erase(list.begin() + index);
  return RowCount();
}

bool TuneDatabase::ContainsFile(const TuneRecord& record) const {
  return std::any_of(Library.begin(), Library.end(), [&](const TuneRecord& r) {
    return r.Path == record.Path && r.FileName == record.FileName;
  });
}

int32_t TuneDatabase::FindRowByTitle(const std::string& title) const {
  const std::vector<TuneRecord>& list = Current();
  for (size_t row = 0; row < Rows.size(); ++row)
    if (list[static_cast<size_t>(Rows[row])].Title == title) return static_cast<int32_t>(row);
  return -1;
}

int32_t TuneDatabase::Search(const std::string& text) {
  SearchText = text;
  Rows.clear();
  const std::vector<TuneRecord>& list = Current();
  Rows.reserve(list.size());
  const library::NoCaseNeedle needle(text);
  for (size_t i = 0; i < list.size(); ++i) {
    const TuneRecord& r = list[i];
    if (text.empty() || (SearchColumns[0] && needle.In(r.Title)) || (SearchColumns[1] && needle.In(r.Artist)) ||
        (SearchColumns[2] && needle.In(r.Album)) || (SearchColumns[3] && needle.In(r.Genre)) ||
        (SearchColumns[5] && needle.In(r.Path)))
      Rows.push_back(static_cast<int32_t>(i));
  }
  return RowCount();
}

void TuneDatabase::Sort(int32_t column, int32_t ascending) {
  if (m_scanning) return;
  column = std::min(column, 9);
  if (column >= 0) {
    // The order is found on indices and applied once: records are large to move around.
    std::vector<TuneRecord>& list = Current();
    std::vector<int32_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    if (std::string TuneRecord::*field = TextKeyOfColumn(column)) {
      // One text key: folded once per record instead of at every comparison.
      std::vector<std::string> keys(list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        keys[i] = list[i].*field;
        for (char& c : keys[i]) c = library::LowerAscii(c);
      }
      std::sort(order.begin(), order.end(), [&keys, ascending](int32_t a, int32_t b) {
        const std::string& ka = keys[static_cast<size_t>(a)];
        const std::string& kb = keys[static_cast<size_t>(b)];
        return ascending ? ka.compare(kb) < 0 : kb.compare(ka) < 0;
      });
    } else {
      std::sort(order.begin(), order.end(), [&list, column, ascending](int32_t a, int32_t b) {
        const TuneRecord& ra = list[static_cast<size_t>(a)];
        const TuneRecord& rb = list[static_cast<size_t>(b)];
        return ascending ? CompareByColumn(column, ra, rb) < 0 : CompareByColumn(column, rb, ra) < 0;
      });
    }
    std::vector<TuneRecord> sorted;
    sorted.reserve(list.size());
    for (int32_t i : order) sorted.push_back(std::move(list[static_cast<size_t>(i)]));
    list = std::move(sorted);
  }
  SortColumn = column;
  SortAscending = ascending;
  Search(SearchText);
}

int32_t TuneDatabase::ShowRecentlyAdded() {
  if (m_scanning) return RowCount();
  CurrentKind = ListKind::Library;
  std::sort(Library.begin(), Library.end(), [](const TuneRecord& a, const TuneRecord& b) { return a.Added > b.Added; });
  Rows.clear();
  const size_t shown = std::min<size_t>(50, Library.size());
  for (size_t i = 0; i < shown; ++i) Rows.push_back(static_cast<int32_t>(i));
  return RowCount();
}

void TuneDatabase::GetStatistics(int64_t& tracks, int64_t& artists, int64_t& albums,
                                 std::set<std::string>& genres) const {
  // Distinct artists and albums are counted with case, unlike every other comparison of the library.
  std::set<std::string> artistSet, albumSet;
  for (const TuneRecord& r : Library) {
    artistSet.insert(r.Artist);
    albumSet.insert(r.Album);
    genres.insert(r.Genre);
  }
  tracks = static_cast<int64_t>(Library.size());
  artists = static_cast<int64_t>(artistSet.size());
  albums = static_cast<int64_t>(albumSet.size());
}

bool TuneDatabase::ReadTags(TuneRecord& record, bool* audioRead) {
  const library::TagReadSettings settings = library::TagSettingsFromGlobals();
  UseTagInfo = settings.UseTagInfo ? 1 : 0;
  UseBWFHeader = settings.UseBWFHeader ? 1 : 0;
  return library::ReadTags(record, settings, audioRead);
}

const TuneRecord* TuneDatabase::FindLibraryRecord(const std::string& folder, const std::string& fileName) const {
  for (const TuneRecord& r : Library)
    if (r.FileName == fileName && r.Path == folder) return &r;
  return nullptr;
}

TuneDatabase::NewFile TuneDatabase::ReadNewFile(const std::string& path, const TuneFileIndex* known, TuneRecord& record) {
  const std::filesystem::path p(path);
  record.Clear();
  record.Path = p.parent_path().string();
  record.FileName = p.filename().string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const library::TagReadSettings settings = library::TagSettingsFromGlobals();
    library::ApplyFolderFormat(record, settings.Fmtlist, settings.FmtCheck);
    record.Title = platform::LoadString(IDS_LIBRARY_FILE_NOT_FOUND);
    return NewFile::Missing;
  }
  if (known && known->Find(record.Path, record.FileName) >= 0) return NewFile::Duplicate;
  record.FileSize = static_cast<int64_t>(st.st_size);
  record.Added = static_cast<int64_t>(std::time(nullptr));
  record.Modified = static_cast<int64_t>(st.st_mtime);
  record.Type = library::AudioExtension(record.FileName);
  if (record.Type.empty()) return NewFile::OtherType;
  bool audioRead = false;
  ReadTags(record, &audioRead);
  if (!audioRead) {
    ++m_refused;
    return NewFile::Unreadable;
  }
  return NewFile::Read;
}

int32_t TuneDatabase::AddFile(const std::string& path, bool checkDuplicates) {
  return AddFiles({path}, checkDuplicates);
}

int32_t TuneDatabase::AddFiles(const std::vector<std::string>& paths, bool checkDuplicates) {
  std::optional<TuneFileIndex> known;
  if (checkDuplicates) known.emplace(Library);
  for (const std::string& path : paths) {
    TuneRecord record;
    const NewFile read = ReadNewFile(path, known ? &*known : nullptr, record);
    if (read != NewFile::Missing && read != NewFile::Read) continue;
    // Only a file that goes into the library is one of its files for the next.
    if (known && CurrentKind == ListKind::Library) known->Add(record, Library.size());
    AddTune(record);
  }
  return static_cast<int32_t>(Current().size());
}

std::string AddedAudioFilesText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " audio file added" : " audio files added");
}

int64_t TuneDatabase::AddFolder(const std::string& folder, bool recurse, bool checkDuplicates,
                                ILibraryScanProgress* progress) {
  if (m_scanning) return static_cast<int64_t>(Library.size());
  g_Abort = 0;
  m_scanning = true;
  m_scanAdded = 0;
  Progress = progress;
  if (Progress) Progress->SetItem(AddedAudioFilesText(0));
  CurrentKind = ListKind::Library;
  Search("");
  // The library's files are looked up once for the whole scan, not once per file found.
  std::optional<TuneFileIndex> known;
  if (checkDuplicates) known.emplace(Library);
  ScanFolder(folder, recurse, known ? &*known : nullptr);
  Progress = nullptr;
  m_scanning = false;
  return static_cast<int64_t>(Library.size());
}

void TuneDatabase::ScanFolder(const std::string& folder, bool recurse, TuneFileIndex* known) {
  namespace fs = std::filesystem;
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (Progress) Progress->SetText(base + "/*.*");
  // Entries in name order, so that a folder's wave files get the same track numbers on every scan.
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  const library::TagReadSettings settings = library::TagSettingsFromGlobals();
  UseTagInfo = settings.UseTagInfo ? 1 : 0;
  UseBWFHeader = settings.UseBWFHeader ? 1 : 0;
  int32_t audioFiles = 0;
  for (const fs::directory_entry& entry : entries) {
    if (g_Abort) return;
    std::error_code sec;
    const fs::file_status status = entry.symlink_status(sec);
    if (fs::is_symlink(status) && fs::is_directory(entry.status(sec))) continue;  // never into a link: loops
    if (fs::is_directory(status)) {
      if (recurse) {
        // The program's working folder holds takes and working copies that come and go, not the
        // user's music (it lies under the home folder a user may add whole).
        if (fs::equivalent(entry.path(), GetTempFolderString(), sec)) continue;
        ScanFolder(entry.path().string(), recurse, known);
        if (Progress) Progress->SetText(base + "/*.*");  // back in this folder
        platform::PumpMessages();
        continue;
      }
    }
    TuneRecord record;
    record.Clear();
    record.Path = base;
    record.FileName = entry.path().filename().string();
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) {
      record.FileSize = static_cast<int64_t>(st.st_size);
      record.Modified = static_cast<int64_t>(st.st_mtime);
    }
    record.Added = static_cast<int64_t>(std::time(nullptr));
    const std::string type = library::AudioExtension(record.FileName);
    if (!type.empty() && !fs::is_directory(status)) {
      ++audioFiles;
      if (known && known->Find(record.Path, record.FileName) >= 0) continue;
      record.Type = type;
      bool audioRead = false;
      library::ReadTags(record, settings, &audioRead);
      if (!audioRead) {
        ++m_refused;
        continue;
      }
      if (type == "wav") record.TrackNum = audioFiles;
      if (known) known->Add(record, Library.size());
      AddTune(record);
      if (Progress) Progress->SetItem(AddedAudioFilesText(++m_scanAdded));
    }
    platform::PumpMessages();
  }
}

int32_t TuneDatabase::ShowPlaylist(const CXMLPlayList& playlist, ILibraryScanProgress* progress) {
  if (m_scanning) return RowCount();
  // The list shown stays as it is until the playlist's tracks are all known, so that the window
  // keeps showing something whole while messages are dispatched, and a cancel changes nothing.
  m_scanning = true;
  Progress = progress;
  const size_t total = playlist.Tunes.size();
  TuneFileIndex library(Library);
  std::vector<TuneRecord> tracks;
  tracks.reserve(total);
  bool cancelled = false;
  for (size_t n = 0; n < total; ++n) {
    if (progress && n % kProgressEntries == 0) {
      progress->SetPosition(static_cast<int64_t>(n), static_cast<int64_t>(total));
      platform::PumpMessages();
      if (g_Abort) {
        cancelled = true;
        break;
      }
    }
    const std::string& entry = playlist.Tunes[n];
    const std::filesystem::path p(entry);
    const int64_t found = library.Find(p.parent_path().string(), p.filename().string());
    if (found >= 0) {
      tracks.push_back(Library[static_cast<size_t>(found)]);
      continue;
    }
    TuneRecord record;
    switch (ReadNewFile(entry, nullptr, record)) {
      case NewFile::Read:
        library.Add(record, Library.size());
        Library.push_back(record);
        tracks.push_back(std::move(record));
        break;
      case NewFile::Missing: tracks.push_back(std::move(record)); break;
      case NewFile::Unreadable:
        record.Title = kNotAudioTitle;
        tracks.push_back(std::move(record));
        break;
      default: break;  // a type the library does not hold
    }
  }
  Progress = nullptr;
  m_scanning = false;
  if (cancelled) return -1;
  if (progress) progress->SetPosition(static_cast<int64_t>(total), static_cast<int64_t>(total));
  PlaylistTracks = std::move(tracks);
  CurrentKind = ListKind::PlaylistTracks;
  return Search("");
}

int32_t TuneDatabase::SaveAsPlaylist(const std::string& name) {
  CXMLPlayList list;
  list.SetLibraryFolder(GetGlobals().TuneDBPath);
  for (const TuneRecord& r : Current()) list.Tunes.push_back(r.GetFullPath());
  if (list.SavePlaylist(name)) return 0;
  platform::AfxMessageBox(IDS_LIBRARY_SAVE_PLAYLIST_FAILED);
  return 1;
}

bool TuneDatabase::UpdateTune(int32_t row, const TuneRecord& record) {
  if (m_scanning || row < 0 || row >= RowCount()) return false;
  TuneRecord& shown = Current()[static_cast<size_t>(Rows[static_cast<size_t>(row)])];
  const TuneRecord before = shown;
  if (CurrentKind == ListKind::CdTracks) {
    // A CD track has no file to tag and no library record.
    shown = record;
    return true;
  }
  if (CurrentKind != ListKind::Library) {
    for (TuneRecord& r : Library)
      if (r.Path == shown.Path && r.FileName == shown.FileName) r = record;
  }
  shown = record;
  return library::WriteTags(before, record);
}
