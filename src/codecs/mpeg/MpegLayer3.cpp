// Layer III of MpegAudioDecoder: side information, the main-data reservoir, scale factors, Huffman
// decoding, requantisation with reordering, M/S and intensity stereo, alias reduction, the IMDCT with
// overlap, frequency inversion and the channel routines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/mpeg/MpegAudioDecoder.h"
#include "codecs/mpeg/MpegHuffman.h"

namespace {

constexpr int kLines = 576;
constexpr int kMaxBigValues = 288;
constexpr int kReservoirCompactAbove = 6692;  // 8192 minus the largest frame's main data
constexpr int kSyncWord = 0xFFF;
constexpr int kSyncWordMpeg25 = 0xFFE;

// Scale-factor band boundaries: 23 long, 14 short, per table.
struct BandTable {
  // Band b covers the lines from entry b up to, but not including, entry b + 1. Short boundaries
  // count the lines of one window, 192 in all, so callers multiply them by 3 to get a position
  // among the 576 lines.
  int16_t longBands[23];
  int16_t shortBands[14];
};
constexpr BandTable kBands[7] = {
    // MPEG-1 44100, 48000, 32000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    // MPEG-2 22050, 24000, 16000 Hz (MPEG-2.5 11025 and 12000 Hz use the 16000 Hz table)
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // MPEG-2.5 8000 Hz
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}}};

constexpr int kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};
constexpr int kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr int kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// MPEG-2 scale-factor counts by [table][long, short, mixed][part].
constexpr int kLsfCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},   {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};

typedef float V4 __attribute__((vector_size(16)));

// y[m] = sum_k x[k] cos[k][m], m < 24 (the last six are zero), each lane summed in the order of k.
void Dct18Portable(const float* x, const float (*cos)[24], float* y24) {
  V4 acc[6] = {};
  for (int k = 0; k < 18; ++k) {
    const V4 xk = {x[k], x[k], x[k], x[k]};
    for (int q = 0; q < 6; ++q) {
      V4 c;
      std::memcpy(&c, &cos[k][4 * q], sizeof c);
      acc[q] += xk * c;
    }
  }
  std::memcpy(y24, acc, sizeof acc);
}

#if defined(__x86_64__)
// The same sums as Dct18Portable, lane for lane, with the accumulators held in registers.
__attribute__((target("avx"))) void Dct18Avx(const float* x, const float (*cos)[24], float* y24) {
  typedef float V8 __attribute__((vector_size(32)));
  typedef float U8 __attribute__((vector_size(32), aligned(4)));
  V8 acc0 = {}, acc1 = {}, acc2 = {};
#pragma GCC unroll 18
  for (int k = 0; k < 18; ++k) {
    const float v = x[k];
    const V8 xk = {v, v, v, v, v, v, v, v};
    // These loads assume 32-byte alignment, so the cosine table must have it; its rows are 96
    // bytes long, which keeps each row aligned. The output goes through U8 and needs only float
    // alignment.
    acc0 += xk * *reinterpret_cast<const V8*>(&cos[k][0]);
    acc1 += xk * *reinterpret_cast<const V8*>(&cos[k][8]);
    acc2 += xk * *reinterpret_cast<const V8*>(&cos[k][16]);
  }
  *reinterpret_cast<U8*>(y24) = acc0;
  *reinterpret_cast<U8*>(y24 + 8) = acc1;
  *reinterpret_cast<U8*>(y24 + 16) = acc2;
}
#endif

}  // namespace

// Sets dct18_, which Imdct calls without a check, so this must run before a granule is decoded.
// The portable version is the default and is replaced only when the running CPU reports AVX.
void MpegAudioDecoder::ChooseKernels() {
  dct18_ = &Dct18Portable;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx")) dct18_ = &Dct18Avx;
#endif
}

// Derives the band tables and granule count from id_, syncKind_ and sampleRateIndex_, which must
// already be set, and empties the reservoir. A following frame that refers back to earlier main
// data therefore comes out silent.
void MpegAudioDecoder::ConfigureLayer3(const MpegFrameHeader& header) {
  (void)header;
  reservoirFill_ = 0;
  mixedLongBands_ = id_ == 1 ? 8 : 6;
  int table;
  if (id_ == 1) {
    table = sampleRateIndex_;
  } else if (syncKind_ == 1) {
    table = 3 + sampleRateIndex_;
  } else {
    table = sampleRateIndex_ == 2 ? 6 : 5;
  }
  longBands_ = kBands[table].longBands;
  shortBands_ = kBands[table].shortBands;
  granules_ = id_ == 1 ? 2 : 1;
}

