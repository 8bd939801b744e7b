// MPEG audio from any source must parse and decode without a fault: the header parser over every
// position, then the decoder configured from the first header (with options taken from the input) and
// walked over the rest with the bytes actually available.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/mpeg/MpegAudioDecoder.h"
#include "codecs/mpeg/MpegFrameHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int reduction = data[0] % 3;
  const int conversion = data[1] & 0x0B;
  data += 2;
  size -= 2;
  MpegFrameHeader header{};
  int length = 0;
  size_t pos = 0;
  for (; pos + 4 <= size; ++pos) {
    if (IsMpegSync(data + pos) && (length = ParseMpegHeader(data + pos, size - pos, &header)) > 0) break;
    int32_t rate = 0;
    GetMpegFrameInfo(data + pos, size - pos, &header, &rate);
  }
  if (pos + 4 > size) return 0;
  static MpegAudioDecoder decoder;  // large; one per fuzzing process, reset for every input
  decoder.Reset();
  if (!decoder.Configure(header, length, reduction, conversion, 24000)) return 0;
  std::vector<uint8_t> out(static_cast<size_t>(decoder.OutputBytesPerFrame()));
  int frames = 0;
  while (pos + 4 <= size && frames < 64) {
    const MpegDecodeResult r = decoder.DecodeFrame(data + pos, size - pos, out.data());
    if (r.produced > static_cast<int>(out.size())) __builtin_trap();
    if (r.consumed <= 0) {
      ++pos;
      continue;
    }
    ++frames;
    pos += static_cast<size_t>(r.consumed);
    if (frames == 8) decoder.ResetStream();
  }
  return 0;
}
