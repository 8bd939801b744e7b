/*
 * Maps the data values of an x/y graph to pixels and back, and works out what a painter has to
 * draw. Create, Attach and SetRanges store the control rectangle and the ranges; ComputePlotRect
 * derives the plot area and ComputeXMapping then the x scale and offset, in that order because the
 * mapping reads the plot rectangle. The axes, bars, lines and hit tests go through XToPixel and
 * YToPixel, so drawing and picking agree. DragPoint runs the mapping backwards and stores its
 * result through SetPoint.
 */
#include "views/model/GraphPlot.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"

namespace {

// printf's "%<width>.<decimals>f" in the C locale, so the user's locale never changes a label.
std::string Fixed(double value, int width, int decimals) {
  std::string text = platform::FormatDouble(value, std::clamp(decimals, 0, 20));
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// Truncation toward zero to a pixel; values far outside any screen are held where an int can
// carry them (a -1280 dB floor or an x of 1e300 must not overflow the conversion).
int ToPixel(double value) {
  // NaN passes through std::clamp unchanged and its conversion to int is undefined, so it is
  // caught first.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(value, -1.0e8, 1.0e8));
}

}  // namespace

CGraphPlot::CGraphPlot() = default;

// A new measure does not move the plot margins by itself; m_rcPlot changes at the next Create or
// Attach, the callers of ComputePlotRect.
void CGraphPlot::SetTextMeasure(GraphTextMeasure measure) { m_measure = std::move(measure); }

GraphTextExtent CGraphPlot::MeasureText(const std::string& text) const {
  if (m_measure) return m_measure(text);
  // About 96 pixels per inch: a point is 4/3 pixel, a character about half the font's height.
  const int height = std::max(1, m_nFontSize * 4 / 30 + 2);
  return {static_cast<int>(text.size()) * std::max(1, height / 2), height};
}

void CGraphPlot::Create(int points, int ctrlId, const GraphRect& control, int drawMode, bool showPoints, bool linearX,
                        double xMin, double xMax, double yMin, double yMax) {
  m_nCtrlId = ctrlId;
  m_rcControl = control;
  m_nDrawMode = drawMode;
  m_bShowPoints = showPoints;
  m_bLinearX = linearX;
  // Must precede ComputePlotRect, whose text estimate uses the size. A control 170 pixels high
  // gives 70, that is 7 points; from 243 pixels up the cap of 100 holds.
  if (m_bFirstCreate) m_nFontSize = std::min(control.Height() * 7 / 17, 100);
  m_nPoints = std::max(0, points);
  m_pX.assign(static_cast<size_t>(m_nPoints), 0.0);
  m_pY.assign(static_cast<size_t>(m_nPoints), 0.0);
  m_nDragPoint = -1;
  m_nSelPoint = -1;
  ComputePlotRect();
  SetRanges(xMin, xMax, yMin, yMax);
  m_bAxesDirty = true;
  m_bFirstCreate = false;
}

void CGraphPlot::Attach(int ctrlId, const GraphRect& control) {
  m_nCtrlId = ctrlId;
  m_rcControl = control;
  ComputePlotRect();
  ComputeXMapping();
  m_bAxesDirty = true;
}

void CGraphPlot::SetRanges(double xMin, double xMax, double yMin, double yMax) {
  m_dXMin = xMin;
  m_dXMax = xMax;
  m_dYMin = yMin;
  m_dYMax = yMax;
  ComputeXMapping();
  m_bAxesDirty = true;
}

void CGraphPlot::ComputePlotRect() {
  // Room for the widest level label as it is drawn, with the two blanks that part it from the plot.
  const GraphTextExtent extent = MeasureText(Fixed(-100.0, 6, m_nDecimals) + "  ");
  m_rcPlot = {m_rcControl.left + extent.cx, m_rcControl.top + extent.cy, m_rcControl.right,
              m_rcControl.bottom - extent.cy};
}

// Solves scale and offset so that m_dXMin lands on the plot's left edge and m_dXMax on its right.
// With a plot from 50 to 450 and a logarithmic range of 10 to 1000, the scale is 400 / 2 = 200 and
// the offset 50 - 200 = -150, so 100 maps to 250. The ends must differ, and on a logarithmic axis
// both must be above zero.
void CGraphPlot::ComputeXMapping() {
  const double width = m_rcPlot.right - m_rcPlot.left;
  if (m_bLinearX) {
    m_dXScale = width / (m_dXMax - m_dXMin);
    m_dXOffset = m_rcPlot.left - m_dXScale * m_dXMin;
  } else {
    m_dXScale = width / (std::log10(m_dXMax) - std::log10(m_dXMin));
    m_dXOffset = m_rcPlot.left - m_dXScale * std::log10(m_dXMin);
  }
}

int CGraphPlot::SetPoint(int index, double x, double y) {
  if (index < 0 || index >= m_nPoints) return 1;
  if (!m_bLinearX) {
    x = std::clamp(x, m_dXMin, std::max(m_dXMin, m_dXMax));
    y = std::clamp(y, m_dYMin, std::max(m_dYMin, m_dYMax));
  }
  m_pX[static_cast<size_t>(index)] = x;
  m_pY[static_cast<size_t>(index)] = y;
  return 0;
}

int CGraphPlot::SetReferenceTrace(int count, const double* x, const double* y) {
  m_nRefCount = (x && y) ? std::max(0, count) : 0;
  m_pRefX = x;
  m_pRefY = y;
  return 1;
}

int CGraphPlot::XToPixel(double x) const {
  if (m_bLinearX) return ToPixel(m_dXScale * x + m_dXOffset);
  if (x <= 0) x = m_dXMin;
  return ToPixel(m_dXScale * std::log10(x) + m_dXOffset);
}

int CGraphPlot::YToPixel(double y) const {
  return ToPixel(m_rcPlot.bottom - (y - m_dYMin) * (m_rcPlot.bottom - m_rcPlot.top) / (m_dYMax - m_dYMin));
}

std::string CGraphPlot::FormatTickLabel(double value) const {
  if (m_bDbLabels) {
    const double level = std::fabs(value);
    // 8388608 is 2 to the 23rd, the full scale of 24-bit samples, and counts as 0 dB; half of it
    // gives -6.0dB. Zero has no logarithm and takes the floor of -120 directly.
    const double db = level > 0 ? 20.0 * std::log10(level / 8388608.0) : -120.0;
    return Fixed(std::max(db, -120.0), 6, 1) + "dB";
  }
  const double span = std::fabs(m_dXMax - m_dXMin) * m_dXLabelScale;
  double x = value * m_dXLabelScale;
  // A step that lands a rounding error off zero is labelled zero, not -0.002.
  if (std::fabs(x) < span * 1e-6) x = 0;
  const double a = std::fabs(x);
  // A rescaled axis a few units wide (a float file's sample values, +-1.0) gets three decimals.
  if (a < 100) return Fixed(x, 6, m_dXLabelScale != 1.0 && span < 20 ? 3 : 1);
  // The unit follows the size: 1000 stays 1000, 1500 becomes 1.50k, 44100 becomes 44.1k, and from
  // 100000 up the label counts in millions, 200000 being 0.2M.
  if (a <= 1000) return Fixed(x, 6, 0);
  if (a < 10000) return Fixed(x / 1000, 6, 2) + "k";
  if (a < 100000) return Fixed(x / 1000, 6, 1) + "k";
  return Fixed(x / 1000000, 6, 1) + "M";
}

std::string CGraphPlot::FormatYLabel(double y) const { return Fixed(y, 6, m_nDecimals); }

std::string CGraphPlot::PointReadout(int index) const {
  if (index < 0 || index >= m_nPoints) return {};
  const size_t i = static_cast<size_t>(index);
  return Fixed(m_pX[i], 8, 2) + "Hz, " + Fixed(m_pY[i], 8, 2) + "dB";
}

int CGraphPlot::PointNear(int x, int y) const {
  for (int i = 0; i < m_nPoints; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Both limits are strict, so a hit is at most 7 columns and 5 rows away; where points overlap,
    // the lowest index wins, not the nearest point.
    if (std::abs(XToPixel(m_pX[k]) - x) < 8 && std::abs(YToPixel(m_pY[k]) - y) < 6) return i;
  }
  return -1;
}

bool CGraphPlot::HitTest(unsigned flags, int x, int y) {
  if (!(flags & kGraphLeftButton)) return false;
  int picked = -1;
  // Picking by x takes the first point whose column lies right of the mouse and ignores the row;
  // with no such column nothing is picked.
  if (m_bPickByX) {
    for (int i = 0; i < m_nPoints && picked < 0; ++i)
      if (XToPixel(m_pX[static_cast<size_t>(i)]) > x) picked = i;
  } else {
    picked = PointNear(x, y);
  }
  if (picked >= 0) {
    m_nSelPoint = picked;
    m_nDragPoint = picked;
    return true;
  }
  // A miss during a running drag keeps the selection. Of the methods here only Create sets
  // m_nDragPoint back to -1, so an owner ends a drag by writing the member.
  if (m_nDragPoint < 0) m_nSelPoint = -1;
  return false;
}

bool CGraphPlot::DragPoint(unsigned flags, int x, int y) {
  if (!(flags & kGraphLeftButton)) return false;
  if (m_nDragPoint < 0) {
    const int found = PointNear(x, y);
    if (found < 0) {
      m_nSelPoint = -1;
      return false;
    }
    m_nDragPoint = found;
    m_nSelPoint = found;
  }
  x = std::clamp(x, m_rcPlot.left, std::max(m_rcPlot.left, m_rcPlot.right));
  y = std::clamp(y, m_rcPlot.top, std::max(m_rcPlot.top, m_rcPlot.bottom));
  double newX = (x - m_dXOffset) / m_dXScale;
  if (!m_bLinearX) newX = std::pow(10.0, newX);
  newX = std::trunc(newX);
  // Truncation can fall below the minimum: with m_dXMin at 20.5 a newX of 20 stays 20, and on a
  // logarithmic axis SetPoint raises it to 20.5 again.
  if (newX <= m_dXMin) newX = std::trunc(m_dXMin);
  if (newX > m_dXMax) newX = std::trunc(m_dXMax);
  const double span = m_rcPlot.bottom - m_rcPlot.top;
  const double newY = m_dYMin + (m_dYMax - m_dYMin) * (m_rcPlot.bottom - y) / (span != 0 ? span : 1);
  SetPoint(m_nDragPoint, newX, newY);
  return true;
}

GraphAxesLayout CGraphPlot::AxesLayout() const {
  GraphAxesLayout layout;
  layout.gridLeft = XToPixel(m_dXMin);
  layout.gridRight = XToPixel(m_dXMax);
  const int plotBottom = m_rcPlot.bottom;

  // Horizontal levels: ten steps that accumulate, every level labelled, inner ones gridded.
  const double yStep = (m_dYMax - m_dYMin) / 10;
  // With a zero step y would never pass m_dYMax and the loop would not end.
  if (yStep > 0) {
    for (double y = m_dYMin; y <= m_dYMax; y += yStep) {
      const int row = YToPixel(y);
      if (y > m_dYMin && y < m_dYMax) layout.horizontalRows.push_back(row);
      layout.yLabels.push_back({FormatYLabel(y) + "  ", m_rcPlot.left, row, GraphLabelAnchor::BaselineRight});
    }
  }

  // The two end labels, and the zone between them where further labels have room.
  const int labelTop = plotBottom + 3;
  const std::string first = FormatTickLabel(m_dXMin);
  const std::string last = FormatTickLabel(m_dXMax);
  layout.xLabels.push_back({first, layout.gridLeft, labelTop, GraphLabelAnchor::TopCentre});
  layout.xLabels.push_back({last, layout.gridRight, labelTop, GraphLabelAnchor::TopRight});
  // The first label is centred on gridLeft and the last one ends at gridRight, so a centred
  // neighbour needs one label width of distance on the left and one and a half on the right. With
  // labels 40 wide and a grid from 50 to 450, further labels fit between columns 90 and 390.
  const int freeLeft = layout.gridLeft + MeasureText(first).cx;
  const int freeRight = layout.gridRight - (3 * MeasureText(last).cx) / 2;
  auto addLabel = [&](double x) {
    const int column = XToPixel(x);
    if (column <= freeLeft || column >= freeRight) return;
    GraphLabel label{FormatTickLabel(x), column, labelTop, GraphLabelAnchor::TopCentre};
    for (const GraphLabel& had : layout.xLabels)
      if (had.x == label.x && had.text == label.text) return;  // a decade's label is also its step's
    layout.xLabels.push_back(std::move(label));
  };

  if (m_bLinearX) {
    const bool labelEvery = m_dXMax - m_dXMin > 1;
    const double xStep = (m_dXMax - m_dXMin) / 10;
    if (xStep > 0) {
      for (double x = m_dXMin; x <= m_dXMax; x += xStep) {
        if (x <= m_dXMin) continue;
        layout.verticalColumns.push_back(XToPixel(x));
        if (labelEvery) addLabel(x);
      }
    }
  } else if (m_dXMin > 0 && m_dXMax > m_dXMin) {
    const double lowDecade = std::log10(m_dXMin), highDecade = std::log10(m_dXMax);
    const bool labelEvery = highDecade - lowDecade <= 1;
    for (int d = static_cast<int>(std::floor(lowDecade)); d <= static_cast<int>(std::ceil(highDecade)); ++d) {
      const double v = std::pow(10.0, d);
      if (m_dXMin < v && v < m_dXMax) addLabel(v);
      // The tenth multiple of a decade is the first of the next, so a power of ten inside the
      // range enters verticalColumns twice, while addLabel drops the repeated label.
      for (int k = 1; k <= 10; ++k) {
        const double x = k * v;
        if (x <= m_dXMin || x > m_dXMax) continue;
        layout.verticalColumns.push_back(XToPixel(x));
        if (labelEvery) addLabel(x);
      }
    }
  }
  return layout;
}

std::vector<GraphRect> CGraphPlot::Bars(const double* x, const double* y, int count) const {
  std::vector<GraphRect> bars;
  if (!x || !y) return bars;
  int left = m_rcControl.left;
  int top = m_rcControl.bottom;
  for (int i = 0; i < count; ++i) {
    top = std::min(top, YToPixel(y[i]));
    const int column = XToPixel(x[i]);
    // A bar closes once a point lies 2 or more pixels right of its left edge. From left = 10,
    // column 11 just feeds its row into top, and column 13 then emits a bar from 10 to 13 with the
    // higher of both values. The points are expected in ascending x.
    if (column - left > 1) {
      bars.push_back({left, top, column, m_rcControl.bottom});
      left = column;
      top = m_rcControl.bottom;
    }
  }
  return bars;
}

std::vector<GraphPoint> CGraphPlot::SeriesLine() const {
  std::vector<GraphPoint> line;
  if (m_nPoints <= 0) return line;
  line.reserve(static_cast<size_t>(m_nPoints) + 1);
  line.push_back({XToPixel(m_pX[0]), m_rcControl.bottom});
  for (int i = 0; i < m_nPoints; ++i) {
    const size_t k = static_cast<size_t>(i);
    line.push_back({XToPixel(m_pX[k]), std::min(YToPixel(m_pY[k]), m_rcControl.bottom)});
  }
  return line;
}

std::vector<GraphPoint> CGraphPlot::TraceLine(const double* x, const double* y, int count) const {
  std::vector<GraphPoint> line;
  if (!x || !y || count <= 0) return line;
  line.push_back({XToPixel(x[0]), YToPixel(y[0])});
  for (int i = 1; i < count; ++i) {
    const int column = XToPixel(x[i]);
    // Compares with the last vertex alone, so x is expected in ascending order. Unlike in Bars, a
    // later peak in the same column is dropped.
    if (column != line.back().x) line.push_back({column, YToPixel(y[i])});
  }
  return line;
}
