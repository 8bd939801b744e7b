/*
 * Converts between curve values and pixels, and edits the point list through the same mapping, so
 * that points are hit and moved where they are drawn. CurveAxes carries the scales: X and Y lead
 * to the screen, while XToFrequency, BinAtX and DbAtY lead back and truncate on the way. The
 * editing functions take the number of points apart from the vector's size, because other records
 * may follow the points; inserting and deleting change both together.
 */
#include "views/model/CurveGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Pixel arithmetic on values a preset or a huge zoom can push far out: keep it inside int.
int ToPixel(double v) {
  // Converting a NaN or an out-of-range double to int is undefined, so both are dealt with before
  // the cast.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::trunc(std::clamp(v, -1.0e9, 1.0e9)));
}

}  // namespace

double CurveDbToLevel(double db) { return kCurveUnitLevel * std::pow(10.0, db / 20.0); }

double CurveLevelToDb(double level, double floorDb) {
  // Written as a negation so that NaN gets the floor too.
  if (!(level > 1.0)) return floorDb;
  return 20.0 * std::log10(level / kCurveUnitLevel);
}

int CurveAxes::X(double frequency) const {
  if (!(frequency > 0.0)) return ToPixel(xOffset);
  return ToPixel(std::log10(frequency) * xScale + xOffset);
}

int CurveAxes::Y(double db) const { return ToPixel(db * yScale + yOffset); }

double CurveAxes::XToFrequency(int x) const {
  if (xScale == 0.0) return 0.0;
  const double f = std::pow(10.0, (x - xOffset) / xScale);
  // A very small xScale can push the power to infinity, which is answered with 0 instead of being
  // passed on.
  return std::isfinite(f) ? std::trunc(std::min(f, 1.0e9)) : 0.0;
}

int CurveAxes::BinAtX(int x) const {
  if (fMax <= 0.0) return 0;
  // With 1024 bins over 22050 Hz, 1000 Hz gives 46.4 and so bin 46.
  return ToPixel(XToFrequency(x) * bins / fMax);
}

int CurveAxes::DbAtY(int y) const {
  if (yScale == 0.0) return 0;
  // Truncation is towards zero: -12.7 becomes -12 dB.
  return ToPixel((y - yOffset) / yScale);
}

int HitTestCurvePoint(const CurveAxes& axes, const std::vector<CurvePoint>& points, int count, int x, int y) {
  count = std::min(count, static_cast<int>(points.size()));
  for (int i = 0; i < count; ++i) {
    // Where two points overlap on screen, the one with the lower index is taken.
    if (std::abs(x - axes.PointX(points[i])) < kCurveHitReach && std::abs(y - axes.PointY(points[i])) < kCurveHitReach)
      return i;
  }
  return -1;
}

void DragCurvePoint(const CurveAxes& axes, std::vector<CurvePoint>& points, int count, int index, int x, int y) {
  count = std::min(count, static_cast<int>(points.size()));
  if (index < 0 || index >= count) return;
  CurvePoint& p = points[index];
  if (index < count - 1) {
    int bin = axes.BinAtX(x);
    const int next = points[index + 1].bin;
    if (index > 0) {
      const int previous = points[index - 1].bin;
      // With neighbours at bins 10 and 20, bin 3 becomes 11 and bin 25 becomes 19.
      if (bin <= previous) bin = previous + 1;
      if (bin >= next) bin = next - 1;
      // Neighbours one bin apart leave no room: the point stays where it is.
      if (bin <= previous) bin = p.bin;
    } else {
      if (bin >= next) bin = next - 1;
      // Comes after the upper limit, which could itself have pushed the bin to -1.
      if (bin < 0) bin = 0;
    }
    p.bin = bin;
  }
  const double level = CurveDbToLevel(axes.DbAtY(y));
  const double sum = p.left + p.right;
  if (sum > 0.0 && std::isfinite(sum)) {
    // Levels 3 and 1 moved to level 10 become 15 and 5: their mean is 10 and the ratio stays 3 to
    // 1.
    p.left = level * 2.0 * p.left / sum;
    p.right = level * 2.0 * p.right / sum;
  } else {
    p.left = p.right = level;
  }
}

int CurveInsertAfter(const CurveAxes& axes, const std::vector<CurvePoint>& points, int count, int x) {
  count = std::min(count, static_cast<int>(points.size()));
  if (count < kCurveMinimumPoints) return -1;
  for (int i = 1; i < count; ++i) {
    // The right end belongs to the segment, so an x exactly on a point selects the segment that
    // ends there, and no x falls into two segments.
    if (axes.PointX(points[i - 1]) < x && x <= axes.PointX(points[i])) return i - 1;
  }
  return -1;
}

bool InsertCurvePoint(const CurveAxes& axes, std::vector<CurvePoint>& points, int& count, int after, int x, int y) {
  if (after < 0 || after + 1 >= count || after + 1 >= static_cast<int>(points.size())) return false;
  const int previous = points[after].bin;
  const int next = points[after + 1].bin;
  // Bins 10 and 12 still leave 11 free. With a smaller gap the clamp below would get reversed
  // bounds.
  if (next - previous < 2) return false;
  CurvePoint added;
  added.bin = std::clamp(axes.BinAtX(x), previous + 1, next - 1);
  added.left = added.right = CurveDbToLevel(axes.DbAtY(y));
  points.insert(points.begin() + after + 1, added);
  ++count;
  return true;
}

bool DeleteCurvePoint(std::vector<CurvePoint>& points, int& count, int index) {
  if (index < 0 || index >= count || index >= static_cast<int>(points.size())) return false;
  if (count <= kCurveMinimumPoints) return false;
  points.erase(points.begin() + index);
  --count;
  return true;
}

std::vector<std::pair<int, int>> CurvePolyline(const CurveAxes& axes, const std::vector<CurvePoint>& points, int count,
                                               double startFrequency) {
  count = std::min(count, static_cast<int>(points.size()));
  std::vector<std::pair<int, int>> line;
  if (count <= 0) return line;
  line.reserve(static_cast<size_t>(count) + 1);
  // The curve starts level: the first point's height is carried to the start frequency.
  line.emplace_back(axes.X(startFrequency), axes.PointY(points[0]));
  for (int i = 0; i < count; ++i) line.emplace_back(axes.PointX(points[i]), axes.PointY(points[i]));
  return line;
}

std::vector<std::pair<int, int>> SpectrumPolyline(const CurveAxes& axes, const double* values, const double* average,
                                                  int count, double fStart) {
  std::vector<std::pair<int, int>> line;
  // Two values are the least, because the line begins with the value of bin 1.
  if (!values || count < 2 || axes.fMax <= 0.0) return line;
  // The mean is taken of the levels, before the conversion to dB, not of the decibels.
  auto value = [&](int i) { return average ? (values[i] + average[i]) / 2.0 : values[i]; };
  auto db = [&](int i) { return CurveLevelToDb(value(i), axes.floorDb); };
  const double start = std::trunc(fStart);
  line.emplace_back(axes.X(start), axes.Y(db(1)));
  // The first bin to the right of the start: 100 Hz with 1024 bins over 22050 Hz gives 4.64, so
  // bin 5 at about 107.7 Hz.
  const int first = static_cast<int>(std::trunc(start * axes.bins / axes.fMax)) + 1;
  for (int i = std::max(first, 1); i < count && i < axes.bins; ++i)
    line.emplace_back(axes.X(axes.BinFrequency(i)), axes.Y(db(i)));
  return line;
}
