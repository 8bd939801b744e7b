// Spectrogram, histogram, colours, readouts and overlays of a wave pane, checked as numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <filesystem>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "PaneTestSupport.h"
#include "dsp/WindowFunctions.h"
#include "platform/Globals.h"
#include "platform/Profile.h"
#include "support/Signals.h"
#include "views/model/AnalysisColours.h"
#include "views/model/AnalysisJob.h"

namespace {

using panetest::PaneTest;
constexpr double kPi = std::numbers::pi;

float Value(const CWaveDisp& pane, int row, int column) {
  return pane.DataMatrix[static_cast<size_t>(row) * pane.DibStride + column];
}

int ArgmaxRow(const CWaveDisp& pane, int column, int rows) {
  int best = 0;
  for (int i = 1; i < rows; ++i)
    if (Value(pane, i, column) > Value(pane, best, column)) best = i;
  return best;
}

// The spectrogram column with the most energy summed over all rows.
int LoudestColumn(const CWaveDisp& pane, int rows) {
  int best = 0;
  double bestSum = -1;
  for (int c = 0; c < pane.Columns; ++c) {
    double sum = 0;
    for (int i = 0; i < rows; ++i) sum += Value(pane, i, c);
    if (sum > bestSum) {
      bestSum = sum;
      best = c;
    }
  }
  return best;
}

std::vector<int32_t> Stereo(const std::vector<int32_t>& left, const std::vector<int32_t>& right) {
  std::vector<int32_t> v;
  for (size_t i = 0; i < left.size(); ++i) {
    v.push_back(left[i]);
    v.push_back(right[i]);
  }
  return v;
}

class AnalysisTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    GetGlobals().SpectroWindow = 1;
    GetGlobals().SpectroLogAmp = 0;
    GetGlobals().SpectroInvert = 0;
    GetGlobals().Size = 4096;
    GetGlobals().DefaultRange = 1;
    GetGlobals().Range = 1000;
  }
  // Spectrogram settings as the view passes them: labels on, default band unless told.
  void Params(int axis, int fftSize, int palette = 2, bool defaultBand = true, double low = 10, double high = 0) {
    pane.SetSpectrogramParams(1, axis, defaultBand ? 1 : 0, 0, low, high, palette, fftSize);
  }
};

// ---------------------------------------------------------------- modes, settings, level range

TEST_F(AnalysisTest, ModesKeepTheirOwnGainAndOffsetInTheProfile) {
  Attach(MakeWav("m.wav", vxtest::Silence(4410), 1));
  pane.SetAnalysisMode(true, false);
  EXPECT_EQ(pane.Gain, 285);
  EXPECT_EQ(pane.Offset, 9700);
  EXPECT_TRUE(pane.NeedsRecompute);
  pane.SetAnalysisMode(true, true);
  pane.Gain = 400;
  pane.Offset = 5000;
  pane.SetAnalysisMode(false, false);
  EXPECT_EQ(pane.Gain, 100);
  EXPECT_EQ(pane.Offset, 0);
  EXPECT_EQ(platform::GetProfileInt(settings::kMainSection, "HistoGain", 0), 400);
  EXPECT_EQ(platform::GetProfileInt(settings::kMainSection, "Histoffset", 0), 5000);
  EXPECT_EQ(platform::GetProfileInt(settings::kMainSection, "SpecGain", 0), 285);
  pane.SetAnalysisMode(true, true);
  EXPECT_EQ(pane.Gain, 400);
  EXPECT_EQ(pane.Offset, 5000);
  EXPECT_EQ(pane.Controls.GainSliderPos, 400);
  EXPECT_EQ(pane.Controls.OffsetSliderPos, 5000);
}

TEST_F(AnalysisTest, SpectrogramParamsClampAndChooseTheBand) {
  // A bound pane starts with colour table 4.
  EXPECT_EQ(pane.PaletteSize, 512);
  EXPECT_EQ(static_cast<COLORREF>(pane.Palette[511]), settings::Rgb(0, 0, 255));
  Attach(MakeWav("m.wav", vxtest::Silence(4410), 1));
  pane.SetSpectrogramParams(1, 0, 1, 1, 100, 200, 20, 100000000);
  EXPECT_EQ(pane.PaletteType, 4);
  EXPECT_EQ(pane.PaletteSize, 512);
  EXPECT_EQ(pane.FftSize, 512);
  EXPECT_DOUBLE_EQ(pane.FMin, 10.0);
  EXPECT_DOUBLE_EQ(pane.FMax, 22050.0);

  struct Case {
    int decimation;
    bool defaultBand;
    double low, high, fMin, fMax;
  } cases[] = {
      {-2, true, 0, 0, 10, 5512},           // D = 4: a quarter of the Nyquist edge
      {0, false, 100, 8000, 100, 8000},     // the user's band
      {0, false, -1, -1, 10, 22050},        // negative edges: the defaults
      {0, false, 9000, 8000, 10, 22050},    // an empty band: the default band
      {2, true, 0, 0, 10, 22050},           // finer time resolution keeps the whole band
  };
  for (const Case& c : cases) {
    GetGlobals().SpectroDecimation = c.decimation;
    pane.SetSpectrogramParams(1, 0, c.defaultBand, 1, c.low, c.high, 2, 1024);
    EXPECT_DOUBLE_EQ(pane.FMin, c.fMin) << c.decimation << " " << c.low;
    EXPECT_DOUBLE_EQ(pane.FMax, c.fMax) << c.decimation << " " << c.high;
  }
}

