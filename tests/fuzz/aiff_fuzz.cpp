// AIFF and AIFF-C headers from any source must be described, or refused, at once and without a
// fault: the header walk reads chunk headers and the COMM body only.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "wave/WaveIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vx_aiff_fuzz_" + std::to_string(::getpid()) + ".aiff";
  static const struct RemoveAtExit {
    ~RemoveAtExit() { ::unlink(path.c_str()); }
  } removeAtExit;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  int rate = 0, channels = 0, bits = 0;
  uint32_t bytes = 0;
  double seconds = 0;
  GetAiffFileInfo(path, &rate, &channels, &bytes, &bits, &seconds);
  // The program's own route: by extension, as the open dialog's details panel asks.
  std::string name;
  int align = 0;
  bool bwf = false;
  CWaveIO::GetFileInfo(path, &bytes, &channels, &rate, &bits, &align, &seconds, &name, &bwf);
  return 0;
}
