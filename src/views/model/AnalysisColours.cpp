// Colour tables of the analysis displays, the value-to-colour mapping, the recolouring of a stored
// spectrogram or histogram, the row-to-frequency conversion and the crosshair readout.
#include "views/model/AnalysisColours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "views/model/PaneInternal.h"
#include "views/model/WaveDisp.h"

using pane_internal::TruncToInt;

namespace {
// Keeps log10 away from zero; as a level it reads 20 * log10(0.000001) = -120 dB.
constexpr double kSmallestValue = 0.000001;
constexpr int32_t kMinHistogramBins = 32;

// One 256-entry segment of a colour table: entry j of the segment from its rule.
template <typename Rule>
void AddSegment(std::vector<int32_t>& table, Rule rule) {
  for (int j = 0; j < 256; ++j) {
    const auto [r, g, b] = rule(j);
    table.push_back(static_cast<int32_t>(settings::Rgb(r, g, b)));
  }
}

// Plain ints, so that the rules can return sums such as 255 - j without a narrowing error.
// AddSegment unpacks them by position, so the order red, green, blue matters.
struct Components {
  int r, g, b;
};
}  // namespace

// Raises each channel by 50 but leaves one of 206 or more as it is, because 206 + 50 = 256 would
// spill into the next channel. So 205 becomes 255 while 206 stays 206.
COLORREF LightenColour(COLORREF colour) {
  COLORREF result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t c = (colour >> shift) & 0xFF;
    if (c < 206) c += 50;
    result |= c << shift;
  }
  return result;
}

// A channel smaller than the amount is left alone instead of dropping to 0: with amount 50, 60
// becomes 10 but 40 stays 40.
COLORREF DarkenColour(COLORREF colour, int amount) {
  COLORREF result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int c = static_cast<int>((colour >> shift) & 0xFF);
    if (c >= amount) c -= amount;
    result |= static_cast<COLORREF>(c & 0xFF) << shift;
  }
  return result;
}

// Builds either a ramp of 1000 entries or a chain of one to four segments of 256, so the table's
// length depends on the type. Code that picks a colour must scale by PaletteSize and not by a
// fixed length.
void CWaveDisp::BuildPalette(int type) {
  std::vector<int32_t> table;
  // Falls from 255 at i = 0 to 1 at i = 999, where 255 * 999 / 1000 truncates to 254.
  auto grey = [](int i) { return 255 - 255 * i / 1000; };
  switch (type) {
    case 1:
      for (int i = 0; i < 1000; ++i) table.push_back(static_cast<int32_t>(settings::Rgb(grey(i), grey(i), 255)));
      break;
    case 2: AddSegment(table, [](int i) { return Components{255, 255 - i, 255 - i}; }); break;
    case 3: AddSegment(table, [](int i) { return Components{255 - i, 255, 255 - i}; }); break;
    case 4:
    case 6:
      AddSegment(table, [](int i) { return Components{255, 255 - i, 255 - i}; });
      AddSegment(table, [](int j) { return Components{255 - j, 0, j}; });
      // Type 6 is type 4 with a further fall from blue to black.
      if (type == 6) AddSegment(table, [](int k) { return Components{0, 0, 255 - k}; });
      break;
    case 5:
      AddSegment(table, [](int i) { return Components{255 - i, 255, 255 - i}; });
      AddSegment(table, [](int j) { return Components{255 - j, j, 0}; });
      break;
    case 7:
      AddSegment(table, [](int i) { return Components{255, 255, 255 - i}; });
      AddSegment(table, [](int j) { return Components{255, 255 - j, 0}; });
      AddSegment(table, [](int k) { return Components{255 - k, 0, 0}; });
      break;
    case 8:
      AddSegment(table, [](int i) { return Components{255, i, 0}; });
      AddSegment(table, [](int j) { return Components{255 - j, 255, 0}; });
      AddSegment(table, [](int k) { return Components{0, 255, 255 - k}; });
      AddSegment(table, [](int l) { return Components{0, 255 - l, 255}; });
      break;
    case 9:
      AddSegment(table, [](int i) { return Components{i, 0, 0}; });
      AddSegment(table, [](int j) { return Components{255, j, j}; });
      break;
    case 10:
      AddSegment(table, [](int i) { return Components{0, 0, i}; });
      AddSegment(table, [](int j) { return Components{j, j, 255}; });
      break;
    case 11:
      AddSegment(table, [](int i) { return Components{0, i, 0}; });
      AddSegment(table, [](int j) { return Components{j, 255, j}; });
      break;
    default:
      for (int i = 0; i < 1000; ++i) table.push_back(static_cast<int32_t>(settings::Rgb(grey(i), grey(i), grey(i))));
      break;
  }
  Palette = std::move(table);
  PaletteSize = static_cast<int32_t>(Palette.size());
  // Remembers which type the table really holds; the colour key uses this and not PaletteType,
  // which may have changed since.
  m_paletteBuilt = type;
}

