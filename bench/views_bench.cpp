// bench-libs: vx_views_model
// The wave pane on a long file (VX_BENCH_VIEWS_SECONDS, default 7200 s of 44.1 kHz stereo 16-bit):
// attaching it when its peak file exists (the whole-file overview and the whole-file view both come
// from the peak file), a zoomed-in view read from the samples, a view zoomed in to 204 x 4096
// samples (the narrowest read from the peak file), and building the peak file.
// Prints "ratio views_attach_vs_one_second <attach time / 1 s>" (the goal is below 1) and
// "ratio views_peak_build_vs_realtime <build time / the file's duration>".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "views/model/WaveDisp.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace {

namespace fs = std::filesystem;

struct LongFile {
  std::string path;
  uint32_t dataBytes = 0;
  double seconds = 0;
  LongFile() {
    const char* env = std::getenv("VX_BENCH_VIEWS_SECONDS");
    seconds = env ? std::atof(env) : 7200.0;
    fs::path dir = fs::temp_directory_path() / ("vx_views_bench_" + std::to_string(::getpid()));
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
    dataBytes = static_cast<uint32_t>(seconds) * 44100u * 4u;
    CPeakFile peaks;
    peaks.BuildPeakFile(path, 0, 0, 0, nullptr);
  }
  ~LongFile() {
    std::error_code ec;
    fs::remove_all(fs::path(path).parent_path(), ec);
  }
};

LongFile& File() {
  static LongFile file;
  return file;
}

std::unique_ptr<CWaveBuffer> OpenedBuffer() {
  auto buffer = std::make_unique<CWaveBuffer>(4096, 4096);
  buffer->Open(File().path, true);
  buffer->Close();
  return buffer;
}

void AttachWithPeakFile(benchmark::State& state) {
  for (auto _ : state) {
    auto buffer = OpenedBuffer();
    CWaveDisp pane;
    pane.AttachWave(buffer.get(), 1);
    benchmark::DoNotOptimize(pane.DisplayBuffer.data());
    pane.DetachWave();
  }
}

// Zoomed in to `frames` frames at moving places in the file.
void ZoomedView(benchmark::State& state) {
  auto buffer = OpenedBuffer();
  CWaveDisp pane;
  pane.AttachWave(buffer.get(), 1);
  const uint32_t width = static_cast<uint32_t>(state.range(0)) * 4u;
  uint32_t start = 0;
  for (auto _ : state) {
    pane.SetVisibleRange(start, start + width);
    benchmark::DoNotOptimize(pane.DisplayBuffer.data());
    start = (start + 123456788u) % (File().dataBytes - width) / 4 * 4;
  }
  pane.DetachWave();
}

void PeakBuild(benchmark::State& state) {
  auto buffer = OpenedBuffer();
  CWaveDisp pane;
  pane.AttachWave(buffer.get(), 1);
  for (auto _ : state) pane.BuildPeakFile(0, 0);
  pane.DetachWave();
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(AttachWithPeakFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZoomedView)->Arg(44100)->Arg(204 * 2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeakBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  File();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto attach = reporter.times.find("AttachWithPeakFile/real_time");
  if (attach != reporter.times.end()) std::printf("ratio views_attach_vs_one_second %.4f\n", attach->second / 1000.0);
  const auto build = reporter.times.find("PeakBuild/iterations:2/real_time");
  if (build != reporter.times.end() && File().seconds > 0)
    std::printf("ratio views_peak_build_vs_realtime %.5f\n", build->second / (File().seconds * 1000.0));
  benchmark::Shutdown();
  return 0;
}
