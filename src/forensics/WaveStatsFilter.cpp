#include "forensics/WaveStatsFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "forensics/CLocale.h"
#include "platform/Globals.h"
#include "wave/GlobalHelpers.h"
#include "wave/WaveBuffer.h"

namespace {
using forensics::Format;

constexpr double kClipRatio = 0.99999;
constexpr int kMinAverageFrames = 4;
// Averaging times beyond a minute would only ask for memory: the level is "below 10 Hz".
constexpr int kMaxAverageMs = 60000;

// Fourth-order Butterworth low-pass at 10 Hz by the bilinear transform with pre-warping.
dsp::IirSection4 LowPass10Hz(int fs) {
  constexpr double a = 2.6131259, b = 3.4142136;
  const double u = 1.0 / std::tan(M_PI * 10.0 / std::max(fs, 100));
  const double u2 = u * u, u3 = u2 * u, u4 = u3 * u;
  const double d = u4 + a * u3 + b * u2 + a * u + 1;
  dsp::IirSection4 s;
  s.b0 = 1 / d;
  s.b1 = 4 / d;
  s.b2 = 6 / d;
  s.b3 = 4 / d;
  s.b4 = 1 / d;
  s.a1 = (4 + 2 * a * u - 2 * a * u3 - 4 * u4) / d;
  s.a2 = (6 - 2 * b * u2 + 6 * u4) / d;
  s.a3 = (4 - 2 * a * u + 2 * a * u3 - 4 * u4) / d;
  s.a4 = (u4 - a * u3 + b * u2 - a * u + 1) / d;
  return s;
}
}  // namespace

CWaveStatsFilter::CWaveStatsFilter() {
  SetIdentity(kFilterType, "WaveformStats", "Waveform Stats");
  SetDefaultParams({100, 0, 1, 1, 5, -50, 0, 0, 0, 0, 0});
}

void CWaveStatsFilter::ClampParams() {
  m_nParam[0] = std::clamp(m_nParam[0], 0, kMaxAverageMs);
  m_nParam[4] = std::clamp(m_nParam[4], 2, 200);
}