COLORREF CWaveDisp::ValueToColour(double value, double slope, double intercept) const {
  if (PaletteSize <= 0 || Palette.empty()) return 0;
  // Zero and negative values share one small positive level before the scaling.
  if (value <= 0) value = kSmallestValue;
  double level = value * slope + intercept;
  // NaN is caught first, because std::clamp would pass it through and its conversion to an integer
  // is undefined.
  level = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
  double index = GammaOn ? PaletteSize * std::pow(level, Gamma) : PaletteSize * level;
  // Level 1.0 gives an index of PaletteSize, one past the end, and is moved to the last entry. The
  // negated test also catches NaN, which a plain >= would let through. With 256 entries, level 0.5
  // gives 128, or 64 with a gamma of 2.
  if (!(index < PaletteSize)) index = PaletteSize - 1;
  int32_t entry = std::clamp(static_cast<int32_t>(index), 0, PaletteSize - 1);
  // Mirrors the table: of 256 entries, 128 becomes 127 and 0 becomes 255.
  if (InvertPalette) entry = PaletteSize - entry - 1;
  return static_cast<COLORREF>(Palette[static_cast<size_t>(entry)]);
}

// ---------------------------------------------------------------- recolouring

AnalysisColourKey CWaveDisp::CurrentColourKey() const {
  const CVxGlobals& g = GetGlobals();
  AnalysisColourKey key;
  key.Histogram = HistogramMode;
  key.Gain = Gain;
  key.Offset = Offset;
  key.PaletteType = m_paletteBuilt;
  // Read from the settings and not from the members of the same purpose, which are refreshed only
  // by a redraw. A changed setting therefore shows up as a different key.
  key.GammaOn = HistogramMode ? g.AmpLinear : g.SpectroLogAmp;
  key.Gamma = HistogramMode ? g.Gama : g.SpectroGamma;
  key.InvertPalette = HistogramMode ? g.InvertPalette : g.SpectroInvert;
  key.BoxActive = FrequencyBoxActive;
  // The box and selection limits enter the key only while they affect the colours, so moving a
  // selection that dims nothing does not call for a recolour.
  if (FrequencyBoxActive) {
    key.BoxFMin = BoxFMin;
    key.BoxFMax = BoxFMax;
  }
  key.DimOutsideSelection = DimOutsideSelection;
  if (DimOutsideSelection) {
    key.SelStart = SelStart;
    key.SelEnd = SelEnd;
    key.ViewStart = ViewStart;
    key.ViewEnd = ViewEnd;
  }
  if (HistogramMode) {
    key.HistogramMax = HistogramMax;
    key.HistogramSize = g.Size;
  }
  return key;
}

bool CWaveDisp::NeedsRecolour() const {
  // False while an analysis runs or before there is data; otherwise the image is stale as soon as
  // any input to its colours differs from those it was made with.
  return AnalysisMode && !DataMatrix.empty() && !AnalysisRunning && ImageColours != CurrentColourKey();
}

