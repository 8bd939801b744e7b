/*
 * Keeps two threads in step with one mutex, one condition variable and a read position. When
 * m_taken equals m_block.size() nothing waits, so an empty block counts as taken. Put sleeps until
 * Take reaches that point, then refills the block.
 */
#include "wave/LiveHandOver.h"

#include <algorithm>
#include <cstring>

bool CLiveHandOver::Put(const int32_t* samples, size_t count, const std::function<bool()>& stop,
                        std::chrono::milliseconds poll) {
  std::unique_lock lock(m_lock);
  // `stop` runs with m_lock held, so it must not call back into this object.
  while (m_taken < m_block.size()) {
    if (stop && stop()) return false;
    m_changed.wait_for(lock, poll);
  }
  if (stop && stop()) return false;
  m_block.assign(samples, samples + count);
  m_taken = 0;
  lock.unlock();
  m_changed.notify_all();
  return true;
}

size_t CLiveHandOver::Take(int32_t* into, size_t capacity) {
  std::unique_lock lock(m_lock);
  const size_t n = std::min(capacity, m_block.size() - m_taken);
  if (n == 0) return 0;
  std::memcpy(into, m_block.data() + m_taken, n * sizeof(int32_t));
  m_taken += n;
  const bool whole = m_taken == m_block.size();
  lock.unlock();
  if (whole) m_changed.notify_all();
  return n;
}

void CLiveHandOver::WaitForBlock(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  if (m_taken < m_block.size()) return;
  m_changed.wait_for(lock, timeout);
}

// Taking the lock first keeps a thread from missing the wake between its check and its wait.
void CLiveHandOver::Wake() {
  { std::lock_guard lock(m_lock); }
  m_changed.notify_all();
}

void CLiveHandOver::Reset() {
  {
    std::lock_guard lock(m_lock);
    m_block.clear();
    m_taken = 0;
  }
  m_changed.notify_all();
}

bool CLiveHandOver::HasBlock() const {
  std::lock_guard lock(m_lock);
  return m_taken < m_block.size();
}
