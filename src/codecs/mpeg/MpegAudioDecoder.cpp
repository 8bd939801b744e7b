#include "codecs/mpeg/MpegAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// In Hz; a lower limit asked for is raised to this, so that some subbands are still decoded.
constexpr int kMinFrequencyLimit = 1000;
constexpr int kSyncWord = 0xFFF;

// Layer II quantisation classes: 0 none, then 3, 5, 7, 9, 15, 31 ... 65535 levels.
constexpr int kLevels[18] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
// Bits per group of three samples, by class (classes 1, 2 and 4 are coded as one grouped code).
constexpr int kGroupBits[18] = {0, 5, 7, 9, 10, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48};

// The allocation tables: four groups of subbands with 4, 4, 3 and 2 allocation bits, and the class each
// allocation value selects in each group.
constexpr int kAllocationBits[4] = {4, 4, 3, 2};
// A group's allocation value, read from the stream, picks the class within that group's row.
// Groups follow each other from the lowest subband up.
struct AllocationTable {
  int groupSizes[4];
  int8_t classes[4][16];
};
// Indexed by the allocation value: 2, for example, selects class 3, which has 7 levels.
constexpr int8_t kRowFull4[16] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr int8_t kRowMid4[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17};
// Rows for three and two allocation bits fill only 8 or 4 places. The rest are zero and out of
// reach, as the field cannot hold a larger value.
constexpr int8_t kRowHigh3[16] = {0, 1, 2, 3, 4, 5, 6, 17};
constexpr int8_t kRowTop2[16] = {0, 1, 2, 17};
constexpr int8_t kRowLow4[16] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int8_t kRowLow3[16] = {0, 1, 2, 4, 5, 6, 7, 8};
constexpr int8_t kRowLsf4[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int8_t kRowLsf2[16] = {0, 1, 2, 4};

// Copies 16 entries whatever the field's width, so each row must be that long. A null row belongs
// to a group without subbands and leaves zeros.
AllocationTable MakeTable(int g0, int g1, int g2, int g3, const int8_t* r0, const int8_t* r1, const int8_t* r2,
                          const int8_t* r3) {
  AllocationTable t{{g0, g1, g2, g3}, {}};
  const int8_t* rows[4] = {r0, r1, r2, r3};
  for (int g = 0; g < 4; ++g) {
    if (rows[g]) std::copy(rows[g], rows[g] + 16, t.classes[g]);
  }
  return t;
}

// The group sizes add up to the number of coded subbands: 27, 30, 8, 12 and 30 for tables 0 to 4.
AllocationTable Layer2Table(int number) {
  switch (number) {
    case 0: return MakeTable(3, 8, 12, 4, kRowFull4, kRowMid4, kRowHigh3, kRowTop2);
    case 1: return MakeTable(3, 8, 12, 7, kRowFull4, kRowMid4, kRowHigh3, kRowTop2);
    case 2: return MakeTable(2, 0, 6, 0, kRowLow4, nullptr, kRowLow3, nullptr);
    case 3: return MakeTable(2, 0, 10, 0, kRowLow4, nullptr, kRowLow3, nullptr);
    default: return MakeTable(4, 0, 7, 19, kRowLsf4, nullptr, kRowLow3, kRowLsf2);
  }
}

// MPEG-1 layer II table by [single channel][sample-rate index][bit-rate index]; -1 not allowed.
constexpr int8_t kLayer2Selection[2][3][16] = {
    {{1, -1, -1, -1, 2, -1, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1},
     {0, -1, -1, -1, 2, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1},
     {1, -1, -1, -1, 3, -1, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1}},
    {{1, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1},
     {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1},
     {1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1}}};

// Joint-stereo bound in subbands by mode extension (stereo and dual channel use all 32).
constexpr int kJointBound[4] = {4, 8, 12, 16};

}  // namespace

// Zeroes the whole object, which is sound only while it has no virtual functions and no members
// that own anything. tablesReady_ is cleared too, so the next Configure builds the tables again.
void MpegAudioDecoder::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  layer_ = Layer::kNone;
}

