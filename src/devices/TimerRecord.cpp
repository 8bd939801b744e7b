#include "devices/TimerRecord.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "devices/Transport.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "wave/GlobalHelpers.h"

namespace fs = std::filesystem;

namespace {

const char* kSection = settings::kMainSection;

bool ValidTime(int64_t t) { return t >= 0 && t < kSecondsPerDay; }

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

// The local time `seconds` after the midnight that begins the day of `day`, `days` days on.
std::time_t LocalTimeOfDay(const std::tm& day, int days, int64_t seconds) {
  std::tm t = day;
  t.tm_mday += days;
  // Clock fields, not seconds since midnight: mktime would count those through a daylight-saving
  // change and land an hour off.
  t.tm_hour = static_cast<int>(seconds / 3600);
  t.tm_min = static_cast<int>(seconds / 60 % 60);
  t.tm_sec = static_cast<int>(seconds % 60);
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

std::string DefaultTimerFile() { return (platform::UserDataFolder() / "TimerRec.wav").string(); }

int64_t SecondsAfterMidnight(std::time_t t) {
  const std::tm local = LocalTime(t);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

CVXEvent LoadTimerEvent(std::time_t now) {
  CVXEvent e;
  const int64_t nowSeconds = SecondsAfterMidnight(now);
  e.start = platform::GetProfileInt(kSection, "TimerStartTime", static_cast<int>(nowSeconds));
  if (!ValidTime(e.start)) e.start = nowSeconds;
  e.stop = platform::GetProfileInt(kSection, "TimerStopTime", static_cast<int>((e.start + 3600) % kSecondsPerDay));
  if (!ValidTime(e.stop)) e.stop = (e.start + 3600) % kSecondsPerDay;
  e.file = platform::GetProfileString(kSection, "TimerFile", DefaultTimerFile());
  if (e.file.empty()) e.file = DefaultTimerFile();
  e.repeat = platform::GetProfileInt(kSection, "TimerRepeat", 0) != 0 ? 1 : 0;
  return e;
}

void SaveTimerEvent(const CVXEvent& e) {
  platform::ProfileBatch batch;
  platform::WriteProfileInt(kSection, "TimerStartTime", static_cast<int>(e.start));
  platform::WriteProfileInt(kSection, "TimerStopTime", static_cast<int>(e.stop));
  platform::WriteProfileString(kSection, "TimerFile", e.file);
  platform::WriteProfileInt(kSection, "TimerRepeat", e.repeat);
}

std::time_t NextDue(std::time_t now, int64_t secondsAfterMidnight) {
  const std::tm today = LocalTime(now);
  const std::time_t due = LocalTimeOfDay(today, 0, secondsAfterMidnight);
  if (due > now) return due;
  return LocalTimeOfDay(today, 1, secondsAfterMidnight);
}

std::string DatedRecordingName(const std::string& setFile, std::time_t day) {
  const std::tm local = LocalTime(day);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const fs::path folder = fs::path(setFile).parent_path();
  const std::string stem = GetFileTitlePart(setFile) + "_" + date;
  fs::path candidate = folder / (stem + ".wav");
  std::error_code ec;
  for (int n = 2; fs::exists(candidate, ec) && n < 10000; ++n)
    candidate = folder / (stem + "_" + std::to_string(n) + ".wav");
  return candidate.string();
}

std::string TimerStatusText(const CVXEvent& event, bool active, std::time_t now) {
  if (!active) return platform::LoadString(IDS_TIMER_DISABLED);
  const std::tm today = LocalTime(now);
  auto text = [&today](int64_t seconds) {
    const std::tm t = LocalTime(LocalTimeOfDay(today, 0, seconds));
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%I:%M:%S %p", &t);
    return std::string(buffer);
  };
  return "Timer is Active: Start at " + text(event.start) + ", Stop at " + text(event.stop);
}

// ---------------------------------------------------------------- the thread

struct CTimerRecordThread::Impl {
  std::thread thread;
  int cancelFd = -1;
  std::atomic<bool> running{false};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> startPending{false};
  // The early start was posted and the one at the set time not yet.
  std::atomic<bool> readyPosted{false};
  std::mutex lock;
};

CTimerRecordThread::CTimerRecordThread() : clock([] { return std::time(nullptr); }), m_impl(std::make_unique<Impl>()) {
  m_impl->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CTimerRecordThread::~CTimerRecordThread() {
  Cancel();
  if (m_impl->cancelFd >= 0) close(m_impl->cancelFd);
}

bool CTimerRecordThread::IsRunning() const { return m_impl->running; }

bool CTimerRecordThread::StartPending() const { return m_impl->startPending; }

bool CTimerRecordThread::Start(const CVXEvent& event) {
  Cancel();
  std::lock_guard lock(m_impl->lock);
  if (m_impl->cancelFd < 0) return false;
  uint64_t drain = 0;
  while (read(m_impl->cancelFd, &drain, sizeof drain) > 0) {
  }
  m_impl->cancelled = false;
  m_impl->running = true;
  try {
    m_impl->thread = std::thread([this, event] { Run(event); });
  } catch (const std::system_error&) {
    m_impl->running = false;
    return false;
  }
  return true;
}

void CTimerRecordThread::Cancel() {
  std::lock_guard lock(m_impl->lock);
  if (!m_impl->thread.joinable()) return;
  m_impl->cancelled = true;
  const uint64_t one = 1;
  if (m_impl->cancelFd >= 0) (void)!write(m_impl->cancelFd, &one, sizeof one);
  m_impl->thread.join();
  m_impl->running = false;
  // Cancelled after the recording was made ready: the dialog the early start opened gets the stop
  // the set time would have sent. It keeps nothing of a recording that never began; a recording the
  // user started by hand meanwhile is kept and opened as any timed recording is at its stop.
  m_impl->startPending = false;
  if (m_impl->readyPosted.exchange(false)) {
    if (platform::HWND w = window ? window : platform::MainWindow()) w->Post(WM_STOP_TIMED_RECORDING, 1, 0);
  }
}

bool CTimerRecordThread::WaitUntil(std::time_t due) {
  if (m_impl->cancelled) return false;
  if (waiter) return waiter(due, m_impl->cancelled);
  // An absolute wall-clock timer that also wakes when the clock is set, so a changed clock or
  // time zone is met by computing the time again rather than by sleeping a stale span.
  const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  if (timer < 0) return false;
  itimerspec spec{};
  spec.it_value.tv_sec = due;
  const bool armed = timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
  bool fired = false;
  while (armed && !m_impl->cancelled) {
    pollfd fds[2] = {{timer, POLLIN, 0}, {m_impl->cancelFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) break;
    if (fds[0].revents & POLLIN) {
      uint64_t expirations = 0;
      if (read(timer, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
        // The clock was set: arm again for the same wall-clock time.
        timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
        continue;
      }
      fired = true;
      break;
    }
  }
  close(timer);
  return fired && !m_impl->cancelled;
}

void CTimerRecordThread::Run(CVXEvent event) {
  auto target = [this] { return window ? window : platform::MainWindow(); };
  auto post = [&](const std::string& file) {
    if (postStart) {
      postStart(file);
      return;
    }
    auto* name = new std::string(file);
    platform::HWND w = target();
    if (!w || !w->Post(WM_START_TIMED_RECORDING, 1, reinterpret_cast<platform::LPARAM>(name))) delete name;
  };
  do {
    const std::time_t start = NextDue(clock(), event.start);
    // A repeating event records each day into a file of its own, so no day overwrites another.
    const std::string file = event.repeat ? DatedRecordingName(event.file, start) : event.file;
    if (leadSeconds > 0) {
      // Ahead of the set time (at once when it is nearer than that): the recording is made ready.
      if (!WaitUntil(start - leadSeconds)) break;
      m_impl->startPending = true;
      post(file);
      m_impl->readyPosted = true;
    }
    const bool reached = WaitUntil(start);
    m_impl->startPending = false;
    if (!reached) break;
    post(file);
    m_impl->readyPosted = false;
    // Computed after the start fired: a stop time of day already past moves to the next day.
    const std::time_t stop = NextDue(clock(), event.stop);
    if (!WaitUntil(stop)) break;
    if (platform::HWND stopWindow = target()) stopWindow->Post(WM_STOP_TIMED_RECORDING, 1, 0);
  } while (event.repeat && !m_impl->cancelled);
  m_impl->running = false;
}

CTimerRecordThread& TimerRecordThread() {
  static CTimerRecordThread thread;
  return thread;
}
