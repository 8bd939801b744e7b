#include "ui/SkinArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace ui {
namespace {

// A soft woven texture around a base colour: two faint diagonal grains and a little noise from a
// fixed sequence, so the tile repeats without visible seams.
QImage Tile(QColor base, int size = 32) {
  QImage img(size, size, QImage::Format_RGB32);
  uint32_t seed = 0x9E3779B9u ^ static_cast<uint32_t>(base.rgb());
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int shade = static_cast<int>((seed >> 24) % 7) - 3;
      if ((x + y) % 8 == 0) shade -= 6;
      if ((x - y + size) % 8 == 4) shade += 4;
      auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
      img.setPixel(x, y, qRgb(clamp(base.red() + shade), clamp(base.green() + shade), clamp(base.blue() + shade)));
    }
  }
  return img;
}

// A large background picture: a gentle vertical gradient with a few faint waveform strokes.
QImage Picture(QColor base) {
  QImage img(400, 300, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, img.height());
  g.setColorAt(0.0, base.lighter(112));
  g.setColorAt(1.0, base.darker(106));
  p.fillRect(img.rect(), g);
  for (int k = 0; k < 3; ++k) {
    QPainterPath path;
    const double mid = img.height() * (0.35 + 0.15 * k);
    path.moveTo(0, mid);
    for (int x = 0; x <= img.width(); x += 4) {
      const double env = std::sin(std::numbers::pi * x / img.width());
      path.lineTo(x, mid + 18 * env * std::sin(x * (0.05 + 0.02 * k)) * std::cos(x * 0.011 * (k + 1)));
    }
    QColor c = base.darker(118);
    c.setAlpha(60);
    p.setPen(QPen(c, 2));
    p.drawPath(path);
  }
  return img;
}

// A glowing valve on a dark ground: glass envelope, plate, grid, a warm filament and the pins.
// The picture is larger than the place it is shown in; its centre is what the dialog shows.
QImage Valve() {
  QImage img(200, 240, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient ground(QPointF(100, 150), 150);
  ground.setColorAt(0.0, QColor(70, 36, 12));
  ground.setColorAt(1.0, QColor(14, 10, 8));
  p.fillRect(img.rect(), ground);
  // The glow of the filament through the glass.
  QRadialGradient glow(QPointF(100, 150), 60);
  glow.setColorAt(0.0, QColor(255, 150, 40, 200));
  glow.setColorAt(1.0, QColor(255, 120, 20, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(QPointF(100, 150), 60, 60);
  // The envelope: a dome over straight sides, a faint highlight along the left.
  QPainterPath glass;
  glass.moveTo(62, 200);
  glass.lineTo(62, 80);
  glass.cubicTo(62, 30, 138, 30, 138, 80);
  glass.lineTo(138, 200);
  glass.closeSubpath();
  QLinearGradient tint(62, 0, 138, 0);
  tint.setColorAt(0.0, QColor(200, 220, 230, 70));
  tint.setColorAt(0.3, QColor(200, 220, 230, 20));
  tint.setColorAt(1.0, QColor(200, 220, 230, 45));
  p.setBrush(tint);
  p.setPen(QPen(QColor(190, 205, 215, 160), 2));
  p.drawPath(glass);
  // The plate and the grid wound around the filament.
  p.setPen(QPen(QColor(60, 60, 64), 1));
  p.setBrush(QColor(105, 105, 112));
  p.drawRect(QRectF(78, 92, 44, 78));
  p.setPen(QPen(QColor(170, 160, 140), 1));
  for (int y = 98; y < 166; y += 6) p.drawLine(QPointF(84, y), QPointF(116, y + 3));
  // The filament, hot at its centre.
  QLinearGradient wire(0, 100, 0, 165);
  wire.setColorAt(0.0, QColor(255, 120, 30));
  wire.setColorAt(0.5, QColor(255, 230, 150));
  wire.setColorAt(1.0, QColor(255, 120, 30));
  p.setPen(QPen(QBrush(wire), 3));
  p.drawLine(QPointF(97, 100), QPointF(97, 165));
  p.drawLine(QPointF(103, 100), QPointF(103, 165));
  // The base and its pins.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 28, 26));
  p.drawRoundedRect(QRectF(56, 198, 88, 18), 4, 4);
  p.setBrush(QColor(190, 170, 110));
  for (int x = 68; x <= 128; x += 12) p.drawRect(QRectF(x, 216, 4, 14));
  return img;
}

QImage Leds() {
  QImage img(3 * kLedCell, 8 * kLedCell, QImage::Format_RGB32);
  img.fill(kLedTransparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);  // hard edges keep the magenta key exact
  const QColor colours[4] = {QColor(230, 30, 30), QColor(30, 200, 40), QColor(240, 210, 20), QColor(40, 90, 235)};
  for (int shape = 0; shape < 2; ++shape) {
    for (int c = 0; c < 4; ++c) {
      for (int state = 0; state < 3; ++state) {
        const QRect cell(state * kLedCell, (shape * 4 + c) * kLedCell, kLedCell, kLedCell);
        const QRect body = cell.adjusted(3, 3, -3, -3);
        QColor face = colours[c];
        if (state == 1) face = face.darker(300);
        if (state == 2) face = face.darker(160);
        QRadialGradient g(body.center() - QPoint(2, 2), body.width() * 0.7);
        g.setColorAt(0.0, state == 0 ? face.lighter(170) : face.lighter(120));
        g.setColorAt(1.0, face);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(g);
        if (shape == 0)
          p.drawEllipse(body);
        else
          p.drawRect(body.adjusted(0, 0, -1, -1));
      }
    }
  }
  return img;
}

}  // namespace

QImage LoadBitmapImage(int id) {
  switch (static_cast<unsigned>(id)) {
    case IDB_SKIN_TILE: return Tile(QColor(208, 227, 249));
    case IDB_EFFECT_SKIN_TILE: return Tile(QColor(236, 221, 238));
    case IDB_ANALYSIS_SKIN_TILE: return Tile(QColor(214, 214, 160));
    case IDB_VIEW_TILE: return Tile(QColor(104, 83, 35), 48);
    case IDB_SKIN_IMAGE: return Picture(QColor(200, 222, 247));
    case IDB_EFFECT_SKIN_IMAGE: return Picture(QColor(231, 213, 233));
    case IDB_ANALYSIS_SKIN_IMAGE: return Picture(QColor(204, 204, 140));
    case IDB_LED: return Leds();
    case IDB_VALVE_PICTURE: return Valve();
    default: return {};
  }
}

QPixmap LoadBitmap(int id) {
  QImage img = LoadBitmapImage(id);
  return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

}  // namespace ui