// Clears what earlier frames left behind but keeps the configuration and tables, so decoding can
// go on at another place in the same stream.
void MpegAudioDecoder::ResetStream() {
  reservoirFill_ = 0;
  std::memset(reservoir_, 0, sizeof reservoir_);
  std::memset(overlap_, 0, sizeof overlap_);
  overlapSubbands_[0] = overlapSubbands_[1] = 0;
  std::memset(samples_, 0, sizeof samples_);
  mpeg::ResetSynthesis(synthesis_);
}

void MpegAudioDecoder::BuildTables() {
  // Scale factors halve every three steps. Index 0 stands for 2.0 on a 16-bit scale, 65536, and
  // index 3 for 1.0, 32768.
  for (int i = 0; i < 64; ++i) layer2Multiplier_[i] = static_cast<float>(std::pow(2.0, -i / 3.0) * 65536.0);
  // Starts at class 1, because class 0 has no levels and would divide by zero.
  for (int c = 1; c < 18; ++c) dequant_[c] = static_cast<float>(2.0 / kLevels[c]);
  // Indexed by bits per sample; n bits code 2^n - 1 levels, so 2 bits give a step of 2/3.
  for (int n = 2; n <= 16; ++n) layer1Dequant_[n] = static_cast<float>(2.0 / ((1 << n) - 1));
  // Layer II grouped codes: the three values of each code (fourth column unused). Codes beyond a
  // class's last group (corrupt input) still give values inside the class's range of digits.
  for (int code = 0; code < 1024; ++code) {
    // A code is a three-digit number in base 3, 5 or 9, lowest digit first, and each digit is
    // shifted to centre on zero. Code 5 in base 3 has the digits 2, 1, 0 and gives 1, 0, -1. The
    // limits 32, 128 and 1024 are what 5, 7 and 10 bits can hold.
    int v3 = code, v5 = code, v9 = code;
    for (int i = 0; i < 3; ++i) {
      if (code < 32) group3_[code][i] = static_cast<float>(v3 % 3 - 1);
      if (code < 128) group5_[code][i] = static_cast<float>(v5 % 5 - 2);
      group9_[code][i] = static_cast<float>(v9 % 9 - 4);
      v3 /= 3;
      v5 /= 5;
      v9 /= 9;
    }
  }
  // Four steps double the gain, and index 156 is a gain of 1.
  for (int i = 0; i < 262; ++i) gain_[i] = static_cast<float>(std::pow(2.0, (i - 156) / 4.0));
  for (int s = 0; s < 2; ++s) {
    for (int t = 0; t < 4; ++t) {
      // The first index chooses half or whole powers of two per step: a sum t + f of 2 gives 0.5
      // for s = 0 and 0.25 for s = 1.
      for (int f = 0; f < 32; ++f) scaleMultiplier_[s][t][f] = static_cast<float>(std::pow(2.0, -(t + f) * (1 + s) / 2.0));
    }
  }
  // Stored with an offset of 32 so that small signed values index directly: -8 is found at 24 and
  // gives -16.
  for (int x = -32; x < 32; ++x) {
    const double m = std::pow(std::abs(x), 4.0 / 3.0);
    pow43_[x + 32] = static_cast<float>(x < 0 ? -m : m);
  }
  for (int g = 0; g < 8; ++g) subblockGain_[g] = static_cast<float>(std::pow(2.0, -2.0 * g));
  constexpr double kAliasCi[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  // The squares of each pair add up to 1, so the butterfly that uses them is a rotation and keeps
  // the energy.
  for (int i = 0; i < 8; ++i) {
    const double root = std::sqrt(1.0 + kAliasCi[i] * kAliasCi[i]);
    aliasCs_[i] = static_cast<float>(1.0 / root);
    aliasCa_[i] = static_cast<float>(kAliasCi[i] / root);
  }
  const double pi = 3.14159265358979323846;
  for (int ms = 0; ms < 2; ++ms) {
    const double k = ms ? std::sqrt(2.0) : 1.0;
    for (int pos = 0; pos < 7; ++pos) {
      // Splits one signal between left and right: position 3 has a tangent of 1 and gives each
      // side half. At position 6 the tangent is huge but finite in floating point, so left comes
      // out as 1 and right as practically 0.
      const double t = std::tan(pos * pi / 12.0);
      isRatio1_[ms][pos][0] = static_cast<float>(k * t / (1.0 + t));
      isRatio1_[ms][pos][1] = static_cast<float>(k * 1.0 / (1.0 + t));
    }
    // Position 7 lies outside the tangent rule and gets fixed ratios.
    isRatio1_[ms][7][0] = 1.0f;
    isRatio1_[ms][7][1] = ms ? 1.0f : 0.0f;
    for (int scale = 0; scale < 2; ++scale) {
      const double io = std::pow(2.0, scale ? -0.5 : -0.25);
      for (int pos = 0; pos < 32; ++pos) {
        double left = 1.0, right = 1.0;
        // Odd positions weaken the left side, even ones the right, and 0 leaves both whole. For
        // scale 1, position 3 gives left = 2^(-0.5 * 2) = 0.5 and right = 1.
        if (pos % 2 == 1) {
          left = std::pow(io, (pos + 1) / 2);
        } else if (pos > 0) {
          right = std::pow(io, pos / 2);
        }
        isRatio2_[ms][scale][pos][0] = static_cast<float>(k * left);
        isRatio2_[ms][scale][pos][1] = static_cast<float>(k * right);
      }
    }
  }
  // The first index is the block type: 0 long, 1 start, 2 short, 3 stop. A start window rises like
  // a long one and falls like a short one, and a stop window is its mirror image, so neighbouring
  // blocks of different length overlap properly.
  for (int i = 0; i < 36; ++i) {
    const double longWindow = std::sin(pi / 36.0 * (i + 0.5));
    imdctWindow_[0][i] = static_cast<float>(longWindow);
    double start = 0.0;
    if (i < 18) start = longWindow;
    else if (i < 24) start = 1.0;
    else if (i < 30) start = std::sin(pi / 12.0 * (i - 18 + 0.5));
    imdctWindow_[1][i] = static_cast<float>(start);
    double stop = 0.0;
    if (i >= 18) stop = longWindow;
    else if (i >= 12) stop = 1.0;
    else if (i >= 6) stop = std::sin(pi / 12.0 * (i - 6 + 0.5));
    imdctWindow_[3][i] = static_cast<float>(stop);
    // A short window is only 12 samples long; the rest of its row is zero.
    imdctWindow_[2][i] = i < 12 ? static_cast<float>(std::sin(pi / 12.0 * (i + 0.5))) : 0.0f;
  }
  // An 18 by 18 table is enough for a 36-sample output, because the other outputs repeat these by
  // symmetry. The 6 by 6 table below does the same for short blocks.
  for (int k = 0; k < 18; ++k) {
    for (int m = 0; m < 18; ++m) imdctCos36_[k][m] = static_cast<float>(std::cos(pi / 72.0 * (2 * m + 1) * (2 * k + 1)));
  }
  for (int k = 0; k < 6; ++k) {
    for (int m = 0; m < 6; ++m) imdctCos12_[k][m] = static_cast<float>(std::cos(pi / 24.0 * (2 * m + 1) * (2 * k + 1)));
  }
  ChooseKernels();
  tablesReady_ = true;
}

int MpegAudioDecoder::SubbandsFor(int sampleRate, int frequencyLimit) const {
  const int64_t limit = std::max(frequencyLimit, kMinFrequencyLimit);
  // A subband is sampleRate / 64 wide, and adding half the rate rounds to the nearest count. At
  // 44100 Hz a limit of 16000 gives (22050 + 1024000) / 44100 = 23.
  int n = static_cast<int>((sampleRate / 2 + 64 * limit) / sampleRate);
  // A reduced output rate can carry fewer subbands, so half and quarter rate lower the ceiling.
  const int cap = reduction_ == 0 ? 31 : reduction_ == 1 ? 15 : 8;
  return std::min(n, cap);
}

// Returns 1 when ready. Each refusal returns 0 and leaves the layer at kNone, so that DecodeFrame
// then yields nothing instead of using a half-made setup.
int MpegAudioDecoder::Configure(const MpegFrameHeader& header, int frameLength, int reduction, int conversion,
                                int frequencyLimit) {
  if (!tablesReady_) BuildTables();
  layer_ = Layer::kNone;
  // The header numbers the layers backwards: code 1 is layer III and code 3 is layer I.
  switch (header.layerCode) {
    case 1: layer_ = Layer::kThree; break;
    case 2: layer_ = Layer::kTwo; break;
    case 3: layer_ = Layer::kOne; break;
    default: return 0;
  }
  // A reserved sample-rate index leaves no rate to divide by: refused for every layer.
  if (header.sampleRateIndex < 0 || header.sampleRateIndex > 2 || header.syncKind == 0) {
    layer_ = Layer::kNone;
    return 0;
  }
  reduction_ = std::clamp(reduction, 0, 2);
  // Kept for frames with bit-rate index 0, whose length no table gives.
  frameLength_ = frameLength;
  conversion_ = conversion;
  id_ = header.id & 1;
  syncKind_ = header.syncKind;
  sampleRateIndex_ = header.sampleRateIndex;
  lsf_ = id_ == 0 ? 1 : 0;
  channels_ = header.mode == 3 ? 1 : 2;
  const int routingBits = conversion & 3;
  const bool eightBit = (conversion & kConvert8Bit) != 0;
  // 0 means a single-channel source, and 1 to 4 are the ways of treating two channels. Conversion
  // bits of 0 keep stereo; any other value makes one output channel.
  routing_ = channels_ == 1 ? 0 : routingBits + 1;
  outChannels_ = (channels_ == 1 || routingBits != 0) ? 1 : 2;
  // 8-bit samples are unsigned, so their silence is the middle value 128.
  silenceByte_ = eightBit ? 128 : 0;

  int samplesPerChannel = 0;
  if (layer_ == Layer::kThree) {
    sampleRate_ = mpeg::HeaderSampleRate(id_, sampleRateIndex_, syncKind_);
    ConfigureLayer3(header);
    decodeSubbands_ = SubbandsFor(sampleRate_, frequencyLimit);
    // Recomputed by ConfigureLayer3's band limit rules with the subband count.
    samplesPerChannel = (id_ == 1 ? 1152 : 576) >> reduction_;
    // Functions are ordered by sample size, then reduction, then output channels. Half rate, 8
    // bits, two channels gives 2 * (1 + 3) + 1 = 9.
    synth3_ = mpeg::GetLayer3Synthesis(2 * (reduction_ + (eightBit ? 3 : 0)) + outChannels_ - 1);
    // Four steps of gain_ are a factor of two, so this offset stands for half the level.
    gainOffset_ = (channels_ == 2 && routing_ == 2) ? -4 : 0;
    const int n = decodeSubbands_;
    const int limitLines = 18 * n;
    // Uses the band edges, so it has to follow ConfigureLayer3.
    longLimit_ = id_ == 1 ? 576 : longBands_[21];
    shortLimit_ = id_ == 1 ? 576 : 3 * shortBands_[12];
    // Alias reduction reaches 8 lines into the next subband, so that many are kept beyond the
    // coded ones, though not past the subbands decoded. The two limits are cut down only
    // afterwards, as this line needs the uncut longLimit_.
    bandLimit_ = std::min(longLimit_ + 8, limitLines);
    longLimit_ = std::min(longLimit_, bandLimit_);
    shortLimit_ = std::min(shortLimit_, bandLimit_);
    // Rounds up to whole subbands of 18 lines: 414 lines need 23, 415 need 24.
    synthSubbands_ = (bandLimit_ + 17) / 18;
  } else {
    sampleRate_ = mpeg::HeaderSampleRate(id_, sampleRateIndex_, 1);
    if (layer_ == Layer::kTwo) {
      if (!ConfigureLayer2(header)) {
        layer_ = Layer::kNone;
        return 0;
      }
    } else {
      sbLimit_ = 32;
    }
    // There is nothing to decode above the subbands the stream codes, whatever the frequency limit
    // allows.
    decodeSubbands_ = std::min(SubbandsFor(sampleRate_, frequencyLimit), sbLimit_);
    samplesPerChannel = (layer_ == Layer::kOne ? 384 : 1152) >> reduction_;
    // Five routings for each of three reductions, then the same again for 8 bits. Half rate, 8
    // bits, routing 2 gives 5 + 15 + 2 = 22.
    synth12_ = mpeg::GetLayer12Synthesis(reduction_ * 5 + (eightBit ? 15 : 0) + routing_);
  }
  const int values = samplesPerChannel * outChannels_;
  // A full-rate layer II frame in 16-bit stereo has 1152 * 2 = 2304 values and takes 4608 bytes;
  // the output buffer has to hold that much per frame.
  outputBytes_ = values * (eightBit ? 1 : 2);
  outputInfo_ = MpegOutputInfo{outChannels_, values, sampleRate_ >> reduction_, eightBit ? 8 : 16, frameLength, 0};
  ResetStream();
  return 1;
}

bool MpegAudioDecoder::ConfigureLayer2(const MpegFrameHeader& header) {
  // Table 4 serves the low sampling rates; MPEG-1 picks its table by channels, sample rate and bit
  // rate.
  int number = 4;
  if (id_ == 1) {
    const int single = header.mode == 3 ? 1 : 0;
    number = kLayer2Selection[single][sampleRateIndex_][header.bitRateIndex & 15];
    // This combination is not allowed. It is refused before any member is changed.
    if (number < 0) return false;
  }
  const AllocationTable table = Layer2Table(number);
  sbLimit_ = 0;
  for (int g = 0; g < 4; ++g) {
    groupSizes_[g] = table.groupSizes[g];
    sbLimit_ += table.groupSizes[g];
    std::copy(table.classes[g], table.classes[g] + 16, classes_[g]);
  }
  return true;
}

int MpegAudioDecoder::FrameLengthOf(const uint8_t* input) const {
  const int bitRateIndex = input[2] >> 4;
  // Index 0 is free format: the header does not tell the length, so the one given to Configure is
  // used.
  if (bitRateIndex == 0) return frameLength_;
  const int layerCode = layer_ == Layer::kOne ? 3 : layer_ == Layer::kTwo ? 2 : 1;
  return mpeg::TableFrameLength(id_, layerCode, syncKind_, bitRateIndex, sampleRateIndex_);
}

MpegDecodeResult MpegAudioDecoder::DecodeFrame(const uint8_t* input, uint8_t* output) {
  // The caller guarantees a whole frame; its length comes from the header.
  return DecodeFrame(input, SIZE_MAX, output);
}

MpegDecodeResult MpegAudioDecoder::DecodeFrame(const uint8_t* input, size_t available, uint8_t* output) {
  // A result of zero bytes used and zero made tells the caller that nothing was decoded. Four
  // bytes are the least that holds a header.
  if (layer_ == Layer::kNone || available < 4) return {0, 0};
  if (layer_ == Layer::kThree) return DecodeLayer3(input, available, output);
  return DecodeLayer12(input, available, output);
}

MpegDecodeResult MpegAudioDecoder::DecodeLayer12(const uint8_t* input, size_t available, uint8_t* output) {
  // Only the header may be read at first, as the frame's length is not yet known. Reading starts
  // again further down with the true length, just past the 12 sync bits.
  frame_.Start(input, 4);
  if (frame_.Read(12) != kSyncWord) return {0, 0};
  const int length = FrameLengthOf(input);
  const int padding = (input[2] >> 1) & 1;
  const int total = length + padding * (layer_ == Layer::kOne ? 4 : 1);
  // The length is tested before the cast, since a negative value would turn into a huge unsigned
  // one.
  if (length <= 0 || static_cast<size_t>(total) > available) return {0, 0};
  frame_.Start(input, static_cast<size_t>(total), 12);
  frame_.Skip(3);
  const int protection = static_cast<int>(frame_.Read(1));
  frame_.Skip(6);
  frame_.Skip(1);  // padding, taken above
  frame_.Skip(1);
  const int mode = static_cast<int>(frame_.Read(2));
  const int modeExtension = static_cast<int>(frame_.Read(2));
  // Skips the header's last four bits and, when the protection bit is 0, the 16-bit checksum
  // behind them. The checksum is not compared.
  frame_.Skip(protection ? 4 : 20);
  // From this subband up both channels share their sample codes. The channel count is the one
  // Configure set, not read from this frame.
  const int bound = channels_ == 1 ? 32 : mode == 1 ? kJointBound[modeExtension] : mode == 3 ? 16 : 32;
  if (layer_ == Layer::kOne) {
    ReadLayer1(bound);
    synth12_(synthesis_, &samples_[0][0], output, 12);
  } else {
    ReadLayer2(bound);
    synth12_(synthesis_, &samples_[0][0], output, 36);
  }
  return {total, outputBytes_};
}

void MpegAudioDecoder::ReadLayer1(int bound) {
  const int nch = channels_;
  skipBits_ = 0;
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      // The shared allocation is stored once and copied to the right channel, which still has a
      // scale factor of its own to read below.
      if (sb >= bound && ch == 1) {
        allocation_[sb][1] = allocation_[sb][0];
        continue;
      }
      const int value = static_cast<int>(frame_.Read(4));
      allocation_[sb][ch] = value ? value + 1 : 0;  // bits per sample
      // Adds up the bits per block of the subbands that are not decoded. A shared subband counts
      // once, because the branch above has already gone on.
      if (sb >= decodeSubbands_) skipBits_ += allocation_[sb][ch];
    }
  }
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      const int bits = allocation_[sb][ch];
      // Scale factor and step size become one multiplier, which spares a multiplication per
      // sample. Six bits cannot exceed the table's 64 entries.
      if (bits) scale_[sb][ch][0] = layer2Multiplier_[frame_.Read(6)] * layer1Dequant_[bits];
    }
  }
  for (int block = 0; block < 12; ++block) {
    float* out = samples_[block];
    // Subbands from decodeSubbands_ up are not written, so their places keep the zeros from
    // ResetStream.
    for (int sb = 0; sb < decodeSubbands_; ++sb) {
      if (nch == 1 || sb >= bound) {
        const int bits = allocation_[sb][0];
        // Centres the code on zero: with 4 bits, 7 is subtracted, so codes 0 to 14 become -7 to 7.
        const float v = bits ? static_cast<float>(static_cast<int>(frame_.Read(bits)) - ((1 << (bits - 1)) - 1)) : 0.0f;
        if (nch == 1) {
          out[sb] = v * scale_[sb][0][0];
        } else {
          out[2 * sb] = v * scale_[sb][0][0];
          out[2 * sb + 1] = v * scale_[sb][1][0];
        }
        continue;
      }
      for (int ch = 0; ch < 2; ++ch) {
        const int bits = allocation_[sb][ch];
        const float v = bits ? static_cast<float>(static_cast<int>(frame_.Read(bits)) - ((1 << (bits - 1)) - 1)) : 0.0f;
        out[2 * sb + ch] = v * scale_[sb][ch][0];
      }
    }
    // Steps over the undecoded subbands, so that the next block starts at its own first bit.
    frame_.Skip(static_cast<size_t>(skipBits_));
  }
}

