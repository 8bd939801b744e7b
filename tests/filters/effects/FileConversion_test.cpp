// The channel conversion filter: every mode's output and layout, bypass, the channel offsets and
// their limits, and that the chain sizes the links after it as the filter writes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/FileConversionFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FilterChain.h"
#include "support/Signals.h"

namespace {

using vxtest::Params;

// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. Expected values are summed in double
// and cut once at the end: 1.6 + 1.6 gives 3, where cutting each term first would give 2.
int32_t T(double v) { return static_cast<int32_t>(std::trunc(v)); }

// What the chain gives the link after a conversion node for an input of `channels`.
int ChainChannels(CFileConversionFilter& filter, int channels) {
  CFilterGraphObject node;
  node.m_nFilterType = CFileConversionFilter::kFilterType;
  node.m_pFilter = &filter;
  WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = static_cast<uint16_t>(channels);
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<uint16_t>(2 * channels);
  // 16-bit samples take two bytes, so stereo has a block of 4 bytes and 176400 bytes per second.
  // The checks below need these fields to agree on the way in.
  format.nAvgBytesPerSec = 44100u * format.nBlockAlign;
  const WAVEFORMATEX adapted = CFilterChain::AdaptLinkFormat(node, format);
  // The size fields have to follow the new channel count: mono turned into stereo must move from 2
  // to 4 bytes per block. EXPECT is used because a gtest ASSERT cannot return from a function that
  // yields a value.
  EXPECT_EQ(adapted.nBlockAlign, 2 * adapted.nChannels);
  EXPECT_EQ(adapted.nAvgBytesPerSec, 44100u * adapted.nBlockAlign);
  return adapted.nChannels;
}

// OutputChannels is the common reference: the format given to the next link and the number of
// samples written are both held to it, so the two cannot drift apart unnoticed.
TEST(FileConversion, WritesTheLayoutTheChainSizesItsLinksBy) {
  for (int mode = 0; mode < CFileConversionFilter::kModeCount; ++mode) {
    for (int channels : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << channels << " ch");
      CFileConversionFilter filter;
      Params(filter, {0, 0, 0, mode});
      const int expected = CFileConversionFilter::OutputChannels(mode, channels);
      EXPECT_EQ(ChainChannels(filter, channels), expected);
      // The link format is still checked for this mode, but there is no output to count; its run
      // is expected to fail, as the last test of this group shows.
      if (mode == CFileConversionFilter::kModeNothing) continue;
      // And the samples actually written have that layout.
      const std::vector<int32_t> input = vxtest::Tone(440, 0.2, 44100, 1000, channels);
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, input, channels, 44100, 300);
      ASSERT_TRUE(run.Ok()) << run.result;
      // The output is counted in samples, not frames: 1000 frames become 2000 samples when two
      // channels are expected.
      EXPECT_EQ(run.output.size(), size_t{1000} * static_cast<size_t>(expected));
    }
  }
}

// Stereo modes on one frame, with the gains and switches each acting on the channel they name.
struct ModeCase {
  int mode;
  // The length of the returned vector is the mode's channel count, so a wrong layout shows up as a
  // wrong output size.
  std::function<std::vector<int32_t>(double l, double r)> processed;  // l, r with gain and polarity
  std::function<std::vector<int32_t>(double L, double R)> bypassed;
};

