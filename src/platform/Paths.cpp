#include "platform/Paths.h"
#include "platform/AtomicWriteTemps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "platform/FileModes.h"
#include "platform/Text.h"

namespace platform {

namespace {
fs::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? fs::path(v) : fs::path();
}

fs::path Home() {
  fs::path h = EnvPath("HOME");
  return h.empty() ? fs::path("/") : h;
}

fs::path XdgHome(const char* var, const char* fallback) {
  fs::path p = EnvPath(var);
  if (p.empty() || !p.is_absolute()) p = Home() / fallback;
  return p;
}
}  // namespace

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

fs::path ConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config"); }
fs::path UserDataFolder() { return XdgHome("XDG_DATA_HOME", ".local/share") / "vexor"; }
fs::path UserCacheFolder() { return XdgHome("XDG_CACHE_HOME", ".cache") / "vexor"; }

fs::path DocumentsFolder() {
  // user-dirs.dirs lines look like: XDG_DOCUMENTS_DIR="$HOME/Documents"
  if (auto text = ReadWholeFile(ConfigHome() / "user-dirs.dirs", 1 << 16)) {
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
      const std::string key = "XDG_DOCUMENTS_DIR=";
      if (line.rfind(key, 0) != 0) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (value.rfind("$HOME", 0) == 0) value = Home().string() + value.substr(5);
      if (!value.empty() && value.front() == '/') return fs::path(value);
    }
  }
  std::error_code ec;
  if (fs::is_directory(Home() / "Documents", ec)) return Home() / "Documents";
  // Service accounts often have a home that does not exist (/nonexistent): then there is no
  // personal folder, and the caller falls back to its working folder.
  if (!fs::is_directory(Home(), ec)) return {};
  return Home();
}

fs::path TempFolder() {
  fs::path t = EnvPath("TMPDIR");
  std::error_code ec;
  if (t.empty() || !fs::is_directory(t, ec)) t = "/tmp";
  return t;
}

