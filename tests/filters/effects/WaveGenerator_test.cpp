// The test-signal and noise generator: exact file lengths while both threads are slowed at random,
// the shapes and sweeps it writes, the colours its chain presets make of white noise, its checks,
// its presets, and runs stopped midway (file and preview against a transport that consumes the
// stream on a thread of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "dsp/RealFft.h"
#include "filters/effects/RegisterEffectFilters.h"
#include "filters/effects/WaveGenerator.h"
#include "filters/framework/FrameworkTestUtil.h"
#include "platform/Globals.h"
#include "platform/Pump.h"
#include "resources/StringTable.h"
#include "settings/VxGlobals.h"
#include "support/Fixtures.h"
#include "wave/TransportInterface.h"
#include "wave/WaveBuffer.h"

namespace fs = std::filesystem;

namespace {

// Spelled out here, so the file does not depend on M_PI being defined.
constexpr double kPi = 3.14159265358979323846;

// Rate list indexes.
constexpr int k44100 = 3;
constexpr int k48000 = 4;

// Redirects the program's global preset and wave folders into the test's temporary directory and
// puts the old values back afterwards. The globals outlive a test, so every setting changed in
// SetUp needs its saved copy and its restoring line in TearDown.
class WaveGeneratorTest : public vxtest::VxTest {
 protected:
  static void SetUpTestSuite() { RegisterEffectFilters(); }
  void SetUp() override {
    VxTest::SetUp();
    CVxGlobals& g = GetGlobals();
    m_savedPresets = g.PresetPath;
    m_savedWaves = g.WaveFilesFolder;
    m_savedRecall = g.RecallLastPreset;
    g.PresetPath = (m_temp / "Presets").string();
    g.WaveFilesFolder = (m_temp / "Waves").string();
    g.RecallLastPreset = 0;
    fs::create_directories(m_temp / "Waves");
    // The chain presets the program ships, from the source tree.
    fs::create_directories(m_temp / "Presets");
    // Copied instead of used in place, because a test below deletes one of these presets; the
    // source tree must not lose it.
    fs::copy(fs::path(VX_PRESETS_DIR) / "Multifilter", m_temp / "Presets/Multifilter", fs::copy_options::recursive);
  }
  void TearDown() override {
    // The handlers capture locals of the test body by reference. One left installed by a test that
    // returned early would refer to dead objects, so it is dropped here before anything else.
    platform::SetPumpHandler({});
    CVxGlobals& g = GetGlobals();
    g.PresetPath = m_savedPresets;
    g.WaveFilesFolder = m_savedWaves;
    g.RecallLastPreset = m_savedRecall;
    VxTest::TearDown();
  }

  // A file run; the samples written (empty unless it wrote a file).
  std::vector<int32_t> WriteFile(CWaveGenerator& generator, int* channels = nullptr) {
    // An empty result stands for both a run that wrote no file and a file without samples, and
    // after a failed run *channels keeps its old value. Callers therefore check the size or the
    // channel count.
    if (generator.Run(false) != CWaveGenerator::kFileWritten) return {};
    return vxtest::ReadWavSamples(generator.OutputPath(), channels);
  }

  std::string m_savedPresets, m_savedWaves;
  int m_savedRecall = 0;
};

// Settings for a steady signal at -6 dB, about 0.501 of full scale. Fields not set here keep the
// defaults of MakeWavesSettings, and callers overwrite sweep, colour or amplitude afterwards.
MakeWavesSettings Tone(int shape, double frequency, double seconds, int rateIndex, bool stereo = false) {
  MakeWavesSettings s;
  s.shape = shape;
  s.frequency = frequency;
  s.length = seconds;
  s.rateIndex = rateIndex;
  s.stereo = stereo;
  s.resolutionIndex = 3;  // 24 bits: the samples come back as generated
  s.amplitude = -6;
  return s;
}

// Picks one channel out of interleaved samples: with two channels and c = 1 it takes indexes 1, 3,
// 5 and so on. Values keep their 24-bit scale; they are not normalised to 1.
std::vector<double> Channel(const std::vector<int32_t>& x, int channels, int c) {
  std::vector<double> out;
  for (size_t i = static_cast<size_t>(c); i < x.size(); i += static_cast<size_t>(channels)) out.push_back(x[i]);
  return out;
}

// Rising zero crossings, as fractional frame positions.
std::vector<double> RisingCrossings(const std::vector<double>& x) {
  std::vector<double> at;
  // The crossing is placed by a straight line between the two samples: -1 at frame 4 and 3 at
  // frame 5 give 4 + 1/4 = 4.25. The left sample must be below zero and the right one may be zero,
  // so the divisor is positive and a sample of exactly zero is counted once.
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) at.push_back(static_cast<double>(i - 1) + -x[i - 1] / (x[i] - x[i - 1]));
  return at;
}

double PeakOf(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p = std::max(p, std::fabs(v));
  return p;
}

