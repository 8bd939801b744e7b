/*
 * Draws and edits breakpoint curves over spectra in two widgets, and supplies the points menu, a
 * marker cursor and a layout helper for their dialogs. CMPCurveView forwards mouse and wheel input
 * to its own m_curve model and repaints from it, copying the model's window to the scroll bars.
 * CNoisePrintView edits a curve it reaches through m_state and works out its axes afresh in
 * Graph(). In both, a drag repaints as it goes and signals the edit only on release, so listeners
 * hear of it once.
 */
#include "filters/dialogs/CurveViews.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/dialogs/CurveDialogs.h"
#include "ui/SliderCtrl.h"

namespace {

const QColor kPointBrush(128, 128, 255);
const QColor kMarkerColour(68, 176, 36);
// In the order of Spectrum1, Spectrum2 and Spectrum3, which paintEvent indexes alongside.
const QColor kSpectrumColours[3] = {Qt::red, Qt::blue, QColor(0, 128, 0)};
// Qt reports wheel turns in eighths of a degree, and a usual notch is 15 degrees, hence 120.
constexpr int kWheelNotch = 120;

// Axis labels are in the dialog's own font, so they grow with it.
QFont LabelFont(const QWidget* graph) { return graph->font(); }

void DrawPolyline(QPainter& p, const std::vector<std::pair<int, int>>& line) {
  if (line.size() < 2) return;
  QPainterPath path(QPointF(line[0].first, line[0].second));
  for (size_t i = 1; i < line.size(); ++i) path.lineTo(line[i].first, line[i].second);
  p.drawPath(path);
}

// The curve: a black line through the points and a 9 x 9 square on each.
void DrawPoints(QPainter& p, const std::vector<std::pair<int, int>>& line) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  DrawPolyline(p, line);
  p.setBrush(kPointBrush);
  // Entry 0 only starts the line and gets no square. An 8 x 8 rectangle under a one-pixel pen
  // covers 9 x 9 pixels.
  for (size_t i = 1; i < line.size(); ++i) p.drawRect(line[i].first - 4, line[i].second - 4, 8, 8);
}

// A label anchored at x by its alignment (-1 left, 0 centre, 1 right), its top at y; left out when
// it would cross one already drawn (`drawn` keeps their rectangles).
void DrawLabel(QPainter& p, const CurveLabel& label, int height, std::vector<QRect>* drawn = nullptr) {
  const QString text = QString::fromStdString(label.text);
  const int width = p.fontMetrics().horizontalAdvance(text);
  int x = label.x;
  // A text 40 pixels wide anchored at x = 100 starts at 80 when centred and at 60 when
  // right-aligned.
  if (label.align == 0) x -= width / 2;
  if (label.align > 0) x -= width;
  const QRect box(x, label.y, width + 2, height);
  if (drawn) {
    // Half a character is added on both sides for the test only, while the plain box is stored.
    // Labels drawn first win, so the order of the calls decides which ones survive a crowd.
    const QRect spaced = box.adjusted(-p.fontMetrics().averageCharWidth() / 2, 0, p.fontMetrics().averageCharWidth() / 2, 0);
    for (const QRect& other : *drawn)
      if (other.intersects(spaced)) return;
    drawn->push_back(box);
  }
  p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

// Searches nested layouts depth first, so a widget is found however deep it sits.
bool LayoutHolds(QLayout* layout, QWidget* widget) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) return true;
    if (item->layout() && LayoutHolds(item->layout(), widget)) return true;
  }
  return false;
}

// The model's maximum includes the page, but a Qt bar's maximum is the last reachable position: 0
// to 99 with a page of 10 gives 90. It never falls below the minimum, which the clamp in
// SyncScrollBars relies on.
int QtMaximum(const CurveScrollBar& bar) { return std::max(bar.minimum, bar.maximum - bar.page + 1); }

}  // namespace

// Moves the first nested layout that contains the widget, with everything else in it. A widget
// lying directly in `from` does not count, and nothing happens when none is found.
void MoveLayoutHolding(QBoxLayout* from, QWidget* widget, QBoxLayout* to) {
  for (int i = 0; i < from->count(); ++i) {
    QLayoutItem* item = from->itemAt(i);
    if (item->layout() && LayoutHolds(item->layout(), widget)) {
      // takeAt gives up the item and addItem takes it over. The loop must end here, as the
      // remaining indices have shifted.
      to->addItem(from->takeAt(i));
      return;
    }
  }
}

