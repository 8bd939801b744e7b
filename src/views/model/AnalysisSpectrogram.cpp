// The pane's analysis modes, the spectrogram's settings, level range and frequency axis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Globals.h"
#include "platform/Profile.h"
#include "views/model/AnalysisJob.h"
#include "views/model/PaneInternal.h"
#include "views/model/WaveDisp.h"

using pane_internal::TruncToInt;

namespace {
// Gain 285 puts the top of the range at 10 - 28.5 = -18.5 dB. Offset 9700 puts the floor at -50 -
// 48.5 = -98.5 dB with the spectrogram's 200 steps per dB.
constexpr int32_t kDefaultAnalysisGain = 285;
constexpr int32_t kDefaultAnalysisOffset = 9700;
constexpr int kDefaultPaletteType = 4;
constexpr int kMinFftSize = 32;
constexpr int kMaxFftSize = 131072;
constexpr int kDefaultFftSize = 512;
constexpr double kMinBandHz = 10.0;

// MelToHz undoes Mel exactly: 700 Hz gives 1127 ln 2, about 781.2, and that gives 700 Hz again.
// Changing a constant in one of them needs the same change in the other.
double Mel(double f) { return 1127.0 * std::log(1.0 + f / 700.0); }
double MelToHz(double m) { return 700.0 * (std::exp(m / 1127.0) - 1.0); }
}  // namespace

// ---------------------------------------------------------------- modes and settings

void CWaveDisp::SetAnalysisMode(bool analysisOn, bool histogram) {
  // The outgoing mode's sliders are saved before the flags change, because the old HistogramMode
  // chooses the profile keys. Saved any later, they would land under the new mode's keys.
  if (AnalysisMode) {
    platform::WriteProfileInt(settings::kMainSection, HistogramMode ? "HistoGain" : "SpecGain", Gain);
    platform::WriteProfileInt(settings::kMainSection, HistogramMode ? "Histoffset" : "SpecOffset", Offset);
  }
  AnalysisMode = analysisOn;
  HistogramMode = histogram;
  LevelRangeFromFile = AnalysisMode && !HistogramMode;
  if (AnalysisMode) {
    Gain = platform::GetProfileInt(settings::kMainSection, HistogramMode ? "HistoGain" : "SpecGain",
                                   kDefaultAnalysisGain);
    Offset = platform::GetProfileInt(settings::kMainSection, HistogramMode ? "Histoffset" : "SpecOffset",
                                     kDefaultAnalysisOffset);
  } else {
    // These neutral values never reach the profile from here: the next call saves only if
    // AnalysisMode was on.
    Gain = 100;
    Offset = 0;
  }
  Controls.GainSliderPos = Gain;
  Controls.OffsetSliderPos = Offset;
  Host().ControlsChanged();
  NeedsRecompute = true;
}

void CWaveDisp::SetSpectrogramParams(int scale, int axisType, int useDefaultBand, int gammaFlag, double bandLow,
                                     double bandHigh, int paletteType, int fftSize) {
  // Replaced before BuildPalette runs, so that PaletteType and the built palette always belong to
  // the same number.
  if (paletteType < 0 || paletteType > 11) paletteType = kDefaultPaletteType;
  PaletteType = paletteType;
  BuildPalette(paletteType);
  if (fftSize < kMinFftSize || fftSize > kMaxFftSize) fftSize = kDefaultFftSize;
  FftSize = fftSize;
  ShowFreqScale = scale;
  FreqAxis = axisType;
  GammaOn = gammaFlag;

  const int n = GetGlobals().SpectroDecimation;
  const int decimation = 1 << std::min(std::abs(n), 30);
  // Only a negative setting lowers the upper limit: -2 divides the rate by 4, so 48000 Hz gives
  // 48000 / 8 = 6000 Hz. A positive one leaves it at half the sample rate.
  const double nyquist = n < 0 ? SampleRate / (2 * decimation) : SampleRate / 2;
  NeedsRecompute = true;
  if (!useDefaultBand) {
    // A negative limit stands for the default of that edge alone.
    FMin = bandLow >= 0 ? bandLow : kMinBandHz;
    FMax = bandHigh >= 0 ? bandHigh : nyquist;
    // An empty or reversed band falls through to the full default band, so the axis scales are not
    // built on a span of zero. NeedsRecompute is set above because of this early return.
    if (FMax > FMin) return;
  }
  FMin = kMinBandHz;
  FMax = nyquist;
}

