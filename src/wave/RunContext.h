#pragma once
// The positions and abort flag of one run through a wave buffer's block loop. A run on the main
// thread uses the process-wide g_ProcessStart / g_ProcessEnd / g_ProcessPos and g_Abort; a run on
// another thread (the headless chain of the generator) gives its buffers a context of its own, so
// that the two runs never move each other's range nor see each other's Cancel.
#include <atomic>
#include <cstdint>

class CLiveHandOver;

struct CRunContext {
  int64_t start = 0;  // byte positions in the source's sample data
  int64_t end = 0;
  int64_t pos = 0;
  std::atomic<int32_t> abort{0};
  // The source's blocks are filled by another thread (captured or generated data): wait until a
  // block is full instead of reading the source's file.
  bool liveInput = false;
  // With live input: where the producer hands its blocks over (null: it fills the buffer's block
  // itself), and the mark it sets after its last hand-over. The reader then takes the last,
  // possibly partial, block and reports the end of the range; the abort flag stays for Cancel.
  CLiveHandOver* handOver = nullptr;
  std::atomic<bool> endOfStream{false};
};
