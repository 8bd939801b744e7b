/*
 * Checks the spectral filter in two ways: by the samples a run puts out, and by the per-bin curve
 * it holds. A run needs parameters and then a curve, set by points or loaded from a preset, before
 * StartRun; ProcessSamples and FinishRun then feed a sink whose contents are compared with the
 * input. Curve tests skip the run: they hand over spectra, call BuildCurves and compare single
 * bins with values worked out by hand. Presets are written as text into the fixture's temporary
 * folder, and refusals are read back from the recorded message boxes.
 */
#include "filters/restoration/SpectralFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "SpectralFilterTestSupport.h"
#include "filters/restoration/SweptSpectralFilter.h"

namespace {

using spectral_test::RunFilter;
constexpr int kRate = 44100;
constexpr double kUnit = kCurveUnitLevel;

class SpectralTest : public spectral_test::PresetFixture {};

// p3 = 1: 512 bins. Flat unit curve, gain 0 dB.
void SetFlat(CSpectralFilter& f, int sizeIndex = 1, int mode = 0) {
  f.SetParams(mode, 0, 0, sizeIndex, 50, 11, 1, 0, 0, 0, 0);
  // The bin count must agree with the size index given to SetParams: index 1 gives 1 << 9 = 512
  // bins, index 3 gives 2048. The 11 matches the point count in parameter 5.
  f.ResetCurvePoints(11, 1 << (sizeIndex + 8));
}

TEST_F(SpectralTest, FlatCurveReproducesTheInputAtEveryRateAndBlockSize) {
  for (int rate : {8000, 44100, 192000}) {
    // A block of one frame makes the filter gather a transform frame over many calls, while 32768
    // hands it the whole 5000-frame input at once. Output length and samples must not depend on
    // which it is.
    for (size_t block : {size_t{1}, size_t{4096}, size_t{32768}}) {
      for (int channels : {1, 2}) {
        CSpectralFilter f;
        SetFlat(f);
        const auto in =
            spectral_test::Add(vxtest::Tone(300, 0.3, rate, 5000, channels), vxtest::Noise(0.1, 5000, channels));
        const auto out = RunFilter(f, in, rate, channels, block);
        ASSERT_EQ(out.size(), in.size());
        // The limit of 2 is in sample units, not a ratio; it leaves room only for rounding on the
        // way through the transform and back.
        EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 2) << rate << " " << block << " " << channels;
      }
    }
  }
}

TEST_F(SpectralTest, CurveAttenuatesExactlyTheBandsItNames) {
  // 2048 bins at 44100 Hz: bin j is j x 10.77 Hz. Unity up to bin 150, -40 dB from 170 to 400,
  // unity again from 420.
  CSpectralFilter f;
  f.SetParams(0, 0, 0, 3, 50, 6, 1, 0, 0, 0, 0);
  const CurvePoint pts[6] = {
      {1, kUnit, kUnit},   {150, kUnit, kUnit}, {170, kUnit / 100, kUnit / 100}, {400, kUnit / 100, kUnit / 100},
      {420, kUnit, kUnit}, {2048, kUnit, kUnit}};
  // At 10.77 Hz per bin the tones fall near bins 93, 279 and 557, well inside the unity, -40 dB
  // and second unity stretches, so none sits on a ramp between points. A level of kUnit / 100 is
  // 20 * log10(1 / 100) = -40 dB.
  f.SetCurvePoints(pts, 6, 2048, kRate);
  const int frames = kRate;
  const double pass1 = 1000, stop = 3000, pass2 = 6000;
  auto in = spectral_test::Add(vxtest::Tone(pass1, 0.2, kRate, frames), vxtest::Tone(stop, 0.2, kRate, frames));
  in = spectral_test::Add(in, vxtest::Tone(pass2, 0.2, kRate, frames));
  const auto out = RunFilter(f, in, kRate, 1, 4096);
  ASSERT_EQ(out.size(), in.size());
  // Drops 8192 frames, two 4096-sample transform frames, at each end, so the start and end of the
  // run don't colour the measurement.
  const auto seg = spectral_test::Channel(out, 1, 0, 8192, frames - 8192);
  const auto ref = spectral_test::Channel(in, 1, 0, 8192, frames - 8192);
  // Measures input and output over the same segment, so the tone's own level and the segment
  // length cancel out of the ratio.
  auto db = [&](double hz) {
    return 20 * std::log10(spectral_test::ToneAmplitude(seg, hz, kRate) / spectral_test::ToneAmplitude(ref, hz, kRate));
  };
  std::printf("Spectral: %g Hz %.3f dB, %g Hz %.3f dB, %g Hz %.3f dB\n", pass1, db(pass1), stop, db(stop), pass2,
              db(pass2));
  EXPECT_NEAR(db(pass1), 0.0, 0.05);
  EXPECT_NEAR(db(pass2), 0.0, 0.05);
  EXPECT_NEAR(db(stop), -40.0, 0.5);
}

