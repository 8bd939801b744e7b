/*
 * Holds the one installed clock pointer and falls back to a clock built on QTimer while it is
 * null. Existing timers stay with the clock that made them.
 */
#include "ui/UiClock.h"

#include <QTimer>

#include <algorithm>

namespace ui {
namespace {

class QtTimer final : public ITimerClock::Timer {
 public:
  QtTimer(bool singleShot, std::function<void()> fire) {
    m_timer.setSingleShot(singleShot);
    QObject::connect(&m_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
  }
  // Zero or less becomes 1 ms, because a QTimer at 0 fires on each pass of the event loop.
  void Start(int milliseconds) override { m_timer.start(std::max(1, milliseconds)); }
  void Stop() override { m_timer.stop(); }
  bool IsActive() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
};

class QtClock final : public ITimerClock {
 public:
  std::unique_ptr<Timer> MakeTimer(bool singleShot, std::function<void()> fire) override {
    return std::make_unique<QtTimer>(singleShot, std::move(fire));
  }
};

ITimerClock*& Installed() {
  static ITimerClock* clock = nullptr;
  return clock;
}

}  // namespace

// The clock is not owned here; it must outlive its installation.
ITimerClock* SetTimerClock(ITimerClock* clock) { return std::exchange(Installed(), clock); }

ITimerClock& TimerClock() {
  static QtClock qt;
  return Installed() ? *Installed() : qt;
}

}  // namespace ui