TEST_F(AnalysisTest, TheFirstSpectrogramTakesTheFilesLevelsAndSilenceKeepsTheStoredOnes) {
  Attach(MakeWav("s.wav", vxtest::Silence(4410), 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 50));
  EXPECT_EQ(pane.Gain, 285);
  EXPECT_EQ(pane.Offset, 9700);
  EXPECT_TRUE(pane.LevelRangeFromFile);  // still waiting for sound

  // A tone at half of full scale over faint noise: the top is the tone's magnitude (-7.5 dB with the
  // Blackman window), the floor the noise's.
  std::vector<int32_t> tone = vxtest::Tone(1000, 0.5, 44100, 4410);
  const std::vector<int32_t> noise = vxtest::Noise(0.001, 4410);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
  Attach(MakeWav("t.wav", tone, 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 50));
  EXPECT_FALSE(pane.LevelRangeFromFile);
  EXPECT_NEAR(pane.TopDb, -7.5, 1.5);
  EXPECT_LT(pane.FloorDb, -60.0);
  EXPECT_EQ(pane.Controls.GainSliderPos, pane.Gain);
  // Later computations keep what the trackbars say.
  pane.Gain = 300;
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 50));
  EXPECT_DOUBLE_EQ(pane.TopDb, -20.0);
}

TEST_F(AnalysisTest, LevelRangeFollowsGainAndOffsetAndClampsTheOffset) {
  Attach(MakeWav("m.wav", vxtest::Tone(1000, 0.5, 44100, 4410), 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 50));  // the first takes the file's own range
  struct Case {
    int gain, offset;
    double floorDb, topDb;
    int offsetAfter;
  } cases[] = {{285, 9700, -98.5, -18.5, 9700}, {700, 0, -61.0, -60.0, 2200}, {100, -2000, -40.0, 0.0, -2000}};
  for (const Case& c : cases) {
    pane.Gain = c.gain;
    pane.Offset = c.offset;
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(pane.FloorDb, c.floorDb) << c.gain;
    EXPECT_DOUBLE_EQ(pane.TopDb, c.topDb) << c.gain;
    EXPECT_EQ(pane.Offset, c.offsetAfter) << c.gain;
    if (c.offsetAfter != c.offset) {
      EXPECT_EQ(pane.Controls.OffsetSliderPos, c.offsetAfter) << c.gain;
    }
  }
}

// ---------------------------------------------------------------- columns and magnitudes

TEST_F(AnalysisTest, ColumnCountFollowsFrameLengthPlotWidthAndTheLimit) {
  struct Case {
    int seconds, rate, fftSize, width, columns;
  } cases[] = {
      {1, 44100, 512, 600, 600},     // 172 half-frames < 600: one column per pixel
      {1, 44100, 64, 600, 1378},     // 44100 / 32 half-frames
      {600, 8000, 512, 600, 10000},  // ten minutes: 18750 half-frames, capped
  };
  for (const Case& c : cases) {
    const std::string path =
        MakeWav("c" + std::to_string(c.seconds) + ".wav", vxtest::Silence(c.rate * c.seconds), 1, 16, c.rate);
    Attach(path);
    pane.SetAnalysisMode(true, false);
    Params(0, c.fftSize);
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, c.width, 20));
    EXPECT_EQ(pane.Columns, c.columns) << c.seconds << "s N " << c.fftSize;
    EXPECT_EQ(pane.AnalysisImage.Width, c.columns);
    EXPECT_EQ(pane.AnalysisImage.Height, 20);
    EXPECT_GE(pane.DibStride, c.columns);
    EXPECT_EQ(pane.DataMatrix.size(), static_cast<size_t>(pane.DibStride) * 20);
    EXPECT_FALSE(pane.NeedsRecompute);
  }
}

// Each column is checked against a direct transform of the frames it covers, read from the
// samples the test wrote: positions, the finer resolutions, the window and the scale
// 4 / (length x full scale).
TEST_F(AnalysisTest, ColumnsMatchADirectTransformOfTheirFrames) {
  const int n = 64, rate = 8000;
  const std::vector<int32_t> noise = vxtest::Noise(0.5, 8000, 1, 99);
  Attach(MakeWav("n.wav", noise, 1, 16, rate));
  const double fullScale = FullScaleLevel.load();
  for (int decimation : {0, -2, 1}) {
    GetGlobals().SpectroDecimation = decimation;
    pane.SetAnalysisMode(true, false);
    Params(0, n);
    const int rows = 16;
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 10, rows));
    const int d = 1 << std::abs(decimation);
    const int half = n / 2;
    // Finer frequency resolution: one transform over N x D frames, of which the lowest N / 2 bins.
    const int length = decimation < 0 ? n * d : n;
    std::vector<double> window(length);
    dsp::MakeBlackmanWindow(window.data(), length);
    ASSERT_EQ(pane.Columns, 8000 / half);  // the view starts at 0: column c reads from frame c x N / 2
    for (int c : {0, 3, 100}) {
      std::vector<double> block(length, 0.0);
      for (int j = 0; j < length; ++j) {
        int64_t frame = static_cast<int64_t>(c) * half + j;
        if (decimation > 0) {
          const int frames = n / d, first = (n - frames) / 2;
          frame = (j >= first && j < first + frames) ? static_cast<int64_t>(c) * half + (j - first) : -1;
        }
        const double sample = (frame >= 0 && frame < 8000) ? (noise[frame] >> 8) * 256.0 : 0.0;
        block[j] = sample * window[j];
      }
      for (int row = 0; row < rows; ++row) {
        // A row stands for the bins from its lower edge up to the next row's: it shows their peak.
        const int first = static_cast<int>((pane.YOffset + row * pane.YScale) / 2);
        const int last = std::min(half - 1, std::max(first, static_cast<int>(std::ceil((pane.YOffset + (row + 1) * pane.YScale) / 2)) - 1));
        double expected = 0;
        for (int k = first; k <= last; ++k) {
          std::complex<double> x = 0;
          for (int j = 0; j < length; ++j) x += block[j] * std::polar(1.0, -2 * kPi * j * k / length);
          expected = std::max(expected, std::abs(x) * 4.0 / (length * fullScale));
        }
        EXPECT_NEAR(Value(pane, row, c), expected, 1e-5 + expected * 1e-4)
            << "decimation " << decimation << " column " << c << " row " << row;
      }
    }
  }
}

