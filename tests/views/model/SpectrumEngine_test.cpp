/*
 * Synthetic sample blocks with known partials go into a spectrum engine, and the expected bins,
 * levels and texts are worked out from the same numbers. In the fixture, engine flags are set
 * first, Configure then rebuilds the engine for a sample rate and transform size, and AnalyzeBlock
 * feeds it blocks whose results land in the shared graph arrays. Later steps of a test run on the
 * same engine, so flags left by one step still hold in the next unless they are set again. The
 * last tests cover the feed buffer, an engine without arrays and the lookup tables without the
 * fixture.
 */
#include "views/model/SpectrumEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

// Amplitudes are given as fractions of this value, so the expected dB figures hold only while it
// matches the level the engine reads as full scale.
constexpr double kFullScale = 8388352.0;
using Partials = std::vector<std::pair<double, double>>;  // (Hz, amplitude as a fraction of full scale)

// The partials are cosines in phase at t = 0, where their amplitudes add up: 0.5 and 0.05 give
// 0.55 of full scale. An empty list gives silence.
double Sum(const Partials& partials, double t) {
  double v = 0;
  for (auto [frequency, amplitude] : partials) v += amplitude * kFullScale * std::cos(2 * std::numbers::pi * frequency * t);
  return v;
}

// A right list makes the block stereo, with left and right samples interleaved; without it the
// block is mono. startFrame continues the waveform of an earlier block, so a tone split over
// several blocks has no phase jump at the joins.
SpectrumFeedBlock Block(int rate, size_t frames, const Partials& left, const Partials* right = nullptr,
                        size_t startFrame = 0) {
  SpectrumFeedBlock block;
  block.sampleRate = rate;
  block.channels = right ? 2 : 1;
  for (size_t f = 0; f < frames; ++f) {
    // The cast comes before the division: in integers, t would stay 0 for the whole first second.
    const double t = double(startFrame + f) / rate;
    block.samples.push_back(static_cast<int32_t>(std::lround(Sum(left, t))));
    if (right) block.samples.push_back(static_cast<int32_t>(std::lround(Sum(*right, t))));
  }
  return block;
}

// The engine holds a pointer to the graph, which is declared first and therefore outlives it.
class SpectrumEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed 6 x 12 extent per character keeps the graph's layout independent of installed fonts.
    graph.SetTextMeasure([](const std::string& s) { return GraphTextExtent{static_cast<int>(s.size()) * 6, 12}; });
    // The -150 is the bottom of the y range, and the level that silent bins are clipped to in the
    // display law test.
    graph.Create(8, 1401, {0, 0, 800, 300}, kGraphDrawLine, false, false, 10, 22000, -150, 0);
    engine.SetGraph(&graph);
    engine.m_redraw = [this] { ++redraws; };
    ASSERT_TRUE(engine.Allocate());
  }
  // FFT size index (5 = 2048) at a rate, the standard FFT unless the flags say otherwise.
  void Configure(int rate, int sizeIndex = 5) {
    // The rate must be in place before Reconfigure, and flags such as the window type or the
    // decimation before Configure. The ASSERT leaves this helper, not the calling test.
    engine.m_nSampleRate = rate;
    ASSERT_TRUE(engine.Reconfigure(sizeIndex));
    engine.ApplyDisplayMode();
  }
  int PeakBin() const { return graph.m_nPeakPoint; }
  // Needs a pass that marked a peak: without one the index can be -1, as in band mode, and the
  // cast would turn that into a huge subscript.
  double PeakFrequency() const { return graph.m_pX[static_cast<size_t>(graph.m_nPeakPoint)]; }
  // Skips the four characters of "THD="; stod then passes over the padding blanks and stops at the
  // percent sign.
  double ThdPercent() const { return std::stod(engine.m_strThd.substr(4)); }

  CGraphPlot graph;
  CSpectrumEngine engine;
  int redraws = 0;
};

