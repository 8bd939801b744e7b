/*
 * Finds out why a file could not be read or written by probing the file system after the failure,
 * and words the message. The probes run in a fixed order and the first one that finds something
 * decides; an empty string means none did. They see the state at the time of the call, which may
 * differ from that at the failure.
 */
#include "document/FileProblems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/MessageBox.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"

namespace fileproblems {
namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// The first bytes of a readable file: a RIFF (or RF64) header with the form type WAVE.
bool StartsAsWave(int fd) {
  // Bytes 4 to 7 hold the RIFF size and are not compared. A file shorter than 12 bytes counts as
  // not a wave.
  char head[12] = {};
  if (::read(fd, head, sizeof head) != static_cast<ssize_t>(sizeof head)) return false;
  return (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
         std::memcmp(head + 8, "WAVE", 4) == 0;
}

std::string ReadReason(const std::string& path, bool expectWave) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return SystemReason(errno);
  // A directory can be opened read-only without error, so it has to be caught before the open.
  if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SystemReason(errno);
  std::string reason;
  // Tested before the header, which an empty file would also fail, giving a less exact reason.
  if (st.st_size == 0)
    reason = platform::LoadString(IDS_FILE_REASON_EMPTY);
  else if (expectWave && !StartsAsWave(fd))
    reason = platform::LoadString(IDS_FILE_REASON_NOT_WAVE);
  ::close(fd);
  return reason;
}

std::string WriteReason(const std::string& path) {
  struct stat st;
  // A missing file is no problem in itself, since it may be about to be created; the folder checks
  // then decide.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
    if (::access(path.c_str(), W_OK) != 0) return SystemReason(errno);
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare name such as "out.wav" has no parent path and lies in the current folder.
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return SystemReason(errno);
  struct statvfs fs;
  // f_bavail counts the blocks open to ordinary users, so it can be 0 while reserved blocks
  // remain. A failing statvfs gives no reason.
  if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return SystemReason(ENOSPC);
  return {};
}

}  // namespace

std::string Reason(const std::string& path, Access access, bool expectWave) {
  if (path.empty()) return {};
  return access == Access::kRead ? ReadReason(path, expectWave) : WriteReason(path);
}

std::string Note(const std::string& path, Access access, bool expectWave) {
  const std::string reason = Reason(path, access, expectWave);
  return reason.empty() ? platform::LoadFormatString1(IDS_FILE_PROBLEM_NAME, path)
                        : platform::FormatString2(platform::LoadString(IDS_FILE_PROBLEM_NOTE), path, reason);
}

void ShowCannotWrite(const std::string& path, int error) {
  // With an error_code, exists() reports a failed lookup as false instead of throwing, and the
  // message then says "create".
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  // The caller's error comes from the failed operation itself, so it wins over probing.
  const std::string reason = error != 0 ? SystemReason(error) : Reason(path, Access::kWrite);
  std::string text = platform::LoadFormatString1(exists ? IDS_DOC_CANNOT_OVERWRITE : IDS_DOC_CANNOT_CREATE, path);
  if (!reason.empty()) text += "\n" + platform::LoadFormatString1(IDS_FILE_PROBLEM_REASON, reason);
  platform::MessageBox(text, {}, platform::MB_ICONSTOP);
}

}  // namespace fileproblems
