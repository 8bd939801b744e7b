#include "platform/WorkingCopies.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/FileModes.h"
#include "platform/Paths.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

constexpr size_t kMaxJournalBytes = 1u << 20;
constexpr int kStartTimeField = 22;  // of /proc/<pid>/stat: clock ticks after boot

std::mutex& JournalMutex() {
  static std::mutex m;
  return m;
}
fs::path& JournalPath() {
  static fs::path path;
  return path;
}

// When the process started, which with its id names it uniquely (ids are reused); "" when no
// such process runs.
std::string ProcessStart(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return {};
  // The command name (field 2) may hold spaces and parentheses: count fields after its last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= kStartTimeField && fields >> field; ++i) {
  }
  return field;
}

// One journal line: the owner's id and start, then the copy's path.
struct Entry {
  long pid = 0;
  std::string start;
  std::string path;
  bool OwnerAlive() const { return !start.empty() && ProcessStart(pid) == start; }
};

std::string Normal(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}

// True when a name is "<prefix><digits><suffix>".
bool MatchesNumbered(const std::string& name, const std::string& prefix, const std::string& suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Removes a plain file; a missing one counts as removed. Never follows a link someone put under one
// of our names.
bool RemovePlainFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (ec || !fs::is_regular_file(status)) return false;
  return fs::remove(path, ec) || !ec;
}

// Removes an abandoned copy and its peak file; true when nothing of it is left to list (a copy the
// save already renamed into place is gone, and so is done with).
bool RemoveCopy(const fs::path& path) {
  fs::path peaks = path;
  peaks.replace_extension(".pkf");
  RemovePlainFile(peaks);
  return RemovePlainFile(path);
}

// True when a live process lists `path`: a new save may have taken the name of an abandoned copy.
bool HeldByLiveOwner(const std::vector<Entry>& entries, const std::string& path) {
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path && e.OwnerAlive(); });
}

std::vector<Entry> ReadJournal() {
  std::vector<Entry> entries;
  const auto text = ReadWholeFile(WorkingCopyJournal(), kMaxJournalBytes);
  if (!text) return entries;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Entry e;
    if (!(fields >> e.pid >> e.start) || fields.get() != ' ' || !std::getline(fields, e.path) || e.path.empty())
      continue;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Changes the journal under its lock: another instance may be changing it too.
// False when the journal could not be reached (the change did not run).
template <class Change>
bool UpdateJournal(Change change) {
  std::lock_guard<std::mutex> guard(JournalMutex());
  const fs::path journal = WorkingCopyJournal();
  if (!CreatePrivateFolders(journal.parent_path())) return false;
  FileLock lock(journal);
  if (!lock.Held()) return false;
  std::vector<Entry> entries = ReadJournal();
  change(entries);
  std::string text;
  for (const Entry& e : entries) text += std::to_string(e.pid) + " " + e.start + " " + e.path + "\n";
  std::error_code ec;
  if (text.empty())
    fs::remove(journal, ec);
  else
    WritePrivateFileAtomically(journal, text);
  return true;
}
}  // namespace

fs::path WorkingCopyJournal() {
  const fs::path& set = JournalPath();
  return set.empty() ? UserCacheFolder() / "working-copies" : set;
}

void SetWorkingCopyJournal(const fs::path& path) { JournalPath() = path; }

WorkingCopy WorkingCopy::Create(const fs::path& folder, const std::string& prefix, const std::string& suffix) {
  RemoveStaleWorkingCopies(folder, prefix, suffix);
  WorkingCopy copy;
  int saved = 0;
  const long pid = static_cast<long>(::getpid());
  // The file is made and listed under the journal's lock, so that no sweep of another instance
  // sees it unlisted in between.
  auto make = [&](std::vector<Entry>* entries) {
    const auto made = CreateNumberedFile(folder, prefix, suffix);
    saved = errno;
    if (!made) return;
    copy.m_path = Normal(*made);
    if (entries) entries->push_back(Entry{pid, ProcessStart(pid), copy.m_path});
  };
  // Without a journal (no cache folder) the copy is still made: only the sweep of a crash is lost.
  if (!UpdateJournal([&](std::vector<Entry>& entries) { make(&entries); })) make(nullptr);
  errno = saved;
  return copy;
}

WorkingCopy::~WorkingCopy() { Release(); }

WorkingCopy::WorkingCopy(WorkingCopy&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

WorkingCopy& WorkingCopy::operator=(WorkingCopy&& other) noexcept {
  if (this != &other) {
    Release();
    m_path = std::exchange(other.m_path, {});
  }
  return *this;
}

void WorkingCopy::Release() {
  if (m_path.empty()) return;
  const long pid = static_cast<long>(::getpid());
  UpdateJournal([&](std::vector<Entry>& entries) {
    std::erase_if(entries, [&](const Entry& e) { return e.pid == pid && e.path == m_path; });
  });
  m_path.clear();
}

void RemoveStaleWorkingCopies(const fs::path& folder, const std::string& prefix, const std::string& suffix) {
  std::error_code ec;
  std::vector<std::string> stale;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (MatchesNumbered(it->path().filename().string(), prefix, suffix)) stale.push_back(Normal(it->path()));
  }
  if (stale.empty()) return;
  UpdateJournal([&](std::vector<Entry>& entries) {
    for (const std::string& path : stale) {
      // A copy a running save (of this or another instance) still writes stays.
      if (HeldByLiveOwner(entries, path) || !RemoveCopy(path)) continue;
      std::erase_if(entries, [&](const Entry& e) { return e.path == path; });
    }
  });
}

void RemoveAbandonedWorkingCopies() {
  // What cannot be removed (a folder gone read-only) stays listed for the next start.
  // A dead owner's entry whose path a running save has taken since is only dropped: the file is
  // that save's.
  UpdateJournal([](std::vector<Entry>& entries) {
    const std::vector<Entry> before = entries;
    std::erase_if(entries, [&](const Entry& e) {
      if (e.OwnerAlive()) return false;
      return HeldByLiveOwner(before, e.path) || RemoveCopy(e.path);
    });
  });
}

}  // namespace platform
