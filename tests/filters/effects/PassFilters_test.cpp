// The low-pass, high-pass, band-pass, notch and averaging filters, measured against their designs:
// a bilinear design's response is its analogue prototype at the pre-warped frequency
// tan(pi f / fs) / tan(pi F / fs); sox's second-order low- and high-pass judge the same sections;
// corners are limited below half the rate; Keep Residue; the presets in order A.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "filters/effects/AverageFilter.h"
#include "filters/effects/BandpassFilter.h"
#include "filters/effects/HighPassFilter.h"
#include "filters/effects/LowPassFilter.h"
#include "filters/effects/NotchFilter.h"
#include "filters/framework/BlockRun.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "platform/PrivateProfile.h"
#include "support/FilterResponse.h"
#include "support/Signals.h"
#include "support/TestWav.h"

namespace {

using vxtest::MeasureImpulseResponse;

using vxtest::Params;

// Chebyshev polynomial T_n(x) for any x >= 0.
double Chebyshev(int n, double x) { return x <= 1 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x)); }

// The analogue low-pass prototype's magnitude in dB at the normalised frequency w: Butterworth, or
// Chebyshev with 3 dB ripple, whose even orders are raised to pass DC at 0 dB (their ripple then
// rises to +3 dB).
double PrototypeDb(int order, bool chebyshev, double w) {
  // At w = 1 this is -10 log10(2) = -3.01 dB for every order, which is why the tests below can
  // find a Butterworth corner by looking for that level.
  if (!chebyshev) return -10 * std::log10(1 + std::pow(w, 2 * order));
  const double eps2 = std::pow(10.0, 0.3) - 1;
  const double t = Chebyshev(order, w);
  // For order 2 at w = 0, t is -1: the first term gives -3 dB and the raise brings it back to 0
  // dB. Where t is 0 the raise stands alone, the +3 dB peak. Odd orders have t = 0 at DC and need
  // no raise.
  return -10 * std::log10(1 + eps2 * t * t) + (order % 2 == 0 ? 10 * std::log10(1 + eps2) : 0.0);
}

// Gives 1 at the corner itself, whatever the rate, and grows without bound as f nears half the
// rate. Both frequencies must stay below half the rate, where the tangent changes sign.
double Warp(double f, double corner, int fs) {
  return std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * corner / fs);
}

TEST(PassFilters, ResponsesFollowTheirWarpedPrototypes) {
  const int fs = 44100;
  const double freqs[] = {50, 200, 700, 1000, 1500, 3000, 6000, 12000};
  double worst = 0;
  for (int order = 1; order <= 4; ++order) {
    for (int chebyshev : {0, 1}) {
      for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(::testing::Message()
                     << "order " << order << (chebyshev ? " Chebyshev" : " Butterworth") << " kind " << kind);
        std::unique_ptr<CVxFilter> f;
        if (kind == 0)
          f = std::make_unique<CLowPassFilter>();
        else if (kind == 1)
          f = std::make_unique<CHighPassFilter>();
        else
          f = std::make_unique<CBandpassFilter>();
        // The parameters are the slope index (order less one), the lower and upper corner, an
        // unused 0 here, and the characteristic. Low-pass and high-pass are judged by the 1000 Hz
        // corner alone.
        Params(*f, {order - 1, 1000, 3000, 0, chebyshev});
        const auto r = MeasureImpulseResponse(*f, fs);
        ASSERT_TRUE(r.ok);
        for (double hz : freqs) {
          double expected = 0;
          if (kind != 2) {
            const double w = Warp(hz, 1000, fs);
            // Taking 1 / w turns the low-pass prototype into the high-pass: an octave below the
            // warped corner loses what the low-pass loses an octave above it.
            expected = PrototypeDb(order, chebyshev, kind == 0 ? w : 1 / w);
          } else {
            // The band-pass is expected to be a high-pass at 1000 Hz followed by a low-pass at
            // 3000 Hz, so their decibels add.
            expected = PrototypeDb(order, chebyshev, 1 / Warp(hz, 1000, fs)) +
                       PrototypeDb(order, chebyshev, Warp(hz, 3000, fs));
          }
          // Deep in the stop band a small absolute error becomes a large one in decibels, so only
          // levels down to -40 dB are compared.
          if (expected < -40) continue;
          const double measured = r.Db(hz);
          EXPECT_NEAR(measured, expected, 0.1) << hz << " Hz";
          worst = std::max(worst, std::abs(measured - expected));
        }
      }
    }
  }
  std::cout << "largest deviation of the pass filters from their prototypes: " << worst << " dB\n";
}

