/*
 * Forwards progress, text and wait-cursor calls to the installed service, or to the process-wide
 * StatusRecorder when there is none. The free functions go through Service(), which picks the
 * target anew on every call. The recorder's overrides turn their arguments into a StatusEvent and
 * pass it to Add, the one place that stores events. The service pointer is atomic and the event
 * list has its own mutex, so the two need no common lock.
 */
#include "platform/Status.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<IStatusService*> g_service{nullptr};

IStatusService& Service() {
  IStatusService* s = g_service.load();
  return s ? *s : StatusRecorder::Instance();
}
}  // namespace

// Returns null when the recorder was in use; passing the result back later restores the earlier
// state either way.
IStatusService* SetStatusService(IStatusService* service) { return g_service.exchange(service); }

void BeginStatusProgress(int64_t lower, int64_t upper) { Service().BeginStatusProgress(lower, upper); }
void UpdateStatusProgress(int64_t position) { Service().UpdateStatusProgress(position); }
void ShowStatusText(const std::string& text) { Service().ShowStatusText(text); }
void EndBusy() { Service().EndBusy(); }
void SetProgressPos(int position) { Service().SetProgressPos(position); }
void BeginWaitCursor() { Service().BeginWaitCursor(); }
void EndWaitCursor() { Service().EndWaitCursor(); }

StatusRecorder& StatusRecorder::Instance() {
  static StatusRecorder recorder;
  return recorder;
}

// Returns a copy, so the caller can walk it while other threads keep adding.
std::vector<StatusEvent> StatusRecorder::Events() const {
  std::lock_guard lock(m_lock);
  return m_events;
}

std::vector<StatusEvent> StatusRecorder::Events(StatusCall call) const {
  std::lock_guard lock(m_lock);
  std::vector<StatusEvent> out;
  for (const auto& e : m_events)
    if (e.call == call) out.push_back(e);
  return out;
}

void StatusRecorder::Clear() {
  std::lock_guard lock(m_lock);
  m_events.clear();
}

void StatusRecorder::Add(StatusEvent event) {
  std::lock_guard lock(m_lock);
  // A long run reports many positions; a bound keeps a forgotten recorder from growing without end.
  constexpr size_t kMaxEvents = 100000;
  // At 100000 events the oldest 50000 go in one erase, so the cost of shifting the rest is not
  // paid on every call.
  if (m_events.size() >= kMaxEvents) m_events.erase(m_events.begin(), m_events.begin() + kMaxEvents / 2);
  m_events.push_back(std::move(event));
}

void StatusRecorder::BeginStatusProgress(int64_t lower, int64_t upper) {
  Add({StatusCall::BeginProgress, lower, upper, {}});
}
void StatusRecorder::UpdateStatusProgress(int64_t position) { Add({StatusCall::UpdateProgress, position, 0, {}}); }
void StatusRecorder::ShowStatusText(const std::string& text) { Add({StatusCall::Text, 0, 0, text}); }
void StatusRecorder::EndBusy() { Add({StatusCall::EndBusy, 0, 0, {}}); }
void StatusRecorder::SetProgressPos(int position) { Add({StatusCall::ProgressPos, position, 0, {}}); }
void StatusRecorder::BeginWaitCursor() { Add({StatusCall::BeginWait, 0, 0, {}}); }
void StatusRecorder::EndWaitCursor() { Add({StatusCall::EndWait, 0, 0, {}}); }

}  // namespace platform
