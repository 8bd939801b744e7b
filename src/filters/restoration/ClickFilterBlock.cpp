#include "filters/restoration/ClickFilterBlock.h"

#include <algorithm>

#include "filters/restoration/GapInterpolation.h"
#include "wave/WaveBuffer.h"

ClickFilterBlock MakeClickFilterBlock(CWaveBuffer* in) {
  ClickFilterBlock b;
  if (!in) return b;
  b.channels = in->GetChannels() == 2 ? 2 : 1;
  b.sampleRate = in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  b.clipMax = in->m_nClipMax;
  b.read = in->GetReadPtr();
  b.end = in->GetEndPtr();
  if (!b.read || !b.end || b.end < b.read) {
    b.read = b.end = b.heldBegin = b.heldEnd = nullptr;
    return b;
  }
  // What the block loop keeps: the history length before the block and the look-ahead after it,
  // never beyond the sample area.
  const ptrdiff_t back = std::min<ptrdiff_t>(std::max(in->m_nHistoryLength, 0), b.read - in->m_pAreaBase);
  const ptrdiff_t ahead = std::min<ptrdiff_t>(std::max(in->m_nLookAhead, 0), in->m_pAreaEnd - b.end);
  b.heldBegin = b.read - std::max<ptrdiff_t>(back, 0);
  b.heldEnd = b.end + std::max<ptrdiff_t>(ahead, 0);
  return b;
}

void StereoOutputRing::Reset(int frames) {
  m_frames = frames > 0 ? frames : 1;
  m_put[0] = m_put[1] = 0;
  m_written = 0;
  m_slots.assign(static_cast<size_t>(m_frames) * 2, 0);
}

bool StereoOutputRing::Drain(ClickSampleSink& out) {
  const int64_t ready = std::min(m_put[0], m_put[1]);
  while (m_written < ready) {
    const size_t slot = static_cast<size_t>(m_written % m_frames) * 2;
    if (!out.WriteSample(m_slots[slot]) || !out.WriteSample(m_slots[slot + 1])) return false;
    ++m_written;
  }
  return true;
}

int RepairClickGap(int method, int32_t* dataStart, int32_t* dataEnd, int32_t* gapStart, int32_t* gapEnd,
                   bool interleaved, int sampleRate) {
  return InterpolateGap(method, gapStart, dataStart, dataEnd, gapStart, gapEnd, interleaved, sampleRate, 0, 100,
                        20.0, 20000.0);
}

int CClickBlockFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const ClickFilterBlock block = MakeClickFilterBlock(in);
  return StartRun(block.channels, block.sampleRate);
}

int CClickBlockFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  WaveBufferSink sink(out);
  return ProcessBlock(MakeClickFilterBlock(in), sink);
}

int CClickBlockFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  WaveBufferSink sink(out);
  return FinishRun(MakeClickFilterBlock(in), sink);
}
