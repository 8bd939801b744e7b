#pragma once
// What the file benchmarks share: a long 44.1 kHz stereo 16-bit noise file in a private temporary
// folder, written through the program's own writer, and a reporter that keeps each run's time so
// that a program can print its ratios after the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "wave/WaveBuffer.h"

namespace vxbench {

struct LongWavFile {
  std::string path;
  int64_t dataBytes = 0;
  double seconds = 0;
  // The length in seconds comes from the environment variable, else the default.
  LongWavFile(const char* secondsVariable, double defaultSeconds, const std::string& folderPrefix) {
    const char* env = std::getenv(secondsVariable);
    seconds = env ? std::atof(env) : defaultSeconds;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = (dir / "long.wav").string();
    CWaveBuffer out(4096, 4096);
    out.Create(MakeWaveFormat(1, 2, 44100, 16), path, 1, false);
    std::vector<int32_t> block(2 * 44100);
    uint32_t seed = 1;
    for (auto& s : block) {
      seed = seed * 1664525u + 1013904223u;
      s = static_cast<int32_t>(seed >> 8) - (1 << 23);
    }
    for (int second = 0; second < static_cast<int>(seconds); ++second)
      out.WriteSamples(block.data(), static_cast<int64_t>(block.size()));
    out.AscendChunks(MMIO_DIRTY);
    out.Close();
    dataBytes = static_cast<int64_t>(seconds) * 44100 * 4;
  }
  ~LongWavFile() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
  }
  LongWavFile(const LongWavFile&) = delete;
  LongWavFile& operator=(const LongWavFile&) = delete;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace vxbench