// Reads the header bits again from bit 12 and then the side information into side_, which the
// main-data stages use granule by granule. Returns false when a big-value count exceeds 288 pairs,
// the 576 lines of a granule; side_ is then only partly updated.
bool MpegAudioDecoder::ReadSideInfo(const uint8_t* input, int frameBytes, int& sideBytes) {
  frame_.Start(input, static_cast<size_t>(frameBytes), 12);
  frame_.Skip(3);
  const int protection = static_cast<int>(frame_.Read(1));
  frame_.Skip(8);
  const int mode = static_cast<int>(frame_.Read(2));
  const int modeExtension = static_cast<int>(frame_.Read(2));
  frame_.Skip(4);
  if (!protection) frame_.Skip(16);
  const int nch = channels_;
  msStereo_ = nch == 2 && mode == 1 && (modeExtension & 2);
  intensity_ = nch == 2 && mode == 1 && (modeExtension & 1);
  if (id_ == 1) {
    side_.mainDataBegin = static_cast<int>(frame_.Read(9));
    frame_.Skip(nch == 1 ? 5 : 3);
    for (int ch = 0; ch < nch; ++ch) side_.scfsi[ch] = static_cast<int>(frame_.Read(4));
    // Matches the bits read: stereo has 9 + 3 + 8 and four blocks of 59, which make 256 bits or 32
    // bytes; mono has 9 + 5 + 4 and two blocks, which make 136 bits or 17 bytes.
    sideBytes = nch == 1 ? 17 : 32;
  } else {
    side_.mainDataBegin = static_cast<int>(frame_.Read(8));
    frame_.Skip(nch == 1 ? 1 : 2);
    side_.scfsi[0] = side_.scfsi[1] = 0;
    sideBytes = nch == 1 ? 9 : 17;
  }
  // StereoMidSide adds and subtracts without the factor 1/sqrt(2). Two gain steps of 2^(1/4) each
  // supply it here.
  const int gainAdjust = gainOffset_ - (msStereo_ ? 2 : 0);
  for (int gr = 0; gr < granules_; ++gr) {
    for (int ch = 0; ch < nch; ++ch) {
      GranuleChannel& g = side_.gr[gr][ch];
      g.part23Length = static_cast<int>(frame_.Read(12));
      g.bigValues = static_cast<int>(frame_.Read(9));
      if (g.bigValues > kMaxBigValues) return false;
      g.globalGain = static_cast<int>(frame_.Read(8)) + gainAdjust;
      g.scalefacCompress = static_cast<int>(frame_.Read(id_ == 1 ? 4 : 9));
      const bool switched = frame_.Read(1) != 0;
      if (switched) {
        g.blockType = static_cast<int>(frame_.Read(2));
        g.mixed = frame_.Read(1) != 0;
        g.tableSelect[0] = static_cast<int>(frame_.Read(5));
        g.tableSelect[1] = static_cast<int>(frame_.Read(5));
        g.tableSelect[2] = 0;
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int>(frame_.Read(3));
        // With window switching the region sizes are not sent. Both 5 + 15 + 2 and 7 + 13 + 2
        // reach long boundary 22, the end of the spectrum, so region 2 is empty.
        if (id_ == 0 && g.blockType == 2) {
          g.region0Count = 5;
          g.region1Count = 15;
        } else {
          g.region0Count = 7;
          g.region1Count = 13;
        }
      } else {
        g.blockType = 0;
        g.mixed = false;
        for (int r = 0; r < 3; ++r) g.tableSelect[r] = static_cast<int>(frame_.Read(5));
        g.subblockGain[0] = g.subblockGain[1] = g.subblockGain[2] = 0;
        g.region0Count = static_cast<int>(frame_.Read(4));
        g.region1Count = static_cast<int>(frame_.Read(3));
      }
      // For MPEG-2 this is provisional: ReadScaleFactorsMpeg2 sets preflag from scalefacCompress
      // before Requantize reads it.
      g.preflag = id_ == 1 ? frame_.Read(1) != 0 : false;
      g.scalefacScale = static_cast<int>(frame_.Read(1));
      g.count1Table = static_cast<int>(frame_.Read(1));
    }
  }
  return true;
}

