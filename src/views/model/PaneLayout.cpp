/*
 * Converts between pixel positions and the values they stand for, and picks round values for the
 * time, frequency and amplitude rulers. Each ruler first finds how much one label's spacing is
 * worth in its own unit, rounds that up to a step, then turns the multiples back into pixels and
 * drops labels that would crowd or overrun. The waveform functions instead scale samples into a
 * band around a centre row. Results are returned by value and nothing is kept between calls, but
 * amplitude texts depend on the current FullScaleLevel as well as on the pane.
 */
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
  // At least 1, so that the divisions below stay defined.
  const double fullScale = std::max<int32_t>(1, FullScaleLevel.load());
  switch (pane.AmpLabelFormat) {
    case 0: {
      // Shifts the level down to the file's own sample depth; other depths keep it as it is. For
      // 16 bits, -384000 becomes -1500 and prints as 1.5k once negated.
      if (pane.BitsPerSample == 8)
        a >>= 16;
      else if (pane.BitsPerSample == 16)
        a >>= 8;
      // Widened before negating, because the lowest int32 has no positive counterpart in 32 bits.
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
      // A level just under full scale, such as -0.04 dB, rounds to a negative zero; the sign is
      // removed here.
      if (s == " -0.0 ") s = " 0.0 ";
      return s;
    }
    case 2:
      std::snprintf(text, sizeof text, "%d%% ", static_cast<int>(std::trunc(-static_cast<double>(a) * 100.0 / fullScale)));
      return text;
    default: return {};
  }
}

// An edge exactly on the view's own edge counts as outside, so a selection that matches the view
// gives an empty text.
std::string SelectionText(const CWaveDisp& pane) {
  std::string text;
  if (pane.SelStart > pane.ViewStart) text = "Start=" + pane.FormatPosition(pane.SelStart);
  if (pane.SelEnd < pane.ViewEnd) text += "   Stop=" + pane.FormatPosition(pane.SelEnd);
  return text;
}

// Returns 0 when no step can be found, which TimeRulerTicks takes as "no labels". The negated
// comparison also catches NaN. For example, 50 pixels per second and a spacing of 90 need at least
// 1.8 s, which becomes a 2 s step.
double TimeRulerStep(double pixelsPerUnit, int32_t minSpacing, int timeFormat) {
  if (!(pixelsPerUnit > 0) || minSpacing <= 0) return 0.0;
  const double least = minSpacing / pixelsPerUnit;
  if (timeFormat == 1 && least > 10.0) {
    // Clock times step by what a clock reads as round: quarter and half minutes, minutes, hours.
    static constexpr double kClockSteps[] = {15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};
    for (double step : kClockSteps)
      if (step >= least) return step;
  }
  // Also reached by clock times too long for the table: a least step of 40000 s gives 50000.
  double decade = std::pow(10.0, std::floor(std::log10(least)));
  // Frames cannot be split, so a least step of 0.3 starts from 1 instead of 0.1.
  if (timeFormat == 0) decade = std::max(decade, 1.0);
  // Ends by the second pass at the latest: `least` is below ten decades, so if 5 is too small, the
  // next decade's 1 fits. A least step of 7 gives 10.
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
  // Just enough decimals to tell neighbouring labels apart: a step of 0.5 needs one, 0.05 needs
  // two. The 1e-9 stops rounding error in log10 from adding a digit to an exact power such as 0.1.
  const int decimals = pane.TimeFormat == 0 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 4);
  // Each value is computed as k * step instead of by repeated addition, so rounding errors do not
  // build up along the ruler.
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
  // Divisor that makes a value of 32767 at gain 100 fill the half-height: for b = 100 it is 32767,
  // and 32767 * 100 / 32767 gives 100. The max keeps it from reaching zero in a very tall band.
  const int32_t per = std::max(1, 3276700 / b);
  const int32_t stride = std::max(1, in.channels);
  const int32_t o = in.offsetTerm;
  auto limit = [b](int32_t v) { return std::clamp(v, -b, b); };
  int32_t previous = in.left;
  // `count` covers the interleaved values of all channels, so i steps over whole groups and
  // channels drawn separately get the same x. The array must hold i + channel for the last group
  // too.
  for (int32_t i = 0; i < in.count; i += stride) {
    const int32_t x = static_cast<int32_t>(in.left + static_cast<int64_t>(in.right - in.left) * i / in.count);
    const int32_t v = static_cast<int32_t>(static_cast<int64_t>(in.values[i + in.channel]) * in.gain / per);
    // Both pairs of ends lie symmetrically about centre + o, the inner pair at a third of the
    // excursion. Each end is limited separately, so a large offset flattens one side against the
    // band edge while the other still moves.
    EnvelopeColumn column{x, in.centre + limit(o + v), in.centre + limit(o - v), in.centre + limit(o + v / 3),
                          in.centre + limit(o - v / 3)};
    // The repeat carries the new column's values, not the previous ones. After a column at 10, one
    // at 14 yields columns 13 and 14.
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
    // The offset is subtracted here and u is subtracted from the centre below, so a positive
    // offset moves the line down, as it does the envelope. With v = 40, offset 10 and centre 100
    // the point lies at y = 70.
    const int32_t u = std::clamp(v - in.offsetTerm, -b, b);
    out.push_back({x, in.centre - u});
  }
  return out;
}

