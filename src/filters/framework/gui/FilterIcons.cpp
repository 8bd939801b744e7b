/*
 * Paints small pixmaps at run time. FilterIcon picks a colour from the id and a glyph from words
 * in the name, then passes a drawing callback to Tile, which paints the shaded background first
 * and runs the callback on top with the same painter. ChainEndIcon shares Tile but has fixed
 * colours, while MoveArrow paints straight onto its own transparent 16 x 16 pixmap.
 */
#include "filters/framework/gui/FilterIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>

namespace {

// Initials: the first letters of up to two words (digits kept whole, "10 Band" -> "10B").
QString Initials(const char* name) {
  std::string text;
  bool wordStart = true;
  for (const char* p = name; *p && text.size() < 3; ++p) {
    // The character tests need a value in the unsigned char range; a negative char would be
    // undefined behaviour.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isdigit(c)) {
      text += static_cast<char>(c);
      wordStart = false;
      continue;
    }
    if (std::isalpha(c)) {
      if (wordStart) text += static_cast<char>(std::toupper(c));
      wordStart = false;
      // Two letters end the text unless it began with a digit: "Low Pass Filter" stops at "LP".
      // Digits skip this test, so "Band 10" gives "B10", where the limit of three characters ends
      // the loop.
      if (text.size() >= 2 && !std::isdigit(static_cast<unsigned char>(text[0]))) break;
    } else {
      wordStart = true;
    }
  }
  return QString::fromStdString(text);
}

enum class Glyph { Wave, Bars, Curve, Clicks, Arrow, Note };

// The first matching test wins and case counts, so the order matters: a name with both "EQ" and
// "Notch" gets Bars, while "Band Pass" misses "Band G" and gets Curve. A name without a match, the
// empty one included, gets Wave.
Glyph GlyphOf(const std::string& name) {
  auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
  if (has("EQ") || has("Eq") || has("Band G")) return Glyph::Bars;
  if (has("Pass") || has("Notch") || has("Brick") || has("Spectral") || has("Harmonic")) return Glyph::Curve;
  if (has("Click") || has("Impulse") || has("Crackle") || has("Noise") || has("Clipper")) return Glyph::Clicks;
  if (has("Convert") || has("Conversion") || has("Concatenate") || has("Change")) return Glyph::Arrow;
  if (has("Synth") || has("Echo") || has("Reverb") || has("Valve") || has("Vocal")) return Glyph::Note;
  return Glyph::Wave;
}

QPixmap Tile(const QColor& base, const std::function<void(QPainter&)>& draw) {
  const int s = kFilterIconSize;
  QPixmap pixmap(s, s);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, s);
  g.setColorAt(0.0, base.lighter(135));
  g.setColorAt(1.0, base.darker(120));
  p.setPen(QPen(base.darker(160), 1));
  p.setBrush(g);
  // The half-pixel inset puts the 1-pixel border exactly on whole pixels: the outline runs from
  // 1.5 to 34.5 in a 36-pixel tile, leaving a clear margin of one pixel.
  p.drawRoundedRect(QRectF(1.5, 1.5, s - 3, s - 3), 6, 6);
  draw(p);
  return pixmap;
}

}  // namespace

