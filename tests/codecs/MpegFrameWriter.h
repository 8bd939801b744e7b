#pragma once
// A small test-only MPEG audio frame writer: layer I frames with a chosen allocation, and MPEG-1
// layer III frames with hand-set side information (joint stereo with intensity stereo, which none of
// the encoders on the machine writes). Layer III values are coded with big-value table 15.
#include <cstdint>
#include <vector>

namespace vxtest {
namespace huffman {
#include "codecs/mpeg/MpegHuffmanCodes.inc"
}

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  void Append(const BitWriter& other) {
    for (size_t i = 0; i < other.used_; ++i) Put((other.bytes_[i / 8] >> (7 - i % 8)) & 1, 1);
  }
  size_t Bits() const { return used_; }
  std::vector<uint8_t> Bytes(size_t total) const {
    std::vector<uint8_t> b = bytes_;
    b.resize(total, 0);
    return b;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

// Layer I, MPEG-1, 48 kHz, 448 kbit/s (448-byte frames), no CRC. allocation[sb][ch] is the 4-bit
// allocation value (bits per sample = value + 1, 0 none); codes[block][sb][ch] the sample codes.
struct Layer1Frame {
  int mode = 0;  // 0 stereo, 3 single channel, 1 joint (bound by modeExtension)
  int modeExtension = 0;
  int allocation[32][2] = {};
  int scaleFactor[32][2] = {};
  int codes[12][32][2] = {};
};

inline std::vector<uint8_t> WriteLayer1(const Layer1Frame& f) {
  BitWriter w;
  w.Put(0xFFF, 12);
  w.Put(1, 1);   // MPEG-1
  w.Put(3, 2);   // layer I
  w.Put(1, 1);   // no CRC
  w.Put(14, 4);  // 448 kbit/s
  w.Put(1, 2);   // 48 kHz
  w.Put(0, 2);   // no padding, private 0
  w.Put(static_cast<uint32_t>(f.mode), 2);
  w.Put(static_cast<uint32_t>(f.modeExtension), 2);
  w.Put(0, 4);
  const int nch = f.mode == 3 ? 1 : 2;
  const int bound = f.mode == 1 ? 4 * (f.modeExtension + 1) : 32;
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) w.Put(static_cast<uint32_t>(f.allocation[sb][ch]), 4);
  }
  auto allocOf = [&](int sb, int ch) { return sb < bound ? f.allocation[sb][ch] : f.allocation[sb][0]; };
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (allocOf(sb, ch)) w.Put(static_cast<uint32_t>(f.scaleFactor[sb][ch]), 6);
    }
  }
  for (int block = 0; block < 12; ++block) {
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) {
        const int a = allocOf(sb, ch);
        if (a) w.Put(static_cast<uint32_t>(f.codes[block][sb][ch]), a + 1);
      }
    }
  }
  return w.Bytes(448);
}

// One granule and channel of an MPEG-1 layer III frame, table 15 in all regions. Switched blocks
// (blockType 1, 2, 3) carry no scale factors (scalefacCompress must stay 0).
struct Layer3Channel {
  int blockType = 0;
  bool mixed = false;
  int globalGain = 140;
  int scalefacCompress = 0;  // slen1 / slen2 by the standard's table
  int scaleLong[22] = {};
  std::vector<int> values;   // spectral values (even count), coded as big values
};

// MPEG-1 layer III, 48 kHz, 320 kbit/s (960-byte frames), joint stereo with `modeExtension`, no CRC,
// main_data_begin 0 (each frame carries its own main data). Long blocks only.
inline std::vector<uint8_t> WriteLayer3(const Layer3Channel (&gr)[2][2], int modeExtension,
                                        const int (*bigValues)[2] = nullptr) {
  constexpr int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
  constexpr int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
  BitWriter main[2][2];
  for (int g = 0; g < 2; ++g) {
    for (int ch = 0; ch < 2; ++ch) {
      const Layer3Channel& c = gr[g][ch];
      BitWriter& m = main[g][ch];
      for (int b = 0; b < (c.blockType ? 0 : 21); ++b) m.Put(static_cast<uint32_t>(c.scaleLong[b]), b < 11 ? kSlen1[c.scalefacCompress] : kSlen2[c.scalefacCompress]);
      for (size_t i = 0; i + 1 < c.values.size(); i += 2) {
        const int x = c.values[i], y = c.values[i + 1];
        const int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
        m.Put(huffman::kCodes15[ax * 16 + ay], huffman::kLens15[ax * 16 + ay]);
        if (ax) m.Put(x < 0, 1);
        if (ay) m.Put(y < 0, 1);
      }
    }
  }
  BitWriter w;
  w.Put(0xFFF, 12);
  w.Put(1, 1);
  w.Put(1, 2);   // layer III
  w.Put(1, 1);   // no CRC
  w.Put(14, 4);  // 320 kbit/s
  w.Put(1, 2);   // 48 kHz
  w.Put(0, 2);
  w.Put(1, 2);   // joint stereo
  w.Put(static_cast<uint32_t>(modeExtension), 2);
  w.Put(0, 4);
  w.Put(0, 9);  // main_data_begin
  w.Put(0, 3);  // private
  w.Put(0, 4);  // scfsi ch 0
  w.Put(0, 4);  // scfsi ch 1
  for (int g = 0; g < 2; ++g) {
    for (int ch = 0; ch < 2; ++ch) {
      const Layer3Channel& c = gr[g][ch];
      const int part23 = static_cast<int>(main[g][ch].Bits());
      w.Put(static_cast<uint32_t>(part23), 12);
      w.Put(static_cast<uint32_t>(bigValues ? bigValues[g][ch] : static_cast<int>(c.values.size() / 2)), 9);
      w.Put(static_cast<uint32_t>(c.globalGain), 8);
      w.Put(static_cast<uint32_t>(c.scalefacCompress), 4);
      if (c.blockType) {
        w.Put(1, 1);
        w.Put(static_cast<uint32_t>(c.blockType), 2);
        w.Put(c.mixed ? 1 : 0, 1);
        w.Put(15, 5), w.Put(15, 5);
        w.Put(0, 9);  // subblock gains
      } else {
        w.Put(0, 1);  // no window switching
        w.Put(15, 5), w.Put(15, 5), w.Put(15, 5);
        w.Put(7, 4), w.Put(7, 3);  // region counts
      }
      w.Put(0, 1), w.Put(0, 1), w.Put(0, 1);  // preflag, scalefac_scale, count1 table
    }
  }
  for (int g = 0; g < 2; ++g) {
    for (int ch = 0; ch < 2; ++ch) w.Append(main[g][ch]);
  }
  return w.Bytes(960);
}

}  // namespace vxtest
