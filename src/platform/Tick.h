#pragma once
#include <cstdint>

namespace platform {
// Milliseconds of a monotonic clock (GetTickCount / timeGetTime); wraps like the Win32 value.
uint32_t GetTickCount();
uint64_t GetTickCount64();
}  // namespace platform
