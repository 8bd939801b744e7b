#pragma once
// MpegAudioDecoder: the program's own decoder of MPEG-1, MPEG-2 and MPEG-2.5 audio, layers I, II and III,
// one frame at a time into 16-bit signed (or 8-bit unsigned) interleaved PCM. Single precision
// throughout; PCM is the synthesis output scaled to 32768, truncated toward zero and clipped.
//
// Calling order: Reset, ParseMpegHeader on the first frame, Configure, GetOutputInfo, then DecodeFrame
// for each frame. ResetStream (for seeks) empties the layer III reservoir, the overlap and the synthesis
// rings without rebuilding tables.
//
// Kept quality limits: the 32nd subband is never reproduced at full rate (31 subbands), and layer III
// of MPEG-2 and MPEG-2.5 keeps only the lines below long band 21 (about 9990 Hz at 22050 Hz).
//
// All state lives in the record (no mutable statics), so decoders on different threads are independent.
#include <cstddef>
#include <cstdint>

#include "codecs/mpeg/MpegBitReader.h"
#include "codecs/mpeg/MpegFrameHeader.h"
#include "codecs/mpeg/MpegSynthesis.h"

// The output description: six integers in this order.
struct MpegOutputInfo {
  int32_t channels;        // 1 or 2
  int32_t valuesPerFrame;  // samples per channel x output channels
  int32_t sampleRate;      // Hz
  int32_t bitsPerSample;   // 16 or 8
  int32_t frameLength;     // as given to Configure
  int32_t reserved;        // always 0
};

// Bytes consumed from the input (0: no decodable frame there) and bytes written to the output.
struct MpegDecodeResult {
  int32_t consumed;
  int32_t produced;
};

class MpegAudioDecoder {
 public:
  // Conversion bits: 0-1 channel routing of a two-channel stream, bit 3 asks for 8-bit output.
  static constexpr int kConvertBoth = 0;
  static constexpr int kConvertMix = 1;
  static constexpr int kConvertLeft = 2;
  static constexpr int kConvertRight = 3;
  static constexpr int kConvert8Bit = 8;
  // The largest output of one frame: 1152 samples x 2 channels x 2 bytes.
  static constexpr int kMaxOutputBytes = 4608;

  MpegAudioDecoder() { Reset(); }

  // Clears the whole record; the next Configure rebuilds the computed tables.
  void Reset();
  // Empties the reservoir, the overlap and the synthesis rings (after a seek); keeps the configuration.
  void ResetStream();
  // Returns 1 when the stream described by `header` can be decoded, else 0.
  int Configure(const MpegFrameHeader& header, int frameLength, int reduction, int conversion,
                int frequencyLimit);
  void GetOutputInfo(MpegOutputInfo* info) const { *info = outputInfo_; }
  int32_t OutputBytesPerFrame() const { return outputBytes_; }

  // Decodes the frame at `input`, of which `available` bytes may be read; a frame that does not lie
  // wholly in them gives (0, 0). `output` must hold OutputBytesPerFrame() bytes.
  MpegDecodeResult DecodeFrame(const uint8_t* input, size_t available, uint8_t* output);
  // For callers that guarantee a whole frame at `input`.
  MpegDecodeResult DecodeFrame(const uint8_t* input, uint8_t* output);

 private:
  enum class Layer { kNone, kOne, kTwo, kThree };

  struct GranuleChannel {
    int part23Length;
    int bigValues;
    int globalGain;
    int scalefacCompress;
    int blockType;  // 0 normal, 1 start, 2 short, 3 stop
    bool mixed;
    int tableSelect[3];
    int subblockGain[3];
    int region0Count;
    int region1Count;
    bool preflag;
    int scalefacScale;
    int count1Table;
  };

  struct SideInfo {
    int mainDataBegin;
    int scfsi[2];
    GranuleChannel gr[2][2];
  };

  struct ChannelSpectrum {
    int scaleLong[22];
    int scaleShort[13][3];
    int maxPosLong[22];       // MPEG-2 intensity: the largest value each band's field can hold
    int maxPosShort[13][3];
    int intensityScale;
    alignas(16) float xr[576];
    int nonzero;              // lines that may be nonzero
    int lastBandLong;         // last long band holding a nonzero value (-1 none)
    int lastBandShort[3];     // per window, last short band holding a nonzero value (-1 none)
  };

  static constexpr int kReservoirBytes = 8192;
  static constexpr int kReservoirPad = 64;  // zero bytes beyond the fill, so no read ever leaves it

  // Common configuration.
  int SubbandsFor(int sampleRate, int frequencyLimit) const;
  void BuildTables();
  void ChooseKernels();
  bool ConfigureLayer2(const MpegFrameHeader& header);
  void ConfigureLayer3(const MpegFrameHeader& header);
  int FrameLengthOf(const uint8_t* input) const;