void CWaveDisp::ColourImage(int32_t rows, double slope, double intercept, int32_t frameSamples, int32_t boxLow,
                            int32_t boxHigh) {
  // A stride of 0 would make the division below fail.
  const int32_t stride = std::max(1, DibStride);
  // The matrix may hold fewer rows than the plot now has (resized, not yet recomputed).
  rows = std::clamp(rows, 0, static_cast<int32_t>(DataMatrix.size() / static_cast<size_t>(stride)));
  AnalysisImage.Create(Columns, rows);
  if (Columns <= 0 || rows <= 0) return;
  const int64_t lead = ColumnLead(frameSamples);
  const uint64_t visible = AlignDown(static_cast<uint32_t>(std::max(ViewStart, ViewEnd) - ViewStart));
  // Samples per column: 100000 visible samples over 500 columns give 200. The floor of 1 keeps the
  // position advancing when there are fewer samples than columns.
  const uint64_t hop = std::max<uint64_t>(1, visible / static_cast<uint64_t>(Columns));
  for (int32_t c = 0; c < Columns; ++c) {
    int64_t p = static_cast<int64_t>(ViewStart + c * hop);
    if (ViewStart > lead) p -= lead;
    // The selection's edges are moved back by the same lead as the column's position. With
    // ViewStart 10000, hop 100 and lead 512, column 5 stands at 10500 - 512 = 9988.
    const bool outside = p < static_cast<int64_t>(SelStart) - lead || p > static_cast<int64_t>(SelEnd) - lead;
    const bool dimColumn = outside && DimOutsideSelection;
    for (int32_t i = 0; i < rows; ++i) {
      COLORREF colour = ValueToColour(DataMatrix[static_cast<size_t>(i) * stride + c], slope, intercept);
      // Both box rows are themselves inside the box. A point outside both the selection and the
      // box is dimmed just once.
      if (dimColumn || (FrequencyBoxActive && (i < boxLow || i > boxHigh))) colour = DimColour(colour);
      uint8_t* px = AnalysisImage.Bits.data() + static_cast<size_t>(i) * AnalysisImage.Stride + c * 3;
      // The image stores blue first, while a COLORREF has red in its lowest byte, so the bytes are
      // written in reverse.
      px[0] = static_cast<uint8_t>(colour >> 16);
      px[1] = static_cast<uint8_t>(colour >> 8);
      px[2] = static_cast<uint8_t>(colour);
    }
  }
}

void CWaveDisp::RedrawSpectrogram(int32_t /*left*/, int32_t top, int32_t /*right*/, int32_t bottom) {
  if (DataMatrix.empty()) return;
  double slope = 0, intercept = 0;
  SpectrogramLevelRange(&slope, &intercept);
  const CVxGlobals& g = GetGlobals();
  // ValueToColour reads these three members, so they must be brought up to date before ColourImage
  // runs.
  GammaOn = g.SpectroLogAmp;
  InvertPalette = g.SpectroInvert;
  Gamma = g.SpectroGamma;
  if (Palette.empty()) BuildPalette(PaletteType);
  Host().BeginWaitCursor();
  const int32_t frames = FftSize;
  const int32_t decimation = std::max(1, DecimationFactor);
  const int32_t exponent = g.SpectroDecimation;
  // The sign of the exponent decides whether the factor divides or multiplies. With FftSize 1024
  // and a factor of 4, a positive one gives 256 samples, a negative one 4096, and zero leaves
  // 1024.
  const int32_t framesRead = exponent > 0 ? std::max(1, frames / decimation) : frames * (exponent < 0 ? decimation : 1);
  ColourImage(bottom - top, slope, intercept, framesRead, FrequencyToRow(BoxFMin), FrequencyToRow(BoxFMax));
  // Set after colouring, when the palette is known to be built, so that NeedsRecolour stays false
  // until some input changes.
  ImageColours = CurrentColourKey();
  Host().EndWaitCursor();
}

void CWaveDisp::RedrawHistogram(int32_t /*left*/, int32_t top, int32_t /*right*/, int32_t bottom) {
  if (DataMatrix.empty()) return;
  const CVxGlobals& g = GetGlobals();
  const double size = std::max(1, g.Size);
  // An Offset of 0 puts the intercept in the middle of the palette, and 10000 brings it down to 0.
  const double intercept = 0.5 - Offset / 20000.0;
  // The slope falls as Gain rises and reaches 0 at 1000. With Gain 0, HistogramMax 1 and size 100
  // it is 100 / 200 = 0.5.
  const double slope = (1000 - Gain) / 10.0 * HistogramMax / (2.0 * size);
  GammaOn = g.AmpLinear;
  InvertPalette = g.InvertPalette;
  Gamma = g.Gama;
  if (Palette.empty()) BuildPalette(PaletteType);
  // The box's edges by the frequency of a bin of "Size" bins over the sample rate.
  auto boxRow = [&](double e) {
    // At 48000 Hz and size 100 a bin is 240 Hz wide, so 2400 Hz is bin 10; with YOffset 2 and
    // YScale 0.5 that is row (10 - 2) / 0.5 = 16.
    return TruncToInt((e / (std::max(1, SampleRate) / (2.0 * size)) - YOffset) / YScale);
  };
  ColourImage(bottom - top, slope, intercept, std::max(kMinHistogramBins, g.Size), boxRow(BoxFMin), boxRow(BoxFMax));
  ImageColours = CurrentColourKey();
}