// Bypass drops gains and polarity but keeps the channel count, since the following link is sized
// by mode. Modes 2 and 6 therefore still fold to one channel, both as the average, while
// two-channel modes pass the frame through.
TEST(FileConversion, EveryStereoModeWithAndWithoutBypass) {
  // Gains are in tenths of a dB, hence the division by 200: the factors are about -0.501 and
  // 1.413. A frame of 1000, 1000 gives 911 in mode 2 and -1913 in mode 6.
  const double gl = -std::pow(10.0, -60 / 200.0);  // -6 dB, left switch on
  const double gr = std::pow(10.0, 30 / 200.0);    // +3 dB
  auto same = [](double L, double R) { return std::vector<int32_t>{T(L), T(R)}; };
  const std::vector<ModeCase> cases = {
      {2, [](double l, double r) { return std::vector<int32_t>{T(l + r)}; },
       [](double L, double R) { return std::vector<int32_t>{T((L + R) / 2)}; }},
      {3, [](double l, double r) { return std::vector<int32_t>{T(l), T(r)}; }, same},
      {4, [](double l, double) { return std::vector<int32_t>{T(l)}; },
       [](double L, double) { return std::vector<int32_t>{T(L)}; }},
      {5, [](double, double r) { return std::vector<int32_t>{T(r)}; },
       [](double, double R) { return std::vector<int32_t>{T(R)}; }},
      {6, [](double l, double r) { return std::vector<int32_t>{T(l - r)}; },
       [](double L, double R) { return std::vector<int32_t>{T((L + R) / 2)}; }},
      {8, [](double l, double r) { return std::vector<int32_t>{T(l + r), T(l - r)}; }, same},
      {9, [](double l, double r) { return std::vector<int32_t>{T(r), T(l)}; }, same},
      {10, [](double l, double) { return std::vector<int32_t>{T(l), T(l)}; }, same},
      {11, [](double, double r) { return std::vector<int32_t>{T(r), T(r)}; }, same},
  };
  const std::vector<int32_t> input = vxtest::Noise(0.3, 2000, 2, 7);
  for (const ModeCase& c : cases) {
    for (int bypass : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (bypass ? " bypassed" : ""));
      CFileConversionFilter filter;
      // The order is left gain, right gain, offset, mode, left switch, right switch.
      Params(filter, {-60, 30, 0, c.mode, 1, 0});
      filter.SetBypass(bypass);
      const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, input, 2, 44100, 512);
      ASSERT_TRUE(run.Ok()) << run.result;
      std::vector<int32_t> expected;
      for (size_t i = 0; i < input.size(); i += 2) {
        const double L = input[i], R = input[i + 1];
        // The bypassed form gets the raw samples, the processed one gets them already scaled and
        // signed.
        const std::vector<int32_t> frame = bypass ? c.bypassed(L, R) : c.processed(L * gl, R * gr);
        expected.insert(expected.end(), frame.begin(), frame.end());
      }
      // Exact equality, with no tolerance: length, channel order and rounding must all match.
      EXPECT_TRUE(run.output == expected);
    }
  }
}

TEST(FileConversion, MonoModesAndMismatchedLayouts) {
  const std::vector<int32_t> mono = vxtest::Tone(300, 0.3, 44100, 1500, 1);
  // Here the right switch is on, so the factors are about 0.501 and -1.259. A sample of 1000
  // becomes 501 in mode 0 and the pair 501, -1258 in mode 1.
  const double gl = std::pow(10.0, -60 / 200.0), gr = -std::pow(10.0, 20 / 200.0);
  struct Case {
    int mode;
    int bypass;
    std::function<std::vector<int32_t>(double)> frame;
  };
  const std::vector<Case> cases = {
      {0, 0, [&](double x) { return std::vector<int32_t>{T(x * gl)}; }},
      {0, 1, [&](double x) { return std::vector<int32_t>{T(x)}; }},
      {1, 0, [&](double x) { return std::vector<int32_t>{T(x * gl), T(x * gr)}; }},
      {1, 1, [&](double x) { return std::vector<int32_t>{T(x), T(x)}; }},
      {9, 0, [&](double x) { return std::vector<int32_t>{T(x * gl)}; }},  // a stereo mode runs as mode 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " bypass " << c.bypass);
    CFileConversionFilter filter;
    Params(filter, {-60, 20, 0, c.mode, 0, 1});
    filter.SetBypass(c.bypass);
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, mono, 1, 44100, 700);
    ASSERT_TRUE(run.Ok()) << run.result;
    std::vector<int32_t> expected;
    for (int32_t x : mono) {
      const std::vector<int32_t> f = c.frame(x);
      expected.insert(expected.end(), f.begin(), f.end());
    }
    EXPECT_TRUE(run.output == expected);
  }
}

