// bench-libs: vx_filters vx_wave vx_dsp vx_settings vx_platform
// Speed of the filter chain's own machinery over one minute of 44.1 kHz 24-bit stereo read from a
// WAV file and written to another: an empty chain (a plain copy), and chains of one and four
// pass-through filters (each adding a link between filters), as multiples of real time
// ("x_realtime"). `sox in.wav out.wav` copies the same file in the same run, and the line
// "ratio chain_copy_vs_sox <our time / sox's time>" compares the empty chain with it (below 1: we are
// faster).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "filters/framework/HeadlessRun.h"
#include "filters/framework/VxFilter.h"
#include "platform/Process.h"
#include "wave/WaveBuffer.h"

#include "BenchSupport.h"

namespace {

using vxbench::Seconds;
using vxbench::SetRealTimeCounter;
using vxbench::WriteWav24;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 60;
constexpr int kRatioRounds = 7;

// Copies its input, sample by sample through the sample writer, as the simplest filter would.
class CPassFilter : public CVxFilter {
 public:
  CPassFilter() { SetIdentity(13, "Notch", "Notch"); }
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    for (const int32_t* p = in->m_pReadPtr; p < in->m_pEndPtr; ++p)
      if (!out->WriteSample(*p)) return 0;
    return 1;
  }
};

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vx_bench_framework_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

const std::filesystem::path& Input() {
  static const std::filesystem::path path = [] {
    const auto p = Folder() / "in.wav";
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> d(-4000000, 4000000);
    std::vector<int32_t> samples(static_cast<size_t>(kRate) * kSeconds * kChannels);
    for (auto& s : samples) s = d(rng);
    WriteWav24(p, samples, kRate, kChannels);
    return p;
  }();
  return path;
}

// A chain of `count` pass-through filters, ready to run file to file.
class PassChain {
 public:
  explicit PassChain(int count) {
    for (int i = 0; i < count; ++i) {
      m_owned.push_back(std::make_unique<CPassFilter>());
      m_filters.push_back(m_owned.back().get());
    }
    m_options.ownRange = true;
  }
  bool Run() { return RunFiltersOverWav(m_filters, Input(), Folder() / "out.wav", m_options) == kRunDone; }

 private:
  std::vector<std::unique_ptr<CPassFilter>> m_owned;
  std::vector<CVxFilter*> m_filters;
  HeadlessRunOptions m_options;
};

double RunChainOnce(int filterCount) {
  PassChain chain(filterCount);
  bool done = false;
  const double s = Seconds([&] { done = chain.Run(); });
  return done ? s : -1.0;
}

// The chain of `range(0)` pass-through filters, file to file.
void Chain(benchmark::State& state) {
  Input();  // made once, outside the timing
  for (auto _ : state) {
    state.PauseTiming();
    PassChain chain(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    if (!chain.Run()) {
      state.SkipWithError("the chain run failed");
      break;
    }
  }
  SetRealTimeCounter(state, kSeconds);
}

// `sox in.wav out.wav` over the same file.
void SoxCopy(benchmark::State& state) {
  Input();
  platform::RunOptions quiet;
  quiet.hideOutput = true;
  const std::string input = Input().string(), output = (Folder() / "sox.wav").string();
  if (platform::RunProcess({"sox", "--version"}, quiet).exitCode != 0) {
    state.SkipWithError("sox is not available");
    return;
  }
  double soxSeconds = 0;
  for (auto _ : state) soxSeconds += Seconds([&] { platform::RunProcess({"sox", input, output}, quiet); });
  SetRealTimeCounter(state, kSeconds);
  static bool printed = false;
  if (!printed && state.iterations() > 0) {
    printed = true;
    // The two copies take turns, and each side's fastest of several runs counts, so that a busy
    // machine slows both alike and a stray stall on one side does not decide the ratio.
    double ours = 1e9, sox = 1e9;
    for (int round = 0; round < kRatioRounds; ++round) {
      const double s = RunChainOnce(0);
      if (s > 0) ours = std::min(ours, s);
      sox = std::min(sox, Seconds([&] { platform::RunProcess({"sox", input, output}, quiet); }));
    }
    if (ours < 1e9) std::printf("ratio chain_copy_vs_sox %.3f\n", ours / sox);
  }
}

}  // namespace

BENCHMARK(Chain)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoxCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
