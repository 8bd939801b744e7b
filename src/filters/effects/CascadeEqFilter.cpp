#include "filters/effects/CascadeEqFilter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "platform/Globals.h"
#include "wave/GlobalHelpers.h"

namespace {
constexpr const char* kAmpKey = "Amp";
// A band centred above this fraction of the rate is left flat.
constexpr double kHighestCentre = 0.49;
// Rates below which the equalisers drop bands from the top.
constexpr int kRateSteps[4] = {36000, 25000, 18000, 13000};
// SetCurve values are tenths of a decibel.
constexpr double kMaxTenths = 1000.0;
}  // namespace

CCascadeEqFilter::CCascadeEqFilter(const CascadeEqLayout& layout) : m_layout(layout) {
  m_gain.fill(1.0);
  m_nActiveBands = Bands();
}

int CCascadeEqFilter::ActiveBandsFor(int sampleRate) const {
  int bands = Bands();
  for (int i = 0; i < 4; ++i)
    if (sampleRate < kRateSteps[i]) bands = m_layout.bandsBelow[i];
  return bands;
}

void CCascadeEqFilter::SetCurve(double* values, double*, double*, double*, int count) {
  if (!values) return;
  const int n = std::min(count, Bands() + 1);
  // The fraction of a tenth is kept: the dialog sends whole tenths of what the user set, and the
  // exact value of a band a loaded preset set and the user left alone.
  for (int i = 0; i < n; ++i)
    m_gain[i] = effects::TenthsDbToFactor(effects::ClampFinite(values[i], -kMaxTenths, kMaxTenths, 0.0));
  m_bParamsChanged = 1;
}

void CCascadeEqFilter::GetCurve(double* values, double*, double*, double*, int* countOut) {
  if (values)
    for (int i = 0; i <= Bands(); ++i) {
      // Exact, so that the dialog hands a preset's gains back unchanged; a value a rounding error
      // away from a whole tenth is that tenth.
      const double tenths = 200 * std::log10(m_gain[i]);
      const double nearest = std::round(tenths);
      values[i] = std::abs(tenths - nearest) < 1e-9 * std::max(1.0, std::abs(tenths)) ? nearest : tenths;
    }
  if (countOut) *countOut = Bands() + 1;
}

int CCascadeEqFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  return WritePresetString(name, kAmpKey, effects::FormatValuesWithTrailingCommas(m_gain.data(), Bands() + 1)) ? 1 : 0;
}

int CCascadeEqFilter::LoadPreset(std::string_view name) {
  m_strPresetRefusal.clear();
  const int wanted = Bands() + 1;
  std::vector<double> values(static_cast<size_t>(wanted), 1.0);
  // A list of another length (another equaliser's, or damaged) is refused: the gains stay as they were.
  const int count = ParseDoubleList(ReadPresetString(name, kAmpKey), values.data(), wanted);
  if (count != wanted) {
    std::error_code ec;
    const std::filesystem::path file = GetPresetFileName(name);
    if (!file.empty() && std::filesystem::exists(file, ec))
      m_strPresetRefusal = (count == 0 ? std::string("it holds no list of band gains")
                                       : "its list holds " + std::to_string(count) + " values") +
                           "; this equaliser takes " + std::to_string(wanted) + " (one for each of its " +
                           std::to_string(Bands()) + " bands, then the master gain)";
    return 1;
  }
  for (int i = 0; i < wanted; ++i) m_gain[i] = effects::ClampFinite(values[i], kMinGain, kMaxGain, 1.0);
  m_bParamsChanged = 1;
  m_strCurrentPreset = std::string(name);
  return 0;
}

int CCascadeEqFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_nActiveBands = ActiveBandsFor(effects::SampleRateOf(in));
  g_Clipped = 0;
  m_hist = {};
  m_bParamsChanged = 1;
  return 1;
}

bool CCascadeEqFilter::HoldsBand(int band, int sampleRate) const {
  return band >= 0 && band < ActiveBandsFor(sampleRate) && m_layout.centres[band] <= kHighestCentre * sampleRate;
}

void CCascadeEqFilter::Design(int fs) {
  // The peaking design is pre-warped: its gain at the centre is the band's gain however close the
  // centre lies to half the rate, even when the band's upper edge lies beyond it (the 20 kHz band
  // at 44.1 kHz).
  for (int i = 0; i < m_nActiveBands; ++i)
    m_section[i] = HoldsBand(i, fs) ? dsp::DesignPeakingOctaves(m_layout.centres[i], fs, m_layout.octaves,
                                                                std::sqrt(m_gain[i]))
                                    : dsp::BiquadCoefficients{};
}

int CCascadeEqFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  if (m_bParamsChanged) {
    Design(effects::SampleRateOf(in));
    m_bParamsChanged = 0;
  }
  const int channels = effects::FrameChannels(in);
  const int bands = m_nActiveBands;
  const double master = m_gain[Bands()];
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    History& h = m_hist[c];
    const dsp::BiquadCoefficients* s = m_section.data();
    // Every input sample carries the offset, so that a flat section passes DC exactly.
    const double offset = effects::kEqInputOffset;
    double v = s[0].b0 * (x[0] + offset) + s[0].b1 * (x[-channels] + offset) + s[0].b2 * (x[-2 * channels] + offset) -
               s[0].a1 * h.y1[0] - s[0].a2 * h.y2[0];
    h.y3[0] = h.y2[0];
    h.y2[0] = h.y1[0];
    h.y1[0] = v;
    for (int i = 1; i < bands; ++i) {
      v = s[i].b0 * v + s[i].b1 * h.y2[i - 1] + s[i].b2 * h.y3[i - 1] - s[i].a1 * h.y1[i] - s[i].a2 * h.y2[i];
      h.y3[i] = h.y2[i];
      h.y2[i] = h.y1[i];
      h.y1[i] = v;
    }
    return v * master;
  });
  if (result && g_Clipped.exchange(0) && CanReport() && ReportDue(kClipReportSlot, kClipReportIntervalMs))
    m_pDialog->ShowClipping();
  return result;
}
