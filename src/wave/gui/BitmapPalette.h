#pragma once
// Loading a bitmap together with the palette a palette-based display would realise before drawing
// it. Qt draws on true-colour surfaces, so the palette is only information for the caller: the
// bitmap's own colour table when it has at most 256 colours, else the 256-colour halftone table.
#include <QImage>
#include <QRgb>
#include <QString>
#include <vector>

// `name` is a Qt resource (":/bitmaps/...") or a file. 1 with both outputs filled; 0 when the
// bitmap does not load, nothing being changed then. The bitmap keeps its size and pixel format.
int LoadBitmapWithPalette(const QString& name, QImage* bitmap, std::vector<QRgb>* palette);

// The halftone table: a 6 x 6 x 6 colour cube followed by a ramp of 40 greys.
std::vector<QRgb> HalftonePalette();
