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
#include "platform/Text.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

constexpr size_t kMaxJournalBytes = 1u << 20;
constexpr size_t kMostNumberDigits = 4;     // CreateNumberedFile numbers up to 9999
constexpr size_t kCommonNameLimit = 255;    // when the file system does not say
constexpr size_t kKeptAtEachEnd = 1;        // of a part that is cut: at least its first and last byte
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

// A session file's path as one journal field: no spaces or line breaks in it.
std::string EscapeField(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (c == '%' || c <= ' ') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One journal line: the owner, then the file's path. The owner is a process (its id and start) or,
// with id 0, a FastEdit session file (its escaped path in place of the start). A recording still
// held by its process carries kRecordingMark after the start.
constexpr const char* kRecordingMark = ":rec";

struct Entry {
  long pid = 0;
  std::string start;
  std::string path;
  bool recording = false;
  bool BySession() const { return pid == 0; }
  std::string Session() const { return PercentDecode(start); }
  bool OwnerAlive() const { return !BySession() && !start.empty() && ProcessStart(pid) == start; }
};

// False only when the file is surely gone (a folder that cannot be read keeps its entries).
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The working files this process listed through CreateListedWorkingFile (guarded by the journal's
// mutex): the program removes them itself without telling the journal, so their entries are dropped
// once the files are gone.
std::vector<std::string>& ListedByThisProcess() {
  static std::vector<std::string> paths;
  return paths;
}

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
// of our names. `removed` counts the files that were there and went.
bool RemovePlainFile(const fs::path& path, size_t* removed = nullptr) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (ec || !fs::is_regular_file(status)) return false;
  if (fs::remove(path, ec)) {
    if (removed) ++*removed;
    return true;
  }
  return !ec;
}

// Removes an abandoned copy with its peak file and the FastEdit session file that edits it (a new
// recording's "Untitled1.ses": a session of a wave that is gone names edits of nothing); true when
// nothing of it is left to list (a copy the save already renamed into place is gone, and so is done
// with).
bool RemoveCopy(const fs::path& path, size_t* removed = nullptr) {
  for (const char* beside : {".pkf", ".ses"}) RemovePlainFile(fs::path(path).replace_extension(beside), removed);
  return RemovePlainFile(path, removed);
}

// Whether an entry's owner still needs its file: a process that still runs (this one only when
// `thisProcessKeeps`), or a session file that still names it (without `sessionNames`, one that
// exists keeps all its files).
bool OwnerKeeps(const Entry& e, const SessionNamesFile& sessionNames, bool thisProcessKeeps) {
  if (e.BySession()) {
    const std::string session = e.Session();
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(session, ec)) && (!sessionNames || sessionNames(session, e.path));
  }
  // A take not yet kept or discarded is the user's sound, whichever instance recorded it.
  if (e.recording) return true;
  if (!thisProcessKeeps && e.pid == static_cast<long>(::getpid())) return false;
  return e.OwnerAlive();
}

// True when a live process lists `path`: a new save may have taken the name of an abandoned copy.
bool HeldByLiveOwner(const std::vector<Entry>& entries, const std::string& path) {
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.path == path && e.OwnerAlive(); });
}

