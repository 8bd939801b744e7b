#pragma once
// The one block loop of the filter tests: a filter runs over samples exactly as the program runs
// it, through RunFiltersOverWav (the headless chain: Start, the input's preroll and silent history,
// Process per block with look-ahead, Finish repeated while the filter asks), from a 24-bit WAV
// file of the samples into another, whose samples come back. The filter's own Bypass and channel
// selection go into the run.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "filters/framework/FrameworkTestUtil.h"
#include "filters/framework/HeadlessRun.h"
#include "filters/framework/VxFilter.h"
#include "support/TestWav.h"
#include "wave/WaveBuffer.h"

namespace vxtest {

struct FilterRun {
  int result = kRunDone;  // a HeadlessRunResult
  std::vector<int32_t> output;
  bool Ok() const { return result == kRunDone; }
};

namespace blockrun {

// Copies its input and calls the test's function after every block the filter before it wrote.
class CBlockObserver : public CVxFilter {
 public:
  explicit CBlockObserver(std::function<void()> afterBlock) : m_afterBlock(std::move(afterBlock)) {}
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override { return Copy(in, out); }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    m_afterBlock();
    return Copy(in, out);
  }

 private:
  static int Copy(CWaveBuffer* in, CWaveBuffer* out) {
    return out->WriteSampleBlock(in->m_pReadPtr, in->m_pEndPtr - in->m_pReadPtr) == 1 ? 1 : 0;
  }
  std::function<void()> m_afterBlock;
};

inline std::filesystem::path NextFolder() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("vx_blockrun_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace blockrun

// `input` holds interleaved 24-bit samples. `afterBlock` (when given) is called once per block the
// filter processed, after its Process.
inline FilterRun RunFilterBlocks(CVxFilter& filter, const std::vector<int32_t>& input, int channels, int sampleRate,
                                 int blockFrames, const std::function<void()>& afterBlock = {}) {
  const std::filesystem::path dir = blockrun::NextFolder();
  WavSpec spec;
  spec.channels = channels;
  spec.sampleRate = sampleRate;
  spec.bitsPerSample = 24;
  WriteWav(dir / "in.wav", spec, input);
  HeadlessRunOptions options;
  options.ownRange = true;
  options.blockSamples = blockFrames * channels;
  options.bypass = filter.m_bBypass;
  options.leftOnly = filter.m_bLeftOnly;
  options.rightOnly = filter.m_bRightOnly;
  blockrun::CBlockObserver observer(afterBlock);
  std::vector<CVxFilter*> filters{&filter};
  if (afterBlock) filters.push_back(&observer);
  FilterRun run;
  run.result = RunFiltersOverWav(filters, dir / "in.wav", dir / "out.wav", options);
  run.output = ReadWavSamples(dir / "out.wav");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return run;
}

}  // namespace vxtest