TEST(PassFilters, ButterworthCornersAreMinus3dBAndSlopesSixDbPerOctavePerOrder) {
  for (int order = 1; order <= 4; ++order) {
    CLowPassFilter f;
    Params(f, {order - 1, 200});
    // The high rate keeps 200 to 1200 Hz far below half of it, where the bilinear mapping hardly
    // bends the response and the analogue slope formula can be used unwarped.
    const auto r = MeasureImpulseResponse(f, 192000, 65536, 1, 0.9);
    EXPECT_NEAR(r.Db(200), -3.0103, 0.02) << order;
    // Two octaves above the corner (and far below half the rate) an octave loses about 6 dB per
    // order: 10 log10((1 + 6^2n) / (1 + 3^2n)).
    const double slope = 10 * std::log10((1 + std::pow(6.0, 2 * order)) / (1 + std::pow(3.0, 2 * order)));
    // Checks the formula, not the filter. Order 1 gives 10 log10(37 / 10) = 5.68 dB, still short
    // of 6.02, hence its wider tolerance.
    EXPECT_NEAR(slope, 6.02 * order, order == 1 ? 0.4 : 0.05);
    EXPECT_NEAR(r.Db(600) - r.Db(1200), slope, 0.05) << order;
  }
}

TEST(PassFilters, CornersAtOrAboveHalfTheRateMoveBelowIt) {
  struct Case {
    int type;
    int corner;
    double expected;
  } cases[] = {{19, 30000, 0.95 * 22050}, {19, 22050, 0.95 * 22050}, {19, 20000, 20000}, {12, 40000, 0.95 * 22050}};
  for (const Case& c : cases) {
    std::unique_ptr<CVxFilter> f;
    if (c.type == 19)
      f = std::make_unique<CLowPassFilter>();
    else
      f = std::make_unique<CHighPassFilter>();
    Params(*f, {1, c.corner});
    const auto r = MeasureImpulseResponse(*f, 44100);
    ASSERT_TRUE(r.ok);
    // A Butterworth response is 3.01 dB down only at its corner, so this level at the expected
    // frequency shows where the corner went: 30000 Hz moves to 0.95 x 22050 = 20947.5 Hz, while
    // 20000 Hz is below that and stays.
    EXPECT_NEAR(r.Db(c.expected), -3.0103, 0.05) << c.type << " at " << c.corner;
  }
}

// sox's second-order low- and high-pass are the bilinear Butterworth sections too.
TEST(PassFilters, SecondOrderSectionsMatchSox) {
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox not installed";
  vxtest::TempDir dir;
  const std::vector<int32_t> input = vxtest::Noise(0.3, 44100, 1, 8);
  vxtest::WavSpec spec;
  spec.bitsPerSample = 24;
  vxtest::WriteWav(dir / "in.wav", spec, input);
  for (const char* effect : {"lowpass", "highpass"}) {
    std::unique_ptr<CVxFilter> f;
    if (std::string(effect) == "lowpass")
      f = std::make_unique<CLowPassFilter>();
    else
      f = std::make_unique<CHighPassFilter>();
    Params(*f, {1, 2500});
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(*f, input, 1, 44100, 4096);
    ASSERT_TRUE(run.Ok());
    // -D turns sox's dither off, which would otherwise blur the comparison; -2 asks for two poles,
    // and a Q of 1 / sqrt(2) makes them Butterworth.
    ASSERT_EQ(vxtest::RunTool({"sox", "-D", (dir / "in.wav").string(), "-b", "24", (dir / "sox.wav").string(), effect,
                               "-2", "2500", "0.70710678q"}),
              0);
    const std::vector<int32_t> sox = vxtest::ReadWavSamples(dir / "sox.wav");
    // The loop below indexes both outputs by sox's length, so a mismatch has to end the test here.
    ASSERT_EQ(sox.size(), run.output.size());
    int64_t worst = 0;
    for (size_t i = 0; i < sox.size(); ++i)
      worst = std::max<int64_t>(worst, std::llabs(int64_t{sox[i]} - run.output[i]));
    EXPECT_LE(worst, 2) << effect;
  }
}

TEST(PassFilters, KeepResidueGivesTheFilteredSignalMinusTheInput) {
  const std::vector<int32_t> input = vxtest::Noise(0.2, 6000, 2, 5);
  CLowPassFilter plain;
  Params(plain, {1, 2000});
  const vxtest::FilterRun filtered = vxtest::RunFilterBlocks(plain, input, 2, 44100, 4096);
  // The residue can be asked for in two ways: by the sixth parameter (how = 0), or by
  // SetKeepResidue with that parameter left at 0 (how = 1). Both must give the same signal.
  for (int how : {0, 1}) {
    CLowPassFilter f;
    Params(f, {1, 2000, 0, 0, 0, how == 0 ? 1 : 0});
    if (how == 1) f.SetKeepResidue(1);
    const vxtest::FilterRun residue = vxtest::RunFilterBlocks(f, input, 2, 44100, 4096);
    ASSERT_TRUE(residue.Ok());
    for (size_t i = 0; i < input.size(); ++i)
      ASSERT_NEAR(residue.output[i], int64_t{filtered.output[i]} - input[i], 1) << i;
  }
}

