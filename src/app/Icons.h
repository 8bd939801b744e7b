#pragma once
// The toolbar and menu icons: the icon theme's picture for commands with a standard freedesktop name
// (open, save, cut, copy, paste, undo, play, stop, record, zoom ...); for the others a picture drawn
// in code: transport symbols for the play controls, a magnifier for zoom, and a coloured tile with a
// short mark for the rest (the colour tells the family: edit, restoration, effects, forensics, tools).
#include <QIcon>

namespace app {

QIcon CommandIcon(unsigned id);
// The application's icon (window and desktop).
QIcon AppIcon();
QPixmap AppIconPixmap(int size);

}  // namespace app