// Corners run in outline order from the tip down the left side and up the right, so joining them
// gives a closed shape without crossings. For h = 12 the tip is 18 above the bottom and the
// shoulders 12. An odd w loses a pixel to the halving.
std::array<PanePoint, 5> MarkerFlag(int32_t x, int32_t bottom, int32_t w, int32_t h) {
  const int32_t halfW = w / 2;
  return {{{x, bottom - h * 6 / 4},
           {x - halfW, bottom - h},
           {x - halfW, bottom - 1},
           {x + halfW, bottom - 1},
           {x + halfW, bottom - h}}};
}

// In each case m is pixels per axis unit and z is fMin's position in pixels, so row 0 gives fMin
// and row `height` gives fMax. On a log axis from 100 to 10000 Hz and 200 high, m is 100 and z is
// 200, so row 100 is 1000 Hz. A range that cannot be scaled gives fMin.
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

// The result is neither rounded nor limited: a frequency outside the range lands below 0 or above
// `height`. Ranges without a usable scale give 0, as does a non-positive f on the log axis.
double FrequencyRow(int axis, double fMin, double fMax, int32_t height, double f) {
  auto mel = [](double v) { return 1127.0 * std::log(1.0 + v / 700.0); };
  switch (axis) {
    case 1:
      if (fMin <= 0 || fMax <= fMin || f <= 0) return 0.0;
      return height * (std::log10(f) - std::log10(fMin)) / (std::log10(fMax) - std::log10(fMin));
    case 2:
      if (mel(fMax) == mel(fMin)) return 0.0;
      return height * (mel(f) - mel(fMin)) / (mel(fMax) - mel(fMin));
    default:
      if (fMax == fMin) return 0.0;
      return height * (f - fMin) / (fMax - fMin);
  }
}

std::vector<FrequencyLabel> RoundFrequencyLabels(int axis, double fMin, double fMax, int32_t height,
                                                 int32_t charHeight) {
  std::vector<FrequencyLabel> labels;
  if (charHeight <= 0 || height <= 0 || !(fMax > fMin)) return labels;
  const int32_t gap = 2 * charHeight;
  std::vector<double> candidates;
  if (axis == 1 || axis == 2) {
    // Candidates must be in ascending order, since the filter below compares each with the last
    // one accepted.
    for (double decade = 1.0; decade <= fMax; decade *= 10.0)
      for (double m : {1.0, 2.0, 5.0}) candidates.push_back(m * decade);
  } else {
    double step = 0.0;
    // The frequency span covered by one gap, rounded down to a power of ten. For 0 to 24000 Hz,
    // height 300 and gap 24 that is 1920 Hz, so the decade is 1000; 1000 Hz takes 12.5 pixels and
    // 2000 Hz takes 25, making the step 2000.
    double decade = std::pow(10.0, std::floor(std::log10((fMax - fMin) * gap / height)));
    while (step == 0.0) {
      for (double m : {1.0, 2.0, 5.0})
        if (step == 0.0 && m * decade * height / (fMax - fMin) >= gap) step = m * decade;
      decade *= 10.0;
    }
    for (double k = std::ceil(fMin / step); k * step <= fMax; k += 1.0) candidates.push_back(k * step);
  }
  int32_t last = 0;  // the bottom label (fMin)
  for (double f : candidates) {
    if (f <= fMin || f >= fMax) continue;
    const int32_t row = static_cast<int32_t>(std::lround(FrequencyRow(axis, fMin, fMax, height, f)));
    // Goes upwards and keeps the first candidate that clears the one below, also leaving room for
    // fMax's label at the top.
    if (row - last < gap || height - row < gap) continue;
    labels.push_back({row, f});
    last = row;
  }
  return labels;
}