void CWaveDisp::RedrawAnalysis(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (HistogramMode)
    RedrawHistogram(left, top, right, bottom);
  else
    RedrawSpectrogram(left, top, right, bottom);
}

// ---------------------------------------------------------------- readouts

double CWaveDisp::RowToFrequency(int32_t y) const {
  if (y <= 0) return 1.0;
  if (!AnalysisMode) return 22000.0;
  // Rows count upwards from the time axis, against the direction of y; a point on the axis itself
  // gives a negative row.
  const int32_t row = PaneRect.bottom - TimeAxisHeight - y;
  if (row < 0) return 1.0;
  // The floor below snaps to a bin: index 10.7 at a rate of 44100 with FftSize 1024 gives 10 *
  // 44100 / 2048 = 215.33 Hz.
  const double index = RowToSpectrumIndex(row);
  // Whole spectrum indexes: a multiple of Re / (2N).
  return std::floor(index) * EffectiveRate() / (2.0 * std::max(1, FftSize));
}

FrequencyReadout CWaveDisp::GetFrequencyReadout(int32_t textWidth, int32_t textHeight) const {
  FrequencyReadout readout;
  if (!AnalysisMode || HistogramMode) return readout;
  // The point (0, 0) counts as no point at all, and the ruler and the pane's top edge give no
  // readout either.
  if ((ReadoutX == 0 && ReadoutY == 0) || ReadoutX < RulerWidth || ReadoutY <= PaneRect.top) return readout;
  const int32_t row = PaneRect.bottom - TimeAxisHeight - ReadoutY;
  if (row < 0) return readout;

  const double f = RowToFrequency(ReadoutY);
  double v = 0.0;
  const int32_t stride = std::max(1, DibStride);
  const int32_t plotLeft = PlotLeft();
  const int32_t plotWidth = PaneRect.right - plotLeft;
  // When the matrix has no value for this row, v stays 0 and the text reads -120 dB.
  if (Columns > 0 && plotWidth > 0 && static_cast<size_t>(row) < DataMatrix.size() / static_cast<size_t>(stride)) {
    // The matrix is drawn stretched over the plot: the column under the point.
    const int64_t c = static_cast<int64_t>(ReadoutX - plotLeft) * Columns / plotWidth;
    // With 400 columns over 800 pixels, a point 200 pixels in falls on column 100. The clamp
    // covers points just left of the plot or past its right edge.
    v = DataMatrix[static_cast<size_t>(row) * stride + static_cast<size_t>(std::clamp<int64_t>(c, 0, Columns - 1))];
  }
  char text[96];
  // NaN fails both comparisons and so shows dashes, as does a value outside 0 to 100.
  if (v >= 0 && v <= 100)
    std::snprintf(text, sizeof text, "%6.2fHz, %6.2fdB", f, 20.0 * std::log10(std::max(v, kSmallestValue)));
  else
    std::snprintf(text, sizeof text, "%6.2fHz, ------dB", f);
  readout.Show = true;
  readout.Text = text;
  readout.X = ReadoutX;
  readout.Y = ReadoutY;
  // The label goes up and to the left of the point, 6 pixels away, and flips to the other side on
  // each axis where it would leave the pane.
  int32_t tx = ReadoutX - textWidth - 6;
  if (tx < PaneRect.left) tx = ReadoutX + 6;
  int32_t ty = ReadoutY - textHeight - 6;
  if (ty < PaneRect.top) {
    ty = ReadoutY + 6;
    readout.TextAtBottom = true;
  }
  readout.Label = {tx, ty, tx + textWidth, ty + textHeight};
  return readout;
}
