#pragma once
// The one block loop of the filter tests: a filter runs over samples exactly as the program runs
// it, through RunFiltersOverWav (the headless chain: Start, the input's preroll and silent history,
// Process per block with look-ahead, Finish repeated while the filter asks), from a 24-bit WAV
// file of the samples into another, whose samples come back. The filter's own Bypass and channel
// selection go into the run. A pass-through node follows the filter, so that the filter writes a
// link between filters as in a Multi-Filter chain: a link takes one block per Finish call, the
// harder case for a filter's drain.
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
  int finishCalls = 0;   // how often the chain called the filter's Finish
  int finishResult = 0;  // what its last Finish answered
  bool Ok() const { return result == kRunDone; }
};

namespace blockrun {

// Stands in the chain for the filter under test, passing every call on and counting its Finish.
class CFinishCounter : public CVxFilter {
 public:
  explicit CFinishCounter(CVxFilter& inner) : m_inner(inner) {
    m_nFilterType = inner.m_nFilterType;
    std::copy(std::begin(inner.m_nParam), std::end(inner.m_nParam), m_nParam);
  }
  int GetLookAhead() override { return m_inner.GetLookAhead(); }
  int GetLookBehind() override { return m_inner.GetLookBehind(); }
  void SetBypass(int32_t flag) override { m_inner.SetBypass(flag); }
  void SetChannelBypass(int32_t leftOnly, int32_t rightOnly) override { m_inner.SetChannelBypass(leftOnly, rightOnly); }
  void SetKeepResidue(int32_t flag) override { m_inner.SetKeepResidue(flag); }
  bool IsAnalysisOnly() override { return m_inner.IsAnalysisOnly(); }
  bool UseSilentHistory() override { return m_inner.UseSilentHistory(); }
  int Start(CWaveBuffer* in, CWaveBuffer* out) override { return m_inner.Start(in, out); }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override { return m_inner.Process(in, out); }
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override {
    ++calls;
    lastResult = m_inner.Finish(in, out);
    m_nFinishState = m_inner.m_nFinishState;
    return lastResult;
  }
  int calls = 0;
  int lastResult = 0;

 private:
  CVxFilter& m_inner;
};

// Copies its input and calls the test's function after every block the filter before it processed
// (not after its Finish).
class CBlockObserver : public CVxFilter {
 public:
  CBlockObserver(std::function<void()> afterBlock, const CFinishCounter& counter)
      : m_afterBlock(std::move(afterBlock)), m_counter(counter) {}
  int Start(CWaveBuffer*, CWaveBuffer*) override { return 1; }
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override { return Copy(in, out); }
  int Process(CWaveBuffer* in, CWaveBuffer* out) override {
    if (m_counter.calls == 0 && m_afterBlock) m_afterBlock();
    return Copy(in, out);
  }

 private:
  static int Copy(CWaveBuffer* in, CWaveBuffer* out) {
    return out->WriteSampleBlock(in->m_pReadPtr, in->m_pEndPtr - in->m_pReadPtr) == 1 ? 1 : 0;
  }
  std::function<void()> m_afterBlock;
  const CFinishCounter& m_counter;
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
  blockrun::CFinishCounter counter(filter);
  blockrun::CBlockObserver observer(afterBlock, counter);
  std::vector<CVxFilter*> filters{&counter};
  filters.push_back(&observer);
  FilterRun run;
  run.result = RunFiltersOverWav(filters, dir / "in.wav", dir / "out.wav", options);
  run.finishCalls = counter.calls;
  run.finishResult = counter.lastResult;
  run.output = ReadWavSamples(dir / "out.wav");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return run;
}

}  // namespace vxtest
