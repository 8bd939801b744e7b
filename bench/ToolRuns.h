#pragma once
// What the codec benchmarks share: running a reference program with an argument vector (no shell,
// output discarded), sources generated once per machine in the temporary folder, and timing our
// function against the reference in alternating rounds so that a busy machine slows both alike.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace vxbench {

// Runs `argv` (looked up on PATH) with its output discarded; its exit code, -1 when it did not run.
inline int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of the temporary folder, made by `make` (an argument vector) unless it is there already;
// empty when it could not be made.
inline std::string Generated(const std::string& name,
                             const std::function<std::vector<std::string>(const std::string&)>& make) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  if (!std::filesystem::exists(path)) {
    const std::string part = path.string() + ".part" + std::filesystem::path(name).extension().string();
    if (RunProgram(make(part)) != 0) return {};
    std::filesystem::rename(part, path);
  }
  return path.string();
}

// A 16-bit stereo 44.1 kHz WAV of pink noise at about -24 dBFS RMS, `seconds` long.
inline std::string PinkNoiseWav(int seconds) {
  return Generated("vx_codec_bench_" + std::to_string(seconds) + "s.wav", [seconds](const std::string& out) {
    return std::vector<std::string>{
        "sox",       "-n",   "-r", "44100", "-c", "2", "-b", "16", out, "synth", std::to_string(seconds),
        "pinknoise", "gain", "-n", "-10"};
  });
}

// Times `ours` and `reference` alternately for `rounds` rounds (each after `reset`, not timed),
// prints both best times and "ratio <name> <ours / reference>"; false when either failed.
inline bool CompareRuns(const std::string& name, int rounds, const std::function<bool()>& ours,
                        const std::function<bool()>& reference, const std::function<void()>& reset = {}) {
  double best[2] = {1e30, 1e30};
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    if (reset) reset();
    best[0] = std::min(best[0], Seconds([&] { ok = ours() && ok; }));
    if (reset) reset();
    best[1] = std::min(best[1], Seconds([&] { ok = reference() && ok; }));
  }
  if (reset) reset();
  if (!ok) {
    std::printf("%s: a run failed\n", name.c_str());
    return false;
  }
  std::printf("%-28s ours %8.1f ms  reference %8.1f ms\n", name.c_str(), best[0] * 1000.0, best[1] * 1000.0);
  std::printf("ratio %s %.3f\n", name.c_str(), best[0] / best[1]);
  std::fflush(stdout);
  return true;
}

}  // namespace vxbench