// Decodes one frame and returns the bytes consumed and the bytes written. {0, 0} means the frame
// was rejected, and each such exit comes before new main data is appended to the reservoir.
MpegDecodeResult MpegAudioDecoder::DecodeLayer3(const uint8_t* input, size_t available, uint8_t* output) {
  frame_.Start(input, 4);
  const int sync = static_cast<int>(frame_.Read(12));
  if (sync != kSyncWord && !(id_ == 0 && sync == kSyncWordMpeg25)) return {0, 0};
  const int length = FrameLengthOf(input);
  const int total = length + ((input[2] >> 1) & 1);
  if (length <= 0 || static_cast<size_t>(total) > available) return {0, 0};
  int sideBytes = 0;
  if (!ReadSideInfo(input, total, sideBytes)) return {0, 0};
  const int crcBytes = (input[1] & 1) ? 0 : 2;
  const int mainBytes = total - 4 - crcBytes - sideBytes;
  if (mainBytes < 0) return {0, 0};

  const int mainDataBegin = side_.mainDataBegin;
  // Compaction keeps just the bytes this frame refers back to. With a fill of 7000 and
  // mainDataBegin 400, bytes 6600 to 6999 move to the front and the fill becomes 400.
  // mainDataBegin has at most 9 bits, so the source cannot start before the array.
  if (reservoirFill_ > kReservoirCompactAbove) {
    std::memmove(reservoir_, reservoir_ + reservoirFill_ - mainDataBegin, static_cast<size_t>(mainDataBegin));
    reservoirFill_ = mainDataBegin;
  }
  if (reservoirFill_ + mainBytes > kReservoirBytes) return {0, 0};
  // Must be taken after the compaction and before the fill grows, since mainDataBegin counts back
  // from the end of the previous data.
  const int start = reservoirFill_ - mainDataBegin;
  std::memcpy(reservoir_ + reservoirFill_, input + 4 + crcBytes + sideBytes, static_cast<size_t>(mainBytes));
  reservoirFill_ += mainBytes;
  // The zero pad past the fill keeps every read of a corrupt granule inside the array.
  std::memset(reservoir_ + reservoirFill_, 0, kReservoirPad);

  // The frame needs bytes that were not collected, for instance just after ConfigureLayer3 emptied
  // the reservoir. It yields silence, but its main data is already stored, so later frames can use
  // it.
  if (start < 0) {
    std::memset(output, silenceByte_, static_cast<size_t>(outputBytes_));
    return {total, outputBytes_};
  }
  main_.Start(reservoir_, static_cast<size_t>(reservoirFill_), static_cast<size_t>(start) * 8);
  const int half = outputBytes_ / granules_;
  for (int gr = 0; gr < granules_; ++gr) DecodeGranule(gr, output + gr * half);
  return {total, outputBytes_};
}

// Fills the channel's scale factors from main_, which must stand at the start of the granule's
// data for this channel. Lower bands use slen1 and upper ones slen2; only blocks other than short
// and mixed can reuse values of granule 0.
void MpegAudioDecoder::ReadScaleFactorsMpeg1(int gr, int ch) {
  const GranuleChannel& g = side_.gr[gr][ch];
  ChannelSpectrum& s = spectrum_[ch];
  const int slen1 = kSlen1[g.scalefacCompress & 15];
  const int slen2 = kSlen2[g.scalefacCompress & 15];
  if (g.blockType == 2) {
    int firstShort = 0;
    if (g.mixed) {
      for (int b = 0; b < 8; ++b) s.scaleLong[b] = static_cast<int>(main_.Read(slen1));
      firstShort = 3;
    }
    for (int b = firstShort; b < 12; ++b) {
      const int slen = b < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) s.scaleShort[b][w] = static_cast<int>(main_.Read(slen));
    }
    s.scaleShort[12][0] = s.scaleShort[12][1] = s.scaleShort[12][2] = 0;
  } else {
    constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
      // The highest scfsi bit belongs to group 0, so 0101 lets granule 1 reuse bands 6-10 and
      // 16-20 and read the others.
      const bool reuse = gr == 1 && (side_.scfsi[ch] & (8 >> group));
      const int slen = group < 2 ? slen1 : slen2;
      for (int b = kGroupStart[group]; b < kGroupStart[group + 1]; ++b) {
        s.scaleLong[b] = reuse ? scaleLongGranule0_[ch][b] : static_cast<int>(main_.Read(slen));
      }
    }
    // The last band has no transmitted factor, but Requantize still reads one for it.
    s.scaleLong[21] = 0;
  }
  if (gr == 0) std::memcpy(scaleLongGranule0_[ch], s.scaleLong, sizeof s.scaleLong);
}

