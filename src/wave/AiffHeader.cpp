// The FORM chunk, the COMM chunk (channels, frames, sample size, the rate as an 80-bit extended
// number, and for AIFF-C the compression type) and the SSND chunk of an AIFF or AIFF-C file. Only
// chunk headers and the COMM body are read, so a chunk that claims gigabytes costs one seek.
#include "wave/AiffHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "wave/Riff.h"
#include "wave/WaveIO.h"

namespace wave {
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

AiffCoding CodingOf(const uint8_t* type) {
  if (IsId(type, "NONE") || IsId(type, "none") || IsId(type, "twos")) return AiffCoding::kBigEndianPcm;
  if (IsId(type, "sowt")) return AiffCoding::kLittleEndianPcm;
  if (IsId(type, "fl32") || IsId(type, "FL32")) return AiffCoding::kFloat32;
  if (IsId(type, "fl64") || IsId(type, "FL64")) return AiffCoding::kFloat64;
  return AiffCoding::kCompressed;
}
}  // namespace

int AiffHeader::BytesPerSample() const {
  switch (coding) {
    case AiffCoding::kFloat32:
      return 4;
    case AiffCoding::kFloat64:
      return 8;
    case AiffCoding::kCompressed:
      return 0;
    default:
      return (bits + 7) / 8;
  }
}

uint32_t AiffHeader::StoredFrames() const {
  const int64_t frameBytes = static_cast<int64_t>(BytesPerSample()) * channels;
  if (frameBytes <= 0) return frames;
  return static_cast<uint32_t>(std::min<int64_t>(frames, soundBytes / frameBytes));
}

bool ReadAiffHeader(const std::string& path, AiffHeader& out) {
  RiffFile file;
  if (!file.Open(path, RiffFile::Mode::Read)) return false;
  const int64_t fileSize = file.FileSize();
  uint8_t form[12];
  if (file.Read(form, 12) != 12 || !IsId(form, "FORM") || !(IsId(form + 8, "AIFF") || IsId(form + 8, "AIFC")))
    return false;
  const bool aifc = IsId(form + 8, "AIFC");
  // A FORM size that was never written (or too large) ends at the end of the file.
  const int64_t formEnd = std::min<int64_t>(fileSize, 8 + static_cast<int64_t>(GetBe32(form + 4)));
  const int64_t end = formEnd > 12 ? formEnd : fileSize;

  AiffHeader h;
  bool haveComm = false, haveSound = false;
  int64_t pos = 12;
  for (int chunk = 0; chunk < kMaxChunks && pos + 8 <= end && !(haveComm && haveSound); ++chunk) {
    uint8_t header[8];
    if (file.Seek(pos, 0) < 0 || file.Read(header, 8) != 8) break;
    const uint32_t size = GetBe32(header + 4);
    const int64_t body = pos + 8;
    if (IsId(header, "COMM") && !haveComm) {
      uint8_t comm[kAifcCommSize] = {};
      const uint32_t want = aifc ? kAifcCommSize : kCommSize;
      if (size < want || file.Read(comm, want) != want) return false;
      h.channels = GetBe16(comm);
      h.frames = GetBe32(comm + 2);
      h.bits = GetBe16(comm + 6);
      h.sampleRate = Extended80(comm + 8);
      if (aifc) {
        h.coding = CodingOf(comm + 18);
        std::memcpy(h.compression, comm + 18, 4);
      }
      haveComm = true;
    } else if (IsId(header, "SSND") && !haveSound) {
      // The body starts with an offset and a block size before the samples.
      uint8_t offsets[8];
      if (size < 8 || file.Read(offsets, 8) != 8) return false;
      h.soundOffset = body + 8 + GetBe32(offsets);
      h.soundBytes = std::max<int64_t>(0, std::min<int64_t>(body + size, fileSize) - h.soundOffset);
      haveSound = true;
    }
    pos = body + static_cast<int64_t>(size) + (size & 1);
  }
  const bool integer = h.coding == AiffCoding::kBigEndianPcm || h.coding == AiffCoding::kLittleEndianPcm;
  if (!haveComm || h.channels < 1 || h.channels > kMaxAiffChannels || (integer && (h.bits < 1 || h.bits > 32)) ||
      !(h.sampleRate >= kMinFileSampleRate && h.sampleRate <= kMaxFileSampleRate) || (h.frames > 0 && !haveSound))
    return false;
  out = h;
  return true;
}

}  // namespace wave

int GetAiffFileInfo(const std::string& path, int* sampleRate, int* channels, uint32_t* dataBytes, int* bitsPerSample,
                    double* seconds) {
  wave::AiffHeader h;
  // Compressed AIFF-C has no fixed bytes per sample to describe.
  if (!wave::ReadAiffHeader(path, h) || h.coding == wave::AiffCoding::kCompressed) return -1;
  const int bytesPerSample = h.BytesPerSample();
  const int64_t bytes =
      std::min<int64_t>(static_cast<int64_t>(h.StoredFrames()) * h.channels * bytesPerSample, 0xFFFFFFFFll);
  if (sampleRate) *sampleRate = static_cast<int>(h.sampleRate);
  if (channels) *channels = h.channels;
  if (dataBytes) *dataBytes = static_cast<uint32_t>(bytes);
  if (bitsPerSample) *bitsPerSample = bytesPerSample * 8;
  if (seconds) *seconds = static_cast<double>(bytes) / (h.sampleRate * h.channels * bytesPerSample);
  return 0;
}