// With a finer frequency resolution the band is a quarter of the rate's: a tone above it must not
// fold into the display, and a tone inside it shows at its own row with its level.
TEST_F(AnalysisTest, FinerResolutionShowsNoFoldedTones) {
  GetGlobals().SpectroDecimation = -2;
  const int rate = 8000;
  const std::vector<int32_t> high = vxtest::Tone(2700, 0.5, rate, rate);  // every 4th frame: 700 Hz
  const std::vector<int32_t> low = vxtest::Tone(500, 0.5, rate, rate);
  for (const auto& [name, samples, loud] : {std::tuple{"high", high, false}, std::tuple{"low", low, true}}) {
    Attach(MakeWav(std::string(name) + ".wav", samples, 1, 24, rate));
    pane.SetAnalysisMode(true, false);
    Params(0, 256);
    const int rows = 128;  // 0 .. 1000 Hz, one row per bin
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 10, rows));
    float peak = 0;
    int peakRow = 0;
    for (int i = 0; i < rows; ++i)
      if (Value(pane, i, 3) > peak) {
        peak = Value(pane, i, 3);
        peakRow = i;
      }
    if (loud) {
      EXPECT_NEAR(peakRow, 64, 1) << name;  // 500 Hz of a 10 .. 1000 Hz band
      EXPECT_NEAR(peak, 0.42 * 2 * 0.5, 0.05) << name;  // Blackman's mean 0.42
    } else {
      EXPECT_LT(peak, 1e-4) << name;
    }
  }
}

TEST_F(AnalysisTest, ToneShowsAtItsRowWithItsAmplitude) {
  // A rectangular window and a tone on a bin: the bin's value is 2 x amplitude / full scale.
  GetGlobals().SpectroWindow = 7;
  const int rate = 8000, n = 256;
  const double frequency = 1000.0;  // bin 32 of 256 at 8 kHz
  Attach(MakeWav("t.wav", vxtest::Tone(frequency, 0.25, rate, rate), 1, 24, rate));
  pane.SetAnalysisMode(true, false);
  Params(0, n, 2, false, 0, 4000);
  const int rows = 128;  // one row per bin
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 10, rows));
  const int row = ArgmaxRow(pane, 5, rows);
  EXPECT_EQ(row, 32);
  EXPECT_NEAR(Value(pane, row, 5), 2 * 0.25 * vxtest::kFullScale / FullScaleLevel.load(), 1e-3);
}

TEST_F(AnalysisTest, SweepRisesAcrossTheColumnsOnEveryAxis) {
  const int rate = 16000, frames = rate * 2;
  std::vector<int32_t> sweep(frames);
  double phase = 0;
  for (int i = 0; i < frames; ++i) {
    const double f = 200.0 + 3000.0 * i / frames;
    phase += 2 * kPi * f / rate;
    sweep[i] = static_cast<int32_t>(0.5 * vxtest::kFullScale * std::sin(phase));
  }
  Attach(MakeWav("s.wav", sweep, 1, 16, rate));
  for (int axis : {0, 1, 2}) {
    pane.SetAnalysisMode(true, false);
    Params(axis, 1024);
    const int rows = 200;
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, rows));
    int previous = -1;
    for (int c = 2; c < pane.Columns - 2; c += 8) {
      const int row = ArgmaxRow(pane, c, rows);
      EXPECT_GE(row, previous) << "axis " << axis << " column " << c;
      previous = row;
    }
    EXPECT_GT(previous, rows / 8) << axis;
  }
}

// The column lies at the middle of the frames it analyses for every sample width: a click shows
// in the same column of a 16-bit and a 24-bit file.
TEST_F(AnalysisTest, ColumnsAreCentredOnTheirTimeForEverySampleWidth) {
  std::vector<int32_t> samples = vxtest::Silence(44100 * 2, 2);
  vxtest::AddClick(samples, 2, 44100, 0.9, 4);
  std::vector<int> loudest;
  for (int bits : {16, 24}) {
    Attach(MakeWav("k" + std::to_string(bits) + ".wav", samples, 2, bits));
    const uint32_t frameBytes = 2 * bits / 8;
    pane.SetVisibleRange(frameBytes * 22050, frameBytes * (44100 + 22050));
    pane.SetAnalysisMode(true, false);
    Params(0, 2048);
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 400, 64));
    ASSERT_EQ(pane.Columns, 400);
    loudest.push_back(LoudestColumn(pane, 64));
  }
  // The click at 1.0 s lies in the middle of the 1-second view.
  EXPECT_NEAR(loudest[0], 200, 1);
  EXPECT_EQ(loudest[0], loudest[1]);
}

TEST_F(AnalysisTest, MelAxisMiddleRowAndReadouts) {
  Attach(MakeWav("m.wav", vxtest::Silence(44100), 1));
  pane.SetAnalysisMode(true, false);
  pane.FreqAxis = 2;
  pane.FMin = 0;
  pane.FMax = 8000;
  const PaneRectangle plot = pane.GetPlotRect();
  const int rows = plot.Height();
  ASSERT_TRUE(pane.ComputeSpectrogram(plot.left, plot.top, plot.right, plot.bottom));
  // Half of m(8000) = 2840 is about 1768 Hz, rounded down to a whole spectrum index.
  const double step = 44100.0 / (2 * 512);
  const double middle = pane.RowToFrequency(plot.bottom - rows / 2);
  EXPECT_NEAR(middle, 1767.6, step);
  EXPECT_DOUBLE_EQ(std::fmod(middle, step), 0.0);
  EXPECT_NEAR(pane.FrequencyToY(8000, plot.top, plot.bottom), plot.bottom - rows, 1);
  EXPECT_DOUBLE_EQ(pane.RowToFrequency(0), 1.0);
  EXPECT_DOUBLE_EQ(pane.RowToFrequency(plot.bottom + 5), 1.0);

  CWaveDisp waveform;
  EXPECT_DOUBLE_EQ(waveform.RowToFrequency(100), 22000.0);
}