// A session's working file that is gone is done with, and so is the peak file left beside it: once
// the entry is dropped, nothing leads to it any more. A running instance that lists the name since
// keeps it.
void RemovePeaksOfGoneSessionFile(const std::vector<Entry>& entries, const Entry& e) {
  if (e.BySession() && !HeldByLiveOwner(entries, e.path)) RemovePlainFile(fs::path(e.path).replace_extension(".pkf"));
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
    if (const std::string mark = kRecordingMark;
        e.pid != 0 && e.start.size() > mark.size() && e.start.ends_with(mark)) {
      e.start.resize(e.start.size() - mark.size());
      e.recording = true;
    }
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
  for (const Entry& e : entries)
    text += std::to_string(e.pid) + " " + e.start + (e.recording ? kRecordingMark : "") + " " + e.path + "\n";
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

namespace {

// The longest file name the folder's file system takes.
size_t NameLimit(const fs::path& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : kCommonNameLimit;
}

bool ContinuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Takes up to `cut` bytes (more where a UTF-8 character would be split) out of the middle of `part`,
// keeping its ends; returns how many went.
size_t CutMiddle(std::string& part, size_t cut) {
  if (part.size() <= 2 * kKeptAtEachEnd || cut == 0) return 0;
  cut = std::min(cut, part.size() - 2 * kKeptAtEachEnd);
  size_t from = (part.size() - cut) / 2;
  size_t to = from + cut;
  while (from > kKeptAtEachEnd && ContinuesCharacter(part[from])) --from;
  while (to < part.size() - kKeptAtEachEnd && ContinuesCharacter(part[to])) ++to;
  part.erase(from, to - from);
  return to - from;
}

}  // namespace

// A copy's name holds the name of the user's file, which may already be as long as the file system
// allows (ENAMETOOLONG). The longest name the copy can get ("<prefix>9999<suffix>") is fitted to the
// folder's limit by taking bytes out of the middle of the longer part, where the user's name is:
// the marks at the ends ("." and "_vxsave", ".wav") stay. The same parts always give the same fit,
// so the sweep of abandoned copies finds them.
void FitNameParts(const fs::path& folder, std::string& prefix, std::string& suffix) {
  const size_t limit = NameLimit(folder);
  const size_t longest = prefix.size() + kMostNumberDigits + suffix.size();
  if (longest <= limit) return;
  size_t over = longest - limit;
  std::string& longer = prefix.size() >= suffix.size() ? prefix : suffix;
  std::string& shorter = &longer == &prefix ? suffix : prefix;
  const size_t gone = CutMiddle(longer, over);
  over = gone >= over ? 0 : over - gone;
  CutMiddle(shorter, over);
}

WorkingCopy WorkingCopy::Create(const fs::path& folder, const std::string& prefixWanted,
                                const std::string& suffixWanted) {
  std::string prefix = prefixWanted, suffix = suffixWanted;
  FitNameParts(folder, prefix, suffix);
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

std::optional<fs::path> CreateListedWorkingFile(const fs::path& folder, const std::string& prefix,
                                                const std::string& suffix, int first, int last) {
  std::optional<fs::path> made;
  int saved = 0;
  const long pid = static_cast<long>(::getpid());
  auto make = [&](std::vector<Entry>* entries) {
    // This process's own files that it has removed since are done with, and so is a peak file
    // some removal left beside one: once its entry is gone, no sweep would find it. This comes
    // first, before the name can be taken again.
    std::vector<std::string>& listed = ListedByThisProcess();
    if (entries) {
      std::erase_if(listed, [&](const std::string& p) {
        if (Exists(p)) return false;
        RemovePlainFile(fs::path(p).replace_extension(".pkf"));
        std::erase_if(*entries, [&](const Entry& e) { return e.pid == pid && e.path == p; });
        return true;
      });
    }
    made = CreateNumberedFile(folder, prefix, suffix, first, last);
    saved = errno;
    if (!made || !entries) return;
    const std::string path = Normal(*made);
    // Exclusive creation proves that whatever the journal said of this name is stale.
    std::erase_if(*entries, [&](const Entry& e) { return e.path == path; });
    entries->push_back(Entry{pid, ProcessStart(pid), path});
    listed.push_back(path);
  };
  // The file is made and listed under the journal's lock, so that no sweep of another instance
  // takes it for the dead owner's file of the same name in between. Without a journal (no cache
  // folder) the file is still made: only the sweep after a crash is lost.
  if (!UpdateJournal([&](std::vector<Entry>& entries) { make(&entries); })) make(nullptr);
  errno = saved;
  return made;
}

void HandWorkingFilesToSession(const fs::path& session, const std::vector<std::string>& files) {
  if (files.empty()) return;
  std::vector<std::string> paths;
  for (const std::string& file : files)
    if (!file.empty()) paths.push_back(Normal(file));
  const std::string owner = EscapeField(Normal(session));
  const long pid = static_cast<long>(::getpid());
  UpdateJournal([&](std::vector<Entry>& entries) {
    for (Entry& e : entries) {
      if (std::find(paths.begin(), paths.end(), e.path) == paths.end()) continue;
      // Another running instance's file is never taken over.
      if (e.pid != pid && e.OwnerAlive()) continue;
      e.pid = 0;
      e.start = owner;
    }
    std::erase_if(ListedByThisProcess(),
                  [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); });
  });
}

bool SessionHoldsWorkingFile(const fs::path& session, const std::string& file) {
  if (session.empty() || file.empty()) return false;
  const std::string owner = EscapeField(Normal(session));
  const std::string path = Normal(file);
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> guard(JournalMutex());
    entries = ReadJournal();
  }
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    std::error_code ec;
    return e.BySession() && e.start == owner && (e.path == path || fs::equivalent(e.path, path, ec));
  });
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

