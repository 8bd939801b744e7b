#include "app/Icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "ui/ThemeIcons.h"

namespace app {
namespace {

// The freedesktop icon name of the commands that have a standard picture; the others are drawn.
const char* ThemeNameFor(unsigned id) {
  static const std::map<unsigned, const char*> names = {
      {3865, "media-playback-start"}, {32981, "media-playback-pause"}, {3868, "media-playback-stop"},
      {102, "media-record"},          {3870, "media-seek-backward"},   {32923, "media-skip-backward"},
      {103, "media-seek-forward"},    {32924, "media-skip-forward"},   {32877, "media-playlist-repeat"},
      {3878, "zoom-in"},              {3880, "zoom-out"},              {32889, "zoom-fit-best"},
      {57601, "document-open"},       {3879, "document-save"},         {57635, "edit-cut"},
      {57634, "edit-copy"},           {57637, "edit-paste"},           {32806, "audio-volume-muted"},
      {57643, "edit-undo"},           {32945, "edit-undo"},            {33012, "folder-music"},
      {32968, "media-optical"},       {3847, "preferences-system"},    {3872, "edit-delete"},
  };
  auto it = names.find(id);
  return it == names.end() ? nullptr : it->second;
}

enum class Glyph {
  Play,
  Pause,
  Stop,
  Record,
  Rewind,
  Forward,
  ToEnd,
  Loop,
  PlusOne,
  Scrub,
  ZoomIn,
  ZoomOut,
  ZoomFull,
  ZoomBack,
  Both,
  Left,
  Right,
  Mark
};

struct IconSpec {
  Glyph glyph;
  QColor colour;
  const char* mark;
};

const QColor kTransport(40, 130, 60), kEdit(60, 110, 190), kRestore(200, 120, 30), kEffect(150, 70, 170),
    kForensic(190, 50, 60), kTool(70, 140, 150), kView(110, 110, 120);

IconSpec SpecFor(unsigned id) {
  static const std::map<unsigned, IconSpec> specs = {
      {3865, {Glyph::Play, kTransport, ""}},   {32981, {Glyph::Pause, kTransport, ""}},
      {3868, {Glyph::Stop, kTransport, ""}},   {102, {Glyph::Record, QColor(200, 30, 30), ""}},
      {3870, {Glyph::Rewind, kTransport, ""}}, {32923, {Glyph::Rewind, kTransport, ""}},
      {103, {Glyph::Forward, kTransport, ""}}, {32924, {Glyph::ToEnd, kTransport, ""}},
      {32877, {Glyph::Loop, kTransport, ""}},  {32941, {Glyph::PlusOne, kTransport, ""}},
      {33030, {Glyph::Scrub, kTransport, ""}}, {101, {Glyph::ZoomIn, kView, "2"}},
      {32886, {Glyph::ZoomOut, kView, "4"}},   {3878, {Glyph::ZoomIn, kView, ""}},
      {3880, {Glyph::ZoomOut, kView, ""}},     {1087, {Glyph::ZoomBack, kView, ""}},
      {32889, {Glyph::ZoomFull, kView, ""}},   {32938, {Glyph::Both, kTransport, ""}},
      {32936, {Glyph::Left, kTransport, ""}},  {32937, {Glyph::Right, kTransport, ""}},
      {57601, {Glyph::Mark, kEdit, "Op"}},     {3879, {Glyph::Mark, kEdit, "Sv"}},
      {57635, {Glyph::Mark, kEdit, "Ct"}},     {57634, {Glyph::Mark, kEdit, "Cp"}},
      {57637, {Glyph::Mark, kEdit, "Ps"}},     {32850, {Glyph::Mark, kEdit, "Pi"}},
      {32953, {Glyph::Mark, kEdit, "Pn"}},     {32806, {Glyph::Mark, kEdit, "Mu"}},
      {57643, {Glyph::Mark, kEdit, "Un"}},     {32945, {Glyph::Mark, kEdit, "Un"}},
      {33012, {Glyph::Mark, kTool, "TL"}},     {32968, {Glyph::Mark, kTool, "CD"}},
      {32884, {Glyph::Mark, kTool, "MF"}},     {32989, {Glyph::Mark, kRestore, "Ph"}},
      {32899, {Glyph::Mark, kEdit, "Nm"}},     {32824, {Glyph::Mark, kEdit, "Gn"}},
      {32807, {Glyph::Mark, kEdit, "FI"}},     {32808, {Glyph::Mark, kEdit, "FO"}},
      {59201, {Glyph::Mark, kEdit, "FE"}},     {3882, {Glyph::Mark, kView, "Sy"}},
      {3847, {Glyph::Mark, kTool, "Pr"}},      {32966, {Glyph::Mark, kRestore, "EZ"}},
      {59294, {Glyph::Mark, kRestore, "Im"}},  {32950, {Glyph::Mark, kRestore, "DC"}},
      {32971, {Glyph::Mark, kRestore, "CN"}},  {32799, {Glyph::Mark, kRestore, "DN"}},
      {32864, {Glyph::Mark, kRestore, "HR"}},  {59370, {Glyph::Mark, kRestore, "Wn"}},
      {59291, {Glyph::Mark, kRestore, "Fl"}},  {59222, {Glyph::Mark, kEffect, "EQ"}},
      {32868, {Glyph::Mark, kEffect, "Dy"}},   {32901, {Glyph::Mark, kEffect, "PC"}},
      {32851, {Glyph::Mark, kEffect, "VV"}},   {32865, {Glyph::Mark, kEffect, "Rv"}},
      {32983, {Glyph::Mark, kEffect, "Ec"}},   {32929, {Glyph::Mark, kEffect, "St"}},
      {32849, {Glyph::Mark, kEffect, "Sp"}},   {59280, {Glyph::Mark, kEffect, "VST"}},
      {33028, {Glyph::Mark, kForensic, "EZ"}}, {3869, {Glyph::Mark, kForensic, "ID"}},
      {33046, {Glyph::Mark, kForensic, "SF"}}, {59166, {Glyph::Mark, kForensic, "ED"}},
      {59168, {Glyph::Mark, kForensic, "CH"}}, {59171, {Glyph::Mark, kForensic, "FT"}},
      {59216, {Glyph::Mark, kForensic, "WS"}}, {59404, {Glyph::Mark, kForensic, "SS"}},
      {59309, {Glyph::Mark, kForensic, "Ad"}}, {3872, {Glyph::Mark, kEdit, "Dl"}},
      {32956, {Glyph::Mark, kRestore, "EZ"}},  {1421, {Glyph::Mark, kTool, "Bt"}},
  };
  auto it = specs.find(id);
  if (it != specs.end()) return it->second;
  return {Glyph::Mark, kView, "?"};
}

void Tile(QPainter& p, const QRectF& r, const QColor& colour) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, colour.lighter(135));
  g.setColorAt(1, colour.darker(115));
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.drawPath(path);
}

