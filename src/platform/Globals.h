#pragma once
// Process-wide run state shared by the driver, filters, edits, devices and dialogs.
// Flags that a worker thread may touch are atomics; the byte positions belong to the main thread.
#include <atomic>
#include <cstdint>

// Set by Cancel in a progress display, by closing a dialog during its own run, or by a second run
// request; every long loop polls it.
extern std::atomic<int32_t> g_Abort;
// An operation (filter run, edit, conversion) is running.
extern std::atomic<int32_t> g_Busy;
// The running filter produced a sample beyond full scale.
extern std::atomic<int32_t> g_Clipped;

// A failed numerical fit was already reported in this run (its message shows once per run).
extern std::atomic<int32_t> g_NumericalErrorReported;

// Byte positions of the range being processed; CWaveBuffer::ReadNextBlock advances g_ProcessPos.
extern int64_t g_ProcessStart;
extern int64_t g_ProcessEnd;
extern int64_t g_ProcessPos;
// The range is written into an existing destination at the same positions.
extern int32_t g_SelectiveFilter;
// Channel selection of the "left only" / "right only" commands.
extern int32_t g_LeftOnly;
extern int32_t g_RightOnly;

// Sample limits. 8388352 / -8388353 until the recording setup switches them to the full 24-bit range.
inline constexpr int32_t kStartupFullScaleMax = 8388352;
inline constexpr int32_t kStartupFullScaleMin = -8388353;
extern std::atomic<int32_t> g_FullScaleMax;
extern std::atomic<int32_t> g_FullScaleMin;

// Other names the program uses for the same variables.
inline std::atomic<int32_t>& AbortFlag = g_Abort;
inline std::atomic<int32_t>& BusyFlag = g_Busy;
inline std::atomic<int32_t>& ClipFlag = g_Clipped;
inline std::atomic<int32_t>& FullScaleLevel = g_FullScaleMax;

namespace platform {
// Puts every run-state variable back to its start-up value (tests, and the app before a new run).
void ResetRunState();
}  // namespace platform
