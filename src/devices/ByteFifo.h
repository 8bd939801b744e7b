#pragma once
// A single-producer single-consumer byte ring without locks: one thread writes (a sound server's
// callback or a disk thread), one other thread reads. Neither side ever waits for the other or
// allocates after Reset, so a real-time callback may use either end.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

class CByteFifo {
 public:
  // Not thread-safe: only while neither end is in use.
  void Reset(size_t capacity) {
    m_Data.assign(capacity + 1, 0);
    m_nRead.store(0, std::memory_order_relaxed);
    m_nWrite.store(0, std::memory_order_relaxed);
  }
  void Clear() { m_nRead.store(m_nWrite.load(std::memory_order_acquire), std::memory_order_release); }
  size_t Capacity() const { return m_Data.empty() ? 0 : m_Data.size() - 1; }

  // Reader side.
  size_t Readable() const {
    const size_t w = m_nWrite.load(std::memory_order_acquire);
    const size_t r = m_nRead.load(std::memory_order_relaxed);
    return w >= r ? w - r : w + m_Data.size() - r;
  }
  // Copies up to `bytes` out (destination null: drops them); bytes taken.
  size_t Read(uint8_t* destination, size_t bytes) {
    const size_t n = std::min(bytes, Readable());
    size_t r = m_nRead.load(std::memory_order_relaxed);
    const size_t first = std::min(n, m_Data.size() - r);
    if (destination) {
      std::memcpy(destination, m_Data.data() + r, first);
      std::memcpy(destination + first, m_Data.data(), n - first);
    }
    r = (r + n) % std::max<size_t>(1, m_Data.size());
    m_nRead.store(r, std::memory_order_release);
    return n;
  }

  // Takes back up to the last `bytes` written, copied to `destination` in their order; bytes taken.
  // Only while neither end is in use.
  size_t Unwrite(uint8_t* destination, size_t bytes) {
    const size_t n = std::min(bytes, Readable());
    if (n == 0) return 0;
    const size_t size = m_Data.size();
    const size_t w = (m_nWrite.load(std::memory_order_relaxed) + size - n) % size;
    const size_t first = std::min(n, size - w);
    std::memcpy(destination, m_Data.data() + w, first);
    std::memcpy(destination + first, m_Data.data(), n - first);
    m_nWrite.store(w, std::memory_order_release);
    return n;
  }

  // Writer side.
  size_t Writable() const {
    if (m_Data.empty()) return 0;
    const size_t r = m_nRead.load(std::memory_order_acquire);
    const size_t w = m_nWrite.load(std::memory_order_relaxed);
    return (r + m_Data.size() - w - 1) % m_Data.size();
  }
  // Copies up to `bytes` in (source null: `fill` bytes); bytes taken.
  size_t Write(const uint8_t* source, size_t bytes, uint8_t fill = 0) {
    const size_t n = std::min(bytes, Writable());
    size_t w = m_nWrite.load(std::memory_order_relaxed);
    const size_t first = std::min(n, m_Data.size() - w);
    if (source) {
      std::memcpy(m_Data.data() + w, source, first);
      std::memcpy(m_Data.data(), source + first, n - first);
    } else {
      std::memset(m_Data.data() + w, fill, first);
      std::memset(m_Data.data(), fill, n - first);
    }
    w = (w + n) % std::max<size_t>(1, m_Data.size());
    m_nWrite.store(w, std::memory_order_release);
    return n;
  }

 private:
  std::vector<uint8_t> m_Data;
  std::atomic<size_t> m_nRead{0};
  std::atomic<size_t> m_nWrite{0};
};