// The offset counts hundredths of a millisecond: 100 at 44100 Hz is 1 ms, or 44 whole frames. A
// negative offset delays the left channel, a positive one the right. Results are in interleaved
// samples, so stereo doubles the frame count.
TEST(FileConversion, DelaysFollowTheOffsetWithinTheirLimits) {
  struct Case {
    int offset, rate, channels, left, right;
  };
  const Case cases[] = {
      {-100, 44100, 2, 88, 0},     // 44 frames
      {100, 44100, 1, 0, 44},
      {5000, 44100, 2, 0, 1764},   // treated as 2000: 882 frames
      {-2000, 192000, 2, 4096, 0}, // 3840 frames, limited to 2048
      {2000, 192000, 1, 0, 3840},
      {0, 192000, 2, 0, 0},
  };
  for (const Case& c : cases) {
    const auto d = CFileConversionFilter::DelaysFor(c.offset, c.rate, c.channels);
    EXPECT_EQ(d.left, c.left) << c.offset << " at " << c.rate;
    EXPECT_EQ(d.right, c.right) << c.offset << " at " << c.rate;
  }
  // The stored parameter is limited too, not just the value DelaysFor works with.
  CFileConversionFilter clamped;
  Params(clamped, {0, 0, 5000, 3});
  EXPECT_EQ(clamped.m_nParam[2], 2000);
}

TEST(FileConversion, OffsetDelaysOneChannelAcrossBlocks) {
  for (int rate : {44100, 192000}) {
    const std::vector<int32_t> input = vxtest::Noise(0.3, 9000, 2, 3);
    const auto d = CFileConversionFilter::DelaysFor(-2000, rate, 2);
    // 1764 at 44100 Hz and 4096 at 192000 Hz. Both are even, so stepping back by this amount from
    // a left sample lands on a left sample.
    const size_t shift = static_cast<size_t>(d.left);  // interleaved positions
    CFileConversionFilter filter;
    Params(filter, {0, 0, -2000, 3});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, input, 2, rate, 1000);
    ASSERT_TRUE(run.Ok());
    // The output keeps the input's length, so the delayed channel's last samples are not written
    // out. This must hold before the loop indexes both vectors.
    ASSERT_EQ(run.output.size(), input.size());
    for (size_t i = 0; i < input.size(); i += 2) {
      // Silence fills the first positions, then the left channel restarts from its beginning: at
      // 44100 Hz, output 1764 equals input 0. The right channel must stay untouched throughout.
      ASSERT_EQ(run.output[i], i < shift ? 0 : input[i - shift]) << rate << " frame " << i / 2;
      ASSERT_EQ(run.output[i + 1], input[i + 1]);
    }
  }
}

TEST(FileConversion, SwitchesActOnTheChannelTheyName) {
  const std::vector<int32_t> input = vxtest::Noise(0.2, 1000, 2, 5);
  CFileConversionFilter filter;
  Params(filter, {0, 0, 0, 6, 0, 1});  // right inverted: L - (-R)
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, input, 2, 44100, 4096);
  ASSERT_TRUE(run.Ok());
  ASSERT_EQ(run.output.size(), input.size() / 2);
  // At 0 dB the gains are exactly 1, so integer sums match without any rounding. A switch applied
  // to the left channel instead would give -L - R.
  for (size_t i = 0; i < run.output.size(); ++i) ASSERT_EQ(run.output[i], input[2 * i] + input[2 * i + 1]);
}

TEST(FileConversion, ModeThatWritesNothingIsRefusedNotReportedDone) {
  CFileConversionFilter filter;
  Params(filter, {0, 0, 0, CFileConversionFilter::kModeNothing});
  const vxtest::FilterRun run = vxtest::RunFilterBlocks(filter, vxtest::Tone(440, 0.2, 44100, 500, 2), 2, 44100, 4096);
  // Success with no samples would look like a finished conversion, so the run itself has to report
  // failure.
  EXPECT_FALSE(run.Ok());
}

}  // namespace
