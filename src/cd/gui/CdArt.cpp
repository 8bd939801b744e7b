/*
 * Paints a shaded disc of a requested size and a 16-pixel picture of a row between two arrows,
 * both into pixmaps that start out transparent. BurnerImage returns the small disc for an index
 * other than 7.
 */
#include "cd/gui/CdArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace cdgui {

QPixmap DiscArt(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel stays free on each side so the outline is not cut off: size 32 gives a disc 30
  // pixels wide.
  const QRectF disc(1, 1, size - 2, size - 2);
  QRadialGradient shine(disc.center(), size / 2.0, disc.topLeft() + QPointF(size * 0.3, size * 0.3));
  shine.setColorAt(0, QColor(250, 250, 255));
  shine.setColorAt(0.5, QColor(170, 200, 235));
  shine.setColorAt(0.8, QColor(215, 180, 235));
  shine.setColorAt(1, QColor(150, 160, 190));
  p.setPen(QPen(QColor(90, 100, 120), 1));
  p.setBrush(shine);
  p.drawEllipse(disc);
  const double hole = size * 0.16;
  p.setBrush(QColor(235, 235, 240));
  p.drawEllipse(disc.center(), hole * 1.6, hole * 1.6);
  p.setBrush(Qt::transparent);
  // A transparent brush normally changes nothing; Clear mode wipes the pixels it covers, which
  // opens a real hole. Size 32 gives a hole radius of about 3.6 inside a ring of about 8.2.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.drawEllipse(disc.center(), hole * 0.7, hole * 0.7);
  return pixmap;
}

QPixmap BurnerImage(int index) {
  if (index != 7) return DiscArt(16);
  // The drag image: a row with an arrow.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 70, 140), 1.5));
  p.setBrush(QColor(120, 160, 230));
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
  QPainterPath arrow;
  arrow.moveTo(8, 0.5);
  arrow.lineTo(11, 3.5);
  arrow.lineTo(5, 3.5);
  arrow.closeSubpath();
  arrow.moveTo(8, 15.5);
  arrow.lineTo(11, 12.5);
  arrow.lineTo(5, 12.5);
  arrow.closeSubpath();
  p.setBrush(QColor(40, 70, 140));
  p.drawPath(arrow);
  return pixmap;
}

}  // namespace cdgui
