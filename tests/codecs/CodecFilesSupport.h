#pragma once
// Helpers of the codec-file tests: raw little-endian sample files from the reference tools, the
// decoded bytes of a wave-file object, and a disk-full child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/TestWav.h"
#include "wave/FileWaveIO.h"

namespace codectest {

namespace fs = std::filesystem;

// Every byte the object delivers, in reads of `chunk` bytes (odd sizes cross frame edges).
inline std::string ReadAll(CFileWaveIO& io, int64_t chunk = 1001) {
  std::string all;
  std::vector<char> buffer(static_cast<size_t>(chunk));
  for (int guard = 0; guard < 10000000; ++guard) {
    int64_t n = io.Read(buffer.data(), chunk);
    if (n <= 0) break;
    all.append(buffer.data(), static_cast<size_t>(n));
  }
  return all;
}

// The sample bytes of a PCM wave file (the "data" chunk's body).
inline std::string WavData(const fs::path& path) {
  const std::string bytes = vxtest::ReadBytes(path);
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

// Runs `body` in a child whose files may not grow past `limit` bytes (a full disk); the child's
// result code is returned (-1000 when it died).
inline int RunWithFileLimit(rlim_t limit, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(body() & 0xff);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -1000;
  return static_cast<int8_t>(WEXITSTATUS(status));
}

// Files of a folder whose name starts with `prefix`.
inline std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The files of a test folder apart from the settings file (and its lock) the fixture keeps there.
inline std::vector<std::string> FilesBesideSettings(const fs::path& folder) {
  std::vector<std::string> names = FilesIn(folder);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return n.rfind("profile.ini", 0) == 0; }),
              names.end());
  return names;
}

// 16-bit little-endian samples of raw bytes.
inline std::vector<int16_t> Samples16(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// The largest normalised correlation of `test` against `reference` over the lags 0..maxLag samples
// (`test` delayed), on the first `length` samples of the reference: encoders add a delay.
// Lags step by `step` (the channel count of interleaved samples).
inline double BestCorrelation(const std::vector<int16_t>& reference, const std::vector<int16_t>& test, int maxLag,
                              size_t length, int step = 1) {
  double best = -1;
  for (int lag = 0; lag <= maxLag; lag += step) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < length && i < reference.size() && i + lag < test.size(); ++i) {
      const double x = reference[i], y = test[i + lag];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

}  // namespace codectest
