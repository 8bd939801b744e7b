/*
 * Starts programs with posix_spawn and turns the way they end into one number. RunProcess builds
 * the argument array and the child's redirections, spawns it, then either returns the pid at once
 * or hands it to WaitProcess, which also serves callers that wait later on their own.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Pump.h"

extern char** environ;

namespace platform {

int WaitProcess(pid_t pid, bool pump) {
  int status = 0;
  // With pump set, waitpid returns 0 while the child still runs, so the loop pumps, sleeps 10 ms
  // and asks again. Without it the call blocks and that part is not reached.
  for (;;) {
    pid_t r = ::waitpid(pid, &status, pump ? WNOHANG : 0);
    if (r == pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = "no program given";
    return result;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.stdoutFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one open file keeps a single write offset, so stdout and stderr do not overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else if (options.hideOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Actions run in the order added, so a relative stdoutFile is opened from the caller's
  // directory, before this change.
  if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());

  pid_t pid = 0;
  int rc = (argv[0].find('/') == std::string::npos)
               ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
               : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.error = std::strerror(rc);
    return result;
  }
  result.pid = pid;
  if (!options.wait) {
    result.started = true;
    return result;
  }
  result.exitCode = WaitProcess(pid, options.pumpWhileWaiting);
  // glibc's posix_spawn reports an exec failure as exit code 127 of the child.
  result.started = result.exitCode != 127;
  if (!result.started) result.error = "cannot execute " + argv[0];
  return result;
}

}  // namespace platform
