// bench-libs: vx_dsp
// Signal math throughput: the FFTPACK-layout real FFT against FFTW's double r2c/c2r in the same
// run (forward + backward per iteration), printing "ratio fft_vs_fftw <ours / FFTW at 4096>".
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/RealFft.h"

namespace {

std::vector<double> Signal(int n) {
  std::mt19937 rng(n);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

void OurRealFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  dsp::RealFft fft(n);
  auto data = Signal(n);
  const double scale = 1.0 / n;
  for (auto _ : state) {
    fft.Forward(data.data());
    fft.Backward(data.data());
    for (double& v : data) v *= scale;
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void FftwRealFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double* in = fftw_alloc_real(n);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_plan forward = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  fftw_plan backward = fftw_plan_dft_c2r_1d(n, out, in, FFTW_MEASURE);
  const auto x = Signal(n);
  std::copy(x.begin(), x.end(), in);
  const double scale = 1.0 / n;
  for (auto _ : state) {
    fftw_execute(forward);
    fftw_execute(backward);
    for (int i = 0; i < n; ++i) in[i] *= scale;
    benchmark::DoNotOptimize(in);
  }
  state.SetItemsProcessed(state.iterations() * n);
  fftw_destroy_plan(forward);
  fftw_destroy_plan(backward);
  fftw_free(in);
  fftw_free(out);
}

// Keeps each run's time per iteration so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(OurRealFft)->RangeMultiplier(2)->Range(256, 65536);
BENCHMARK(FftwRealFft)->RangeMultiplier(2)->Range(256, 65536);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double at4096 = 0;
  for (int n = 256; n <= 65536; n *= 2) {
    const auto ours = reporter.times.find("OurRealFft/" + std::to_string(n));
    const auto fftw = reporter.times.find("FftwRealFft/" + std::to_string(n));
    if (ours == reporter.times.end() || fftw == reporter.times.end() || fftw->second <= 0) continue;
    const double ratio = ours->second / fftw->second;
    std::printf("ratio fft_vs_fftw_%d %.3f\n", n, ratio);
    if (n == 4096) at4096 = ratio;
  }
  if (at4096 > 0) {
    std::printf("ratio fft_vs_fftw %.3f\n", at4096);
    std::printf("ratio fftpack_vs_fftw %.3f\n", at4096);
  }
  benchmark::Shutdown();
  return 0;
}
