#pragma once
// The positions and abort flag of one run, for code that runs off the main thread (the headless
// chain on a generator thread): it reads its source block by block through the wave buffer's own
// block loop, but over its own range instead of the process-wide g_ProcessStart / g_ProcessEnd /
// g_ProcessPos / g_Abort, which belong to the main thread's run.
#include "wave/RunContext.h"

class CWaveBuffer;

using CRunRange = CRunContext;

// CWaveBuffer::ReadNextBlock over `range`: keeps the history-length samples, reads the block and
// the look-ahead, advances range.pos and keeps the look-ahead for the next block. 0 when a block is
// ready, 1 at the end of the range or when nothing could be read, the range's abort value after an
// abort.
int ReadNextBlockInRange(CWaveBuffer* source, CRunRange& range, int32_t** readPtr, int32_t** endPtr);
