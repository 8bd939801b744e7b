/*
 * Answers two lookups over one constant table: palette index to row, and filter type to palette
 * index. An index is the row's position and not the filter type, so the two numbers must not be
 * mixed: type 20 sits at index 0, type 0 at index 22.
 */
#include "filters/framework/FilterPalette.h"

#include <array>

#include "filters/framework/FilterTypes.h"

namespace {

// Chain nodes keep positions in this table, so inserting a row shifts the index of those after it,
// the Input and Output constants included.
constexpr std::array<FilterPaletteRow, kPaletteRowCount> kPalette = {{
    {20, 346, "10 Band Graphic Eq"},
    {46, 840, "20 Band Graphic EQ"},
    {51, 869, "30 Band Graphic EQ"},
    {30, 402, "Adaptive"},
    {69, 1031, "Rizu Vuver Filter"},
    {2, 329, "Averaging"},
    {11, 333, "Band Pass"},
    {59, 1013, "Big Click"},
    {31, 400, "Brick Wall"},
    {68, 1033, "Cell Phone Noise Filter"},
    {29, 382, "Channel Blender"},
    {8, 338, "Continuous Noise"},
    {37, 811, "De-Clipper"},
    {47, 845, "DSS"},
    {83, 1968, "Dyna Bass Filter"},
    {18, 342, "Dynamic Noise"},
    {25, 336, "Dynamics Processor"},
    {53, 912, "Echo"},
    {15, 323, "Expert Impulse Noise"},
    {49, 871, "VO-Rarad"},
    {55, 962, "EZ-Enhancer"},
    {43, 809, "EZ-Impulse Noise"},
    {0, 344, "File Conversion"},
    {22, 348, "Harmonic Reject"},
    {12, 350, "High Pass"},
    {19, 352, "Low Pass"},
    {6, 354, "Median"},
    {54, 970, "Narrow Crackle"},
    {13, 356, "Notch"},
    {61, 1017, "Overtone Synthesizer"},
    {26, 358, "Rudodovuvid Iv"},
    {57, 963, "Phono Preamp"},
    {34, 815, "Polynomial"},
    {33, 420, "Punch and Crunch"},
    {23, 362, "Reverb"},
    {82, 1962, "Speech Wind Noise"},
    {36, 813, "Spectral"},
    {60, 1016, "Sub-harmonic Synthesizer"},
    {24, 360, "Virtual Valve"},
    {67, 1032, "Vocal Garbler"},
    {75, 1907, "VST Effect 1"},
    {76, 1905, "VST Effect 2"},
    {77, 1908, "VST Effect 3"},
    {78, 1909, "VST Effect 4"},
    {79, 1911, "VST Effect 5"},
    {80, 1910, "VST Effect 6"},
    {71, 1954, "Whisper Enhancer"},
    {-1, 370, "Input"},
    {-2, 372, "Output"},
}};

}  // namespace

const FilterPaletteRow* GetPaletteRow(int32_t index) {
  // Index 48 gives the Output row, while 49 and 75 give null.
  if (index < 0 || index >= kPaletteRowCount) return nullptr;
  return &kPalette[static_cast<size_t>(index)];
}

int32_t PaletteIndexOfType(int type) {
  // No row carries type 73; looked up as 75 it is found at index 40.
  if (type == kVstHostType) type = kFirstVstSlotType;
  // The search stops before the Input and Output rows, so types -1 and -2 give kNoPaletteRow, not
  // 47 and 48.
  for (int32_t i = 0; i < kPaletteEntryCount; ++i)
    if (kPalette[static_cast<size_t>(i)].type == type) return i;
  return kNoPaletteRow;
}
