/*
 * Filters each sample at a frequency that depends on its position in the range. Start measures the
 * range and clears the position and the filter memory. Process copies changed parameters, then for
 * each frame has FrequencyAt turn m_nPos into a frequency and Coefficients turn that into the
 * section in use. m_nPos and m_nLength both count the samples of all channels, and their ratio is
 * right only while they share that unit.
 */
#include "filters/effects/SweeperFilter.h"

#include <algorithm>
#include <cmath>

#include "dsp/NumericalToolkit.h"
#include "platform/Globals.h"

namespace {
// The notch's band edges: f / 2^(1/6) and f x 2^(1/6).
constexpr double kNotchEdgeExponent = 0.1155134475;
constexpr double kLowestEdge = 0.01;  // Hz
constexpr int kLowestFrequency = 1;   // Hz: a logarithmic sweep needs a start above 0
constexpr int kHighestFrequency = 1000000;
}  // namespace

CSweeperFilter::CSweeperFilter() {
  SetIdentity(kFilterType, "Sweeper", "Sweeper");
  SetDefaultParams({2000, 4000, 0, 0});
}

void CSweeperFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], kLowestFrequency, kHighestFrequency);
  m_nParam[1] = std::clamp(m_nParam[1], kLowestFrequency, kHighestFrequency);
  m_nParam[2] = std::clamp(m_nParam[2], kLowPass, kNotch);
  m_nParam[3] = std::clamp(m_nParam[3], 0, 2);
}

int CSweeperFilter::SavePreset(std::string_view name) {
  if (name.empty()) return 0;
  const int values[kPresetParamCount] = {m_nParam[0], m_nParam[1], m_nParam[2], m_nParam[3], m_nParam[4]};
  return WritePresetValues(name, values, kPresetParamCount);
}

int CSweeperFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  m_w1 = {};
  m_y1 = {};
  m_y2 = {};
  m_nPos = 0;
  const CRunContext* range = in ? in->GetRunContext() : nullptr;
  const int64_t bytes = range ? range->end - range->start : g_ProcessEnd - g_ProcessStart;
  const int bytesPerSample = in ? std::max(1, in->GetBytesPerSample()) : 2;
  // One second of 16-bit stereo at 44100 Hz is 176400 bytes, so 88200 samples; a reversed range
  // counts as empty.
  m_nLength = std::max<int64_t>(0, bytes / bytesPerSample);
  m_bParamsChanged = 1;
  return 1;
}

double CSweeperFilter::FrequencyAt(int64_t n, int64_t length, int fs) const {
  // An empty range holds the start frequency.
  const double t = length > 0 ? static_cast<double>(n) / length : 0.0;
  double f;
  // Halfway from 2000 to 4000 Hz the linear sweep is at 3000 Hz, the logarithmic one at 2828 Hz,
  // their geometric mean.
  if (!m_bLog)
    f = m_dStart + (m_dStop - m_dStart) * t;
  else
    f = std::pow(10.0, std::log10(m_dStart) + (std::log10(m_dStop) - std::log10(m_dStart)) * t);
  // A stop frequency above this cap is accepted: the sweep holds at the cap from where it reaches
  // it.
  return std::min(f, effects::kCornerLimit * fs / 2);
}

void CSweeperFilter::Coefficients(double f, int fs) {
  if (m_nKind == kLowPass) {
    m_pole = dsp::DesignOnePoleLowpass(f, fs);
  } else if (m_nKind == kHighPass) {
    m_pole = dsp::DesignOnePoleHighpass(f, fs);
  } else {
    const double k = std::exp(kNotchEdgeExponent);
    const double lower = std::max(f / k, kLowestEdge);
    // Near the top of the sweep the upper edge stops at half the rate; the lower edge stays below
    // the frequency, so the band keeps its order.
    const double upper = std::min(f * k, fs / 2.0);
    dsp::ComputeBandCoefficientsFromEdges(m_notch.gamma, m_notch.alpha, m_notch.beta, f, fs, lower, upper);
  }
}

int CSweeperFilter::Process(CWaveBuffer* in, CWaveBuffer* out) {
  const int fs = effects::SampleRateOf(in);
  if (m_bParamsChanged) {
    m_bParamsChanged = 0;
    m_dStart = m_nParam[0];
    m_dStop = m_nParam[1];
    m_nKind = m_nParam[2];
    m_bLog = m_nParam[3] != 0;
    Coefficients(FrequencyAt(m_nPos, m_nLength, fs), fs);
  }
  const int channels = effects::FrameChannels(in);
  const int result = ProcessEachSample(in, out, [&](int c, const int32_t* x) {
    // Channel 0 opens a frame: the coefficients are set once here and a second channel reuses
    // them, so both are filtered at the same frequency.
    if (c == 0) {
      Coefficients(FrequencyAt(m_nPos, m_nLength, fs), fs);
      m_nPos += channels;
    }
    const double v = x[0] + effects::kInputOffset;
    if (m_nKind != kNotch) {
      const double w = v - m_pole.a1 * m_w1[c];
      const double y = m_pole.b0 * w + m_pole.b1 * m_w1[c];
      m_w1[c] = w;
      return y;
    }
    // The band-pass output needs the input of two frames back, read straight from the buffer, so
    // samples before the block's start must be there. Subtracting the band from the input leaves
    // the notch.
    const double y = 2 * (m_notch.alpha * (v - (x[-2 * channels] + effects::kInputOffset)) + m_notch.gamma * m_y1[c] -
                          m_notch.beta * m_y2[c]);
    m_y2[c] = m_y1[c];
    m_y1[c] = y;
    return v - y;
  });
  // The range is done: a looping preview sweeps again.
  const CRunContext* range = in->GetRunContext();
  if (range ? range->pos >= range->end : g_ProcessPos >= g_ProcessEnd) m_nPos = 0;
  return result;
}