TEST_F(SpectrumEngineTest, FftAndHighPrecisionFindTheToneAndTheThdOfItsThirdHarmonic) {
  const Partials tone = {{1000, 0.5}, {3000, 0.05}};  // third harmonic at a tenth: THD 9.95 %
  // The harmonic is measured against the root of both powers, 0.5025, not against the
  // fundamental's 0.5.
  const double expected = 100 * 0.05 / std::sqrt(0.5 * 0.5 + 0.05 * 0.05);
  for (bool highPrecision : {false, true}) {
    SCOPED_TRACE(highPrecision ? "high precision" : "standard");
    engine.m_bHighPrecision = highPrecision;
    engine.m_bShowPeak = engine.m_bShowThd = true;
    Configure(44100);
    engine.AnalyzeBlock(Block(44100, 4096, tone));
    // The high precision points are spread evenly from 10 Hz to 22050 Hz, 2047 steps of 10.77 Hz;
    // the standard transform has bins of 21.53 Hz. The peak may miss the tone by half a step.
    const double binWidth = highPrecision ? (22050.0 - 10) / 2047 : 44100.0 / 2048;
    EXPECT_NEAR(PeakFrequency(), 1000, binWidth / 2 + 1e-9);
    EXPECT_NEAR(ThdPercent(), expected, 0.15) << engine.m_strThd;
    EXPECT_EQ(engine.m_strThd.size(), std::string("THD=   9.950%").size());
    EXPECT_EQ(graph.m_nPoints, highPrecision ? 2048 : 1024);
  }
  // A pure tone: small but not zero (leakage beyond the 8 bins either side counts).
  engine.m_bHighPrecision = false;
  Configure(44100);
  engine.AnalyzeBlock(Block(44100, 2048, {{1000, 0.5}}));
  EXPECT_GT(ThdPercent(), 0);
  EXPECT_LT(ThdPercent(), 0.5);
  EXPECT_EQ(engine.m_strThd.substr(0, 4), "THD=");
  // The number fills eight characters after "THD=", so four decimals put the point at index 7,
  // where three would put it at 8.
  EXPECT_EQ(engine.m_strThd.find('.'), 7u) << "four decimals at 1 % or less: " << engine.m_strThd;
}

TEST_F(SpectrumEngineTest, ReadsEachBinFromItsOwnTransformElements) {
  // A cosine exactly on bin 100 through the rectangular window: all of it in bin 100, nothing in
  // its neighbours, and a DC offset only in bin 0.
  engine.m_nWindowType = 7;
  Configure(44100);
  // 2153.32 Hz makes exactly 100 cycles in 2048 frames, so nothing leaks into other bins apart
  // from the rounding to whole samples.
  const double bin = 100 * 44100.0 / 2048;
  SpectrumFeedBlock block = Block(44100, 2048, {{bin, 0.25}});
  engine.AnalyzeBlock(block);
  // A cosine reads as twice its amplitude, here 0.5 or -6.02 dB. The constant further down reads
  // as four times its value, -6.43 dB, as its energy is not split between a positive and a
  // negative frequency.
  EXPECT_NEAR(graph.m_pY[100], 20 * std::log10(2 * 0.25), 1e-3);
  EXPECT_LT(graph.m_pY[99], -140);
  EXPECT_LT(graph.m_pY[101], -140);
  EXPECT_NEAR(graph.m_pX[100], bin, 1e-9);

  Configure(44100);
  for (int32_t& s : block.samples) s = 1000000;
  engine.AnalyzeBlock(block);
  EXPECT_NEAR(graph.m_pY[0], 20 * std::log10(4 * 1000000 / kFullScale), 1e-3);
  EXPECT_LT(graph.m_pY[1], -140);
}

