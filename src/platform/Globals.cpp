/*
 * Defines the process-wide run state and the function that restores it. The start-up values stand
 * both in the definitions and in ResetRunState, so a change to one needs the same change in the
 * other.
 */
#include "platform/Globals.h"

#include "platform/Unattended.h"

std::atomic<int32_t> g_Abort{0};
std::atomic<int32_t> g_Busy{0};
std::atomic<int32_t> g_Clipped{0};
std::atomic<int32_t> g_EndingUnattended{0};
std::atomic<int32_t> g_NumericalErrorReported{0};
int64_t g_ProcessStart = 0;
int64_t g_ProcessEnd = 0;
int64_t g_ProcessPos = 0;
int32_t g_SelectiveFilter = 0;
int32_t g_LeftOnly = 0;
int32_t g_RightOnly = 0;
std::atomic<int32_t> g_FullScaleMax{kStartupFullScaleMax};
std::atomic<int32_t> g_FullScaleMin{kStartupFullScaleMin};

namespace platform {
void ResetRunState() {
  // These are separate stores, so a thread running meanwhile could see old and new values mixed.
  g_Abort = 0;
  g_Busy = 0;
  g_Clipped = 0;
  g_EndingUnattended = 0;
  g_NumericalErrorReported = 0;
  g_ProcessStart = g_ProcessEnd = g_ProcessPos = 0;
  g_SelectiveFilter = 0;
  g_LeftOnly = g_RightOnly = 0;
  g_FullScaleMax = kStartupFullScaleMax;
  g_FullScaleMin = kStartupFullScaleMin;
}
}  // namespace platform
