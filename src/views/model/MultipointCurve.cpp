/*
 * Keeps an editable gain curve over a logarithmic frequency axis and a dB axis, with the visible
 * window and its scroll bar records. SetFrequencyRange and SetAmplitudeRange set the full limits;
 * scrolling and zooming in end in SetViewWindow, which narrows the visible window within them.
 * Layout turns that window and the owner's rectangle into scales, and SyncAxes copies these to
 * m_axes, which the labels, grid lines, polylines and mouse methods read. After a change of window
 * or range, Layout therefore has to run before pixels match what is shown.
 */
#include "views/model/MultipointCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -1.0e9, 1.0e9)));
}

// The floor gives -9 for zero and negative input instead of minus infinity or NaN.
double SafeLog10(double f) { return std::log10(std::max(f, 1.0e-9)); }

std::string Format(const char* format, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, v);
  std::string text(buffer);
  // Padding of the fixed-width formats does not belong in a drawn label.
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string FrequencyText(double f) { return f >= 10000.0 ? Format("%6.0fkHz", f / 1000.0) : Format("%6.0fHz", f); }

}  // namespace

CDispMPCurve::CDispMPCurve() { Points.assign(kDefaultPointCount, CurvePoint{}); }

int CDispMPCurve::Init(double lowest, double highest, double topDb, double bottomDb, int bins) {
  if (Points.empty()) Points.assign(kDefaultPointCount, CurvePoint{});
  SetFrequencyRange(bins, lowest, highest);
  SetAmplitudeRange(topDb, bottomDb);
  return 0;
}

void CDispMPCurve::SetFrequencyRange(int bins, double lowest, double highest) {
  // FullFMax and BinCount have to be set and positive before SetMinFrequency, which divides by
  // both.
  VisFMax = FullFMax = highest > 0.0 ? highest : 1.0;
  BinCount = std::max(bins, 1);
  SetMinFrequency(lowest);
  // The horizontal bar counts hundredths of a decade: 10 Hz is position 100 and 20000 Hz is 430.
  HScroll.minimum = Trunc(100.0 * SafeLog10(VisFMin));
  HScroll.maximum = Trunc(100.0 * SafeLog10(VisFMax));
  HScroll.page = Trunc(100.0 * SafeLog10(std::max(FullFMax - FullFMin, 1.0)));
  HScroll.position = HScroll.minimum;
  SyncAxes();
}

void CDispMPCurve::SetMinFrequency(double f) {
  // Moves the lowest frequency down to a whole bin, but not below 10 Hz. With 1024 bins up to
  // 22050 Hz a bin is 21.53 Hz wide, so 50 Hz falls in bin 2 and VisFMin becomes 43.07; FullFMin
  // drops the fraction and is 43.
  const double binWidth = FullFMax / BinCount;
  const double whole = std::trunc(BinCount * std::trunc(std::max(f, 0.0)) / FullFMax) * binWidth;
  VisFMin = std::max(whole, 10.0);
  FullFMin = std::trunc(VisFMin);
}

void CDispMPCurve::SetAmplitudeRange(double topDb, double bottomDb) {
  FullMaxDb = VisMaxDb = topDb;
  FullMinDb = VisMinDb = bottomDb;
  // The vertical bar counts thousandths of the full dB range from the top, and here the page
  // covers the whole of it.
  VScroll = {0, 1000, 1000, 0};
}

void CDispMPCurve::SetPoints(const CurvePoint* points, int n) {
  if (!points || n <= 0) return;
  Points.assign(points, points + n);
  PointCount = n;
  if (Selected >= PointCount) Selected = -1;
  SyncAxes();
}

bool CDispMPCurve::SetViewWindow(double lowest, double highest, double topDb, double bottomDb) {
  // The test looks at the requested window, before it is cut to the full range. A window that
  // sticks out is narrowed, not moved, so the scroll handlers bring theirs back inside first.
  if (highest - lowest < 1.0 || topDb - bottomDb < 1.0) return false;
  VisMaxDb = std::min(topDb, FullMaxDb);
  VisMinDb = std::max(bottomDb, FullMinDb);
  VisFMax = std::min(highest, FullFMax);
  VisFMin = std::max(lowest, FullFMin);
  HScroll.page = Trunc(100.0 * (SafeLog10(VisFMax) - SafeLog10(VisFMin)));
  // The thumb starts where the window starts, so a thumb drag continues from what is shown.
  HScroll.position = Trunc(100.0 * SafeLog10(VisFMin));
  const double fullDb = FullMaxDb - FullMinDb;
  if (fullDb > 0.0) {
    VScroll.page = Trunc((VisMaxDb - VisMinDb) * 1000.0 / fullDb);
    // With a full range of 20 to -100 dB and a window of 0 to -60 dB, the page is 500 and the
    // position 20 / 120 * 1000, truncated to 166.
    VScroll.position = Trunc((FullMaxDb - VisMaxDb) / fullDb * 1000.0);
  }
  SyncAxes();
  return true;
}

