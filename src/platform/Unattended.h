#pragma once
// Ending with nobody there to answer: the desktop session ends (SIGTERM, SIGHUP) and the program
// closes as File > Exit does. Closing then asks nothing, message boxes give their Escape answer
// without being shown, and what exists nowhere else is kept for the next start.
#include <atomic>
#include <cstdint>

// Set once the program has begun to end unattended; reset with the run state.
extern std::atomic<int32_t> g_EndingUnattended;

namespace platform {
// The answer of a box closed without a button (Escape): Cancel where it has one, else No, else its
// one button (Abort for Abort/Retry/Ignore).
int EscapeAnswer(unsigned flags);
}  // namespace platform
