/*
 * Keeps one clipboard file path and one replaceable clipboard service for the process, with the
 * path deciding whether there is sound to paste and what a release deletes.
 */
#include "document/ClipboardWave.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "wave/WaveIO.h"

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

bool ClipboardWaveHoldsSound() {
  const std::string& path = ClipboardFilePath();
  if (path.empty()) return false;
  uint32_t bytes = 0;
  int channels = 0, rate = 0, blockAlign = 0;
  if (CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, nullptr, &blockAlign, nullptr, nullptr, nullptr) != 0)
    return false;
  // With a block align of 4, 3 bytes give false and 4 give true; a block align of 0 counts as 1,
  // so an empty file still gives false.
  return bytes >= static_cast<uint32_t>(std::max(1, blockAlign));
}

void ReleaseClipboardWave() {
  std::string& path = ClipboardFilePath();
  if (path.empty()) return;
  IClipboardService& clipboard = ClipboardService();
  if (clipboard.Open()) {
    clipboard.Empty();
    clipboard.Close();
  }
  // The file goes even if the clipboard could not be opened, and a failed removal throws nothing.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  path.clear();
}
