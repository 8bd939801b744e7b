#pragma once
// Conversions between the sample formats of files and the 32-bit float ports of the JACK device.
// Every file word length is handled: 8-bit unsigned, 16, 20 (in 3-byte containers), 24 and 32-bit
// signed integers, and 32-bit float.
//
// To float: an integer sample x of a c-byte container becomes x / 2^(8c - 1) (8-bit: (x - 128) /
// 128), so full scale negative is exactly -1.0. A mono file feeds both ports; files with more
// channels give their first two. The pan gains then scale the two ports.
// From float: v x 2^(8c - 1) rounded to the nearest integer (halves away from zero) and clipped to
// the container's range; 8-bit adds 128 afterwards; NaN becomes silence; float files keep the
// value. A mono file takes the left port; channels past the second are silent.
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/PlayRing.h"
#include "dsp/RateConverter.h"
#include "wave/WaveFormat.h"

// Whether two formats hold their samples alike (rate, channels, word length, tag and frame size),
// so that one file's bytes can follow the other's on the same output.
inline bool SameSampleFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample && a.nBlockAlign == b.nBlockAlign;
}

// True for a format the conversions below take.
bool ConvertibleFormat(const WAVEFORMATEX& format);
// A float sample as the rate converter's internal 24-bit value (clipped to its range).
int32_t FloatToInternal(float v);

// Runs the two float sides through their rate converters (`rates[0]` left, `rates[1]` right),
// draining them after the `last` piece; the sides come back at the new rate, as many frames as both
// converters gave. `in` and `out` are scratch kept between calls.
void ResampleSides(std::unique_ptr<RateConverter> (&rates)[2], std::vector<float>& left, std::vector<float>& right,
                   bool last, std::vector<int32_t>& in, std::vector<int32_t> (&out)[2]);

// Frames of raw bytes in `format` into two float ports. False for a format it cannot convert.
bool RawToFloat(const uint8_t* raw, int64_t frames, const WAVEFORMATEX& format, const PanGains& pan, float* left,
                float* right);
// Two float ports (right may be null: the left one is used for both) into frames of `format`.
bool FloatToRaw(const float* left, const float* right, int64_t frames, const WAVEFORMATEX& format, uint8_t* raw);