void MpegAudioDecoder::ReadLayer2(int bound) {
  const int nch = channels_;
  skipBits_ = 0;
  int sb = 0;
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < groupSizes_[g]; ++i, ++sb) {
      for (int ch = 0; ch < nch; ++ch) {
        if (sb >= bound && ch == 1) {
          allocation_[sb][1] = allocation_[sb][0];
          continue;
        }
        // The width of the field depends on the subband's group, and the value is turned into a
        // class at once.
        const int cls = classes_[g][frame_.Read(kAllocationBits[g])];
        allocation_[sb][ch] = cls;
        if (sb >= decodeSubbands_) skipBits_ += kGroupBits[cls];
      }
    }
  }
  int selection[32][2] = {};
  for (sb = 0; sb < sbLimit_; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      // Only subbands with bits allocated have this field, and likewise the scale factors below,
      // so skipping one wrongly would shift everything that follows.
      if (allocation_[sb][ch]) selection[sb][ch] = static_cast<int>(frame_.Read(2));
    }
  }
  for (sb = 0; sb < sbLimit_; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      const int cls = allocation_[sb][ch];
      if (!cls) continue;
      int index[3];
      // Tells which of the frame's three parts share a scale factor: 0 sends three, 1 shares the
      // first two, 2 sends one for all and 3 shares the last two.
      switch (selection[sb][ch]) {
        case 0:
          index[0] = static_cast<int>(frame_.Read(6));
          index[1] = static_cast<int>(frame_.Read(6));
          index[2] = static_cast<int>(frame_.Read(6));
          break;
        case 1:
          index[0] = index[1] = static_cast<int>(frame_.Read(6));
          index[2] = static_cast<int>(frame_.Read(6));
          break;
        case 2: index[0] = index[1] = index[2] = static_cast<int>(frame_.Read(6)); break;
        default:
          index[0] = static_cast<int>(frame_.Read(6));
          index[1] = index[2] = static_cast<int>(frame_.Read(6));
      }
      for (int part = 0; part < 3; ++part) scale_[sb][ch][part] = layer2Multiplier_[index[part]] * dequant_[cls];
    }
  }
  // What each coded value of a granule is, worked out once per frame: the loop over the twelve
  // granules then only reads codes and scales them.
  struct Code {
    const float* group;  // grouped classes: three values per code, by code
    int width;           // bits per code (grouped) or per value
    int offset;          // ungrouped: subtracted from each value
    int at;              // first output position
    int sb, ch;
    bool shared;         // one code for both channels (joint stereo above the bound)
  };
  // Enough for 32 subbands in two channels.
  Code codes[64];
  int count = 0;
  const int limit = decodeSubbands_;
  for (sb = 0; sb < limit; ++sb) {
    const bool shared = nch == 2 && sb >= bound;
    for (int ch = 0; ch < (shared ? 1 : nch); ++ch) {
      const int cls = allocation_[sb][ch];
      // Subbands without allocation get an entry too, so that zeros overwrite the previous frame's
      // samples.
      Code& c = codes[count++];
      c.group = cls == 1 ? &group3_[0][0] : cls == 2 ? &group5_[0][0] : cls == 4 ? &group9_[0][0] : nullptr;
      // Ungrouped classes split their bits evenly among three values. Class 3 has 9 / 3 = 3 bits
      // each and an offset of (7 - 1) / 2 = 3, so codes 0 to 6 become -3 to 3.
      c.width = cls == 0 ? 0 : c.group ? kGroupBits[cls] : kGroupBits[cls] / 3;
      c.offset = (kLevels[cls] - 1) / 2;
      c.at = nch == 2 ? 2 * sb + ch : sb;
      c.sb = sb;
      c.ch = ch;
      c.shared = shared;
    }
  }
  // Takes over at the position where the scale factors ended; from here the samples are read
  // through this cursor and not through frame_.
  mpeg::BitCursor bits(frame_);
  for (int granule = 0; granule < 12; ++granule) {
    // Four granules of three samples share each of the three scale factors.
    const int part = granule / 4;
    float* out0 = samples_[3 * granule];
    float* out1 = samples_[3 * granule + 1];
    float* out2 = samples_[3 * granule + 2];
    for (int n = 0; n < count; ++n) {
      const Code& c = codes[n];
      float v0 = 0.0f, v1 = 0.0f, v2 = 0.0f;
      if (c.width) {
        // Three values of 16 bits are the largest case, so one refill covers all reads of this
        // entry.
        bits.Ensure(48);
        if (c.group) {
          // Each code has four columns in its table, hence the factor 4.
          const float* g = c.group + 4 * bits.Take(c.width);
          v0 = g[0];
          v1 = g[1];
          v2 = g[2];
        } else {
          v0 = static_cast<float>(static_cast<int>(bits.Take(c.width)) - c.offset);
          v1 = static_cast<float>(static_cast<int>(bits.Take(c.width)) - c.offset);
          v2 = static_cast<float>(static_cast<int>(bits.Take(c.width)) - c.offset);
        }
      }
      // Unallocated values are 0 whatever the (stale) scale; in the shared region one code feeds
      // both channels, each with its own scale factor.
      const float scale = c.width ? scale_[c.sb][c.ch][part] : 0.0f;
      out0[c.at] = v0 * scale;
      out1[c.at] = v1 * scale;
      out2[c.at] = v2 * scale;
      if (c.shared) {
        const float right = c.width ? scale_[c.sb][1][part] : 0.0f;
        out0[c.at + 1] = v0 * right;
        out1[c.at + 1] = v1 * right;
        out2[c.at + 1] = v2 * right;
      }
    }
    // skipBits_ was summed per group of three samples, which is what one granule holds for each
    // subband.
    bits.Skip(skipBits_);
  }
}
