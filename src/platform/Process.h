#pragma once
// Starting other programs: always with an argument vector (posix_spawn), never through a shell, so
// that no file name or tag text can change what runs.
#include <sys/types.h>
#include <string>
#include <vector>

namespace platform {

struct RunOptions {
  bool wait = true;               // wait for the exit code
  bool pumpWhileWaiting = false;  // call PumpMessages every few milliseconds while waiting
  std::string workingDir;         // empty: inherit
  std::string stdoutFile;         // empty: inherit; else stdout (and stderr) go to this file
  bool hideOutput = false;        // send stdout and stderr to /dev/null
};

struct RunResult {
  bool started = false;  // the program could be started
  int exitCode = -1;     // its exit code (128 + signal when it was killed); -1 when not waited for
  pid_t pid = 0;
  std::string error;  // why it could not start
};

// argv[0] is the program (a path, or a name looked up in PATH).
RunResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// Waits for a process started with wait = false; returns its exit code, or -1.
int WaitProcess(pid_t pid, bool pump = false);

}  // namespace platform
