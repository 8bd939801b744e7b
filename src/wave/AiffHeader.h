#pragma once
// The header of an AIFF or AIFF-C file, walked by our own bounded parser: every AIFF is checked
// here before anything else (our own sample reader, or libsox for compressed AIFF-C) reads it.
#include <cstdint>
#include <string>

namespace wave {

// How the sound chunk stores its samples.
enum class AiffCoding {
  kBigEndianPcm,     // AIFF, and AIFF-C "NONE" / "twos": signed, left-justified in whole bytes
  kLittleEndianPcm,  // AIFF-C "sowt"
  kFloat32,          // AIFF-C "fl32": big-endian IEEE single
  kFloat64,          // AIFF-C "fl64": big-endian IEEE double
  kCompressed,       // any other AIFF-C compression type (mu-law, A-law, IMA ADPCM, ...)
};

struct AiffHeader {
  int channels = 0;
  uint32_t frames = 0;  // as the COMM chunk counts them
  int bits = 0;         // the COMM chunk's sample size
  double sampleRate = 0;
  AiffCoding coding = AiffCoding::kBigEndianPcm;
  char compression[5] = "NONE";  // the AIFF-C compression type ("NONE" for plain AIFF)
  int64_t soundOffset = 0;       // the first sample byte in the file
  int64_t soundBytes = 0;        // bytes from there to the end of the sound chunk or of the file
  // Bytes of one stored sample; 0 for compressed data.
  int BytesPerSample() const;
  // Frames the file really holds: the header's count, as far as the sound chunk holds them.
  uint32_t StoredFrames() const;
};

// Reads the header of `path`. False when the file cannot be opened or is refused: not FORM
// AIFF/AIFC, a COMM chunk shorter than its format needs, no or 0 channels, more than
// kMaxAiffChannels, a sample size outside 1..32 bits for integer data, a rate outside the file
// rates the program reads, or frames without a sound chunk. At most a few thousand chunk headers
// are read, each with one seek, whatever sizes the file claims.
bool ReadAiffHeader(const std::string& path, AiffHeader& header);

inline constexpr int kMaxAiffChannels = 8;

}  // namespace wave