TEST_F(SpectralTest, GainParameterScalesTheOutput) {
  CSpectralFilter f;
  f.SetParams(0, 0, -6, 1, 50, 11, 1, 0, 0, 0, 0);
  f.ResetCurvePoints(11, 512);
  const auto in = vxtest::Tone(1000, 0.4, kRate, 20000);
  const auto out = RunFilter(f, in, kRate, 1, 4096);
  // Parameter 2 is the gain in dB: -6 gives a factor of 10^(-0.3), about 0.501.
  EXPECT_NEAR(vxtest::Rms(spectral_test::Channel(out, 1, 0, 2000, 18000)) /
                  vxtest::Rms(spectral_test::Channel(in, 1, 0, 2000, 18000)),
              std::pow(10, -6 / 20.0), 1e-3);
}

TEST_F(SpectralTest, CurvesOfTheEqModes) {
  CSpectralFilter f;
  const int B = 256;
  const CurvePoint pts[2] = {{0, kUnit, kUnit}, {10, 2 * kUnit, 0}};
  // Levels between points are interpolated linearly: bin 5 lies halfway from bin 0 at 1 unit to
  // bin 10 at 2 units, hence 1.5.
  f.SetCurvePoints(pts, 2, B, 1000);  // 500 Hz Nyquist: bin j is j x 500 / 256 Hz
  // Bins after the last point hold its value.
  EXPECT_DOUBLE_EQ(f.LeftCurve()[5], 1.5 * kUnit);
  EXPECT_DOUBLE_EQ(f.LeftCurve()[200], 2 * kUnit);
  EXPECT_EQ(f.LeftCurve().size(), static_cast<size_t>(B));

  std::vector<double> S(B, 10.0);
  // The zero bin drives the inverse in mode 2 into its cap, and the 40 sets the maximum that mode
  // 1 divides by.
  S[3] = 0.0;
  S[7] = 40.0;
  // Mode 1: S / max(S) times the breakpoint curve.
  f.RestartSampling(1);
  f.SetSourceSpectrum(S.data(), B);
  f.BuildCurves(1000, B);
  EXPECT_DOUBLE_EQ(f.LeftCurve()[20], 10.0 / 40.0 * 2 * kUnit);

  // Mode 2: mean / (S + 0.01), at most 100.
  f.RestartSampling(2);
  f.SetSourceSpectrum(S.data(), B);
  f.BuildCurves(1000, B);
  double mean = 0;
  for (double v : S) mean += v;
  mean /= B;
  // The mean is (254 * 10 + 0 + 40) / 256, about 10.08, so bin 20 comes to about 1.007 times the 2
  // units held after the last point.
  EXPECT_DOUBLE_EQ(f.LeftCurve()[20], mean / 10.01 * 2 * kUnit);
  // With S = 0 the quotient is about 1008 and is cut to 100. The breakpoint curve at bin 3 is 1 +
  // 3 / 10 = 1.3 units.
  EXPECT_DOUBLE_EQ(f.LeftCurve()[3], 100 * 1.3 * kUnit);
  // The right curve is always a copy of the left one.
  std::vector<double> l(B), r(B);
  int n = 0;
  // The second point was given a right level of 0, so equal arrays show that the right levels of
  // the points play no part. The caller's arrays must hold the full bin count.
  f.GetCurves(&n, r.data(), l.data());
  EXPECT_EQ(n, B);
  EXPECT_EQ(l, r);
}

