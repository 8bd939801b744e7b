#pragma once
// The geometry and the point rules shared by the two breakpoint-curve editors of the filter
// dialogs (the spectral filter's multipoint curve and the continuous-noise threshold curve): a
// logarithmic frequency axis and a dB axis mapped onto pixels, levels on the 2^21 = 0 dB scale,
// and how points are hit, dragged, inserted and deleted. Points stay in ascending bin order and
// never cross their neighbours; a curve keeps at least two points.
#include <utility>
#include <vector>

#include "filters/restoration/HissFilterCurves.h"

// The least number of points a curve keeps (a line needs two).
inline constexpr int kCurveMinimumPoints = 2;
// A point is hit within 7 pixels in both directions.
inline constexpr int kCurveHitReach = 8;

// 2^21 x 10^(d/20).
double CurveDbToLevel(double db);
// 20 log10(level / 2^21), or `floorDb` for a level of 1 or less.
double CurveLevelToDb(double level, double floorDb);

// The pixel mapping of the last drawing: x = log10(f) x xScale + xOffset, y = dB x yScale + yOffset
// (yScale negative: y grows downward); bins spread 0 .. fMax over `bins`.
struct CurveAxes {
  double xScale = 1.0;
  double xOffset = 0.0;
  double yScale = -1.0;
  double yOffset = 0.0;
  int bins = 1024;
  double fMax = 22050.0;
  double floorDb = -100.0;  // the dB shown for a level of 1 or less

  // Frequencies of 0 or less map to xOffset.
  int X(double frequency) const;
  int Y(double db) const;
  // trunc(10^((x - xOffset) / xScale)), whole Hz.
  double XToFrequency(int x) const;
  // The bin under x: trunc(XToFrequency(x) x bins / fMax).
  int BinAtX(int x) const;
  // Whole decibels under y.
  int DbAtY(int y) const;
  double BinFrequency(int bin) const { return bin * fMax / bins; }
  // A point is drawn at the dB of the mean of its two levels.
  double PointDb(const CurvePoint& p) const { return CurveLevelToDb((p.left + p.right) / 2.0, floorDb); }
  int PointX(const CurvePoint& p) const { return X(BinFrequency(p.bin)); }
  int PointY(const CurvePoint& p) const { return Y(PointDb(p)); }
};

// The first of the `count` points within reach of (x, y), or -1.
int HitTestCurvePoint(const CurveAxes& axes, const std::vector<CurvePoint>& points, int count, int x, int y);

// Moves point `index` to (x, y), which the caller has limited to its area. An inner point stays
// strictly between its neighbours' bins, the first stays below the second and not below bin 0, the
// last keeps its bin. The mean of its two levels lands on the whole dB under y and their ratio is
// kept (two zero levels both take the new level).
void DragCurvePoint(const CurveAxes& axes, std::vector<CurvePoint>& points, int count, int index, int x, int y);

// Where a point added at x goes: the first i in 1 .. count-1 with X(point i-1) < x <= X(point i);
// the new point comes after i-1. -1 with fewer than two points or outside the curve.
int CurveInsertAfter(const CurveAxes& axes, const std::vector<CurvePoint>& points, int count, int x);

// Inserts a point after `after` with the bin under x (kept strictly between the neighbours) and
// both levels at the dB under y; the records behind the points (an end record) move up with them.
// False, with nothing changed, when the neighbours leave no bin between them.
bool InsertCurvePoint(const CurveAxes& axes, std::vector<CurvePoint>& points, int& count, int after, int x, int y);

// Removes point `index` (later points and records move down). False for an index outside
// 0 .. count-1 or when only kCurveMinimumPoints are left.
bool DeleteCurvePoint(std::vector<CurvePoint>& points, int& count, int index);

// The polyline of the curve: from (X(startFrequency), Y(point 0)) through every point.
std::vector<std::pair<int, int>> CurvePolyline(const CurveAxes& axes, const std::vector<CurvePoint>& points, int count,
                                               double startFrequency);

// The polyline of a per-bin spectrum (levels on the same scale): from (X(trunc fStart), Y(value 1))
// through bin i at X(i x fMax / bins) for i above the bin of fStart up to bins - 1; bin 0 is never
// drawn. `average` (may be null) is averaged with `values` bin by bin.
std::vector<std::pair<int, int>> SpectrumPolyline(const CurveAxes& axes, const double* values, const double* average,
                                                  int count, double fStart);