void ShowCurvePointsMenu(ui::CDialog* dialog, QPoint globalPoint, bool canDelete, bool canConfigure,
                         bool cutoffChecked) {
  QMenu menu(dialog);
  auto add = [&](unsigned id, const char* text) {
    QAction* action = menu.addAction(text);
    // dialog and id are captured by value because they are read when the item is chosen, after
    // this call of add has returned.
    QObject::connect(action, &QAction::triggered, dialog, [dialog, id] { dialog->SendCommand(id); });
    return action;
  };
  add(ID_CURVE_ADD_POINT, "Add Point");
  add(ID_CURVE_DELETE_POINT, "Delete Point")->setEnabled(canDelete);
  add(ID_CURVE_RESET_POINT_COUNT, "Reset Point Count");
  QAction* cutoff = add(ID_CURVE_CONFIGURE_CUTOFF, "Configure Upper Cuttoff");
  cutoff->setCheckable(true);
  cutoff->setChecked(cutoffChecked);
  cutoff->setEnabled(canConfigure);
  // exec blocks until the menu closes, so the menu can live on the stack.
  menu.exec(globalPoint);
}

QCursor MarkerLineCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(16, 4, 16, 28);
  const QPoint left[] = {{5, 16}, {11, 11}, {11, 21}};
  const QPoint right[] = {{27, 16}, {21, 11}, {21, 21}};
  p.setBrush(Qt::black);
  p.drawPolygon(left, 3);
  p.drawPolygon(right, 3);
  p.drawLine(11, 16, 21, 16);
  // The hot spot lies on the vertical line, so the pointer's x is the x of the marker being
  // dragged.
  return QCursor(pixmap, 16, 16);
}

// --- the multipoint curve ---

CMPCurveView::CMPCurveView(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves with no button down would not arrive and the marker cursor could not
  // appear.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // The band's visibility doubles as the state of a zoom drag: mouseMoveEvent shows it and
  // mouseReleaseEvent hides it.
  m_band = new QRubberBand(QRubberBand::Rectangle, this);
}

void CMPCurveView::SetScrollBars(ui::CScrollBarCtrl* horizontal, ui::CScrollBarCtrl* vertical) {
  m_hScroll = horizontal;
  m_vScroll = vertical;
  SyncScrollBars();
}

// Copies one way, from the curve model to the bars, and is needed after each change of the visible
// window. A bar that was not supplied is skipped.
void CMPCurveView::SyncScrollBars() {
  auto sync = [](ui::CScrollBarCtrl* bar, const CurveScrollBar& model) {
    if (!bar) return;
    bar->SetScrollRange(model.minimum, QtMaximum(model), false);
    bar->setPageStep(std::max(model.page, 1));
    bar->SetScrollPos(std::clamp(model.position, model.minimum, QtMaximum(model)));
  };
  sync(m_hScroll, m_curve.HScroll);
  sync(m_vScroll, m_curve.VScroll);
}

CurveRect CMPCurveView::Area() const { return {0, 0, width() - 1, height() - 1}; }

// The label sizes come from the widget's font, so the room left around the plot follows the font.
void CMPCurveView::LayoutCurve() {
  const QFontMetrics metrics(LabelFont(this));
  m_curve.Layout(0, 0, width() - 1, height() - 1, metrics.horizontalAdvance("00.00"), metrics.height());
}

void CMPCurveView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutCurve();
}

