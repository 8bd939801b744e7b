// Gain curves: one table over the action codes, the channel flags, clipping, abort and the size
// check.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DocumentTestUtil.h"
#include "document/WaveUtils.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "platform/Strings.h"
#include "resources/StringTable.h"
#include "wave/WaveTestUtil.h"

namespace fs = std::filesystem;

namespace {

// A 24-bit mono file holds these frames in 9000 bytes and a stereo one in 18000; the range
// arguments in the tests are byte offsets, not frame numbers.
constexpr int kFrames = 3000;
// Low enough that the largest gain in the curve test, 1.5, gives 1500000 and stays clear of the
// 24-bit limit of 8388607.
constexpr int32_t kLevel = 1000000;

class WaveUtilsGainTest : public vxtest::VxTest {
 protected:
  std::string Path(const std::string& name) { return (m_temp / name).string(); }
  // A constant level, so that every output sample shows the gain of its frame.
  std::string MakeFile(int channels, int32_t level = kLevel, const std::string& name = "in.wav") {
    const std::string path = Path(name);
    doctest::WriteWav(path, channels, 24, std::vector<int32_t>(static_cast<size_t>(kFrames) * channels, level));
    return path;
  }
  // The range is given in bytes. An empty output changes the file at path in place, any other
  // receives the result. The buffer carries just the path and is not opened here. The tests read 1
  // as done and 0 as refused or cancelled.
  int Apply(const std::string& path, int64_t start, int64_t end, const std::string& output, int action, double g0,
            double g1, double g2 = 0, double g3 = 0) {
    CWaveBuffer buffer;
    buffer.m_strPath = path;
    CWaveUtils utils;
    return utils.ApplyGainCurve(buffer, start, end, output, action, g0, g1, g2, g3);
  }
};

// The curve of each action at a fraction u of the range, as the fade dialog's users know them.
double ExpectedGain(int action, double u, double g0, double g1, double g2, double g3) {
  // Codes 1 to 3 take g0 and g1 as linear factors: code 1 at u = 0.5 from 0.25 to 1.5 gives 0.875,
  // so 1000000 becomes 875000. Code 2 ends exactly on g1 but starts a fraction exp(-10) away from
  // g0; code 3 starts exactly on g0 and misses g1 by the same fraction.
  switch (action) {
    case 1: return g0 + u * (g1 - g0);
    case 2: return g0 + (g1 - g0) * std::exp(10 * u) / std::exp(10.0);
    case 3: return g1 + (g0 - g1) * std::exp(10 * (1 - u)) / std::exp(10.0);
    case 11: {
      // The cubic Bezier through g0 and g1 (dB) with control values g2 and g3.
      const double v =
          g0 * std::pow(1 - u, 3) + 3 * g2 * u * std::pow(1 - u, 2) + 3 * g3 * u * u * (1 - u) + g1 * u * u * u;
      // The curve is evaluated in dB and converted to a factor afterwards, so a value of -6 gives
      // about 0.501.
      return std::pow(10.0, v / 20);
    }
    // Codes 0 and 4 to 10 land here in the loop of the curve test, which therefore expects silence
    // from them.
    default: return 0.0;
  }
}

TEST_F(WaveUtilsGainTest, EveryActionCodeFollowsItsCurveInMonoAndStereo) {
  const double g0 = 0.25, g1 = 1.5, g2 = -20, g3 = 3;
  for (int channels : {1, 2}) {
    for (int action = 0; action <= 11; ++action) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", action " + std::to_string(action));
      const std::string path = MakeFile(channels);
      const int align = 3 * channels;
      // The range leaves 100 frames untouched on each side.
      const int64_t start = 100 * align, end = (kFrames - 100) * align;
      // Code 11 reads its end points as dB, so it gets -6 and 2 in place of the linear factors.
      // All of its values lie between -20 and 3 dB, which keeps the result below full scale.
      const double a = action == 11 ? -6 : g0, b = action == 11 ? 2 : g1;
      ASSERT_EQ(Apply(path, start, end, "", action, a, b, g2, g3), 1);
      const auto samples = wavetest::ReadInternal(path);
      ASSERT_EQ(samples.size(), static_cast<size_t>(kFrames) * channels);
      // The largest deviation is collected and checked once per case, so a wrong curve gives one
      // failure and not one for each sample.
      int worst = 0;
      for (int f = 0; f < kFrames; ++f) {
        int32_t expected = kLevel;
        if (f >= 100 && f < kFrames - 100) {
          // The divisor is the 2800 frames of the range, so u starts at 0 and its last value is
          // 2799/2800; it does not reach 1.
          const double u = static_cast<double>(f - 100) / (kFrames - 200);
          // Samples are cut towards zero, not rounded. The tolerance of 1 below absorbs a
          // difference in the last floating-point digit that crosses a whole number.
          expected = static_cast<int32_t>(std::trunc(ExpectedGain(action, u, a, b, g2, g3) * kLevel));
        }
        for (int c = 0; c < channels; ++c)
          worst = std::max(worst, std::abs(samples[static_cast<size_t>(f * channels + c)] - expected));
      }
      EXPECT_LE(worst, 1);
    }
  }
  EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(WaveUtilsGainTest, NamedPointsOfTheCurves) {
  struct Case {
    const char* name;
    int action;
    double g0, g1, g2, g3;
    double atMiddle, atEnd;
  } cases[] = {
      {"exponential rise from 0 to 1", 2, 0, 1, 0, 0, std::exp(-5.0), 1.0},
      {"envelope at 0 dB is unity", 11, 0, 0, 0, 0, 1.0, 1.0},
      {"constant gain of 0.5", 1, 0.5, 0.5, 0, 0, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeFile(1, 4000000);
    ASSERT_EQ(Apply(path, 0, kFrames * 3, "", c.action, c.g0, c.g1, c.g2, c.g3), 1);
    const auto s = wavetest::ReadInternal(path);
    // Frame 1500 of 3000 is exactly u = 0.5, where the exponential gives exp(5)/exp(10) = exp(-5),
    // about 0.0067.
    EXPECT_NEAR(s[kFrames / 2] / 4000000.0, c.atMiddle, 1e-3);
    // The last frame is u = 2999/3000, so the exponential is still at exp(-1/300), about 0.9967.
    // That is 0.0033 short of the end value, hence the wider tolerance.
    EXPECT_NEAR(s[kFrames - 1] / 4000000.0, c.atEnd, 5e-3);
  }
}

TEST_F(WaveUtilsGainTest, UnknownActionCodesAreRefusedAndChangeNothing) {
  // -1 and 12 are the direct neighbours of the valid codes 0 to 11.
  for (int action : {-1, 12, 99}) {
    SCOPED_TRACE(action);
    const std::string path = MakeFile(2);
    const std::string before = vxtest::ReadBytes(path);
    EXPECT_EQ(Apply(path, 0, 0 + kFrames * 6, "", action, 1, 1), 0);
    EXPECT_TRUE(vxtest::ReadBytes(path) == before);
    EXPECT_EQ(m_boxes.LastText(), platform::LoadString(IDS_WAVE_ERR_INTERNAL));
  }
}

TEST_F(WaveUtilsGainTest, LeftOnlyAndRightOnlyKeepTheOtherStereoChannelAndActOnAMonoFile) {
  struct Case {
    const char* name;
    int channels;
    int leftOnly, rightOnly;
    bool leftChanges, rightChanges;
  } cases[] = {
      {"stereo, left only", 2, 1, 0, true, false},
      {"stereo, right only", 2, 0, 1, false, true},
      {"mono, left only", 1, 1, 0, true, true},
      {"mono, right only", 1, 0, 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeFile(c.channels);
    // The channel flags are globals and not arguments of the call, so they are set before it and
    // cleared after it to keep one case from reaching the next.
    g_LeftOnly = c.leftOnly;
    g_RightOnly = c.rightOnly;
    // Code 0 silences what it touches, so a changed channel reads 0 and an untouched one still
    // reads kLevel.
    ASSERT_EQ(Apply(path, 0, kFrames * 3 * c.channels, "", 0, 0, 0), 1);
    g_LeftOnly = g_RightOnly = 0;
    const auto s = wavetest::ReadInternal(path);
    EXPECT_EQ(s[0], c.leftChanges ? 0 : kLevel);
    // For a mono file this index is 0 again, so both checks look at the same sample and the two
    // expectations in a mono row must agree.
    EXPECT_EQ(s[static_cast<size_t>(c.channels - 1)], c.rightChanges ? 0 : kLevel);
  }
}

TEST_F(WaveUtilsGainTest, GainsBeyondFullScaleClipAndRaiseTheClipFlag) {
  const std::string path = MakeFile(2, 6000000);
  // Cleared first, so that a 1 afterwards can come from this run alone.
  g_Clipped = 0;
  ASSERT_EQ(Apply(path, 0, 0 + kFrames * 6, "", 1, 2.0, 2.0), 1);
  EXPECT_EQ(g_Clipped.load(), 1);
  const auto s = wavetest::ReadInternal(path);
  // 6000000 times 2.0 would be 12000000; it is held at the largest 24-bit value instead of
  // wrapping round to a negative one.
  EXPECT_EQ(s[10], 8388607);
}

TEST_F(WaveUtilsGainTest, WithAnOutputTheOutputHoldsExactlyTheRangeAndTheSourceStays) {
  const std::string path = MakeFile(2);
  const std::string before = vxtest::ReadBytes(path);
  const std::string out = Path("out.wav");
  // A longer file of the same format at the output path holds only the range afterwards.
  doctest::WriteWav(out, 2, 24, std::vector<int32_t>(20000, 5));
  // The end of 6003 is not on a 6-byte frame boundary and counts as 6000. The output then has 5400
  // bytes, which is 1800 samples.
  ASSERT_EQ(Apply(path, 600, 6000 + 3, out, 1, 0.5, 0.5), 1);
  EXPECT_TRUE(vxtest::ReadBytes(path) == before);
  const auto s = wavetest::ReadInternal(out);
  ASSERT_EQ(s.size(), (6000u - 600u) / 3);
  EXPECT_EQ(s.front(), kLevel / 2);
  EXPECT_EQ(s.back(), kLevel / 2);
}

TEST_F(WaveUtilsGainTest, ARangeBeyondTheDataIsReportedAndChangesNothing) {
  const std::string path = MakeFile(1);
  const std::string before = vxtest::ReadBytes(path);
  // The recorder has to exist before the run, because the begin and end calls it counts are made
  // during it.
  vxtest::StatusRecorder status;
  // The data has 9000 bytes and the end is 9003, so a single frame too many is enough for the
  // refusal.
  EXPECT_EQ(Apply(path, 0, kFrames * 3 + 3, "", 0, 0, 0), 0);
  EXPECT_EQ(m_boxes.LastText(), "Array size does not match file size");
  EXPECT_TRUE(vxtest::ReadBytes(path) == before);
  // The busy state begun for the run is ended on this way out too.
  EXPECT_EQ(status.Events(platform::StatusCall::BeginProgress).size(), 1u);
  EXPECT_EQ(status.Events(platform::StatusCall::EndBusy).size(), 1u);
}

TEST_F(WaveUtilsGainTest, ACancelledRunIsNotReportedAsDone) {
  const std::string path = MakeFile(1);
  // The abort flag is raised from inside the run, when it pumps messages, and not before it
  // starts. This is what lets the first block be processed.
  platform::SetPumpHandler([] { g_Abort = 1; });
  const int rc = Apply(path, 0, kFrames * 3, "", 0, 0, 0);
  // The handler is removed before the checks, so that no later pump call raises the abort flag
  // again.
  platform::SetPumpHandler({});
  EXPECT_EQ(rc, 0);
  // The block being handled is written; the rest keeps its samples.
  const auto s = wavetest::ReadInternal(path);
  EXPECT_EQ(s.front(), 0);
  // This needs a file longer than one processing block; with a single block there would be no
  // remainder left to keep its level.
  EXPECT_EQ(s.back(), kLevel);
  // A cancelled run returns 0 just as an error does, but without a message box.
  EXPECT_EQ(m_boxes.Count(), 0u);
}

}  // namespace
