#pragma once
// The parsers under fuzzing read files, so each input is written to one file per fuzzing process,
// removed when the process ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the input to the process's file named with `stem` and `extension`; the path, or nullptr
// when the file cannot be written.
inline const std::string* WriteFuzzInput(const char* stem, const char* extension, const uint8_t* data, size_t size) {
  static const std::string path = std::string("/tmp/") + stem + "_" + std::to_string(::getpid()) + extension;
  static const struct RemoveAtExit {
    ~RemoveAtExit() { ::unlink(path.c_str()); }
  } removeAtExit;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return &path;
}