int CWaveStatsFilter::Start(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int fs = in && in->GetSampleRate() > 0 ? in->GetSampleRate() : 44100;
  m_channels = in && in->GetChannels() == 2 ? 2 : 1;
  m_bytesPerSample = in ? std::max(1, in->GetBytesPerSample()) : 2;
  if (in && !m_startSampleSet) m_startSample = g_ProcessStart / m_bytesPerSample;
  const int w = std::max(kMinAverageFrames, static_cast<int>(m_nParam[0] * 0.001 * fs));
  try {
    for (auto& ring : m_lfRing) ring.assign(static_cast<size_t>(w), 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_results = {};
  m_results.channels = m_channels;
  m_index = m_startSample;
  m_sumSquares = 0;
  m_rectSum[0] = m_rectSum[1] = 0;
  m_positive = true;
  m_lowPass[0] = m_lowPass[1] = LowPass10Hz(fs);
  m_lfCursor = 0;
  m_lfRunning[0] = m_lfRunning[1] = 0;
  m_lfSum = 0;
  m_lfCount = 0;
  m_runState = kIdle;
  m_runLength = 0;
  m_runValue = 0;
  m_runTarget = std::clamp(m_nParam[4], 2, 200);
  m_window = static_cast<int64_t>(std::pow(10.0, m_nParam[5] / 20.0) * kForensicFullScale);
  m_lastCounted = 0;
  return 1;
}

void CWaveStatsFilter::RunDetector(int32_t h, int64_t index) {
  const bool inWindow = -m_window < h && h < m_window;
  switch (m_runState) {
    case kIdle:
      if (inWindow) {
        m_runState = kCounting;
        m_runLength = 1;
        m_runValue = h;
      }
      break;
    case kCounting:
      if (!inWindow || h != m_runValue) {
        m_runState = kIdle;
        break;
      }
      if (++m_runLength >= m_runTarget) {
        m_runState = kDetected;
        // A run at the very start of the file is the recorder settling, not an edit.
        if (index > 2 * m_runTarget) {
          m_results.runPositions.push_back(index * m_bytesPerSample);
          m_lastCounted = index;
        }
      }
      break;
    case kDetected:
      if (h != m_runValue && index - m_lastCounted > 2 * m_runTarget) m_runState = kIdle;
      break;
  }
}

void CWaveStatsFilter::Frame(const int32_t* x) {
  constexpr double fsc = kForensicFullScale;
  const bool stereo = m_channels == 2;
  const bool useLeft = !stereo || !m_bRightOnly;
  const bool useRight = stereo && !m_bLeftOnly;
  int32_t h = 0;
  ++m_results.frames;
  if (!stereo) {
    const int32_t v = x[0];
    m_rectSum[0] += std::abs(v / fsc);
    m_sumSquares += (v / fsc) * (v / fsc);
    m_results.largest = std::max(m_results.largest, v);
    m_results.smallest = std::min(m_results.smallest, v);
    if (std::abs(v / fsc) > kClipRatio) ++m_results.clipped;
    h = v;
  } else {
    const int32_t l = x[0], r = x[1];
    m_rectSum[0] += std::abs(l / fsc);
    m_rectSum[1] += std::abs(r / fsc);
    if (useLeft && useRight) {
      const int32_t v = std::llabs(int64_t{l}) > std::llabs(int64_t{r}) ? l : r;
      m_results.largest = std::max(m_results.largest, v);
      m_results.smallest = std::min(m_results.smallest, v);
      m_sumSquares += ((l / fsc) * (l / fsc) + (r / fsc) * (r / fsc)) / 2;
      h = static_cast<int32_t>((int64_t{l} + r) / 2);
      // Each channel's clipped samples count, by the same rule as a mono file's.
      if (std::abs(l / fsc) > kClipRatio) ++m_results.clipped;
      if (std::abs(r / fsc) > kClipRatio) ++m_results.clipped;
    } else {
      const int32_t v = useLeft ? l : r;
      m_results.largest = std::max(m_results.largest, v);
      m_results.smallest = std::min(m_results.smallest, v);
      m_sumSquares += (v / fsc) * (v / fsc);
      h = v;
    }
  }

  // Low-frequency level per channel: the mean of the last W low-passed values.
  double level[2] = {0, 0};
  for (int c = 0; c < m_channels; ++c) {
    const int32_t y =
        static_cast<int32_t>(std::clamp(dsp::FilterIirSection(x[c], m_lowPass[c]), -2147483648.0, 2147483647.0));
    int32_t& slot = m_lfRing[c][m_lfCursor];
    m_lfRunning[c] += int64_t{y} - slot;
    slot = y;
    const bool bypassed = stereo && ((c == 0 && !useLeft) || (c == 1 && !useRight));
    level[c] = bypassed ? 0.0 : std::abs(static_cast<double>(m_lfRunning[c]) / static_cast<double>(m_lfRing[c].size()));
  }
  if (++m_lfCursor == m_lfRing[0].size()) m_lfCursor = 0;

  if (m_positive && h < 0) {
    ++m_results.zeroCrossings;
    m_positive = false;
  } else if (!m_positive && h > 0) {
    ++m_results.zeroCrossings;
    m_positive = true;
  }
  if (m_nParam[3] != 0) RunDetector(h, m_index);
  if (m_nParam[2] != 0) {
    ++m_lfCount;
    m_lfSum += stereo ? (level[0] + level[1]) / 2 : level[0];
    m_results.lfMax = std::max({m_results.lfMax, level[0], stereo ? level[1] : 0.0});
  }
  m_index += m_channels;
}

int CWaveStatsFilter::Process(CWaveBuffer* in, CWaveBuffer* /*out*/) {
  const int32_t* x = in ? in->GetReadPtr() : nullptr;
  const int32_t* end = in ? in->GetEndPtr() : nullptr;
  if (!x || !end || m_lfRing[0].empty()) return 1;
  const int64_t frames = (end - x) / m_channels;
  if (m_bBypass) {
    m_index += frames * m_channels;
    return 1;
  }
  for (int64_t i = 0; i < frames; ++i) Frame(x + i * m_channels);
  return 1;
}

int CWaveStatsFilter::Finish(CWaveBuffer* /*in*/, CWaveBuffer* /*out*/) {
  m_nFinishState = kFinishDone;
  WaveStatsResults& r = m_results;
  // An empty selection, silence or the low-frequency level switched off give 0, never 0 / 0.
  r.lfAverage = m_lfCount > 0 ? m_lfSum / static_cast<double>(m_lfCount) : 0.0;
  const double frames = static_cast<double>(r.frames);
  r.rectified[0] = r.frames > 0 ? m_rectSum[0] / frames : 0.0;
  r.rectified[1] = r.frames > 0 ? m_rectSum[1] / frames : 0.0;
  r.rms = r.frames > 0 ? std::sqrt(m_sumSquares / frames) : 0.0;
  const double peak = std::max(std::abs(static_cast<double>(r.largest)), std::abs(static_cast<double>(r.smallest))) /
                      kForensicFullScale;
  r.crest = r.rms > 0 ? peak / r.rms : 0.0;
  for (auto& ring : m_lfRing) std::vector<int32_t>().swap(ring);
  return 1;
}

std::string BuildReport(const WaveStatsResults& r, const WaveStatsSource& src, const std::string& hash,
                        int amplitudeFormat) {
  const ScopedCLocale cLocale;
  constexpr double fsc = kForensicFullScale;
  // In "samples" the figures are given in the file's own units.
  double s = 1.0;
  if (amplitudeFormat == 0) {
    if (src.bitsPerSample == 8) s = static_cast<double>(8388607 >> 16) / fsc;
    if (src.bitsPerSample == 16) s = static_cast<double>(8388607 >> 8) / fsc;
  }
  const std::string unit = GetAmplitudeUnitLabelFor(amplitudeFormat);
  auto amp = [&](double v) {
    const double t = std::trunc(std::clamp(v, -2147483648.0, 2147483647.0));
    return FormatAmplitudeAs(static_cast<int32_t>(t), amplitudeFormat, fsc) + unit;
  };
  const double rectified =
      src.channels == 2 ? std::abs((r.rectified[0] + r.rectified[1]) * fsc * 0.5) * s : r.rectified[0] * fsc * s;
  std::string t;
  t += Format("Start Time =\t%s\r\nStop Time =\t%s\r\nSelected Region =\t%ssec\r\n", src.startText.c_str(),
              src.stopText.c_str(), src.spanText.c_str());
  t += Format(src.channels == 1 ? "Selected Samples (Mono) = %lld\r\n" : "Selected Samples (Stereo) = %lld\r\n",
              static_cast<long long>(src.selectedSamples));
  t += Format("Sample rate =\t%dHz\r\n", src.sampleRate);
  t += Format("Bit Depth =\t%s\r\n", src.bitsText.c_str());
  t += Format("SHA1 Hash of file= %s\r\n", hash.c_str());
  t += "RMS =\t\t" + amp(r.rms * s * fsc) + "\r\n";
  t += "Rectified Avg =\t" + amp(rectified) + "\r\n";
  t += "Max Pos Peak = \t" + amp(std::abs(static_cast<double>(r.largest)) * s) + "\r\n";
  t += "Max Neg Peak = \t" + amp(std::abs(static_cast<double>(r.smallest)) * s) + "\r\n";
  // Silence has no crest factor: the ratio to an RMS of 0 is undefined.
  t += r.rms > 0 ? Format("Crest Factor = \t%6.2f\r\n", r.crest) : std::string("Crest Factor = \t   n/a\r\n");
  t += "Max LF Level (<10Hz) = " + amp(std::abs(r.lfMax) * s) + "\r\n";
  t += "Avg LF Level (<10Hz) = " + amp(std::abs(r.lfAverage) * s) + "\r\n";
  t += Format("Clipped samples = \t%lld\r\n", static_cast<long long>(r.clipped));
  if (src.durationSeconds > 0 && r.zeroCrossings > 0)
    t += Format("Zero Crossings =\t%lld\r\nFreq Estimate =\t%8.3fHz\r\n", static_cast<long long>(r.zeroCrossings),
                static_cast<double>(r.zeroCrossings) / (2 * src.durationSeconds));
  if (!r.runPositions.empty())
    t += Format("\r\nFound %d same value occurrences of 5 samples or more", static_cast<int>(r.runPositions.size()));
  return t;
}
