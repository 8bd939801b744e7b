/*
 * Checks the gain rules and the noise estimator against results worked out separately: closed
 * forms and the standard library's Bessel functions for the gains, simulated noise periodograms
 * for the estimator. The gain tests run a double form and a fixed-point form, in which SNRs are
 * Q15 and gains are Q31. The estimator tests share a fixture that gives each test a freshly
 * initialised estimator, a seeded generator and a noise array. Update carries state from frame to
 * frame, so the order of the noise phases within a test matters.
 */
#include "dsp/NoiseSuppression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The gain formula written out with the library's Bessel functions, as an independent reference.
double ReferenceEphraimMalah(double w, double gamma) {
  // gamma must be above zero because it divides below. With w = 0.5 and gamma = 2, v is 1 and the
  // gain comes to about 0.641.
  const double v = w * gamma;
  return std::sqrt(kPi) / 2.0 * std::sqrt(v) / gamma * std::exp(-v / 2.0) *
         ((1.0 + v) * std::cyl_bessel_i(0.0, v / 2.0) + v * std::cyl_bessel_i(1.0, v / 2.0));
}

TEST(NoiseSuppression, ScaledBesselFunctionsMatchTheLibrary) {
  for (double x : {0.0, 0.05, 0.7, 2.0, 3.7, 3.8, 8.0, 40.0, 300.0}) {
    // The functions under test return the Bessel value already multiplied by exp(-x), so the
    // library value is scaled here. At x = 300 the raw I0 is about 4.5e128 while the scaled one is
    // about 0.023.
    const double e = std::exp(-x);
    EXPECT_NEAR(dsp::ScaledBesselI0(x), e * std::cyl_bessel_i(0.0, x), 1e-6 * e * std::cyl_bessel_i(0.0, x) + 1e-12)
        << "x=" << x;
    // The tolerance is relative; the added 1e-12 leaves room at x = 0, where the expected I1 is 0.
    EXPECT_NEAR(dsp::ScaledBesselI1(x), e * std::cyl_bessel_i(1.0, x), 1e-6 * e * std::cyl_bessel_i(1.0, x) + 1e-12)
        << "x=" << x;
  }
}

