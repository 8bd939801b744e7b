#pragma once
// The VU meter's and the XY display's parts of the meter-feed hub. The transport calls them from
// the sound device's thread (under the hub's lock); each keeps what it is given under its own lock
// and posts one message through its window's handle (harmless once the window is gone), and the
// window takes everything out on the GUI thread.
#include <cstdint>
#include <mutex>
#include <vector>

#include "devices/MeterFeed.h"
#include "platform/Window.h"

namespace views {

// Posted to the VU-meter pane when levels wait in its inbox.
inline constexpr uint32_t WM_VU_LEVELS = platform::WM_USER + 38;
// Posted to the XY display when a block or a restart waits in its inbox.
inline constexpr uint32_t WM_XY_NEWDATA = platform::WM_USER + 36;

class CVuInbox final : public IMeterFeed {
 public:
  struct Update {
    int32_t left = 0, right = 0;
    int sampleRate = 44100;
    bool reset = false;  // maxima and held marks go to 0 first
  };
  explicit CVuInbox(platform::HWND window) : m_window(window) {}
  bool HasVuMeter() const override { return true; }
  void ShowLevels(int32_t peakLeft, int32_t peakRight, int sampleRate) override;
  void ResetMeters() override;
  // GUI thread: the updates in arrival order.
  std::vector<Update> Take();

 private:
  void Push(const Update& update);
  std::mutex m_lock;
  std::vector<Update> m_pending;
  platform::HWND m_window;
};

class CXYInbox final : public IMeterFeed {
 public:
  explicit CXYInbox(platform::HWND window) : m_window(window) {}
  bool XYDisplayRunning() const override { return true; }
  // The newest block replaces one not yet taken.
  void LoadXYDisplay(const MeterBlock& block) override;
  // The average starts again (the transport stopped).
  void ClearXYDisplay() override;
  // GUI thread: the newest block (false when none came since the last take) and whether a
  // restart was asked for.
  bool Take(MeterBlock& block, bool& restart);

 private:
  std::mutex m_lock;
  MeterBlock m_block;
  bool m_fresh = false;
  bool m_restart = false;
  platform::HWND m_window;
};

}  // namespace views