void CMPCurveView::paintEvent(QPaintEvent*) {
  // Laid out again here because the font or the curve's window may have changed without a resize.
  LayoutCurve();
  const CDispMPCurve& c = m_curve;
  QPainter p(this);
  const QFont font = LabelFont(this);
  p.setFont(font);
  const int th = p.fontMetrics().height();
  p.fillRect(rect(), m_back);
  const QRect plot(c.PlotArea.left, c.PlotArea.top, c.PlotArea.right - c.PlotArea.left,
                   c.PlotArea.bottom - c.PlotArea.top);
  p.fillRect(plot, Qt::white);
  p.setPen(Qt::black);
  // drawRect paints one pixel beyond the given width and height, so the rectangle is shrunk by one
  // to stay inside the plot.
  p.drawRect(plot.adjusted(0, 0, -1, -1));

  QPen dotted(Qt::black, 1, Qt::DotLine);
  const int xLow = c.FrequencyToX(c.VisFMin), xHigh = c.FrequencyToX(c.VisFMax);
  const int yTop = c.DbToY(c.VisMaxDb), yBottom = c.DbToY(c.VisMinDb);
  p.setPen(dotted);
  for (int y : c.DbGridLines()) p.drawLine(xLow, y, xHigh, y);
  for (int x : c.FrequencyGridLines()) p.drawLine(x, yTop, x, yBottom);
  p.setPen(Qt::black);
  // Shared by both axes, so a frequency label that would cross a dB label is left out.
  std::vector<QRect> drawn;
  for (CurveLabel label : c.DbLabels()) {
    label.x -= 3;
    DrawLabel(p, label, th, &drawn);
  }
  for (const CurveLabel& label : c.FrequencyLabels(p.fontMetrics().horizontalAdvance("123.4Hz")))
    DrawLabel(p, label, th, &drawn);
  if (const std::string readout = c.SelectedReadout(); !readout.empty()) {
    const QString text = QString::fromStdString(readout);
    const int w = p.fontMetrics().horizontalAdvance(text) + 4;
    const QRect box(width() - 4 - w, th / 2 + 3, w, th);
    p.fillRect(box, Qt::white);
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // Clipping starts only now, as the labels above lie partly outside the plot. From here the order
  // is the stacking: spectra, then markers, then the curve on top.
  p.setClipRect(plot);
  p.setRenderHint(QPainter::Antialiasing, false);
  const std::vector<double>* spectra[3] = {&c.Spectrum1, &c.Spectrum2, &c.Spectrum3};
  for (int i = 0; i < 3; ++i) {
    if (spectra[i]->empty()) continue;
    p.setPen(QPen(kSpectrumColours[i], 1));
    DrawPolyline(p, c.SpectrumLine(*spectra[i]));
  }
  p.setPen(QPen(kMarkerColour, 2));
  // A negative frequency means the marker is not shown.
  for (double marker : {c.Marker1, c.Marker2})
    if (marker >= 0.0) p.drawLine(c.FrequencyToX(marker), yBottom, c.FrequencyToX(marker), yTop);
  DrawPoints(p, c.CurveLine());
}

void CMPCurveView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Either button selects, so that a right click has chosen its point before the context menu
  // opens.
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    m_curve.Selected = m_curve.HitTestPoint(at.x(), at.y());
    m_bandOrigin = at;
    update();
  }
  event->accept();
}

void CMPCurveView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool left = event->buttons() & Qt::LeftButton;
  // Once the band is showing, moves only stretch it and the model sees none of them, so a zoom
  // cannot turn into a point drag halfway.
  if (left && m_band->isVisible()) {
    m_band->setGeometry(QRect(m_bandOrigin, at).normalized());
    return;
  }
  switch (m_curve.OnMouseMove(left, at.x(), at.y(), Area())) {
    case CurveMouseResult::kRubberBand:
      m_band->setGeometry(QRect(m_bandOrigin, at).normalized());
      m_band->show();
      break;
    case CurveMouseResult::kPointDragged:
    case CurveMouseResult::kMarkerDragged: update(); break;
    // Starting a marker drag sets the same cursor as hovering over a marker.
    case CurveMouseResult::kMarkerDragStarted:
    case CurveMouseResult::kMarkerCursor: setCursor(MarkerLineCursor()); break;
    case CurveMouseResult::kArrowCursor: unsetCursor(); break;
    case CurveMouseResult::kNotUsed: break;
  }
}

void CMPCurveView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_band->isVisible()) {
    m_band->hide();
    // The selection is dropped whether or not the zoom succeeds; the scroll bars and the signal
    // follow only a zoom that the model accepted.
    m_curve.Selected = -1;
    const QPoint at = event->position().toPoint();
    if (m_curve.ZoomToPixelRect(m_bandOrigin.x(), m_bandOrigin.y(), at.x(), at.y())) {
      SyncScrollBars();
      emit windowChanged();
    }
    update();
    return;
  }
  // This has to be asked before EndDrag, while the drag is still on.
  if (m_curve.DraggingMarker() && !m_curve.MarkerCursorShown) unsetCursor();
  if (m_curve.EndDrag()) {
    update();
    emit curveEdited();
  }
}