// Averaged power spectrum (Hann windows of n, half overlapping), bins 0..n/2.
std::vector<double> AveragedSpectrum(const std::vector<double>& x, int n) {
  dsp::RealFft fft(n);
  std::vector<double> power(static_cast<size_t>(n / 2 + 1), 0.0), frame(static_cast<size_t>(n));
  int frames = 0;
  // Steps by half a window and drops an incomplete last one. Twelve seconds at 48000 Hz are 576000
  // samples, which give 139 windows of 8192; that many are needed to smooth the randomness of
  // noise.
  for (size_t start = 0; start + static_cast<size_t>(n) <= x.size(); start += static_cast<size_t>(n / 2), ++frames) {
    for (int j = 0; j < n; ++j) frame[j] = x[start + j] * (0.5 - 0.5 * std::cos(2 * kPi * j / n));
    fft.Forward(frame.data());
    // The transform leaves its result packed in the same buffer: index 0 holds the constant part,
    // and bin k has its two components at 2k - 1 and 2k. The loop below stops before n / 2, so the
    // last element of power stays 0.
    power[0] += frame[0] * frame[0];
    for (int k = 1; k < n / 2; ++k) power[k] += frame[2 * k - 1] * frame[2 * k - 1] + frame[2 * k] * frame[2 * k];
  }
  // Input shorter than one window gives no frames; the divisor of 1 then leaves zeros instead of
  // dividing by zero.
  for (double& p : power) p /= std::max(frames, 1);
  return power;
}

// Mean power in dB of the bins between lo and hi Hz.
double BandDb(const std::vector<double>& power, int n, int rate, double lo, double hi) {
  double sum = 0;
  int count = 0;
  // Starts at 1 to leave out the constant part. The range includes lo and excludes hi, so
  // neighbouring bands do not share a bin.
  for (size_t k = 1; k < power.size(); ++k) {
    const double f = static_cast<double>(k) * rate / n;
    if (f >= lo && f < hi) sum += power[k], ++count;
  }
  // Dividing by the bin count makes this a density: white noise reads the same in a wide band as
  // in a narrow one. A band without bins or power yields -300 dB, not the logarithm of zero.
  return 10 * std::log10(sum / std::max(count, 1) + 1e-30);
}

// Third-octave band levels (dB) at centres 1000 x 2^(k/3) between lo and hi.
struct Band {
  double centre;
  double db;
};
std::vector<Band> ThirdOctaves(const std::vector<double>& power, int n, int rate, double lo, double hi) {
  std::vector<Band> bands;
  // The steps run from about 1 Hz to 32 kHz, and the limits select from them. With 50 and 16000
  // the bands kept are k = -12 (62.5 Hz) to k = 12 (16000 Hz), 25 in all.
  for (int k = -30; k <= 15; ++k) {
    const double c = 1000 * std::pow(2.0, k / 3.0);
    if (c < lo || c > hi) continue;
    // The edges lie a sixth of an octave either side of the centre, so each band ends where the
    // next begins: 1000 Hz spans about 891 to 1122 Hz.
    bands.push_back({c, BandDb(power, n, rate, c * std::pow(2.0, -1.0 / 6), c * std::pow(2.0, 1.0 / 6))});
  }
  return bands;
}

// Least-squares slope of the band levels against octaves.
double SlopePerOctave(const std::vector<Band>& bands) {
  // Closed-form line fit with x in octaves, so the result is in dB per octave. Levels 0 and 3 at x
  // = 0 and 1 give (2 x 3 - 1 x 3) / (2 x 1 - 1 x 1) = 3. At least two different centres are
  // needed, or the divisor is zero.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Band& b : bands) {
    const double x = std::log2(b.centre);
    sx += x, sy += b.db, sxx += x * x, sxy += x * b.db;
  }
  const double n = static_cast<double>(bands.size());
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The generator's raw signal, straight from its arithmetic (what a pass-through chain writes).
std::vector<int32_t> Expected(const MakeWavesSettings& s) {
  // Runs the signal source directly, in one call and on the calling thread, so a difference from a
  // generated file points to the threads, the hand-over or the file writing, not to the
  // arithmetic.
  GeneratorParams p;
  p.shape = s.shape;
  p.seconds = s.length;
  // Decibels to a linear peak on the 24-bit scale: -6 dB gives 0.501 x 8388608, about 4204263.
  p.amplitude = std::pow(10.0, s.amplitude / 20) * 8388608.0;
  p.frequency = s.frequency;
  p.sampleRate = s.SampleRate();
  p.channels = s.Channels();
  // The 2 in the divisor makes this half the rise in frequency per frame. From 200 to 2000 Hz in 2
  // s at 48000 Hz it is 1800 / 192000 = 0.009375, while the frequency climbs 1800 / 96000 =
  // 0.01875 Hz each frame.
  if (s.sweep) p.sweepRate = (s.stopFrequency - s.frequency) / (p.sampleRate * 2.0 * s.length);
  CSignalSource source(p);
  source.BeginPass(1);
  std::vector<int32_t> x(static_cast<size_t>(source.FramesPerPass() * p.channels));
  source.Generate(x.data(), source.FramesPerPass());
  // The file's 24 bits keep every value; full scale itself is written as 8388607.
  for (int32_t& v : x) v = std::clamp(v, -8388608, 8388607);
  return x;
}

}  // namespace

