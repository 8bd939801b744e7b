/*
 * Makes the pictures for toolbar and menu commands, and the program's own icon, by painting them
 * at run time. CommandIcon looks up a desktop theme name for a command, draws a substitute in
 * three sizes, hands both to ui::ThemeIcon and caches the result by command id. The drawing side
 * goes from SpecFor, which gives shape, colour and letters, to Draw, which paints either a
 * magnifier or a coloured tile with a white symbol on it. Measurements are mostly fractions of the
 * icon's size, so the same code serves small and large pictures. The application icon is painted
 * separately and does not use these tables.
 */
#include "app/Icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

#include "resources/ResourceIds.h"
#include "ui/ThemeIcons.h"

namespace app {
namespace {

// The freedesktop icon name of the commands that have a standard picture; the others are drawn.
const char* ThemeNameFor(unsigned id) {
  // Commands listed here still need an entry in SpecFor, because CommandIcon draws its own picture
  // for them as well. An id that is not listed gives null.
  static const std::map<unsigned, const char*> names = {
      {ID_PLAY_FILE, "media-playback-start"},
      {ID_PAUSE_FILE, "media-playback-pause"},
      {ID_STOP_FILE, "media-playback-stop"},
      {ID_RECORD_FILE, "media-record"},
      {ID_REWIND_FILE, "media-seek-backward"},
      {ID_SKIP_BACK, "media-skip-backward"},
      {ID_FAST_FORWARD, "media-seek-forward"},
      {ID_FAST_FORWARD_TO_END, "media-skip-forward"},
      {ID_PLAYLOOPED, "media-playlist-repeat"},
      {ID_ZOOM_IN, "zoom-in"},
      {ID_ZOOM_OUT, "zoom-out"},
      {ID_ZOOM_OUT_FULL, "zoom-fit-best"},
      {ID_FILE_OPEN, "document-open"},
      {ID_FILE_SAVESOURCE, "document-save"},
      {ID_EDIT_CUT, "edit-cut"},
      {ID_EDIT_COPY, "edit-copy"},
      {ID_EDIT_PASTE, "edit-paste"},
      {ID_EDIT_MUTE, "audio-volume-muted"},
      {ID_EDIT_UNDO, "edit-undo"},
      {ID_UNDO_LAST_EDIT, "edit-undo"},
      {ID_VIEW_VXTUNELIBRARY, "folder-music"},
      {ID_FILE_RIPCDTRACKS, "media-optical"},
      {ID_EDIT_PREFERENCES, "preferences-system"},
      {ID_DELETE_FILES, "edit-delete"},
  };
  auto it = names.find(id);
  return it == names.end() ? nullptr : it->second;
}

// The shapes Draw can paint. The four zoom shapes become a magnifier on a transparent ground; the
// others are painted in white on a coloured tile. Mark has no shape of its own and shows the
// letters from the spec.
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
  // Letters for Mark, or a small sign beside the lens for ZoomIn, ZoomOut and ZoomFull. Use an
  // empty string for none and not null, because Draw builds a std::string from it.
  const char* mark;
};

// One colour for each group of commands, so that related buttons look alike; recording alone has a
// red of its own in the table.
const QColor kTransport(40, 130, 60), kEdit(60, 110, 190), kRestore(200, 120, 30), kEffect(150, 70, 170),
    kForensic(190, 50, 60), kTool(70, 140, 150), kView(110, 110, 120);

// Returns a copy of the command's entry. Two commands may look the same on purpose of the table,
// as ID_REWIND_FILE and ID_SKIP_BACK both draw Rewind; the theme names are what tell them apart.
IconSpec SpecFor(unsigned id) {
  static const std::map<unsigned, IconSpec> specs = {
      {ID_PLAY_FILE, {Glyph::Play, kTransport, ""}},
      {ID_PAUSE_FILE, {Glyph::Pause, kTransport, ""}},
      {ID_STOP_FILE, {Glyph::Stop, kTransport, ""}},
      {ID_RECORD_FILE, {Glyph::Record, QColor(200, 30, 30), ""}},
      {ID_REWIND_FILE, {Glyph::Rewind, kTransport, ""}},
      {ID_SKIP_BACK, {Glyph::Rewind, kTransport, ""}},
      {ID_FAST_FORWARD, {Glyph::Forward, kTransport, ""}},
      {ID_FAST_FORWARD_TO_END, {Glyph::ToEnd, kTransport, ""}},
      {ID_PLAYLOOPED, {Glyph::Loop, kTransport, ""}},
      {ID_PLAY_RANGE_1_SEC, {Glyph::PlusOne, kTransport, ""}},
      {ID_SCRUB_PLAYBACK, {Glyph::Scrub, kTransport, ""}},
      {ID_ZOOMIN_X2, {Glyph::ZoomIn, kView, "2"}},
      {ID_ZOOMOUTX4, {Glyph::ZoomOut, kView, "4"}},
      {ID_ZOOM_IN, {Glyph::ZoomIn, kView, ""}},
      {ID_ZOOM_OUT, {Glyph::ZoomOut, kView, ""}},
      {ID_ZOOM_OUT_LAST, {Glyph::ZoomBack, kView, ""}},
      {ID_ZOOM_OUT_FULL, {Glyph::ZoomFull, kView, ""}},
      {ID_LEFTPLUSRIGHT, {Glyph::Both, kTransport, ""}},
      {ID_LEFTONLY, {Glyph::Left, kTransport, ""}},
      {ID_RIGHTONLY, {Glyph::Right, kTransport, ""}},
      {ID_FILE_OPEN, {Glyph::Mark, kEdit, "Op"}},
      {ID_FILE_SAVESOURCE, {Glyph::Mark, kEdit, "Sv"}},
      {ID_EDIT_CUT, {Glyph::Mark, kEdit, "Ct"}},
      {ID_EDIT_COPY, {Glyph::Mark, kEdit, "Cp"}},
      {ID_EDIT_PASTE, {Glyph::Mark, kEdit, "Ps"}},
      {ID_EDIT_PASTE_INTERPOLATE, {Glyph::Mark, kEdit, "Pi"}},
      {ID_EDITPENCIL, {Glyph::Mark, kEdit, "Pn"}},
      {ID_EDIT_MUTE, {Glyph::Mark, kEdit, "Mu"}},
      {ID_EDIT_UNDO, {Glyph::Mark, kEdit, "Un"}},
      {ID_UNDO_LAST_EDIT, {Glyph::Mark, kEdit, "Un"}},
      {ID_VIEW_VXTUNELIBRARY, {Glyph::Mark, kTool, "TL"}},
      {ID_FILE_RIPCDTRACKS, {Glyph::Mark, kTool, "CD"}},
      {ID_FILTER_BUILDAFILTER, {Glyph::Mark, kTool, "MF"}},
      {ID_FILTER_PHONOPREAMP, {Glyph::Mark, kRestore, "Ph"}},
      {ID_CDPREP_GAINNORMALIZESCALING, {Glyph::Mark, kEdit, "Nm"}},
      {ID_EDIT_GAINCHANGE, {Glyph::Mark, kEdit, "Gn"}},
      {ID_EDIT_FADEIN, {Glyph::Mark, kEdit, "FI"}},
      {ID_EDIT_FADEOUT, {Glyph::Mark, kEdit, "FO"}},
      {ID_FASTEDITMODE, {Glyph::Mark, kEdit, "FE"}},
      {ID_VIEW_SYNC, {Glyph::Mark, kView, "Sy"}},
      {ID_EDIT_PREFERENCES, {Glyph::Mark, kTool, "Pr"}},
      {ID_FILTER_VORARAD, {Glyph::Mark, kRestore, "EZ"}},
      {ID_DROPDOWN_IMPULSE, {Glyph::Mark, kRestore, "Im"}},
      {ID_FILTER_DECLIPPER, {Glyph::Mark, kRestore, "DC"}},
      {ID_FILTER_CONTINUOUSNOISE, {Glyph::Mark, kRestore, "CN"}},
      {ID_FILTER_ANALOGNOISE, {Glyph::Mark, kRestore, "DN"}},
      {ID_FILTER_HUMANDBUZZ, {Glyph::Mark, kRestore, "HR"}},
      {ID_FILTER_SPEECHWINDNOISE, {Glyph::Mark, kRestore, "Wn"}},
      {ID_DROPDOWN_FILTERS, {Glyph::Mark, kRestore, "Fl"}},
      {ID_DROPDOWN_EQUALIZERS, {Glyph::Mark, kEffect, "EQ"}},
      {ID_EFFECTS_DYNAMICS, {Glyph::Mark, kEffect, "Dy"}},
      {ID_EFFECTS_SPECTRALENHANCER, {Glyph::Mark, kEffect, "PC"}},
      {ID_EFFECTS_TUBEWARMTH, {Glyph::Mark, kEffect, "VV"}},
      {ID_FILTER_EFFECTS_REVERB, {Glyph::Mark, kEffect, "Rv"}},
      {ID_EFFECTS_ECHO, {Glyph::Mark, kEffect, "Ec"}},
      {ID_FILTER_STRETCH, {Glyph::Mark, kEffect, "St"}},
      {ID_EDIT_CHANGESPEED, {Glyph::Mark, kEffect, "Sp"}},
      {ID_DROPDOWN_VSTEFFECTS, {Glyph::Mark, kEffect, "VST"}},
      {ID_FORENSICS_VIZEDERORAD, {Glyph::Mark, kForensic, "EZ"}},
      {ID_FORENSICS_VOICEID, {Glyph::Mark, kForensic, "ID"}},
      {ID_FORENSICS_SPEECHFILTER, {Glyph::Mark, kForensic, "SF"}},
      {ID_EDITDETECTION_DCOFFSETDETECTOR, {Glyph::Mark, kForensic, "ED"}},
      {ID_FORENSICS_COMPAREHISTOGRAM, {Glyph::Mark, kForensic, "CH"}},
      {ID_AUTHENTHICATION_FREQUENCYTRACKING, {Glyph::Mark, kForensic, "FT"}},
      {ID_WFSTATS, {Glyph::Mark, kForensic, "WS"}},
      {ID_FORENSICS_SOUNDSEARCH, {Glyph::Mark, kForensic, "SS"}},
      {ID_DROPDOWN_ADVFORENSICS, {Glyph::Mark, kForensic, "Ad"}},
      {ID_DELETE_FILES, {Glyph::Mark, kEdit, "Dl"}},
      {ID_FILTER_EZNOISEREMOVAL, {Glyph::Mark, kRestore, "EZ"}},
      {IDD_BATCH_EDIT, {Glyph::Mark, kTool, "Bt"}},
  };
  auto it = specs.find(id);
  if (it != specs.end()) return it->second;
  // A command without an entry still gets a visible button, a grey tile with a question mark,
  // instead of an empty one.
  return {Glyph::Mark, kView, "?"};
}

// Paints the rounded background with a gradient from a lighter top to a darker bottom. It leaves
// its own pen and brush set on the painter, so the caller has to choose new ones before drawing
// the symbol.
void Tile(QPainter& p, const QRectF& r, const QColor& colour) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, colour.lighter(135));
  g.setColorAt(1, colour.darker(115));
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(g);
  // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, which keeps
  // the straight edges sharp under antialiasing.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// Fills with whatever pen and brush the painter has at the time; Draw sets no pen and a white