QPixmap FilterIcon(int iconId, const char* name) {
  // Multiplying by 47 spreads neighbouring ids round the colour circle: id 10 gives hue 110 and id
  // 11 gives 157. An id must not be negative, or the remainder falls outside the hue range.
  const QColor base = QColor::fromHsv((iconId * 47) % 360, 150, 190);
  const std::string text = name ? name : "";
  const Glyph glyph = GlyphOf(text);
  return Tile(base, [&](QPainter& p) {
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.6));
    p.setBrush(Qt::NoBrush);
    // Glyphs stay between y 6 and 20, because the initials take the strip from y 21 down.
    const double top = 6, bottom = 20;
    switch (glyph) {
      case Glyph::Bars:
        p.setBrush(QColor(255, 255, 255, 220));
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 5; ++k) {
          // Heights vary from 4 to at most 13, so a bar cannot rise above top; the first is about
          // 7.5 and the second about 12.9.
          const double h = 4 + 9 * std::fabs(std::sin(k * 1.3 + 0.4));
          p.drawRect(QRectF(7 + k * 4.6, bottom - h, 3, h));
        }
        break;
      case Glyph::Curve: {
        QPainterPath path;
        path.moveTo(6, bottom);
        // The two halves mirror each other about x = 18 and meet there with level tangents, giving
        // a smooth bell.
        path.cubicTo(14, bottom, 12, top, 18, top);
        path.cubicTo(24, top, 22, bottom, 30, bottom);
        p.drawPath(path);
        break;
      }
      case Glyph::Clicks:
        p.drawLine(QPointF(6, 13), QPointF(30, 13));
        for (double x : {11.0, 19.0, 25.0}) p.drawLine(QPointF(x, top), QPointF(x, bottom));
        break;
      case Glyph::Arrow: {
        p.drawLine(QPointF(7, 13), QPointF(28, 13));
        QPainterPath head;
        head.moveTo(29, 13);
        head.lineTo(23, 8);
        head.lineTo(23, 18);
        head.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawPath(head);
        break;
      }
      case Glyph::Note:
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(QPointF(14, 18), 3.2, 2.6);
        p.drawLine(QPointF(17, 18), QPointF(17, top));
        p.drawLine(QPointF(17, top), QPointF(24, top + 3));
        break;
      case Glyph::Wave: {
        QPainterPath path;
        path.moveTo(6, 13);
        // A decaying sine about y = 13: the amplitude starts at 6 and falls to about half at x =
        // 30, so it stays within top and bottom. The minus sign makes the first swing go up.
        for (int x = 6; x <= 30; ++x) path.lineTo(x, 13 - 6 * std::sin((x - 6) * 0.55) * std::exp(-(x - 6) * 0.03));
        p.drawPath(path);
        break;
      }
    }
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    // The pen must be set again here: the Bars glyph leaves Qt::NoPen, with which no text would
    // appear.
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(2, 21, kFilterIconSize - 4, 13), Qt::AlignCenter, Initials(text.c_str()));
  });
}

QPixmap ChainEndIcon(bool output) {
  const QColor base = output ? QColor(60, 120, 200) : QColor(60, 160, 90);
  return Tile(base, [&](QPainter& p) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // A jack: a ring, with the signal going in (Input) or coming out (Output).
    p.drawEllipse(QPointF(output ? 12 : 24, 18), 6, 6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(output ? 12 : 24, 18), 2, 2);
    QPainterPath arrow;
    // Both arrows point right and touch the ring at x = 18: the output ring spans 6 to 18 and the
    // line leaves it, the input ring spans 18 to 30 and the arrow tip ends on it.
    if (output) {
      p.drawLine(QPointF(18, 18), QPointF(29, 18));
      arrow.moveTo(32, 18);
      arrow.lineTo(27, 14);
      arrow.lineTo(27, 22);
    } else {
      p.drawLine(QPointF(4, 18), QPointF(15, 18));
      arrow.moveTo(18, 18);
      arrow.lineTo(13, 14);
      arrow.lineTo(13, 22);
    }
    arrow.closeSubpath();
    p.drawPath(arrow);
  });
}

QPixmap MoveArrow(bool up) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The down arrow is the up arrow with each y replaced by 16 - y, so a change to one shape needs
  // the same change in the other.
  if (up) {
    path.moveTo(8, 2);
    path.lineTo(14, 10);
    path.lineTo(10, 10);
    path.lineTo(10, 14);
    path.lineTo(6, 14);
    path.lineTo(6, 10);
    path.lineTo(2, 10);
  } else {
    path.moveTo(8, 14);
    path.lineTo(14, 6);
    path.lineTo(10, 6);
    path.lineTo(10, 2);
    path.lineTo(6, 2);
    path.lineTo(6, 6);
    path.lineTo(2, 6);
  }
  path.closeSubpath();
  p.setPen(QPen(QColor(30, 70, 140), 1));
  p.setBrush(QColor(70, 130, 210));
  p.drawPath(path);
  return pixmap;
}
