/*
 * Equalises the signal with a chain of sections designed from the stored curve. SetCurve and
 * LoadPreset change the curve and raise m_bParamsChanged, and the next Process call redesigns the
 * sections before it filters. Design and the static ResponseDb both go through DesignSections, so
 * the drawn response and the filter use the same coefficients. The section history belongs to the
 * run: Start clears it, while a curve change in mid-run leaves it as it is.
 */
#include "filters/effects/ParametricFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "platform/MessageBox.h"
#include "resources/StringTable.h"
#include "wave/GlobalHelpers.h"

namespace {
constexpr double kHighestEdge = 0.49;   // fraction of the rate
constexpr double kLowestPoint = 20.0;   // Hz; the points start an octave apart
constexpr int kMaxMasterTenths = 1000;
constexpr const char* kAmpKey = "Amp";
constexpr const char* kQKey = "Q";
constexpr const char* kFreqKey = "Freq";
}  // namespace

CParametricFilter::CParametricFilter() {
  SetIdentity(kFilterType, "Rudodovuvid", "Rudodovuvid");
  m_gain.fill(1.0);
  m_bw.fill(1.0);
  // Doubling from 20 Hz puts point 1 at 20, point 2 at 40 and point 10 at 20 x 2^9 = 10240 Hz.
  for (size_t i = 0; i < m_freq.size(); ++i) m_freq[i] = kLowestPoint * std::pow(2.0, static_cast<double>(i));
  SetDefaultParams({0, 0, 0, kPoints});
}

void CParametricFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], -kMaxMasterTenths, kMaxMasterTenths);
  m_nParam[1] = std::clamp(m_nParam[1], 0, 1);
  m_nParam[3] = std::clamp(m_nParam[3], 1, kPoints);
}

// Covers all eleven entries, the master gain included. The square root in DesignSections and the
// logarithms taken of the master gain rely on the gains staying positive.
void CParametricFilter::ClampCurve() {
  for (int i = 0; i < kCurveEntries; ++i) {
    m_gain[i] = effects::ClampFinite(m_gain[i], kMinGain, kMaxGain, 1.0);
    m_bw[i] = effects::ClampFinite(m_bw[i], kMinOctaves, kMaxOctaves, 1.0);
    m_freq[i] = effects::ClampFinite(m_freq[i], kMinFrequency, kMaxFrequency, 1000.0);
  }
}

// Each array given must hold eleven values even when count is smaller; a null array leaves its
// part of the curve alone. The low-shelf choice is not an argument but is read from m_nParam[1],
// so the parameters have to be set before this call.
void CParametricFilter::SetCurve(double* bandwidths, double* gains, double* frequencies, double*, int count) {
  if (bandwidths) std::copy_n(bandwidths, kCurveEntries, m_bw.begin());
  if (gains) std::copy_n(gains, kCurveEntries, m_gain.begin());
  if (frequencies) std::copy_n(frequencies, kCurveEntries, m_freq.begin());
  ClampCurve();
  // Process indexes the gains with N - 1, so N must never fall below 1.
  m_nFilters = std::clamp(count, 1, kPoints);
  m_nParam[3] = m_nFilters;
  // Tenths of a dB are 10 x 20 x log10(gain): a gain of 10 gives 200. The limits 1e-5 and 1e5 land
  // on -1000 and 1000, the range ClampParams allows. Process multiplies by the factor itself, not
  // by this rounded parameter.
  m_nParam[0] = static_cast<int32_t>(effects::TruncStored(200 * std::log10(m_gain[kPoints])));
  m_bLowShelf = m_nParam[1] != 0;
  m_bParamsChanged = 1;
}

// Only the gains receive an eleventh value, the master gain; ten are written to the other two
// arrays.
void CParametricFilter::GetCurve(double* bandwidths, double* gains, double* frequencies, double*, int* countOut) {
  if (bandwidths) std::copy_n(m_bw.begin(), kPoints, bandwidths);
  if (gains) std::copy_n(m_gain.begin(), kCurveEntries, gains);
  if (frequencies) std::copy_n(m_freq.begin(), kPoints, frequencies);
  if (countOut) *countOut = m_nFilters;
}

