// Timed recording: when the next start and stop fall in local time (also across daylight-saving
// changes), the waiting thread's messages over simulated days, dated files of a daily event,
// settings and status text, and a Cancel that returns at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "devices/TimerRecord.h"
#include "devices/Transport.h"
#include "platform/Profile.h"
#include "support/FakeSoundDevice.h"
#include "support/Fixtures.h"

namespace {

// Pins the process to Berlin time so that the epoch constants and the expected due times hold on
// any machine, and puts the old zone back afterwards. The thread tests replace the clock and
// usually the waiter with simulated time, then read the outcome from the messages a fake window
// collects.
class TimerRecordTest : public vxtest::VxTest {
 protected:
  void SetUp() override {
    VxTest::SetUp();
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "tzdata not installed";
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    if (tz) m_oldTz = tz;
    setenv("TZ", "Europe/Berlin", 1);
    // localtime_r need not look at TZ by itself, so tzset follows each change of the variable.
    tzset();
  }
  void TearDown() override {
    if (m_hadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    VxTest::TearDown();
  }
  // Kept apart from the saved text: a TZ that was not set must be removed again, since an empty
  // one means UTC and not the system's zone.
  bool m_hadTz = false;
  std::string m_oldTz;
};

// Epoch seconds of Berlin local times.
constexpr std::time_t k0610_1200 = 1718013600, k0610_2300 = 1718053200, k0611_0100 = 1718060400,
                      k0611_1000 = 1718092800, k0611_1200 = 1718100000, k0330_1200 = 1711796400,
                      k0331_1000 = 1711872000, k1026_1200 = 1729936800, k1027_1000 = 1730019600,
                      k0331_0330 = 1711848600;

TEST_F(TimerRecordTest, NextDueKeepsTheLocalTimeOfDay) {
  struct Case {
    const char* name;
    std::time_t now;
    int64_t seconds;
    std::time_t due;
  } cases[] = {
      {"later today", k0610_1200, 23 * 3600, k0610_2300},
      {"stop after an overnight start", k0610_2300, 1 * 3600, k0611_0100},
      {"earlier than now: tomorrow", k0610_1200, 10 * 3600, k0611_1000},
      {"equal to now: tomorrow", k0610_1200, 12 * 3600, k0611_1200},
      {"into the 23-hour day", k0330_1200, 10 * 3600, k0331_1000},
      {"into the 25-hour day", k1026_1200, 10 * 3600, k1027_1000},
      {"a skipped time of day comes an hour later", k0330_1200, 2 * 3600 + 1800, k0331_0330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NextDue(c.now, c.seconds), c.due);
  }
}

// With the lead at zero the thread waits four times: until 23:00 on 10 June, 01:00 and 23:00 on
// the 11th, and 01:00 on the 12th. That gives two starts and two stops before the fifth wait
// blocks.
TEST_F(TimerRecordTest, DailyEventPostsStartAndStopEachDayWithADatedFile) {
  vxtest::FakeWindow window;
  CTimerRecordThread thread;
  std::mutex lock;
  std::time_t now = k0610_1200;
  int waits = 0;
  thread.clock = [&] {
    std::lock_guard guard(lock);
    return now;
  };
  // Simulated time: each wait jumps the clock to its due time; the fifth wait (day three) blocks
  // until Cancel.
  thread.waiter = [&](std::time_t due, const std::atomic<bool>& cancelled) {
    {
      std::lock_guard guard(lock);
      if (++waits <= 4) {
        now = due;
        return true;
      }
    }
    while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // False tells the thread that the wait was cancelled and not that the time came, so no third
    // start is posted.
    return false;
  };
  thread.window = &window;
  thread.leadSeconds = 0;  // one start message a day (the early one is tested below)
  CVXEvent event;
  event.start = 23 * 3600;
  event.stop = 1 * 3600;
  event.file = (m_temp / "night.wav").string();
  event.repeat = 1;
  // This file takes the name of the second night, so that start must fall back to the suffix _2.
  vxtest::WriteBytes(m_temp / "night_2024-06-11.wav", "taken");
  ASSERT_TRUE(thread.Start(event));
  ASSERT_TRUE(vxtest::WaitUntil([&] { return window.Count(WM_STOP_TIMED_RECORDING) >= 2; }));
  thread.Cancel();  // returns (a cancel that waited for the next day would hang the test)
  EXPECT_FALSE(thread.IsRunning());
  std::vector<std::string> files;
  int starts = 0, stops = 0;
  for (const auto& m : window.Take()) {
    if (m.msg == WM_START_TIMED_RECORDING) {
      ++starts;
      EXPECT_EQ(m.wParam, 1u);
      // lParam carries a string on the heap that belongs to whoever takes the message, so the test
      // deletes it after copying.
      auto* name = reinterpret_cast<std::string*>(m.lParam);
      files.push_back(*name);
      delete name;
    }
    if (m.msg == WM_STOP_TIMED_RECORDING) {
      ++stops;
      EXPECT_EQ(m.wParam, 1u);
    }
  }
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(stops, 2);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], (m_temp / "night_2024-06-10.wav").string());
  EXPECT_EQ(files[1], (m_temp / "night_2024-06-11_2.wav").string()) << "a taken name is not overwritten";
}

