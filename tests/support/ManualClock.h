#pragma once
// A clock for the UI kit's timers that stands still until the test moves it on: Advance fires
// every timer that falls due on the way, in time order, as the event loop would. Installed for
// the object's lifetime; timers may outlive it (they then never fire).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/UiClock.h"

namespace vxtest {

class ManualClock final : public ui::ITimerClock {
 public:
  ManualClock() : m_previous(ui::SetTimerClock(this)) {}
  ~ManualClock() override { ui::SetTimerClock(m_previous); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  int64_t Now() const { return m_state->now; }

  void Advance(int milliseconds) {
    const int64_t until = m_state->now + milliseconds;
    for (;;) {
      std::shared_ptr<Entry> next;
      for (const std::weak_ptr<Entry>& weak : m_state->entries) {
        std::shared_ptr<Entry> e = weak.lock();
        if (!e || !e->active || e->due > until) continue;
        if (!next || e->due < next->due || (e->due == next->due && e->order < next->order)) next = e;
      }
      if (!next) break;
      m_state->now = next->due;
      if (next->singleShot)
        next->active = false;
      else
        next->due += next->interval;
      const std::function<void()> fire = next->fire;  // the timer may go while it fires
      fire();
    }
    m_state->now = until;
  }

  std::unique_ptr<Timer> MakeTimer(bool singleShot, std::function<void()> fire) override {
    auto entry = std::make_shared<Entry>();
    entry->singleShot = singleShot;
    entry->fire = std::move(fire);
    m_state->entries.push_back(entry);
    return std::make_unique<ManualTimer>(m_state, entry);
  }

 private:
  struct Entry {
    bool singleShot = false;
    bool active = false;
    int64_t due = 0;
    int64_t interval = 1;
    uint64_t order = 0;
    std::function<void()> fire;
  };
  struct State {
    int64_t now = 0;
    uint64_t starts = 0;
    std::vector<std::weak_ptr<Entry>> entries;
  };
  class ManualTimer final : public Timer {
   public:
    ManualTimer(std::shared_ptr<State> state, std::shared_ptr<Entry> entry)
        : m_state(std::move(state)), m_entry(std::move(entry)) {}
    void Start(int milliseconds) override {
      m_entry->interval = milliseconds < 1 ? 1 : milliseconds;
      m_entry->due = m_state->now + m_entry->interval;
      m_entry->order = ++m_state->starts;
      m_entry->active = true;
    }
    void Stop() override { m_entry->active = false; }
    bool IsActive() const override { return m_entry->active; }

   private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<Entry> m_entry;
  };

  std::shared_ptr<State> m_state = std::make_shared<State>();
  ui::ITimerClock* m_previous;
};

}  // namespace vxtest