TEST_F(WaveGeneratorTest, ThousandHertzSineOfFiveSecondsHasExactLengthAndPeakInBothChannels) {
  CWaveGenerator generator;
  generator.m_settings = MakeWavesSettings{};  // 1000 Hz, 5 s, -10 dB, sine, stereo
  generator.m_settings.rateIndex = k44100;
  generator.m_settings.resolutionIndex = 1;  // 16 bits
  int channels = 0;
  const std::vector<int32_t> x = WriteFile(generator, &channels);
  ASSERT_EQ(channels, 2);
  // 5 s x 44100 are 220500 frames, each with two samples.
  ASSERT_EQ(x.size(), 2u * 220500);
  // -10 dB is 10^(-0.5), about 0.316 of full scale. ReadWavSamples returns the 16-bit file on the
  // 24-bit scale, hence the divisor.
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(PeakOf(Channel(x, 2, c)) / 8388608.0, 0.316, 0.001) << c;
  EXPECT_EQ(fs::path(generator.OutputPath()).filename(), "VXMkWave1.wav");
  EXPECT_EQ(GeneratorRunningFlag().load(), 1);
  EXPECT_EQ(m_boxes.Count(), 0u);

  // The checks above have already run by now. What follows is a second opinion from an independent
  // reader of the file, and the test is reported as skipped where that tool is absent.
  if (!vxtest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  std::string info;
  // The count printed is per channel, so it is compared with the frames, not with twice as many.
  ASSERT_EQ(vxtest::RunTool({"sox", "--i", "-s", generator.OutputPath()}, &info), 0);
  EXPECT_EQ(std::stoll(info), 220500);
  for (const char* remix : {"1", "2"}) {
    std::string stat;
    ASSERT_EQ(vxtest::RunTool({"sox", generator.OutputPath(), "-n", "remix", remix, "stat"}, &stat), 0);
    // The label is 18 characters long, which is the offset used below; std::stod skips the blanks
    // before the number.
    const size_t at = stat.find("Maximum amplitude:");
    ASSERT_NE(at, std::string::npos) << stat;
    EXPECT_NEAR(std::stod(stat.substr(at + 18)), 0.316, 0.001) << remix;
  }
}

TEST_F(WaveGeneratorTest, EveryLengthGivesExactlyItsFramesInOrderWhileBothThreadsAreSlowedAtRandom) {
  struct Case {
    double seconds;
    int rateIndex;
    bool stereo;
  };
  // Lengths that end inside a hand-over, on one, shorter than one, and no frame at all.
  const Case cases[] = {{0.37, k44100, true},  {1.0001, 0, false}, {4096.0 / 8000, 0, false},
                        {2048.0 / 8000, 0, true}, {0.01, 8, true},    {0.00001, 0, false},
                        {0.7391, 2, true}};
  // The fixed seed repeats the sequence of delays, but which thread draws which delay still varies
  // from run to run.
  std::mt19937 random(7);
  // The delay is called from the generator's side and from the message pump on the reader's side,
  // and the random engine must not be used by two threads at once.
  std::mutex randomLock;
  auto delay = [&] {
    int us;
    {
      std::lock_guard lock(randomLock);
      us = std::uniform_int_distribution<int>(0, 1500)(random);
    }
    // A draw up to 500 does not sleep at all, and 1200 sleeps 700 microseconds, so quick and slow
    // hand-overs mix. The sleep is outside the lock; inside it, one thread's delay would hold up
    // the other.
    if (us > 500) std::this_thread::sleep_for(std::chrono::microseconds(us - 500));
  };
  for (int round = 0; round < 4; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.seconds << " s, rate index " << c.rateIndex << ", round " << round);
      CWaveGenerator generator;
      generator.m_settings = Tone(kShapeSine, 440, c.seconds, c.rateIndex, c.stereo);
      // Slow the generator (before hand-overs) in some rounds and the reader (between blocks) in others.
      if (round != 1) generator.m_beforeHandOver = delay;
      // Taken together, rounds 0 and 3 slow both sides, round 1 slows just the reader and round 2
      // just the generator.
      if (round != 2) platform::SetPumpHandler(delay);
      int channels = 0;
      const std::vector<int32_t> x = WriteFile(generator, &channels);
      // Removed before the assertions, since a failing ASSERT leaves the test while the handler
      // still refers to its locals.
      platform::SetPumpHandler({});
      // The length is cut to whole frames, not rounded. 0.00001 s is less than one frame and
      // becomes 0, for which both WriteFile and Expected return no samples.
      const int64_t frames = static_cast<int64_t>(generator.m_settings.SampleRate() * c.seconds);
      ASSERT_EQ(static_cast<int64_t>(x.size()), frames * generator.m_settings.Channels());
      // Comparing every sample, not just the size, catches a block lost, repeated or out of order.
      EXPECT_EQ(x, Expected(generator.m_settings));
      EXPECT_FALSE(generator.GeneratorActive());
    }
  }
}