TEST(Notch, IsDeepAtItsCentreAndThreeDecibelsDownAtItsBandEdges) {
  CNotchFilter f;
  Params(f, {0, 1000, 50});  // half an octave
  const auto r = MeasureImpulseResponse(f, 44100, 131072);
  ASSERT_TRUE(r.ok);
  EXPECT_LT(r.Db(1000), -40);
  // The resonator's band is exactly upper - lower wide in the digital frequency: the notch is 3 dB
  // down where the band-pass is, at the two frequencies around the centre that far apart.
  // The -3 dB crossing between a frequency outside the band and the centre.
  auto find = [&](double outside, double centre) {
    // Bisection: outside stays at a frequency above -3 dB and centre at one below it, so the
    // crossing remains between them. Fifty halvings shrink the 300 Hz bracket to the limits of a
    // double. The response must cross that level just once in the bracket.
    for (int i = 0; i < 50; ++i) {
      const double mid = (outside + centre) / 2;
      (r.Db(mid) > -3.0103 ? outside : centre) = mid;
    }
    return (outside + centre) / 2;
  };
  // A half-octave band around 1000 Hz reaches roughly from 841 to 1189 Hz, so 700 and 1400 Hz are
  // safely outside it, one on each side.
  const double below = find(700, 1000), above = find(1400, 1000);
  const double w1 = 2 * std::numbers::pi * below / 44100, w2 = 2 * std::numbers::pi * above / 44100;
  const double bandwidth = (f.UpperEdge() - f.LowerEdge()) * 2 * std::numbers::pi / 44100;
  EXPECT_NEAR(w2 - w1, bandwidth, 0.01 * bandwidth);
  EXPECT_NEAR(r.Db(100), 0.0, 0.05);
  EXPECT_NEAR(r.Db(10000), 0.0, 0.05);

  // With the fourth parameter at 1 the same band is kept instead of removed: the centre passes at
  // 0 dB and distant frequencies are cut.
  CNotchFilter slot;
  Params(slot, {0, 1000, 50, 1});
  const auto s = MeasureImpulseResponse(slot, 44100, 131072);
  EXPECT_NEAR(s.Db(1000), 0.0, 0.02);
  EXPECT_LT(s.Db(100), -20);
}

TEST(Notch, AnUpperEdgePastHalfTheRateKeepsTheBandOrdered) {
  for (int centre : {20000, 21900, 30000}) {
    CNotchFilter f;
    // Two octaves around these centres would put the upper edge beyond 22050 Hz, and the last
    // centre is itself beyond it.
    Params(f, {0, centre, 200});
    const auto r = MeasureImpulseResponse(f, 44100, 16384);
    ASSERT_TRUE(r.ok);
    EXPECT_LT(f.LowerEdge(), f.UpperEdge()) << centre;
    EXPECT_LE(f.UpperEdge(), 22050.0) << centre;
    // 8388607 is the largest 24-bit sample; an unstable section's growing output would run into
    // it.
    for (int32_t v : r.output) ASSERT_LT(std::abs(v), 8388607) << "the section must stay stable";
  }
}

TEST(Averaging, IsTheMeanOfTheWindowAlignedWithItsInput) {
  const int n = 20;
  CAverageFilter f;
  Params(f, {0, n});
  const auto r = MeasureImpulseResponse(f, 44100);
  for (double hz : {100.0, 1000.0, 1500.0, 3000.0}) {
    const double x = std::numbers::pi * hz / 44100;
    // The window's first null is at 44100 / 20 = 2205 Hz. At 3000 Hz the sine quotient is
    // negative, so the logarithm needs its absolute value.
    const double expected = 20 * std::log10(std::abs(std::sin(n * x) / (n * std::sin(x))));
    EXPECT_NEAR(r.Db(hz), expected, 0.05) << hz;
  }
  // Mono and stereo alike take the current sample and the N - 1 before it.
  for (int channels : {1, 2}) {
    // A window of one sample is its own mean, so the output must equal the input exactly; a shift
    // by even one frame would show.
    CAverageFilter one;
    Params(one, {0, 1});
    const std::vector<int32_t> input = vxtest::Noise(0.3, 3000, channels, 2);
    EXPECT_TRUE(vxtest::RunFilterBlocks(one, input, channels, 44100, 512).output == input) << channels;
  }
}