TEST(NoiseSuppression, WienerGainInDoubleAndQ31) {
  // The expected gain is xi / (1 + xi), so 3 gives 3/4 and 0.25 gives 0.2. A negative SNR counts
  // as 0; at -1 the plain formula would divide by zero.
  struct Case {
    double xi;
    double gain;
  } cases[] = {{0.0, 0.0}, {-1.0, 0.0}, {1.0, 0.5}, {3.0, 0.75}, {0.25, 0.2}, {1000.0, 1000.0 / 1001.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(dsp::WienerGain(c.xi), c.gain, 1e-12) << c.xi;
    const int32_t xiQ15 = static_cast<int32_t>(std::lround(c.xi * 32768.0));
    // The start value is visible to the check below: left unwritten, -5 would read as about
    // -2.3e-9, outside the 1e-9 tolerance around a gain of 0.
    int32_t g = -5;
    ASSERT_EQ(dsp::WienerGainUpdate(&xiQ15, &g, 1), dsp::NsStatus::kOk);
    EXPECT_NEAR(g / 2147483648.0, c.gain, 1e-9) << c.xi;
  }
  // The largest Q15 SNR stays below 1.0 in Q31 without wrapping.
  const int32_t huge = 2147483647;
  int32_t g = 0;
  dsp::WienerGainUpdate(&huge, &g, 1);
  // The largest Q15 value is an SNR of almost 65536, so the gain is about 1 - 1/65537, or
  // 2147450880 in Q31.
  EXPECT_GT(g, 2147450000);
  EXPECT_EQ(dsp::WienerGainUpdate(nullptr, &g, 1), dsp::NsStatus::kBadArgument);
  EXPECT_EQ(dsp::WienerGainUpdate(&huge, &g, 0), dsp::NsStatus::kBadArgument);
}

TEST(NoiseSuppression, EphraimMalahGainFollowsItsFormulaAndTendsToWiener) {
  for (double xi : {0.01, 0.3, 1.0, 5.0, 40.0}) {
    // The function takes the Wiener gain w, not the a priori SNR xi itself.
    const double w = xi / (1.0 + xi);
    for (double gamma : {0.2, 1.0, 2.5, 12.0, 90.0}) {
      const double expected = ReferenceEphraimMalah(w, gamma);
      // The double form is not limited to 1.0: xi = 40 with gamma = 0.2 gives about 2.14. A
      // relative tolerance therefore suits the wide spread of gains.
      EXPECT_NEAR(dsp::EphraimMalahGain(w, gamma), expected, 1e-6 * expected) << xi << " " << gamma;
    }
  }
  // For large v the MMSE amplitude gain approaches the Wiener gain.
  EXPECT_NEAR(dsp::EphraimMalahGain(0.9, 5000.0), 0.9, 0.001);
  // With v = 500000 the reference would multiply an infinite Bessel value by an exponential that
  // has become 0, giving NaN, so w itself is the expected value.
  EXPECT_NEAR(dsp::EphraimMalahGain(0.5, 1e6), 0.5, 1e-5);
  // Low a posteriori SNR raises the gain (the amplitude estimate, not the noisy bin, is kept).
  EXPECT_GT(dsp::EphraimMalahGain(0.5, 0.1), dsp::EphraimMalahGain(0.5, 2.0));
  EXPECT_EQ(dsp::EphraimMalahGain(0.0, 3.0), 0.0);
}

TEST(NoiseSuppression, EphraimMalahFixedPointSaturatesAndReportsOverflow) {
  // In Q31 these are 0.5, 0.5, 0.9, 0 and 0.5; the Q15 values of gamma are 2, 400, 3, 1 and 0.
  const std::vector<int32_t> w = {1073741824, 1073741824, 1932735283, 0, 1073741824};
  const std::vector<int32_t> gamma = {2 * 32768, 32768 * 400, 32768 * 3, 32768, 0};
  std::vector<int32_t> g(w.size(), -1);
  // The last pair alone causes the overflow status, yet the whole array is still written, as the
  // checks on the other elements show.
  EXPECT_EQ(dsp::EphraimMalahGainUpdate(w.data(), gamma.data(), g.data(), static_cast<int>(w.size())),
            dsp::NsStatus::kOverflow);
  EXPECT_NEAR(g[0] / 2147483648.0, ReferenceEphraimMalah(0.5, 2.0), 1e-6);
  EXPECT_NEAR(g[1] / 2147483648.0, ReferenceEphraimMalah(0.5, 400.0), 1e-6);
  EXPECT_NEAR(g[2] / 2147483648.0, ReferenceEphraimMalah(0.9, 3.0), 1e-6);
  EXPECT_EQ(g[3], 0);
  EXPECT_EQ(g[4], dsp::kQ31One);  // gamma 0: unbounded gain, limited to 1.0

  std::vector<int32_t> in = {1073741824, 1073741824};
  std::vector<int32_t> post = {32768 * 4, 32768 * 50};
  // The status belongs to one call: these gains stay below 1.0, so the earlier overflow does not
  // carry over.
  EXPECT_EQ(dsp::EphraimMalahGainUpdate(in.data(), post.data(), g.data(), 2), dsp::NsStatus::kOk);
}

// Periodograms of white noise: exponentially distributed around the noise power.
std::vector<double> NoiseFrame(std::mt19937& rng, int bins, double power) {
  std::exponential_distribution<double> e(1.0);
  std::vector<double> p(static_cast<size_t>(bins));
  for (double& v : p) v = power * e(rng);
  return p;
}

// The range is half open and must not be empty, since the sum is divided by to - from: 100 and 110
// average bins 100 to 109.
double Mean(const std::vector<double>& v, int from, int to) {
  return std::accumulate(v.begin() + from, v.begin() + to, 0.0) / (to - from);
}

class Mcra : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_mcra.Init(44100, 1024)); }
  dsp::McraNoiseEstimator m_mcra;
  std::mt19937 m_rng{7};
  std::vector<double> m_noise = std::vector<double>(513, 1.0);
};