TEST_F(SpectrumEngineTest, CollectsWindowsAcrossBlocksWithDecimationAndDropsTheRest) {
  Configure(44100);
  const Partials tone = {{1000, 0.5}};
  engine.AnalyzeBlock(Block(44100, 1000, tone, &tone));
  // The count is in frames, not samples: the stereo block holds 2000 samples.
  EXPECT_EQ(engine.m_nCollected, 1000);
  EXPECT_EQ(graph.m_pY[46], -100) << "nothing transformed yet (the display law's placeholder)";
  // The first 1048 frames complete the window of 2048 and the other 3048 are dropped. Bin 46 lies
  // at 990.5 Hz, the nearest to the tone.
  engine.AnalyzeBlock(Block(44100, 4096, tone, &tone, 1000));
  EXPECT_EQ(engine.m_nCollected, 0) << "window full: the rest of the block is dropped";
  EXPECT_GT(graph.m_pY[46], -20);

  engine.m_nDecimation = 2;
  Configure(44100);
  // Keeping every second frame halves the rate to 22050 Hz, whose upper limit is 11025 Hz.
  EXPECT_EQ(engine.m_dStopFreq, 11025);
  engine.AnalyzeBlock(Block(44100, 1001, tone));
  EXPECT_EQ(engine.m_nCollected, 501) << "frames 0, 2, 4 ... of the block";

  // A window of two seconds or more tells the user to wait until it is full.
  engine.m_nDecimation = 1;
  // One second of samples leaves this window unfilled, and the third block completes it and clears
  // the title.
  Configure(44100, 11);
  engine.AnalyzeBlock(Block(44100, 44100, tone));
  EXPECT_EQ(graph.m_strTitle, kSamplingTitle);
  engine.AnalyzeBlock(Block(44100, 44100, tone));
  engine.AnalyzeBlock(Block(44100, 44100, tone));
  EXPECT_TRUE(graph.m_strTitle.empty());
}

