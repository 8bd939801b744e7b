#pragma once
// The one meter feed the shell installs for the transport (MeterFeedInstance()): it hands each of
// the transport's calls to the window registered for it, the VU meter pane, the spectrum analyser
// or the XY display. The transport calls from a sound device's thread while windows come and go on
// the main thread, so every call into a window runs under the hub's lock: once a window's Set...
// (nullptr) has returned, no device thread is inside that window any more, and it may be deleted.
// A window's part never touches a widget from these calls: it copies under its own lock or into
// atomics and posts to its window.
#include <mutex>

#include "devices/MeterFeed.h"

class CMeterFeedHub final : public IMeterFeed {
 public:
  // Each registers (or with nullptr removes) the part that answers that window's calls.
  void SetVuMeter(IMeterFeed* part);
  void SetAnalyser(IMeterFeed* part);
  void SetXYDisplay(IMeterFeed* part);

  bool HasVuMeter() const override;
  void ShowLevels(int32_t peakLeft, int32_t peakRight, int sampleRate) override;
  void ResetMeters() override;
  platform::HWND VisibleAnalyser() const override;
  void LoadAnalyser(const MeterBlock& block) override;
  bool XYDisplayRunning() const override;
  void LoadXYDisplay(const MeterBlock& block) override;
  void ClearXYDisplay() override;

 private:
  mutable std::mutex m_lock;
  IMeterFeed* m_vu = nullptr;
  IMeterFeed* m_analyser = nullptr;
  IMeterFeed* m_xy = nullptr;
};

// The program's hub; InstallMeterFeedHub makes it the transport's feed.
CMeterFeedHub& MeterFeedHub();
void InstallMeterFeedHub();
