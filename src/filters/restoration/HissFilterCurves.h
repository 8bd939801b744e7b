#pragma once
// The breakpoint curves that the continuous noise and spectral filters exchange with their dialogs,
// and the headless computations of the continuous-noise dialog (CHissFilter) that turn a noise
// print into breakpoints and breakpoints into per-bin thresholds. The dialog and the filter call
// the same routines, so a curve drawn in the dialog and a curve loaded from a preset give the same
// thresholds.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "filters/framework/FilterDialogLink.h"

class CSaveParms;

// One breakpoint: a spectrum bin and a level per channel. Continuous noise: linear magnitude in
// sample units (2^21 is 0 dB on the dialog's graph). Spectral filter: gain x 2^21. Presets store
// the levels divided by 256.
struct CurvePoint {
  int32_t bin = 1;
  double left = 1.0;
  double right = 1.0;
};

// 2^21: the top of the dialog's level scale (0 dB) and the unit gain of the spectral filter.
inline constexpr double kCurveUnitLevel = 2097152.0;
// Levels of 0 or less become this before squaring.
inline constexpr double kThresholdMinimumLevel = 0.01;
// The point count of a new curve, and the most points a curve preset holds.
inline constexpr int kCurveDefaultPointCount = 11;
inline constexpr int kCurvePresetMaxPoints = 256;

// Levels and spectrum values handed in from outside: NaN and infinities become 0.
inline double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// The records a filter keeps for `count` points (count >= 1): the points with non-finite levels
// made 0, then two copies of the last point (the end record and a spare).
std::vector<CurvePoint> CurveRecords(const CurvePoint* points, int count);

// A curve preset: "Set" holds the eleven parameters with p5 replaced by the point count; "Bin",
// "Amp" and "Amp2" list the first `count` points' bins and levels (divided by 256, "%g" in the C
// locale). 1 = written, 0 = empty name or the write failed.
int SaveCurvePreset(CSaveParms& store, std::string_view name, const int32_t* params,
                    const std::vector<CurvePoint>& points, int count);
// The points of a curve preset whose "Set" holds `storedCount` in p5 (a count outside
// 2 .. kCurvePresetMaxPoints reads kCurveDefaultPointCount points), levels back in the filter's
// units with non-finite ones made 0. False, after telling the user the preset is damaged, when a
// list holds fewer values.
bool LoadCurvePresetPoints(const CSaveParms& store, std::string_view name, int storedCount,
                           std::vector<CurvePoint>& points);

// One channel's threshold over `bins` bins (out holds `bins` values). The curve runs on straight
// lines through the points in order; the segment in use moves one point on as soon as the bin is
// above the segment's end (one step per bin); before the first and after the last point the first
// and last segments are extended; two points on the same bin count as one bin apart. A level of 0
// or less becomes 0.01. With `square` the stored value is the level squared (a power threshold).
// One point gives a flat curve; no point gives 0.01 everywhere.
void BuildThresholdCurve(const CurvePoint* points, int count, int bins, bool rightChannel, bool square, double* out);

// CHissFilter::BuildThresholdCurves' computation for both channels: squared curves over `bins`.
void HissBuildThresholdCurves(const std::vector<CurvePoint>& points, int count, int bins, std::vector<double>& left,
                              std::vector<double>& right);

class CContNoiseFilter;

// The curve side of the continuous-noise dialog that is not drawing: what CHissFilter keeps and
// hands to its filter.
struct HissCurveState {
  int mode = 0;                        // CNF mode 0..3
  bool updateSpectrumDisplay = false;  // the running estimate is shown instead of the curve
  bool artifactSuppression = false;
  int bins = 2048;  // the dialog's bin count N (its "previous bin count")
  int pointCount = 11;
  std::vector<CurvePoint> points;     // pointCount + 2 records
  std::vector<double> thresholdLeft;  // power units (level squared), room for 2N values
  std::vector<double> thresholdRight;
  std::vector<double> displayLeft;  // the noise print in level units, room for 2N values
  std::vector<double> displayRight;
};

