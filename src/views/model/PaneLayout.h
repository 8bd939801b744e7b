#pragma once
// What the pane painter computes before it draws: label texts, tick columns, envelope columns,
// marker flags and the frequency-label rows. Pure functions of the pane's values and the font's
// measures, so that they are checked without a display.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "views/model/WaveDisp.h"

// The text of the amplitude ruler label for pixel row y of the upper (or only) band: the level
// the waveform drawing places at the row mirrored about the band centre, in the pane's label format.
std::string FormatAmplitudeLabel(const CWaveDisp& pane, int32_t y);

// "Start=<start>   Stop=<end>" with each part present only while that edge lies inside the visible
// range; empty when both lie outside.
std::string SelectionText(const CWaveDisp& pane);

// One label of the time ruler: its column, the value it stands for in the pane's time unit
// (frames, or seconds from the file's start time) and its text.
struct TimeRulerTick {
  int32_t x = 0;
  double value = 0.0;
  std::string text;
};
// The ruler step: the smallest round value (1, 2 or 5 x 10^n of the unit; for clock times, 10, 15,
// 30 s and whole minutes and hours above 10 s) that puts labels at least `minSpacing` pixels apart
// when `pixelsPerUnit` pixels stand for one unit; frames never step by less than one.
double TimeRulerStep(double pixelsPerUnit, int32_t minSpacing, int timeFormat);
// Labels on every multiple of the ruler step visible in the pane's plot, so that they fall on round
// times at even spacing; `labelWidth` is the width of the widest label text.
std::vector<TimeRulerTick> TimeRulerTicks(const CWaveDisp& pane, int32_t labelWidth);

// One column of a channel's envelope: outer and inner ends as y coordinates.
struct EnvelopeColumn {
  int32_t x = 0;
  int32_t outerTop = 0, outerBottom = 0;
  int32_t innerTop = 0, innerBottom = 0;
  bool operator==(const EnvelopeColumn&) const = default;
};

// How one channel's display values are drawn into a band of centre c and half-height b.
struct ChannelWaveInput {
  const int16_t* values = nullptr;
  int32_t count = 0;     // values of all channels to draw
  int32_t channels = 1;  // value stride
  int32_t channel = 0;   // offset of the channel's value
  int32_t centre = 0;
  int32_t halfHeight = 1;
  int32_t gain = 100;
  int32_t offsetTerm = 0;  // gain x offset / 5000
  int32_t left = 0, right = 0;
};

// Envelope columns, including the repeat one pixel to the left after a gap wider than a pixel.
std::vector<EnvelopeColumn> EnvelopeColumns(const ChannelWaveInput& in);
// Points of the line through the values (the first segment starts at (left, centre)).
std::vector<PanePoint> WaveLinePoints(const ChannelWaveInput& in);

// The five corners of a marker flag at column x over the bottom edge; w and h are the extent of
// "99", each at least 4.
std::array<PanePoint, 5> MarkerFlag(int32_t x, int32_t bottom, int32_t w, int32_t h);

// The frequency shown at row r above the bottom of a plot of the given height, on the pane's
// frequency axis (0 linear, 1 log, 2 mel) between fMin and fMax.
double LabelRowFrequency(int axis, double fMin, double fMax, int32_t height, int32_t row);
// The row above the bottom where frequency f lies on that axis (the inverse of the above).
double FrequencyRow(int axis, double fMin, double fMax, int32_t height, double f);
// Inner labels of a frequency axis at round frequencies (multiples of a 1, 2 or 5 x 10^n step on a
// linear axis; 1, 2 and 5 x 10^n themselves on a log or mel axis), each at least two text heights
// from the next and from the axis ends (which carry fMin and fMax).
struct FrequencyLabel {
  int32_t row = 0;  // above the bottom
  double frequency = 0.0;
};
std::vector<FrequencyLabel> RoundFrequencyLabels(int axis, double fMin, double fMax, int32_t height,
                                                 int32_t charHeight);

// One amplitude-ruler label: the row it stands for and the top of its text.
struct RulerLabel {
  int32_t row = 0;
  int32_t textTop = 0;
  std::string text;
};
// Labels of one band of half-height a centred at b; textHeight and leading are the font's height
// and external leading. They fall on round levels (1, 2 or 5 x 10^n samples or percent; whole dB
// steps with -Inf at zero) at least two text heights apart, sorted top to bottom. Histogram labels
// come from the pane's histogram levels.
std::vector<RulerLabel> AmplitudeRulerLabels(const CWaveDisp& pane, int32_t a, int32_t b, int32_t textHeight,
                                             int32_t leading);
// The zero tick's offset from a band centre: gain x offset / 5000 within the band.
int32_t ZeroTickOffset(const CWaveDisp& pane, int32_t a);

// Texts of the dB box of the spectrogram.
std::string DbBoxMinText(double floorDb);
std::string DbBoxMaxText(double topDb);