// Splits scalefacCompress into four field widths and a row of kLsfCounts, then reads the factors
// part by part. It also sets preflag and records for each band the largest value its width allows,
// which IntensityStereo compares with.
void MpegAudioDecoder::ReadScaleFactorsMpeg2(int ch) {
  GranuleChannel& g = side_.gr[0][ch];
  ChannelSpectrum& s = spectrum_[ch];
  int slen[4] = {0, 0, 0, 0};
  int table;
  const int sfc = g.scalefacCompress;
  if (ch == 1 && intensity_) {
    // The lowest bit selects a ratio set and the rest packs three widths: isc 100 gives 100 / 36 =
    // 2, then 28 / 6 = 4 and 28 % 6 = 4.
    const int isc = sfc >> 1;
    s.intensityScale = sfc & 1;
    if (isc < 180) {
      slen[0] = isc / 36, slen[1] = (isc % 36) / 6, slen[2] = (isc % 36) % 6;
      table = 3;
    } else if (isc < 244) {
      const int v = isc - 180;
      slen[0] = (v % 64) >> 4, slen[1] = (v % 16) >> 2, slen[2] = v % 4;
      table = 4;
    } else {
      const int v = isc - 244;
      slen[0] = v / 3, slen[1] = v % 3;
      table = 5;
    }
    g.preflag = false;
  } else if (sfc < 400) {
    slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc % 16) >> 2, slen[3] = sfc % 4;
    table = 0;
    g.preflag = false;
  } else if (sfc < 500) {
    const int v = sfc - 400;
    slen[0] = (v >> 2) / 5, slen[1] = (v >> 2) % 5, slen[2] = v % 4;
    table = 1;
    g.preflag = false;
  } else {
    const int v = sfc - 500;
    slen[0] = v / 3, slen[1] = v % 3;
    table = 2;
    g.preflag = true;
  }
  const int kind = g.blockType == 2 ? (g.mixed ? 2 : 1) : 0;
  // Cleared first because the counts stop short of the last band: a long row adds up to 21 of 22
  // bands, and a short row to 36 values, 12 of 13 bands.
  for (int b = 0; b < 22; ++b) s.scaleLong[b] = 0, s.maxPosLong[b] = 0;
  for (int b = 0; b < 13; ++b) {
    for (int w = 0; w < 3; ++w) s.scaleShort[b][w] = 0, s.maxPosShort[b][w] = 0;
  }
  int longBand = 0;
  int shortValue = kind == 2 ? 9 : 0;  // mixed blocks continue with short band 3
  for (int part = 0; part < 4; ++part) {
    const int count = kLsfCounts[table][kind][part];
    const int bits = slen[part];
    // Width 3 gives 7. Width 0 gives 0, so a position without bits equals its maximum and
    // IntensityStereo takes ratio entry 7 for it.
    const int maxPos = (1 << bits) - 1;
    for (int n = 0; n < count; ++n) {
      const int value = static_cast<int>(main_.Read(bits));
      if (kind == 0 || (kind == 2 && longBand < 6)) {
        if (longBand < 22) s.scaleLong[longBand] = value, s.maxPosLong[longBand] = maxPos;
        ++longBand;
      } else {
        const int band = shortValue / 3, w = shortValue % 3;
        if (band < 13) s.scaleShort[band][w] = value, s.maxPosShort[band][w] = maxPos;
        ++shortValue;
      }
    }
  }
}

namespace {
// A nonzero magnitude's sign bit, taken without a branch: the signs of coded values are as good as
// random, so a branch on them would be mispredicted half the time.
inline int TakeSign(mpeg::BitCursor& bits, int magnitude) {
  const int present = magnitude != 0;
  const int negative = present & static_cast<int>(bits.Peek32() >> 31);
  bits.Drop(present);
  // Two's-complement negation when `negative` is 1: 5 ^ -1 is -6, and adding 1 gives -5. With 0
  // the value passes unchanged.
  return (magnitude ^ -negative) + negative;
}
}  // namespace

