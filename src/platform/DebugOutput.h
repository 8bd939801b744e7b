#pragma once
// Trace lines for a developer watching the program run (what a debugger's output window shows):
// never seen by the user. By default they go to standard error; a test or a tool may take them
// instead.
#include <functional>
#include <string_view>

namespace platform {

// Hands one trace line (with its own line end) to the current handler.
void OutputDebugString(std::string_view text);

using DebugOutputHandler = std::function<void(std::string_view)>;
// Installs a handler (none: standard error again) and returns the previous one.
DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler);

}  // namespace platform
