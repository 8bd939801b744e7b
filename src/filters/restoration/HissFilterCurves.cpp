/*
 * Turns a breakpoint curve, or a sampled noise print, into the per-bin levels that a continuous
 * noise filter works with. Points come from a preset, from automatic placement over a noise print
 * or from a shift of the existing ones; they are interpolated to squared thresholds, one per bin.
 * HissCurveState carries points, thresholds, print and bin count between the steps, and
 * HissUpdateFilterCurves is where data passes to or from the filter, in a direction set by the
 * state. After HissAllocateSpectrumArrays changes the bin count, the thresholds are zero until
 * HissBuildThresholdCurves runs again in mode 0.
 */
#include "filters/restoration/HissFilterCurves.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "filters/framework/SaveParms.h"
#include "filters/restoration/ContinuousNoiseFilter.h"
#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"

namespace {

double Level(const CurvePoint& p, bool rightChannel) { return rightChannel ? p.right : p.left; }

// The dialog never keeps more points than the filter accepts.
constexpr int kMaxHissPoints = 999;

// The level floor of the automatic points: 10^-6 of the top of the scale (-120 dB).
constexpr double kAutoLevelFloor = 2.097152;

// Presets store the levels divided by this.
constexpr double kPresetAmplitudeScale = 256.0;

// "%g" in the C locale, whatever the user's locale.
std::string FormatG(double v) {
  char buffer[64];
  // to_chars writes no terminating zero, so the string is built from the returned end pointer. Six
  // significant digits with sign and exponent fit easily in the 64 bytes.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<CurvePoint> CurveRecords(const CurvePoint* points, int count) {
  std::vector<CurvePoint> records(static_cast<size_t>(count) + 2);
  for (int i = 0; i < count; ++i) {
    records[i] = points[i];
    records[i].left = FiniteOrZero(records[i].left);
    records[i].right = FiniteOrZero(records[i].right);
  }
  // Needs count >= 1, since the last point is read here. The copies are taken after the loop so
  // that they carry the cleaned levels.
  records[count] = records[count + 1] = records[count - 1];
  return records;
}

int SaveCurvePreset(CSaveParms& store, std::string_view name, const int32_t* params,
                    const std::vector<CurvePoint>& points, int count) {
  if (name.empty()) return 0;
  int values[kPresetParamCount];
  std::copy_n(params, kPresetParamCount, values);
  // The count the lists below are read back with.
  values[5] = count;
  // The parameters go first: when this write fails, none of the lists is written. The count in
  // them tells LoadCurvePresetPoints how many values to demand from each list.
  if (!store.WritePresetValues(name, values, kPresetParamCount)) return 0;
  std::string bins, amp, amp2;
  for (int i = 0; i < count && i < static_cast<int>(points.size()); ++i) {
    bins += std::to_string(points[i].bin) + ",";
    amp += FormatG(points[i].left / kPresetAmplitudeScale) + ",";
    amp2 += FormatG(points[i].right / kPresetAmplitudeScale) + ",";
  }
  store.WritePresetString(name, "Bin", bins);
  store.WritePresetString(name, "Amp", amp);
  store.WritePresetString(name, "Amp2", amp2);
  return 1;
}

bool LoadCurvePresetPoints(const CSaveParms& store, std::string_view name, int storedCount,
                           std::vector<CurvePoint>& points) {
  int pointCount = storedCount;
  if (pointCount < 2 || pointCount > kCurvePresetMaxPoints) pointCount = kCurveDefaultPointCount;
  std::vector<int32_t> bins(static_cast<size_t>(pointCount));
  std::vector<double> left(static_cast<size_t>(pointCount)), right(static_cast<size_t>(pointCount));
  const int nBins = ParseIntList(store.ReadPresetString(name, "Bin"), bins.data(), pointCount);
  const int nLeft = ParseDoubleList(store.ReadPresetString(name, "Amp"), left.data(), pointCount);
  const int nRight = ParseDoubleList(store.ReadPresetString(name, "Amp2"), right.data(), pointCount);
  // The caller's points are replaced only after this check, so a damaged preset leaves them as
  // they were.
  if (nBins != pointCount || nLeft != pointCount || nRight != pointCount) {
    platform::AfxMessageBox(IDS_RESTORATION2_BAD_PRESET);
    return false;
  }
  points.assign(static_cast<size_t>(pointCount), CurvePoint{});
  for (int i = 0; i < pointCount; ++i) {
    points[i].bin = bins[i];
    // The check follows the multiplication so that a huge finite value which overflows to infinity
    // is also made 0.
    points[i].left = FiniteOrZero(left[i] * kPresetAmplitudeScale);
    points[i].right = FiniteOrZero(right[i] * kPresetAmplitudeScale);
  }
  return true;
}

void BuildThresholdCurve(const CurvePoint* points, int count, int bins, bool rightChannel, bool square, double* out) {
  if (bins <= 0 || !out) return;
  auto store = [&](int i, double v) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the minimum level.
    if (!(v > 0.0)) v = kThresholdMinimumLevel;
    out[i] = square ? v * v : v;
  };
  if (!points || count <= 0) {
    for (int i = 0; i < bins; ++i) store(i, 0.0);
    return;
  }
  if (count == 1) {
    for (int i = 0; i < bins; ++i) store(i, Level(points[0], rightChannel));
    return;
  }
  int s = 0;  // the segment in use runs from point s to point s + 1
  for (int i = 0; i < bins; ++i) {
    // s + 2 < count keeps point s + 1 valid, so the last segment simply runs on. With points at
    // bins 10, 20 and 40, bin 20 still uses the first segment and bin 21 moves to the second.
    if (s + 2 < count && static_cast<double>(i) > static_cast<double>(points[s + 1].bin)) ++s;
    const CurvePoint& a = points[s];
    const CurvePoint& b = points[s + 1];
    // Bins come from presets: keep the arithmetic in double so no difference overflows.
    double width = static_cast<double>(b.bin) - static_cast<double>(a.bin);
    // Two points on one bin would otherwise divide by zero and spread infinities or NaN along the
    // segment.
    if (width == 0.0) width = 1.0;
    const double la = Level(a, rightChannel);
    const double slope = (Level(b, rightChannel) - la) / width;
    // Extending a segment can go below zero: with level 100 at bin 10 and 300 at bin 20 the slope
    // is 20, so bin 15 gets 200, but bin 0 gets -100, which store raises to 0.01 (0.0001 when
    // squared).
    store(i, la + (static_cast<double>(i) - static_cast<double>(a.bin)) * slope);
  }
}