void Magnifier(QPainter& p, double s, const QColor& colour, int sign, const char* mark) {
  p.setPen(QPen(colour.darker(140), s * 0.09, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(QColor(235, 242, 250));
  QRectF lens(s * 0.12, s * 0.12, s * 0.56, s * 0.56);
  p.drawEllipse(lens);
  p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
  p.setPen(QPen(QColor(30, 30, 30), s * 0.08));
  QPointF c = lens.center();
  if (sign != 0) p.drawLine(QPointF(c.x() - s * 0.14, c.y()), QPointF(c.x() + s * 0.14, c.y()));
  if (sign > 0) p.drawLine(QPointF(c.x(), c.y() - s * 0.14), QPointF(c.x(), c.y() + s * 0.14));
  if (sign == 0) p.drawRect(QRectF(c.x() - s * 0.12, c.y() - s * 0.1, s * 0.24, s * 0.2));
  if (mark && *mark) {
    QFont f("DejaVu Sans");
    f.setPixelSize(static_cast<int>(s * 0.36));
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour.darker(170));
    p.drawText(QRectF(s * 0.55, s * 0.0, s * 0.45, s * 0.45), Qt::AlignCenter, mark);
  }
}

QPixmap Draw(unsigned id, int s) {
  QPixmap pm(s, s);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const IconSpec spec = SpecFor(id);
  const QColor ink(255, 255, 255);
  const double d = s;
  switch (spec.glyph) {
    case Glyph::ZoomIn: Magnifier(p, d, spec.colour, 1, spec.mark); return pm;
    case Glyph::ZoomOut: Magnifier(p, d, spec.colour, -1, spec.mark); return pm;
    case Glyph::ZoomFull: Magnifier(p, d, spec.colour, 0, spec.mark); return pm;
    case Glyph::ZoomBack: Magnifier(p, d, spec.colour, -1, "<"); return pm;
    default: break;
  }
  Tile(p, QRectF(1, 1, d - 2, d - 2), spec.colour);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  switch (spec.glyph) {
    case Glyph::Play: Triangle(p, {d * 0.34, d * 0.24}, {d * 0.34, d * 0.76}, {d * 0.78, d * 0.5}); break;
    case Glyph::Pause:
      p.drawRect(QRectF(d * 0.3, d * 0.26, d * 0.14, d * 0.48));
      p.drawRect(QRectF(d * 0.56, d * 0.26, d * 0.14, d * 0.48));
      break;
    case Glyph::Stop: p.drawRect(QRectF(d * 0.28, d * 0.28, d * 0.44, d * 0.44)); break;
    case Glyph::Record: p.drawEllipse(QRectF(d * 0.26, d * 0.26, d * 0.48, d * 0.48)); break;
    case Glyph::Rewind:
      Triangle(p, {d * 0.5, d * 0.28}, {d * 0.5, d * 0.72}, {d * 0.2, d * 0.5});
      Triangle(p, {d * 0.8, d * 0.28}, {d * 0.8, d * 0.72}, {d * 0.5, d * 0.5});
      break;
    case Glyph::Forward:
      Triangle(p, {d * 0.2, d * 0.28}, {d * 0.2, d * 0.72}, {d * 0.5, d * 0.5});
      Triangle(p, {d * 0.5, d * 0.28}, {d * 0.5, d * 0.72}, {d * 0.8, d * 0.5});
      break;
    case Glyph::ToEnd:
      Triangle(p, {d * 0.22, d * 0.28}, {d * 0.22, d * 0.72}, {d * 0.6, d * 0.5});
      p.drawRect(QRectF(d * 0.64, d * 0.28, d * 0.12, d * 0.44));
      break;
    case Glyph::Loop: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(ink, d * 0.09));
      p.drawArc(QRectF(d * 0.24, d * 0.26, d * 0.52, d * 0.48), 30 * 16, 300 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      Triangle(p, {d * 0.62, d * 0.18}, {d * 0.82, d * 0.34}, {d * 0.6, d * 0.42});
      break;
    }
    case Glyph::PlusOne: Triangle(p, {d * 0.18, d * 0.3}, {d * 0.18, d * 0.7}, {d * 0.46, d * 0.5}); [[fallthrough]];
    case Glyph::Mark:
    case Glyph::Scrub:
    case Glyph::Both:
    case Glyph::Left:
    case Glyph::Right: {
      std::string mark = spec.mark;
      if (spec.glyph == Glyph::PlusOne) mark = "+1";
      if (spec.glyph == Glyph::Scrub) mark = "<>";
      if (spec.glyph == Glyph::Both) mark = "LR";
      if (spec.glyph == Glyph::Left) mark = "L";
      if (spec.glyph == Glyph::Right) mark = "R";
      QFont f("DejaVu Sans");
      f.setPixelSize(static_cast<int>(d * (mark.size() > 2 ? 0.32 : 0.42)));
      f.setBold(true);
      p.setFont(f);
      p.setPen(ink);
      QRectF box = spec.glyph == Glyph::PlusOne ? QRectF(d * 0.4, 0, d * 0.6, d) : QRectF(0, 0, d, d);
      p.drawText(box, Qt::AlignCenter, QString::fromStdString(mark));
      break;
    }
    default: break;
  }
  return pm;
}

}  // namespace

