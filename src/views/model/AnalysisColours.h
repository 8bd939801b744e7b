#pragma once
// Colour arithmetic of the pane's displays (colours are 0x00BBGGRR).
#include <cstdint>

#include "settings/VxGlobals.h"

// Adds 50 to each of red, green and blue that is below 206; the others stay (the light core of a
// waveform column).
COLORREF LightenColour(COLORREF colour);
// Subtracts `amount` from each of red, green and blue that is at least `amount`; the others stay.
COLORREF DarkenColour(COLORREF colour, int amount);
// How the analysis displays dim a pixel outside the selection or the frequency box.
inline COLORREF DimColour(COLORREF colour) { return DarkenColour(colour, 75); }
