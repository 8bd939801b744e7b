#pragma once
// Reading a filter's input ahead of the block it is given. A filter that must hear a stretch of its
// input before it can give its first output (a measurement over the run's first second) reads that
// stretch here instead of holding blocks back, so its first block goes out at once: what a Preview
// plays starts without waiting for the stretch to be pushed through.
#include <cstdint>

class CWaveBuffer;

// Reads up to `samples` samples of the run's range that follow the block `in` just read from its
// file (or cut list), without moving on: the next block reads them again. Returns the samples read,
// or -1 when the input cannot be read ahead: a link between filters, live input, a Windows Media
// stream, no file.
int64_t ReadAheadOfBlock(CWaveBuffer* in, int32_t* destination, int64_t samples);