// Fills `values` with the big-value pairs and then the quadruples, and sets `nonzero` to the
// number of lines covered. Later entries may keep old contents, so callers must not read past that
// count. On false, `nonzero` is not written and the caller must treat the channel as empty.
bool MpegAudioDecoder::ReadHuffman(const GranuleChannel& g, int* values, size_t endBit, int& nonzero) {
  const int bigLines = std::min(g.bigValues * 2, bandLimit_);
  const int region1 = std::min<int>(longBands_[std::min(g.region0Count + 1, 22)], bigLines);
  const int region2 = std::min<int>(longBands_[std::min(g.region0Count + g.region1Count + 2, 22)], bigLines);
  int i = 0;
  mpeg::BitCursor bits(main_);
  for (int region = 0; region < 3; ++region) {
    const int end = region == 0 ? region1 : region == 1 ? region2 : bigLines;
    const mpeg::HuffmanTable& table = mpeg::BigValueTable(g.tableSelect[region]);
    if (!table.lookup) {
      for (; i < end; ++i) values[i] = 0;
      continue;
    }
    const int linbits = table.linbits;
    for (; i < end; i += 2) {
      // A code (up to 19 bits) and two values' linbits and signs (up to 14 bits each).
      bits.Ensure(47);
      const uint32_t symbol = mpeg::DecodeHuffman(table, bits);
      int x = static_cast<int>(symbol >> 4), y = static_cast<int>(symbol & 15);
      // 15 is an escape only in tables with linbits: with 4 of them reading 0110, x becomes 15 + 6
      // = 21. Each value's linbits come right before its sign, and x is completed before y.
      if (x == 15 && linbits) x += static_cast<int>(bits.Take(linbits));
      x = TakeSign(bits, x);
      if (y == 15 && linbits) y += static_cast<int>(bits.Take(linbits));
      y = TakeSign(bits, y);
      values[i] = x;
      values[i + 1] = y;
    }
  }
  i = bigLines;
  if (bits.Position() > endBit) return false;
  const mpeg::HuffmanTable& quads = mpeg::QuadTable(g.count1Table);
  while (i < bandLimit_ && bits.Position() < endBit) {
    bits.Ensure(32);
    const uint32_t q = mpeg::DecodeHuffman(quads, bits);
    int v[4];
    // Bit 3 of the symbol is the first of the four values, and a sign bit follows only for those
    // that are 1.
    for (int k = 0; k < 4; ++k) v[k] = TakeSign(bits, static_cast<int>((q >> (3 - k)) & 1));
    // A quadruple that runs past the granule's bits belongs to no value; it is dropped.
    if (bits.Position() > endBit) break;
    for (int k = 0; k < 4 && i + k < kLines; ++k) values[i + k] = v[k];
    i += 4;
  }
  nonzero = std::min(i, kLines);
  return true;
}

// Scales the first s.nonzero values into s.xr and notes the last band holding a nonzero value, per
// window for short blocks. The caller must have set s.nonzero and cleared s.xr, since lines beyond
// the coded ones are not written.
void MpegAudioDecoder::Requantize(const GranuleChannel& g, const int* values, ChannelSpectrum& s) {
  const int gainIndex = std::clamp(g.globalGain + 6, 0, 261);
  const float gain = gain_[gainIndex];
  const int sfs = g.scalefacScale & 1;
  const int nonzero = s.nonzero;
  s.lastBandLong = -1;
  s.lastBandShort[0] = s.lastBandShort[1] = s.lastBandShort[2] = -1;
  auto dequant = [this](int v) -> float {
    // The unsigned compare tests -32 <= v < 32 at once. Beyond the table, v * |v|^(1/3) keeps the
    // sign: 64 gives 64 * 4 = 256.
    if (static_cast<unsigned>(v + 32) < 64u) return pow43_[v + 32];
    const float f = static_cast<float>(v);
    return f * std::pow(std::fabs(f), 0.33333334f);
  };
  int longEnd = 22;  // long bands processed
  int firstShort = 13;
  if (g.blockType == 2) {
    longEnd = g.mixed ? mixedLongBands_ : 0;
    firstShort = g.mixed ? 3 : 0;
  }
  float* xr = s.xr;
  for (int b = 0; b < longEnd; ++b) {
    const int lo = longBands_[b];
    if (lo >= nonzero) break;
    const int hi = std::min<int>(longBands_[b + 1], nonzero);
    const int pre = g.preflag ? kPretab[b] : 0;
    const float mult = gain * scaleMultiplier_[sfs][pre][s.scaleLong[b] & 31];
    int any = 0;
    for (int i = lo; i < hi; ++i) {
      const int v = values[i];
      any |= v;
      xr[i] = dequant(v) * mult;
    }
    if (any) s.lastBandLong = b;
  }
  for (int b = firstShort; b < 13; ++b) {
    const int lo = 3 * shortBands_[b];
    if (lo >= nonzero) break;
    const int width = shortBands_[b + 1] - shortBands_[b];
    for (int w = 0; w < 3; ++w) {
      const float mult = gain * subblockGain_[g.subblockGain[w] & 7] * scaleMultiplier_[sfs][0][s.scaleShort[b][w] & 31];
      const int from = lo + w * width;
      // A window that starts past the coded lines makes this negative, and the loop is then
      // skipped.
      const int count = std::min(width, nonzero - from);
      int any = 0;
      for (int k = 0; k < count; ++k) {
        const int v = values[from + k];
        any |= v;
        // Coded values come window by window, while xr interleaves the windows. In band 0 of width
        // 4, the third value of window 1 is values[6] and goes to xr[0 + 3 * 2 + 1] = xr[7].
        xr[lo + 3 * k + w] = dequant(v) * mult;
      }
      if (any) s.lastBandShort[w] = b;
    }
  }
  // Reordering spreads the last short band's values over the whole band.
  int reach = nonzero;
  for (int b = firstShort; b < 13 && 3 * shortBands_[b] < nonzero; ++b) reach = 3 * shortBands_[b + 1];
  s.nonzero = std::min(std::max(reach, nonzero), kLines);
}

