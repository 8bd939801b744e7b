/*
 * Picks a palette for a loaded bitmap, computing the halftone table when the bitmap has no usable
 * table of its own.
 */
#include "wave/gui/BitmapPalette.h"

namespace {
constexpr int kMaxPaletteColours = 256;
constexpr int kCubeSteps = 6;
constexpr int kGreys = kMaxPaletteColours - kCubeSteps * kCubeSteps * kCubeSteps;  // 40
}  // namespace

std::vector<QRgb> HalftonePalette() {
  std::vector<QRgb> table;
  table.reserve(kMaxPaletteColours);
  // Blue runs fastest, so step (r, g, b) sits at index 36r + 6g + b; 5 * 51 reaches 255 exactly.
  for (int r = 0; r < kCubeSteps; ++r)
    for (int g = 0; g < kCubeSteps; ++g)
      for (int b = 0; b < kCubeSteps; ++b) table.push_back(qRgb(r * 51, g * 51, b * 51));
  for (int i = 0; i < kGreys; ++i) {
    // Dividing by 41 skips black and white, already in the cube: the greys run from 6 to 248.
    const int v = (i + 1) * 255 / (kGreys + 1);
    table.push_back(qRgb(v, v, v));
  }
  return table;
}

int LoadBitmapWithPalette(const QString& name, QImage* bitmap, std::vector<QRgb>* palette) {
  QImage image(name);
  if (image.isNull()) return 0;
  // An indexed bitmap names its colours in its table; a true-colour one has none (more than 256).
  const QList<QRgb> colours = image.colorTable();
  if (palette) {
    if (!colours.isEmpty() && colours.size() <= kMaxPaletteColours)
      palette->assign(colours.begin(), colours.end());
    else
      *palette = HalftonePalette();
  }
  if (bitmap) *bitmap = image;
  return 1;
}
