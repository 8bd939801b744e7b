#pragma once
// A window as core code sees it: something that takes posted and sent messages. Qt windows
// implement it with a queued event carrying the three values, so device threads may post too.
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/WinTypes.h"

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  // Queues the message for the window's thread; false when the window is gone.
  virtual bool Post(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
  // Delivers the message and waits for the answer (on the window's thread).
  virtual LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
  virtual bool IsWindow() const { return true; }
  // Starts (or restarts) timer `id` on the window's thread, WM_TIMER every `ms`; false when the
  // window keeps no timers.
  virtual bool SetTimer(unsigned /*id*/, unsigned /*ms*/) { return false; }
  virtual bool KillTimer(unsigned /*id*/) { return false; }
};

using HWND = WindowHandle*;

// The application's main window, set by the shell at start-up; null headless. Device and timer
// threads post their notifications to it.
inline HWND& MainWindow() {
  static HWND window = nullptr;
  return window;
}

// A headless window that keeps what it was posted or sent, in order. Tests read it; headless runs
// use it where a filter or driver posts to a window that does not exist.
class MessageQueueWindow : public WindowHandle {
 public:
  struct Message {
    uint32_t msg;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;
  };
  bool Post(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) override;
  LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) override;
  std::deque<Message> Take();
  size_t Count(uint32_t msg) const;

 private:
  mutable std::mutex m_lock;
  std::deque<Message> m_messages;
};

}  // namespace platform