void MpegAudioDecoder::StereoMidSide(int limitLines) {
  float* l = spectrum_[0].xr;
  float* r = spectrum_[1].xr;
  for (int i = 0; i < limitLines; ++i) {
    const float m = l[i], s = r[i];
    l[i] = m + s;
    r[i] = m - s;
  }
}

// Rebuilds both channels from the left one in the bands above the right channel's last nonzero
// band, where the right channel's scale factors serve as positions. It relies on the last bands
// noted by Requantize and must run before AliasReduce mixes lines across subbands.
void MpegAudioDecoder::IntensityStereo(const GranuleChannel& right) {
  ChannelSpectrum& L = spectrum_[0];
  ChannelSpectrum& R = spectrum_[1];
  const int ms = msStereo_ ? 1 : 0;
  const int leftCount = L.nonzero;
  auto apply = [&](int line, const float* ratio) {
    const float v = L.xr[line];
    L.xr[line] = v * ratio[0];
    R.xr[line] = v * ratio[1];
  };
  if (right.blockType != 2) {
    for (int b = R.lastBandLong + 1; b <= 20; ++b) {
      const int pos = R.scaleLong[b];
      const float* ratio;
      if (id_ == 1) {
        ratio = isRatio1_[ms][std::min(pos, 7)];
      } else {
        ratio = pos == R.maxPosLong[b] ? isRatio1_[ms][7] : isRatio2_[ms][R.intensityScale & 1][pos & 31];
      }
      const int hi = std::min<int>(longBands_[b + 1], leftCount);
      for (int i = longBands_[b]; i < hi; ++i) apply(i, ratio);
    }
  } else {
    const int floor = right.mixed ? 3 : 0;
    // MPEG-1 starts all three windows above the highest last band, MPEG-2 each window above its
    // own: last bands 4, 2 and 5 give starts of 6, 6, 6 or of 5, 3, 6.
    const int common = std::max({R.lastBandShort[0], R.lastBandShort[1], R.lastBandShort[2]}) + 1;
    for (int w = 0; w < 3; ++w) {
      const int startBand = std::max(floor, id_ == 1 ? common : R.lastBandShort[w] + 1);
      for (int b = startBand; b <= 11; ++b) {
        const int pos = R.scaleShort[b][w];
        const float* ratio;
        if (id_ == 1) {
          ratio = isRatio1_[ms][std::min(pos, 7)];
        } else {
          ratio = pos == R.maxPosShort[b][w] ? isRatio1_[ms][7] : isRatio2_[ms][R.intensityScale & 1][pos & 31];
        }
        const int lo = 3 * shortBands_[b];
        const int width = shortBands_[b + 1] - shortBands_[b];
        for (int k = 0; k < width; ++k) {
          const int line = lo + 3 * k + w;
          if (line < leftCount) apply(line, ratio);
        }
      }
    }
  }
  // The right channel now has data up to the left one's count, and Imdct skips subbands beyond
  // nonzero.
  R.nonzero = std::max(R.nonzero, leftCount);
}

void MpegAudioDecoder::AliasReduce(const GranuleChannel& g, ChannelSpectrum& s) {
  if (g.blockType == 2 && !g.mixed) return;
  int boundaries = std::min((s.nonzero + 7) / 18, 31);
  if (g.blockType == 2) boundaries = std::min(boundaries, 1);
  float* x = s.xr;
  for (int b = 1; b <= boundaries; ++b) {
    for (int k = 0; k < 8; ++k) {
      const float lo = x[18 * b - 1 - k], hi = x[18 * b + k];
      x[18 * b - 1 - k] = lo * aliasCs_[k] - hi * aliasCa_[k];
      x[18 * b + k] = hi * aliasCs_[k] + lo * aliasCa_[k];
    }
  }
  // The butterflies carry data up to 8 lines above the last boundary, which Imdct could cut off if
  // the count stayed.
  if (boundaries > 0) s.nonzero = std::max(s.nonzero, 18 * boundaries + 8);
}

