// File samples of every word length to the two float ports and back: scale, mono to both ports,
// pan silencing one side, full scale, clipping beyond it, rounding and the 8-bit offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "devices/SampleConvert.h"

namespace {

WAVEFORMATEX Format(int channels, int bits, int container, bool isFloat = false) {
  WAVEFORMATEX f{};
  f.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(channels * container);
  f.nAvgBytesPerSec = 44100u * f.nBlockAlign;
  return f;
}

std::vector<uint8_t> Le(int64_t v, int bytes) {
  std::vector<uint8_t> out;
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b)));
  return out;
}

std::vector<uint8_t> FloatBytes(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return Le(u, 4);
}

struct Width {
  const char* name;
  int bits, container;
  int64_t fullNeg, fullPos, half;  // raw values at -1, just below +1, and +0.5
};

const Width kWidths[] = {
    {"8-bit", 8, 1, 0, 255, 192},  // unsigned: 128 is silence
    {"16-bit", 16, 2, -32768, 32767, 16384},
    {"20-bit", 20, 3, -8388608, 8388607, 4194304},
    {"24-bit", 24, 3, -8388608, 8388607, 4194304},
    {"32-bit", 32, 4, -2147483648LL, 2147483647LL, 1073741824},
};

TEST(SampleConvert, EveryIntegerWidthToFloatMonoAndStereoWithPan) {
  for (const Width& w : kWidths) {
    // Stereo frame (-1, +0.5); mono frames -1 then +0.5.
    std::vector<uint8_t> raw;
    for (int64_t v : {w.fullNeg, w.half}) {
      auto b = Le(v, w.container);
      raw.insert(raw.end(), b.begin(), b.end());
    }
    float l[2], r[2];
    ASSERT_TRUE(RawToFloat(raw.data(), 1, Format(2, w.bits, w.container), PanToGains(0), l, r)) << w.name;
    EXPECT_EQ(l[0], -1.0f) << w.name;
    EXPECT_EQ(r[0], 0.5f) << w.name;
    ASSERT_TRUE(RawToFloat(raw.data(), 2, Format(1, w.bits, w.container), PanToGains(0), l, r));
    EXPECT_EQ(l[0], -1.0f) << w.name;
    EXPECT_EQ(r[0], -1.0f) << w.name;  // mono feeds both ports
    EXPECT_EQ(l[1], 0.5f) << w.name;
    struct PanCase {
      int pan;
      float left, right;
    };
    for (PanCase p : {PanCase{-10000, 0.5f, 0.0f}, PanCase{10000, 0.0f, 0.5f}, PanCase{0, 0.5f, 0.5f}}) {
      ASSERT_TRUE(RawToFloat(raw.data() + w.container, 1, Format(1, w.bits, w.container), PanToGains(p.pan), l, r));
      EXPECT_EQ(l[0], p.left) << w.name << " pan " << p.pan;
      EXPECT_EQ(r[0], p.right) << w.name << " pan " << p.pan;
    }
  }
}

TEST(SampleConvert, FloatToEveryWidthRoundsClipsAndOffsetsEightBit) {
  for (const Width& w : kWidths) {
    const WAVEFORMATEX f = Format(1, w.bits, w.container);
    struct Case {
      float v;
      int64_t raw;
    };
    const int64_t silence = w.container == 1 ? 128 : 0;
    const Case cases[] = {
        {0.0f, silence},
        {-1.0f, w.fullNeg},
        {1.0f, w.fullPos},  // full scale positive clips to the largest value
        {3.5f, w.fullPos},  // beyond it as well
        {-7.0f, w.fullNeg},
        {0.5f, w.half},
        {std::numeric_limits<float>::quiet_NaN(), silence},
    };
    for (const Case& c : cases) {
      std::vector<uint8_t> raw(4, 0xEE);
      ASSERT_TRUE(FloatToRaw(&c.v, nullptr, 1, f, raw.data()));
      raw.resize(static_cast<size_t>(w.container));
      EXPECT_EQ(raw, Le(c.raw, w.container)) << w.name << " " << c.v;
    }
  }
  // Rounding to the nearest step: 1.5 steps of 16-bit go up to 2, -1.5 down to -2; 0.3 of an
  // 8-bit step stays at the silence value.
  uint8_t raw[2];
  const float up = 1.5f / 32768.0f, down = -1.5f / 32768.0f, small = 0.3f / 128.0f;
  FloatToRaw(&up, nullptr, 1, Format(1, 16, 2), raw);
  EXPECT_EQ(static_cast<int16_t>(raw[0] | (raw[1] << 8)), 2);
  FloatToRaw(&down, nullptr, 1, Format(1, 16, 2), raw);
  EXPECT_EQ(static_cast<int16_t>(raw[0] | (raw[1] << 8)), -2);
  FloatToRaw(&small, nullptr, 1, Format(1, 8, 1), raw);
  EXPECT_EQ(raw[0], 128);
}

TEST(SampleConvert, StereoRoundTripIsExactAndFloatFilesKeepTheirValues) {
  const WAVEFORMATEX s24 = Format(2, 24, 3);
  std::vector<uint8_t> in;
  for (int64_t v : {-8388608LL, 8388607LL, 1LL, -1LL, 12345LL, -4000000LL}) {
    auto b = Le(v, 3);
    in.insert(in.end(), b.begin(), b.end());
  }
  float l[3], r[3];
  ASSERT_TRUE(RawToFloat(in.data(), 3, s24, PanToGains(0), l, r));
  std::vector<uint8_t> out(in.size());
  ASSERT_TRUE(FloatToRaw(l, r, 3, s24, out.data()));
  EXPECT_EQ(out, in);

  const WAVEFORMATEX fl = Format(2, 32, 4, true);
  std::vector<uint8_t> fin;
  for (float v : {1.75f, -0.25f}) {
    auto b = FloatBytes(v);
    fin.insert(fin.end(), b.begin(), b.end());
  }
  ASSERT_TRUE(RawToFloat(fin.data(), 1, fl, PanToGains(0), l, r));
  EXPECT_EQ(l[0], 1.75f);  // beyond full scale is kept: the port clips, not the file
  EXPECT_EQ(r[0], -0.25f);
  std::vector<uint8_t> fout(8);
  ASSERT_TRUE(FloatToRaw(l, r, 1, fl, fout.data()));
  EXPECT_EQ(fout, fin);
}

TEST(SampleConvert, FormatsWithoutPortConversionAreRefused) {
  float l = 0, r = 0;
  uint8_t raw[8] = {};
  EXPECT_FALSE(RawToFloat(raw, 1, Format(1, 12, 3), PanToGains(0), &l, &r));  // bits do not fit the container
  EXPECT_FALSE(RawToFloat(raw, 1, Format(1, 64, 8, true), PanToGains(0), &l, &r));
  EXPECT_FALSE(FloatToRaw(&l, nullptr, 1, Format(0, 16, 2), raw));
}

}  // namespace
