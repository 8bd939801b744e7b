#pragma once
// What the effect filters share. An effect works per frame when its input has two channels and per
// sample otherwise (every sample then counts as one mono channel), in doubles on the 24-bit scale;
// each output is truncated toward zero and goes through the destination's sample writer, which
// clips and raises g_Clipped. A writer answer of 0 ends Process with 0. Bypass gives every input
// sample unchanged, and with two channels each channel flag passes its channel unchanged.
//
// Parameters that change while a preview runs take effect at the next block; a redesign keeps the
// filters' histories, so the change is heard without a click of silence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/NumericalToolkit.h"
#include "filters/framework/VxFilter.h"
#include "wave/WaveBuffer.h"

namespace effects {

// What the recursive effects add to every input sample, so that their states never decay into
// denormal numbers on digital silence.
inline constexpr double kInputOffset = 0.01;
// The graphic equalisers' smaller offset.
inline constexpr double kEqInputOffset = 0.00001;
// Corners at or above half the rate move to this fraction of it.
inline constexpr double kCornerLimit = 0.95;

// 2 for a stereo input, else 1.
inline int FrameChannels(const CWaveBuffer* in) { return in && in->GetChannels() == 2 ? 2 : 1; }
inline int SampleRateOf(const CWaveBuffer* in) { return in && in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100; }
// A corner frequency kept below half the rate: at or above fs / 2 (integer half) it becomes 0.95 of
// it, and it is never below `lowest` Hz.
double LimitCorner(double f, int fs, double lowest = 1.0);
// A finite value inside [lo, hi]; NaN gives `fallback`.
inline double ClampFinite(double v, double lo, double hi, double fallback) {
  if (std::isnan(v)) return fallback;
  return v < lo ? lo : v > hi ? hi : v;
}

// Truncation toward zero of a value computed back from a stored integer (a gain's tenths of a dB, a
// slider position): a value a rounding error away from an integer is that integer, so that saving
// what was loaded writes the same number again instead of one less.
inline double TruncStored(double v) {
  const double nearest = std::round(v);
  return std::abs(v - nearest) < 1e-9 * std::max(1.0, std::abs(v)) ? nearest : std::trunc(v);
}

// Decibels in tenths as a linear factor: 10^(tenths / 10 / 20).
inline double TenthsDbToFactor(double tenths) { return std::pow(10.0, tenths / 10.0 / 20.0); }

// Preset lists: values printed with "%g" in the C locale, each followed by a comma ("%g,"), or
// separated by commas. They are read back with ParseDoubleList (wave/GlobalHelpers.h).
std::string FormatValuesWithTrailingCommas(const double* values, int count);
std::string FormatValuesCommaSeparated(const double* values, int count);

}  // namespace effects

class CEffectFilter : public CVxFilter {
 public:
  int Finish(CWaveBuffer* in, CWaveBuffer* out) override;

 protected:
  // Channel c of an input of `channels` leaves the filter as it came: the bypass, or with two
  // channels its channel flag (the first flag passes the right channel, the second the left).
  bool PassesChannel(int channels, int c) const {
    return m_bBypass || (channels == 2 && (c == 0 ? m_bRightOnly : m_bLeftOnly));
  }

  // Runs step(c, x) for every sample of the block in frame order (x points at the sample in the
  // input block, so the step may read the same channel's earlier samples at x[-channels] ...) and
  // writes its result, or the input sample for a channel that passes. 0 when the writer refused.
  template <class Step>
  int ProcessEachSample(CWaveBuffer* in, CWaveBuffer* out, Step&& step) {
    const int channels = effects::FrameChannels(in);
    const bool pass[2] = {PassesChannel(channels, 0), PassesChannel(channels, 1)};
    const int32_t* x = in->GetReadPtr();
    const int32_t* end = in->GetEndPtr();
    if (!x || !end) return 1;
    const int32_t* last = end - (end - x) % channels;
    for (; x < last; x += channels) {
      for (int c = 0; c < channels; ++c) {
        const double y = step(c, x + c);
        if (!out->WriteSample(pass[c] ? x[c] : dsp::TruncToInt32(y))) return 0;
      }
    }
    return 1;
  }

  // What Finish still has to write (a drained stretcher or shifter), from m_tailPos on. A chain
  // link takes one block per Finish call: when it is full the state becomes kFinishAgain and the
  // next call goes on with the very sample that was refused. 1 when all was written (the tail is
  // then emptied), else 0.
  int WriteTail(CWaveBuffer* out);
  std::vector<int32_t> m_tail;
  size_t m_tailPos = 0;
  bool m_tailReady = false;  // m_tail holds the whole tail of this run

  // Report slot of the clip indicators, and how often they are told at most.
  static constexpr int kClipReportSlot = 0;
  static constexpr uint32_t kClipReportIntervalMs = 100;
};
