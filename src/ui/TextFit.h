#pragma once
// Widths of text-bearing controls from their font, never in fixed pixels: what an edit box or a
// combo box needs to show its widest text whole, frame and margins included, so that the controls
// grow with a larger font (QT_FONT_DPI, a desktop's scaling) instead of clipping digits.
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

namespace ui {

// The width of an edit box showing `widest` (and a caret) in its font.
int EditWidthFor(const QLineEdit* edit, const QString& widest);
// The width of a combo box showing the widest of `texts` (its items when empty) and its arrow.
int ComboWidthFor(const QComboBox* combo, const QStringList& texts = {});

}  // namespace ui
