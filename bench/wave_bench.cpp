// bench-libs: vx_wave
// Wave-file throughput on one long 44.1 kHz stereo 16-bit file (VX_BENCH_WAVE_SECONDS, default 600 s;
// 3600 for the one-hour case): a plain read() of the file, the wave buffer's block loop (read and
// convert to the internal format), the peak-file build, and a display read of a peak range.
// Prints "ratio wave_read_vs_read <our time / read()'s time>" and "ratio peak_build_vs_realtime <build time /
// the sound's duration>" (lower is better in both).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LongWavFile.h"
#include "platform/Globals.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace {

namespace fs = std::filesystem;

vxbench::LongWavFile& File() {
  static vxbench::LongWavFile file("VX_BENCH_WAVE_SECONDS", 600.0, "vx_wave_bench_");
  return file;
}

void PlainRead(benchmark::State& state) {
  std::vector<char> buffer(16384);
  for (auto _ : state) {
    int fd = ::open(File().path.c_str(), O_RDONLY);
    int64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * File().dataBytes);
}

void BufferReadConvert(benchmark::State& state) {
  for (auto _ : state) {
    CWaveBuffer buffer(4096, 4096);
    buffer.Open(File().path, true);
    g_ProcessStart = g_ProcessPos = 0;
    g_ProcessEnd = buffer.GetDataSize();
    int32_t *from, *to;
    int64_t sum = 0;
    while (buffer.ReadNextBlock(&from, &to) == 0) sum += to[-1];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * File().dataBytes);
}

void PeakBuild(benchmark::State& state) {
  for (auto _ : state) {
    fs::remove(GetPeakFileNameFor(File().path));
    CPeakFile peaks;
    peaks.BuildPeakFile(File().path, 0, 0, 0, nullptr);
  }
  state.SetBytesProcessed(state.iterations() * File().dataBytes);
  state.counters["x_realtime"] =
      benchmark::Counter(File().seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A zoomed-out view: 2000 values of a range somewhere in the file, from the peak file only.
void PeakDisplayRead(benchmark::State& state) {
  CPeakFile builder;
  if (!fs::exists(GetPeakFileNameFor(File().path))) builder.BuildPeakFile(File().path, 0, 0, 0, nullptr);
  CWaveBuffer buffer(4096, 4096);
  buffer.Open(File().path, true);
  int64_t offset = 0;
  std::vector<int16_t> out(2000);
  for (auto _ : state) {
    int count = 2000;
    int64_t start = offset, end = offset + File().dataBytes / 4;
    CPeakFile peaks;
    peaks.ReadPeakRange(out.data(), &count, buffer, &start, &end, nullptr, nullptr);
    offset = (offset + 1234567 * 4) % (File().dataBytes / 2);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BufferReadConvert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeakBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeakDisplayRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vxbench::RatioReporter reporter;
  File();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto plain = reporter.times.find("PlainRead/real_time");
  const auto ours = reporter.times.find("BufferReadConvert/real_time");
  if (plain != reporter.times.end() && ours != reporter.times.end() && plain->second > 0)
    std::printf("ratio wave_read_vs_read %.3f\n", ours->second / plain->second);
  const auto build = reporter.times.find("PeakBuild/real_time");
  if (build != reporter.times.end() && File().seconds > 0)
    std::printf("ratio peak_build_vs_realtime %.5f\n", build->second / (File().seconds * 1000.0));
  benchmark::Shutdown();
  return 0;
}
