// The information of an AIFF or AIFF-C file from its own header: the FORM chunk, the COMM chunk
// (channels, frames, sample size, the rate as an 80-bit extended number) and the SSND chunk. Only
// chunk headers and the COMM body are read, so a chunk that claims gigabytes costs one seek.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "wave/Riff.h"
#include "wave/WaveIO.h"

namespace {
constexpr int kMaxChunks = 4096;  // a header walk ends here whatever the file claims
constexpr uint32_t kCommSize = 18;
constexpr uint32_t kAifcCommSize = 22;

uint32_t GetBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// An IEEE 754 80-bit extended number (sign, 15-bit exponent, 64-bit mantissa with its integer bit);
// NaN for infinities and NaNs.
double Extended80(const uint8_t* p) {
  const int exponent = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | p[i];
  if (exponent == 0x7FFF) return std::nan("");
  if (exponent == 0 && mantissa == 0) return 0.0;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (p[0] & 0x80) ? -value : value;
}
}  // namespace

int GetAiffFileInfo(const std::string& path, int* sampleRate, int* channels, uint32_t* dataBytes, int* bitsPerSample,
                    double* seconds) {
  wave::RiffFile file;
  if (!file.Open(path, wave::RiffFile::Mode::Read)) return -1;
  const int64_t fileSize = file.FileSize();
  uint8_t form[12];
  if (file.Read(form, 12) != 12 || !IsId(form, "FORM") || !(IsId(form + 8, "AIFF") || IsId(form + 8, "AIFC")))
    return -1;
  const bool aifc = IsId(form + 8, "AIFC");
  // A FORM size that was never written (or too large) ends at the end of the file.
  const int64_t formEnd = std::min<int64_t>(fileSize, 8 + static_cast<int64_t>(GetBe32(form + 4)));
  const int64_t end = formEnd > 12 ? formEnd : fileSize;

  bool haveComm = false, haveSound = false;
  uint16_t ch = 0, bits = 0;
  uint32_t frames = 0;
  double rate = 0;
  int64_t soundBytes = 0;
  int64_t pos = 12;
  for (int chunk = 0; chunk < kMaxChunks && pos + 8 <= end && !(haveComm && haveSound); ++chunk) {
    uint8_t header[8];
    if (file.Seek(pos, 0) < 0 || file.Read(header, 8) != 8) break;
    const uint32_t size = GetBe32(header + 4);
    const int64_t body = pos + 8;
    if (IsId(header, "COMM") && !haveComm) {
      uint8_t comm[kAifcCommSize] = {};
      const uint32_t want = aifc ? kAifcCommSize : kCommSize;
      if (size < want || file.Read(comm, want) != want) return -1;
      ch = GetBe16(comm);
      frames = GetBe32(comm + 2);
      bits = GetBe16(comm + 6);
      rate = Extended80(comm + 8);
      // Compressed AIFF-C has no fixed bytes per sample; "NONE", "twos" and "sowt" are plain PCM,
      // "fl32" plain float.
      if (aifc && !(IsId(comm + 18, "NONE") || IsId(comm + 18, "twos") || IsId(comm + 18, "sowt") ||
                    IsId(comm + 18, "fl32") || IsId(comm + 18, "FL32")))
        return -1;
      haveComm = true;
    } else if (IsId(header, "SSND") && !haveSound) {
      // The body starts with an offset and a block size before the samples.
      uint8_t offsets[8];
      if (size < 8 || file.Read(offsets, 8) != 8) return -1;
      const int64_t start = body + 8 + GetBe32(offsets);
      soundBytes = std::max<int64_t>(0, std::min<int64_t>(body + size, fileSize) - start);
      haveSound = true;
    }
    pos = body + static_cast<int64_t>(size) + (size & 1);
  }
  if (!haveComm || ch == 0 || bits == 0 || bits > 32 || !(rate >= kMinFileSampleRate && rate <= kMaxFileSampleRate))
    return -1;
  const int bytesPerSample = (bits + 7) / 8;
  // The header's frame count, as far as the sound data holds them.
  int64_t bytes = static_cast<int64_t>(frames) * ch * bytesPerSample;
  if (haveSound) bytes = std::min(bytes, soundBytes / (ch * bytesPerSample) * (ch * bytesPerSample));
  bytes = std::min<int64_t>(bytes, 0xFFFFFFFFll);
  if (sampleRate) *sampleRate = static_cast<int>(rate);
  if (channels) *channels = ch;
  if (dataBytes) *dataBytes = static_cast<uint32_t>(bytes);
  if (bitsPerSample) *bitsPerSample = bytesPerSample * 8;
  if (seconds) *seconds = static_cast<double>(bytes) / (rate * ch * bytesPerSample);
  return 0;
}
