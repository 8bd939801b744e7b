/*
 * Adds the weighted outputs of parallel band resonators to the input and scales the sum by a
 * master gain. Sliders, curves and presets all end up in m_weight and m_dMaster, which Process
 * reads for every sample, so changes need no redesign. Start must run before Process: it counts
 * the bands the sample rate can hold, designs the resonators and clears their histories.
 */
#include "filters/effects/EqFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/NumericalToolkit.h"
#include "platform/Globals.h"

namespace {
constexpr double kLowestCentre = 31.25;  // Hz; each band an octave above the one before
constexpr double kBandwidthOctaves = 1.0;
constexpr double kMaxBoostWeight = 2.0;
constexpr double kMaxCutWeight = 0.8;
// The master slider spans +-10 dB.
constexpr double kMasterSpan = 0.5;
constexpr double kOctaveLog = 0.69315;  // 2^x as exp(0.69315 x)
}  // namespace

CEqFilter::CEqFilter() {
  SetIdentity(kFilterType, "GraphicEq", "Graphic Equalizer");
  SetDefaultParams({50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50});
}

int CEqFilter::ActiveBandsFor(int sampleRate) {
  if (sampleRate < 20000) return 8;
  if (sampleRate < 35000) return 9;
  return kBands;
}

bool CEqFilter::HoldsBand(int band, int sampleRate) {
  constexpr double kHighestCentre = 0.49;  // fraction of the rate
  // The band count alone is not enough at low rates: 8000 Hz allows 8 bands, but the eighth, at
  // 4000 Hz, lies above 3920, so 7 run.
  return band >= 0 && band < ActiveBandsFor(sampleRate) && Centre(band) <= kHighestCentre * sampleRate;
}

void CEqFilter::ClampParams() {
  for (int32_t& p : m_nParam) p = std::clamp(p, 0, 100);
}

int CEqFilter::SetParams(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8, int p9, int p10) {
  CVxFilter::SetParams(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
  WeightsFromParams();
  return 0;
}

void CEqFilter::WeightsFromParams() {
  for (int i = 0; i < kBands; ++i) {
    // Lower slider values boost: 0 gives r = 1, weight 2 and a master of 10^0.5, about 3.16;
    // kSliderFlat gives weight 0 and master 1.
    const double r = (kSliderFlat - m_nParam[i]) / static_cast<double>(kSliderFlat);
    m_weight[i] = r > 0 ? kMaxBoostWeight * r : kMaxCutWeight * r;
  }
  m_dMaster = std::pow(10.0, kMasterSpan * (kSliderFlat - m_nParam[10]) / kSliderFlat);
}

void CEqFilter::SetCurve(double* values, double*, double*, double*, int) {
  if (!values) return;
  // values must hold kBands + 1 numbers, because the count is not looked at. NaN becomes a flat
  // band, or a master of 1.
  for (int i = 0; i < kBands; ++i) m_weight[i] = effects::ClampFinite(values[i], -kMaxCutWeight, kMaxBoostWeight, 0.0);
  m_dMaster = effects::ClampFinite(values[kBands], std::pow(10.0, -kMasterSpan), std::pow(10.0, kMasterSpan), 1.0);
}

void CEqFilter::GetCurve(double* values, double*, double*, double*, int* countOut) {
  if (values) {
    std::copy(m_weight.begin(), m_weight.end(), values);
    values[kBands] = m_dMaster;
  }
  if (countOut) *countOut = kBands + 1;
}

int CEqFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  int values[kPresetParamCount];
  // The sliders are worked back from the weights, since SetCurve changes those without touching
  // m_nParam. With a flat position of 50, weight 1 gives 50 - 50 * 0.5 = 25.
  for (int i = 0; i < kBands; ++i) {
    const double w = m_weight[i];
    values[i] = static_cast<int>(
        effects::TruncStored(kSliderFlat - kSliderFlat * (w > 0 ? w / kMaxBoostWeight : w / kMaxCutWeight)));
  }
  values[kBands] = static_cast<int>(effects::TruncStored(kSliderFlat - 100 * std::log10(m_dMaster)));
  return WritePresetValues(name, values, kPresetParamCount);
}

int CEqFilter::LoadPreset(std::string_view name) {
  if (CVxFilter::LoadPreset(name) != 0) return 1;
  WeightsFromParams();
  return 0;
}

void CEqFilter::Design(int fs) {
  // k is about 1.414, so the 1000 Hz band runs from 707 to 1414 Hz, one octave.
  const double k = std::exp(kOctaveLog * kBandwidthOctaves * 0.5);
  double fc = kLowestCentre;
  for (int i = 0; i < kBands; ++i, fc *= 2) {
    dsp::ResonatorSection& b = m_band[i];
    dsp::ComputeBandCoefficientsFromEdges(b.gamma, b.alpha, b.beta, fc, fs, fc / k, fc * k);
  }
}

int CEqFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = effects::SampleRateOf(in);
  // The bands run are those the rate holds (the lowest ones: the centres rise band by band).
  m_nActiveBands = 0;
  while (m_nActiveBands < kBands && HoldsBand(m_nActiveBands, fs)) ++m_nActiveBands;
  g_Clipped = 0;
  // The dialog's overload indicator starts dark.
  if (CanReport()) m_pDialog->UpdateClipLed();
  Design(fs);
  m_y1 = {};
  m_y2 = {};
  m_bParamsChanged = 0;
  return 1;
}

int CEqFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int channels = effects::FrameChannels(in);
  const int bands = m_nActiveBands;
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    const double v = x[0] + effects::kEqInputOffset;
    // The difference reaches two frames back, so at the start of a block the input buffer must
    // hold the frames before its read pointer.
    const double d = v - (x[-2 * channels] + effects::kEqInputOffset);
    double acc = v;
    double* y1 = m_y1[c].data();
    double* y2 = m_y2[c].data();
    for (int i = 0; i < bands; ++i) {
      // Flat bands run too, so their histories are current when a weight changes.
      const dsp::ResonatorSection& b = m_band[i];
      const double y = 2 * (b.alpha * d + b.gamma * y1[i] - b.beta * y2[i]);
      y2[i] = y1[i];
      y1[i] = y;
      acc += m_weight[i] * y;
    }
    return acc * m_dMaster;
  });
  // g_Clipped is only read here; Start clears it.
  if (result && g_Clipped && CanReport() && ReportDue(kClipReportSlot, kClipReportIntervalMs))
    m_pDialog->UpdateClipLed();
  return result;
}