void HissBuildThresholdCurves(const std::vector<CurvePoint>& points, int count, int bins, std::vector<double>& left,
                              std::vector<double>& right) {
  // Limits the count to the points that exist, because BuildThresholdCurve gets a bare pointer and
  // cannot check it.
  count = std::clamp(count, 0, static_cast<int>(points.size()));
  bins = std::max(bins, 0);
  left.assign(static_cast<size_t>(bins), 0.0);
  right.assign(static_cast<size_t>(bins), 0.0);
  BuildThresholdCurve(points.data(), count, bins, false, true, left.data());
  BuildThresholdCurve(points.data(), count, bins, true, true, right.data());
}

std::vector<CurvePoint> HissAutoSetCurvePoints(const HissAutoPointsInput& in) {
  const int count = std::clamp(in.count, 2, kMaxHissPoints);
  const int bins = std::max(in.bins, 1);
  const double fHi = in.highestFrequency > 0.0 ? in.highestFrequency : 22050.0;
  const int nyquist = std::max(in.nyquist, 1);
  std::vector<CurvePoint> p(static_cast<size_t>(count) + 2);

  // Dividing by count + 2 keeps the steps small enough for a start at 10 Hz. For 11 points and a
  // Nyquist frequency of 22050 the step is about 0.334, giving 10, 21, 46, 100 Hz and so on.
  const double step = std::log10(static_cast<double>(nyquist)) / (count + 2);
  for (int i = 0; i < count; ++i) {
    const double f = std::trunc(std::pow(10.0, 1.0 + i * step));
    p[i].bin = static_cast<int32_t>(std::trunc(f * bins / fHi));
    p[i].left = p[i].right = 1.0;
  }
  // Keep the lowest points on distinct bins 1, 2, 3, ...
  int k = 1;
  // With 2048 bins up to 22050 Hz the first three points compute to bins 0, 1 and 4. The first is
  // moved to 1 and the second to 2; the third is already above k = 3 and stays.
  for (int i = 0; i < count; ++i) {
    if (p[i].bin == 0 || p[i].bin <= k) {
      p[i].bin = k;
      ++k;
    }
  }
  p[count - 1].bin = static_cast<int32_t>(std::trunc(nyquist * static_cast<double>(bins) / fHi));

  if (in.noiseSampled && in.noiseLeft) {
    const double a = std::pow(10.0, 0.3);
    auto mean = [](double sum, int n) { return n > 0 ? sum / n : 0.0; };
    // Left: each point takes the mean of the values since the previous point (its own bin excluded).
    int j = 0;
    double sum = 0.0;
    int n = 0;
    for (int b = 0; b < bins && j < count; ++b) {
      // The current bin is added after this test, so it counts towards the next point. With points
      // at bins 1, 2 and 4, the third gets the mean of bins 2 and 3; values 10 and 20 there give
      // about 1.995 x 15 + 1 = 30.9.
      if (b >= p[j].bin) {
        p[j].left = a * mean(sum, n) + 1.0;
        ++j;
        sum = 0.0;
        n = 0;
      }
      sum += in.noiseLeft[b];
      ++n;
    }
    // The last point often lies on bin N, which the loop never reaches; its mean is finished here.
    if (j < count) p[j].left = a * mean(sum, n) + 1.0;

    const double* right = in.noiseRight ? in.noiseRight : in.noiseLeft;
    // The right channel counts differently: the first point takes bin 0 plus 1 without the factor,
    // summing starts at the first point's bin, and each later point's own bin belongs to its mean.
    if (in.stereo) {
      p[0].right = right[0] + 1.0;
      int h = 1;
      sum = 0.0;
      n = 0;
      for (int b = std::max(p[0].bin, 0); b < bins && h < count; ++b) {
        if (b > p[h].bin) {
          p[h].right = a * mean(sum, n) + 1.0;
          ++h;
          sum = 0.0;
          n = 0;
        }
        sum += right[b];
        ++n;
      }
      if (h < count) p[h].right = a * mean(sum, n) + 1.0;
    } else {
      for (int i = 0; i < count; ++i) p[i].right = p[i].left;
    }

    // Done after the means, which use the bins as first placed. Strictly rising bins give every
    // segment a real width in BuildThresholdCurve.
    if (p[1].bin <= 1) p[1].bin = 2;
    for (int i = 2; i < count; ++i)
      if (p[i].bin <= p[i - 1].bin) p[i].bin = p[i - 1].bin + 1;
    for (int i = 0; i < count; ++i) {
      p[i].left = std::max(p[i].left, kAutoLevelFloor);
      p[i].right = std::max(p[i].right, kAutoLevelFloor);
    }
    if (in.upperCutoff) {
      for (int i = 0; i < count; ++i) {
        if (p[i].bin * fHi / bins > in.cutoffFrequency) p[i].left = p[i].right = kCurveUnitLevel;
      }
    }
  }
  // The end record after the last point.
  p[count].bin = bins - 1;
  p[count].left = p[count].right = p[count - 1].left;
  p[count + 1] = p[count];
  return p;
}

