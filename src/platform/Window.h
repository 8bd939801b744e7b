#pragma once
// A window as core code sees it: something that takes posted and sent messages. Qt windows
// implement it with a queued event carrying the three values, so device threads may post too.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/WinTypes.h"

namespace platform {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Data a posted message owns: moved into the message when it is posted and freed after it was
// delivered, or with the message when the window goes first. A window never reads a record
// through an address that another thread or a running filter posted.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

template <class T>
class OwnedPayload final : public MessagePayload {
 public:
  explicit OwnedPayload(T v) : value(std::move(v)) {}
  T value;
};

template <class T>
std::unique_ptr<MessagePayload> MakePayload(T value) {
  return std::make_unique<OwnedPayload<T>>(std::move(value));
}

// The payload of the message being delivered on this thread (null for a message without one).
const MessagePayload* CurrentPayload();
// The current payload when it holds a T, else null (a message posted without one, or another type).
template <class T>
const T* CurrentPayloadAs() {
  auto* owned = dynamic_cast<const OwnedPayload<T>*>(CurrentPayload());
  return owned ? &owned->value : nullptr;
}
// Makes `payload` the current payload for the scope of one delivery (window implementations).
class PayloadDelivery {
 public:
  explicit PayloadDelivery(const MessagePayload* payload);
  ~PayloadDelivery();
  PayloadDelivery(const PayloadDelivery&) = delete;
  PayloadDelivery& operator=(const PayloadDelivery&) = delete;

 private:
  const MessagePayload* m_previous;
};

class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  // Queues the message for the window's thread; false when the window is gone.
  virtual bool Post(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
  // Delivers the message and waits for the answer (on the window's thread).
  virtual LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
  // Queues the message with data it owns (lParam 0); the handler reads it with CurrentPayloadAs.
  // False, and the payload freed, when the window is gone or takes no payloads.
  virtual bool PostWithPayload(uint32_t msg, WPARAM wParam, std::unique_ptr<MessagePayload> payload) {
    (void)msg, (void)wParam, (void)payload;
    return false;
  }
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
    std::shared_ptr<const MessagePayload> payload = nullptr;
  };
  bool Post(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) override;
  bool PostWithPayload(uint32_t msg, WPARAM wParam, std::unique_ptr<MessagePayload> payload) override;
  LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) override;
  std::deque<Message> Take();
  size_t Count(uint32_t msg) const;

 private:
  mutable std::mutex m_lock;
  std::deque<Message> m_messages;
};

}  // namespace platform