void MarkRecording(const fs::path& file, bool recording) {
  if (file.empty()) return;
  const std::string path = Normal(file);
  const long pid = static_cast<long>(::getpid());
  UpdateJournal([&](std::vector<Entry>& entries) {
    bool found = false;
    for (Entry& e : entries) {
      if (e.pid != pid || e.path != path) continue;
      e.recording = recording;
      found = true;
    }
    // A file the user named, or one made beside its target, is listed only while it records.
    if (!found && recording) entries.push_back(Entry{pid, ProcessStart(pid), path, true});
  });
}

AbandonedWorkingFiles RemoveAbandonedWorkingCopies(const SessionNamesFile& sessionNames) {
  AbandonedWorkingFiles swept;
  const long pid = static_cast<long>(::getpid());
  const std::string start = ProcessStart(pid);
  // What cannot be removed (a folder gone read-only) stays listed for the next start.
  // A dead owner's entry whose path a running save has taken since is only dropped: the file is
  // that save's.
  UpdateJournal([&](std::vector<Entry>& entries) {
    const std::vector<Entry> before = entries;
    // The dead processes' files first: a session file that goes with its wave leaves the files it
    // named to the sessions' turn.
    for (const bool sessions : {false, true}) {
      std::erase_if(entries, [&](const Entry& e) {
        if (e.BySession() != sessions) return false;
        if ((e.BySession() || e.recording) && !Exists(e.path)) {
          RemovePeaksOfGoneSessionFile(before, e);
          return true;
        }
        if (OwnerKeeps(e, sessionNames, true)) return false;
        return HeldByLiveOwner(before, e.path) || RemoveCopy(e.path, &swept.removed);
      });
    }
    // A recording its instance never kept or discarded is the user's sound: it is handed to this
    // instance, never removed.
    for (Entry& e : entries) {
      if (!e.recording || e.BySession() || e.OwnerAlive()) continue;
      std::error_code ec;
      if (!fs::is_regular_file(fs::symlink_status(e.path, ec))) continue;
      swept.recordings.emplace_back(e.path);
      e.pid = pid;
      e.start = start;
    }
  });
  return swept;
}

