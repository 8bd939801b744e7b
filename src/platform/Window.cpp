/*
 * Keeps posted and sent messages in one mutex-guarded queue until Take empties it, and tracks per
 * thread which payload is being delivered.
 */
#include "platform/Window.h"

#include <algorithm>

namespace platform {
namespace {
thread_local const MessagePayload* t_currentPayload = nullptr;
}  // namespace

const MessagePayload* CurrentPayload() { return t_currentPayload; }

// Remembering the outer payload lets deliveries nest: when an inner scope ends, the outer handler
// finds its own payload again.
PayloadDelivery::PayloadDelivery(const MessagePayload* payload) : m_previous(t_currentPayload) {
  t_currentPayload = payload;
}
PayloadDelivery::~PayloadDelivery() { t_currentPayload = m_previous; }

bool MessageQueueWindow::PostWithPayload(uint32_t msg, WPARAM wParam, std::unique_ptr<MessagePayload> payload) {
  std::lock_guard lock(m_lock);
  m_messages.push_back({msg, wParam, 0, false, std::shared_ptr<const MessagePayload>(std::move(payload))});
  return true;
}

bool MessageQueueWindow::Post(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_lock);
  m_messages.push_back({msg, wParam, lParam, false});
  return true;
}

// Runs no handler: the message is queued with its sent flag set and the answer is 0.
LRESULT MessageQueueWindow::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(m_lock);
  m_messages.push_back({msg, wParam, lParam, true});
  return 0;
}

std::deque<MessageQueueWindow::Message> MessageQueueWindow::Take() {
  std::lock_guard lock(m_lock);
  std::deque<Message> out;
  // Swapping under the lock means a message posted meanwhile lands in the next Take, neither lost
  // nor returned twice.
  out.swap(m_messages);
  return out;
}

size_t MessageQueueWindow::Count(uint32_t msg) const {
  std::lock_guard lock(m_lock);
  return static_cast<size_t>(
      std::count_if(m_messages.begin(), m_messages.end(), [msg](const Message& m) { return m.msg == msg; }));
}

}  // namespace platform
