#include "document/ClipboardWave.h"

#include <filesystem>

namespace {
IClipboardService* g_clipboardService = nullptr;

IClipboardService& HeadlessClipboard() {
  static IClipboardService service;
  return service;
}
}  // namespace

IClipboardService& ClipboardService() { return g_clipboardService ? *g_clipboardService : HeadlessClipboard(); }

IClipboardService* SetClipboardService(IClipboardService* service) {
  IClipboardService* previous = g_clipboardService;
  g_clipboardService = service;
  return previous;
}

std::string& ClipboardFilePath() {
  static std::string path;
  return path;
}

void ReleaseClipboardWave() {
  std::string& path = ClipboardFilePath();
  if (path.empty()) return;
  IClipboardService& clipboard = ClipboardService();
  if (clipboard.Open()) {
    clipboard.Empty();
    clipboard.Close();
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  path.clear();
}