// The product is taken in 64 bits before dividing: gain 200 and offset 1000 give 40. `a` must not
// be negative, or the clamp's bounds would be reversed.
int32_t ZeroTickOffset(const CWaveDisp& pane, int32_t a) {
  if (pane.HistogramMode) return 0;
  const int32_t z = static_cast<int32_t>(static_cast<int64_t>(pane.Gain) * pane.Offset / 5000);
  return std::clamp(z, -a, a);
}

namespace {

// The smallest 1, 2 or 5 x 10^n that is at least `least`.
double RoundStep(double least) {
  if (!(least > 0)) return 1.0;
  double decade = std::pow(10.0, std::floor(std::log10(least)));
  for (;;) {
    // The small tolerance accepts a step that falls short of `least` by rounding error alone;
    // otherwise a need of barely over 2 would jump to 5.
    for (double mantissa : {1.0, 2.0, 5.0})
      if (mantissa * decade >= least * (1 - 1e-9)) return mantissa * decade;
    decade *= 10.0;
  }
}

// A round level as the ruler shows it: "20k ", "2.5k ", "-6 ", "50% ".
std::string FormatRoundLevel(double v, int format) {
  char text[64];
  // Turns tiny remainders of k * step into a plain zero, so that no "-0" or exponent is printed.
  if (std::fabs(v) < 1e-9) v = 0.0;
  switch (format) {
    case 0:
      if (std::fabs(v) >= 1e6)
        std::snprintf(text, sizeof text, "%gM ", v / 1e6);
      else if (std::fabs(v) >= 1000)
        std::snprintf(text, sizeof text, "%gk ", v / 1000);
      else
        std::snprintf(text, sizeof text, "%g ", v);
      return text;
    case 1: std::snprintf(text, sizeof text, "%g ", v); return text;
    case 2: std::snprintf(text, sizeof text, "%g%% ", v); return text;
    default: return {};
  }
}

}  // namespace

