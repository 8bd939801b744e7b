#pragma once
// The positions and abort flag of one run, for code that runs off the main thread (the headless
// chain on a generator thread): it reads its source block by block exactly as
// CWaveBuffer::ReadNextBlock does, but through its own range instead of the process-wide
// g_ProcessStart / g_ProcessEnd / g_ProcessPos / g_Abort, which belong to the main thread's run.
#include <atomic>
#include <cstdint>

class CWaveBuffer;

struct CRunRange {
  int64_t start = 0;  // byte positions in the source's sample data
  int64_t end = 0;
  int64_t pos = 0;
  std::atomic<int32_t> abort{0};
  // The source's blocks are filled by another thread (captured or generated data): wait until a
  // block is full instead of reading the source's file.
  bool liveInput = false;
};

// CWaveBuffer::ReadNextBlock over `range`: keeps the history-length samples, reads the block and
// the look-ahead, advances range.pos and seeks back by the look-ahead. 0 when a block is ready, 1 at
// the end of the range or when nothing could be read, the range's abort value after an abort.
int ReadNextBlockInRange(CWaveBuffer* source, CRunRange& range, int32_t** readPtr, int32_t** endPtr);