TEST_F(SpectralTest, SpectralDifferenceBandAndTapers) {
  const int B = 256;
  const auto root = m_temp / "Presets";
  std::filesystem::create_directories(root / "Spectral");
  // Band 1000..2000 Hz at 8000 Hz (bins 64..128), flat unit curve.
  std::ofstream(root / "Spectral" / "Diff.pst")
      << "[Spectral]\nSet=3,0,0,0,50,2,0,0,1000,2000,0\nBin=0,256,\nAmp=" << kUnit / 256 << "," << kUnit / 256
      << ",\nAmp2=1,1,\n";
  CSpectralFilter f;
  std::vector<double> S(B, 10.0), D(B, 40.0);
  // LoadPreset returns 0 on success, the reverse of SavePreset, which returns 1. The preset text
  // is already on disk here, because the temporary stream closes at the end of its statement.
  ASSERT_EQ(f.LoadPreset("Diff"), 0);
  f.SetSourceSpectrum(S.data(), B);
  f.SetDestSpectrum(D.data(), B);
  f.BuildCurves(8000, B);
  const auto& c = f.LeftCurve();
  EXPECT_DOUBLE_EQ(c[64], kUnit);                    // at the lower edge
  // Inside the band the curve is D / S = 4, blended in from 1 at the edge. The lower taper is B /
  // 64 = 4 bins wide, so bin 66 is halfway: 0.5 * 4 + 0.5 * 1 = 2.5.
  EXPECT_DOUBLE_EQ(c[66], (0.5 * 4 + 0.5) * kUnit);  // u = 2/4
  EXPECT_DOUBLE_EQ(c[100], 4 * kUnit);
  EXPECT_DOUBLE_EQ(c[127], (0.5 * 4 + 0.5) * kUnit);  // B/128 = 2: u = 1/2
  EXPECT_DOUBLE_EQ(c[128], kUnit);
  EXPECT_DOUBLE_EQ(c[200], kUnit);
}

TEST_F(SpectralTest, SamplingNeedsTwoSecondsOfFramesAndRebuildsTheCurve) {
  CSpectralFilter f;
  f.SetParams(1, 0, 0, 3, 50, 11, 1, 0, 0, 0, 0);  // Spectral Copy, 2048 bins
  f.ResetCurvePoints(11, 2048);
  ASSERT_TRUE(f.StartRun({.sampleRate = kRate, .channels = 1}));
  // Two seconds are 88200 samples; at a hop of 2048, half of the 4096-sample frame, that makes 43
  // whole frames. The input below covers 50 hops, enough to complete the sampling.
  EXPECT_EQ(f.SamplingTarget(), 43);
  VectorSampleSink sink;
  const auto in = vxtest::Tone(2000, 0.3, kRate, 2048 * 50);
  f.ProcessSamples(in.data(), in.size(), kRate, sink);
  f.FinishRun(sink, false);
  EXPECT_TRUE(f.IsSampled());
  // The copy curve peaks at the tone's bin (2000 Hz ~ bin 186) and is far lower elsewhere.
  const auto& c = f.LeftCurve();
  const auto peak = std::max_element(c.begin(), c.end()) - c.begin();
  EXPECT_NEAR(static_cast<double>(peak), 2000.0 * 2048 / 22050, 2.0);
  EXPECT_LT(c[1000], c[peak] / 100);
}

TEST_F(SpectralTest, PresetRoundTripAndHostileSizes) {
  CSpectralFilter a;
  a.SetParams(2, 3, 6, 4, 75, 3, 1, 1, 100, 5000, 0);
  const CurvePoint pts[3] = {{1, kUnit, kUnit / 2}, {100, kUnit / 3, kUnit}, {4096, kUnit * 2, kUnit}};
  a.SetCurvePoints(pts, 3, 4096, kRate);
  ASSERT_EQ(a.SavePreset("EQ"), 1);
  CSpectralFilter b;
  ASSERT_EQ(b.LoadPreset("EQ"), 0);
  // Index 5, the point count, is checked through PointCount instead.
  for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(b.m_nParam[i], a.m_nParam[i]) << i;
  EXPECT_EQ(b.PointCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.Points()[i].bin, pts[i].bin);
    // The tolerance is relative, since the levels pass through decimal text in the preset.
    EXPECT_NEAR(b.Points()[i].left, pts[i].left, pts[i].left * 1e-5);
  }
  EXPECT_EQ(b.BinCount(), 4096);

  const auto root = m_temp / "Presets" / "Spectral";
  std::ofstream(root / "Big.pst") << "[Spectral]\nSet=0,0,0,40,200,2,0,0,0,0,0\nBin=1,2,\nAmp=1,1,\nAmp2=1,1,\n";
  ASSERT_EQ(b.LoadPreset("Big"), 0);
  // Out-of-range values are clamped, not refused: size index 40 becomes 8, which means 1 << 16 =
  // 65536 bins, and hop 200 becomes 90.
  EXPECT_EQ(b.m_nParam[3], 8);
  EXPECT_EQ(b.m_nParam[4], 90);
  EXPECT_EQ(b.BinCount(), 65536);
  std::ofstream(root / "Bad.pst") << "[Spectral]\nSet=0,0,0,1,50,3,0,0,0,0,0\nBin=1,2,\nAmp=1,1,\nAmp2=1,1,\n";
  EXPECT_EQ(b.LoadPreset("Bad"), 1);
  // Bad.pst announces three points but lists two. The failed load must leave the earlier
  // parameters in place: the index is still 8 from Big, not the 1 in this preset.
  EXPECT_EQ(b.m_nParam[3], 8);
  EXPECT_EQ(m_boxes.LastText(), "ERROR: Cannot load filter preset, please delete, then re-save this filter preset.");
}