// brush beforehand.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.drawPath(path);
}

// Draws lens and handle, then a sign inside the lens: plus for a positive sign, minus for a
// negative one, and a small frame for 0. All lengths scale with s; at 32 pixels the lens starts at
// 3.84, is 17.92 wide and has its centre at 12.8.
void Magnifier(QPainter& p, double s, const QColor& colour, int sign, const char* mark) {
  p.setPen(QPen(colour.darker(140), s * 0.09, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(QColor(235, 242, 250));
  QRectF lens(s * 0.12, s * 0.12, s * 0.56, s * 0.56);
  p.drawEllipse(lens);
  p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
  p.setPen(QPen(QColor(30, 30, 30), s * 0.08));
  QPointF c = lens.center();
  // The horizontal bar belongs to both plus and minus; the next line adds the upright bar for plus
  // only.
  if (sign != 0) p.drawLine(QPointF(c.x() - s * 0.14, c.y()), QPointF(c.x() + s * 0.14, c.y()));
  if (sign > 0) p.drawLine(QPointF(c.x(), c.y() - s * 0.14), QPointF(c.x(), c.y() + s * 0.14));
  if (sign == 0) p.drawRect(QRectF(c.x() - s * 0.12, c.y() - s * 0.1, s * 0.24, s * 0.2));
  // The optional mark goes into the upper right corner, partly over the lens. Its height is cut to
  // whole pixels, so a 16 pixel icon gets 5 (from 5.76).
  if (mark && *mark) {
    QFont f("DejaVu Sans");
    f.setPixelSize(static_cast<int>(s * 0.36));
    f.setBold(true);
    p.setFont(f);
    p.setPen(colour.darker(170));
    p.drawText(QRectF(s * 0.55, s * 0.0, s * 0.45, s * 0.45), Qt::AlignCenter, mark);
  }
}

// Paints one command at s by s pixels. The first switch finishes the magnifier shapes and returns;
// the remaining shapes go on to the tile and the second switch. A new shape needs a case in one of
// the two, or it ends up as a bare tile.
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
    // Passes its own "<" to tell this picture from plain zooming out; the mark in the table is not
    // used for it.
    case Glyph::ZoomBack: Magnifier(p, d, spec.colour, -1, "<"); return pm;
    default: break;
  }
  Tile(p, QRectF(1, 1, d - 2, d - 2), spec.colour);
  // Replaces the outline pen and gradient brush that Tile left behind, so the symbols come out
  // solid white without an edge.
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
      // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. The
      // arc starts at 30 degrees and runs for 300, which leaves a gap of 60 degrees on the right;
      // the arrowhead sits at its upper end.
      p.drawArc(QRectF(d * 0.24, d * 0.26, d * 0.52, d * 0.48), 30 * 16, 300 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      Triangle(p, {d * 0.62, d * 0.18}, {d * 0.82, d * 0.34}, {d * 0.6, d * 0.42});
      break;
    }
    // Draws a small play triangle on the left and then falls through on purpose, so that the text
    // code below adds "+1" beside it.
    case Glyph::PlusOne: Triangle(p, {d * 0.18, d * 0.3}, {d * 0.18, d * 0.7}, {d * 0.46, d * 0.5}); [[fallthrough]];
    case Glyph::Mark:
    case Glyph::Scrub:
    case Glyph::Both:
    case Glyph::Left:
    case Glyph::Right: {
      std::string mark = spec.mark;
      // These shapes carry fixed text that replaces whatever the table holds; Mark keeps the
      // table's letters.
      if (spec.glyph == Glyph::PlusOne) mark = "+1";
      if (spec.glyph == Glyph::Scrub) mark = "<>";
      if (spec.glyph == Glyph::Both) mark = "LR";
      if (spec.glyph == Glyph::Left) mark = "L";
      if (spec.glyph == Glyph::Right) mark = "R";
      QFont f("DejaVu Sans");
      // Three letters need a smaller font to fit the tile. At 24 pixels "VST" gets a height of 7
      // (from 7.68), while two letters get 10 (from 10.08).
      f.setPixelSize(static_cast<int>(d * (mark.size() > 2 ? 0.32 : 0.42)));
      f.setBold(true);
      p.setFont(f);
      p.setPen(ink);
      // For "+1" the text is centred in the right 60 percent, clear of most of the triangle; other
      // marks use the full square.
      QRectF box = spec.glyph == Glyph::PlusOne ? QRectF(d * 0.4, 0, d * 0.6, d) : QRectF(0, 0, d, d);
      p.drawText(box, Qt::AlignCenter, QString::fromStdString(mark));
      break;
    }
    default: break;
  }
  return pm;
}

}  // namespace