TEST_F(AnalysisTest, ReadoutTextAndPlace) {
  Attach(MakeWav("r.wav", vxtest::Silence(44100), 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  const PaneRectangle plot = pane.GetPlotRect();
  ASSERT_TRUE(pane.ComputeSpectrogram(plot.left, plot.top, plot.right, plot.bottom));
  pane.ReadoutX = plot.left + 5;
  pane.ReadoutY = plot.top + 3;
  FrequencyReadout readout = pane.GetFrequencyReadout(80, 12);
  ASSERT_TRUE(readout.Show);
  // Silence: a zero magnitude reads as the floor of the colour mapping, never "-inf".
  EXPECT_NE(readout.Text.find("-120.00dB"), std::string::npos) << readout.Text;
  EXPECT_EQ(readout.Label.left, plot.left + 5 + 6);  // no room on the left
  EXPECT_EQ(readout.Label.top, plot.top + 3 + 6);    // no room above
  EXPECT_TRUE(readout.TextAtBottom);

  pane.DataMatrix.assign(pane.DataMatrix.size(), 250.0f);
  pane.ReadoutX = plot.left + 300;
  pane.ReadoutY = plot.top + 100;
  readout = pane.GetFrequencyReadout(80, 12);
  EXPECT_NE(readout.Text.find("Hz, ------dB"), std::string::npos) << readout.Text;
  EXPECT_EQ(readout.Label, (PaneRectangle{plot.left + 300 - 86, plot.top + 100 - 18, plot.left + 300 - 6, plot.top + 100 - 6}));

  pane.DataMatrix.assign(pane.DataMatrix.size(), 0.01f);
  EXPECT_NE(pane.FrequencyReadoutText().find("-40.00dB"), std::string::npos);
  pane.ReadoutY = plot.top;  // on the top edge: none
  EXPECT_FALSE(pane.GetFrequencyReadout(80, 12).Show);
  pane.ReadoutY = plot.top + 100;
  pane.HistogramMode = true;
  EXPECT_FALSE(pane.GetFrequencyReadout(80, 12).Show);
}

// ---------------------------------------------------------------- colours

TEST(AnalysisColours, PaletteTables) {
  CWaveDisp pane;
  struct Entry {
    int type, size, index;
    COLORREF colour;
  } entries[] = {
      {0, 1000, 0, settings::Rgb(255, 255, 255)},   {0, 1000, 999, settings::Rgb(1, 1, 1)},
      {1, 1000, 500, settings::Rgb(128, 128, 255)}, {2, 256, 128, settings::Rgb(255, 127, 127)},
      {3, 256, 255, settings::Rgb(0, 255, 0)},      {4, 512, 256, settings::Rgb(255, 0, 0)},
      {4, 512, 511, settings::Rgb(0, 0, 255)},      {5, 512, 255, settings::Rgb(0, 255, 0)},
      {5, 512, 256, settings::Rgb(255, 0, 0)},      {6, 768, 767, settings::Rgb(0, 0, 0)},
      {7, 768, 300, settings::Rgb(255, 211, 0)},    {8, 1024, 0, settings::Rgb(255, 0, 0)},
      {8, 1024, 600, settings::Rgb(0, 255, 167)},   {8, 1024, 1023, settings::Rgb(0, 0, 255)},
      {9, 512, 511, settings::Rgb(255, 255, 255)},  {10, 512, 100, settings::Rgb(0, 0, 100)},
      {11, 512, 300, settings::Rgb(44, 255, 44)},   {12, 1000, 0, settings::Rgb(255, 255, 255)},
  };
  for (const Entry& e : entries) {
    pane.BuildPalette(e.type);
    ASSERT_EQ(pane.PaletteSize, e.size) << e.type;
    EXPECT_EQ(static_cast<COLORREF>(pane.Palette[e.index]), e.colour) << "type " << e.type << " entry " << e.index;
  }
}

TEST(AnalysisColours, ValueToColourLevelsGammaAndInversion) {
  CWaveDisp pane;
  pane.BuildPalette(2);
  pane.GammaOn = 0;
  pane.InvertPalette = 0;
  EXPECT_EQ(pane.ValueToColour(0.5, 1.0, 0.0), settings::Rgb(255, 127, 127));
  EXPECT_EQ(pane.ValueToColour(1.0, 1.0, 0.0), settings::Rgb(255, 0, 0));
  EXPECT_EQ(pane.ValueToColour(7.0, 1.0, 0.0), settings::Rgb(255, 0, 0));
  pane.GammaOn = 1;
  pane.Gamma = 0.3;
  EXPECT_EQ(pane.ValueToColour(0.1, 1.0, 0.0), static_cast<COLORREF>(pane.Palette[128]));
  pane.BuildPalette(0);
  pane.GammaOn = 0;
  pane.InvertPalette = 1;
  EXPECT_EQ(pane.ValueToColour(0.0, 1.0, 0.0), settings::Rgb(1, 1, 1));
  // A zero is taken as 1e-6, which a gamma curve lifts above the first entry: 1e-6^0.3 x 1000.
  pane.InvertPalette = 0;
  pane.GammaOn = 1;
  pane.Gamma = 0.3;
  EXPECT_EQ(pane.ValueToColour(0.0, 1.0, 0.0), static_cast<COLORREF>(pane.Palette[15]));
  EXPECT_EQ(DarkenColour(settings::Rgb(80, 19, 200), 20), settings::Rgb(60, 19, 180));
  EXPECT_EQ(DimColour(settings::Rgb(75, 74, 255)), settings::Rgb(0, 74, 180));
}

TEST_F(AnalysisTest, RecolouringFollowsGainSelectionDimmingAndTheBox) {
  Attach(MakeWav("c.wav", vxtest::Noise(0.3, 44100), 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 200, 40));
  const std::vector<uint8_t> computed = pane.AnalysisImage.Bits;
  EXPECT_FALSE(pane.NeedsRecolour());
  // Recolouring with unchanged values gives the image the computation drew.
  pane.RedrawSpectrogram(0, 0, 200, 40);
  EXPECT_EQ(pane.AnalysisImage.Bits, computed);

  pane.Gain = 150;
  EXPECT_TRUE(pane.NeedsRecolour());
  pane.RedrawAnalysis(0, 0, 200, 40);
  EXPECT_FALSE(pane.NeedsRecolour());
  EXPECT_NE(pane.AnalysisImage.Bits, computed);

  // Dimming: columns of the second half lie outside a selection of the first half.
  const std::vector<uint8_t> undimmed = pane.AnalysisImage.Bits;
  pane.SelStart = 0;
  pane.SelEnd = pane.ViewEnd / 2;
  pane.DimOutsideSelection = true;
  EXPECT_TRUE(pane.NeedsRecolour());
  pane.RedrawAnalysis(0, 0, 200, 40);
  const CAnalysisImage& image = pane.AnalysisImage;
  auto pixel = [&](const std::vector<uint8_t>& bits, int row, int column) {
    return bits[static_cast<size_t>(row) * image.Stride + column * 3 + 2];  // red
  };
  EXPECT_EQ(pixel(image.Bits, 20, 10), pixel(undimmed, 20, 10));
  const uint8_t red = pixel(undimmed, 20, 190);
  EXPECT_EQ(pixel(image.Bits, 20, 190), red >= 75 ? red - 75 : red);

  // The frequency box dims rows below its lower edge.
  pane.DimOutsideSelection = false;
  pane.FrequencyBoxActive = true;
  pane.BoxFMin = 11000;
  pane.BoxFMax = 22050;
  pane.RedrawAnalysis(0, 0, 200, 40);
  EXPECT_EQ(pixel(image.Bits, 2, 10), pixel(undimmed, 2, 10) >= 75 ? pixel(undimmed, 2, 10) - 75 : pixel(undimmed, 2, 10));
  EXPECT_EQ(pixel(image.Bits, 39, 10), pixel(undimmed, 39, 10));
}

// ---------------------------------------------------------------- histogram

TEST_F(AnalysisTest, HistogramBinsOfSilenceSquareWaveAndSmallSizes) {
  std::vector<int32_t> square(8192);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? 32767 * 256 : -32768 * 256;
  struct Case {
    const char* name;
    std::vector<int32_t> samples;
    int channels, size, range;
    std::vector<std::pair<int, float>> bins;  // bin and its value in every column
  } cases[] = {
      {"silence", vxtest::Silence(8192, 2), 2, 4096, 0, {{2048, 1.0f}, {2047, 0.0f}, {0, 0.0f}}},
      {"square", square, 1, 4096, 0, {{0, 0.5f}, {4095, 0.5f}, {2048, 0.0f}}},
      {"size 16", vxtest::Silence(8192), 1, 16, 0, {{16, 1.0f}, {15, 0.0f}}},
  };
  for (const Case& c : cases) {
    GetGlobals().Size = c.size;
    Attach(MakeWav(std::string(c.name) + ".wav", c.samples, c.channels));
    pane.SetAnalysisMode(true, true);
    const int rows = 4096;  // one row per bin (32 bins: 128 rows per bin)
    ASSERT_TRUE(pane.ComputeHistogram(0, 0, 4, rows)) << c.name;
    const int bins = std::max(32, c.size);
    EXPECT_DOUBLE_EQ(pane.YScale, static_cast<double>(bins) / rows) << c.name;
    for (const auto& [bin, value] : c.bins) {
      // The lowest row that shows the bin.
      const int row = static_cast<int>(std::ceil((bin - pane.YOffset) / pane.YScale));
      // The last column reads past the end of the data (zeros).
      for (int column = 0; column < pane.Columns - 1; ++column)
        EXPECT_FLOAT_EQ(Value(pane, row, column), value) << c.name << " bin " << bin << " column " << column;
    }
  }
}

TEST_F(AnalysisTest, HistogramRangeShowsTheLowerBinsAndRedrawUsesItsOwnLevels) {
  GetGlobals().DefaultRange = 0;
  GetGlobals().Range = 500;
  Attach(MakeWav("h.wav", vxtest::Noise(0.9, 20000), 1));
  pane.SetAnalysisMode(true, true);
  pane.BuildPalette(2);
  ASSERT_TRUE(pane.ComputeHistogram(0, 0, 50, 100));
  const int top = static_cast<int>((99) * pane.YScale + pane.YOffset);
  EXPECT_LT(top, 2048);
  EXPECT_GT(top, 1900);
  EXPECT_GT(pane.HistogramMax, 0);

  // Gain 1000 and offset 0: slope 0, every cell at level 0.5.
  pane.Gain = 1000;
  pane.Offset = 0;
  pane.RedrawAnalysis(0, 0, 50, 100);
  const COLORREF half = static_cast<COLORREF>(pane.Palette[128]);
  for (int row : {0, 50, 99})
    for (int column : {0, 49}) {
      const uint8_t* p = pane.AnalysisImage.Bits.data() + row * pane.AnalysisImage.Stride + column * 3;
      EXPECT_EQ(settings::Rgb(p[2], p[1], p[0]), half) << row << " " << column;
    }
}

// Only the heard channel of a stereo file is analysed while one channel is listened to alone.
TEST_F(AnalysisTest, ListeningToOneChannelAnalysesOnlyThatChannel) {
  const std::vector<int32_t> tone = vxtest::Tone(1000, 0.5, 44100, 44100);
  Attach(MakeWav("lr.wav", Stereo(tone, vxtest::Silence(44100)), 2));
  struct Case {
    int32_t leftOnly, rightOnly;
    bool heard;
  } cases[] = {{0, 0, true}, {1, 0, true}, {0, 1, false}};
  for (const Case& c : cases) {
    g_LeftOnly = c.leftOnly;
    g_RightOnly = c.rightOnly;
    pane.SetAnalysisMode(true, false);
    Params(0, 512);
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 64));
    float peak = 0;
    for (int i = 0; i < 64; ++i) peak = std::max(peak, Value(pane, i, 10));
    EXPECT_EQ(peak > 0.01f, c.heard) << c.leftOnly << c.rightOnly;
    pane.SetAnalysisMode(true, true);
    ASSERT_TRUE(pane.ComputeHistogram(0, 0, 100, 4096));
    // Silence puts every count into the middle bin.
    EXPECT_EQ(Value(pane, 2048, 3) == 1.0f, !c.heard) << c.leftOnly << c.rightOnly;
  }
  g_LeftOnly = g_RightOnly = 0;
}

