// bench-libs: vx_filters
// The processing driver's own cost: a pass-through filter run through ProcessFile over a
// 10-minute 44.1 kHz stereo 16-bit WAV (VX_DRIVER_BENCH_SECONDS changes the length) into a
// destination file, against `sox in.wav out.wav`, a plain copy that also reads and writes every
// sample. Prints "ratio driver_vs_sox_copy <our time / sox's>" (lower is better).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "filters/framework/FilterDialogLink.h"
#include "filters/framework/ProcessingDriver.h"
#include "filters/framework/VxFilter.h"
#include "LongWavFile.h"
#include "platform/Globals.h"
#include "platform/Process.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr int kRuns = 3;

double Best(const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) best = std::min(best, vxbench::Seconds(work));
  return best;
}

// Hands every block on unchanged.
class PassThrough : public CVxFilter {
 public:
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    return out->WriteSampleBlock(in->m_pReadPtr, in->m_pEndPtr - in->m_pReadPtr) ? 1 : 0;
  }
};

class Dialog : public CFilterDialogLink {
 public:
  CVxFilter* GetFilter() const override { return filter; }
  CVxFilter* filter = nullptr;
};

}  // namespace

int main() {
  vxbench::LongWavFile input("VX_DRIVER_BENCH_SECONDS", 600, "vxdriverbench");
  const std::string output = (std::filesystem::path(input.path).parent_path() / "out.wav").string();
  const std::string soxOutput = (std::filesystem::path(input.path).parent_path() / "sox.wav").string();
  PassThrough filter;
  Dialog dialog;
  dialog.filter = &filter;

  int result = 0;
  const double ours = Best([&] {
    std::filesystem::remove(output);
    CWaveBuffer source(4096, 4096);
    source.Open(input.path, true);
    g_ProcessStart = 0;
    g_ProcessEnd = 0;
    g_SelectiveFilter = 0;
    ProcessingDriver().m_nChannelMode = kModeStereoToStereo;
    result = ProcessingDriver().ProcessFile(&source, output, 0, 13, &dialog);
  });
  if (result != kDriverDone || std::filesystem::file_size(output) != std::filesystem::file_size(input.path)) {
    std::printf("driver run failed (result %d)\n", result);
    return 1;
  }
  const double sox = Best([&] {
    platform::RunOptions options;
    options.hideOutput = true;
    platform::RunProcess({"sox", input.path, soxOutput}, options);
  });
  std::printf("driver pass-through: %.3f s (%.0fx real time); sox copy: %.3f s (%.0fx real time)\n", ours,
              input.seconds / ours, sox, input.seconds / sox);
  std::printf("ratio driver_vs_sox_copy %.3f\n", ours / sox);
  return 0;
}
