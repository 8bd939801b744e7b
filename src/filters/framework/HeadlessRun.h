#pragma once
// Runs filters over a WAV file without any window: the source file is read block by block
// through the headless chain of the given filters (as the Multi-Filter runs them: silent history,
// links between the filters, Finish repeated while a filter asks for it) into a new WAV file of the
// chain's output format. Tests and benchmarks run filters through it, as can any headless caller.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "filters/framework/RunRange.h"

class CVxFilter;

// Samples read from the source per block. Large enough that a copy through an empty chain is bound
// by the file system rather than by the calls per block.
inline constexpr int32_t kHeadlessRunBlock = 16384;

struct HeadlessRunOptions {
  int64_t startByte = 0;  // range in the source's sample data; rounded down to whole frames
  int64_t endByte = -1;   // -1: the end of the sample data
  int32_t leftOnly = 0;
  int32_t rightOnly = 0;
  int32_t bypass = 0;
  // Samples read from the source per block (tests run filters at other block sizes).
  int32_t blockSamples = kHeadlessRunBlock;
  // Read and write through a range of the run's own instead of the process-wide run positions and
  // abort flag (a run off the main thread: the main thread's Cancel does not reach it).
  bool ownRange = false;
};

enum HeadlessRunResult {
  kRunDone = 0,
  kRunCannotOpenSource = 9,
  kRunCannotCreateDestination = 10,
  kRunStartRefused = 11,
  kRunProcessFailed = 8,
  kRunAborted = 12,
};

// The filters stay the caller's. Returns a HeadlessRunResult.
int RunFiltersOverWav(const std::vector<CVxFilter*>& filters, const std::filesystem::path& input,
                      const std::filesystem::path& output, const HeadlessRunOptions& options = {});
