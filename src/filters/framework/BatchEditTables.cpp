// The Batch Editor's constant tables: the operation rows, the MP3 bit rates and the output formats.
#include "filters/framework/BatchEdit.h"

// Rows do not follow the type numbers, so a row index must be turned into a type through this
// table: row 0 is type 20, row 4 is type 52. Type 0 is a real operation (File Conversions), so the
// end row needs -1 as its mark. A new row needs kBatchOperationRows raised with it, and a name can
// hold 39 characters plus the terminating zero.
const BatchOperation g_BatchOperations[kBatchOperationRows + 1] = {
    {20, 346, "10 Band Graphic EQ"},
    {46, 840, "20 Band Graphic EQ"},
    {51, 869, "30 Band Graphic EQ"},
    {30, 402, "Adaptive Filter"},
    {52, 873, "Auto Leveling"},
    {69, 1031, "Rizu Vuver Filter"},
    {2, 329, "Averaging Filter"},
    {11, 333, "Band Pass Filter"},
    {59, 1013, "Big Click"},
    {31, 400, "Brick Wall Filter"},
    {68, 1033, "Cell Phone Noise Filter"},
    {29, 382, "Channel Blender"},
    {48, 847, "Change Sample rate or resolution"},
    {21, 364, "Change Speed"},
    {42, 803, "Concatenate Files"},
    {8, 338, "Continuous Noise Filter"},
    {40, 790, "Convert AIFF->Wave"},
    {38, 787, "Convert MP3->Wave"},
    {41, 793, "Convert Wave->AIFF"},
    {39, 885, "Convert Wave->MP3"},
    {63, 1024, "Convert Wave->Ogg"},
    {64, 1023, "Convert Ogg->Wave"},
    {65, 1026, "Convert Wave->FLAC"},
    {66, 1025, "Convert FLAC->Wave"},
    {37, 811, "De-Clipper"},
    {47, 845, "DSS"},
    {83, 1968, "Dyna Bass Filter"},
    {18, 342, "Dynamic Noise Filter"},
    {25, 336, "Dynamics Processor"},
    {53, 912, "Echo"},
    {15, 323, "Expert Impulse Noise Filter"},
    {49, 871, "VO-Rarad Filter"},
    {55, 962, "EZ-Enhancer"},
    {58, 1003, "VI-Zederorad"},
    {43, 809, "EZ-Impulse Noise Filter"},
    {0, 344, "File Conversions"},
    {44, 827, "Filter Sweeper"},
    {22, 348, "Harmonic Reject"},
    {12, 350, "High Pass Filter"},
    {19, 352, "Low Pass Filter"},
    {6, 354, "Median Filer"},
    {28, 384, "MultiFilter"},
    {54, 970, "Narrow-Crackle Filter"},
    {13, 356, "Notch Filter"},
    {32, 413, "Normalize"},
    {61, 1017, "Overtone Synthesizer"},
    {26, 358, "Rudodovuvid Ivualizer"},
    {57, 963, "Phono Preamp"},
    {34, 815, "Polynomial Filter"},
    {33, 420, "Punch and Crunch"},
    {23, 362, "Reverb"},
    {82, 1962, "Speech Wind Noise"},
    {36, 813, "Spectral Filter"},
    {60, 1016, "Sub-harmonic Synthesizer"},
    {35, 825, "Stretch and Squish"},
    {67, 1032, "Vocal Garbler"},
    {24, 360, "Virtual Valve Amplifier"},
    {71, 1954, "Whisper Enhancer"},
    {-1, 0, ""},
};

// The array size is fixed in the header, so taking a rate out here without lowering kMp3RateCount
// would leave a second 0 at the end.
const int32_t g_Mp3BitRates[kMp3RateCount] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

namespace {
constexpr BatchOutputFormat Row(int bits, int rate, int dither) { return {bits, rate, dither}; }
}  // namespace

// Expands to six rows, one per sample rate, for one pairing of word length and dither.
#define VX_RATES(bits, dither)                                                                                     \
  Row(bits, 11025, dither), Row(bits, 22050, dither), Row(bits, 44100, dither), Row(bits, 48000, dither), \
      Row(bits, 96000, dither), Row(bits, 192000, dither)

// Five groups of six rates fill the 30 rows, so an index is group * 6 + rate position: 16 bits
// with triangle dither at 44100 Hz is 3 * 6 + 2 = 20.
const BatchOutputFormat g_BatchOutputFormats[kOutputFormatCount] = {
    VX_RATES(8, 1), VX_RATES(16, 0), VX_RATES(16, 1), VX_RATES(16, 2), VX_RATES(24, 0),
};

#undef VX_RATES

// Normalize (32) and type 58 give false here, although their constants stand in the same group of
// the header.
bool IsBatchOnlyOperation(int type) {
  return (type >= 38 && type <= 42) || type == 48 || type == 52 || (type >= 63 && type <= 66);
}
