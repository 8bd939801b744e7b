// bench-libs: vx_views_model
// The analysis displays of a wave pane over a 10-minute view of 44.1 kHz stereo 16-bit noise
// (VX_BENCH_ANALYSIS_SECONDS): the spectrogram with frame lengths 512, 2048 and 8192 and the
// amplitude histogram with 4096 bins, each 10000 columns into a 1000 x 400 plot ("columns_per_s").
// sox's spectrogram of the same file (channels mixed, raw image, 10000 columns of a 512- and a
// 2048-point transform; its largest) is the reference: "ratio views_spectrogram_<N>_vs_sox <our
// time / sox's time>". sox decodes every sample and writes a PNG; the pane reads only the frames its
// columns analyse.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "LongWavFile.h"
#include "platform/Process.h"
#include "settings/VxGlobals.h"
#include "views/model/WaveDisp.h"
#include "wave/WaveBuffer.h"

namespace {

vxbench::LongWavFile& File() {
  static vxbench::LongWavFile file("VX_BENCH_ANALYSIS_SECONDS", 600.0, "vx_analysis_bench_");
  return file;
}

// A pane showing the whole file in an analysis display.
struct AnalysisPane {
  explicit AnalysisPane(bool histogram) : buffer(4096, 4096) {
    GetGlobals().DontUsePeakFile = 1;
    buffer.Open(File().path, true);
    buffer.Close();
    pane.AttachWave(&buffer, 0);
    pane.SetAnalysisMode(true, histogram);
  }
  ~AnalysisPane() { pane.DetachWave(); }
  CWaveBuffer buffer;
  CWaveDisp pane;
};

void SetColumnCounter(benchmark::State& state, const CWaveDisp& pane) {
  state.counters["columns_per_s"] =
      benchmark::Counter(static_cast<double>(pane.Columns) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void Spectrogram(benchmark::State& state) {
  AnalysisPane analysis(false);
  CWaveDisp& pane = analysis.pane;
  pane.SetSpectrogramParams(1, 1, 1, 1, 10, 0, 2, static_cast<int>(state.range(0)));
  for (auto _ : state) pane.ComputeSpectrogram(0, 0, 1000, 400);
  SetColumnCounter(state, pane);
}

void Histogram(benchmark::State& state) {
  GetGlobals().Size = static_cast<int>(state.range(0));
  AnalysisPane analysis(true);
  CWaveDisp& pane = analysis.pane;
  pane.BuildPalette(2);
  for (auto _ : state) pane.ComputeHistogram(0, 0, 1000, 400);
  SetColumnCounter(state, pane);
}

// sox's spectrogram with `rows` rows per channel: a transform of 2 x (rows - 1) points.
void SoxSpectrogram(benchmark::State& state) {
  const std::string png = (std::filesystem::path(File().path).parent_path() / "sox.png").string();
  const std::string rows = std::to_string(state.range(0));
  for (auto _ : state)
    platform::RunProcess({"sox", File().path, "-n", "remix", "-", "spectrogram", "-x", "10000", "-y", rows, "-r",
                          "-o", png});
}

}  // namespace

BENCHMARK(Spectrogram)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Histogram)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoxSpectrogram)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vxbench::RatioReporter reporter;
  File();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {{"512", "257"}, {"2048", "1025"}};
  for (const auto& [n, rows] : pairs) {
    const auto ours = reporter.times.find(std::string("Spectrogram/") + n + "/real_time");
    const auto sox = reporter.times.find(std::string("SoxSpectrogram/") + rows + "/iterations:2/real_time");
    if (ours != reporter.times.end() && sox != reporter.times.end() && sox->second > 0)
      std::printf("ratio views_spectrogram_%s_vs_sox %.4f\n", n, ours->second / sox->second);
  }
  benchmark::Shutdown();
  return 0;
}