// A clipped stretch piles its samples into the outermost bins, only in the columns of the stretch.
TEST_F(AnalysisTest, HistogramShowsAClippedStretch) {
  std::vector<int32_t> samples = vxtest::Tone(440, 0.5, 44100, 3 * 44100);
  for (int i = 44100; i < 2 * 44100; ++i) samples[i] = std::clamp(samples[i] * 3, -vxtest::kFullScale, vxtest::kFullScale);
  Attach(MakeWav("clip.wav", samples, 1));
  pane.SetAnalysisMode(true, true);
  const int rows = 512;
  ASSERT_TRUE(pane.ComputeHistogram(0, 0, 300, rows));
  const int top = rows - 1;  // the row of the highest bins
  for (int c = 0; c < pane.Columns; ++c) {
    const double t = (c + 0.5) * 3.0 / pane.Columns;  // seconds, the middle of the column
    if (t > 1.1 && t < 1.9) {
      EXPECT_GT(Value(pane, top, c), 0.2f) << c;
    } else if (t < 0.9 || t > 2.1) {
      EXPECT_EQ(Value(pane, top, c), 0.0f) << c;
    }
  }
}

TEST(AnalysisHistogram, CountColumnBinsTruncatedValuesAndKeepsTheLargestCount) {
  CWaveDisp pane;
  std::vector<float> values = {0.0f, -8388608.0f, 8388607.0f, 8388607.0f, 0.9f, -0.9f, 4096.0f, 4096.5f};
  values.resize(32, 0.0f);
  pane.CountHistogramColumn(values.data(), 32);
  EXPECT_FLOAT_EQ(values[0], 1.0f);
  EXPECT_FLOAT_EQ(values[31], 2.0f);
  // 0, 0.9 and -0.9 truncate to 0; 4096 and 4096.5 stay in the middle bin with the 24 zeros.
  EXPECT_FLOAT_EQ(values[16], 29.0f);
  EXPECT_EQ(pane.HistogramMax, 29);
}

