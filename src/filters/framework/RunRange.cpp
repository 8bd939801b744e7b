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

  int64_t bytesRead = source->ReadBlock(source->m_nBlockSize + std::max(0, source->m_nLookAhead));
  if (bytesRead <= 0) return 1;
  source->m_pReadPtr = source->m_pDataStart;
  const int64_t samplesRead = bytesRead / b;
  const int64_t blockBytes = static_cast<int64_t>(source->m_nBlockSize) * b;
  if (range.pos + blockBytes >= range.end || samplesRead < source->m_nBlockSize) {
    // Last block of the range (or of a file shorter than its range): only what was read counts.
    int64_t samples = std::min((range.end - range.pos) / b, samplesRead);
    source->m_pEndPtr = source->m_pDataStart + std::max<int64_t>(0, samples);
    range.pos = range.end;
    source->m_nLastBlock = 1;
  } else {
    // Blocks start exactly a block apart, also when the file ended inside the look-ahead: only
    // the look-ahead actually read is read again.
    range.pos += blockBytes;
    source->m_pEndPtr = source->m_pDataStart + source->m_nBlockSize;
    source->m_nLastBlock = 0;
    const int64_t lookAheadRead = samplesRead - source->m_nBlockSize;
    if (lookAheadRead > 0) source->Seek(-lookAheadRead * b, 1);
  }
  if (readPtr) *readPtr = source->m_pReadPtr;
  if (endPtr) *endPtr = source->m_pEndPtr;
  return range.abort.load();
}
