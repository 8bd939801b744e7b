#pragma once
// Runs one blocking web request (identification, version check, CDDB lookup) off the window's
// thread and hands its result back as a posted message whose payload owns the result, so a window
// never waits on the network. The window reads the result with
// platform::CurrentPayloadAs<Result>() while it handles the message.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "platform/Window.h"

namespace library {

template <class Result>
class WebRequestThread {
 public:
  WebRequestThread() = default;
  // Waits for a request still running: each is bounded by its timeouts.
  ~WebRequestThread() { Wait(); }
  WebRequestThread(const WebRequestThread&) = delete;
  WebRequestThread& operator=(const WebRequestThread&) = delete;

  // Starts `work` unless one is still running (false then). Its result is posted to `window` as
  // `message` with `wParam`.
  bool Start(platform::HWND window, uint32_t message, std::function<Result()> work, platform::WPARAM wParam = 0) {
    if (m_running.load()) return false;
    Wait();
    m_running = true;
    m_thread = std::thread([this, window, message, wParam, work = std::move(work)] {
      Result result = work();
      // Cleared first, so the window may start the next request while it handles this result.
      m_running = false;
      if (window) window->PostWithPayload(message, wParam, platform::MakePayload(std::move(result)));
    });
    return true;
  }
  bool Running() const { return m_running.load(); }
  void Wait() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace library
