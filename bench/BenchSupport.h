#pragma once
// What the benchmark programs share: timing a piece of work, the "x_realtime" counter (seconds of
// sound per second), filters made with their eleven parameters, and 24-bit WAV files for the runs
// that compare with sox.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "filters/framework/VxFilter.h"

namespace vxbench {

// Wall-clock seconds that `work` takes.
inline double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor seconds (user and system) used so far by this process (RUSAGE_SELF) or by its children
// that have been waited for (RUSAGE_CHILDREN). On a busy machine they count the work itself, not the
// time spent waiting for a processor.
inline double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// "x_realtime" for a benchmark whose every iteration handles `soundSeconds` of sound in the time
// the benchmark measures.
inline void SetRealTimeCounter(benchmark::State& state, double soundSeconds) {
  state.counters["x_realtime"] =
      benchmark::Counter(soundSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using FilterMaker = std::function<std::unique_ptr<CVxFilter>()>;

// Makes a T with the parameters p (missing ones 0).
template <class T>
FilterMaker With(std::vector<int> p) {
  p.resize(kPresetParamCount);
  return [p] {
    auto f = std::make_unique<T>();
    f->SetParams(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
    return std::unique_ptr<CVxFilter>(std::move(f));
  };
}

// Each iteration makes a new filter (not timed) and times `run` over `soundSeconds` of sound with
// it; "x_realtime" counts only the runs.
inline void MeasureFilterRuns(benchmark::State& state, double soundSeconds, const FilterMaker& make,
                              const std::function<void(CVxFilter&)>& run) {
  double seconds = 0;
  for (auto _ : state) {
    auto filter = make();
    seconds += Seconds([&] { run(*filter); });
  }
  state.counters["x_realtime"] = seconds > 0 ? soundSeconds * static_cast<double>(state.iterations()) / seconds : 0;
}

// Writes interleaved samples (24-bit values) as a 24-bit PCM WAV file.
inline void WriteWav24(const std::filesystem::path& path, const std::vector<int32_t>& x, int rate, int channels) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(x.size() * 3);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 3));
  u16(static_cast<uint16_t>(channels * 3));
  u16(24);
  f.write("data", 4);
  u32(bytes);
  for (int32_t s : x) {
    const char b[3] = {static_cast<char>(s & 0xff), static_cast<char>((s >> 8) & 0xff),
                       static_cast<char>((s >> 16) & 0xff)};
    f.write(b, 3);
  }
}

}  // namespace vxbench
