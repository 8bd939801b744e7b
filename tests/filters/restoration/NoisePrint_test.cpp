/*
 * Checks the averaged noise spectrum against a model that transforms a single frame. A pass goes
 * through StartPass, one or more Accumulate calls and FinishPass, after which CopySpectrum gives
 * the left and right results. The bin count set beforehand fixes the frame length at twice that
 * many samples per channel, and the tests vary how the selection fits into such frames.
 */
#include "filters/restoration/NoisePrint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SpectralFilterTestSupport.h"
#include "dsp/RealFft.h"
#include "dsp/WindowFunctions.h"

namespace {

class NoisePrintTest : public vxtest::VxTest {};

// The spectrum of one frame as the pass forms it: Hamming window, half-complex transform, entry k
// pairing positions 2k and 2k+1, magnitude / N truncated.
std::vector<double> OneFrameSpectrum(const std::vector<int32_t>& x, int channels, int c, int bins) {
  const int n = 2 * bins;
  std::vector<double> w(n), r(n);
  dsp::MakeHammingWindow(w.data(), n);
  for (int i = 0; i < n; ++i) r[i] = x[static_cast<size_t>(i) * channels + c] * w[i];
  dsp::RealFft fft(n);
  fft.Forward(r.data());
  // Sized to 2 * bins like the spectrum from CopySpectrum; the upper half stays zero, which the
  // whole-vector comparisons also check.
  std::vector<double> out(2 * bins, 0.0);
  for (int k = 0; k < bins; ++k)
    out[k] =
        static_cast<double>(static_cast<int64_t>(std::sqrt(r[2 * k] * r[2 * k] + r[2 * k + 1] * r[2 * k + 1]) / n));
  return out;
}

TEST_F(NoisePrintTest, ExactlyOneFrameAndOneAndAHalfGiveTheFirstFrame) {
  const int bins = 256;
  const auto x = spectral_test::Add(vxtest::Tone(3000, 0.3, 44100, 3 * bins, 2), vxtest::Noise(0.1, 3 * bins, 2, 9));
  const auto expectL = OneFrameSpectrum(x, 2, 0, bins);
  const auto expectR = OneFrameSpectrum(x, 2, 1, bins);
  // With 256 bins a frame is 512 samples per channel. A selection of 768 leaves 256 over, and
  // these must neither count as a second frame nor change the result.
  for (size_t frames : {size_t{2 * bins}, size_t{3 * bins}}) {
    CAverageFFT p;
    p.SetParams(bins, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(p.StartPass(2));
    p.Accumulate(x.data(), frames * 2, 2);
    p.FinishPass();
    EXPECT_EQ(p.FrameCount(), 1);
    std::vector<double> l, r;
    p.CopySpectrum(l, r);
    ASSERT_EQ(l.size(), 2u * bins);
    EXPECT_EQ(l, expectL);
    EXPECT_EQ(r, expectR);
  }
}

TEST_F(NoisePrintTest, AveragesTruncatedFrameMagnitudes) {
  const int bins = 128;
  const auto x = vxtest::Noise(0.2, 8 * bins, 1, 5);
  CAverageFFT p;
  p.SetParams(bins, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(p.StartPass(1));
  // Pieces of 100 do not divide the frame of 256, so the first frame takes two whole pieces and 56
  // samples of the third; the remainder must carry over to the next frame.
  for (size_t i = 0; i < x.size(); i += 100) p.Accumulate(x.data() + i, std::min<size_t>(100, x.size() - i), 1);
  p.FinishPass();
  EXPECT_EQ(p.FrameCount(), 4);
  std::vector<int64_t> sums(bins, 0);
  for (int f = 0; f < 4; ++f) {
    std::vector<int32_t> frame(x.begin() + f * 2 * bins, x.begin() + (f + 1) * 2 * bins);
    const auto s = OneFrameSpectrum(frame, 1, 0, bins);
    for (int k = 0; k < bins; ++k) sums[k] += static_cast<int64_t>(s[k]);
  }
  std::vector<double> l, r;
  p.CopySpectrum(l, r);
  // The average is an integer division of magnitudes already truncated: 1, 2, 2 and 2 sum to 7 and
  // give 1.
  for (int k = 0; k < bins; ++k) EXPECT_EQ(l[k], static_cast<double>(sums[k] / 4)) << k;
  EXPECT_EQ(l, r);  // a mono pass gives the same spectrum twice
}

TEST_F(NoisePrintTest, SilenceQuietNoiseAndShortSelections) {
  CAverageFFT p;
  p.SetParams(64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(p.StartPass(1));
  const auto silence = vxtest::Silence(1000);
  p.Accumulate(silence.data(), silence.size(), 1);
  p.FinishPass();
  std::vector<double> l, r;
  p.CopySpectrum(l, r);
  EXPECT_EQ(l, std::vector<double>(128, 0.0));

  // A few units of noise: every frame's magnitude / N is below 1, so the print is 0.
  std::vector<int32_t> quiet(1000);
  // The subtraction is unsigned, so remainders 0 and 1 wrap round and become -2 and -1 when stored
  // as int32_t.
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = (i * 7919) % 5 - 2;
  ASSERT_TRUE(p.StartPass(1));
  p.Accumulate(quiet.data(), quiet.size(), 1);
  p.FinishPass();
  p.CopySpectrum(l, r);
  EXPECT_EQ(l, std::vector<double>(128, 0.0));

  // Shorter than a frame: the padded frame counts once.
  const auto tone = vxtest::Tone(5000, 0.5, 44100, 100);
  ASSERT_TRUE(p.StartPass(1));
  p.Accumulate(tone.data(), tone.size(), 1);
  p.FinishPass();
  // The same object has already run two longer passes, so a count of 1 also shows that StartPass
  // begins afresh.
  EXPECT_EQ(p.FrameCount(), 1);
  p.CopySpectrum(l, r);
  double sum = 0;
  for (double v : l) sum += v;
  EXPECT_GT(sum, 0.0);
}

TEST_F(NoisePrintTest, BinCountIsClampedBeforeItSizesMemory) {
  CAverageFFT p;
  // Twice this bin count, the length of a frame, would no longer fit a 32-bit int, so the limit
  // has to apply in SetParams, before a pass works out any size.
  p.SetParams(1 << 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p.m_nParam[0], CAverageFFT::kMaxBins);
  p.SetParams(-3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p.m_nParam[0], CAverageFFT::kMinBins);
  ASSERT_TRUE(p.StartPass(2));
  EXPECT_EQ(p.BinCount(), CAverageFFT::kMinBins);
}

}  // namespace