void CMPCurveView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  if (m_curve.AddPointAt(true, at.x(), at.y())) {
    update();
    emit pointAdded();
  }
}

void CMPCurveView::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuAt(event->pos());
  event->accept();
}

void CMPCurveView::wheelEvent(QWheelEvent* event) {
  // A notch scrolls the dB window a line; with Shift the frequency window; with Ctrl it zooms.
  m_wheelRest += event->angleDelta().y() + event->angleDelta().x();
  // Fine-grained wheels send parts of a notch, so the rest is carried over: three turns of 50 make
  // 150, which is one notch with 30 kept. Division rounds toward zero, so backward turns work the
  // same way.
  const int notches = m_wheelRest / kWheelNotch;
  m_wheelRest -= notches * kWheelNotch;
  for (int i = 0; i < std::abs(notches); ++i) {
    const bool forward = notches > 0;
    // Each forward notch zooms by 2, so three make 8; a single backward notch returns to the full
    // view.
    if (event->modifiers() & Qt::ControlModifier) {
      if (forward)
        m_curve.ZoomBy(2.0);
      else
        m_curve.ResetZoom();
    } else if (event->modifiers() & Qt::ShiftModifier) {
      m_curve.OnHScroll(forward ? kCurveLineUp : kCurveLineDown, 0);
    } else {
      m_curve.OnVScroll(forward ? kCurveLineUp : kCurveLineDown, 0);
    }
  }
  // Less than a full notch changes nothing and sends no signal.
  if (notches != 0) {
    SyncScrollBars();
    update();
    emit windowChanged();
  }
  event->accept();
}

// --- the noise-print graph ---

namespace {
// Margins around the graph for its labels, in the widget's font.
struct GraphMargins {
  int left, top, right, bottom;
};
// The right margin holds half a frequency label, enough for one centred on the graph's right edge.
GraphMargins MarginsFor(const QWidget* graph) {
  const QFontMetrics fm(LabelFont(graph));
  return {fm.horizontalAdvance("-100") + 10, fm.height() / 2 + 2, fm.horizontalAdvance("00000Hz") / 2 + 2,
          fm.height() + 4};
}
}

CNoisePrintView::CNoisePrintView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }

// The graph keeps at least 20 x 20 pixels, so the axes have a usable size even when the widget is
// smaller than its margins.
QRect CNoisePrintView::GraphRect() const {
  const GraphMargins m = MarginsFor(this);
  return QRect(m.left, m.top, std::max(width() - m.left - m.right, 20), std::max(height() - m.top - m.bottom, 20));
}