// Returns 1 on success, where LoadPreset returns 0. The master gain is stored in tenths of a dB,
// so a finer value does not survive a save and load.
int CParametricFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  const int values[kPresetParamCount] = {static_cast<int>(effects::TruncStored(200 * std::log10(m_gain[kPoints]))),
                                         m_bLowShelf ? 1 : 0, 0, m_nFilters};
  if (!WritePresetValues(name, values, kPresetParamCount)) return 0;
  WritePresetString(name, kAmpKey, effects::FormatValuesWithTrailingCommas(m_gain.data(), kPoints));
  WritePresetString(name, kQKey, effects::FormatValuesWithTrailingCommas(m_bw.data(), kPoints));
  WritePresetString(name, kFreqKey, effects::FormatValuesWithTrailingCommas(m_freq.data(), kPoints));
  return 1;
}

int CParametricFilter::LoadPreset(std::string_view name) {
  int v[kPresetParamCount] = {};
  int count = kPresetParamCount;
  if (ReadPresetValues(name, v, &count) != 0 || count < 1) return 1;
  // The lists are read into locals, and the members are written only after all three have given
  // ten values.
  std::array<double, kPoints> gains, bandwidths, frequencies;
  gains.fill(1.0), bandwidths.fill(1.0), frequencies.fill(1.0);
  const int nGains = ParseDoubleList(ReadPresetString(name, kAmpKey), gains.data(), kPoints);
  const int nWidths = ParseDoubleList(ReadPresetString(name, kQKey), bandwidths.data(), kPoints);
  const int nFreqs = ParseDoubleList(ReadPresetString(name, kFreqKey), frequencies.data(), kPoints);
  if (nGains != kPoints || nWidths != kPoints || nFreqs != kPoints) {
    // A damaged preset changes nothing.
    platform::AfxMessageBox(IDS_RESTORATION2_BAD_PRESET);
    return 1;
  }
  std::copy(gains.begin(), gains.end(), m_gain.begin());
  std::copy(bandwidths.begin(), bandwidths.end(), m_bw.begin());
  std::copy(frequencies.begin(), frequencies.end(), m_freq.begin());
  m_nParam[0] = v[0];
  m_nParam[1] = v[1];
  m_nParam[2] = 0;
  m_nParam[3] = v[3];
  ClampParams();
  // The master factor comes from the clamped parameter, so this follows ClampParams; ClampCurve
  // then checks it along with the loaded points.
  m_gain[kPoints] = effects::TenthsDbToFactor(m_nParam[0]);
  ClampCurve();
  m_bLowShelf = m_nParam[1] != 0;
  m_nFilters = m_nParam[3];
  m_bParamsChanged = 1;
  return 0;
}

bool CParametricFilter::HoldsFrequency(double frequency, double fs) { return frequency <= kHighestEdge * fs; }

// Curve entries count from 0 and sections from 1, so section i is built from entry i - 1. The
// peaking design is given the square root of the linear gain: a gain of 4 goes in as 2.
CParametricFilter::Sections CParametricFilter::DesignSections(const double* gains, const double* frequencies,
                                                              const double* bandwidths, int count, bool lowShelf,
                                                              double fs) {
  Sections d;
  const double highest = kHighestEdge * fs;
  // The peaking design keeps its gain at the centre up to half the rate, wide bands near the top
  // included; a point centred above what the rate holds is left flat.
  for (int i = 1; i < count; ++i)
    if (HoldsFrequency(frequencies[i - 1], fs))
      d.peak[i] = dsp::DesignPeakingOctaves(frequencies[i - 1], fs, bandwidths[i - 1], std::sqrt(gains[i - 1]));
  // The loop above stops before point N, which becomes the high shelf. Its corner is held at 0.49
  // of the rate, 21609 Hz at 44100, instead of being left flat as a peak would be.
  if (count >= 1) d.shelf = dsp::DesignOnePoleHighpass(std::min(frequencies[count - 1], highest), fs);
  if (lowShelf && count >= 1) d.low = dsp::DesignLowShelf(std::min(frequencies[0], highest), fs, gains[0]);
  return d;
}

void CParametricFilter::Design(int fs) {
  const Sections d = DesignSections(m_gain.data(), m_freq.data(), m_bw.data(), m_nFilters, m_bLowShelf, fs);
  m_peak = d.peak;
  m_shelf = d.shelf;
  // The low shelf is replaced only while it is in use; Process does not run m_low otherwise.
  if (m_bLowShelf) m_low = d.low;
}

