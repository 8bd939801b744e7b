#include "filters/framework/ReadAhead.h"

#include <algorithm>

#include "platform/Globals.h"
#include "wave/CutListInterface.h"
#include "wave/RunContext.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

int64_t ReadAheadOfBlock(CWaveBuffer* in, int32_t* destination, int64_t samples) {
  if (!in || !destination || in->m_bWmaMode) return -1;
  const bool cutList = in->m_bFastEdit && in->GetCutList() && in->GetCutList()->IsOpen();
  if (!cutList && !in->GetFileIO()) return -1;
  // The range the block was read from: the buffer's own run, or the main thread's.
  const CRunContext* context = in->GetRunContext();
  const ITransport* transport = TransportInstance();
  const bool live = context ? context->liveInput : (transport && transport->GetLiveMode() != 0);
  if (live) return -1;
  if (in->m_nLastBlock) return 0;
  const int64_t rangeEnd = context ? context->end : g_ProcessEnd;
  const int64_t next = context ? context->pos : g_ProcessPos;  // where the next block starts
  const int b = std::max(1, in->GetBytesPerSample());
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(samples, 0, std::max<int64_t>(0, (rangeEnd - next) / b)));
  if (count == 0) return 0;
  // The file stands at the next block's start (the block loop put back what it read beyond it);
  // what was read is measured by the position, since the reader pads a short read with silence.
  const int64_t at = in->Seek(0, 1);
  if (at < 0) return -1;
  const int64_t answered = in->ReadSamples(destination, count);
  const int64_t after = in->Seek(0, 1);
  if (after < at || in->Seek(at - after, 1) < 0) return -1;
  if (answered < 0) return -1;
  return (after - at) / b;
}
