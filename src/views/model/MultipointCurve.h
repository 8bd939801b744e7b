#pragma once
// The multipoint curve editor of the spectral filter dialog, without its drawing: a gain curve of
// a few points over a logarithmic frequency axis and a dB axis, up to three per-bin spectra behind
// it, two marker lines, the visible window with its two scroll bars, zoom, and the mouse rules
// (point hits, drags, insertion, deletion, marker drags, the rubber-band box). The owner's widget
// calls Layout with the rectangle it paints, draws what this model computes, and forwards its
// mouse and scroll reports; every mouse operation uses the scales of the last Layout.
#include <string>
#include <vector>

#include "views/model/CurveGeometry.h"

// What an owner's scroll bar shows, in Windows terms: range min .. max including the page.
struct CurveScrollBar {
  int minimum = 0;
  int maximum = 0;
  int page = 0;
  int position = 0;
};

// Scroll codes as the dialogs report them.
enum CurveScrollCode {
  kCurveLineUp = 0,  // line left on a horizontal bar
  kCurveLineDown = 1,
  kCurvePageUp = 2,
  kCurvePageDown = 3,
  kCurveThumbPosition = 4,
  kCurveThumbTrack = 5,
};

// A pixel rectangle (right and bottom exclusive as the owner's client rectangles are).
struct CurveRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// What a mouse move did.
enum class CurveMouseResult {
  kNotUsed,
  kPointDragged,
  kMarkerDragged,
  kMarkerDragStarted,
  kRubberBand,    // no point and no marker under the button: the owner tracks a zoom box
  kMarkerCursor,  // over a marker line: show the marker cursor
  kArrowCursor,   // left a marker line: back to the arrow
};

// A label or line of the drawing.
struct CurveLabel {
  int x = 0, y = 0;
  std::string text;
  int align = 0;  // -1 left, 0 centre, 1 right of x
};

class CDispMPCurve {
 public:
  static constexpr double kFloorDb = -100.0;
  static constexpr int kDefaultPointCount = 11;
  // Markers drag when grabbed within 4 pixels (cursor) and start within 5.
  static constexpr int kMarkerCursorReach = 5;
  static constexpr int kMarkerGrabReach = 5;
  // The smallest zoom box.
  static constexpr int kMinimumZoomBox = 10;

  CDispMPCurve();
  virtual ~CDispMPCurve() = default;

  // Scroll bars are the model's own records (the widget mirrors them).
  int Init(double lowest, double highest, double topDb, double bottomDb, int bins);
  void SetFrequencyRange(int bins, double lowest, double highest);
  void SetMinFrequency(double f);
  void SetAmplitudeRange(double topDb, double bottomDb);
  void SetPoints(const CurvePoint* points, int n);
  // False (nothing changed) for a window narrower than 1 Hz or 1 dB.
  bool SetViewWindow(double lowest, double highest, double topDb, double bottomDb);
  void OnHScroll(int code, int position);
  void OnVScroll(int code, int position);
  // The pixel box is normalised; false (nothing changed) under kMinimumZoomBox in either direction.
  bool ZoomToPixelRect(int left, int top, int right, int bottom);
  void ZoomBy(double factor);
  void ResetZoom();

  // Draw steps 1-3: the plot areas and scales for the owner's rectangle (right and bottom
  // inclusive as the drawing uses them) and the extent (tw, th) of the label "00.00".
  void Layout(int left, int top, int right, int bottom, int textWidth, int textHeight);
  // Draw steps 4-5: the dB grid labels and lines, the decade labels (cw: width of "123.4Hz").
  std::vector<CurveLabel> DbLabels() const;
  std::vector<int> DbGridLines() const;  // y of each dotted line
  std::vector<CurveLabel> FrequencyLabels(int labelWidth) const;
  std::vector<int> FrequencyGridLines() const;  // x of each dotted line
  // Draw step 6: the readout of the selected point ("" with none).
  std::string SelectedReadout() const;

  // --- the mouse (after Layout) ---
  int HitTestPoint(int x, int y) const;
  // A mouse move over the owner; `rect` is the rectangle passed to Layout.
  CurveMouseResult OnMouseMove(bool leftButton, int x, int y, const CurveRect& rect);
  // Double click or "Add Point": true when a point was inserted.
  bool AddPointAt(bool leftButton, int x, int y);
  bool InsertPoint(int index, int x, int y);
  bool DeletePoint(int index);
  // Button up: ends point and marker drags; true when something was being dragged.
  bool EndDrag();
  bool DraggingMarker() const { return DragMarker1 || DragMarker2; }

  int FrequencyToX(double f) const { return m_axes.X(f); }
  int DbToY(double db) const { return m_axes.Y(db); }
  static double DbToLevel(double db) { return CurveDbToLevel(db); }
  const CurveAxes& Axes() const { return m_axes; }
  std::vector<std::pair<int, int>> CurveLine() const;
  std::vector<std::pair<int, int>> SpectrumLine(const std::vector<double>& values) const;

  // Fields in the order the editor keeps them.
  bool MarkerCursorShown = false;
  bool DragMarker1 = false, DragMarker2 = false;
  CurveScrollBar HScroll, VScroll;
  double YScale = -1.0, YOffset = 0.0;
  double XScale = 1.0, XOffset = 0.0;
  double Marker1 = -1.0, Marker2 = -1.0;
  int Selected = -1;
  int BinCount = 1024;
  int PointCount = kDefaultPointCount;
  // Per-bin levels (BinCount values) drawn red, blue and green; empty = none.
  std::vector<double> Spectrum1, Spectrum2, Spectrum3;
  std::vector<CurvePoint> Points;  // PointCount records
  double FullFMax = 1.0, FullFMin = 0.0;
  double FullMinDb = 1.0, FullMaxDb = 0.0;
  double VisFMax = 1.0, VisFMin = 0.0;
  double VisMinDb = 1.0, VisMaxDb = 0.0;
  CurveRect PlotRect;  // the area of mouse hits
  CurveRect PlotArea;  // the white plot area P, where the curve is drawn

 private:
  void SyncAxes();
  CurveAxes m_axes;
  int m_textHeight = 0;
};