TEST_F(SpectralTest, HopsAboveHalfAFrameStillReproduceTheInput) {
  for (int hop : {50, 70, 90}) {
    CSpectralFilter f;
    // Parameter 4 is the hop as a percentage of the frame. At 90 only about a tenth of each frame
    // overlaps the next, and the overlap must still add up to unity.
    f.SetParams(0, 0, 0, 0, hop, 11, 0, 0, 0, 0, 0);
    f.ResetCurvePoints(11, 256);
    const auto in = vxtest::Noise(0.3, 9000, 2, 21);
    const auto out = RunFilter(f, in, kRate, 2, 1000);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 2) << hop;
  }
}

TEST_F(SpectralTest, CurvesAndSpectraHandedOverMidRunForAnotherSize) {
  CSpectralFilter f;
  SetFlat(f, 0);  // 256 bins
  const auto in = vxtest::Noise(0.2, 30000, 2, 8);
  VectorSampleSink sink;
  ASSERT_TRUE(f.StartRun({.sampleRate = kRate, .channels = 2}));
  f.ProcessSamples(in.data(), 20000, kRate, sink);
  const CurvePoint pts[2] = {{0, kUnit, kUnit}, {65536, kUnit, kUnit}};
  // The run works with 256 bins, so points for 65536 bins and spectra of only 10 values must
  // neither resize it nor be read past their end.
  f.SetCurvePoints(pts, 2, 65536, kRate);
  const std::vector<double> few(10, 5.0);
  f.SetSourceSpectrum(few.data(), 10);
  f.SetDestSpectrum(few.data(), 10);
  f.ProcessSamples(in.data() + 20000, 20000, kRate, sink);
  f.ResetCurvePoints(11, 65536);
  f.ProcessSamples(in.data() + 40000, in.size() - 40000, kRate, sink);
  f.FinishRun(sink, false);
  ASSERT_EQ(sink.samples.size(), in.size());
  EXPECT_LE(spectral_test::MaxAbsDifference(in, sink.samples), 2);
  // The running size wins over both later calls that named 65536 bins.
  EXPECT_EQ(f.LeftCurve().size(), 256u);
}

TEST_F(SpectralTest, RunShorterThanOneFrameStillWritesEverySample) {
  CSpectralFilter f;
  SetFlat(f, 3);
  const auto in = vxtest::Noise(0.2, 100, 2, 2);
  // 100 frames never fill a 4096-sample transform frame, so the output depends on Finish flushing
  // what is held.
  const auto out = RunFilter(f, in, kRate, 2, 4096);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 2);
}

TEST_F(SpectralTest, StartWithoutCurvesIsRefused) {
  CSpectralFilter f;
  f.SetParams(0, 0, 0, 1, 50, 11, 0, 0, 0, 0, 0);
  EXPECT_FALSE(f.StartRun({.sampleRate = kRate, .channels = 1}));
  EXPECT_EQ(m_boxes.LastText(), "No noise sample has been stored yet. Please sample noise before running this filter.");
}

TEST_F(SpectralTest, SweptFormNeverSamplesButShowsTheSpectrum) {
  CSweptSpectralFilter f;
  EXPECT_EQ(f.m_nFilterType, 62);
  EXPECT_EQ(f.GetShortName(), "SweptSpectral");
  f.SetParams(1, 0, 0, 1, 50, 11, 1, 1, 0, 0, 0);
  f.ResetCurvePoints(11, 512);
  // A copy, so the check after the run compares against the values from before it.
  const auto before = f.LeftCurve();
  const auto in = vxtest::Tone(3000, 0.3, kRate, kRate);
  const auto out = RunFilter(f, in, kRate, 1, 4096);
  EXPECT_EQ(f.LeftCurve(), before);
  EXPECT_FALSE(f.IsSampled());
  // Mode 1 would take samples in the plain filter; here not even one frame may be counted.
  EXPECT_EQ(f.SampledCount(), 0);
  EXPECT_EQ(f.FadeLength(), 0u);
  std::vector<double> display(512);
  f.GetSpectrum(512, display.data());
  const auto peak = std::max_element(display.begin(), display.end()) - display.begin();
  EXPECT_NEAR(static_cast<double>(peak), 3000.0 * 512 / 22050, 2.0);
  EXPECT_LE(spectral_test::MaxAbsDifference(in, out), 2);
}

}  // namespace
