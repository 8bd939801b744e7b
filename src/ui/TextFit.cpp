/*
 * Measures text in the control's own font, then lets the control's style add frame, padding and
 * arrow through sizeFromContents. Both functions only return a width and leave the control as it
 * is, so a caller has to ask again after a font or style change.
 */
#include "ui/TextFit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <algorithm>

namespace ui {

int EditWidthFor(const QLineEdit* edit, const QString& widest) {
  const QFontMetrics fm = edit->fontMetrics();
  // The text, a character's room for the caret and the edit's own text margins.
  const QMargins margins = edit->textMargins();
  const int text = fm.horizontalAdvance(widest) + fm.horizontalAdvance(QLatin1Char('0')) + margins.left() +
                   margins.right() + 4;
  QStyleOptionFrame option;
  option.initFrom(edit);
  // The option carries the frame's thickness to the style, so an edit without a frame passes 0.
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, fm.height()), edit).width();
}

int ComboWidthFor(const QComboBox* combo, const QStringList& texts) {
  const QFontMetrics fm = combo->fontMetrics();
  int widest = 0;
  // With no texts given and no items in the combo, widest stays 0 and just the spare digit's room
  // remains.
  if (texts.isEmpty()) {
    for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
  } else {
    for (const QString& t : texts) widest = std::max(widest, fm.horizontalAdvance(t));
  }
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  const QSize contents(widest + fm.horizontalAdvance(QLatin1Char('0')), fm.height());
  return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width();
}

}  // namespace ui