QIcon CommandIcon(unsigned id) {
  static std::map<unsigned, QIcon> cache;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  QIcon drawn;
  for (int size : {16, 24, 32}) drawn.addPixmap(Draw(id, size));
  return cache[id] = ui::ThemeIcon(ThemeNameFor(id), drawn);
}

QPixmap AppIconPixmap(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double d = size;
  QLinearGradient g(0, 0, 0, d);
  g.setColorAt(0, QColor(40, 70, 120));
  g.setColorAt(1, QColor(15, 30, 60));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(d * 0.04, d * 0.04, d * 0.92, d * 0.92), d * 0.18, d * 0.18);
  // A waveform passing under a magnifier.
  QPainterPath wave;
  for (int i = 0; i <= 40; ++i) {
    double x = d * (0.12 + 0.76 * i / 40.0);
    double env = std::sin(std::numbers::pi * i / 40.0);
    double y = d * 0.5 + d * 0.26 * env * std::sin(i * 1.3) * ((i % 2) ? 1 : -0.6);
    if (i == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(120, 220, 140), d * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);
  p.setPen(QPen(QColor(240, 200, 80), d * 0.07, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QRectF(d * 0.46, d * 0.18, d * 0.32, d * 0.32));
  p.drawLine(QPointF(d * 0.74, d * 0.46), QPointF(d * 0.86, d * 0.6));
  return pm;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

}  // namespace app