void CDispMPCurve::OnHScroll(int code, int position) {
  const double fullLow = SafeLog10(std::max(FullFMin, 1.0));
  const double fullHigh = SafeLog10(FullFMax);
  double low = SafeLog10(VisFMin);
  const double high = SafeLog10(VisFMax);
  // The window's width in decades. Steps are taken in the logarithm so that they look equally wide
  // anywhere on the axis: from 100 to 1000 Hz a line step adds a quarter decade and moves the low
  // end to about 178 Hz.
  const double s = high - low;
  switch (code) {
    case kCurveLineUp:
      if (VisFMin > FullFMin) low -= s / 4.0;
      break;
    case kCurveLineDown:
      if (FullFMax >= VisFMax) low += s / 4.0;
      break;
    case kCurvePageUp:
      if (VisFMin > FullFMin) low -= s;
      break;
    case kCurvePageDown:
      if (FullFMax > VisFMax) low += s;
      break;
    case kCurveThumbTrack: {
      // Positions count from the bar's minimum (the log of the lowest frequency).
      const int range = HScroll.maximum - HScroll.minimum;
      if (range <= 0) return;
      low = fullLow + (position - HScroll.minimum) * (fullHigh - fullLow) / range;
      break;
    }
    default: return;
  }
  double newLow = std::pow(10.0, low);
  double newHigh = std::pow(10.0, low + s);
  if (newLow < FullFMin) {
    newLow = FullFMin;
    newHigh = VisFMax;
  }
  // At the upper end the window slides back by its own width in decades instead of shrinking.
  if (newHigh > FullFMax) {
    newHigh = FullFMax;
    newLow = std::pow(10.0, fullHigh - s);
  }
  SetViewWindow(newLow, newHigh, VisMaxDb, VisMinDb);
}

void CDispMPCurve::OnVScroll(int code, int position) {
  double w = VisMaxDb - VisMinDb;
  if (w == 0.0) w = 1.0;
  double top = VisMaxDb, bottom = VisMinDb;
  // Line steps a quarter and page steps a whole window, both ways, as the frequency bar does.
  switch (code) {
    case kCurveLineUp: top += w / 4.0, bottom += w / 4.0; break;
    case kCurveLineDown: top -= w / 4.0, bottom -= w / 4.0; break;
    case kCurvePageUp: top += w, bottom += w; break;
    case kCurvePageDown: top -= w, bottom -= w; break;
    case kCurveThumbTrack: {
      const int range = VScroll.maximum - VScroll.minimum;
      if (range <= 0) return;
      // Position 0 puts the full maximum at the top, and larger positions move down: with a full
      // range of 0 to -100 dB, position 250 gives a top of -25 dB.
      top = FullMaxDb + (FullMinDb - FullMaxDb) * (position - VScroll.minimum) / range;
      bottom = top - w;
      break;
    }
    default: return;
  }
  if (top > FullMaxDb) {
    top = FullMaxDb;
    bottom = top - w;
  }
  if (bottom < FullMinDb) {
    bottom = FullMinDb;
    top = bottom + w;
  }
  SetViewWindow(VisFMin, VisFMax, top, bottom);
}

bool CDispMPCurve::ZoomToPixelRect(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < kMinimumZoomBox || bottom - top < kMinimumZoomBox) return false;
  // Rows grow downward, so after the swaps the top row carries the higher dB value. The conversion
  // uses the scales of the last Layout.
  return SetViewWindow(m_axes.XToFrequency(left), m_axes.XToFrequency(right), m_axes.DbAtY(top), m_axes.DbAtY(bottom));
}

void CDispMPCurve::ZoomBy(double factor) {
  if (!(factor > 0.0)) return;
  // The axis is logarithmic: narrow the decades shown around their middle, as the eye sees it.
  const double low = SafeLog10(VisFMin), high = SafeLog10(VisFMax);
  // The part cut from either end, in decades: a factor of 2 on 10 to 1000 Hz cuts half a decade
  // from both, which leaves about 31.6 to 316 Hz.
  const double cut = (high - low) * (1.0 - 1.0 / factor) / 2.0;
  const double c = (VisMaxDb - VisMinDb) / factor;
  SetViewWindow(std::pow(10.0, low + cut), std::pow(10.0, high - cut), VisMaxDb - c / 2.0, VisMinDb + c / 2.0);
}

