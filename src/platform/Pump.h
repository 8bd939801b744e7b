#pragma once
// The message pump that long loops on the main thread call between blocks, so that progress
// dialogs, Cancel buttons and repainting stay live. Headless it does nothing; the Qt shell installs
// QCoreApplication::processEvents.
#include <functional>

namespace platform {

// Dispatches every pending event of the calling thread's event loop (when one is installed).
// Re-entrant calls (a pump reached from inside a pump) return at once.
void PumpMessages();

using PumpHandler = std::function<void()>;
PumpHandler SetPumpHandler(PumpHandler handler);

}  // namespace platform
