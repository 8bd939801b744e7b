// WAV/BWF files from any source must open, report and read without a fault: the reader, the wave
// buffer's conversion and the header update all see the same hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInputFile.h"
#include "wave/BW32WaveIO.h"
#include "wave/WaveBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string* file = WriteFuzzInput("vx_wav_fuzz", ".wav", data, size);
  if (!file) return 0;
  const std::string& path = *file;
  CBW32WaveIO io;
  uint32_t bytes = 0;
  int channels = 0, rate = 0, align = 0, bits = 0;
  double seconds = 0;
  std::string name;
  bool bwf = false;
  io.GetInfo(path, &bytes, &channels, &rate, &align, &bits, nullptr, &seconds, &name, &bwf);
  std::vector<std::string> history;
  io.GetBext().GetCodingHistory(history);
  std::string description;
  io.GetBext().GetFields(&description, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  CWaveBuffer buffer(256, 1024);
  if (buffer.Open(path, true) == 0) {
    std::vector<int32_t> samples(4096);
    buffer.ReadSamples(samples.data(), static_cast<int32_t>(samples.size()));
    buffer.Seek(0, 0);
    buffer.ReadBlock(2048);
    buffer.Close();
  }
  WAVEFORMATEX format = MakeWaveFormat(1, 2, 44100, 16);
  io.UpdateHeader(path, &format);
  return 0;
}