void CDispMPCurve::ResetZoom() {
  VisFMin = FullFMin > 0.0 ? FullFMin : VisFMin;
  VisFMax = FullFMax;
  VisMinDb = FullMinDb;
  VisMaxDb = FullMaxDb;
  HScroll.page = Trunc(100.0 * SafeLog10(std::max(FullFMax - FullFMin, 1.0)));
  HScroll.position = HScroll.minimum;
  VScroll.page = 1000;
  VScroll.position = 0;
  // XScale and YScale still belong to the old window here; they follow at the next Layout.
  SyncAxes();
}

void CDispMPCurve::Layout(int left, int top, int right, int bottom, int textWidth, int textHeight) {
  const int tw = textWidth, th = textHeight;
  m_textHeight = th;
  PlotRect = {left, top + th / 2, right + 1, bottom + 1 - th};
  PlotArea = {left + tw, top + th / 2, right + 1, bottom + 1 - th};
  // The bottom margin of one text height holds the frequency labels, and the half height on top
  // gives room to the highest dB label, which DbLabels centres on its row.
  const double x0 = left + tw + 1, x1 = right - 1, yb = bottom - th, yt = top + th / 2;
  const double dbSpan = VisMaxDb - VisMinDb;
  // Negative, because dB rise while rows fall. With yt = 10, yb = 210 and a window of 0 to -100
  // dB, the scale is -2 and the offset 210 - 200 = 10, so -50 dB lies on row 110. An empty window
  // gets a scale of -1 to avoid dividing by zero.
  YScale = dbSpan != 0.0 ? (yt - yb) / dbSpan : -1.0;
  YOffset = yb - VisMinDb * YScale;
  const double decades = SafeLog10(VisFMax) - SafeLog10(std::max(VisFMin, 1.0));
  XScale = decades > 0.0 ? (x1 - x0) / decades : 1.0;
  XOffset = x0 - SafeLog10(std::max(VisFMin, 1.0)) * XScale;
  SyncAxes();
}

void CDispMPCurve::SyncAxes() {
  // The geometry helpers see m_axes and not the public fields, so a method that changes a scale,
  // BinCount or FullFMax has to call this afterwards or hits and drawing use old values.
  m_axes.xScale = XScale;
  m_axes.xOffset = XOffset;
  m_axes.yScale = YScale;
  m_axes.yOffset = YOffset;
  m_axes.bins = BinCount;
  m_axes.fMax = FullFMax;
  m_axes.floorDb = kFloorDb;
}

std::vector<CurveLabel> CDispMPCurve::DbLabels() const {
  std::vector<CurveLabel> labels;
  const double step = (VisMaxDb - VisMinDb) / 10.0;
  for (int k = 0; k <= 10; ++k) {
    const double d = VisMinDb + k * step;
    labels.push_back(
        {FrequencyToX(VisFMin), DbToY(d) - m_textHeight / 2, Format(std::fabs(d) < 10.0 ? "%5.1f" : "%5.0f", d), 1});
  }
  return labels;
}

std::vector<int> CDispMPCurve::DbGridLines() const {
  std::vector<int> lines;
  const double step = (VisMaxDb - VisMinDb) / 10.0;
  // Stops one short of the eleven labels: the row of VisMaxDb gets a label but no line.
  for (int k = 0; k < 10; ++k) lines.push_back(DbToY(VisMinDb + k * step));
  return lines;
}

std::vector<CurveLabel> CDispMPCurve::FrequencyLabels(int labelWidth) const {
  std::vector<CurveLabel> labels;
  const int y = DbToY(VisMinDb);
  labels.push_back({FrequencyToX(VisFMin), y, Format("%6.0fHz", VisFMin), -1});
  const int limit = FrequencyToX(VisFMax) - 2 * labelWidth;
  int last = FrequencyToX(VisFMin);
  const int first = static_cast<int>(std::floor(SafeLog10(VisFMin)));
  const int end = static_cast<int>(std::ceil(SafeLog10(VisFMax)));
  for (int k = first; k <= end; ++k) {
    const double f = std::pow(10.0, k);
    const int x = FrequencyToX(f);
    // Decades outside the window are sorted out here by their column, since the loop starts at or
    // below VisFMin and ends at or above VisFMax. A label also needs more than one label width
    // from the previous one and two from the right end.
    if (x > PlotArea.left && x < limit && x > last + labelWidth) {
      labels.push_back({x, y, FrequencyText(f), 0});
      last = x;
    }
  }
  labels.push_back({FrequencyToX(VisFMax), y, FrequencyText(VisFMax), 1});
  return labels;
}