TEST_F(WaveGeneratorTest, ShapesHaveTheirFrequencyPeakAndSymmetry) {
  const int rate = 48000;
  for (int shape : {kShapeSine, kShapeSquare, kShapeTriangle}) {
    SCOPED_TRACE(shape);
    CWaveGenerator generator;
    generator.m_settings = Tone(shape, 1000, 1.0, k48000);
    const std::vector<double> x = Channel(WriteFile(generator), 1, 0);
    ASSERT_EQ(x.size(), 48000u);
    const double A = std::pow(10.0, -6.0 / 20) * 8388608;
    EXPECT_NEAR(PeakOf(x) / A, 1.0, 1e-4);
    // 1000 periods: the rising crossings are one period (48 frames) apart.
    const std::vector<double> up = RisingCrossings(x);
    // A crossing needs a negative sample before it, so a period cut off by the start or end of the
    // file may not count; hence 998 and not 1000.
    ASSERT_GE(up.size(), 998u);
    // Averaged over the whole file: the number of periods between the first and last crossing is
    // one less than the number of crossings.
    const double period = (up.back() - up.front()) / static_cast<double>(up.size() - 1);
    // A square wave jumps between its levels from one frame to the next, so interpolation says
    // little about where the edge really lies. Its tolerance is wider for that reason.
    EXPECT_NEAR(period, rate / 1000.0, shape == kShapeSquare ? 0.02 : 1e-3);
    // Symmetry: as much time above zero as below, and no offset.
    double sum = 0;
    int above = 0, below = 0;
    // Samples of exactly zero count on neither side. The limit of 0.002 below allows a difference
    // of 96 samples in 48000.
    for (double v : x) sum += v, above += v > 0, below += v < 0;
    EXPECT_NEAR(sum / static_cast<double>(x.size()) / A, 0.0, 0.01);
    EXPECT_NEAR((above - below) / static_cast<double>(x.size()), 0.0, 0.002);
    if (shape == kShapeTriangle) {
      // Starts at +A and falls to -A at half the period.
      EXPECT_NEAR(x[0] / A, 1.0, 1e-6);
      EXPECT_NEAR(x[24] / A, -1.0, 1e-6);
    }
  }
}

TEST_F(WaveGeneratorTest, SweepsOfEveryShapeEndAtTheStopFrequency) {
  for (int shape : {kShapeSine, kShapeSquare, kShapeTriangle}) {
    SCOPED_TRACE(shape);
    CWaveGenerator generator;
    generator.m_settings = Tone(shape, 200, 2.0, k48000);
    generator.m_settings.sweep = true;
    generator.m_settings.stopFrequency = 2000;
    const std::vector<double> x = Channel(WriteFile(generator), 1, 0);
    const std::vector<double> up = RisingCrossings(x);
    // Must stop the test on failure, because the lines below index ten crossings in from either
    // end.
    ASSERT_GT(up.size(), 100u);
    // The last ten periods and the first ten, against the frequency the sweep has in their middle
    // (it rises by 1800 Hz over 96000 frames).
    const size_t n = up.size();
    // The frequency a linear sweep has at a given frame: 200 at the start, 1100 at frame 48000,
    // 2000 at the end.
    auto at = [](double frame) { return 200 + 1800 * frame / 96000; };
    // Eleven crossings enclose ten periods, so ten divided by their span is the mean frequency
    // there. In a linear sweep that equals the frequency at the middle of the span, which is what
    // it is compared with.
    EXPECT_NEAR(48000 * 10 / (up[n - 1] - up[n - 11]), at((up[n - 1] + up[n - 11]) / 2), 10);
    EXPECT_NEAR(48000 * 10 / (up[10] - up[0]), at((up[10] + up[0]) / 2), 2);
    EXPECT_NEAR(at(96000), 2000, 1e-9);
  }
}