// ---------------------------------------------------------------- overlays

TEST_F(AnalysisTest, ChannelPhaseRecordsCurveAndLabelsAgree) {
  const PaneRectangle plot{100, 50, 500, 250};
  const std::vector<int32_t> tone = vxtest::Tone(440, 0.5, 44100, 44100);
  struct Case {
    const char* name;
    std::vector<int32_t> samples;
    double angle;
  } cases[] = {
      {"right silent", Stereo(tone, vxtest::Silence(44100)), 0.0},
      {"equal", Stereo(tone, tone), kPi / 4},
      {"left silent", Stereo(vxtest::Silence(44100), tone), kPi / 2},
  };
  for (const Case& c : cases) {
    Attach(MakeWav(std::string(c.name) + ".wav", c.samples, 2));
    pane.SetAnalysisMode(true, false);
    pane.SetStereoAngleMode(true);
    Params(0, 512);
    ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 20));
    ASSERT_EQ(pane.AngleRecords.size(), static_cast<size_t>(pane.Columns)) << c.name;
    const std::vector<PanePoint> points = pane.ChannelPhasePoints(plot);
    ASSERT_FALSE(points.empty());
    for (const PanePoint& p : points) EXPECT_EQ(p.y, CWaveDisp::PhaseAngleToY(c.angle, plot)) << c.name;
    // A record lies at the middle of the frames its column read.
    EXPECT_EQ(pane.AngleRecords[0].Position, 512u * 4 / 2);
  }
  EXPECT_EQ(CWaveDisp::PhaseAngleToY(0, plot), 50);
  EXPECT_EQ(CWaveDisp::PhaseAngleToY(kPi / 2, plot), 250);
  EXPECT_EQ(CWaveDisp::PhaseAngleToY(7, plot), 250);
  const std::vector<PhaseLabel> labels = pane.ChannelPhaseLabels(plot, 60, 14);
  ASSERT_EQ(labels.size(), 3u);
  const double angles[] = {kPi / 4, 3 * kPi / 8, kPi / 8};
  const char* texts[] = {" 45 deg", "67.5deg", "22.5deg"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(labels[i].Text, texts[i]);
    EXPECT_EQ(labels[i].Box.top + 7, CWaveDisp::PhaseAngleToY(angles[i], plot)) << texts[i];
    EXPECT_EQ(labels[i].Box.left, 440);
  }
  // Mono: no records even with the phase mode on.
  Attach(MakeWav("mono.wav", tone, 1));
  pane.SetAnalysisMode(true, false);
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 100, 20));
  EXPECT_TRUE(pane.AngleRecords.empty());
  pane.PaletteType = 8;
  EXPECT_EQ(pane.ChannelPhaseBaseColour(), settings::Rgb(252, 80, 80));
}

