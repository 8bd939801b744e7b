/*
 * Draws small button icons and mouse cursors with QPainter. Both entry points paint on a
 * transparent square pixmap, 20 pixels wide for icons and 32 for cursors, and pick the drawing by
 * resource id. An unknown id gives a blank icon, or the ordinary arrow as cursor.
 */
#include "views/ViewArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

#include "resources/ResourceIds.h"

namespace {

QPixmap Canvas(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap holds undefined pixels, so without this fill the undrawn parts would show
  // garbage.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void Magnifier(QPainter& p, bool plus) {
  p.setPen(QPen(QColor(30, 30, 30), 2));
  p.setBrush(QColor(220, 235, 255));
  p.drawEllipse(QRectF(2, 2, 12, 12));
  p.setPen(QPen(QColor(30, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(13, 13), QPointF(19, 19));
  p.setPen(QPen(QColor(0, 0, 128), 2));
  p.drawLine(QPointF(5, 8), QPointF(11, 8));
  // The bar above serves both signs; this upright one turns the minus into a plus, crossing it at
  // the lens centre (8, 8).
  if (plus) p.drawLine(QPointF(8, 5), QPointF(8, 11));
}

}  // namespace

QIcon ViewArtIcon(unsigned bitmapId) {
  QPixmap pixmap = Canvas(20);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (bitmapId) {
    case IDB_ZOOM_IN: Magnifier(p, true); break;
    case IDB_ZOOM_OUT: Magnifier(p, false); break;
    case IDB_SPECTROGRAM: {
      // A rising tone over a dark field, in the colours of a spectrogram.
      p.fillRect(QRect(1, 1, 18, 18), QColor(10, 10, 60));
      for (int x = 2; x < 18; ++x) {
        // Integer steps climb 13 pixels over 16 columns: x = 2 gives 17, x = 17 gives 17 - 210 /
        // 16 = 4.
        const int y = 17 - (x - 2) * 14 / 16;
        p.fillRect(QRect(x, y - 1, 1, 3), QColor(255, 200, 0));
        p.fillRect(QRect(x, y, 1, 1), QColor(255, 255, 200));
      }
      break;
    }
    case IDB_HISTOGRAM: {
      p.fillRect(QRect(1, 1, 18, 18), QColor(250, 250, 250));
      const int heights[] = {2, 4, 7, 11, 15, 11, 7, 4, 2};
      // The bars share a base at y = 19; the tallest, i = 4, starts at x = 9, y = 4.
      for (int i = 0; i < 9; ++i) p.fillRect(QRect(1 + i * 2, 19 - heights[i], 2, heights[i]), QColor(0, 0, 160));
      break;
    }
    default: break;
  }
  return QIcon(pixmap);
}

QCursor ViewArtCursor(unsigned cursorId) {
  QPixmap pixmap = Canvas(32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (cursorId) {
    case IDC_MARKER_CURSOR: {
      // A marker flag on its staff; the hot spot is the foot of the staff.
      p.setPen(QPen(Qt::black, 1));
      p.drawLine(15, 2, 15, 30);
      QPolygonF flag;
      flag << QPointF(15, 22) << QPointF(10, 26) << QPointF(10, 30) << QPointF(20, 30) << QPointF(20, 26);
      p.setBrush(QColor(255, 64, 0));
      p.drawPolygon(flag);
      p.end();
      return QCursor(pixmap, 15, 2);
    }
    case IDC_PENCIL_CURSOR: {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(250, 200, 60));
      QPolygonF pencil;
      pencil << QPointF(1, 31) << QPointF(4, 23) << QPointF(24, 3) << QPointF(29, 8) << QPointF(9, 28);
      p.drawPolygon(pencil);
      p.end();
      // The hot spot is the pencil's tip, the polygon's first point.
      return QCursor(pixmap, 1, 31);
    }
    case IDC_SCRUB_CURSOR: {
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(4, 16, 28, 16);
      p.setBrush(Qt::black);
      QPolygonF left, right;
      left << QPointF(2, 16) << QPointF(9, 10) << QPointF(9, 22);
      right << QPointF(30, 16) << QPointF(23, 10) << QPointF(23, 22);
      p.drawPolygon(left);
      p.drawPolygon(right);
      p.drawLine(16, 6, 16, 26);
      p.end();
      // The hot spot is where the two bars cross, midway between the arrow tips.
      return QCursor(pixmap, 16, 16);
    }
    default: break;
  }
  p.end();
  return QCursor(Qt::ArrowCursor);
}
