/*
 * Turns the raw bytes of audio files into pairs of float buffers and back, and passes such pairs
 * through rate converters. RawToFloat and FloatToRaw first let Container judge the format, then
 * walk the frames block by block through SampleToFloat or FloatToSample. ResampleSides works on
 * the float pairs and goes through 24-bit integers, the form the rate converters take. No state is
 * kept here between calls; buffers and converters belong to the caller.
 */
#include "devices/SampleConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool IsFloat(const WAVEFORMATEX& f) { return f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT; }

// Bytes of one sample's container, 0 when the format is not one the ports take.
int Container(const WAVEFORMATEX& f) {
  // The channel test must come first, as it keeps the division below from dividing by zero.
  if (f.nChannels < 1 || f.nBlockAlign < f.nChannels) return 0;
  const int c = f.nBlockAlign / f.nChannels;
  if (IsFloat(f)) return (f.wBitsPerSample == 32 && c == 4) ? 4 : 0;
  // Rounding the bits up to whole bytes lets 20-bit samples pass in 3-byte containers, (20 + 7) /
  // 8 = 3, while 24 bits in a 4-byte container are refused.
  if (c < 1 || c > 4 || (f.wBitsPerSample + 7) / 8 != c) return 0;
  return c;
}

float SampleToFloat(const uint8_t* p, int c, bool isFloat) {
  if (isFloat) {
    float v;
    uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    std::memcpy(&v, &u, 4);
    return std::isnan(v) ? 0.0f : v;
  }
  switch (c) {
    case 1: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 2: return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
    case 3: {
      uint32_t u =
          static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
      // Shifting up by 8 puts the sample's sign at bit 31 and the signed shift back spreads it:
      // bytes 00 00 80 give -8388608, which is -1.0.
      return static_cast<float>(static_cast<int32_t>(u << 8) >> 8) / 8388608.0f;
    }
    default: {
      uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
      return static_cast<float>(static_cast<double>(static_cast<int32_t>(u)) / 2147483648.0);
    }
  }
}

void FloatToSample(float v, int c, bool isFloat, uint8_t* p) {
  if (std::isnan(v)) v = 0.0f;
  uint32_t u;
  if (isFloat) {
    std::memcpy(&u, &v, 4);
  } else {
    const double scale = std::ldexp(1.0, 8 * c - 1);
    double x = std::round(static_cast<double>(v) * scale);
    // Positive full scale lies one step past the range: at 16 bits 1.0 gives 32768 and is cut to
    // 32767, while -1.0 fits as -32768. Clipping has to precede the cast, which is undefined for
    // values out of range.
    if (x > scale - 1) x = scale - 1;
    if (x < -scale) x = -scale;
    const int64_t i = static_cast<int64_t>(x);
    u = static_cast<uint32_t>(c == 1 ? i + 128 : i);
  }
  for (int b = 0; b < c; ++b) p[b] = static_cast<uint8_t>(u >> (8 * b));
}

}  // namespace

bool ConvertibleFormat(const WAVEFORMATEX& format) { return Container(format) != 0; }

int32_t FloatToInternal(float v) {
  const double x = std::clamp(static_cast<double>(v) * 8388608.0, -8388608.0, 8388607.0);
  return static_cast<int32_t>(std::lround(x));
}

void ResampleSides(std::unique_ptr<RateConverter> (&rates)[2], std::vector<float>& left, std::vector<float>& right,
                   bool last, std::vector<int32_t>& in, std::vector<int32_t> (&out)[2]) {
  std::vector<float>* sides[2] = {&left, &right};
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& side = *sides[c];
    in.resize(side.size());
    for (size_t i = 0; i < side.size(); ++i) in[i] = FloatToInternal(side[i]);
    out[c].clear();
    rates[c]->Flow(in.data(), in.size(), out[c]);
    if (last) rates[c]->Drain(out[c]);
  }
  // Both converters must have run before either side is cut, so that left and right stay equally
  // long.
  const size_t count = std::min(out[0].size(), out[1].size());
  for (int c = 0; c < 2; ++c) {
    sides[c]->resize(count);
    for (size_t i = 0; i < count; ++i) (*sides[c])[i] = static_cast<float>(out[c][i] / 8388608.0);
  }
}

bool RawToFloat(const uint8_t* raw, int64_t frames, const WAVEFORMATEX& format, const PanGains& pan, float* left,
                float* right) {
  const int c = Container(format);
  if (c == 0) return false;
  const bool isFloat = IsFloat(format);
  const int align = format.nBlockAlign;
  // For mono the offset is 0, so both ports read the same sample.
  const int second = format.nChannels > 1 ? c : 0;
  for (int64_t i = 0; i < frames; ++i) {
    const uint8_t* f = raw + i * align;
    left[i] = SampleToFloat(f, c, isFloat) * pan.left;
    right[i] = SampleToFloat(f + second, c, isFloat) * pan.right;
  }
  return true;
}

bool FloatToRaw(const float* left, const float* right, int64_t frames, const WAVEFORMATEX& format, uint8_t* raw) {
  const int c = Container(format);
  if (c == 0) return false;
  const bool isFloat = IsFloat(format);
  const int align = format.nBlockAlign;
  if (!right) right = left;
  for (int64_t i = 0; i < frames; ++i) {
    uint8_t* f = raw + i * align;
    FloatToSample(left[i], c, isFloat, f);
    if (format.nChannels > 1) FloatToSample(right[i], c, isFloat, f + c);
    // Silence goes through FloatToSample because in 8-bit files it is the byte 128, not 0.
    for (int ch = 2; ch < format.nChannels; ++ch) FloatToSample(0.0f, c, isFloat, f + ch * c);
  }
  return true;
}
