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
  // never beyond the sample area. Only a file's block loop reads ahead, and not past the range's
  // last block; past the end of an in-memory buffer (a link between stages, which its writer fills
  // up to its end) lies whatever an earlier block left, which a repair must never take for signal.
  const bool realLookAhead = in->GetFileIO() != nullptr && in->m_nLastBlock == 0;
  const ptrdiff_t back = std::min<ptrdiff_t>(std::max(in->m_nHistoryLength, 0), b.read - in->m_pAreaBase);
  const ptrdiff_t ahead =
      realLookAhead ? std::min<ptrdiff_t>(std::max(in->m_nLookAhead, 0), in->m_pAreaEnd - b.end) : 0;
  b.heldBegin = b.read - std::max<ptrdiff_t>(back, 0);
  b.heldEnd = b.end + std::max<ptrdiff_t>(ahead, 0);
  return b;
}

int RepairClickGap(int method, int32_t* dataStart, int32_t* dataEnd, int32_t* gapStart, int32_t* gapEnd,
                   bool interleaved, int sampleRate) {
  return InterpolateGap(method, gapStart, dataStart, dataEnd, gapStart, gapEnd, interleaved, sampleRate, 0, 100, 20.0,
                        20000.0);
}

int CClickBlockFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  // A block view's defaults stand in for a missing buffer.
  const ClickFilterBlock block = MakeClickFilterBlock(in);
  FilterRunSpec spec = RunSpecOf(in);
  spec.sampleRate = block.sampleRate;
  spec.channels = block.channels;
  return StartRun(spec) ? 1 : 0;
}

int CClickBlockFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  WaveBufferSink sink(out);
  return ProcessBlock(MakeClickFilterBlock(in), sink);
}

int CClickBlockFilter::Finish(CWaveBuffer* in, CWaveBuffer* out) {
  WaveBufferSink sink(out);
  return FinishRun(MakeClickFilterBlock(in), sink);
}
