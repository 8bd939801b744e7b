#pragma once
// The program's own toolbar and menu icons, drawn in code so that every command has one: transport
// symbols for the play controls, a magnifier for zoom, and a coloured tile with a short mark for the
// rest (the colour tells the family: edit, restoration, effects, forensics, tools).
#include <QIcon>

namespace app {

QIcon CommandIcon(unsigned id);
// The application's icon (window and desktop).
QIcon AppIcon();
QPixmap AppIconPixmap(int size);

}  // namespace app