TEST_F(WaveGeneratorTest, NoiseColoursMeetTheirTargets) {
  const int rate = 48000;
  const int n = 8192;
  auto spectrum = [&](int colour) {
    CWaveGenerator generator;
    generator.m_settings = Tone(kShapeNoise, 1000, 12.0, k48000);
    generator.m_settings.colour = colour;
    generator.m_settings.amplitude = -20;
    // A fixed seed for each colour makes the measured levels repeat from run to run, so the
    // tolerances below are not exposed to chance.
    generator.SetNoiseSeed(12345 + colour);
    const std::vector<int32_t> x = WriteFile(generator);
    // EXPECT and not ASSERT, because this lambda returns a value and a fatal assertion can be used
    // only where the function returns void.
    EXPECT_EQ(x.size(), 12u * rate) << colour;
    EXPECT_EQ(m_boxes.Count(), 0u) << m_boxes.LastText();
    return AveragedSpectrum(Channel(x, 1, 0), n);
  };
  // Sloped colours: the least-squares slope of third-octave levels from 50 Hz to 16 kHz.
  struct Slope {
    int colour;
    double dbPerOctave;
  };
  // Halving the power is 3.01 dB. A power proportional to 1/f loses that much per octave and one
  // proportional to 1/f² twice as much, which gives the targets of the table below.
  const double kHalf = 10 * std::log10(2.0);
  for (const Slope& s : {Slope{0, 0.0}, Slope{5, -kHalf}, Slope{1, kHalf}, Slope{2, -2 * kHalf}, Slope{7, 2 * kHalf}}) {
    const std::vector<Band> bands = ThirdOctaves(spectrum(s.colour), n, rate, 50, 16000);
    const double slope = SlopePerOctave(bands);
    EXPECT_NEAR(slope, s.dbPerOctave, 0.5) << NoiseColourTable()[s.colour].name;
    // And no band strays far from the line.
    double worst = 0;
    // The band at exactly 1000 Hz (k = 0) is within the 50 to 16000 Hz range, so the search finds
    // it and the result can be dereferenced.
    const double at1k = std::find_if(bands.begin(), bands.end(), [](const Band& b) {
                          return std::fabs(b.centre - 1000) < 1;
                        })->db;
    // The line is drawn through the measured 1 kHz level, not through the fitted intercept. At
    // 4000 Hz, two octaves up, the band is expected at at1k + 2 x slope.
    for (const Band& b : bands) worst = std::max(worst, std::fabs(b.db - at1k - slope * std::log2(b.centre / 1000)));
    EXPECT_LT(worst, 2.5) << NoiseColourTable()[s.colour].name;
    std::printf("%s: %.3f dB per octave (target %.3f), largest band deviation %.2f dB\n",
                NoiseColourTable()[s.colour].name, slope, s.dbPerOctave, worst);
  }
  {
    // Green: loudest around 500 Hz, 12 dB down an octave either side.
    const std::vector<double> p = spectrum(3);
    const double centre = BandDb(p, n, rate, 445, 561);
    const std::vector<Band> bands = ThirdOctaves(p, n, rate, 50, 16000);
    const Band loudest = *std::max_element(bands.begin(), bands.end(), [](auto& a, auto& b) { return a.db < b.db; });
    // One band step is 0.333 octave, so the limit of 0.34 accepts the 500 Hz band or its direct
    // neighbour on either side.
    EXPECT_NEAR(std::log2(loudest.centre / 500), 0.0, 0.34);
    for (double f : {250.0, 1000.0}) {
      // 0.89 and 1.12 are rounded values of 2^(-1/6) and 2^(1/6), so this is a third-octave band
      // like the others.
      const double level = BandDb(p, n, rate, f * 0.89, f * 1.12) - centre;
      EXPECT_NEAR(level, -12, 2.5) << f;
      std::printf("Green: %.0f Hz at %.2f dB from 500 Hz (target -12)\n", f, level);
    }
  }
  {
    // Grey: the 40-phon equal-loudness contour, 0 dB at 1 kHz.
    const std::vector<double> p = spectrum(4);
    const double ref = BandDb(p, n, rate, 891, 1122);
    struct Point {
      double f, target;
    };
    for (const Point& q : {Point{100, 24.36}, Point{250, 10.39}, Point{4000, -3.36}, Point{8000, 11.79}}) {
      const double level = BandDb(p, n, rate, q.f * 0.89, q.f * 1.12) - ref;
      EXPECT_NEAR(level, q.target, 3.0) << q.f;
      std::printf("Grey: %.0f Hz at %.2f dB (target %.2f)\n", q.f, level, q.target);
    }
  }
  {
    // Seismic: flat below 100 Hz, 3 dB down at 100 Hz, 24 dB per octave above.
    const std::vector<double> p = spectrum(6);
    const double low = BandDb(p, n, rate, 20, 60);
    // The bins are 48000 / 8192 = 5.86 Hz apart, so this narrow band holds one bin, number 17 at
    // 99.6 Hz. A wider band would average over the bend of the curve.
    const double at100 = BandDb(p, n, rate, 95, 105) - low;
    const double at400 = BandDb(p, n, rate, 380, 420) - low;
    EXPECT_NEAR(at100, -3, 1.0);
    // 400 Hz is two octaves above 100 Hz, and 2 x 24 dB gives the 48.
    EXPECT_NEAR(at400, -48, 3.0);
    std::printf("Seismic: 100 Hz at %.2f dB (target -3), 400 Hz at %.2f dB (target -48)\n", at100, at400);
  }
}

