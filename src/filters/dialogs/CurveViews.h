#pragma once
// The two curve editors of the filter dialogs as widgets: the spectral filter's multipoint curve
// (CDispMPCurve drawn with its spectra, markers, rubber-band zoom and scroll bars) and the
// continuous-noise dialog's noise-print graph with its threshold points. Each widget takes the
// place of the dialog's graph frame (control 1079); the geometry and the point rules are the
// headless models', a widget only paints what they compute and hands them its mouse. Mouse drags
// change the model and ask for a repaint; nothing is drawn outside a paint.
#include <QColor>
#include <QPoint>
#include <QWidget>

#include "filters/restoration/HissFilterCurves.h"
#include "views/model/MultipointCurve.h"
#include "views/model/NoisePrintGraph.h"

class QRubberBand;

namespace ui {
class CScrollBarCtrl;
}

class QBoxLayout;
// Moves the item of `from` whose layout holds `widget` (at any depth) to the end of `to`: the
// curve dialogs set their sliders beside the graph.
void MoveLayoutHolding(QBoxLayout* from, QWidget* widget, QBoxLayout* to);

// The cursor shown over a marker line: a vertical line with arrows to both sides.
QCursor MarkerLineCursor();

class CMPCurveView : public QWidget {
  Q_OBJECT
 public:
  explicit CMPCurveView(QWidget* parent = nullptr);

  CDispMPCurve& Curve() { return m_curve; }
  const CDispMPCurve& Curve() const { return m_curve; }
  // The dialog's scroll bars for the frequency (horizontal) and the dB window (vertical).
  void SetScrollBars(ui::CScrollBarCtrl* horizontal, ui::CScrollBarCtrl* vertical);
  // Puts the model's scroll-bar records into the scroll bars (after any window change).
  void SyncScrollBars();
  void SetBackColour(QColor colour) { m_back = colour; }
  // The model's scales for the current size (what the last paint used).
  void LayoutCurve();

  QSize sizeHint() const override { return {520, 300}; }
  QSize minimumSizeHint() const override { return {150, 60}; }

 signals:
  // A point or marker drag ended (button up).
  void curveEdited();
  // A double click added a point.
  void pointAdded();
  // The visible window changed (zoom box, wheel).
  void windowChanged();
  void contextMenuAt(QPoint widgetPoint);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  CurveRect Area() const;
  CDispMPCurve m_curve;
  ui::CScrollBarCtrl* m_hScroll = nullptr;
  ui::CScrollBarCtrl* m_vScroll = nullptr;
  QColor m_back{173, 204, 168};
  QRubberBand* m_band = nullptr;
  QPoint m_bandOrigin;
  int m_wheelRest = 0;
};

// What the noise-print graph shows and allows; the dialog keeps it current.
struct NoisePrintViewState {
  HissCurveState* curve = nullptr;
  double lowest = 10.0;
  double highest = 22050.0;
  bool stereo = true;
  bool noiseSampled = false;  // points are made from a print: double clicks add points
  bool editable = false;      // Normal CNF with a print: points drag
  bool showPoints = true;     // Normal CNF without Update Spectrum Display
};

class CNoisePrintView : public QWidget {
  Q_OBJECT
 public:
  explicit CNoisePrintView(QWidget* parent = nullptr);

  NoisePrintViewState& State() { return m_state; }
  int Selected() const { return m_selected; }
  void SetSelected(int index) { m_selected = index; }
  // The graph's geometry for the current size (what the next paint draws).
  const NoisePrintGraph& Graph();
  // The graph area inside the widget (the labels take the margins).
  QRect GraphRect() const;
  // A double click's insertion at a widget point (with a print only); true when a point was added.
  bool AddPointAt(QPoint at);

  QSize sizeHint() const override { return {540, 300}; }

 signals:
  // A dragged point was let go, or a point was added: the thresholds follow.
  void pointsEdited();
  void contextMenuAt(QPoint widgetPoint);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  NoisePrintViewState m_state;
  NoisePrintGraph m_graph;
  int m_selected = -1;
  bool m_dragged = false;
};