TEST_F(SpectrumEngineTest, ChannelChoiceAndDualDisplay) {
  const Partials left = {{1000, 0.5}}, right = {{5000, 0.5}};
  struct Case {
    const char* name;
    SpectrumChannels channels;
    bool dual;
    bool stereoBlock;
    double peak;
    int trace2;
  } cases[] = {
      {"left only, dual on: one trace of the left", SpectrumChannels::LeftOnly, true, true, 1000, 0},
      {"right only", SpectrumChannels::RightOnly, false, true, 5000, 0},
      {"both, dual: left in the series, right in trace 2", SpectrumChannels::Both, true, true, 1000, 1024},
      {"mono block, dual: no second trace", SpectrumChannels::Both, true, false, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.m_Channels = c.channels;
    engine.m_bDualDisplay = c.dual;
    engine.m_bShowPeak = true;
    Configure(44100);
    engine.AnalyzeBlock(Block(44100, 2048, left, c.stereoBlock ? &right : nullptr));
    EXPECT_EQ(graph.m_nTrace2Count, c.trace2);
    EXPECT_EQ(engine.m_bSecondTraceFilled, c.trace2 > 0);
    if (c.trace2 == 0) {
      // Half a bin is 10.77 Hz, so 11 accepts the nearest bin and no other. The dual case looks at
      // bin 232, 4995.7 Hz, instead.
      EXPECT_NEAR(PeakFrequency(), c.peak, 11);
    } else {
      EXPECT_GT(graph.m_pTrace2Y[232], -20) << "5 kHz in the right trace";
      EXPECT_LT(graph.m_pY[232], -60);
    }
  }
  // Both channels without dual display: their mean.
  engine.m_bDualDisplay = false;
  Configure(44100);
  engine.AnalyzeBlock(Block(44100, 2048, left, &right));
  // Both tones are halved alike by the mean. They lie 0.44 and 0.2 of a bin off their bins'
  // centres, so their levels differ slightly and get 1 dB of room.
  EXPECT_NEAR(graph.m_pY[46], graph.m_pY[232], 1.0);
}

TEST_F(SpectrumEngineTest, DisplayLawsAndTheirFloors) {
  const Partials tone = {{1000, 0.5}};
  const SpectrumFeedBlock loud = Block(44100, 2048, tone), silent = Block(44100, 2048, {});
  // Fast: silence reads the 1e-64 floor (clipped by the y range).
  Configure(44100);
  engine.AnalyzeBlock(silent);
  EXPECT_EQ(graph.m_pY[46], -150);

  // Slow: a bin falls by 0.9 a pass after the signal stops, down to the 1e-6 floor.
  engine.m_nDisplayMode = 1;
  Configure(44100);
  engine.AnalyzeBlock(loud);
  const double top = graph.m_pY[46];
  engine.AnalyzeBlock(silent);
  EXPECT_NEAR(graph.m_pY[46], top + 20 * std::log10(0.9), 1e-9);
  // At 0.92 dB a pass, 200 passes would fall by 183 dB, well beyond the 120 dB down to the floor.
  for (int i = 0; i < 200; ++i) engine.AnalyzeBlock(silent);
  EXPECT_NEAR(graph.m_pY[46], -120, 1e-6);

  // Averaging: the count grows by one a pass; the mean of loud and silent is half the level.
  engine.m_nDisplayMode = 2;
  Configure(44100);
  // The count is the divisor of the coming pass, so it starts at 1 and stands at 3 after two
  // passes.
  EXPECT_EQ(engine.m_nAverageCount, 1);
  engine.AnalyzeBlock(loud);
  engine.AnalyzeBlock(silent);
  EXPECT_EQ(engine.m_nAverageCount, 3);
  EXPECT_NEAR(graph.m_pY[46], top + 20 * std::log10(0.5), 0.01);
  engine.Clear();
  EXPECT_EQ(engine.m_nAverageCount, 1);
  engine.SetHold(true);
  engine.AnalyzeBlock(loud);
  EXPECT_EQ(graph.m_pY[46], -150) << "held: nothing is sampled";
  engine.SetHold(false);
  engine.AnalyzeBlock(silent);
  EXPECT_NEAR(graph.m_pY[46], -120, 1e-6) << "Clear and Run start a fresh average";

  // The power option reads a sine's power, half its squared amplitude, in every law.
  for (int mode : {0, 1, 2}) {
    engine.m_nDisplayMode = mode;
    engine.m_bPowerSpectrum = false;
    Configure(44100);
    engine.AnalyzeBlock(loud);
    const double amplitude = graph.m_pY[46];
    engine.m_bPowerSpectrum = true;
    Configure(44100);
    engine.AnalyzeBlock(loud);
    // Half of the squared amplitude is 3.01 dB below the amplitude reading.
    EXPECT_NEAR(graph.m_pY[46], amplitude + 10 * std::log10(0.5), 1e-6) << "mode " << mode;
  }
}

TEST_F(SpectrumEngineTest, BandAnalysersPutTheToneInItsBandSteadily) {
  for (bool third : {false, true}) {
    SCOPED_TRACE(third ? "third-octave" : "octave");
    engine.m_bBandMode = true;
    engine.m_bBarGraph = true;
    engine.m_nOffset = 20;
    // The filters are built for the rate before Configure sets up the pass.
    engine.BuildBandFilters(44100, third);
    Configure(44100);
    EXPECT_EQ(engine.m_nN, 2205) << "blocks of 50 ms";
    const int bands = third ? 30 : 10;
    // Point 0 carries the lowest band edge, so band i sits at point i while its upper edge is
    // entry i - 1: the 1 kHz octave is point 6 and edge 5.
    ASSERT_EQ(graph.m_nPoints, bands + 1);
    EXPECT_TRUE(graph.m_bPickByX);
    double levels[2] = {};
    for (int pass = 0; pass < 4; ++pass) {
      engine.AnalyzeBlock(Block(44100, 2205, {{1000, 0.25}}, nullptr, size_t(pass) * 2205));
      // The first two passes let the filters settle; the last two are compared.
      if (pass >= 2) levels[pass - 2] = graph.m_pY[third ? 17 : 6];
    }
    int top = 1;
    for (int i = 1; i <= bands; ++i)
      if (graph.m_pY[static_cast<size_t>(i)] > graph.m_pY[static_cast<size_t>(top)]) top = i;
    EXPECT_NEAR(graph.m_pX[static_cast<size_t>(top)], engine.BandUpperEdges()[third ? 16 : 5], 1e-9)
        << "the 1 kHz band on top";
    EXPECT_NEAR(levels[0], 20 * std::log10(0.25), 1.0);
    EXPECT_NEAR(levels[0], levels[1], 0.2) << "the level is read over the block, not from its last sample";
    EXPECT_EQ(graph.m_nPeakPoint, -1);
    EXPECT_EQ(graph.m_pX[0], engine.LowestBandEdge());
  }
  // The 16 kHz octave band is the last bar at 44.1 kHz; at 8 kHz the bands above 4 kHz stay silent.
  engine.BuildBandFilters(44100, false);
  // 0.69315 is ln 2 rounded, and the rounding counts: an exact square root of 2 would differ by
  // about 0.03 Hz, far over the tolerance.
  EXPECT_NEAR(engine.BandUpperEdges()[9], 16000 * std::exp(0.69315 * 0.5), 1e-6);
  engine.BuildBandFilters(8000, false);
  Configure(8000);
  engine.AnalyzeBlock(Block(8000, 400, {{3000, 0.9}}));
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(std::isfinite(graph.m_pY[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(graph.m_pY[10], graph.m_dYMin) << "silent";
}

TEST_F(SpectrumEngineTest, SmoothingScalesEachBinsOwnPair) {
  Configure(44100);
  std::vector<double> data(2048, 0.0);
  // Bin b has its real part at 2b - 1 and its imaginary part at 2b, so the neighbours checked
  // below are bin 50's imaginary part and bin 49's.
  data[99] = 1200;  // bin 50's real part
  engine.SmoothSpectrum(data.data(), 2048);
  EXPECT_NEAR(data[99], 1200.0 / 12 * 1200 / 1200.1, 1e-3) << "the spike falls to its 12-bin mean";
  EXPECT_EQ(data[100], 0);
  EXPECT_EQ(data[98], 0);
}

TEST(SpectrumFeedBuffer, HandsOverTheNewestWholeBlockOnce) {
  CSpectrumFeedBuffer feed;
  SpectrumFeedBlock block;
  EXPECT_FALSE(feed.Take(block));
  const std::vector<int32_t> first = {1, 2, 3, 4}, second = {5, 6, 7};
  feed.Store(first.data(), first.size(), 2, 44100);
  // Stored before the first was taken, so it replaces it, along with its channel count and rate.
  feed.Store(second.data(), second.size(), 1, 22050);
  ASSERT_TRUE(feed.Take(block));
  EXPECT_EQ(block.samples, second);
  EXPECT_EQ(block.sampleRate, 22050);
  EXPECT_FALSE(feed.Take(block));
  EXPECT_EQ(block.samples, second) << "unchanged when nothing new arrived";
  // Five samples too many in three channels: the cut must respect the capacity and still end on a
  // whole frame.
  std::vector<int32_t> huge(CSpectrumFeedBuffer::kCapacitySamples + 5, 9);
  feed.Store(huge.data(), huge.size(), 3, 44100);
  ASSERT_TRUE(feed.Take(block));
  EXPECT_EQ(block.samples.size() % 3, 0u);
  EXPECT_LE(block.samples.size(), CSpectrumFeedBuffer::kCapacitySamples);
}

TEST(SpectrumEngine, WithoutArraysNoPassRuns) {
  // Allocate is not called here, so even a waiting block must start no pass and no redraw.
  CSpectrumEngine engine;
  int redraws = 0;
  engine.m_redraw = [&] { ++redraws; };
  const std::vector<int32_t> samples(4096, 1000);
  engine.Feed().Store(samples.data(), samples.size(), 1, 44100);
  engine.Analyze(true);
  engine.Analyze(false);
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(engine.m_nCollected, 0);
}

TEST(SpectrumEngineTables, ResolutionEntriesAndRanges) {
  // The first entry is 44100 / 2048, and each further one is half of the one before.
  EXPECT_EQ(ResolutionEntries(44100, 2048),
            (std::vector<std::string>{" 21.53Hz", " 10.77Hz", "  5.38Hz", "  2.69Hz", "  1.35Hz", "  0.67Hz"}));
  EXPECT_EQ(AmpRangeDb(3), -20);
  EXPECT_EQ(AmpRangeDb(4), -10);
  EXPECT_EQ(AmpRangeDb(9), -20);
}

}  // namespace