TEST_F(WaveGeneratorTest, ChecksRefuseWithTheirMessagesAndLeaveNoFile) {
  struct Case {
    const char* name;
    int shape;
    double frequency;
    bool sweep;
    double stop;
    int rateIndex;
    int colour;
    std::string message;  // empty: the run is allowed
  };
  const std::string missing = "Error missing noise converter preset: White to Violet Noise Converter";
  const Case cases[] = {
      {"tone above half the rate", kShapeSine, 30000, false, 0, k48000, 0, resources::FindString(IDS_EDIT_FREQUENCY_RANGE)},
      {"sweep above half the rate", kShapeSine, 1000, true, 30000, k48000, 0, resources::FindString(IDS_SWEEP_STOP_TOO_HIGH)},
      {"pink at 44.1 kHz", kShapeNoise, 1000, false, 0, k44100, 5, "Please Select a sample rate of 48K or higher"},
      {"white at 44.1 kHz", kShapeNoise, 1000, false, 0, k44100, 0, ""},
      {"bad colour", kShapeNoise, 1000, false, 0, k48000, 9, "Bad Noise Color Index"},
      {"missing chain preset", kShapeNoise, 1000, false, 0, k48000, 7, missing},
  };
  // Removes the chain preset that colour 7 needs, from the temporary copy made in SetUp.
  fs::remove(m_temp / "Presets/Multifilter/White to Violet Noise Converter.pst");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case starts its count at zero, so exactly one message can be
    // demanded per refusal.
    vxtest::MessageBoxRecorder boxes;
    CWaveGenerator generator;
    generator.m_settings = Tone(c.shape, c.frequency, 0.1, c.rateIndex);
    generator.m_settings.sweep = c.sweep;
    generator.m_settings.stopFrequency = c.stop;
    generator.m_settings.colour = c.colour;
    const auto result = generator.Run(false);
    if (c.message.empty()) {
      EXPECT_EQ(result, CWaveGenerator::kFileWritten);
      EXPECT_EQ(boxes.Count(), 0u);
      continue;
    }
    EXPECT_NE(result, CWaveGenerator::kFileWritten);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), c.message);
    // A refused run may or may not have chosen a file name already; either is accepted as long as
    // no file exists under it.
    EXPECT_TRUE(generator.OutputPath().empty() || !fs::exists(generator.OutputPath()));
  }
}

TEST_F(WaveGeneratorTest, PresetsRoundTripAndOldShortPresetsFollowTheirRules) {
  CWaveGenerator generator;
  MakeWavesSettings& s = generator.m_settings;
  s.frequency = 1234.56;
  s.amplitude = -12.34;
  s.length = 7.5;
  s.shape = kShapeTriangle;
  s.sweep = true;
  s.stopFrequency = 15000.25;
  s.stereo = false;
  s.rateIndex = 6;
  s.resolutionIndex = 4;
  s.colour = 0;
  // The return values differ in sense: SavePreset reports success with 1, LoadPreset with 0.
  ASSERT_EQ(generator.SavePreset("Mine"), 1);
  // Presets hold whole numbers: frequencies and the amplitude in hundredths, the length in tenths.
  // 1234.56 Hz becomes 123456, -12.34 dB becomes -1234, 7.5 s becomes 75 and 15000.25 Hz becomes
  // 1500025.
  EXPECT_NE(vxtest::ReadBytes(m_temp / "Presets/MakeWaves/Mine.pst").find("Set=123456,-1234,75,1,0,6,4,2,1500025,0,0"),
            std::string::npos);

  // A second generator, so the values it shows must have come through the file and not from the
  // object that saved them.
  CWaveGenerator other;
  ASSERT_EQ(other.LoadPreset("Mine"), 0);
  EXPECT_DOUBLE_EQ(other.m_settings.frequency, 1234.56);
  EXPECT_DOUBLE_EQ(other.m_settings.amplitude, -12.34);
  EXPECT_DOUBLE_EQ(other.m_settings.length, 7.5);
  EXPECT_EQ(other.m_settings.shape, kShapeTriangle);
  EXPECT_TRUE(other.m_settings.sweep);
  EXPECT_DOUBLE_EQ(other.m_settings.stopFrequency, 15000.25);
  EXPECT_FALSE(other.m_settings.stereo);
  EXPECT_EQ(other.m_settings.rateIndex, 6);
  EXPECT_EQ(other.m_settings.resolutionIndex, 4);

  // Old presets: fewer than six values are ignored; six keep the rest and read a missing or
  // zero stop frequency as 20000 and a zero frequency as 1000; a missing preset changes nothing.
  const int five[] = {50000, -300, 20, 0, 1};
  const int six[] = {0, -300, 20, 0, 1, 4};
  ASSERT_EQ(other.m_store.WritePresetValues("Five", five, 5), 1);
  ASSERT_EQ(other.m_store.WritePresetValues("Six", six, 6), 1);
  EXPECT_EQ(other.LoadPreset("Five"), 1);
  // Still the value from "Mine": a refused preset leaves the settings as they were.
  EXPECT_DOUBLE_EQ(other.m_settings.frequency, 1234.56);
  EXPECT_EQ(other.LoadPreset("Missing"), 1);
  CWaveGenerator fresh;
  ASSERT_EQ(fresh.LoadPreset("Six"), 0);
  EXPECT_DOUBLE_EQ(fresh.m_settings.frequency, 1000);
  EXPECT_DOUBLE_EQ(fresh.m_settings.amplitude, -3);
  EXPECT_DOUBLE_EQ(fresh.m_settings.length, 2);
  EXPECT_EQ(fresh.m_settings.rateIndex, 4);
  EXPECT_EQ(fresh.m_settings.resolutionIndex, 1);
  EXPECT_DOUBLE_EQ(fresh.m_settings.stopFrequency, 22000);

  // Opening without a "Default": 22050 Hz and 16 bits.
  CWaveGenerator opening;
  opening.m_settings.rateIndex = 7;
  opening.m_settings.resolutionIndex = 3;
  // The name comes back although no such preset was saved, and the two lists that were set to
  // other entries above now show the opening values.
  EXPECT_EQ(opening.LoadOpeningPreset(), "Default");
  EXPECT_EQ(MakeWavesRateTexts()[opening.m_settings.rateIndex], std::string("22050Hz"));
  EXPECT_EQ(MakeWavesResolutionTexts()[opening.m_settings.resolutionIndex], std::string("16 Bits"));

  // Untrusted values stay inside the dialog's ranges.
  const int wild[] = {-5, 99999999, 999999, 1, 1, 77, -4, 12, 0, 3, 0};
  ASSERT_EQ(other.m_store.WritePresetValues("Wild", wild, 11), 1);
  ASSERT_EQ(fresh.LoadPreset("Wild"), 0);
  // The values are not all treated alike. A frequency of -5 is replaced by 1000 and a stop
  // frequency of 0 by 20000, while the others go to the nearest limit: 999999 tenths of a second
  // to 600 s, rate index 77 to 8 and resolution index -4 to 0.
  EXPECT_DOUBLE_EQ(fresh.m_settings.frequency, 1000);
  EXPECT_DOUBLE_EQ(fresh.m_settings.amplitude, 0);
  EXPECT_DOUBLE_EQ(fresh.m_settings.length, 600);
  EXPECT_EQ(fresh.m_settings.rateIndex, 8);
  EXPECT_EQ(fresh.m_settings.resolutionIndex, 0);
  EXPECT_EQ(fresh.m_settings.shape, kShapeNoise);
  EXPECT_DOUBLE_EQ(fresh.m_settings.stopFrequency, 20000);
}

