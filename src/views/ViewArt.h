#pragma once
// Our own images for the view's buttons (bitmaps 761 zoom in, 1933 zoom out, 1941 spectrogram,
// 1942 histogram) and its cursors (191 marker, 882 pencil, 1000 scrub), drawn in code.
#include <QCursor>
#include <QIcon>

QIcon ViewArtIcon(unsigned bitmapId);
QCursor ViewArtCursor(unsigned cursorId);