// CHissFilter::BuildThresholdCurves: in mode 0 with Update Spectrum Display off, the squared
// threshold curves over N bins from the points; then, in every case, UpdateFilterCurves.
void HissBuildThresholdCurves(HissCurveState& state, CContNoiseFilter* filter);
// CHissFilter::UpdateFilterCurves: with Update Spectrum Display on, reads the filter's thresholds
// back into the display arrays; in modes 1..3 hands over the noise print as it is; in mode 0 hands
// over the points and the thresholds (as amplitudes when Artifact Suppression is on).
void HissUpdateFilterCurves(HissCurveState& state, CContNoiseFilter* filter);

// The dialog's side of a run without its window (headless callers that sample noise as the dialog
// does, the quality bench, tests): keeps the curve state and hands the filter its thresholds at
// Start, as CHissFilter::BuildThresholdCurves does.
class HissCurveLink : public CFilterDialogLink {
 public:
  HissCurveLink(HissCurveState state, CContNoiseFilter* filter) : m_state(std::move(state)), m_filter(filter) {}
  void BuildThresholdCurves() override { HissBuildThresholdCurves(m_state, m_filter); }

 private:
  HissCurveState m_state;
  CContNoiseFilter* m_filter;
};

// What CHissFilter::AutoSetCurvePoints needs of the dialog.
struct HissAutoPointsInput {
  int count = 11;                     // point count
  int bins = 2048;                    // the dialog's bin count N
  int nyquist = 22050;                // half the rate of the file the points are made for (integer)
  double highestFrequency = 22050.0;  // f_hi = rate / 2 of the graph
  bool stereo = true;
  bool noiseSampled = false;          // a noise print exists: the levels follow it
  const double* noiseLeft = nullptr;  // noise print in level units, `bins` values
  const double* noiseRight = nullptr;
  bool upperCutoff = false;  // points above the cut-off become 0 dB (everything there is noise)
  double cutoffFrequency = 0.0;
};

// Breakpoints spaced logarithmically from 10 Hz to the Nyquist frequency, their levels the band
// means of the noise print times 10^0.3 (about 6 dB up) plus 1. The result holds count + 2 records: the
// points, then the end record (bin N-1, the last point's left level in both channels) and a spare.
std::vector<CurvePoint> HissAutoSetCurvePoints(const HissAutoPointsInput& input);

// A per-bin array made for `previous` bins put onto `bins` bins in an array of `room` values: fewer
// bins: bin i goes to trunc(i x N / P), a later one overwriting; more bins: each value repeated
// trunc(N / P) times. Without values (or P = 0) the array is made zero.
void ResampleBinValues(std::vector<double>& values, int previous, int bins, size_t room);

// CHissFilter::AllocateSpectrumArrays for `bins` bins: both threshold arrays remade (2N values,
// zero); the noise print, when it exists for P bins, resampled onto the new bins (fewer bins: bin
// i goes to trunc(i x N / P), a later one overwriting; more bins: each value repeated trunc(N / P)
// times), else made zero (room for 2N values). `state.bins` becomes N. False for N outside
// 1 .. 65536 (nothing changed).
bool HissAllocateSpectrumArrays(HissCurveState& state, int bins);
// CHissFilter::ThresholdToDisplay: the noise print shown from the thresholds,
// sqrt(threshold) x 10^-0.3, both channels, bins 0 .. N-1.
void HissThresholdToDisplay(HissCurveState& state);
// CHissFilter::ShiftThreshold: nothing in modes 2 and 3. Spectral Subtraction first scales the
// noise print by 1.1 (up) or 0.9 (down) and hands it over (also for `scale` false: a scroll code
// that moves nothing). Modes 0 and 1 then multiply every point's levels by 1.13 (at most 2^21) or
// divide them by it (at least 0.1). True when the points changed.
bool HissShiftThreshold(HissCurveState& state, bool up, bool scale, CContNoiseFilter* filter);
// The lowest frequency of the graph: k x (rate/2) / N with k = trunc(((rate div N) x N) / (rate/2)),
// that is one bin, or two when N divides the rate.
double HissLowestFrequency(int sampleRate, int bins);
// The end record after the last point: bin N-1 and the last point's left level in both channels
// (the vector grows to count + 2 records when shorter).
void HissSetEndRecord(HissCurveState& state);
