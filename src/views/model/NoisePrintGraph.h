#pragma once
// The geometry of the continuous-noise dialog's graph, without its drawing: the noise print and
// the threshold curve on a logarithmic frequency axis from the lowest frequency to rate/2 and a
// dB axis from 0 (2^21) down to -120, with its grid and labels. The point rules are the shared
// ones of CurveGeometry.h.
#include <string>
#include <vector>

#include "views/model/CurveGeometry.h"
#include "views/model/MultipointCurve.h"

inline constexpr double kNoisePrintTopDb = 0.0;
inline constexpr double kNoisePrintBottomDb = -120.0;

struct NoisePrintGraph {
  CurveRect rect;  // the graph's rectangle inset by one pixel (right and bottom exclusive)
  double lowest = 10.0;
  double highest = 22050.0;
  int bins = 2048;
  CurveAxes axes;

  // x(lowest) = left + 1, x(highest) = right - 1; y(-120) = bottom - 1, y(0) = top + 1 (with the
  // right and bottom edges of the rectangle inclusive).
  void Layout(const CurveRect& inset, double lowestFrequency, double highestFrequency, int binCount);
  // The dB labels "%5.0f" for -120, -108, ... 0, right-aligned left of the graph, and the dotted
  // lines (all but the top one).
  std::vector<CurveLabel> DbLabels() const;
  std::vector<int> DbGridLines() const;
  // The lowest frequency's label, then each decade's when it lies right of the graph's left edge
  // and clear of the first label (`labelWidth` its width), centred under the graph.
  std::vector<CurveLabel> FrequencyLabels(int labelWidth) const;
  std::vector<int> FrequencyGridLines() const;
  // Clamps a mouse position into the graph.
  int ClampX(int x) const;
  int ClampY(int y) const;
};