// Each id is drawn once and then answered from the cache, which is never emptied. There is no lock
// around it, and QPixmap belongs to the GUI thread, so call it from there.
QIcon CommandIcon(unsigned id) {
  static std::map<unsigned, QIcon> cache;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  QIcon drawn;
  // Offering several sizes lets Qt pick a picture painted for the size it needs, which looks
  // sharper than scaling a single one.
  for (int size : {16, 24, 32}) drawn.addPixmap(Draw(id, size));
  return cache[id] = ui::ThemeIcon(ThemeNameFor(id), drawn);
}

// Paints a dark rounded square, a green waveform and a yellow magnifier, in that order, so the
// lens lies on top of the wave. Everything is a fraction of the size, line widths included.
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
  // Lays 41 points from 12 to 88 percent of the width. The sine envelope is 0 at both ends and 1
  // in the middle, so the wave swells and dies away.
  for (int i = 0; i <= 40; ++i) {
    double x = d * (0.12 + 0.76 * i / 40.0);
    double env = std::sin(std::numbers::pi * i / 40.0);
    // Even points are flipped and shortened to 0.6, which gives the jagged look. At i = 20 the
    // envelope is 1 and sin(26) is about 0.76, so y is about 0.5 - 0.26 * 0.46, or 0.38 of the
    // height.
    double y = d * 0.5 + d * 0.26 * env * std::sin(i * 1.3) * ((i % 2) ? 1 : -0.6);
    if (i == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  // Without this the background gradient would still be the brush and would fill the wave's path
  // and the lens.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(120, 220, 140), d * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);
  p.setPen(QPen(QColor(240, 200, 80), d * 0.07, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QRectF(d * 0.46, d * 0.18, d * 0.32, d * 0.32));
  p.drawLine(QPointF(d * 0.74, d * 0.46), QPointF(d * 0.86, d * 0.6));
  return pm;
}

// Paints all six sizes anew on each call, as nothing is cached here; keep the returned icon if it
// is needed more than once.
QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addPixmap(AppIconPixmap(size));
  return icon;
}

}  // namespace app