size_t RemoveSessionsOfMissingWaves(const fs::path& folder) {
  size_t removed = 0;
  if (folder.empty()) return removed;
  UpdateJournal([&](std::vector<Entry>& entries) {
    std::error_code ec;
    std::vector<fs::path> sessions;
    std::vector<std::string> stemsWithAudio;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      const std::string ext = ToLowerAscii(path.extension().string());
      if (ext == ".ses")
        sessions.push_back(path);
      else if (ext != ".pkf")
        stemsWithAudio.push_back(path.stem().string());
    }
    // A folder that cannot be read keeps everything.
    if (ec) return;
    for (const fs::path& session : sessions) {
      const std::string stem = session.stem().string();
      if (std::find(stemsWithAudio.begin(), stemsWithAudio.end(), stem) != stemsWithAudio.end()) continue;
      // A running instance that still lists the wave may be about to write it again.
      if (HeldByLiveOwner(entries, Normal(fs::path(session).replace_extension(".wav")))) continue;
      RemovePlainFile(session, &removed);
    }
  });
  return removed;
}

size_t RemovePeakFilesOfMissingWorkingFiles(const fs::path& folder, const std::string& prefix,
                                            const std::string& suffix) {
  size_t removed = 0;
  if (folder.empty()) return removed;
  // Under the journal's lock: an instance lists a working file as it makes it, so a wave that is
  // not there now and that no running instance lists is not about to be written by one.
  UpdateJournal([&](std::vector<Entry>& entries) {
    std::error_code ec;
    std::vector<fs::path> peaks;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (MatchesNumbered(it->path().filename().string(), prefix, ".pkf")) peaks.push_back(it->path());
    for (const fs::path& peak : peaks) {
      const std::string wave = Normal(fs::path(peak).replace_extension(suffix));
      if (Exists(wave) || HeldByLiveOwner(entries, wave)) continue;
      RemovePlainFile(peak, &removed);
    }
  });
  return removed;
}

size_t RemoveOwnWorkingFilesAtExit() {
  size_t removed = 0;
  const long pid = static_cast<long>(::getpid());
  const std::string start = ProcessStart(pid);
  // What cannot be removed stays listed: the next start tries again once this process is gone.
  UpdateJournal([&](std::vector<Entry>& entries) {
    std::erase_if(entries, [&](const Entry& e) {
      return e.pid == pid && e.start == start && !e.recording && RemoveCopy(e.path, &removed);
    });
  });
  ListedByThisProcess().clear();
  return removed;
}

size_t RemoveWorkingFilesNoSessionNames(const SessionNamesFile& sessionNames) {
  size_t removed = 0;
  UpdateJournal([&](std::vector<Entry>& entries) {
    const std::vector<Entry> before = entries;
    std::erase_if(entries, [&](const Entry& e) {
      if (!e.BySession()) return false;
      if (!Exists(e.path)) {
        RemovePeaksOfGoneSessionFile(before, e);
        return true;
      }
      if (OwnerKeeps(e, sessionNames, true)) return false;
      // A running save may have taken the name since: the file is that save's.
      return HeldByLiveOwner(before, e.path) || RemoveCopy(e.path, &removed);
    });
  });
  return removed;
}

WorkingFilesSwept RemoveWorkingFilesNoOneElseNeeds(const std::vector<std::string>& files,
                                                   const SessionNamesFile& sessionNames) {
  WorkingFilesSwept swept;
  auto sweep = [&](std::vector<Entry>& entries) {
    for (const std::string& file : files) {
      if (!Exists(file)) continue;
      // A peak file goes with its wave, which the journal lists.
      fs::path wave = Normal(file);
      if (ToLowerAscii(wave.extension().string()) == ".pkf") wave.replace_extension(".wav");
      const bool needed = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.path == wave.string() && OwnerKeeps(e, sessionNames, false);
      });
      if (needed) {
        ++swept.kept;
        continue;
      }
      if (!RemovePlainFile(file, &swept.removed) || Exists(wave.string())) continue;
      std::erase_if(entries, [&](const Entry& e) { return e.path == wave.string(); });
    }
  };
  // Under the journal's lock, so that no instance lists a file of these names in between. Without
  // the journal no file can be told from another instance's: all stay.
  if (!UpdateJournal(sweep)) {
    for (const std::string& file : files) swept.kept += Exists(file) ? 1 : 0;
  }
  return swept;
}

}  // namespace platform