void HissBuildThresholdCurves(HissCurveState& state, CContNoiseFilter* filter) {
  if (state.mode == 0 && !state.updateSpectrumDisplay) {
    const int n = std::max(state.bins, 0);
    std::vector<double> left, right;
    HissBuildThresholdCurves(state.points, state.pointCount, n, left, right);
    // Only the first n of the 2n values are filled; the upper half stays zero.
    state.thresholdLeft.assign(2 * static_cast<size_t>(n), 0.0);
    state.thresholdRight.assign(2 * static_cast<size_t>(n), 0.0);
    std::copy(left.begin(), left.end(), state.thresholdLeft.begin());
    std::copy(right.begin(), right.end(), state.thresholdRight.begin());
  }
  HissUpdateFilterCurves(state, filter);
}

void HissUpdateFilterCurves(HissCurveState& state, CContNoiseFilter* filter) {
  if (!filter) return;
  const int n = std::max(state.bins, 0);
  // The filter receives bare pointers with n, so arrays that are empty or shorter than n are not
  // handed over.
  auto fits = [n](const std::vector<double>& v) { return static_cast<int>(v.size()) >= n && n > 0; };
  if (state.updateSpectrumDisplay) {
    int bins = 0;
    filter->GetNoiseSpectrum(&bins, state.displayLeft, state.displayRight);
    // The filter's bin count replaces the state's, so that it matches the display arrays just
    // read.
    state.bins = bins;
    return;
  }
  if (state.mode != 0) {
    if (fits(state.displayLeft) && fits(state.displayRight))
      filter->SetNoiseSpectrum(state.displayLeft.data(), state.displayRight.data(), n, false);
    return;
  }
  // points must hold at least pointCount records, as the pointer carries no size.
  filter->SetCurvePoints(state.pointCount, state.points.data());
  if (fits(state.thresholdLeft) && fits(state.thresholdRight))
    filter->SetNoiseSpectrum(state.thresholdLeft.data(), state.thresholdRight.data(), n, state.artifactSuppression);
}

