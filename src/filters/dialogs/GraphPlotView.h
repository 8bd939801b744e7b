#pragma once
// Drawing of the x/y graph model (views/model/GraphPlot.h) with QPainter, and a thin widget host
// for dialogs that want the graph as a control of their own.
//
// CGraphPlotPainter draws the two layers: the axes (frame, plot background, dotted grid, labels),
// cached in a pixmap until the model marks them dirty, and the curve layer (marker, series, second
// and reference traces, point squares, selected and highlighted points, title), drawn anew each
// time. It installs its label font's metrics in the model, so the model's label decisions and the
// plot rectangle measure texts exactly as they are drawn.
#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <vector>

#include "views/model/GraphPlot.h"

class QPainter;

class CGraphPlotPainter {
 public:
  explicit CGraphPlotPainter(CGraphPlot* plot);
  CGraphPlotPainter(const CGraphPlotPainter&) = delete;
  CGraphPlotPainter& operator=(const CGraphPlotPainter&) = delete;

  // The label font: the font of the widget the graph is shown in once it has one, else one of
  // m_nFontSize (tenths of a point) and m_strFontFace.
  QFont LabelFont() const;
  void SetFontSource(const QWidget* widget) { m_fontSource = widget; }

  // The owner's paint of a graph: the cached axes layer (rebuilt when dirty), then the curve.
  void Paint(QPainter& painter);
  // Both layers without the cache.
  void Redraw(QPainter& painter);
  // `rect` null: the control rectangle.
  void DrawAxes(QPainter& painter, const GraphRect* rect = nullptr);
  void DrawCurve(QPainter& painter);

 private:
  // Draws the label unless it would cross one of `drawn` (then it is left out).
  void DrawLabel(QPainter& painter, const GraphLabel& label, std::vector<QRect>& drawn) const;
  CGraphPlot* m_plot;
  const QWidget* m_fontSource = nullptr;
  QPixmap m_bmpAxes;
};

// The graph as a widget: its own rectangle is the control rectangle. Clicks pick points (and, when
// dragging is on, move them); the owner hears of both.
class CGraphPlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CGraphPlotWidget(QWidget* parent = nullptr);

  CGraphPlot& Plot() { return m_plot; }
  const CGraphPlot& Plot() const { return m_plot; }
  CGraphPlotPainter& Painter() { return m_painter; }

  // Create over the widget's current rectangle.
  void CreatePlot(int points, int ctrlId, int drawMode, bool showPoints, bool linearX, double xMin, double xMax,
                  double yMin, double yMax);
  void SetDragEnabled(bool enabled) { m_dragEnabled = enabled; }
  GraphRect ControlRect() const { return {0, 0, width(), height()}; }

 signals:
  // A left click picked point `index` (-1: nothing picked).
  void pointClicked(int index);
  // A drag moved point `index`.
  void pointDragged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CGraphPlot m_plot;
  CGraphPlotPainter m_painter{&m_plot};
  // Its owner may create the plot directly (the analyser's engine does).
  bool Created() const { return !m_plot.m_bFirstCreate; }
  bool m_dragEnabled = false;
};
