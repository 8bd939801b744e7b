#pragma once
// The icons of the Multi-Filter palette and the Batch Editor's operation list, and the arrows of
// the Batch Editor's Move Up and Move Down buttons, drawn in code: a shaded tile whose colour comes
// from the icon's resource id, a glyph for the kind of operation and the name's initials.
#include <QPixmap>

// Palette and operation icons are this many pixels square.
inline constexpr int kFilterIconSize = 36;

// The icon of a palette or operation row (`iconId` its resource id, `name` its text).
QPixmap FilterIcon(int iconId, const char* name);
// The chain's Input and Output nodes.
QPixmap ChainEndIcon(bool output);
// The arrows of the file list's Move Up / Move Down buttons.
QPixmap MoveArrow(bool up);
