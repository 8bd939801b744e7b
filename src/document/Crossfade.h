#pragma once
// The crossfade run the crossfade dialog starts with "Do Crossfade": File 1 fades from its start
// level to its stop level while File 2 fades from its own start level to its stop level, over the
// selection of File 2. In file mode File 1 is the source file's selection and File 2 the
// destination file's; in paste mode File 1 is the clipboard wave and File 2 the edit target. The
// dialog keeps its controls and presets; the run, its checks, its undo step or queued edit and the
// process-wide running flag are the document's.
#include <atomic>
#include <cmath>
#include <cstdint>

// Levels in tenths of a dB (-1000 .. 120); the slope as the dialog's radio group.
struct CrossfadeValues {
  int file1Start = -1000;
  int file1Stop = 0;
  int file2Start = 0;
  int file2Stop = -1000;
  int slope = 0;  // 0 "Linear", 1 "Log in", 2 "Log Out"
};

// What the dialog shows while a run goes on: button 1 reads "Cancel" and Close is disabled.
class ICrossfadeRunObserver {
 public:
  virtual ~ICrossfadeRunObserver() = default;
  virtual void OnCrossfadeRunning(bool running) = 0;
};

// What RunCrossfade answered.
enum CrossfadeRunResult : int {
  kCrossfadeFailed = -1,           // checked and started, but the engine failed or was cancelled
  kCrossfadeNotStarted = 0,        // a check failed (no destination, no clipboard wave, undo refused)
  kCrossfadeDone = 1,              // the run completed
  kCrossfadeCancelRequested = 2,   // a run was going on: the abort flag was set
};

// 1 while a crossfade runs (set and cleared by the run on every way out).
extern std::atomic<int32_t> g_CrossfadeRunning;

// A level in tenths of a dB as the percentage the engine takes: truncate(100 x 10^(v / 200)).
// 0 dB gives 100, -6.0 dB 50 and +12.0 dB 398.
inline int LevelTenthsToPercent(int tenthsOfDb) {
  return static_cast<int>(std::trunc(100.0 * std::pow(10.0, tenthsOfDb / 10.0 / 20.0)));
}