void ResampleBinValues(std::vector<double>& values, int previous, int bins, size_t room) {
  // A separate array is filled because source and target positions overlap.
  std::vector<double> fresh(std::max(room, static_cast<size_t>(std::max(bins, 0))), 0.0);
  if (previous > 0 && bins > 0 && !values.empty()) {
    const int old = std::min(previous, static_cast<int>(values.size()));
    if (bins < previous) {
      // From 4096 to 2048 bins, bins 0 and 1 both go to bin 0, which keeps the value of bin 1. The
      // product is formed in 64 bits because 65535 x 65536 does not fit in 32.
      for (int i = 0; i < old; ++i) fresh[static_cast<size_t>(static_cast<int64_t>(i) * bins / previous)] = values[i];
    } else {
      // From 2048 to 3072 bins repeat is 1, so the values are copied once and bins 2048 and up
      // stay zero.
      const int repeat = bins / previous;
      for (int i = 0; i < old; ++i)
        for (int k = 0; k < repeat; ++k) fresh[static_cast<size_t>(repeat) * i + k] = values[i];
    }
  }
  values = std::move(fresh);
}

bool HissAllocateSpectrumArrays(HissCurveState& state, int bins) {
  if (bins < 1 || bins > 65536) return false;
  const size_t room = 2 * static_cast<size_t>(bins);
  state.thresholdLeft.assign(room, 0.0);
  state.thresholdRight.assign(room, 0.0);
  ResampleBinValues(state.displayLeft, state.bins, bins, room);
  ResampleBinValues(state.displayRight, state.bins, bins, room);
  // Set last, because both resampling calls above need the previous count.
  state.bins = bins;
  return true;
}

void HissThresholdToDisplay(HissCurveState& state) {
  // Undoes the 10^0.3 raise of HissAutoSetCurvePoints, though not its added 1: a mean of 100
  // becomes a level of about 200.5 and is shown as about 100.5.
  const double factor = std::pow(10.0, -0.3);
  const size_t n = static_cast<size_t>(std::max(state.bins, 0));
  auto show = [&](const std::vector<double>& threshold, std::vector<double>& display) {
    if (display.size() < n) display.resize(n, 0.0);
    for (size_t i = 0; i < n && i < threshold.size(); ++i) display[i] = std::sqrt(std::max(threshold[i], 0.0)) * factor;
  };
  show(state.thresholdLeft, state.displayLeft);
  show(state.thresholdRight, state.displayRight);
}

bool HissShiftThreshold(HissCurveState& state, bool up, bool scale, CContNoiseFilter* filter) {
  if (state.mode == 2 || state.mode == 3) return false;
  constexpr double kPrintUp = 1.1, kPrintDown = 0.9, kPointFactor = 1.13, kPointFloor = 0.1;
  if (state.mode == 1) {
    if (scale) {
      const double f = up ? kPrintUp : kPrintDown;
      for (double& v : state.displayLeft) v *= f;
      for (double& v : state.displayRight) v *= f;
    }
    // The scaled print reaches the filter here, before the points move. In mode 0 nothing is
    // handed over, so the thresholds stay as they were until HissBuildThresholdCurves runs.
    HissUpdateFilterCurves(state, filter);
  }
  if (!scale) return false;
  const int count = std::min(state.pointCount, static_cast<int>(state.points.size()));
  for (int i = 0; i < count; ++i) {
    // Up and down cancel out unless a limit is hit: 2000000 x 1.13 is cut to 2097152, and a step
    // down then gives about 1855887.
    for (double* level : {&state.points[i].left, &state.points[i].right})
      *level = up ? std::min(*level * kPointFactor, kCurveUnitLevel) : std::max(*level / kPointFactor, kPointFloor);
  }
  HissSetEndRecord(state);
  return true;
}

double HissLowestFrequency(int sampleRate, int bins) {
  if (sampleRate <= 0 || bins <= 0) return 10.0;
  const double half = sampleRate / 2.0;
  // For 44100 Hz and 2048 bins, 21 x 2048 = 43008, and 43008 / 22050 truncates to 1, giving about
  // 10.8 Hz. For 48000 Hz and 2000 bins k is 2, giving 24 Hz.
  const double k = std::trunc(static_cast<double>((sampleRate / bins) * bins) / half);
  return std::max(k, 1.0) * half / bins;
}

void HissSetEndRecord(HissCurveState& state) {
  const int count = std::max(state.pointCount, 1);
  // Growing comes before the reference below is taken, since a resize may move the records. With a
  // pointCount of 0 the first record stands in as the last point.
  if (static_cast<int>(state.points.size()) < count + 2) state.points.resize(static_cast<size_t>(count) + 2);
  CurvePoint& end = state.points[count];
  end.bin = std::max(state.bins - 1, 0);
  end.left = end.right = state.points[count - 1].left;
  state.points[count + 1] = end;
}
