#pragma once
// How the transport feeds the level displays (the VU meter pane, the spectrum analyser and the XY
// display) without touching a widget: it hands over a copy of the block with its format and
// peaks, from whatever thread the device runs its buffers on. The shell's implementation stores
// the block under its own lock and repaints on its thread; the analyser is told by WM_USER+37.
#include <cstdint>
#include <vector>

#include "platform/Window.h"
#include "wave/WaveFormat.h"

inline constexpr uint32_t WM_ANALYSER_NEWDATA = platform::WM_USER + 37;

struct MeterBlock {
  std::vector<uint8_t> raw;  // the played or captured bytes, in `format`
  WAVEFORMATEX format;
  int32_t peakLeft = 0;  // 24-bit scale; the right peak is 0 for mono
  int32_t peakRight = 0;
};

class IMeterFeed {
 public:
  virtual ~IMeterFeed() = default;

  // The VU meter pane exists.
  virtual bool HasVuMeter() const { return false; }
  virtual void ShowLevels(int32_t /*peakLeft*/, int32_t /*peakRight*/, int /*sampleRate*/) {}
  // Zero and repaint the VU meter.
  virtual void ResetMeters() {}

  // The spectrum analyser window when it exists and is visible, else null. Its feed buffer takes
  // the block; the transport then posts WM_ANALYSER_NEWDATA to the window.
  virtual platform::HWND VisibleAnalyser() const { return nullptr; }
  virtual void LoadAnalyser(const MeterBlock& /*block*/) {}

  // The XY display exists and runs: its feed buffer takes the block and it is told of new data.
  virtual bool XYDisplayRunning() const { return false; }
  virtual void LoadXYDisplay(const MeterBlock& /*block*/) {}
  // Clears the XY display's running count and its two accumulators.
  virtual void ClearXYDisplay() {}
};

// The feed the shell installs at start-up; null headless (the meters are then skipped).
inline IMeterFeed*& MeterFeedInstance() {
  static IMeterFeed* feed = nullptr;
  return feed;
}