// ---------------------------------------------------------------- level range

void CWaveDisp::HistogramLevelRange(double offsetPerDb) {
  // FloorDb and TopDb are derived afresh from the two sliders on each call; offsetPerDb says how
  // many Offset steps make one dB.
  FloorDb = -50.0 - Offset / offsetPerDb;
  TopDb = 10.0 - Gain / 10.0;
  // The top wins when the two cross, and Offset is recomputed to agree with the corrected floor.
  // With 200 steps per dB, Gain 900 and Offset 0 give top -80 and floor -50; the floor becomes -81
  // and Offset 6200.
  if (TopDb < FloorDb + 1.0) {
    FloorDb = TopDb - 1.0;
    Offset = TruncToInt(-offsetPerDb * (FloorDb + 50.0));
    Controls.OffsetSliderPos = Offset;
    Host().ControlsChanged();
  }
}

void CWaveDisp::SpectrogramLevelRange(double* slope, double* intercept) {
  // Has to come first: it sets both limits and keeps them at least 1 dB apart, so high - low below
  // cannot be zero. The results map an amplitude v to v * slope + intercept, which is 0 at the
  // floor and 1 at the top.
  HistogramLevelRange(200.0);
  const double low = std::pow(10.0, FloorDb / 20.0);
  const double high = std::pow(10.0, TopDb / 20.0);
  *slope = 1.0 / (high - low);
  *intercept = -low / (high - low);
}

bool CWaveDisp::TakeFileLevelRange(int32_t rows) {
  // Every step-th column is enough for two percentiles; rows beyond the band hold no bin.
  // Neighbouring rows that show the same bin (the low rows of a logarithmic axis) hold the same
  // value: it counts once, so that a strong low tone does not pass for the floor.
  const size_t columns = static_cast<size_t>(std::max(0, Columns));
  // Limits the scan to rows that DataMatrix really holds, whatever the caller asks for.
  const size_t height = std::min(static_cast<size_t>(std::max(0, rows)),
                                 DataMatrix.size() / static_cast<size_t>(std::max(1, DibStride)));
  // Aims at roughly 262144 samples: 2000 columns of 1000 rows give step 7, so 286 columns are
  // read.
  const size_t step = std::max<size_t>(1, columns * height / 262144);
  std::vector<float> values;
  values.reserve(columns * height / step + 1);
  for (size_t column = 0; column < columns; column += step) {
    // No accepted value is negative, so the first positive one in each column counts.
    float last = -1.0f;
    for (size_t row = 0; row < height; ++row) {
      const float v = DataMatrix[row * static_cast<size_t>(DibStride) + column];
      if (v > 0.0f && v != last) values.push_back(v);
      last = v;
    }
  }
  // Too few values for a percentile: the caller gets false, with Gain, Offset and the sliders
  // untouched.
  if (values.size() < 16) return false;
  // nth_element reorders the values but loses none, so a second percentile can be taken from the
  // same vector. With 16 values a share of 0.5 picks index 7.
  auto percentile = [&](double share) {
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), nth, values.end());
    return 20.0 * std::log10(static_cast<double>(*nth));
  };
  const double floorDb = percentile(0.5);
  // Even a matrix of one constant level gets a range 1 dB wide.
  const double topDb = std::max(percentile(0.999), floorDb + 1.0);
  // Gain counts tenths of a dB down from +10 dB, Offset two hundredths of a dB down from -50 dB.
  Gain = std::clamp(static_cast<int32_t>(std::lround((10.0 - topDb) * 10.0)), Controls.GainSliderMin,
                    Controls.GainSliderMax);
  // A floor above -50 dB gives a negative number here, -2000 for -40 dB, so the slider's limits
  // decide what is kept.
  Offset = std::clamp(static_cast<int32_t>(std::lround(-200.0 * (floorDb + 50.0))), Controls.OffsetSliderMin,
                      Controls.OffsetSliderMax);
  Controls.GainSliderPos = Gain;
  Controls.OffsetSliderPos = Offset;
  Host().ControlsChanged();
  RedrawSpectrogram(0, 0, 0, rows);
  return true;
}

