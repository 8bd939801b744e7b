// AIFF and AIFF-C headers from any source must be described, or refused, at once and without a
// fault: the header walk reads chunk headers and the COMM body only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInputFile.h"
#include "wave/WaveIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string* file = WriteFuzzInput("vx_aiff_fuzz", ".aiff", data, size);
  if (!file) return 0;
  const std::string& path = *file;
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
