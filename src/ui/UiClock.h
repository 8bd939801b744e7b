#pragma once
// Where the UI kit's timers take their time from: Qt's event loop, unless another clock is
// installed. A test installs a clock it moves on by hand, so lamps that go dark after a while and
// dialogs that poll on a timer are driven step by step, whatever the machine's load.
#include <functional>
#include <memory>

namespace ui {

class ITimerClock {
 public:
  virtual ~ITimerClock() = default;

  class Timer {
   public:
    virtual ~Timer() = default;
    // Starts the timer, or starts it again from now when it runs.
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
  };
  // A timer that calls `fire` after each interval, or once when `singleShot`.
  virtual std::unique_ptr<Timer> MakeTimer(bool singleShot, std::function<void()> fire) = 0;
};

// The clock the timers made from now on use; null restores Qt's. Returns the previous one.
ITimerClock* SetTimerClock(ITimerClock* clock);
ITimerClock& TimerClock();

// A timer of the clock installed when it was made.
class CUiTimer {
 public:
  CUiTimer(bool singleShot, std::function<void()> fire)
      : m_timer(TimerClock().MakeTimer(singleShot, std::move(fire))) {}
  void Start(int milliseconds) { m_timer->Start(milliseconds); }
  void Stop() { m_timer->Stop(); }
  bool IsActive() const { return m_timer->IsActive(); }

 private:
  std::unique_ptr<ITimerClock::Timer> m_timer;
};

}  // namespace ui
