#pragma once
// The program's looks (View > Application Look): one complete palette per look, applied to the
// whole application so that every pane, dialog, menu and help page shares it. Each palette states
// every role the widgets draw with, including the disabled ones and the link colours, so nothing
// falls back to Qt's light default on a dark look.
#include <QColor>
#include <QPalette>
#include <QString>

namespace ui {

// A palette for a window colour, an edit (base) colour, the text colour and the highlight: the
// 3-D shades derive from the window colour, links are readable on the base, and disabled text is
// drawn halfway between the text and the window colour, visibly fainter than enabled text.
QPalette LookPalette(const QColor& window, const QColor& base, const QColor& text, const QColor& highlight);

// The colour `amount` (0..1) of the way from `from` to `to`.
QColor MixColour(const QColor& from, const QColor& to, double amount);

// Sets the named Qt style (Fusion when unknown), wrapped so that disabled text is drawn flat in its
// palette colour (no embossed copy in the light shade), and the palette, on the whole application.
void ApplyLook(const QString& styleName, const QPalette& palette);

}  // namespace ui
