#pragma once
// Timed recording without its window: the timer event, its settings, when it is next due in local
// time, and the one process-wide thread that waits for the wall-clock times and posts WM_USER+3
// (start: wParam 1, lParam a heap copy of the file name that the handler deletes) and WM_USER+4
// (stop: wParam 1) to the main window. The thread only waits and posts; the recording itself
// happens on the main thread. A sleeping computer is not woken: that takes a privilege a normal
// user does not have.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/Window.h"

inline constexpr int64_t kSecondsPerDay = 86400;
// The recording is made ready this long before its start: the recording dialog opens and the
// device runs (monitoring, nothing kept), so at the set time only the record gate has to open.
// Opening the dialog and the sound server's stream at the set time itself made the first sample
// late by a second or two.
inline constexpr int kTimerLeadSeconds = 5;

// The timer event: times are seconds after local midnight.
struct CVXEvent {
  int64_t start = 0;
  int64_t stop = 3600;
  std::string file;
  int repeat = 0;  // 1: every day
};

// "TimerRecord" defaults: start now, stop an hour later (past midnight it wraps), the file
// "TimerRec.wav" in the user's data folder; times outside 0..86399 give the defaults.
CVXEvent LoadTimerEvent(std::time_t now);
void SaveTimerEvent(const CVXEvent& event);
std::string DefaultTimerFile();
// Seconds after local midnight of a time.
int64_t SecondsAfterMidnight(std::time_t t);

// The next time, strictly after `now`, at which the local clock shows `secondsAfterMidnight`:
// today's when it is still ahead, else tomorrow's, counted in calendar days so that days of 23 or
// 25 hours (daylight saving changes) keep the local time. A time of day that the clock skips
// that day comes as mktime normalises it (an hour later).
std::time_t NextDue(std::time_t now, int64_t secondsAfterMidnight);

// The file of one day's recording of a repeating event: "<title>_YYYY-MM-DD.wav" beside the set
// file, with "_2", "_3" ... before the extension when that name is taken.
std::string DatedRecordingName(const std::string& setFile, std::time_t day);

// "Timer is Active: Start at %s, Stop at %s" with 12-hour times, or string 924 when no timer runs.
std::string TimerStatusText(const CVXEvent& event, bool active, std::time_t now);

// The waiting thread. One runs at a time; Start replaces a running one. Each start is posted twice:
// `leadSeconds` ahead while StartPending() is true (the handler makes the recording ready), then at
// the set time with StartPending() false (the handler starts it).
class CTimerRecordThread {
 public:
  using Clock = std::function<std::time_t()>;
  // Waits until the wall clock reaches `due`: true then, false when `cancelled` was raised.
  using Waiter = std::function<bool(std::time_t due, const std::atomic<bool>& cancelled)>;

  CTimerRecordThread();
  ~CTimerRecordThread();
  CTimerRecordThread(const CTimerRecordThread&) = delete;
  CTimerRecordThread& operator=(const CTimerRecordThread&) = delete;

  // False when the thread could not be started.
  bool Start(const CVXEvent& event);
  // Ends the wait at once and joins the thread.
  void Cancel();
  bool IsRunning() const;
  // Between the early start message and the one at the set time.
  bool StartPending() const;

  int leadSeconds = kTimerLeadSeconds;

  // What the program injects (tests replace them before Start).
  Clock clock;
  Waiter waiter;                    // default: a realtime timerfd, cancellable
  platform::HWND window = nullptr;  // null: the main window
  // How the start reaches the main window. The shell installs its own poster (the main frame's
  // PostStartRecording, which keeps the path for its WM_USER+3 handler); without one WM_USER+3
  // carries a heap copy of the path that the handler deletes.
  std::function<bool(const std::string& file)> postStart;

 private:
  void Run(CVXEvent event);
  bool WaitUntil(std::time_t due);
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The application's timer thread (survives the dialog).
CTimerRecordThread& TimerRecordThread();