// Multiplies the sections' transfer functions at one point of the unit circle. The arrays are used
// as given, without ClampCurve's limits, and must hold at least the clamped count of entries.
double CParametricFilter::ResponseDb(const double* gains, const double* frequencies, const double* bandwidths,
                                     int count, bool lowShelf, double fs, double f) {
  count = std::clamp(count, 1, kPoints);
  const Sections d = DesignSections(gains, frequencies, bandwidths, count, lowShelf, fs);
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);  // z^-1
  auto biquad = [&](const dsp::BiquadCoefficients& c) {
    return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (c.a0 + c.a1 * z1 + c.a2 * z1 * z1);
  };
  // The sections in the order Process runs them: point 1 (peak or low shelf), points 2..N-1, then
  // the high shelf added as gain x its high-pass.
  std::complex<double> h = 1.0;
  // A single point is the high shelf alone, so lowShelf has no effect then, as in Process.
  if (count >= 2) {
    h *= lowShelf ? biquad(d.low) : biquad(d.peak[1]);
    for (int i = 2; i < count; ++i) h *= biquad(d.peak[i]);
  }
  const std::complex<double> highPass = (d.shelf.b0 + d.shelf.b1 * z1) / (1.0 + d.shelf.a1 * z1);
  // Where the high-pass is near 0 the factor is 1; where it is near 1 the factor is the gain, for
  // example 1 + (2 - 1) x 1 = 2.
  h *= 1.0 + (gains[count - 1] - 1) * highPass;
  // The floor keeps the logarithm finite at a perfect null and limits the result to -240 dB.
  return 20 * std::log10(std::max(std::abs(h), 1e-12));
}

int CParametricFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_hist = {};
  m_bParamsChanged = 1;
  return 1;
}

int CParametricFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    Design(effects::SampleRateOf(in));
    m_bParamsChanged = 0;
  }
  const int channels = effects::FrameChannels(in);
  const int n = m_nFilters;
  const bool lowShelf = m_bLowShelf;
  const double shelfGain = m_gain[n - 1] - 1;
  const double master = m_gain[kPoints];
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    History& h = m_hist[c];
    const double input = x[0] + effects::kInputOffset;
    double v = input;
    if (n >= 2) {
      // Section 1 takes its past inputs straight from the buffer, up to two frames before x, which
      // at a block's start lie in the look-behind. The same offset is added to them as to the
      // current sample. Nothing divides by a0, so the coefficients must come scaled to a0 = 1.
      const dsp::BiquadCoefficients& s = m_peak[1];
      v = lowShelf ? dsp::RunBiquad(input, m_low, h.low)
                   : s.b0 * input + s.b1 * (x[-channels] + effects::kInputOffset) +
                         s.b2 * (x[-2 * channels] + effects::kInputOffset) - s.a1 * h.y1[1] - s.a2 * h.y2[1];
      // The outputs are shifted for the low shelf too, because section 2 reads them as its past
      // inputs.
      h.y3[1] = h.y2[1];
      h.y2[1] = h.y1[1];
      h.y1[1] = v;
      for (int i = 2; i < n; ++i) {
        const dsp::BiquadCoefficients& p = m_peak[i];
        // Section i - 1 has already shifted its history for this sample, so its y2 and y3 are this
        // section's inputs one and two samples back, while this section's own y1 and y2 are still
        // unshifted.
        v = p.b0 * v + p.b1 * h.y2[i - 1] + p.b2 * h.y3[i - 1] - p.a1 * h.y1[i] - p.a2 * h.y2[i];
        h.y3[i] = h.y2[i];
        h.y2[i] = h.y1[i];
        h.y1[i] = v;
      }
    }
    // Slots 1 to N - 1 belong to the sections above, which leaves slot N free for the high shelf's
    // state.
    double& state = h.y1[n];
    v += shelfGain * dsp::RunOnePoleHighpass(v, m_shelf, state);
    return v * master;
  });
  if (result && CanReport() && ReportDue(kClipReportSlot, kClipReportIntervalMs)) m_pDialog->UpdateClipLed();
  return result;
}
