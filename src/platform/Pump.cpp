/*
 * Keeps one process-wide handler and runs it on the calling thread, with a per-thread flag against
 * nesting.
 */
#include "platform/Pump.h"

#include <mutex>

namespace platform {
namespace {
std::mutex g_pumpLock;
PumpHandler g_pump;
thread_local bool t_inPump = false;
}  // namespace

PumpHandler SetPumpHandler(PumpHandler handler) {
  std::lock_guard lock(g_pumpLock);
  std::swap(g_pump, handler);
  return handler;
}

void PumpMessages() {
  if (t_inPump) return;
  PumpHandler pump;
  {
    std::lock_guard lock(g_pumpLock);
    // Copied so that the handler runs unlocked and may call SetPumpHandler itself.
    pump = g_pump;
  }
  if (!pump) return;
  t_inPump = true;
  struct Reset {
    ~Reset() { t_inPump = false; }
  } reset;
  pump();
}

}  // namespace platform
