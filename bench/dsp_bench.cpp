// bench-libs: vx_dsp vx_restoration
// Signal math throughput: the FFTPACK-layout real FFT against FFTW's double r2c/c2r in the same
// run (forward + backward per iteration), printing "ratio fft_vs_fftw <ours / FFTW at 4096>", and
// gap repairs per second (items/s) for 1 ms and 10 ms gaps by prediction and resynthesis.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/restoration/GapInterpolation.h"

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

// One gap repair in a 44.1 kHz mono context of 4096 samples per side (the impulse filter's
// largest), music-like content; range(0) is the method, range(1) the gap in samples.
void GapRepair(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int gap = static_cast<int>(state.range(1));
  const int side = method == 7 || method == 11 ? 44100 : 4096;
  std::vector<int32_t> reference(2 * side + gap);
  for (size_t i = 0; i < reference.size(); ++i) {
    reference[i] = static_cast<int32_t>(2.0e6 * std::sin(0.0627 * i) + 8.0e5 * std::sin(0.1758 * i + 1));
  }
  std::vector<int32_t> data = reference;
  for (auto _ : state) {
    std::copy(reference.begin() + side, reference.begin() + side + gap, data.begin() + side);
    int32_t* d = data.data();
    benchmark::DoNotOptimize(InterpolateGap(method, d + side, d, d + data.size(), d + side, d + side + gap, false,
                                            44100, 0, 100, 20.0, 20000.0));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("repairs");
}

// Keeps each benchmark's best CPU time per iteration over the repetitions, so that the ratios
// printed after the table hold up on a busy machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain output, so that the ratio lines start their lines for scripts that grep them.
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      const double t = run.GetAdjustedCPUTime();
      auto it = times.find(name);
      if (it == times.end() || t < it->second) times[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(OurRealFft)->RangeMultiplier(2)->Range(256, 65536);
BENCHMARK(FftwRealFft)->RangeMultiplier(2)->Range(256, 65536);
// Methods 5 (prediction), 7 (resynthesis) and 11 (fine resynthesis); 44 and 441 samples are 1 and 10 ms.
BENCHMARK(GapRepair)->ArgsProduct({{5, 7, 11}, {44, 441}})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Three repetitions unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=3";
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!given) args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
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