fs::path PrivateWorkFolder() {
  fs::path dir = TempFolder() / ("vexor-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat: a symlink planted by another user must not redirect our working files.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

bool CreatePrivateFolders(const fs::path& folder) {
  fs::path dir = folder.lexically_normal();
  if (!dir.has_filename() && dir.has_parent_path()) dir = dir.parent_path();  // "a/b/" names "a/b"
  if (dir.empty()) return true;                                               // the current folder
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  if (dir.has_parent_path() && dir.parent_path() != dir && !CreatePrivateFolders(dir.parent_path())) return false;
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  // Another process may have made it in between.
  return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
constexpr mode_t kUserFileMode = 0666;  // less the umask, which open() applies
constexpr mode_t kPrivateFileMode = 0600;

int CreateWithMode(const fs::path& path, int flags, mode_t mode) {
  if ((flags & O_ACCMODE) == O_RDONLY) flags |= O_WRONLY;
  return ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, mode);
}
}  // namespace

int CreateUserFile(const fs::path& path, int flags) { return CreateWithMode(path, flags, kUserFileMode); }

int CreatePrivateFile(const fs::path& path, int flags) {
  const int fd = CreateWithMode(path, flags, kPrivateFileMode);
  // An existing file opened again keeps its mode: a private file is made private whatever it was.
  if (fd >= 0 && ::fchmod(fd, kPrivateFileMode) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool CreateUserFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::error_code statEc;
  if (fs::is_directory(folder, statEc)) return true;
  if (ec) errno = ec.value();
  return false;
}

bool CreateFileExclusive(const fs::path& path) {
  int fd = CreatePrivateFile(path, O_WRONLY | O_EXCL);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<fs::path> CreateNumberedFile(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                                           int first, int last) {
  for (int n = first; n <= last; ++n) {
    fs::path candidate = folder / (prefix + std::to_string(n) + suffix);
    if (CreateFileExclusive(candidate)) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

unsigned SavedFileMode(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  // umask can only be read by setting it; nothing else in the process changes it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool SetSavedFileMode(const fs::path& working, const fs::path& target) {
  return ::chmod(working.c_str(), static_cast<mode_t>(SavedFileMode(target))) == 0;
}

FileLock::FileLock(const fs::path& path) {
  fs::path lockPath = path;
  lockPath += ".lock";
  // Holds nothing, so it is opened as it is (a shared folder's lock file may be another user's).
  m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(m_fd);
      m_fd = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

namespace {
// The working file of an atomic write: ".<name>.XXXXXX" beside the target, locked (flock) by its
// writer from its creation until it has been renamed over the target, so that a sweep of stale
// working files (RemoveStaleWriteTemps) can tell the file of a running writer from one left by a
// killed writer (whose lock the kernel released).
constexpr size_t kTempSuffixLength = 6;  // mkstemp's XXXXXX

int CreateLockedTemp(const fs::path& path, std::vector<char>& name) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string tmpl = (folder / ("." + path.filename().string() + "." + std::string(kTempSuffixLength, 'X'))).string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    name.assign(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    struct stat st {};
    // A sweep may have taken the file between its creation and the lock: then it is unlinked, and
    // another is made.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

bool WriteAtomicallyWithMode(const fs::path& path, const std::string& data, mode_t mode) {
  std::vector<char> name;
  const int fd = CreateLockedTemp(path, name);
  if (fd < 0) return false;
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  int error = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fchmod(fd, mode) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  // Renamed while still open and locked: a sweep never sees it unlocked under its working name.
  if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = errno;
    ::unlink(name.data());
  }
  ::close(fd);  // the data was synced before the rename: nothing is left for close to report
  if (!ok) errno = error;
  return ok;
}
}  // namespace

bool WriteFileAtomically(const fs::path& path, const std::string& data) {
  return WriteAtomicallyWithMode(path, data, static_cast<mode_t>(SavedFileMode(path)));
}

bool WritePrivateFileAtomically(const fs::path& path, const std::string& data) {
  return WriteAtomicallyWithMode(path, data, kPrivateFileMode);
}

bool IsRegularFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  errno = EINVAL;
  return false;
}

int OpenRegularFile(const fs::path& path, int flags) {
  // Judged before the open, so that a device is never opened (opening some has effects). The open
  // does not wait on a FIFO put there meanwhile, and what was opened is judged again.
  if (!IsRegularFile(path)) return -1;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

RemovedTemps RemoveStaleWriteTemps(const fs::path& folder, const std::function<bool(std::string_view)>& isTarget) {
  RemovedTemps removed;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // ".<target>.XXXXXX"
    if (name.size() < kTempSuffixLength + 3 || name[0] != '.' || name[name.size() - kTempSuffixLength - 1] != '.')
      continue;
    const std::string_view suffix = std::string_view(name).substr(name.size() - kTempSuffixLength);
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    if (!isTarget(std::string_view(name).substr(1, name.size() - kTempSuffixLength - 2))) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    // Locked: its writer runs. Unlocked: its writer is gone (the kernel drops a dead process's locks).
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(it->path().c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlink(it->path().c_str()) == 0) {
      ++removed.files;
      removed.bytes += static_cast<uintmax_t>(opened.st_size);
    }
    ::close(fd);
  }
  return removed;
}

std::optional<std::string> ReadWholeFile(const fs::path& path, size_t maxBytes) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || data.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      if (n == 0) return data;
      return std::nullopt;
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

std::string NativePath(std::string_view path) {
  std::string p(path);
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A name that cannot be resolved (a folder that cannot be read) is compared as written.
  const auto canonical = [](const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? fs::path(path).lexically_normal() : resolved;
  };
  return canonical(a) == canonical(b);
}

bool ExtensionIs(const fs::path& path, std::string_view ext) {
  std::string have = path.extension().string();
  if (!have.empty() && have[0] == '.') have.erase(0, 1);
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  return EqualsNoCase(have, ext);
}

std::string PathFromShownText(std::string_view text) {
  std::string bytes = UnescapeInvalidUtf8(text);
  if (bytes == text) return bytes;
  std::error_code ec;
  const auto names = [&](const std::string& path) {
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return type != fs::file_type::not_found && type != fs::file_type::none;
  };
  const auto folderOf = [&](const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return fs::is_directory(parent.empty() ? fs::path(".") : parent, ec);
  };
  std::string asTyped(text);
  if (names(asTyped)) return asTyped;
  if (names(bytes)) return bytes;
  if (folderOf(bytes)) return bytes;
  return asTyped;
}

}  // namespace platform
