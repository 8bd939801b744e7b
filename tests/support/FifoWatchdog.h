#pragma once
// Watches FIFOs that a test puts where the program might read: whoever opens one to read waits for
// a writer for good, so the watchdog plays the writer (opening and closing it: the reader goes on at
// once, at the end of the data) and counts that it had to. The program must never open them at all,
// so a test expects Readers() to stay 0, and fails instead of hanging when one is opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vxtest {

class FifoWatchdog {
 public:
  // Makes the FIFOs and starts watching them.
  explicit FifoWatchdog(std::vector<std::filesystem::path> fifos) : m_fifos(std::move(fifos)) {
    for (const std::filesystem::path& f : m_fifos) EXPECT_EQ(::mkfifo(f.c_str(), 0600), 0) << f;
    m_thread = std::thread([this] {
      while (!m_stop) {
        for (const std::filesystem::path& f : m_fifos) {
          // Succeeds only while a reader has the FIFO open or waits in its open.
          const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd < 0) continue;
          ++m_readers;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~FifoWatchdog() {
    m_stop = true;
    m_thread.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;
  // How often a FIFO was found open for reading.
  int Readers() const { return m_readers; }

 private:
  std::vector<std::filesystem::path> m_fifos;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_readers{0};
  std::thread m_thread;
};

}  // namespace vxtest
