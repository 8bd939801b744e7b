/*
 * Sends trace text to the installed handler, or to standard error when there is none.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {
std::mutex g_debugLock;
DebugOutputHandler g_debugHandler;
}  // namespace

DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler) {
  std::lock_guard lock(g_debugLock);
  std::swap(g_debugHandler, handler);
  return handler;
}

void OutputDebugString(std::string_view text) {
  DebugOutputHandler handler;
  {
    std::lock_guard lock(g_debugLock);
    // Copied so that the call happens outside the lock; a handler may then trace or install
    // another handler without deadlock.
    handler = g_debugHandler;
  }
  if (handler) {
    handler(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
