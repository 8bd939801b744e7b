#pragma once
// Folders the program reads and writes, in their Linux places, and working files created safely.
#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

namespace fs = std::filesystem;

// Folder of the running executable (the Windows "program folder"); may be read-only.
fs::path ProgramFolder();
// The user's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents when it
// exists, else the home folder; empty when the home folder does not exist either.
fs::path DocumentsFolder();
// $XDG_CONFIG_HOME or ~/.config
fs::path ConfigHome();
// Per-user data folder of the program ($XDG_DATA_HOME/vexor or ~/.local/share/vexor): presets and
// wave files default here because the program folder may be read-only.
fs::path UserDataFolder();
// Per-user cache folder ($XDG_CACHE_HOME/vexor or ~/.cache/vexor): working files by default.
fs::path UserCacheFolder();
// The system temp folder ($TMPDIR, else /tmp).
fs::path TempFolder();
// A private working folder of this user under the temp folder (mode 0700, owned by the user,
// never a symlink); created on first use. Empty path when it cannot be made safe.
fs::path PrivateWorkFolder();

// Makes `folder` and any missing folder above it, each new one private to the user (mode 0700). True
// when it is a folder afterwards, whether made now or before; errno tells why when false.
bool CreatePrivateFolders(const fs::path& folder);

// Creates a new file exclusively (O_CREAT|O_EXCL, mode 0600). False when it exists or cannot be made.
bool CreateFileExclusive(const fs::path& path);

// Creates "<folder>/<prefix><n><suffix>" exclusively for the first free n in [first, last] and
// returns its path; nullopt when every number is taken or the folder is not writable.
std::optional<fs::path> CreateNumberedFile(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                                           int first = 1, int last = 9999);

// The permissions a file the user saves gets: those of the file it replaces, else 0666 less the
// umask. Working files are created 0600 so that nobody reads a half-written copy; before one is
// renamed over the user's file, SetSavedFileMode gives it these. False when chmod failed.
unsigned SavedFileMode(const fs::path& target);
bool SetSavedFileMode(const fs::path& working, const fs::path& target);

// Writes `data` to `path` through a temporary file in the same folder renamed over it, so that a
// failed write leaves the old file as it was. False on any failure.
bool WriteFileAtomically(const fs::path& path, const std::string& data);

// Holds an exclusive advisory lock (flock) on "<path>.lock" for as long as it lives, waiting for
// any other holder. The lock file stays: removing it would let two processes lock two files.
class FileLock {
 public:
  explicit FileLock(const fs::path& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Whether `path` (links followed) is a regular file; nothing is opened. For readers that take a
// path rather than a descriptor: a FIFO, device or socket handed to them could block or worse.
bool IsRegularFile(const fs::path& path);
// Opens `path` (links followed) with `flags` (O_RDONLY or O_RDWR; O_CLOEXEC is added) only when it
// is a regular file; -1 otherwise, with errno set (EINVAL for a FIFO, device, socket or folder). A
// FIFO or device is never opened, and the open never waits, even when the name changes between
// the check and the open. Every reader of the user's files opens them through this.
int OpenRegularFile(const fs::path& path, int flags = O_RDONLY);

// Reads a whole regular file; nullopt when it cannot be read, is no regular file or is larger
// than `maxBytes`.
std::optional<std::string> ReadWholeFile(const fs::path& path, size_t maxBytes = 64u << 20);

// Maps a path written on Windows ("C:\Presets\x.pst") to a native one: backslashes become '/',
// a drive letter prefix is dropped. Native paths pass unchanged.
std::string NativePath(std::string_view path);

// The path behind a text a widget showed or a user typed (UTF-8, see EscapeInvalidUtf8): a text
// that names something stands for itself; otherwise the bytes behind its "\xHH" escapes, when
// they name something or their folder exists (a new name); otherwise the text.
std::string PathFromShownText(std::string_view text);

// Whether two paths name the same file, as Linux sees it: names are bytes and case counts ("a.wav"
// is not "A.wav"). Two existing paths are the same file when they reach the same device and inode
// (through a link, "./", ".." or a second hard link); otherwise when they are equal after
// canonicalisation, so a file not made yet is matched by its name. An empty path names no file.
bool SamePath(const std::string& a, const std::string& b);

// Case-insensitive comparison of an extension, with or without its dot ("wav" == ".WAV").
bool ExtensionIs(const fs::path& path, std::string_view ext);

}  // namespace platform