// The start is posted first ahead of its time (to make the recording ready) and again at the time:
// the thread waits for start - lead, then the start, then the stop, and says which start is which.
TEST_F(TimerRecordTest, OneTimeEventIsMadeReadyAheadThenStartedAndStoppedOnce) {
  vxtest::FakeWindow window;
  CTimerRecordThread thread;
  std::atomic<std::time_t> now{k0610_1200};
  std::mutex lock;
  std::vector<std::pair<std::time_t, bool>> waits;  // due, StartPending() while waiting
  thread.clock = [&] { return now.load(); };
  thread.waiter = [&](std::time_t due, const std::atomic<bool>&) {
    std::lock_guard guard(lock);
    // Sampling inside the wait catches the state between two messages, since the thread cannot
    // move on until this returns.
    waits.emplace_back(due, thread.StartPending());
    now = due;
    return true;
  };
  thread.window = &window;
  CVXEvent event;
  event.start = 13 * 3600;
  event.stop = 14 * 3600;
  event.file = (m_temp / "once.wav").string();
  ASSERT_TRUE(thread.Start(event));
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !thread.IsRunning(); }));
  thread.Cancel();
  const std::time_t start = k0610_1200 + 3600;
  const std::vector<std::pair<std::time_t, bool>> expected = {
      {start - kTimerLeadSeconds, false}, {start, true}, {start + 3600, false}};
  EXPECT_EQ(waits, expected);
  EXPECT_FALSE(thread.StartPending());
  auto messages = window.Take();
  ASSERT_EQ(messages.size(), 3u);
  for (int i : {0, 1}) {
    ASSERT_EQ(messages[i].msg, WM_START_TIMED_RECORDING);
    auto* name = reinterpret_cast<std::string*>(messages[i].lParam);
    EXPECT_EQ(*name, event.file);
    delete name;
  }
  EXPECT_EQ(messages[2].msg, WM_STOP_TIMED_RECORDING);
}

// When postStart is set it takes the place of the start message: the file name goes to the
// callback, and the window gets the stop alone.
TEST_F(TimerRecordTest, TheShellsPosterCarriesTheStart) {
  vxtest::FakeWindow window;
  CTimerRecordThread thread;
  std::atomic<std::time_t> now{k0610_1200};
  thread.clock = [&] { return now.load(); };
  thread.waiter = [&](std::time_t due, const std::atomic<bool>&) {
    now = due;
    return true;
  };
  thread.window = &window;
  thread.leadSeconds = 0;
  std::vector<std::string> posted;
  std::mutex lock;
  thread.postStart = [&](const std::string& file) {
    std::lock_guard guard(lock);
    posted.push_back(file);
    return true;
  };
  CVXEvent event;
  event.start = 13 * 3600;
  event.stop = 14 * 3600;
  event.file = (m_temp / "shell.wav").string();
  ASSERT_TRUE(thread.Start(event));
  ASSERT_TRUE(vxtest::WaitUntil([&] { return !thread.IsRunning(); }));
  thread.Cancel();
  EXPECT_EQ(posted, std::vector<std::string>{event.file});
  EXPECT_EQ(window.Count(WM_START_TIMED_RECORDING), 0u);
  EXPECT_EQ(window.Count(WM_STOP_TIMED_RECORDING), 1u);
}

TEST_F(TimerRecordTest, CancelEndsARealWaitAtOnce) {
  CTimerRecordThread thread;
  vxtest::FakeWindow window;
  thread.window = &window;
  CVXEvent event;
  // A time of day equal to now counts as tomorrow. If the second changes before Start reads the
  // clock, the time is already past and still falls tomorrow, so the result does not depend on the
  // test's speed.
  event.start = SecondsAfterMidnight(std::time(nullptr));  // due in 24 hours
  event.file = (m_temp / "t.wav").string();
  ASSERT_TRUE(thread.Start(event));
  EXPECT_TRUE(thread.IsRunning());
  thread.Cancel();  // returns although the start is a day away
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(window.Take().size(), 0u);
}

TEST_F(TimerRecordTest, SettingsDefaultsAndStatusText) {
  CVXEvent e = LoadTimerEvent(k0610_1200);
  EXPECT_EQ(e.start, 12 * 3600);
  EXPECT_EQ(e.stop, 13 * 3600);
  EXPECT_EQ(e.file, DefaultTimerFile());
  EXPECT_EQ(std::filesystem::path(e.file).filename(), "TimerRec.wav");
  EXPECT_EQ(e.repeat, 0);
  // 90000 lies beyond the 86400 seconds of a day and -5 before its beginning, so both stored
  // values are ignored and the defaults return: start now at 82800, stop at (82800 + 3600) modulo
  // 86400 = 0.
  platform::WriteProfileInt("VEXOR64", "TimerStartTime", 90000);
  platform::WriteProfileInt("VEXOR64", "TimerStopTime", -5);
  e = LoadTimerEvent(k0610_2300);
  EXPECT_EQ(e.start, 23 * 3600);
  EXPECT_EQ(e.stop, 0) << "an hour after 23:00 wraps to midnight";
  e.start = 23 * 3600 + 30;
  e.stop = 3600 + 5;
  e.file = "/x/y.wav";
  e.repeat = 1;
  SaveTimerEvent(e);
  // Loaded at noon, the event would show 12:00 and 13:00 if the saved times were not used.
  const CVXEvent back = LoadTimerEvent(k0610_1200);
  EXPECT_EQ(back.start, e.start);
  EXPECT_EQ(back.stop, e.stop);
  EXPECT_EQ(back.file, e.file);
  EXPECT_EQ(back.repeat, 1);
  EXPECT_EQ(TimerStatusText(e, true, k0610_1200), "Timer is Active: Start at 11:00:30 PM, Stop at 01:00:05 AM");
  EXPECT_EQ(TimerStatusText(e, false, k0610_1200), "Record Timer Disabled");
}

}  // namespace
