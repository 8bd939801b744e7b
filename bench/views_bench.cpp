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

#include "LongWavFile.h"
#include "views/model/WaveDisp.h"
#include "wave/PeakFile.h"
#include "wave/WaveBuffer.h"

namespace {

namespace fs = std::filesystem;

// The file with its peak file.
vxbench::LongWavFile& File() {
  static vxbench::LongWavFile file("VX_BENCH_VIEWS_SECONDS", 7200.0, "vx_views_bench_");
  static const int built = CPeakFile().BuildPeakFile(file.path, 0, 0, 0, nullptr);
  (void)built;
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
    start = static_cast<uint32_t>((start + 123456788ll) % (File().dataBytes - width) / 4 * 4);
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

}  // namespace

BENCHMARK(AttachWithPeakFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZoomedView)->Arg(44100)->Arg(204 * 2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PeakBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vxbench::RatioReporter reporter;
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
