#include "codecs/AiffToWave.h"

#include <sox.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace {

void EnsureSox() {
  static std::once_flag once;
  std::call_once(once, [] {
    sox_get_globals()->verbosity = 0;
    sox_init();
  });
}

struct SoxReader {
  sox_format_t* format = nullptr;
  ~SoxReader() {
    if (format) sox_close(format);
  }
};

}  // namespace

int ConvertAiffToWave(CWaveBuffer* work, std::string& wavePath, const std::string& aiffPath, int progressBase) {
  if (!work) return -1;
  EnsureSox();
  SoxReader reader;
  // The AIFF reader, whatever the name ends with: AIFF-C files come here too.
  reader.format = sox_open_read(aiffPath.c_str(), nullptr, nullptr, "aiff");
  if (!reader.format) return -1;
  const sox_signalinfo_t& signal = reader.format->signal;
  const int bytes = std::clamp<int>((static_cast<int>(signal.precision) + 7) / 8, 1, 4);
  if (signal.channels < 1 || signal.channels > 8 || signal.rate < 1 || signal.rate > 1e6) return -1;
  const WAVEFORMATEX format =
      PcmFormat(static_cast<int>(signal.channels), static_cast<int>(signal.rate + 0.5), bytes * 8);
  CConversionOutput output(work);
  if (output.Create(format, wavePath) != 0) return -1;
  const uint64_t total = signal.length;  // samples of all channels, 0 when unknown
  std::vector<sox_sample_t> samples(static_cast<size_t>(4096) * signal.channels);
  uint64_t samplesRead = 0;
  const int rc = DecodeIntoOutput(
      output, samples.size() * static_cast<size_t>(bytes),
      [&](uint8_t* out, int64_t) -> int64_t {
        const size_t n = sox_read(reader.format, samples.data(), samples.size());
        // A header that promised samples and a body that held none.
        if (n == 0 && samplesRead == 0 && total > 0) return -1;
        samplesRead += n;
        for (size_t i = 0; i < n; ++i) {
          const uint32_t v = static_cast<uint32_t>(samples[i]) >> (32 - 8 * bytes);
          if (bytes == 1) {
            *out++ = static_cast<uint8_t>(v + 128);
          } else {
            for (int b = 0; b < bytes; ++b) *out++ = static_cast<uint8_t>(v >> (8 * b));
          }
        }
        return static_cast<int64_t>(n) * bytes;
      },
      total* static_cast<uint64_t>(bytes), progressBase);
  return rc;
}
