// Playlist files from any source (M3U, CUE sheets, wave lists) must parse without a fault, and
// every path they yield is absolute, normal and free of control characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library/PlaylistFormats.h"

namespace {

void CheckPath(const std::string& p) {
  if (p.empty() || p.front() != '/' || p.back() == '/') __builtin_trap();
  if (p.find("/../") != std::string::npos || p.find("/./") != std::string::npos) __builtin_trap();
  for (char c : p)
    if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      for (const std::string& p : library::ParseM3u(text, "/lists").Paths) CheckPath(p);
      break;
    case 1:
      for (const library::CueFile& f : library::ParseCueSheet(text, "/lists").Files) CheckPath(f.Path);
      break;
    default:
      if (const auto list = library::ParseWaveList(text, "/lists"))
        for (const std::string& p : list->Paths) CheckPath(p);
      break;
  }
  return 0;
}