TEST_F(WaveGeneratorTest, CancelMidwayJoinsTheThreadAndLeavesAValidShorterFile) {
  CWaveGenerator generator;
  generator.m_settings = Tone(kShapeSine, 440, 30.0, k44100, true);
  int pumps = 0;
  platform::SetPumpHandler([&] {
    // Runs inside generator.Run, through the message pump. The comparison is with exactly 50, so
    // the abort is raised once; the 30 s length leaves plenty of signal still to be written by
    // then.
    if (++pumps == 50) g_Abort = 1;  // Cancel in the progress display
  });
  EXPECT_EQ(generator.Run(false), CWaveGenerator::kFailed);
  platform::SetPumpHandler({});
  EXPECT_FALSE(generator.GeneratorActive());
  EXPECT_EQ(m_boxes.Count(), 0u);  // a cancel shows no error
  int channels = 0;
  const std::vector<int32_t> x = vxtest::ReadWavSamples(generator.OutputPath(), &channels);
  EXPECT_EQ(channels, 2);
  EXPECT_GT(x.size(), 0u);
  EXPECT_LT(x.size(), 2u * 44100 * 30);
  std::vector<int32_t> expected = Expected(generator.m_settings);
  // The expected signal is made at full length and cut to what was written, so the file must be an
  // exact beginning of it, with no gap or stray block at the end.
  expected.resize(x.size());
  EXPECT_EQ(x, expected);
  // The next run starts afresh.
  generator.m_settings.length = 0.2;
  // The test does not reset g_Abort itself, so this run succeeds only if the cancelled one left
  // nothing behind that stops it. 0.2 s at 44100 Hz are the 8820 frames checked next.
  EXPECT_EQ(generator.Run(false), CWaveGenerator::kFileWritten);
  EXPECT_EQ(vxtest::ReadWavSamples(generator.OutputPath()).size(), 2u * 8820);
}

