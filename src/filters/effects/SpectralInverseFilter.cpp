/*
 * Undoes speech inversion either by flipping the sign of alternate frames or by mixing with a sine
 * and low-passing the product. Start clears the frame counter and filter states and raises the
 * changed flag, on which the next Process call has Design derive gain, carrier, corner and
 * coefficients. The frame counter runs across blocks and drives both the sign and the carrier
 * phase, so blocks must arrive in order.
 */
#include "filters/effects/SpectralInverseFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/IirDesign.h"
#include "filters/effects/IirPassFilter.h"

namespace {
constexpr double kLowestCorner = 100.0;  // Hz
constexpr int kChebyshev3dB = 1;
constexpr int kMaxGainTenths = 600;
constexpr int kHighestFrequency = 1000000;
}  // namespace

CSpectralInverseFilter::CSpectralInverseFilter() { SetIdentity(kFilterType, "SpectralInverse", "Spectral Inverse"); }

void CSpectralInverseFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], kInvertMode, kModulationMode);
  m_nParam[1] = std::clamp(m_nParam[1], 0, kHighestFrequency);
  m_nParam[2] = std::clamp(m_nParam[2], 0, kHighestFrequency);
  m_nParam[3] = std::clamp(m_nParam[3], -kMaxGainTenths, kMaxGainTenths);
}

int CSpectralInverseFilter::SavePreset(std::string_view name) { return effects::SaveOrderAPreset(*this, name); }

int CSpectralInverseFilter::LoadPreset(std::string_view name) { return effects::LoadOrderAPreset(*this, name); }

int CSpectralInverseFilter::Start(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFrame = 0;
  m_lowPass = {};
  m_bParamsChanged = 1;
  return 1;
}

void CSpectralInverseFilter::Design(int fs) {
  m_dGain = effects::TenthsDbToFactor(m_nParam[3]);
  m_dCarrier = m_nParam[2];
  // At 8000 Hz, a parameter of 4000 or more is replaced by kCornerLimit times 4000.
  if (m_nParam[2] >= fs / 2) m_dCarrier = effects::kCornerLimit * fs / 2;
  // Carrier 3000 with offset 500 gives 2500 Hz; carrier 300 with offset 400 would give -100, so
  // the floor makes it 100.
  m_dCorner = std::max(m_dCarrier - m_nParam[1], kLowestCorner);
  dsp::IirSection4 s;
  dsp::DesignLowpassOrder4(kChebyshev3dB, s.b0, s.b1, s.b2, s.b3, s.b4, s.a1, s.a2, s.a3, s.a4, m_dCorner, fs);
  // New coefficients; the states run on.
  for (dsp::IirSection4& section : m_lowPass) {
    s.w1 = section.w1, s.w2 = section.w2, s.w3 = section.w3, s.w4 = section.w4;
    section = s;
  }
}

int CSpectralInverseFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int fs = effects::SampleRateOf(in);
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    Design(fs);
  }
  const int channels = effects::FrameChannels(in);
  const bool modulation = m_nParam[0] == kModulationMode;
  const double step = 2 * std::numbers::pi * m_dCarrier / fs;
  double carrier = 0;
  return ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    const double v = x[0] + effects::kInputOffset;
    double y;
    if (!modulation) {
      // The sign runs on across blocks, so a block of an odd frame count keeps the pattern.
      y = (m_nFrame % 2 == 0 ? v : -v) * m_dGain;
    } else {
      // Computed at channel 0 and reused for the frame's second channel, so channel 0 must come
      // first.
      if (c == 0) carrier = std::sin(step * static_cast<double>(m_nFrame));
      y = dsp::FilterIirSection(carrier * v, m_lowPass[c]) * m_dGain;
    }
    // Advancing only after the last channel gives both channels of a frame the same sign and
    // phase.
    if (c == channels - 1) ++m_nFrame;
    return y;
  });
}
