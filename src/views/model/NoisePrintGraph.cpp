/*
 * Maps frequencies and decibels to pixels for a graph with a logarithmic x axis, and works out
 * where its grid lines and labels go. Layout has to run first: it stores the rectangle, the
 * corrected range and the scales in `axes`, which the label and grid methods then read. Those
 * methods and the clamps change no state, so their order is free.
 */
#include "views/model/NoisePrintGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Trimmed(const char* format, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, v);
  std::string text(buffer);
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

constexpr double kGridStepDb = 12.0;

}  // namespace

void NoisePrintGraph::Layout(const CurveRect& inset, double lowestFrequency, double highestFrequency, int binCount) {
  rect = inset;
  lowest = lowestFrequency > 0.0 ? lowestFrequency : 1.0;
  // Keeps the range at least 0.1% wide, since equal ends would make xScale divide by zero.
  highest = std::max(highestFrequency, lowest * 1.001);
  bins = std::max(binCount, 1);
  // The right edge is exclusive, so one pixel comes off to reach the last column and another for
  // the margin. With rect.left 0, rect.right 303 and 10 to 10000 Hz, left is 1, right is 301 and
  // xScale is 100 pixels per decade.
  const double left = rect.left + 1, right = rect.right - 1 - 1;
  const double top = rect.top + 1, bottom = rect.bottom - 1 - 1;
  axes.xScale = (right - left) / (std::log10(highest) - std::log10(lowest));
  axes.xOffset = left - std::log10(lowest) * axes.xScale;
  axes.yScale = (top - bottom) / (kNoisePrintTopDb - kNoisePrintBottomDb);
  axes.yOffset = top - kNoisePrintTopDb * axes.yScale;
  axes.bins = bins;
  axes.fMax = highest;
  axes.floorDb = kNoisePrintBottomDb;
}

std::vector<CurveLabel> NoisePrintGraph::DbLabels() const {
  std::vector<CurveLabel> labels;
  for (double e = kNoisePrintBottomDb; e <= kNoisePrintTopDb; e += kGridStepDb)
    labels.push_back({axes.X(lowest), axes.Y(e), Trimmed("%5.0f", e), 1});
  return labels;
}

std::vector<int> NoisePrintGraph::DbGridLines() const {
  std::vector<int> lines;
  for (double e = kNoisePrintBottomDb; e < kNoisePrintTopDb; e += kGridStepDb) lines.push_back(axes.Y(e));
  return lines;
}

std::vector<CurveLabel> NoisePrintGraph::FrequencyLabels(int labelWidth) const {
  std::vector<CurveLabel> labels;
  const int y = axes.Y(kNoisePrintBottomDb - 1.0);
  const int xLow = axes.X(lowest);
  labels.push_back({xLow, y, Trimmed("%6.0fHz", lowest), 0});
  const int first = static_cast<int>(std::floor(std::log10(lowest)));
  const int end = static_cast<int>(std::ceil(std::log10(highest)));
  for (int k = first; k <= end; ++k) {
    const double m = std::pow(10.0, k);
    const int x = axes.X(m);
    // The label-width test also drops a decade equal to `lowest`, which already has its label.
    if (m <= highest && x > rect.left && x > xLow + labelWidth) labels.push_back({x, y, Trimmed("%6.0fHz", m), 0});
  }
  return labels;
}

std::vector<int> NoisePrintGraph::FrequencyGridLines() const {
  std::vector<int> lines;
  // Starts from the decade at or below `lowest`: with 20 Hz that is 10, and 3 x 10 gives the first
  // line.
  const int first = static_cast<int>(std::floor(std::log10(lowest)));
  const int end = static_cast<int>(std::ceil(std::log10(highest)));
  for (int k = first; k <= end; ++k) {
    const double m = std::pow(10.0, k);
    for (int g = 1; g <= 10; ++g)
      if (m * g > lowest && m * g <= highest) lines.push_back(axes.X(m * g));
  }
  return lines;
}

// The inner max keeps std::clamp's bounds in order when the rectangle is empty.
int NoisePrintGraph::ClampX(int x) const { return std::clamp(x, rect.left, std::max(rect.left, rect.right - 1)); }
int NoisePrintGraph::ClampY(int y) const { return std::clamp(y, rect.top, std::max(rect.top, rect.bottom - 1)); }