namespace {

// A sound device that plays the stream on a thread of its own: the producer's blocks wait in a
// short queue until the device takes them.
class ThreadedTransport : public ITransport {
 public:
  ThreadedTransport() : m_device([this] { Play(); }) {}
  ~ThreadedTransport() override {
    {
      std::lock_guard lock(m_lock);
      // Set under the lock, so the change cannot fall between the device's check of m_quit and its
      // wait, where the wake-up would be lost and the join would hang.
      m_quit = true;
    }
    m_changed.notify_all();
    m_device.join();
  }
  int GetState() const override { return m_state.load(); }
  int GetLiveMode() const override { return 0; }
  bool IsLiveRecording() const override { return false; }
  bool IsVoxOn() const override { return false; }
  bool IsRecordGateOpen() const override { return true; }
  IFlashback* GetFlashback() const override { return nullptr; }
  std::string GetOutputFileName() const override { return {}; }
  int StartStreamPlayback(CWaveBuffer*, platform::HWND, uint32_t end) override {
    streamEnd = end;
    m_state = kTransportPlaying;
    return 0;
  }
  int QueueStreamBlock(CWaveBuffer* buffer) override {
    std::unique_lock lock(m_lock);
    // The device holds at most two blocks; the producer waits (pumping, as a device wait does).
    while (m_queue.size() >= 2 && m_state == kTransportPlaying) {
      // The lock is released around the pump, because the handler runs foreign code that may stop
      // the playback, and because the device needs the lock to take a block and make room.
      lock.unlock();
      platform::PumpMessages();
      lock.lock();
      // StopPlayback changes the state without the lock, so its notification can be missed. The
      // short timeout makes the loop look at the state and pump again anyway.
      m_changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    // The wait also ends when playback has stopped; the block is then refused with 0 instead of
    // being queued.
    if (m_state != kTransportPlaying) return 0;
    // Copies the samples, so the producer can refill its buffer as soon as this returns.
    m_queue.emplace_back(buffer->m_pDataStart, buffer->m_pEndPtr);
    m_changed.notify_all();
    return 1;
  }
  int StopPlayback() override {
    ++stops;
    // The queue is not emptied: blocks accepted before the stop are still taken by the device.
    m_state = kTransportStopped;
    m_changed.notify_all();
    return 0;
  }
  std::vector<int32_t> Played() {
    std::lock_guard lock(m_lock);
    return m_played;
  }

  uint32_t streamEnd = 0;
  int stops = 0;

 private:
  void Play() {
    std::unique_lock lock(m_lock);
    while (!m_quit) {
      if (m_queue.empty()) {
        // After waking, the loop starts over and checks m_quit and the queue again, so a wake-up
        // without a new block does no harm.
        m_changed.wait(lock);
        continue;
      }
      std::vector<int32_t> block = std::move(m_queue.front());
      m_queue.pop_front();
      m_played.insert(m_played.end(), block.begin(), block.end());
      m_changed.notify_all();
      // Unlocked while the block plays, so the producer can queue the next one meanwhile.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(300));  // the block plays
      lock.lock();
    }
  }

  std::atomic<int> m_state{kTransportStopped};
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::vector<int32_t>> m_queue;
  std::vector<int32_t> m_played;
  bool m_quit = false;
  // Declared last because its thread starts in the constructor and uses the members above at once;
  // they must be initialised before it.
  std::thread m_device;
};

}  // namespace

TEST_F(WaveGeneratorTest, PreviewPlaysUntilStopOrCancelAndJoinsItsThread) {
  enum Ending { kStopButton, kOkWhilePlaying, kCancel };
  for (Ending ending : {kStopButton, kOkWhilePlaying, kCancel}) {
    SCOPED_TRACE(ending);
    ThreadedTransport transport;
    ITransport* previous = TransportInstance();
    // The instance is replaced through the reference it returns. The old one is put back below,
    // before this local transport goes out of scope.
    TransportInstance() = &transport;
    CWaveGenerator generator;
    generator.m_settings = Tone(kShapeSine, 440, 0.05, k44100, true);
    int pumps = 0;
    CWaveGenerator::RunResult inner = CWaveGenerator::kFailed;
    // The buttons arrive through the message pump, inside the run.
    platform::SetPumpHandler([&] {
      // Acts on the 200th pump and on no other, so each ending is triggered once.
      if (++pumps != 200) return;
      if (ending == kStopButton) generator.Stop();
      // A nested call on the same thread, while the preview is still inside Run. It must end the
      // preview and return at once, without writing a file.
      if (ending == kOkWhilePlaying) inner = generator.Run(false);
      if (ending == kCancel) g_Abort = 1;
    });
    const auto result = generator.Run(true);
    platform::SetPumpHandler({});
    TransportInstance() = previous;
    EXPECT_EQ(result, CWaveGenerator::kPreviewEnded);
    if (ending == kOkWhilePlaying) {
      EXPECT_EQ(inner, CWaveGenerator::kActedAsStop);
    }
    EXPECT_FALSE(generator.GeneratorActive());
    EXPECT_EQ(transport.streamEnd, 0xFFFFFFFCu);
    EXPECT_GE(transport.stops, 1);
    EXPECT_EQ(transport.GetState(), kTransportStopped);
    EXPECT_EQ(m_boxes.Count(), 0u);
    // A preview goes on past the set length, and what played is the signal in order.
    const std::vector<int32_t> played = transport.Played();
    // The set 0.05 s are 2205 stereo frames; more than that shows that the preview did not stop at
    // the set length.
    ASSERT_GT(played.size(), 2u * 2205);
    MakeWavesSettings longer = generator.m_settings;
    // The extra 0.001 s, about 44 frames, keeps the cut to whole frames from making the expected
    // signal too short. The resize below would otherwise fill the end with zeros.
    longer.length = static_cast<double>(played.size() / 2) / 44100 + 0.001;
    std::vector<int32_t> expected = Expected(longer);
    expected.resize(played.size());
    EXPECT_EQ(played, expected);
    EXPECT_TRUE(fs::is_empty(m_temp / "Waves"));
  }
}
