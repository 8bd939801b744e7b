#include "codecs/TextExport.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "codecs/ConversionOutput.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Status.h"
#include "wave/WaveBuffer.h"

namespace {

constexpr const char* kLongExportQuestion =
    "The resulting file will be larger than 1000 lines, are you sure you wanna do this?\n";
constexpr double kInternalScale = 1.1920928955078125e-07;  // 2^-23: 24-bit full scale is 1.0

// "%g" whatever the user's locale (the decimal point is always '.').
void AppendNumber(std::string& line, int32_t sample) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, sample * kInternalScale, std::chars_format::general, 6);
  line.append(text, r.ptr);
}

}  // namespace

int ExportSamplesAsText(const std::string& outputPath, CWaveBuffer* source) {
  if (!source || source->Open(source->GetFileName(), true) != 0) return -1;
  WAVEFORMATEX format;
  source->GetFormat(&format);
  const int channels = format.nChannels;
  const int bytes = channels > 0 && format.nBlockAlign > 0 ? format.nBlockAlign / channels : 0;
  if (bytes <= 0) {
    source->Close();
    return -1;
  }
  uint64_t samplesLeft = source->GetDataSize() / static_cast<uint64_t>(bytes);
  if (samplesLeft > 1000 && platform::AfxMessageBox(kLongExportQuestion, platform::MB_YESNO) != platform::IDYES) {
    source->Close();
    return 1;
  }
  platform::BeginWaitCursor();
  CEncoderTempFile temp(outputPath);
  FILE* out = temp.Valid() ? std::fopen(temp.Path().c_str(), "w") : nullptr;
  if (!out) {
    platform::EndWaitCursor();
    source->Close();
    return -1;
  }
  g_Abort = 0;
  // Whole frames per block, so that a stereo line never straddles two blocks.
  const int32_t blockSamples = 4096 * channels;
  std::vector<int32_t> samples(static_cast<size_t>(blockSamples));
  std::string lines;
  const WaveCopyResult copied = PumpedCopy(
      static_cast<size_t>(blockSamples) * sizeof(int32_t),
      [&](uint8_t*, int64_t) -> int64_t {
        if (samplesLeft == 0) return 0;
        if (source->ReadSamples(samples.data(), blockSamples) <= 0) return -1;
        const int64_t count = static_cast<int64_t>(std::min<uint64_t>(samplesLeft, blockSamples));
        samplesLeft -= static_cast<uint64_t>(count);
        return count;
      },
      [&](const uint8_t*, int64_t count) {
        lines.clear();
        for (int64_t i = 0; i < count; ++i) {
          AppendNumber(lines, samples[static_cast<size_t>(i)]);
          lines += channels == 2 && i % 2 == 0 ? ',' : '\n';
        }
        return std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
      },
      {});
  const bool closed = std::fclose(out) == 0;
  source->Close();
  platform::EndWaitCursor();
  // The caller reports a failure; nothing is shown here.
  if (copied != WaveCopyResult::kDone || !closed || !temp.Commit()) return -1;
  return 0;
}
