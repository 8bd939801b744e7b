#include "library/TuneDatabase.h"

#include <algorithm>
#include <system_error>

#include "library/LibraryText.h"
#include "library/TuneDatabaseFile.h"
#include "platform/Text.h"

namespace {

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

}  // namespace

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
  CurrentKind = kind;
  Search(SearchText);
}

int64_t TuneDatabase::Load(const std::filesystem::path& path) {
  library::TuneDatabaseReadResult read = library::ReadTuneDatabaseFile(path);
  if (!read.Ok()) {
    // A file that is there but not understood must never be saved over: remember it.
    if (read.Error != library::TuneDatabaseReadError::Missing) m_refusedPaths.insert(CanonicalKey(path));
    return static_cast<int64_t>(Library.size());
  }
  DatabasePath = path.string();
  m_refusedPaths.erase(CanonicalKey(path));
  SortAscending = read.Contents.SortAscending;
  SortColumn = read.Contents.SortColumn;
  for (TuneRecord& r : read.Contents.Library) {
    if (CurrentKind == ListKind::Library) Rows.push_back(static_cast<int32_t>(Library.size()));
    Library.push_back(std::move(r));
  }
  return static_cast<int64_t>(Library.size());
}

bool TuneDatabase::Save(const std::filesystem::path& path) {
  if (m_refusedPaths.count(CanonicalKey(path)) || !library::MayReplaceTuneDatabaseFile(path)) return false;
  if (!library::WriteTuneDatabaseFile(path, library::FormatTuneDatabase(SortAscending, SortColumn, Library)))
    return false;
  DatabasePath = path.string();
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
    return platform::EqualsNoCase(r.Path, record.Path) && platform::EqualsNoCase(r.FileName, record.FileName);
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
  column = std::min(column, 9);
  if (column >= 0) {
    std::vector<TuneRecord>& list = Current();
    std::sort(list.begin(), list.end(), [column, ascending](const TuneRecord& a, const TuneRecord& b) {
      return ascending ? CompareByColumn(column, a, b) < 0 : CompareByColumn(column, b, a) < 0;
    });
  }
  SortColumn = column;
  SortAscending = ascending;
  Search(SearchText);
}

int32_t TuneDatabase::ShowRecentlyAdded() {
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