// A tracker that follows nothing: it records what the pane tells it.
class RecordingTrack : public IFrequencyTrack {
 public:
  const std::vector<FrequencyTrackPoint>& Points() const override { return points; }
  void Start(double frequency, double tolerance, uint32_t position) override {
    starts.push_back({frequency, tolerance, static_cast<double>(position)});
  }
  void TrackFrame(const double* spectrum, int fftSize, uint32_t position, int) override {
    ASSERT_NE(spectrum, nullptr);
    frames.push_back(position);
    points.push_back({static_cast<int32_t>(position), 1000.0 + fftSize, 0});
  }
  std::vector<std::array<double, 3>> starts;
  std::vector<uint32_t> frames;
  std::vector<FrequencyTrackPoint> points;
};

class FakeTrackerWindow : public IFrequencyTrackerWindow {
 public:
  double GetFreqTolerance() override { return 7.5; }
  void FillTrackList(const IFrequencyTrack& track, int, int) override { filled = track.Points().size(); }
  size_t filled = 0;
};

TEST_F(AnalysisTest, FrequencyTrackerIsFedOncePerColumnInsideTheSelection) {
  FakeTrackerWindow window;
  FreqTrackerWindow() = &window;
  FrequencyTrackFactory() = [] { return std::make_unique<RecordingTrack>(); };
  Attach(MakeWav("f.wav", vxtest::Tone(1000, 0.5, 44100, 44100), 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  const PaneRectangle plot = pane.GetPlotRect();
  ASSERT_TRUE(pane.ComputeSpectrogram(plot.left, plot.top, plot.right, plot.bottom));
  pane.NeedsRecompute = false;
  pane.OnAnalysisClick(plot.left + 100, plot.bottom - 40);
  EXPECT_EQ(pane.TrackerActive, 1);
  EXPECT_TRUE(pane.NeedsRecompute);
  auto* track = static_cast<RecordingTrack*>(pane.TrackerTrack.get());
  ASSERT_EQ(track->starts.size(), 1u);
  EXPECT_DOUBLE_EQ(track->starts[0][0], pane.RowToFrequency(plot.bottom - 40));
  EXPECT_DOUBLE_EQ(track->starts[0][1], 7.5);
  EXPECT_DOUBLE_EQ(track->starts[0][2], pane.PixelToPosition(plot.left + 100));

  pane.SelStart = 0;
  pane.SelEnd = 44100;  // the first half second
  ASSERT_TRUE(pane.ComputeSpectrogram(plot.left, plot.top, plot.right, plot.bottom));
  // Columns whose frames begin up to the selection's end, less the lead of half a frame.
  EXPECT_NEAR(static_cast<double>(track->frames.size()), pane.Columns * (44100.0 - 512) / 88200, 1.5);
  for (uint32_t frame : track->frames) EXPECT_LE(frame, 44100u);
  EXPECT_EQ(window.filled, track->frames.size());
  const std::vector<PanePoint> points = pane.FrequencyTrackPoints(plot);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.back().y, pane.FrequencyToY(1512, plot.top, plot.bottom));

  pane.OnAnalysisClick(0, 0);
  EXPECT_DOUBLE_EQ(track->starts.back()[0], 0.0);
  // The window closes: the next computation stops tracking and no track is drawn.
  FreqTrackerWindow() = nullptr;
  ASSERT_TRUE(pane.ComputeSpectrogram(plot.left, plot.top, plot.right, plot.bottom));
  EXPECT_EQ(pane.TrackerActive, 0);
  EXPECT_TRUE(pane.FrequencyTrackPoints(plot).empty());
  FrequencyTrackFactory() = nullptr;
}

// ---------------------------------------------------------------- progress, cancel and changes

// A clock that advances by a fixed step per reading, and a hook after each column.
class FakeProgress : public IAnalysisProgress {
 public:
  uint64_t NowMs() override { return now += step; }
  void Open(const std::string& t) override {
    ++opened;
    text = t;
  }
  void SetPos(int32_t permille) override {
    positions.push_back(permille);
    if (onColumn) onColumn(static_cast<int>(positions.size()));
  }
  void Close() override { ++closed; }
  bool PaneAlive() override { return alive; }
  uint64_t now = 0, step = 0;
  int opened = 0, closed = 0;
  bool alive = true;
  std::string text;
  std::vector<int32_t> positions;
  std::function<void(int)> onColumn;
};

TEST_F(AnalysisTest, ProgressDialogOpensAfterTwoSecondsAndCancelKeepsThePartDone) {
  Attach(MakeWav("p.wav", vxtest::Noise(0.5, 44100 * 3), 1));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  FakeProgress quick;
  quick.step = 1;
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 300, 20, &quick));
  EXPECT_EQ(quick.opened, 0);
  EXPECT_TRUE(quick.positions.empty());

  FakeProgress slow;
  slow.step = 100;  // 2000 ms pass after the 20th column
  slow.onColumn = [](int n) {
    if (n == 10) g_Abort = 1;
  };
  pane.NeedsRecompute = true;
  ASSERT_TRUE(pane.ComputeSpectrogram(0, 0, 300, 20, &slow));
  EXPECT_EQ(slow.opened, 1);
  EXPECT_EQ(slow.closed, 1);
  EXPECT_EQ(slow.text, "Please Wait, caclulating Spectrogram");
  ASSERT_EQ(slow.positions.size(), 10u);
  EXPECT_GT(slow.positions.back(), slow.positions.front());
  EXPECT_FALSE(pane.NeedsRecompute);  // an aborted run is finished
  const int last = 29;                // the dialog opened after column 20; ten more columns
  EXPECT_GT(Value(pane, 10, last), 0.0f);
  EXPECT_EQ(Value(pane, 10, last + 1), 0.0f);
  EXPECT_FALSE(pane.AnalysisRunning);

  g_Abort = 0;
  FakeProgress histogram;
  histogram.step = 1000;
  pane.SetAnalysisMode(true, true);
  ASSERT_TRUE(pane.ComputeHistogram(0, 0, 300, 20, &histogram));
  EXPECT_EQ(histogram.text, "Please Wait, caclulating Histogram");
}

