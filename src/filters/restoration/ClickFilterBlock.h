#pragma once
// The view of one block that the click, crackle and clip repairs work on, and the sink their output
// goes to. Process reads the pointers of the input buffer into a ClickFilterBlock and writes through
// a sink over the output buffer's sample writer, so the repair code itself only sees arrays: the
// same code runs inside a chain, under the driver, and in tests over plain vectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/framework/VxFilter.h"
#include "filters/restoration/SpectralFilterFrames.h"

class CWaveBuffer;

struct ClickFilterBlock {
  int32_t* read = nullptr;       // first sample of the block
  int32_t* end = nullptr;        // one past the last sample of the block
  int32_t* heldBegin = nullptr;  // first history sample that is really held before `read`
  int32_t* heldEnd = nullptr;    // one past the last look-ahead sample held after `end`
  int channels = 1;              // 1 or 2, interleaved
  int sampleRate = 44100;
  int32_t clipMax = 8388607;  // the input buffer's clip maximum

  ptrdiff_t Samples() const { return end - read; }

  // Context pointers for a repair around `current` (a sample of one channel): at most `reachSlots`
  // int32 slots on each side of it, never past the data that is held. Both results address
  // samples of the same channel as `current`. (Reaching a fixed distance past the current sample,
  // rather than past the block end, keeps a repair's cost the same whatever the block size.)
  int32_t* ContextStart(int32_t* current, ptrdiff_t reachSlots) const {
    ptrdiff_t framesBack = std::min<ptrdiff_t>(reachSlots, current - heldBegin) / channels;
    return current - framesBack * channels;
  }
  int32_t* ContextEnd(int32_t* current, ptrdiff_t reachSlots) const {
    int32_t* limit = std::min(current + reachSlots, heldEnd);
    ptrdiff_t frames = (limit - current + channels - 1) / channels;
    return current + std::max<ptrdiff_t>(frames, 0) * channels;
  }
};

// Where a filter's output samples go: the same sink the frequency-domain filters write to.
using ClickSampleSink = vxspectral::SampleSink;
using vxspectral::WaveBufferSink;

// The stereo output of a repair that runs its two channels apart: each channel puts its output
// samples in order, and a frame is written once both channels have put theirs. One channel may run
// up to kFrames frames ahead of the other (a constant, so the ring position is cheap to find).
template <int kFrames>
class StereoOutputRing {
 public:
  // Empty and allocated (may throw std::bad_alloc).
  void Reset() {
    m_put[0] = m_put[1] = 0;
    m_written = 0;
    m_slots.assign(static_cast<size_t>(kFrames) * 2, 0);
  }
  void Release() { m_slots.clear(); }
  bool Allocated() const { return !m_slots.empty(); }
  void Put(int channel, int32_t value) {
    m_slots[static_cast<size_t>(m_put[channel] % kFrames) * 2 + static_cast<size_t>(channel)] = value;
    ++m_put[channel];
  }
  // Writes every frame that both channels have put. False when the sink refused a sample: that
  // frame is written again, whole, by the next Drain.
  bool Drain(ClickSampleSink& out) {
    const int64_t ready = std::min(m_put[0], m_put[1]);
    while (m_written < ready) {
      const size_t slot = static_cast<size_t>(m_written % kFrames) * 2;
      if (!out.WriteSample(m_slots[slot]) || !out.WriteSample(m_slots[slot + 1])) return false;
      ++m_written;
    }
    return true;
  }

 private:
  std::vector<int32_t> m_slots;  // interleaved frames
  int64_t m_put[2] = {};         // frames each channel has put
  int64_t m_written = 0;         // frames written out
};

// Runs step(channel, sample) over the block in order: every sample of mono input; the left then
// the right sample of each whole stereo frame, whose output goes through `ring` and is drained
// after the frame. False as soon as a step or the sink refuses.
template <class Ring, class Step>
bool StepThroughBlock(const ClickFilterBlock& block, int channels, Ring& ring, ClickSampleSink& out, Step&& step) {
  if (channels == 1) {
    for (int32_t* x = block.read; x < block.end; ++x)
      if (!step(0, x)) return false;
    return true;
  }
  for (int32_t* x = block.read; x + 1 < block.end; x += 2) {
    if (!step(0, x) || !step(1, x + 1)) return false;
    if (!ring.Drain(out)) return false;
  }
  return true;
}

// The block of `in` as the block loop prepared it, with the history and look-ahead it keeps (no
// samples, one channel at 44100 Hz without a buffer).
ClickFilterBlock MakeClickFilterBlock(CWaveBuffer* in);

// The click filters' repair of a gap of one channel (gap start .. gap end, exclusive) from the
// context data start .. data end, in place: the shared gap interpolation with the filters' fixed
// settings (strength 0, hop value 100, 20 Hz to 20 kHz). Returns 0 when nothing was repaired.
int RepairClickGap(int method, int32_t* dataStart, int32_t* dataEnd, int32_t* gapStart, int32_t* gapEnd,
                   bool interleaved, int sampleRate);

// The base of the filters that repair on ClickFilterBlock views: Start, Process and Finish read the
// input buffer into a block and write through a sink over the output buffer, and hand both to
// StartRun, ProcessBlock and FinishRun, which tests and composite filters call directly.
class CClickBlockFilter : public CVxFilter {
 public:
  int Start(CWaveBuffer* in, CWaveBuffer* out) override;
  int Process(CWaveBuffer* in, CWaveBuffer* out) override;
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

  // True when the run can start.
  virtual bool StartRun(const FilterRunSpec& spec) = 0;
  // 0 when the sink refused a sample.
  virtual int ProcessBlock(const ClickFilterBlock& block, ClickSampleSink& out) = 0;
  // Writes what the filter still holds and sets m_nFinishState.
  virtual int FinishRun(const ClickFilterBlock& block, ClickSampleSink& out) = 0;
};
