#pragma once
// Blocks handed from a producer thread (the test-signal generator) to the thread that reads them
// through a wave buffer's block loop. One block at a time: the producer leaves a block only after
// the reader took all of the previous one, so the two keep step without a queue and the reader
// alone touches the buffer's sample area.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CLiveHandOver {
 public:
  // Producer: waits until the previous block was taken, then leaves a copy of `count` samples.
  // While waiting it asks `stop` every `poll`; false (nothing left) when `stop` answered true.
  bool Put(const int32_t* samples, size_t count, const std::function<bool()>& stop,
           std::chrono::milliseconds poll = std::chrono::milliseconds(2));
  // Reader: moves up to `capacity` samples of the waiting block into `into`; the count moved (0
  // when no block waits). The producer may go on once the block is taken whole.
  size_t Take(int32_t* into, size_t capacity);
  // Reader: waits at most `timeout` for a block (or a Wake).
  void WaitForBlock(std::chrono::milliseconds timeout);
  // Wakes both sides (the end of the stream was marked, or the run was stopped).
  void Wake();
  // Drops a block that nobody will read (a new run starts).
  void Reset();
  bool HasBlock() const;

 private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<int32_t> m_block;
  size_t m_taken = 0;  // samples of m_block already read
};
