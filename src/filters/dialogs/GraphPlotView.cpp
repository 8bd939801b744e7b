/*
 * Draws a CGraphPlot with Qt and hosts it in a widget. Axes, grid and labels are kept in a pixmap
 * that is renewed when the plot marks them dirty or its size changes, while the curves are drawn
 * over it at each paint. The painter also lends the plot its text measurement, so that the label
 * layout fits the font in use. The widget passes its size and the mouse to the plot and reports
 * clicks and drags as signals; before CreatePlot it paints only a plain fill.
 */
#include "filters/dialogs/GraphPlotView.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

// Red is the lowest byte and blue the third: 0x0000FF gives QColor(255, 0, 0).
QColor ToQColor(GraphColour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QRect ToQRect(const GraphRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A Windows rectangle drawn with its pen and brush: the outline covers its outer pixels.
void DrawBox(QPainter& painter, int left, int top, int right, int bottom) {
  // The corners may come in either order.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // QPainter's outline reaches one pixel beyond the QRect's size, hence the -1: left 10 and right
  // 20 give width 9 and cover the pixels 10 to 19. The max keeps equal corners from giving a
  // negative size.
  painter.drawRect(QRect(left, top, std::max(0, right - left - 1), std::max(0, bottom - top - 1)));
}

QPolygon ToPolygon(const std::vector<GraphPoint>& points) {
  QPolygon polygon(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
  return polygon;
}

QPen SolidPen(GraphColour colour) {
  QPen pen(ToQColor(colour));
  pen.setWidth(0);  // one device pixel
  return pen;
}

}  // namespace

// The plot keeps a callback that holds `this`, so it must not measure text once the painter is
// gone or has moved. `plot` must not be null.
CGraphPlotPainter::CGraphPlotPainter(CGraphPlot* plot) : m_plot(plot) {
  // The model measures with the font it will be drawn in, whatever its size or face is now.
  m_plot->SetTextMeasure([this](const std::string& text) {
    const QFontMetrics metrics(LabelFont());
    return GraphTextExtent{metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
  });
}

// A font source wins over the plot's own face and size. The plot's size is in tenths of a point,
// so 85 means 8.5; the lower limit of 1 keeps it positive, as Qt requires.
QFont CGraphPlotPainter::LabelFont() const {
  if (m_fontSource) return m_fontSource->font();
  QFont font(QString::fromStdString(m_plot->m_strFontFace));
  font.setPointSizeF(std::max(1, m_plot->m_nFontSize) / 10.0);
  return font;
}

void CGraphPlotPainter::Paint(QPainter& painter) {
  const GraphRect& control = m_plot->m_rcControl;
  const QSize size(std::max(1, control.Width() + 1), std::max(1, control.Height() + 1));
  // Nothing else renews the pixmap: a change of colour, range or font at the same size shows only
  // once m_bAxesDirty is set.
  if (m_plot->m_bAxesDirty || m_bmpAxes.size() != size) {
    m_bmpAxes = QPixmap(size);
    m_bmpAxes.fill(Qt::transparent);
    QPainter layer(&m_bmpAxes);
    // Moves the control's top left corner to the pixmap's origin, since the plot's coordinates are
    // those of the target.
    layer.translate(-control.left, -control.top);
    DrawAxes(layer);
    m_plot->m_bAxesDirty = false;
  }
  painter.drawPixmap(control.left, control.top, m_bmpAxes);
  DrawCurve(painter);
}

// Draws straight to the target, without using or renewing the pixmap and without clearing the
// dirty flag.
void CGraphPlotPainter::Redraw(QPainter& painter) {
  painter.save();
  DrawAxes(painter);
  DrawCurve(painter);
  painter.restore();
}

// Turns the label's anchor into the baseline point drawText expects, then draws the label unless
// it would touch one in `drawn`.
void CGraphPlotPainter::DrawLabel(QPainter& painter, const GraphLabel& label, std::vector<QRect>& drawn) const {
  const QFontMetrics metrics(painter.font());
  const QString text = QString::fromStdString(label.text);
  const QString inked = text.trimmed();
  const int width = metrics.horizontalAdvance(text);
  QPoint baseline;
  switch (label.anchor) {
    case GraphLabelAnchor::TopCentre: baseline = {label.x - width / 2, label.y + metrics.ascent()}; break;
    case GraphLabelAnchor::TopRight: baseline = {label.x - width, label.y + metrics.ascent()}; break;
    case GraphLabelAnchor::BaselineRight: baseline = {label.x - width, label.y}; break;
  }
  // The part the text inks (blanks aside), with a blank's room around it.
  const int lead = metrics.horizontalAdvance(text.left(text.indexOf(inked)));
  // With an average character 6 wide and 20 pixels of ink, the box starts 3 pixels before the ink
  // and is 26 wide. Leading and trailing blanks do not count, so padding alone cannot push a
  // neighbour out.
  const QRect ink(baseline.x() + lead - metrics.averageCharWidth() / 2, baseline.y() - metrics.ascent(),
                  metrics.horizontalAdvance(inked) + metrics.averageCharWidth(), metrics.height());
  // A label that is left out is not recorded, so it takes no room from later ones.
  for (const QRect& other : drawn)
    if (other.intersects(ink)) return;
  drawn.push_back(ink);
  painter.drawText(baseline, text);
}

// `rect` changes only the area filled with the frame colour; the plot box, grid and labels stay
// where the plot puts them.
void CGraphPlotPainter::DrawAxes(QPainter& painter, const GraphRect* rect) {
  const CGraphPlot& g = *m_plot;
  const GraphRect area = rect ? *rect : g.m_rcControl;
  painter.save();
  painter.fillRect(QRect(area.left, area.top, area.Width() + 1, area.Height() + 1), ToQColor(g.m_crFrame));
  painter.setPen(SolidPen(GraphRgb(0, 0, 0)));
  painter.setBrush(ToQColor(g.m_crBack));
  DrawBox(painter, g.m_rcPlot.left, g.m_rcPlot.top, g.m_rcPlot.right, g.m_rcPlot.bottom);
  if (g.m_bGradient) {
    // White at the top fading to a light grey at the bottom, under the grid.
    const QRect inner = ToQRect(g.m_rcPlot).adjusted(1, 1, -2, -2);
    QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(220, 220, 220));
    painter.fillRect(inner, gradient);
  }

  QPen grid(ToQColor(g.m_crGrid));
  grid.setWidth(0);
  grid.setStyle(Qt::DotLine);
  painter.setPen(grid);
  // DrawLabel measures with the painter's font, so this must be the font the layout was measured
  // with.
  painter.setFont(LabelFont());
  const GraphAxesLayout layout = g.AxesLayout();
  for (int row : layout.horizontalRows) painter.drawLine(layout.gridLeft, row, layout.gridRight, row);
  for (int column : layout.verticalColumns)
    painter.drawLine(column, g.m_rcPlot.bottom - 2, column, g.m_rcPlot.top);
  painter.setPen(Qt::black);
  // Labels that would run into one already drawn are left out (the end labels come first).
  std::vector<QRect> drawn;
  for (const GraphLabel& label : layout.yLabels) DrawLabel(painter, label, drawn);
  // Both axes share the list, so an x label that meets a y label gives way.
  for (const GraphLabel& label : layout.xLabels) DrawLabel(painter, label, drawn);
  painter.restore();
}

// Later layers cover earlier ones: marker, main series, second trace, reference trace, point
// handles, selected point, peak point, title. The clip keeps all of them inside the plot box, even
// the marker line, which is given the control's full height.
void CGraphPlotPainter::DrawCurve(QPainter& painter) {
  const CGraphPlot& g = *m_plot;
  const GraphRect& control = g.m_rcControl;
  painter.save();
  painter.setClipRect(ToQRect(g.m_rcPlot));
  painter.setFont(LabelFont());

  if (g.m_bMarker) {
    painter.setPen(SolidPen(GraphRgb(231, 118, 235)));
    const int column = g.XToPixel(g.m_dMarkerX);
    painter.drawLine(column, control.bottom, column, control.top);
  }

  auto drawBars = [&](const std::vector<GraphRect>& bars, GraphColour colour) {
    painter.setPen(SolidPen(colour));
    painter.setBrush(ToQColor(colour));
    for (const GraphRect& bar : bars) DrawBox(painter, bar.left, bar.top, bar.right, bar.bottom);
    painter.setBrush(Qt::NoBrush);
  };
  auto drawLine = [&](const std::vector<GraphPoint>& line, GraphColour colour) {
    if (line.size() < 2) return;
    painter.setPen(SolidPen(colour));
    painter.drawPolyline(ToPolygon(line));
  };

  // With any other draw mode the main series is not drawn, but the second trace still appears as a
  // line.
  if (g.m_nDrawMode == kGraphDrawLine) {
    drawLine(g.SeriesLine(), g.m_crCurve);
  } else if (g.m_nDrawMode == kGraphDrawBars) {
    drawBars(g.Bars(g.m_pX.data(), g.m_pY.data(), g.m_nPoints), g.m_crCurve);
  }
  if (g.m_nTrace2Count > 0) {
    if (g.m_nDrawMode == kGraphDrawBars)
      drawBars(g.Bars(g.m_pTrace2X, g.m_pTrace2Y, g.m_nTrace2Count), g.m_crTrace2);
    else
      drawLine(g.TraceLine(g.m_pTrace2X, g.m_pTrace2Y, g.m_nTrace2Count), g.m_crTrace2);
  }
  if (g.m_nRefCount > 0) drawLine(g.TraceLine(g.m_pRefX, g.m_pRefY, g.m_nRefCount), g.m_crRefTrace);

  auto pointAt = [&](int i) {
    const size_t k = static_cast<size_t>(i);
    return GraphPoint{g.XToPixel(g.m_pX[k]), g.YToPixel(g.m_pY[k])};
  };
  if (g.m_bShowPoints) {
    painter.setPen(SolidPen(g.m_crCurve));
    for (int i = 0; i < g.m_nPoints; ++i) {
      const GraphPoint p = pointAt(i);
      // The selected handle is one pixel larger on each side than the box drawn over it below, so
      // a rim in the curve colour remains.
      const int half = i == g.m_nSelPoint ? 5 : 3;
      // The last point is blue, the others green.
      painter.setBrush(i == g.m_nPoints - 1 ? QColor(0, 0, 255) : QColor(0, 255, 0));
      DrawBox(painter, p.x - half, p.y - half, p.x + half, p.y + half);
    }
    painter.setBrush(Qt::NoBrush);
  }

  const QFontMetrics metrics(painter.font());
  // An index of -1, or one beyond the current points, draws nothing.
  if (g.m_nSelPoint >= 0 && g.m_nSelPoint < g.m_nPoints) {
    const GraphPoint p = pointAt(g.m_nSelPoint);
    painter.setPen(SolidPen(GraphRgb(0, 0, 0)));
    painter.setBrush(ToQColor(g.m_crCurve));
    DrawBox(painter, p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(ToQColor(g.m_crCurve));
    painter.drawText(g.m_rcPlot.left + 1, g.m_rcPlot.top + 1 + metrics.ascent(),
                     QString::fromStdString(g.PointReadout(g.m_nSelPoint)));
  }
  if (g.m_nPeakPoint >= 0 && g.m_nPeakPoint < g.m_nPoints) {
    const GraphPoint p = pointAt(g.m_nPeakPoint);
    painter.setPen(SolidPen(GraphRgb(0, 0, 0)));
    painter.setBrush(QColor(0, 255, 0));
    DrawBox(painter, p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    painter.setBrush(Qt::NoBrush);
    const QString text = QString::fromStdString(g.PointReadout(g.m_nPeakPoint));
    const int w = metrics.horizontalAdvance(text), h = metrics.height();
    // The readout sits in the top right corner, over black so that it stays legible on the curve:
    // with right 300 and a text 60 wide, fill and text both start at 239.
    painter.fillRect(QRect(g.m_rcPlot.right - w - 1, g.m_rcPlot.top + 1, w, h), Qt::black);
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(g.m_rcPlot.right - 1 - w, g.m_rcPlot.top + 1 + metrics.ascent(), text);
  }
  if (!g.m_strTitle.empty()) {
    const QString title = QString::fromStdString(g.m_strTitle);
    painter.setPen(Qt::white);
    const int centre = g.m_rcPlot.left + (g.m_rcPlot.right - g.m_rcPlot.left) / 2;
    painter.drawText(centre - metrics.horizontalAdvance(title) / 2, g.m_rcPlot.bottom + 1 - metrics.descent(), title);
  }
  painter.restore();
}

// ---------------------------------------------------------------- widget host

CGraphPlotWidget::CGraphPlotWidget(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background, so paintEvent has to cover the whole widget, also before a
  // plot exists.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 80);
  // Labels now follow the widget's font instead of the plot's own face and size.
  m_painter.SetFontSource(this);
}

void CGraphPlotWidget::CreatePlot(int points, int ctrlId, int drawMode, bool showPoints, bool linearX, double xMin,
                                  double xMax, double yMin, double yMax) {
  m_plot.Create(points, ctrlId, ControlRect(), drawMode, showPoints, linearX, xMin, xMax, yMin, yMax);
  update();
}

void CGraphPlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!Created()) {
    painter.fillRect(rect(), QColor(240, 240, 240));
    return;
  }
  m_painter.Paint(painter);
}

void CGraphPlotWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Same control id, new rectangle. Before CreatePlot there is nothing to fit, and CreatePlot
  // reads the size itself.
  if (Created()) m_plot.Attach(m_plot.m_nCtrlId, ControlRect());
}

// Every left click on a created plot sends pointClicked, with -1 when no point was hit, so a
// listener can drop its selection. Other buttons get QWidget's default handling.
void CGraphPlotWidget::mousePressEvent(QMouseEvent* event) {
  if (!Created() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  const bool picked = m_plot.HitTest(kGraphLeftButton, at.x(), at.y());
  update();
  emit pointClicked(picked ? m_plot.m_nSelPoint : -1);
}

void CGraphPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  // Move events carry no single button, so the held ones are tested through buttons().
  if (!Created() || !m_dragEnabled || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const QPoint at = event->position().toPoint();
  // The signal goes out only when the plot accepted the move.
  if (m_plot.DragPoint(kGraphLeftButton, at.x(), at.y())) {
    update();
    emit pointDragged(m_plot.m_nDragPoint);
  }
}

void CGraphPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Ends the drag, so that the next one does not start with the old point.
  if (event->button() == Qt::LeftButton) m_plot.m_nDragPoint = -1;
  QWidget::mouseReleaseEvent(event);
}
