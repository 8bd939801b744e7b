#pragma once
// The header layer of the MPEG audio decoder: recognising a frame header, splitting it into its fields,
// the frame length in bytes (measured for free-format streams) and the bit rate. Pure functions of the
// bytes given.
#include <cstddef>
#include <cstdint>

// The thirteen fields of a frame header, in the order callers rely on.
struct MpegFrameHeader {
  int32_t syncKind;        // 0 no header, 1 MPEG-1/MPEG-2 (12-bit sync), 2 MPEG-2.5 (11-bit sync)
  int32_t id;              // 1 MPEG-1, 0 MPEG-2 or MPEG-2.5
  int32_t layerCode;       // 1 layer III, 2 layer II, 3 layer I, 0 reserved
  int32_t protection;      // 0: a 16-bit CRC follows the header
  int32_t bitRateIndex;    // 0 free format, 15 forbidden
  int32_t sampleRateIndex; // 3 reserved
  int32_t padding;
  int32_t privateBit;
  int32_t mode;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int32_t modeExtension;
  int32_t copyright;
  int32_t original;
  int32_t emphasis;
};

// The sync test of every reader loop: 0xFF, then a byte whose upper nibble is 1111 or 1110.
inline bool IsMpegSync(const uint8_t* bytes) {
  return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// Fills `header` from the bytes at `bytes` (`length` of them available) and returns the frame length in
// bytes without the padding slot; 0 or less means no usable header stands there.
int ParseMpegHeader(const uint8_t* bytes, size_t length, MpegFrameHeader* header);

// As ParseMpegHeader, and stores the bit rate in bit/s (0 when the header is unusable).
int GetMpegFrameInfo(const uint8_t* bytes, size_t length, MpegFrameHeader* header, int32_t* bitRate);

namespace mpeg {

// Bit rate in kbit/s by id (0 low sampling frequencies, 1 MPEG-1), layer code and bit-rate index.
int TableBitRate(int id, int layerCode, int bitRateIndex);
// Sample rate in Hz of a header's (id, sample-rate index, sync kind); 0 for the reserved index.
int HeaderSampleRate(int id, int sampleRateIndex, int syncKind);
// Frame length in bytes (without padding) for a table bit rate; 0 or less when not computable.
int TableFrameLength(int id, int layerCode, int syncKind, int bitRateIndex, int sampleRateIndex);

}  // namespace mpeg