// ---------------------------------------------------------------- frequency axis

double CWaveDisp::EffectiveRate() const {
  // A rate of at least 1 keeps the divisions by this result finite.
  const double rate = std::max(1, SampleRate);
  return GetGlobals().SpectroDecimation < 0 ? rate / std::max(1, DecimationFactor) : rate;
}

// Has to run before RowToSpectrumIndex and FrequencyToRow, and again after a change of band, axis,
// FFT size or rate, as both read YScale and YOffset. The meaning of YScale depends on the axis:
// rows per decade or per mel, but spectrum index per row on the linear axis.
void CWaveDisp::SetSpectrogramRows(int32_t rows) {
  const double h = std::max(1, rows);
  // Half the effective rate maps to index FftSize: at 48000 Hz with 512, 24000 Hz gives 512.
  const double toIndex = 2.0 * FftSize / EffectiveRate();
  BottomBin = FMin * toIndex;
  TopBin = FMax * toIndex;
  switch (FreqAxis) {
    case 1:
      // Index 0 has no logarithm; in that case row 0 stands for index 1, whose logarithm is 0.
      if (BottomBin > 0) {
        YScale = h / (std::log10(TopBin) - std::log10(BottomBin));
        YOffset = -std::log10(BottomBin) * YScale;
      } else {
        YScale = h / std::log10(TopBin);
        YOffset = 0.0;
      }
      break;
    case 2:
      YScale = h / (Mel(FMax) - Mel(FMin));
      YOffset = -Mel(FMin) * YScale;
      break;
    default:
      // With 10 to 24000 Hz at a rate of 48000, FFT size 512 and 400 rows, this is about 1.279,
      // and row 200 reads index 256.1.
      YScale = (TopBin - BottomBin) / h;
      YOffset = BottomBin;
      break;
  }
}

double CWaveDisp::RowToSpectrumIndex(double row) const {
  switch (HistogramMode ? 0 : FreqAxis) {
    case 1: return std::pow(10.0, (row - YOffset) / YScale);
    case 2: return MelToHz((row - YOffset) / YScale) * 2.0 * FftSize / EffectiveRate();
    default: return row * YScale + YOffset;
  }
}

int32_t CWaveDisp::FrequencyToRow(double frequency) const {
  const double index = frequency * 2.0 * FftSize / EffectiveRate();
  switch (FreqAxis) {
    case 1: return TruncToInt(std::log10(index) * YScale + YOffset);
    case 2: return TruncToInt(Mel(frequency) * YScale + YOffset);
    default: return TruncToInt((index - YOffset) / YScale);
  }
}

uint32_t CWaveDisp::ColumnLead(int32_t frameSamples) const {
  // Half of the frames one column analyses, so that the column's time lies at the middle of what it
  // reads, whatever the sample width.
  return static_cast<uint32_t>(std::max(0, frameSamples) / 2) * FrameBytes();
}

// ---------------------------------------------------------------- computations

bool CWaveDisp::ComputeSpectrogram(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   IAnalysisProgress* progress) {
  // Run takes a reference, so this default object stands in when the caller passes null.
  IAnalysisProgress silent;
  CAnalysisJob job(*this, CAnalysisJob::Kind::Spectrogram);
  const AnalysisResult result = job.Run(left, top, right, bottom, progress ? *progress : silent);
  // An aborted run also returns true, so the caller cannot tell it from a completed one by this
  // result.
  return result == AnalysisResult::Completed || result == AnalysisResult::Aborted;
}

bool CWaveDisp::ComputeHistogram(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 IAnalysisProgress* progress) {
  IAnalysisProgress silent;
  CAnalysisJob job(*this, CAnalysisJob::Kind::Histogram);
  const AnalysisResult result = job.Run(left, top, right, bottom, progress ? *progress : silent);
  return result == AnalysisResult::Completed || result == AnalysisResult::Aborted;
}