std::vector<int> CDispMPCurve::FrequencyGridLines() const {
  std::vector<int> lines;
  const int first = static_cast<int>(std::floor(SafeLog10(VisFMin)));
  const int end = static_cast<int>(std::ceil(SafeLog10(VisFMax)));
  for (int k = first; k <= end; ++k) {
    const double f = std::pow(10.0, k);
    for (int m = 1; m <= 10; ++m) {
      const double g = f * m;
      if (g > VisFMin && g <= VisFMax) lines.push_back(FrequencyToX(g));
    }
  }
  return lines;
}

std::string CDispMPCurve::SelectedReadout() const {
  if (Selected < 0 || Selected >= PointCount || Selected >= static_cast<int>(Points.size())) return {};
  const CurvePoint& p = Points[Selected];
  char buffer[96];
  std::snprintf(buffer, sizeof(buffer), "%5.1fdB, %6.0fHz", CurveLevelToDb(p.left, kFloorDb),
                m_axes.BinFrequency(p.bin));
  return buffer;
}

int CDispMPCurve::HitTestPoint(int x, int y) const { return HitTestCurvePoint(m_axes, Points, PointCount, x, y); }

CurveMouseResult CDispMPCurve::OnMouseMove(bool leftButton, int x, int y, const CurveRect& rect) {
  auto nearMarker = [&](double marker, int reach) {
    return marker > 0.0 && std::abs(x - FrequencyToX(marker)) < reach;
  };
  if (leftButton) {
    if (!PlotRect.Contains(x, y)) return CurveMouseResult::kNotUsed;
    // A running marker drag comes before the point test, so a marker pulled across a curve point
    // does not pick it up.
    if (DragMarker1 || DragMarker2) {
      const double f = m_axes.XToFrequency(x);
      if (DragMarker1) Marker1 = f;
      if (DragMarker2) Marker2 = f;
      return CurveMouseResult::kMarkerDragged;
    }
    // A point is tested before the markers and wins where both are in reach. The index is kept in
    // Selected, so later moves drag the same point even when it is no longer under the mouse.
    if (Selected < 0) {
      Selected = HitTestPoint(x, y);
      if (Selected < 0) {
        if (nearMarker(Marker1, kMarkerGrabReach)) {
          DragMarker1 = true;
          return CurveMouseResult::kMarkerDragStarted;
        }
        if (nearMarker(Marker2, kMarkerGrabReach)) {
          DragMarker2 = true;
          return CurveMouseResult::kMarkerDragStarted;
        }
        return CurveMouseResult::kRubberBand;
      }
    }
    const int cx = std::clamp(x, rect.left, std::max(rect.left, rect.right));
    const int cy = std::clamp(y, rect.top, std::max(rect.top, rect.bottom));
    DragCurvePoint(m_axes, Points, PointCount, Selected, cx, cy);
    return CurveMouseResult::kPointDragged;
  }
  if (PlotRect.Contains(x, y) && (nearMarker(Marker1, kMarkerCursorReach) || nearMarker(Marker2, kMarkerCursorReach))) {
    MarkerCursorShown = true;
    return CurveMouseResult::kMarkerCursor;
  }
  // The flag lets the return to the arrow be reported once, on the first move off the marker.
  if (MarkerCursorShown) {
    MarkerCursorShown = false;
    return CurveMouseResult::kArrowCursor;
  }
  return CurveMouseResult::kNotUsed;
}

bool CDispMPCurve::AddPointAt(bool leftButton, int x, int y) {
  if (!leftButton) return false;
  // Dropped before the insertion, which can shift the indices of the points behind it.
  Selected = -1;
  const int after = CurveInsertAfter(m_axes, Points, PointCount, x);
  return after >= 0 && InsertPoint(after, x, y);
}

bool CDispMPCurve::InsertPoint(int index, int x, int y) {
  return InsertCurvePoint(m_axes, Points, PointCount, index, x, y);
}

bool CDispMPCurve::DeletePoint(int index) {
  if (!DeleteCurvePoint(Points, PointCount, index)) return false;
  if (Selected == index) Selected = -1;
  return true;
}

bool CDispMPCurve::EndDrag() {
  const bool dragging = Selected >= 0 || DragMarker1 || DragMarker2;
  // Without this the next press would go on dragging the old point, because OnMouseMove looks for
  // a new one just when Selected is negative.
  Selected = -1;
  DragMarker1 = DragMarker2 = false;
  return dragging;
}

std::vector<std::pair<int, int>> CDispMPCurve::CurveLine() const {
  return CurvePolyline(m_axes, Points, PointCount, VisFMin);
}

std::vector<std::pair<int, int>> CDispMPCurve::SpectrumLine(const std::vector<double>& values) const {
  // The count is bounded by the vector as well as by BinCount, so a short or empty spectrum is not
  // read past its end.
  return SpectrumPolyline(m_axes, values.data(), nullptr, std::min(static_cast<int>(values.size()), BinCount), VisFMin);
}
