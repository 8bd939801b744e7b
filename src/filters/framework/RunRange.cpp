#include "filters/framework/RunRange.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Pump.h"
#include "wave/WaveBuffer.h"

namespace {
constexpr auto kLiveWaitStep = std::chrono::milliseconds(10);

// The history-length samples before the end pointer move in front of the data start.
void KeepHistory(CWaveBuffer* buffer) {
  int64_t h = std::max<int32_t>(buffer->m_nHistoryLength, 0);
  h = std::min<int64_t>(h, buffer->m_pDataStart - buffer->m_pAreaBase);
  int32_t* from = buffer->m_pEndPtr - h;
  if (from < buffer->m_pAreaBase) {
    h -= buffer->m_pAreaBase - from;
    from = buffer->m_pAreaBase;
  }
  if (h > 0 && from != buffer->m_pDataStart - h)
    std::memmove(buffer->m_pDataStart - h, from, static_cast<size_t>(h) * sizeof(int32_t));
  buffer->m_pEndPtr = buffer->m_pDataStart;
}
}  // namespace

int ReadNextBlockInRange(CWaveBuffer* source, CRunRange& range, int32_t** readPtr, int32_t** endPtr) {
  platform::PumpMessages();
  if (!source || !source->m_pDataStart) return 1;
  if (range.pos >= range.end) return 1;
  KeepHistory(source);
  const int64_t b = std::max(source->GetBytesPerSample(), 1);

  if (range.liveInput && range.abort.load() == 0) {
    while (source->m_pEndPtr < source->m_pDataEnd && range.abort.load() == 0) {
      source->m_bLiveWait = true;
      platform::PumpMessages();
      std::this_thread::sleep_for(kLiveWaitStep);
    }
    source->m_bLiveWait = false;
    if (source->m_pEndPtr >= source->m_pDataEnd) {
      source->m_pReadPtr = source->m_pDataStart;
      if (readPtr) *readPtr = source->m_pReadPtr;
      if (endPtr) *endPtr = source->m_pEndPtr;
      range.pos += static_cast<int64_t>(source->m_nBlockSize) * b;
      return range.abort.load();
    }
  }

  int64_t bytesRead = source->ReadBlock(source->m_nBlockSize + source->m_nLookAhead);
  if (bytesRead <= 0) return 1;
  source->m_pReadPtr = source->m_pDataStart;
  // Samples actually read bound the block when the file is shorter than the range says.
  const int64_t samplesRead = bytesRead / b;
  if (range.pos + source->m_nBlockSize * b >= range.end) {
    int64_t samples = std::min((range.end - range.pos) / b, samplesRead);
    source->m_pEndPtr = source->m_pDataStart + samples;
    range.pos = range.end;
    source->m_nLastBlock = 1;
  } else {
    range.pos += bytesRead - source->m_nLookAhead * b;
    source->m_pEndPtr = source->m_pDataStart + std::min<int64_t>(source->m_nBlockSize, samplesRead);
    source->m_nLastBlock = 0;
  }
  if (source->m_nLookAhead > 0) source->Seek(-source->m_nLookAhead * b, 1);
  if (readPtr) *readPtr = source->m_pReadPtr;
  if (endPtr) *endPtr = source->m_pEndPtr;
  return range.abort.load();
}
