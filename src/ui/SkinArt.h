#pragma once
// The program's own bitmaps, drawn in code: dialog skin tiles and background pictures, the audio
// view's background tile and the LED cells. Each is found by the resource id the settings record
// and the dialogs use.
#include <QImage>
#include <QPixmap>

#include "resources/ResourceIds.h"

namespace ui {

// The bitmap of that id; a null image for an id that is not ours.
QImage LoadBitmapImage(int id);
QPixmap LoadBitmap(int id);

// LED cells: 20 x 20 pixels; column 0 lit, 1 dark, 2 dimmed; rows in steps of 20. Magenta is
// transparent.
inline constexpr int kLedCell = 20;
inline constexpr QRgb kLedTransparent = 0xFFFF00FF;
// Colour rows of the LED bitmap (pixel offsets); the square shape is 80 further down.
inline constexpr int kLedRed = 0, kLedGreen = 20, kLedYellow = 40, kLedBlue = 60;
inline constexpr int kLedShapeRound = 0, kLedShapeSquare = 80;

}  // namespace ui
