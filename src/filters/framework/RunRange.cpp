#include "filters/framework/RunRange.h"

#include "wave/WaveBuffer.h"

int ReadNextBlockInRange(CWaveBuffer* source, CRunRange& range, int32_t** readPtr, int32_t** endPtr) {
  if (!source) return 1;
  // One block loop serves both kinds of run: the source reads this range for the one call.
  CRunContext* previous = source->GetRunContext();
  source->SetRunContext(&range);
  const int result = source->ReadNextBlock(readPtr, endPtr);
  source->SetRunContext(previous);
  return result;
}
