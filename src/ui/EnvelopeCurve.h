#pragma once
// An editable curve drawn into the rectangle of a frame control of a dialog: a white box with a
// labelled grid, a dotted zero line and centre line, and a curve through a few control points
// that the user drags with the mouse. The widget draws and tracks points only; its owner reads
// the points and turns them into parameters.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace ui {

class CDialog;

class CEnvelopeCurve {
 public:
  enum Style { kStraight = 0, kExponential = 1, kBezier = 2, kPolyline = 3 };
  // Point counts above this are refused as the allocator would refuse them.
  static constexpr int kMaxPoints = 1 << 20;

  CEnvelopeCurve(int xLabelDivisor = 10, int yLabelDivisor = 100);

  // The box is the frame control's rectangle in the owner's client coordinates, shrunk by 3
  // pixels on every side. False when the frame is missing or the point count is refused.
  bool Create(unsigned frameId, CDialog* owner, int n, int xmin, int xmax, int ymin, int ymax, int style);
  bool Create(const QRect& frameInOwner, int n, int xmin, int xmax, int ymin, int ymax, int style);

  // 0, or 1 when index is outside 0..N. Coordinates are clamped into the ranges.
  int SetPoint(int index, int x, int y);
  void SetYRange(int ymin, int ymax);

  void DrawBox(QPainter& painter, const QRect* rect = nullptr) const;
  void DrawCurve(QPainter& painter) const;
  // The box drawn off-screen and copied in one piece (no flicker while dragging).
  void Paint(QPainter& painter) const;
  // Called from the owner's mouse-move handler; 1 when a point moved (the owner is repainted).
  int TrackMouse(QWidget* owner, unsigned flags, int x, int y);

  int Px(int x) const;
  int Py(int y) const;
  // The exponential curve's vertices in point units (style 1), from point 1 to point 4.
  std::vector<QPoint> ExponentialPoints() const;

  QPoint Point(int index) const { return index >= 0 && index <= m_nPoints ? m_points[index] : QPoint(); }
  double PointX(int index) const { return index >= 0 && index <= m_nPoints ? m_dX[index] : 0.0; }
  double PointY(int index) const { return index >= 0 && index <= m_nPoints ? m_dY[index] : 0.0; }

  QRect m_rcBox;
  int m_nXMin = 0, m_nXMax = 1000, m_nYMin = 0, m_nYMax = 1000;
  int m_nPoints = 0;  // N: points 0..N are stored
  int m_nXDivisor;
  int m_nYDivisor;
  unsigned m_nFrameId = 0;
  int m_nStyle = kStraight;
  int m_nSelected = -1;
  // The axis labels' font (the owner's); labels that would overlap the last one drawn are left out.
  QFont m_labelFont;
  // When set, the line drawn is this level (y units) at each fraction 0..1 of the x range, the one
  // the owner applies; the points then stand only as its handles.
  std::function<double(double)> m_appliedLevel;

 private:
  int Clamp(int v, int lo, int hi) const { return v < lo ? lo : (v > hi ? hi : v); }
  std::vector<QPoint> m_points;
  std::vector<double> m_dX;
  std::vector<double> m_dY;
  std::vector<double> m_dWork;
};

// A ready-made owner: a widget that shows one curve in its whole area and lets the user drag its
// points. `pointMoved` reports each move.
class CEnvelopeCurveWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CEnvelopeCurveWidget(QWidget* parent = nullptr);
  CEnvelopeCurve& Curve() { return m_curve; }
  // (Re)creates the curve over the widget's current area.
  bool CreateCurve(int n, int xmin, int xmax, int ymin, int ymax, int style);

 signals:
  void pointMoved(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CEnvelopeCurve m_curve;
};

}  // namespace ui