TEST_F(AnalysisTest, ChangesDuringARunEndItSafelyAndAskAgain) {
  Attach(MakeWav("d.wav", vxtest::Noise(0.5, 44100 * 2), 2));
  pane.SetAnalysisMode(true, false);
  Params(0, 512);
  struct Case {
    const char* name;
    std::function<void(CWaveDisp&)> change;
    bool waveAfter;
  } cases[] = {
      {"resize", [](CWaveDisp& p) { p.SetPaneRect(10, 30, 600, 200); }, true},
      {"scroll", [](CWaveDisp& p) { p.OnHScroll(ScrollCode::PageDown, 0); }, true},
      {"detach", [](CWaveDisp& p) { p.DetachWave(); }, false},
  };
  for (const Case& c : cases) {
    if (!pane.Wave) Attach(MakeWav(std::string(c.name) + ".wav", vxtest::Noise(0.5, 44100 * 2), 2));
    pane.SetAnalysisMode(true, false);
    FakeProgress progress;
    progress.step = 3000;
    progress.onColumn = [&](int n) {
      if (n == 5) c.change(pane);
    };
    EXPECT_FALSE(pane.ComputeSpectrogram(0, 0, 300, 20, &progress)) << c.name;
    EXPECT_EQ(progress.positions.size(), 5u) << c.name;
    EXPECT_EQ(progress.closed, 1) << c.name;
    EXPECT_TRUE(pane.NeedsRecompute) << c.name;
    EXPECT_FALSE(pane.AnalysisRunning) << c.name;
    EXPECT_EQ(pane.Wave != nullptr, c.waveAfter) << c.name;
    if (pane.Wave) {
      EXPECT_FALSE(pane.Wave->IsOpen()) << c.name;
    }
  }
  // A run never starts inside another on the same pane.
  Attach(MakeWav("again.wav", vxtest::Noise(0.5, 44100), 1));
  pane.SetAnalysisMode(true, false);
  pane.AnalysisRunning = true;
  EXPECT_FALSE(pane.ComputeSpectrogram(0, 0, 300, 20));
  EXPECT_TRUE(pane.NeedsRecompute);
  pane.AnalysisRunning = false;
}

TEST_F(AnalysisTest, OwnerStopsARunOrDestroysThePaneDuringThePump) {
  Attach(MakeWav("g.wav", vxtest::Noise(0.5, 44100), 1));
  pane.SetAnalysisMode(true, false);
  FakeProgress progress;
  progress.step = 3000;
  progress.onColumn = [&](int n) {
    if (n == 3) progress.alive = false;
  };
  EXPECT_FALSE(pane.ComputeSpectrogram(0, 0, 300, 20, &progress));
  EXPECT_EQ(progress.positions.size(), 3u);
  EXPECT_EQ(progress.closed, 1);
  EXPECT_FALSE(pane.AnalysisRunning);
  EXPECT_FALSE(pane.Wave->IsOpen());
  EXPECT_TRUE(pane.NeedsRecompute);

  // A pane destroyed inside the pump (with its file) is never touched again.
  auto buffer = OpenBuffer(MakeWav("h.wav", vxtest::Noise(0.5, 44100), 1));
  auto doomed = std::make_unique<CWaveDisp>();
  doomed->AttachWave(buffer.get(), 1);
  doomed->SetAnalysisMode(true, false);
  const uint64_t serial = doomed->Serial();
  FakeProgress killer;
  killer.step = 3000;
  killer.onColumn = [&](int n) {
    if (n == 2) {
      doomed.reset();
      buffer.reset();
    }
  };
  CWaveDisp* raw = doomed.get();
  CAnalysisJob job(*raw, CAnalysisJob::Kind::Spectrogram);
  EXPECT_EQ(job.Run(0, 0, 300, 20, killer), AnalysisResult::Abandoned);
  EXPECT_EQ(killer.positions.size(), 2u);
  EXPECT_FALSE(CWaveDisp::IsLive(raw, serial));
  EXPECT_TRUE(CWaveDisp::IsLive(&pane, pane.Serial()));
}

TEST_F(AnalysisTest, OpenErrorShowsTheMessageAndKeepsTheRequest) {
  const std::string path = MakeWav("gone.wav", vxtest::Noise(0.5, 44100), 1);
  Attach(path);
  pane.SetAnalysisMode(true, false);
  std::filesystem::remove(path);
  EXPECT_FALSE(pane.ComputeSpectrogram(0, 0, 300, 20));
  EXPECT_EQ(m_boxes.Count(), 1u);
  EXPECT_TRUE(pane.NeedsRecompute);
  EXPECT_FALSE(pane.AnalysisRunning);
  // No room: nothing computed, nothing shown.
  EXPECT_FALSE(pane.ComputeSpectrogram(0, 0, 0, 20));
  EXPECT_EQ(m_boxes.Count(), 1u);
}

}  // namespace
