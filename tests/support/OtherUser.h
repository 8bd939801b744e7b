#pragma once
// A user who may read a folder but not write it, for the tests of evidence on read-only media.
// Root writes anywhere, so as root the body runs in a forked child that drops to "nobody"
// (uid and gid 65534) over folders root made 0755; as any other user it runs in this process over
// folders the test made read-only (0555).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace vxtest {

inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

// A program started again as the other user reads LSAN_OPTIONS' suppressions file at its exit; the
// test script names it inside the checkout, which may sit in a folder only root can enter (/root).
// Called while still root: copies the file into `readable` (a folder the other user can enter), mode
// 0644, and points LSAN_OPTIONS there, so the child's leak check neither fails nor loses its list.
inline void ShareLeakSuppressionsWith(const std::filesystem::path& readable) {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (!options) return;
  std::string value = options;
  const std::string key = "suppressions=";
  const auto start = value.find(key);
  if (start == std::string::npos) return;
  const auto pathStart = start + key.size();
  const auto pathEnd = value.find(':', pathStart);
  const std::string original = value.substr(pathStart, pathEnd == std::string::npos ? std::string::npos
                                                                                     : pathEnd - pathStart);
  std::ifstream in(original, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::filesystem::path copy = readable / "lsan.supp";
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << text.str();
  std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  value.replace(pathStart, original.size(), copy.string());
  ::setenv("LSAN_OPTIONS", value.c_str(), 1);
}

// Runs `body` as that user and returns its answer (0: as expected). As root the child's answer is
// its exit status; 125 when the child could not drop its rights.
inline int RunAsUserWithoutWriteAccess(const std::function<int()>& body) {
  if (!RunningAsRoot()) return body();
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
    // _exit: the child leaves the parent's test state alone.
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 126;
  return WEXITSTATUS(status);
}

}  // namespace vxtest