std::vector<RulerLabel> AmplitudeRulerLabels(const CWaveDisp& pane, int32_t a, int32_t b, int32_t textHeight,
                                             int32_t leading) {
  std::vector<RulerLabel> labels;
  // Labels stand at least two text heights apart, as many as the band has room for.
  const int32_t minGap = 2 * textHeight + leading + 4;
  // A band whose half-height is less than one gap gets no labels. This also keeps the bounds of
  // `place` in order, as the text then fits inside the band.
  if (a <= 0 || a / std::max(1, minGap) <= 0 || pane.AmpLabelFormat < 0 || pane.AmpLabelFormat > 2) return labels;
  const int32_t hl = (textHeight + leading) / 2;
  const int32_t top = b - a, bottom = b + a;
  auto place = [&](int32_t row) { return std::clamp(row - hl, top, bottom - 2 * hl); };
  // The level (a fraction of full scale) the label of row r stands for; the drawing mirrors it about
  // the band centre. It is linear in the row, so two rows give it.
  const double fullScale = std::max<int32_t>(1, FullScaleLevel.load());
  auto level = [&](int32_t row) { return -static_cast<double>(pane.YToAmplitude(2 * b - row, true)) / fullScale; };
  const double atTop = level(top), atBottom = level(bottom);
  // A flat scale has no inverse, and rowOf would divide by zero.
  if (atTop == atBottom) return labels;
  auto rowOf = [&](double v) {
    return top + static_cast<int32_t>(std::lround((v - atTop) / (atBottom - atTop) * (bottom - top)));
  };
  // Earlier labels win: a new one closer than minGap to any already taken is dropped. The order of
  // the calls is therefore the order of priority, and zero goes first on the dB scale.
  auto take = [&](double v, const std::string& text) {
    const int32_t row = rowOf(v);
    if (row < top || row > bottom) return;
    for (const RulerLabel& l : labels)
      if (std::abs(l.row - row) < minGap) return;
    labels.push_back({row, place(row), text});
  };
  const double perPixel = std::fabs(atTop - atBottom) / (bottom - top);
  if (pane.AmpLabelFormat == 1) {
    // Decibels: -Inf where the level is zero, then round dB values from full scale inwards, each as
    // far from the last as the text needs.
    take(0.0, "-Inf ");
    const double loudest = std::max(std::fabs(atTop), std::fabs(atBottom));
    const double topDb = std::floor(20.0 * std::log10(loudest));
    double step = 1.0;
    // Picks the first step whose distance just below full level, where dB values lie widest apart,
    // fits the text. With levels 1 to -1 over 200 pixels and minGap 28, 2 dB spans about 21 pixels
    // and 3 dB about 29, so the step is 3.
    for (double s : {1.0, 2.0, 3.0, 6.0, 10.0, 20.0, 40.0}) {
      step = s;
      const double gap = (std::pow(10.0, topDb / 20) - std::pow(10.0, (topDb - s) / 20)) / perPixel;
      if (gap >= minGap) break;
    }
    for (double db = std::floor(topDb / step) * step; db >= -200.0; db -= step) {
      const double f = std::pow(10.0, db / 20);
      // f / perPixel is the distance from the zero row and shrinks with every step, so once it is
      // too small for -Inf's label no later value can fit. In the example above -6 is refused by
      // `take`, -9 is placed and -12 ends the loop.
      if (f / perPixel < minGap) break;
      take(f, FormatRoundLevel(db, 1));
      take(-f, FormatRoundLevel(db, 1));
    }
  } else {
    // Samples at the file's depth, or percent of full scale: multiples of a 1-2-5 step.
    int shift = 0;
    if (pane.AmpLabelFormat == 0) shift = pane.BitsPerSample == 8 ? 16 : pane.BitsPerSample == 16 ? 8 : 0;
    // Converts a fraction of full scale to the unit shown, with the same shifts as
    // FormatAmplitudeLabel.
    const double unit = pane.AmpLabelFormat == 0 ? fullScale / std::ldexp(1.0, shift) : 100.0;
    // In percent, 0.01 per pixel and minGap 28 need a step of at least 28, which becomes 50.
    double step = RoundStep(perPixel * unit * minGap);
    if (pane.AmpLabelFormat == 0) step = std::max(step, 1.0);
    const double lo = std::min(atTop, atBottom) * unit, hi = std::max(atTop, atBottom) * unit;
    // The tolerances keep a label lying exactly on either end of the band when rounding puts it
    // slightly outside.
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi * (1 + 1e-9); k += 1.0)
      take(k * step / unit, FormatRoundLevel(k * step, pane.AmpLabelFormat));
  }
  // The dB branch adds zero first and then pairs from the outside inwards, so the rows are not yet
  // in order.
  std::sort(labels.begin(), labels.end(), [](const RulerLabel& x, const RulerLabel& y) { return x.row < y.row; });
  return labels;
}

// Padding to five characters keeps the width steady for usual levels: -96 gives "min:-96.0dB".
std::string DbBoxMinText(double floorDb) {
  char text[32];
  std::snprintf(text, sizeof text, "min:%5.1fdB", floorDb);
  return text;
}

// Padded likewise, so 0 gives "max:  0.0dB" with two blanks.
std::string DbBoxMaxText(double topDb) {
  char text[32];
  std::snprintf(text, sizeof text, "max:%5.1fdB", topDb);
  return text;
}