TEST_F(Mcra, WindowLengthFollowsRateAndHop) {
  EXPECT_EQ(m_mcra.Bins(), 513);
  // 44100 / 512 is 86.13, which becomes 86 whole frames.
  EXPECT_EQ(m_mcra.WindowFrames(), 86);  // 1 s of 512-sample hops at 44.1 kHz
  dsp::McraNoiseEstimator other;
  EXPECT_TRUE(other.Init(16000, 512, 128));
  // The third argument replaces the default hop, so one second is 16000 / 128 = 125 frames.
  EXPECT_EQ(other.WindowFrames(), 125);
  EXPECT_FALSE(other.Init(0, 1024));
  EXPECT_FALSE(other.Init(44100, 1));
}

TEST_F(Mcra, EstimatesStationaryNoiseAndTracksARise) {
  // 200 frames cover more than two 86-frame windows, enough for the estimate to leave its starting
  // state.
  for (int f = 0; f < 200; ++f) m_mcra.Update(NoiseFrame(m_rng, 513, 1000.0).data(), m_noise.data());
  EXPECT_NEAR(Mean(m_noise, 0, 513), 1000.0, 80.0);
  // Noise 10 dB louder: the estimate follows within a few minimum-search windows.
  for (int f = 0; f < 400; ++f) m_mcra.Update(NoiseFrame(m_rng, 513, 10000.0).data(), m_noise.data());
  EXPECT_NEAR(Mean(m_noise, 0, 513), 10000.0, 1000.0);
  // ... and a fall at once, since the recursive average sees every frame.
  for (int f = 0; f < 100; ++f) m_mcra.Update(NoiseFrame(m_rng, 513, 1000.0).data(), m_noise.data());
  EXPECT_NEAR(Mean(m_noise, 0, 513), 1000.0, 100.0);
}

TEST_F(Mcra, SpeechInABandBarelyLeaksIntoTheNoiseEstimate) {
  for (int f = 0; f < 200; ++f) m_mcra.Update(NoiseFrame(m_rng, 513, 1000.0).data(), m_noise.data());
  // Thirty frames are well short of the 86-frame window, so the added power never fills a whole
  // window.
  for (int f = 0; f < 30; ++f) {
    std::vector<double> p = NoiseFrame(m_rng, 513, 1000.0);
    for (int k = 100; k < 110; ++k) p[static_cast<size_t>(k)] += 1000.0 * 300.0;  // 25 dB above the noise
    m_mcra.Update(p.data(), m_noise.data());
  }
  EXPECT_GT(m_mcra.PresenceProbability(105), 0.9);
  EXPECT_LT(m_mcra.PresenceProbability(300), 0.5);
  // A plain 0.95 average would stand near 236000 after 30 frames.
  EXPECT_LT(Mean(m_noise, 100, 110), 30000.0);
  EXPECT_NEAR(Mean(m_noise, 200, 500), 1000.0, 150.0);
}

TEST_F(Mcra, FixedPointFormMatchesTheDoubleForm) {
  dsp::McraNoiseEstimator twin;
  ASSERT_TRUE(twin.Init(44100, 1024));
  // Starts at 1 like m_noise, so both forms are handed the same initial values.
  std::vector<int32_t> noiseQ(513, 1);
  for (int f = 0; f < 50; ++f) {
    const std::vector<double> p = NoiseFrame(m_rng, 513, 5.0e6);
    std::vector<int32_t> pq(513);
    std::vector<double> pr(513);
    for (size_t k = 0; k < 513; ++k) {
      // The power is truncated once and the truncated value goes to both forms, so their inputs
      // are identical. A draw would have to exceed 429 times the mean to leave the int32 range.
      pq[k] = static_cast<int32_t>(p[k]);
      pr[k] = pq[k];
    }
    m_mcra.Update(pr.data(), m_noise.data());
    // An overflow status would be acceptable here; only a refusal of the arguments fails the test.
    EXPECT_NE(twin.Update(pq.data(), noiseQ.data()), dsp::NsStatus::kBadArgument);
    for (size_t k = 0; k < 513; ++k) {
      // Only the rounding of each frame's result differs.
      ASSERT_NEAR(noiseQ[k], m_noise[k], 20.0) << "frame " << f << " bin " << k;
    }
  }
  EXPECT_EQ(twin.Update(nullptr, noiseQ.data()), dsp::NsStatus::kBadArgument);
}

}  // namespace