// IMDCT of one channel's subbands into the time slots, with the overlap of `overlapChannel`, frequency
// inversion included. With `accumulate` the result is added to the slots and the overlap (the mix of
// two channels with different block types). Returns the subbands that held data.
int MpegAudioDecoder::Imdct(const GranuleChannel& g, const ChannelSpectrum& s, int overlapChannel, float* slots,
                            bool accumulate) {
  float (*overlap)[18] = overlap_[overlapChannel];
  const int count = std::min((s.nonzero + 17) / 18, synthSubbands_);
  int longSubbands = count;
  // The long part of a mixed block is 36 / 18 = 2 subbands, or 72 / 18 = 4 with the 8000 Hz table.
  if (g.blockType == 2) longSubbands = g.mixed ? std::min(count, longBands_[mixedLongBands_] / 18) : 0;
  const float* longWindow = imdctWindow_[g.blockType == 2 ? 0 : g.blockType & 3];
  alignas(16) float y[36];
  for (int sb = 0; sb < count; ++sb) {
    const float* X = s.xr + 18 * sb;
    if (sb < longSubbands) {
      // 18-point DCT-IV, then the IMDCT's symmetries give the 36 outputs.
      alignas(32) float Y[24];
      dct18_(X, imdctCos36_, Y);
      for (int i = 0; i < 9; ++i) y[i] = Y[i + 9] * longWindow[i];
      for (int i = 9; i < 27; ++i) y[i] = -Y[26 - i] * longWindow[i];
      for (int i = 27; i < 36; ++i) y[i] = -Y[i - 27] * longWindow[i];
    } else {
      // The three short windows land at 6-17, 12-23 and 18-29 and overlap by 6, so they are added
      // into y; the outer 6 samples at each end stay zero.
      std::fill(y, y + 36, 0.0f);
      const float* win = imdctWindow_[2];
      for (int w = 0; w < 3; ++w) {
        float Y[6] = {};
        for (int k = 0; k < 6; ++k) {
          const float xk = X[3 * k + w];
          for (int m = 0; m < 6; ++m) Y[m] += xk * imdctCos12_[k][m];
        }
        float z[12];
        for (int i = 0; i < 3; ++i) z[i] = Y[i + 3];
        for (int i = 3; i < 9; ++i) z[i] = -Y[8 - i];
        for (int i = 9; i < 12; ++i) z[i] = -Y[i - 9];
        for (int i = 0; i < 12; ++i) y[6 + 6 * w + i] += z[i] * win[i];
      }
    }
    float* ov = overlap[sb];
    const bool invert = sb & 1;
    for (int t = 0; t < 18; ++t) {
      // The old overlap enters only in the first pass. By the time of an accumulating pass, ov
      // already holds the first pass's second half, which belongs to the next granule and must not
      // sound yet.
      float v = accumulate ? y[t] : y[t] + ov[t];
      if (invert && (t & 1)) v = -v;
      float& slot = slots[32 * t + sb];
      slot = accumulate ? slot + v : v;
      ov[t] = accumulate ? ov[t] + y[18 + t] : y[18 + t];
    }
  }
  if (!accumulate) {
    // Subbands at or above `held` are taken to have no overlap. Those from `count` up to `held`
    // still owe the second half of an earlier granule: it is output once and cleared, so the lower
    // count stored below stays true.
    const int held = overlapSubbands_[overlapChannel];
    for (int sb = count; sb < 32; ++sb) {
      float* ov = overlap[sb];
      const bool invert = sb & 1;
      if (sb < held) {
        for (int t = 0; t < 18; ++t) {
          slots[32 * t + sb] = (invert && (t & 1)) ? -ov[t] : ov[t];
          ov[t] = 0.0f;
        }
      } else {
        for (int t = 0; t < 18; ++t) slots[32 * t + sb] = 0.0f;
      }
    }
    overlapSubbands_[overlapChannel] = count;
  } else {
    overlapSubbands_[overlapChannel] = std::max(overlapSubbands_[overlapChannel], count);
  }
  return count;
}

