#include "views/model/PaneLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Globals.h"
#include "views/model/WaveDisp.h"

std::string FormatAmplitudeLabel(const CWaveDisp& pane, int32_t y) {
  int32_t a = pane.YToAmplitude(y, true);
  char text[64];
  const double fullScale = std::max<int32_t>(1, FullScaleLevel.load());
  switch (pane.AmpLabelFormat) {
    case 0: {
      if (pane.BitsPerSample == 8)
        a >>= 16;
      else if (pane.BitsPerSample == 16)
        a >>= 8;
      const int64_t v = -static_cast<int64_t>(a);
      if (std::llabs(v) > 999999)
        std::snprintf(text, sizeof text, "%lldM ", static_cast<long long>(v / 1000000));
      else if (std::llabs(v) > 9999)
        std::snprintf(text, sizeof text, "%lldk ", static_cast<long long>(v / 1000));
      else if (std::llabs(v) > 999)
        std::snprintf(text, sizeof text, "%5.1fk ", static_cast<double>(v) / 1000.0);
      else
        std::snprintf(text, sizeof text, "%lld ", static_cast<long long>(v));
      return text;
    }
    case 1: {
      // A zero level lies infinitely far below full scale.
      if (a == 0) return "-Inf ";
      std::snprintf(text, sizeof text, "%5.1f ", 20.0 * std::log10(std::fabs(static_cast<double>(a)) / fullScale));
      std::string s = text;
      if (s == " -0.0 ") s = " 0.0 ";
      return s;
    }
    case 2:
      std::snprintf(text, sizeof text, "%d%% ", static_cast<int>(std::trunc(-static_cast<double>(a) * 100.0 / fullScale)));
      return text;
    default: return {};
  }
}

std::string SelectionText(const CWaveDisp& pane) {
  std::string text;
  if (pane.SelStart > pane.ViewStart) text = "Start=" + pane.FormatPosition(pane.SelStart);
  if (pane.SelEnd < pane.ViewEnd) text += "   Stop=" + pane.FormatPosition(pane.SelEnd);
  return text;
}

double TimeRulerStep(double pixelsPerUnit, int32_t minSpacing, int timeFormat) {
  if (!(pixelsPerUnit > 0) || minSpacing <= 0) return 0.0;
  const double least = minSpacing / pixelsPerUnit;
  if (timeFormat == 1 && least > 10.0) {
    // Clock times step by what a clock reads as round: quarter and half minutes, minutes, hours.
    static constexpr double kClockSteps[] = {15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};
    for (double step : kClockSteps)
      if (step >= least) return step;
  }
  double decade = std::pow(10.0, std::floor(std::log10(least)));
  if (timeFormat == 0) decade = std::max(decade, 1.0);
  for (;;) {
    for (double mantissa : {1.0, 2.0, 5.0})
      if (mantissa * decade >= least) return mantissa * decade;
    decade *= 10.0;
  }
}

std::vector<TimeRulerTick> TimeRulerTicks(const CWaveDisp& pane, int32_t labelWidth) {
  std::vector<TimeRulerTick> ticks;
  const int32_t plotLeft = pane.PlotLeft();
  const int32_t right = pane.PaneRect.right;
  const double first = pane.AxisValue(pane.ViewStart);
  const double last = pane.AxisValue(pane.ViewEnd);
  if (right <= plotLeft || !(last > first)) return ticks;
  const double pixelsPerUnit = (right - plotLeft) / (last - first);
  // Half a label's width of room on either side besides the label itself.
  const int32_t minSpacing = labelWidth + std::max(labelWidth / 2, 8);
  const double step = TimeRulerStep(pixelsPerUnit, minSpacing, pane.TimeFormat);
  if (!(step > 0)) return ticks;
  const int decimals = pane.TimeFormat == 0 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 4);
  for (double k = std::ceil(first / step); k * step <= last; k += 1.0) {
    const double value = k * step;
    const int32_t x = plotLeft + static_cast<int32_t>(std::lround((value - first) * pixelsPerUnit));
    // A label that would reach past the plot's ends is left out rather than cut.
    if (x - labelWidth / 2 < plotLeft || x + (labelWidth + 1) / 2 > right) continue;
    ticks.push_back({x, value, pane.FormatAxisValue(value, decimals)});
  }
  return ticks;
}

std::vector<EnvelopeColumn> EnvelopeColumns(const ChannelWaveInput& in) {
  std::vector<EnvelopeColumn> out;
  if (!in.values || in.count <= 0 || in.halfHeight <= 0) return out;
  const int32_t b = in.halfHeight;
  const int32_t per = std::max(1, 3276700 / b);
  const int32_t stride = std::max(1, in.channels);
  const int32_t o = in.offsetTerm;
  auto limit = [b](int32_t v) { return std::clamp(v, -b, b); };
  int32_t previous = in.left;
  for (int32_t i = 0; i < in.count; i += stride) {
    const int32_t x = static_cast<int32_t>(in.left + static_cast<int64_t>(in.right - in.left) * i / in.count);
    const int32_t v = static_cast<int32_t>(static_cast<int64_t>(in.values[i + in.channel]) * in.gain / per);
    EnvelopeColumn column{x, in.centre + limit(o + v), in.centre + limit(o - v), in.centre + limit(o + v / 3),
                          in.centre + limit(o - v / 3)};
    if (previous < x - 1) {
      EnvelopeColumn repeat = column;
      repeat.x = x - 1;
      out.push_back(repeat);
    }
    out.push_back(column);
    previous = x;
  }
  return out;
}