// Recomputes the axes on each call, so hit tests and painting agree with the current size and
// state. The reference is to m_graph, which the next call overwrites.
const NoisePrintGraph& CNoisePrintView::Graph() {
  const QRect r = GraphRect().adjusted(1, 1, -1, -1);
  const int bins = m_state.curve ? m_state.curve->bins : 2048;
  // QRect::right() is the last pixel inside, so one is added to pass an exclusive edge: left 10
  // and width 100 give 109, passed as 110.
  m_graph.Layout({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, m_state.lowest, m_state.highest, bins);
  return m_graph;
}

void CNoisePrintView::paintEvent(QPaintEvent*) {
  const NoisePrintGraph& g = Graph();
  const QRect r = GraphRect();
  QPainter p(this);
  p.setFont(LabelFont(this));
  const int th = p.fontMetrics().height();
  // White to light grey over the lowest third.
  const int d = r.bottom() - r.height() / 3;
  p.fillRect(QRect(r.left(), r.top(), r.width(), d - r.top()), Qt::white);
  QLinearGradient shade(0, d - 1, 0, r.bottom());
  shade.setColorAt(0, Qt::white);
  shade.setColorAt(1, QColor(220, 220, 220));
  // The shaded part starts one row inside the white one, so no gap shows between them; the height
  // counts rows d - 1 to r.bottom() inclusive.
  p.fillRect(QRect(r.left(), d - 1, r.width(), r.bottom() - d + 2), shade);

  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  const int xLow = g.axes.X(g.lowest), xHigh = g.axes.X(g.highest);
  for (int y : g.DbGridLines()) p.drawLine(xLow, y, xHigh, y);
  for (int x : g.FrequencyGridLines()) p.drawLine(x, g.axes.Y(kNoisePrintTopDb), x, g.axes.Y(kNoisePrintBottomDb));
  p.setPen(Qt::black);
  std::vector<QRect> drawn;
  for (CurveLabel label : g.DbLabels()) {
    label.x -= 4;
    label.y -= th / 2;
    DrawLabel(p, label, th, &drawn);
  }
  // The first label's text is measured to set the spacing of the real call below, so the list must
  // hold at least one label.
  const QString first = QString::fromStdString(g.FrequencyLabels(0).front().text);
  for (CurveLabel label : g.FrequencyLabels(p.fontMetrics().horizontalAdvance(first))) {
    label.y = r.bottom() + 2;
    DrawLabel(p, label, th, &drawn);
  }

  p.setClipRect(r.adjusted(1, 1, -1, -1));
  const HissCurveState* curve = m_state.curve;
  // Without a curve the grid and labels are still painted.
  if (!curve) return;
  // The display arrays may be shorter than the bin count, so only bins with data are drawn; the
  // right channel joins in only when it has as many.
  const int bins = std::min<int>(curve->bins, static_cast<int>(curve->displayLeft.size()));
  if (bins > 1) {
    p.setPen(QPen(Qt::red, 1));
    const bool both = m_state.stereo && curve->displayRight.size() >= static_cast<size_t>(bins);
    DrawPolyline(p, SpectrumPolyline(g.axes, curve->displayLeft.data(), both ? curve->displayRight.data() : nullptr,
                                     bins, g.lowest));
  }
  if (m_state.showPoints) DrawPoints(p, CurvePolyline(g.axes, curve->points, curve->pointCount, g.lowest));
}

void CNoisePrintView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!GraphRect().contains(at)) {
    event->ignore();  // the dialog is dragged by its background
    return;
  }
  // A right press picks the point for the menu, while a left press leaves the choice to the first
  // move.
  if (event->button() == Qt::RightButton && m_state.curve) {
    m_selected = HitTestCurvePoint(Graph().axes, m_state.curve->points, m_state.curve->pointCount, at.x(), at.y());
  }
  m_dragged = false;
  event->accept();
}

void CNoisePrintView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !m_state.editable || !m_state.curve) return;
  HissCurveState& curve = *m_state.curve;
  const NoisePrintGraph& g = Graph();
  const QPoint at = event->position().toPoint();
  // The point is picked once and kept until release, so passing over a neighbour does not switch
  // the drag to it.
  if (m_selected < 0) m_selected = HitTestCurvePoint(g.axes, curve.points, curve.pointCount, at.x(), at.y());
  if (m_selected < 0) return;
  // The position is clamped to the graph, so a point cannot be pulled out of view.
  DragCurvePoint(g.axes, curve.points, curve.pointCount, m_selected, g.ClampX(at.x()), g.ClampY(at.y()));
  m_dragged = true;
  update();
}

void CNoisePrintView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (m_selected >= 0) {
    m_selected = -1;
    // A release with no move behind it clears the selection without reporting an edit.
    if (m_dragged) emit pointsEdited();
  }
  m_dragged = false;
}

void CNoisePrintView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (AddPointAt(event->position().toPoint())) emit pointsEdited();
}

// Adds a point only when noise has been sampled and a curve is set. It repaints but does not
// signal; the caller emits pointsEdited, as the double click does.
bool CNoisePrintView::AddPointAt(QPoint at) {
  if (!m_state.noiseSampled || !m_state.curve) return false;
  // Inserting shifts the points that follow, so an old index could name a different one.
  m_selected = -1;
  HissCurveState& curve = *m_state.curve;
  const NoisePrintGraph& g = Graph();
  const int after = CurveInsertAfter(g.axes, curve.points, curve.pointCount, at.x());
  if (after < 0 || !InsertCurvePoint(g.axes, curve.points, curve.pointCount, after, at.x(), at.y())) return false;
  update();
  return true;
}

void CNoisePrintView::contextMenuEvent(QContextMenuEvent* event) {
  // The position is in widget coordinates, whereas ShowCurvePointsMenu takes a global point, so it
  // has to be mapped in between.
  emit contextMenuAt(event->pos());
  event->accept();
}