  // Layers I and II.
  MpegDecodeResult DecodeLayer12(const uint8_t* input, size_t available, uint8_t* output);
  void ReadLayer1(int bound);
  void ReadLayer2(int bound);

  // Layer III.
  MpegDecodeResult DecodeLayer3(const uint8_t* input, size_t available, uint8_t* output);
  bool ReadSideInfo(const uint8_t* input, int frameBytes, int& sideBytes);
  void DecodeGranule(int gr, uint8_t* output);
  void ReadScaleFactorsMpeg1(int gr, int ch);
  void ReadScaleFactorsMpeg2(int ch);
  bool ReadHuffman(const GranuleChannel& g, int* values, size_t endBit, int& nonzero);
  void Requantize(const GranuleChannel& g, const int* values, ChannelSpectrum& spectrum);
  void StereoMidSide(int limitLines);
  void IntensityStereo(const GranuleChannel& right);
  void AliasReduce(const GranuleChannel& g, ChannelSpectrum& spectrum);
  int Imdct(const GranuleChannel& g, const ChannelSpectrum& spectrum, int sourceChannel, float* slots,
            bool accumulate);
  void SynthesizeChannels(int gr, uint8_t* output);

  // Configuration.
  Layer layer_;
  bool tablesReady_;
  int frameLength_;
  int reduction_;
  int conversion_;
  int channels_;        // stream channels
  int outChannels_;
  int routing_;         // 0 single-channel stream, 1 both, 2 mix, 3 left, 4 right
  int sampleRate_;
  int decodeSubbands_;  // subbands decoded (and synthesised) in layers I and II
  int lsf_;             // 1 for MPEG-2 and MPEG-2.5
  int syncKind_;
  int id_;
  int sampleRateIndex_;
  int32_t outputBytes_;
  MpegOutputInfo outputInfo_;
  mpeg::Layer12Synthesis synth12_;
  mpeg::Layer3Synthesis synth3_;
  uint8_t silenceByte_;

  // Layer II allocation table in use.
  int sbLimit_;
  int groupSizes_[4];
  int8_t classes_[4][16];

  // Layers I and II per frame.
  mpeg::BitReader frame_;
  int allocation_[32][2];      // quantisation class (layer II) or bits per sample (layer I), 0 none
  float scale_[32][2][3];      // scale factors already multiplied by the dequantisation factor
  int skipBits_;               // bits per granule of the subbands at or above the decode limit
  alignas(16) float samples_[36][64];

  // Layer III configuration.
  const int16_t* longBands_;   // 23 boundaries
  const int16_t* shortBands_;  // 14 boundaries
  int mixedLongBands_;
  int longLimit_;
  int shortLimit_;
  int bandLimit_;
  int synthSubbands_;
  int gainOffset_;

  // Layer III per frame.
  SideInfo side_;
  int granules_;
  bool msStereo_;
  bool intensity_;
  uint8_t reservoir_[kReservoirBytes + kReservoirPad];
  int reservoirFill_;
  mpeg::BitReader main_;
  ChannelSpectrum spectrum_[2];
  int scaleLongGranule0_[2][22];  // MPEG-1 scale-factor reuse across granules
  int values_[576];
  alignas(16) float overlap_[2][32][18];
  int overlapSubbands_[2];
  alignas(16) float slots_[18][32];

  // Computed tables (built by the first Configure after Reset).
  float layer2Multiplier_[64];   // 2^(-i/3) x 65536
  float dequant_[18];            // 2 / levels by layer II class
  float layer1Dequant_[17];      // 2 / (2^n - 1) by bits n
  float group3_[32][4];           // layer II grouped codes: the three values of each code
  float group5_[128][4];
  float group9_[1024][4];
  float gain_[262];              // 2^((i - 156) / 4)
  float scaleMultiplier_[2][4][32];
  float pow43_[64];              // sign(x) |x|^(4/3) for x = -32..31
  float subblockGain_[8];
  float aliasCs_[8];
  float aliasCa_[8];
  float isRatio1_[2][8][2];      // MPEG-1 intensity ratios [with M/S][position][left, right]
  float isRatio2_[2][2][32][2];  // MPEG-2 intensity ratios [with M/S][scale][position][left, right]
  float imdctWindow_[4][36];
  alignas(32) float imdctCos36_[18][24];  // 18-point DCT-IV, rows padded with zeros to 24
  // The 18-point DCT-IV kernel for this processor (vectors of 4 or, with AVX, of 8; same results).
  void (*dct18_)(const float* x, const float (*cos)[24], float* y24);
  float imdctCos12_[6][6];       // 6-point DCT-IV

  mpeg::SynthesisState synthesis_;
};