// Takes one granule from bits to samples. Both channels must be read and requantised before the
// stereo step combines them, and alias reduction and the IMDCT follow because they work on the
// final left and right spectra.
void MpegAudioDecoder::DecodeGranule(int gr, uint8_t* output) {
  const int nch = channels_;
  for (int ch = 0; ch < nch; ++ch) {
    const GranuleChannel& g = side_.gr[gr][ch];
    ChannelSpectrum& s = spectrum_[ch];
    const size_t startBit = main_.Position();
    // part23Length counts scale factors and Huffman data together, so the start is taken before
    // either is read.
    const size_t endBit = startBit + static_cast<size_t>(g.part23Length);
    if (id_ == 1) {
      ReadScaleFactorsMpeg1(gr, ch);
    } else {
      ReadScaleFactorsMpeg2(ch);
    }
    std::memset(s.xr, 0, sizeof s.xr);
    int nonzero = 0;
    if (!ReadHuffman(g, values_, endBit, nonzero)) {
      // The granule's Huffman data overran its length: this granule and channel stay silent.
      nonzero = 0;
    }
    nonzero = std::min(nonzero, g.blockType == 2 ? shortLimit_ : longLimit_);
    s.nonzero = nonzero;
    Requantize(g, values_, s);
    // The next channel starts at the stated length, whether this one left bits unused or ran over.
    main_.SetPosition(endBit);
  }
  if (nch == 2) {
    ChannelSpectrum& L = spectrum_[0];
    ChannelSpectrum& R = spectrum_[1];
    if (msStereo_) {
      int limit = std::max(L.nonzero, R.nonzero);
      if (intensity_) {
        const GranuleChannel& right = side_.gr[gr][1];
        if (right.blockType == 2) {
          const int last = std::max({R.lastBandShort[0], R.lastBandShort[1], R.lastBandShort[2]});
          // M/S ends with the right channel's last nonzero band, since intensity coding takes over
          // above it. If a mixed block has data only in its long bands, the end comes from the
          // long table; with no data at all, boundary 0 gives a limit of 0.
          limit = last < 0 && right.mixed ? longBands_[R.lastBandLong + 1] : 3 * shortBands_[last + 1];
        } else {
          limit = longBands_[R.lastBandLong + 1];
        }
      }
      StereoMidSide(std::min(limit, kLines));
    }
    if (intensity_) IntensityStereo(side_.gr[gr][1]);
    if (msStereo_) L.nonzero = R.nonzero = std::max(L.nonzero, R.nonzero);
  }
  for (int ch = 0; ch < nch; ++ch) AliasReduce(side_.gr[gr][ch], spectrum_[ch]);
  SynthesizeChannels(gr, output);
}

void MpegAudioDecoder::SynthesizeChannels(int gr, uint8_t* output) {
  float* slots = &slots_[0][0];
  switch (routing_) {
    case 0:
    case 3:
      Imdct(side_.gr[gr][0], spectrum_[0], 0, slots, false);
      synth3_(synthesis_, slots, output, 0);
      break;
    case 4:
      Imdct(side_.gr[gr][1], spectrum_[1], 1, slots, false);
      synth3_(synthesis_, slots, output, 0);
      break;
    case 2: {
      const GranuleChannel& g0 = side_.gr[gr][0];
      const GranuleChannel& g1 = side_.gr[gr][1];
      ChannelSpectrum& L = spectrum_[0];
      const ChannelSpectrum& R = spectrum_[1];
      // The IMDCT is linear, so with equal windows adding the spectra first gives the same mix for
      // one transform instead of two.
      if (g0.blockType == g1.blockType && !g0.mixed && !g1.mixed) {
        const int lines = std::min(std::max(L.nonzero, R.nonzero), bandLimit_);
        for (int i = 0; i < lines; ++i) L.xr[i] += R.xr[i];
        L.nonzero = std::max(L.nonzero, lines);
        Imdct(g0, L, 0, slots, false);
      } else {
        // The order matters: the first call writes the slots and consumes overlap 0, the second
        // adds to both. Sharing overlap 0 lets granules switch between this path and the summed
        // one.
        Imdct(g0, L, 0, slots, false);
        Imdct(g1, R, 0, slots, true);
      }
      synth3_(synthesis_, slots, output, 0);
      break;
    }
    default:
      // Both channels use the same slots, so each is synthesised before the next overwrites them.
      for (int ch = 0; ch < 2; ++ch) {
        Imdct(side_.gr[gr][ch], spectrum_[ch], ch, slots, false);
        synth3_(synthesis_, slots, output, ch);
      }
  }
}
