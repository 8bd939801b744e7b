#pragma once
// CGraphPlot: the x/y graph of the spectrum analyser and of the analysis dialogs (equaliser,
// comparative histograms, sound search, voice identification). It is not a window: the owning
// dialog keeps one, gives it the rectangle of a placeholder control, forwards its paint and mouse
// events and writes several members directly (colours, traces, selection, marker), which are
// therefore public. This is the model: mappings, points, the tick and label decisions, bar merging,
// picking and dragging. Drawing is done by the Qt painter in src/views/GraphPlotView.h, which
// reads the layouts computed here; a paint never decides anything of its own.
//
// Pixel rectangles follow the Windows convention: right and bottom lie one past the last pixel.
// Every mapping truncates toward zero to whole pixels.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// 0x00bbggrr, red in the low byte.
using GraphColour = uint32_t;
constexpr GraphColour GraphRgb(int r, int g, int b) {
  return static_cast<GraphColour>(r & 0xFF) | (static_cast<GraphColour>(g & 0xFF) << 8) |
         (static_cast<GraphColour>(b & 0xFF) << 16);
}

struct GraphRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const GraphRect&) const = default;
};

struct GraphPoint {
  int x = 0;
  int y = 0;
  bool operator==(const GraphPoint&) const = default;
};

// Width and height in pixels of a text drawn in the graph's label font.
struct GraphTextExtent {
  int cx = 0;
  int cy = 0;
};
using GraphTextMeasure = std::function<GraphTextExtent(const std::string& text)>;

// The left-button flag of the mouse messages.
inline constexpr unsigned kGraphLeftButton = 0x0001;

// Series drawing modes.
inline constexpr int kGraphDrawNone = 0;
inline constexpr int kGraphDrawLine = 1;
inline constexpr int kGraphDrawBars = 2;

enum class GraphLabelAnchor {
  TopCentre,      // x is the centre, y the top
  TopRight,       // x is the right end, y the top
  BaselineRight,  // x is the right end, y the baseline
};

struct GraphLabel {
  std::string text;
  int x = 0;
  int y = 0;
  GraphLabelAnchor anchor = GraphLabelAnchor::TopCentre;
};

// What the axes layer shows, in pixels of the parent.
struct GraphAxesLayout {
  int gridLeft = 0;   // horizontal grid lines run from this column ...
  int gridRight = 0;  // ... to this one (the columns of the x range's ends)
  std::vector<int> horizontalRows;
  std::vector<int> verticalColumns;  // each from the plot bottom - 2 up to the plot top
  std::vector<GraphLabel> yLabels;
  std::vector<GraphLabel> xLabels;
};

class CGraphPlot {
 public:
  CGraphPlot();

  // Sets up the series of `points` zeroed points for the placeholder rectangle `control` (parent
  // client coordinates). The first call also sizes the label font from the control's height.
  void Create(int points, int ctrlId, const GraphRect& control, int drawMode, bool showPoints, bool linearX,
              double xMin, double xMax, double yMin, double yMax);
  // The placeholder moved or changed size: new rectangle, plot and x mapping for the current ranges.
  void Attach(int ctrlId, const GraphRect& control);
  void SetRanges(double xMin, double xMax, double yMin, double yMax);
  // 1 and nothing stored for an index outside the series. A logarithmic axis keeps x and y inside
  // the ranges; a linear one stores them as given. 0 when stored.
  int SetPoint(int index, double x, double y);
  // The reference trace (arrays owned by the caller, who keeps them alive while they are shown).
  int SetReferenceTrace(int count, const double* x, const double* y);

  int XToPixel(double x) const;
  int YToPixel(double y) const;

  // The x tick label (of x times m_dXLabelScale), and the y label ("%6.*f" with m_nDecimals) without
  // its trailing blanks.
  std::string FormatTickLabel(double x) const;
  std::string FormatYLabel(double y) const;
  // The read-out of a point: "%8.2fHz, %8.2fdB" of its x and y.
  std::string PointReadout(int index) const;

  // Mouse button pressed: picks a point (selected and dragged); true when one was picked.
  bool HitTest(unsigned flags, int x, int y);
  // Mouse moved with the button down: moves the dragged point to the mouse (whole-number x); true
  // when a point moved and the owner must redraw.
  bool DragPoint(unsigned flags, int x, int y);

  // The grid lines and labels of the axes layer.
  GraphAxesLayout AxesLayout() const;
  // Bars of draw mode 2 over the given points: points less than 2 pixels right of the last bar's
  // edge merge into the next bar, which takes the highest of their values.
  std::vector<GraphRect> Bars(const double* x, const double* y, int count) const;
  // Vertices of the series line of draw mode 1: from the first point's column at the control
  // bottom, then each point, never below the control bottom.
  std::vector<GraphPoint> SeriesLine() const;
  // Vertices of a trace line: one per pixel column, the first point of a column wins.
  std::vector<GraphPoint> TraceLine(const double* x, const double* y, int count) const;

  // How the label font measures texts; the Qt host installs its font metrics. Without one an
  // estimate from m_nFontSize is used (headless callers).
  void SetTextMeasure(GraphTextMeasure measure);
  GraphTextExtent MeasureText(const std::string& text) const;

  // ---- members users read and write directly
  int m_nSelPoint = -1;
  int m_nPeakPoint = -1;
  bool m_bFirstCreate = true;
  bool m_bAxesDirty = true;
  GraphColour m_crGrid = GraphRgb(64, 64, 64);
  GraphColour m_crCurve = GraphRgb(0, 0, 255);
  GraphColour m_crBack = GraphRgb(255, 255, 255);
  GraphColour m_crFrame = GraphRgb(240, 240, 240);
  GraphColour m_crTrace2 = GraphRgb(255, 0, 0);
  GraphColour m_crRefTrace = GraphRgb(250, 250, 250);
  bool m_bGradient = false;
  GraphRect m_rcControl;
  GraphRect m_rcPlot;
  double m_dXMin = 0, m_dXMax = 1, m_dYMin = 0, m_dYMax = 1;
  double m_dXScale = 0, m_dXOffset = 0;
  double m_dMarkerX = 0;
  bool m_bMarker = false;
  int m_nPoints = 0;
  int m_nCtrlId = 0;
  int m_nDrawMode = kGraphDrawNone;
  int m_nDragPoint = -1;
  int m_nDecimals = 2;
  std::string m_strTitle;
  const double* m_pTrace2X = nullptr;
  const double* m_pRefX = nullptr;
  const double* m_pTrace2Y = nullptr;
  const double* m_pRefY = nullptr;
  int m_nTrace2Count = 0;
  int m_nRefCount = 0;
  std::vector<double> m_pX;  // the series, m_nPoints each
  std::vector<double> m_pY;
  bool m_bShowPoints = false;
  int m_nFontSize = 12;  // tenths of a point
  std::string m_strFontFace = "Arial";
  bool m_bPickByX = false;
  bool m_bLinearX = false;
  bool m_bDbLabels = false;
  // The x labels (other than dB labels) give x times this: a graph over the program's 24-bit sample
  // values labels them in the analysed file's own (a 16-bit file's +-32768).
  double m_dXLabelScale = 1.0;

 private:
  void ComputePlotRect();
  void ComputeXMapping();
  // The first point within 8 columns and 6 rows of (x, y), or -1.
  int PointNear(int x, int y) const;

  GraphTextMeasure m_measure;
};