std::vector<PanePoint> WaveLinePoints(const ChannelWaveInput& in) {
  std::vector<PanePoint> out;
  if (!in.values || in.count <= 0 || in.halfHeight <= 0) return out;
  const int32_t b = in.halfHeight;
  const int32_t per = std::max(1, 3276700 / b);
  const int32_t stride = std::max(1, in.channels);
  out.push_back({in.left, in.centre});
  for (int32_t i = 0; i < in.count; i += stride) {
    const int32_t x = static_cast<int32_t>(in.left + static_cast<int64_t>(in.right - in.left) * i / in.count);
    const int32_t v = static_cast<int32_t>(static_cast<int64_t>(in.values[i + in.channel]) * in.gain / per);
    const int32_t u = std::clamp(v - in.offsetTerm, -b, b);
    out.push_back({x, in.centre - u});
  }
  return out;
}

std::array<PanePoint, 5> MarkerFlag(int32_t x, int32_t bottom, int32_t w, int32_t h) {
  const int32_t halfW = w / 2;
  return {{{x, bottom - h * 6 / 4},
           {x - halfW, bottom - h},
           {x - halfW, bottom - 1},
           {x + halfW, bottom - 1},
           {x + halfW, bottom - h}}};
}

std::vector<int32_t> FrequencyLabelRows(int32_t top, int32_t bottom, int32_t charWidth, int32_t charHeight) {
  std::vector<int32_t> rows;
  if (charHeight <= 0) return rows;
  const int32_t range = bottom - 2 * charHeight - top;
  const int32_t k = std::clamp(range / charHeight, 1, 6);
  const int32_t step = std::max(range / k, charWidth);
  if (step <= 0) return rows;
  for (int32_t r = step; r < (bottom - step) - top; r += step) rows.push_back(r);
  return rows;
}

double LabelRowFrequency(int axis, double fMin, double fMax, int32_t height, int32_t row) {
  auto mel = [](double f) { return 1127.0 * std::log(1.0 + f / 700.0); };
  double m = 0, z = 0;
  switch (axis) {
    case 1:
      if (fMin <= 0 || fMax <= 0 || fMax == fMin) return fMin;
      m = height / (std::log10(fMax) - std::log10(fMin));
      z = std::log10(fMin) * m;
      return std::pow(10.0, (row + z) / m);
    case 2:
      if (mel(fMax) == mel(fMin)) return fMin;
      m = height / (mel(fMax) - mel(fMin));
      z = mel(fMin) * m;
      return 700.0 * (std::exp((row + z) / m / 1127.0) - 1.0);
    default:
      if (fMax == fMin) return fMin;
      m = height / (fMax - fMin);
      z = fMin * m;
      return (row + z) / m;
  }
}

int32_t ZeroTickOffset(const CWaveDisp& pane, int32_t a) {
  if (pane.HistogramMode) return 0;
  const int32_t z = static_cast<int32_t>(static_cast<int64_t>(pane.Gain) * pane.Offset / 5000);
  return std::clamp(z, -a, a);
}

std::vector<RulerLabel> AmplitudeRulerLabels(const CWaveDisp& pane, int32_t a, int32_t b, int32_t textHeight,
                                             int32_t leading) {
  std::vector<RulerLabel> labels;
  const int32_t t = a / std::max(1, 2 * textHeight + leading + 4);
  if (t <= 0) return labels;
  const int32_t hl = (textHeight + leading) / 2;
  auto place = [&](int32_t row) {
    if (row == b + a) return b + a - 2 * hl;
    if (row == b - a) return b - a;
    return row - hl;
  };
  for (int32_t k = t; k >= 0; --k) {
    const int32_t d = a * k / t;
    labels.push_back({b + d, place(b + d), FormatAmplitudeLabel(pane, b - d)});
  }
  for (int32_t k = t; k >= 1; --k) {
    const int32_t d = a * k / t;
    labels.push_back({b - d, place(b - d), FormatAmplitudeLabel(pane, b + d)});
  }
  return labels;
}

std::string DbBoxMinText(double floorDb) {
  char text[32];
  std::snprintf(text, sizeof text, "min:%5.1fdB", floorDb);
  return text;
}

std::string DbBoxMaxText(double topDb) {
  char text[32];
  std::snprintf(text, sizeof text, "max:%5.1fdB", topDb);
  return text;
}