TEST(Averaging, WindowIsKeptInsideTheLookBehind) {
  struct Case {
    int asked, mono, stereo;
  } cases[] = {{0, 1, 1}, {-5, 1, 1}, {1, 1, 1}, {129, 129, 129}, {130, 130, 129}, {256, 256, 129}, {100000, 256, 129}};
  for (const Case& c : cases) {
    CAverageFilter f;
    Params(f, {0, c.asked});
    // Requests below 1 become 1. The upper limit depends on the channels, 256 for mono and 129 for
    // stereo, so 130 is kept in mono but cut to 129 in stereo.
    EXPECT_EQ(f.WindowFor(1), c.mono) << c.asked;
    EXPECT_EQ(f.WindowFor(2), c.stereo) << c.asked;
    const vxtest::FilterRun run = vxtest::RunFilterBlocks(f, vxtest::Noise(0.3, 3000, 2, 2), 2, 44100, 700);
    EXPECT_TRUE(run.Ok()) << c.asked;
  }
}

TEST(MovingAverageRecord, KeepsTheMeanOfTheLastValues) {
  MovingAverage m;
  m.Init(3);
  for (double v : {3.0, 6.0}) m.Add(v);
  // Until the window is full the mean is over the values added so far: (3 + 6) / 2, not a division
  // by 3.
  EXPECT_DOUBLE_EQ(m.Mean(), 4.5);
  for (double v : {9.0, 12.0}) m.Add(v);
  // The fourth value pushes out the oldest: (6 + 9 + 12) / 3 = 9.
  EXPECT_DOUBLE_EQ(m.Mean(), 9.0);
  m.Init(-1);
  // A length out of range, negative or too large, falls back to 2 rather than to the nearest
  // limit.
  EXPECT_EQ(m.N, 2);
  m.Init(20000000);
  EXPECT_EQ(m.N, 2);
  m.Free();
}

class OrderAPresets : public vxtest::PresetTest {
 protected:
  // Reads the raw Set line from the file, so the stored order is checked without going through the
  // filter's own loading. The section has the folder's name, and a missing key gives an empty
  // string.
  std::string Set(const std::string& folder, const std::string& name) {
    return platform::GetPrivateProfileString(folder, "Set", "", Root() / folder / (name + ".pst"));
  }
};

TEST_F(OrderAPresets, AreWrittenInOrderAAndReadBackWithKeepResidue) {
  CBandpassFilter f;
  Params(f, {2, 300, 4000, 0, 1, 1});
  ASSERT_EQ(f.SavePreset("Band"), 1);
  // Order A puts the two corners ahead of the slope index: parameters 2, 300, 4000 are stored as
  // 300, 4000, 2, and loading has to undo that.
  EXPECT_EQ(Set("BandPass", "Band"), "300,4000,2,0,1,1,0,0,0,0,0");
  CBandpassFilter g;
  ASSERT_EQ(g.LoadPreset("Band"), 0);
  EXPECT_EQ(std::vector<int32_t>(g.m_nParam, g.m_nParam + 6), (std::vector<int32_t>{2, 300, 4000, 0, 1, 1}));
  // The two calls report in opposite senses: saving returns 1 when it worked and 0 for an empty
  // name, loading returns 0 when it worked and 1 when it failed.
  EXPECT_EQ(f.SavePreset(""), 0);
  EXPECT_EQ(g.LoadPreset("Absent"), 1);

  CNotchFilter n;
  Params(n, {0, 60, 20, 1, 7, 7});
  ASSERT_EQ(n.SavePreset("Hum"), 1);
  // The notch stores its first four parameters only; the two sevens are written as 0.
  EXPECT_EQ(Set("Notch", "Hum"), "60,20,0,1,0,0,0,0,0,0,0");
}

TEST_F(OrderAPresets, HandWrittenAndHostileFilesAreClamped) {
  std::filesystem::create_directories(Root() / "LowPass");
  // In order A these are a corner of -40, a second corner of 9, slope index 99 and characteristic
  // 7. Loading succeeds and pulls the values into range instead of refusing the file.
  vxtest::WriteBytes(Root() / "LowPass" / "Hand.pst", "[LowPass]\r\nSet=-40,9,99,0,7,1,0,0,0,0,0\r\n");
  CLowPassFilter f;
  ASSERT_EQ(f.LoadPreset("Hand"), 0);
  EXPECT_EQ(f.m_nParam[0], 3);  // slope index
  EXPECT_EQ(f.m_nParam[1], 1);  // corner
  EXPECT_EQ(f.m_nParam[4], 1);  // characteristic
  EXPECT_EQ(f.m_nParam[5], 1);
  EXPECT_TRUE(vxtest::RunFilterBlocks(f, vxtest::Noise(0.1, 2000, 1, 1), 1, 44100, 512).Ok());
}

}  // namespace
