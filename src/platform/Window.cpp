#include "platform/Window.h"

#include <algorithm>

namespace platform {

bool MessageQueueWindow::Post(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_lock);
  m_messages.push_back({msg, wParam, lParam, false});
  return true;
}

LRESULT MessageQueueWindow::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_lock);
  m_messages.push_back({msg, wParam, lParam, true});
  return 0;
}

std::deque<MessageQueueWindow::Message> MessageQueueWindow::Take() {
  std::lock_guard lock(m_lock);
  std::deque<Message> out;
  out.swap(m_messages);
  return out;
}

size_t MessageQueueWindow::Count(uint32_t msg) const {
  std::lock_guard lock(m_lock);
  return static_cast<size_t>(
      std::count_if(m_messages.begin(), m_messages.end(), [msg](const Message& m) { return m.msg == msg; }));
}

}  // namespace platform
