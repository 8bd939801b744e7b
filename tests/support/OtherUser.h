#pragma once
// A user who may read a folder but not write it, for the tests of evidence on read-only media.
// Root writes anywhere, so as root the body runs in a forked child that drops to "nobody"
// (uid and gid 65534) over folders root made 0755; as any other user it runs in this process over
// folders the test made read-only (0555).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace vxtest {

inline constexpr uid_t kNobody = 65534;

inline bool RunningAsRoot() { return ::geteuid() == 0; }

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
