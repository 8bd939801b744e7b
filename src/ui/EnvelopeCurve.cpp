/*
 * Draws an envelope curve in a labelled grid box and lets the user drag its points. Points are
 * kept in the caller's units; Px and Py map them to pixels, and TrackMouse does the reverse before
 * storing through SetPoint. Create must run first, since it sizes the point arrays and sets the
 * ranges and the box. The point TrackMouse picks stays in m_nSelected until the widget sees the
 * left button released. The widget derives the box from its own size and font.
 */
#include "ui/EnvelopeCurve.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "ui/Dialog.h"
#include "ui/NumEditModel.h"
#include "ui/WinMessages.h"

namespace ui {
namespace {

const QColor kDotColor(0x40, 0x40, 0x40);
const QColor kHandleFill(0, 255, 0);
constexpr int kHandleSize = 6;
constexpr double kBezierSpacing = 2.5;
// Takes over from kBezierSpacing on chords longer than about 500 pixels (2.5 * 200).
constexpr int kMaxBezierVertices = 200;

// Vertices of a cubic Bezier segment, every `spacing` pixels of the chord between the ends.
std::vector<QPointF> BezierVertices(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double spacing, int maxCount) {
  std::vector<QPointF> out;
  const double chord = std::hypot(p3.x() - p0.x(), p3.y() - p0.y());
  if (chord <= spacing) {
    out.push_back(p3);
    return out;
  }
  double u = spacing / chord;
  // A chord of 101 pixels gives 40 samples, the last at t of about 0.965; p3 is then appended
  // exactly.
  int count = static_cast<int>(std::floor(1.0 / u));
  if (count > maxCount) {
    // A long curve keeps its whole length with fewer, wider steps.
    count = maxCount;
    u = 1.0 / count;
  }
  // The segment in power form, p0 + c*t + b*t^2 + a*t^3; a takes up the remainder, so t = 1 lands
  // on p3.
  const double cx = 3 * (p1.x() - p0.x()), bx = 3 * (p2.x() - p1.x()) - cx, ax = p3.x() - p0.x() - cx - bx;
  const double cy = 3 * (p1.y() - p0.y()), by = 3 * (p2.y() - p1.y()) - cy, ay = p3.y() - p0.y() - cy - by;
  for (int k = 0; k < count; ++k) {
    const double t = u * k;
    out.emplace_back(p0.x() + cx * t + bx * t * t + ax * t * t * t, p0.y() + cy * t + by * t * t + ay * t * t * t);
  }
  out.push_back(p3);
  return out;
}

}  // namespace

CEnvelopeCurve::CEnvelopeCurve(int xLabelDivisor, int yLabelDivisor)
    : m_nXDivisor(xLabelDivisor), m_nYDivisor(yLabelDivisor) {}

bool CEnvelopeCurve::Create(unsigned frameId, CDialog* owner, int n, int xmin, int xmax, int ymin, int ymax,
                            int style) {
  QWidget* frame = owner ? owner->GetDlgItem(frameId) : nullptr;
  if (!frame) return false;
  m_nFrameId = frameId;
  const QRect r(frame->mapTo(owner, QPoint(0, 0)), frame->size());
  return Create(r, n, xmin, xmax, ymin, ymax, style);
}

bool CEnvelopeCurve::Create(const QRect& frame, int n, int xmin, int xmax, int ymin, int ymax, int style) {
  // Rejected before anything is stored here, so the former curve and its points survive.
  if (n < 0 || n > kMaxPoints) return false;
  m_rcBox = frame.adjusted(3, 3, -3, -3);
  m_nXMin = xmin;
  m_nXMax = xmax;
  m_nYMin = ymin;
  m_nYMax = ymax;
  m_nPoints = n;
  m_nStyle = style;
  m_nSelected = -1;
  // Indexes run from 0 to n inclusive, hence the extra entry. Every point starts at (0, 0), even
  // if that lies outside the ranges, so the caller has to place them.
  const size_t count = static_cast<size_t>(n) + 1;
  m_points.assign(count, QPoint());
  m_dX.assign(count, 0.0);
  m_dY.assign(count, 0.0);
  m_dWork.assign(count, 0.0);
  return true;
}

// Returns 1 for a bad index or before Create, 0 once stored. Values outside the ranges are
// clamped, not refused.
int CEnvelopeCurve::SetPoint(int index, int x, int y) {
  if (index < 0 || index > m_nPoints || m_points.empty()) return 1;
  x = Clamp(x, m_nXMin, m_nXMax);
  y = Clamp(y, m_nYMin, m_nYMax);
  m_points[index] = QPoint(x, y);
  m_dX[index] = x;
  m_dY[index] = y;
  return 0;
}

// Also resets the X range to 0..1000, whatever Create was given. Points are pulled into the new
// ranges for good: narrowing to 0..50 turns a level of 80 into 50, and widening again leaves it
// there.
void CEnvelopeCurve::SetYRange(int ymin, int ymax) {
  m_nYMin = ymin;
  m_nYMax = ymax;
  m_nXMin = 0;
  m_nXMax = 1000;
  for (int i = 0; i <= m_nPoints && i < static_cast<int>(m_points.size()); ++i) {
    QPoint& p = m_points[i];
    const int x = Clamp(p.x(), m_nXMin, m_nXMax);
    const int y = Clamp(p.y(), m_nYMin, m_nYMax);
    if (x != p.x()) m_dX[i] = x;
    if (y != p.y()) m_dY[i] = y;
    p = QPoint(x, y);
  }
}

// Windows rectangles end one past their last pixel; these mappings follow that convention.
int CEnvelopeCurve::Px(int x) const {
  // 64-bit arithmetic keeps range times width from overflowing. With left 10, width 200 and a
  // range of 0..1000, x 500 gives pixel 110 and x 1000 gives 210, one past the last pixel.
  const int64_t span = static_cast<int64_t>(m_nXMax) - m_nXMin;
  if (span == 0) return m_rcBox.left();
  const int64_t width = m_rcBox.width();
  return static_cast<int>(m_rcBox.left() + (static_cast<int64_t>(x) - m_nXMin) * width / span);
}

int CEnvelopeCurve::Py(int y) const {
  const int64_t span = static_cast<int64_t>(m_nYMax) - m_nYMin;
  // Levels grow upwards while pixels grow downwards, so the offset is taken from the bottom. With
  // top 10, height 100 and a range of -100..100, level 0 lands on 60.
  const int bottom = m_rcBox.top() + m_rcBox.height();
  if (span == 0) return bottom;
  const int64_t height = m_rcBox.height();
  return static_cast<int>(bottom - (static_cast<int64_t>(y) - m_nYMin) * height / span);
}

void CEnvelopeCurve::DrawBox(QPainter& p, const QRect* rect) const {
  const QRect r = rect ? *rect : m_rcBox;
  p.save();
  p.fillRect(r, Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setFont(m_labelFont);
  const QFontMetrics fm(m_labelFont);
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();

  // Y grid: ticks from the left edge, labels right-aligned on their baseline left of the box.
  const int yStep = std::max(1, (m_nYMax - m_nYMin) / 10);
  const int yDiv = m_nYDivisor != 0 ? m_nYDivisor : 1;
  int lastLabelY = INT32_MAX;
  // The 64-bit counter cannot wrap when the maximum is near the int limit. A range of -100..100
  // gives a step of 20 and 11 ticks.
  for (int64_t v = m_nYMin; v <= m_nYMax; v += yStep) {
    const int y = Py(static_cast<int>(v));
    p.drawLine(r.left(), y, r.left() + r.width() / 20, y);
    // The tick stays; only a label closer than one font height to the last one drawn is dropped.
    if (std::abs(lastLabelY - y) < fm.height()) continue;
    lastLabelY = y;
    const QString label = QString::fromStdString(FormatFixed(static_cast<double>(v) / yDiv, 6, 2) + "  ");
    p.drawText(r.left() - fm.horizontalAdvance(label), y, label);
  }
  // X grid: ticks up from the bottom edge, labels centred 3 pixels below the box.
  const int xStep = std::max(1, (m_nXMax - m_nXMin) / 5);
  const int xDiv = m_nXDivisor != 0 ? m_nXDivisor : 1;
  int lastLabelRight = INT32_MIN;
  for (int64_t u = m_nXMin; u <= m_nXMax; u += xStep) {
    const int x = Px(static_cast<int>(u));
    p.drawLine(x, bottom, x, bottom - r.height() / 20);
    const QString label = QString::fromStdString(FormatFixed(static_cast<double>(u) / xDiv, 6, 2)).trimmed();
    const int w = fm.horizontalAdvance(label);
    if (x - w / 2 < lastLabelRight + fm.averageCharWidth()) continue;
    lastLabelRight = x - w / 2 + w;
    p.drawText(QRect(x - w / 2, bottom + 3, w, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  p.setPen(QPen(kDotColor, 1, Qt::DotLine));
  const int zero = Py(0);
  p.drawLine(r.left(), zero, right, zero);
  const int centre = Px((m_nXMax - m_nXMin) / 2);
  p.drawLine(centre, bottom, centre, r.top());
  p.restore();
  DrawCurve(p);
}

// Samples in about 100 steps while the exponent runs from 0 to 10, so the change is bunched at the
// higher end. From (0, 0) to (1000, 100) the step is 10; at t 500 the value is 0.67, stored as 0,
// and at t 900 it is 36. A falling curve is the mirror image.
std::vector<QPoint> CEnvelopeCurve::ExponentialPoints() const {
  std::vector<QPoint> out;
  if (m_nPoints < 4) return out;
  const QPoint p1 = m_points[1], p4 = m_points[4];
  const int span = p4.x() - p1.x();
  // Points 1 and 4 at the same x, or swapped, give no curve; this also guards the divisions by
  // span.
  if (span <= 0) return out;
  const int step = std::max(1, span / 100);
  const double d = std::abs(p4.y() - p1.y());
  const double m = d / std::exp(10.0);
  out.emplace_back(p1.x(), p1.y());
  for (int t = p1.x(); t < p4.x(); t += step) {
    double y = 0;
    if (p1.y() < p4.y())
      y = m * std::exp(10.0 * t / span) + p1.y();
    else
      y = m * std::exp(10.0 * (1.0 - static_cast<double>(t) / span)) + p4.y();
    out.emplace_back(t, static_cast<int>(y));
  }
  // The steps stop one short of point 4; the curve ends on it, where its handle stands.
  out.emplace_back(p4.x(), p4.y());
  return out;
}

void CEnvelopeCurve::DrawCurve(QPainter& p) const {
  if (m_points.empty()) return;
  p.save();
  p.setClipRect(m_rcBox);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPen black(Qt::black, 1);
  const QPen dotted(kDotColor, 1, Qt::DotLine);
  p.setPen(black);
  const int right = m_rcBox.left() + m_rcBox.width();
  auto at = [&](int i) { return QPoint(Px(m_points[i].x()), Py(m_points[i].y())); };
  auto square = [&](QPoint c, int dx) {
    p.setPen(black);
    p.setBrush(kHandleFill);
    p.drawRect(QRect(c.x() + dx, c.y() - kHandleSize / 2, kHandleSize, kHandleSize));
  };
  // An applied level replaces the style's own curve; the style then only decides whether the
  // Bezier arms and inner handles appear.
  if (m_appliedLevel && m_nPoints >= 4) {
    // The level the owner applies, one vertex a pixel.
    QPolygon poly;
    // One less than the width, so that the last pixel column gets the fraction 1.0: a box 201 wide
    // divides by 200.
    const int width = std::max(1, m_rcBox.width() - 1);
    for (int px = 0; px <= width; ++px) {
      const double level = std::clamp(m_appliedLevel(static_cast<double>(px) / width), static_cast<double>(m_nYMin),
                                      static_cast<double>(m_nYMax));
      poly << QPoint(m_rcBox.left() + px, Py(static_cast<int>(std::lround(level))));
    }
    p.drawPolyline(poly);
    if (m_nStyle == kBezier) {
      p.setPen(dotted);
      p.drawLine(at(1), at(2));
      p.drawLine(at(4), at(3));
      for (int i = 2; i <= m_nPoints - 1; ++i) square(at(i), -kHandleSize / 2);
    }
    square(at(1), 0);
    square(at(4), -kHandleSize);
  } else if (m_nStyle == kPolyline) {
    QPolygon poly;
    for (int i = 0; i < m_nPoints; ++i) poly << at(i);
    if (poly.size() > 1) p.drawPolyline(poly);
  } else if (m_nPoints >= 4) {
    if (m_nStyle == kStraight) {
      // Only the levels of points 1 and 4 count; the line spans the box whatever their x.
      p.drawLine(m_rcBox.left(), at(1).y(), right, at(4).y());
    } else if (m_nStyle == kExponential) {
      QPolygon poly;
      poly << QPoint(m_rcBox.left(), at(1).y());
      for (const QPoint& q : ExponentialPoints()) poly << QPoint(Px(q.x()), Py(q.y()));
      p.drawPolyline(poly);
    } else if (m_nStyle == kBezier) {
      p.setPen(dotted);
      p.drawLine(at(1), at(2));
      p.drawLine(at(4), at(3));
      p.setPen(black);
      const auto vertices = BezierVertices(at(1), at(2), at(3), at(4), kBezierSpacing, kMaxBezierVertices);
      QPolygon poly;
      // Needed for a short chord, where BezierVertices returns the end point alone; otherwise it
      // merely repeats the first vertex.
      poly << at(1);
      for (const QPointF& v : vertices) poly << QPoint(static_cast<int>(v.x()), static_cast<int>(v.y()));
      p.drawPolyline(poly);
      for (int i = 2; i <= m_nPoints - 1; ++i) square(at(i), -kHandleSize / 2);
    }
    // End handles stay inside the box: the left one extends right, the right one left.
    square(at(1), 0);
    square(at(4), -kHandleSize);
  }
  p.restore();
}

void CEnvelopeCurve::Paint(QPainter& painter) const {
  if (m_rcBox.isEmpty()) return;
  QImage off(m_rcBox.size(), QImage::Format_RGB32);
  off.fill(Qt::white);
  {
    QPainter mem(&off);
    // Puts the box's corner at the image's origin. Labels fall outside the image, so only the box
    // itself reaches `painter`. The enclosing scope ends this painter before the image is used.
    mem.translate(-m_rcBox.topLeft());
    DrawBox(mem, &m_rcBox);
  }
  painter.drawImage(m_rcBox.topLeft(), off);
}

int CEnvelopeCurve::TrackMouse(QWidget* owner, unsigned flags, int x, int y) {
  if (!(flags & MK_LBUTTON) || m_points.empty()) return 0;
  // A point is picked once and then kept, so a fast drag cannot lose it. Where handles overlap,
  // the lowest index wins; point 0 cannot be picked.
  if (m_nSelected < 0) {
    for (int i = 1; i <= m_nPoints; ++i) {
      if (std::abs(Px(m_points[i].x()) - x) < 8 && std::abs(Py(m_points[i].y()) - y) < 6) {
        m_nSelected = i;
        break;
      }
    }
    if (m_nSelected < 0) return 0;
  }
  const int right = m_rcBox.left() + m_rcBox.width();
  const int bottom = m_rcBox.top() + m_rcBox.height();
  const int mx = Clamp(x, m_rcBox.left(), right);
  const int my = Clamp(y, m_rcBox.top(), bottom);
  const int64_t w = std::max(1, m_rcBox.width());
  const int64_t h = std::max(1, m_rcBox.height());
  // The inverse of Px, with its rounding: at 200 pixels for 0..1000 a pixel is worth 5 units, so
  // pressing exactly on an inner point at 503 sets it to 500.
  int nx = static_cast<int>(m_nXMin + (static_cast<int64_t>(m_nXMax) - m_nXMin) * (mx - m_rcBox.left()) / w);
  const int ny = static_cast<int>(m_nYMin + (static_cast<int64_t>(m_nYMax) - m_nYMin) * (bottom - my) / h);
  const int sel = m_nSelected;
  if (sel > 1 && sel < m_nPoints) {
    // Inner points stay strictly between the curve's ends (points 1 and 4, or N when fewer).
    const int x1 = m_points[1].x();
    // The minimum keeps the index valid with fewer than 4 points. Ends at 0 and 1000 hold an inner
    // point to 1..999.
    const int x4 = m_points[std::min(4, m_nPoints)].x();
    if (nx <= x1) nx = x1 + 1;
    if (nx >= x4) nx = x4 - 1;
  } else if (sel == 1 || sel == m_nPoints) {
    nx = m_points[sel].x();  // the ends move only up and down
  }
  SetPoint(sel, nx, ny);
  if (owner) owner->update();
  return 1;
}

// ---------------------------------------------------------------- widget

CEnvelopeCurveWidget::CEnvelopeCurveWidget(QWidget* parent) : QWidget(parent) {
  // Room for the box and its labels in the widget's font.
  const QFontMetrics fm = fontMetrics();
  setMinimumSize(std::max(200, fm.averageCharWidth() * 36), std::max(120, fm.height() * 9));
}

// The frame inside the widget, leaving room for the labels left of and below the box in the
// widget's font.
static QRect LabelledFrame(const QRect& area, const QFontMetrics& fm, int xmin, int xmax, int ymin, int ymax, int xDiv,
                           int yDiv) {
  // Room for the wider of the two end labels, with the two spaces DrawBox appends; a divisor of 0
  // counts as 1, as it does there.
  int left = 0;
  for (int v : {ymin, ymax})
    left = std::max(left, fm.horizontalAdvance(QString::fromStdString(
                              FormatFixed(static_cast<double>(v) / (yDiv ? yDiv : 1), 6, 2) + "  ")));
  const int right =
      fm.horizontalAdvance(QString::fromStdString(FormatFixed(static_cast<double>(xmax) / (xDiv ? xDiv : 1), 6, 2))) /
      2;
  (void)xmin;
  return area.adjusted(left + 2, fm.height() / 2 + 2, -right - 2, -(fm.height() + 8));
}

bool CEnvelopeCurveWidget::CreateCurve(int n, int xmin, int xmax, int ymin, int ymax, int style) {
  m_curve.m_labelFont = font();
  const QRect frame =
      LabelledFrame(rect(), fontMetrics(), xmin, xmax, ymin, ymax, m_curve.m_nXDivisor, m_curve.m_nYDivisor);
  const bool ok = m_curve.Create(frame, n, xmin, xmax, ymin, ymax, style);
  update();
  return ok;
}

void CEnvelopeCurveWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Draws straight to the widget, since Paint would copy the box without its labels.
  m_curve.DrawBox(p);
}

// A press is handled like a move, so it picks a point and brings it to the pointer at once, within
// that point's limits.
void CEnvelopeCurveWidget::mousePressEvent(QMouseEvent* e) { mouseMoveEvent(e); }

void CEnvelopeCurveWidget::mouseMoveEvent(QMouseEvent* e) {
  // buttons() holds the buttons still down; button() reports none during a move.
  const unsigned flags = (e->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
  const QPoint pos = e->position().toPoint();
  if (m_curve.TrackMouse(this, flags, pos.x(), pos.y())) emit pointMoved(m_curve.m_nSelected);
}

void CEnvelopeCurveWidget::mouseReleaseEvent(QMouseEvent* e) {
  // Ends the drag; without this the next press would move the same point wherever it landed.
  if (e->button() == Qt::LeftButton) m_curve.m_nSelected = -1;
}

void CEnvelopeCurveWidget::resizeEvent(QResizeEvent*) {
  // Keep the points; only the box follows the widget.
  const CEnvelopeCurve& c = m_curve;
  m_curve.m_labelFont = font();
  // Repeats the 3-pixel inset of Create, which cannot be called here because it would reset the
  // points. The two insets have to stay equal.
  m_curve.m_rcBox =
      LabelledFrame(rect(), fontMetrics(), c.m_nXMin, c.m_nXMax, c.m_nYMin, c.m_nYMax, c.m_nXDivisor, c.m_nYDivisor)
          .adjusted(3, 3, -3, -3);
}

}  // namespace ui
