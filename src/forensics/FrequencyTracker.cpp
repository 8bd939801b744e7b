#include "forensics/FrequencyTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/SinusoidalEngine.h"
#include "filters/effects/AverageFilter.h"
#include "forensics/CLocale.h"
#include "platform/Delimited.h"
#include "wave/GlobalHelpers.h"

namespace {
constexpr double kLowestFrequency = 0.001;
}

void FrequencyTracker::Start(double frequency, double tolerancePercent, uint32_t startPosition) {
  // The top is the half rate of the frames tracked (limited there at each frame), not a fixed
  // 22 kHz that would shut out everything above it at 48 kHz and more.
  m_current = std::isfinite(frequency) ? std::max(frequency, kLowestFrequency) : kLowestFrequency;
  const double e = m_current * (std::isfinite(tolerancePercent) ? tolerancePercent : 0.0) * 0.01;
  m_low = m_current - e;
  m_high = m_current + e;
  m_width = 2 * e;
  m_start = startPosition;
  m_points.clear();
}

void FrequencyTracker::TrackFrame(const double* spectrum, int fftSize, uint32_t framePosition, int sampleRate) {
  Track(spectrum, fftSize, framePosition, sampleRate);
}

bool FrequencyTracker::Track(const double* spectrum, int fftSize, uint32_t framePosition, int sampleRate) {
  if (framePosition < m_start) return false;
  if (!spectrum || fftSize < 6 || sampleRate <= 0) return true;
  const double nyquist = sampleRate / 2.0;
  if (m_current > nyquist) {
    m_current = nyquist;
    m_low = m_current - m_width / 2;
    m_high = m_current + m_width / 2;
  }
  // The peak finder reads a packed spectrum: each magnitude as a pair with no imaginary part.
  std::vector<float> packed(static_cast<size_t>(fftSize / 2) * 2, 0.0f);
  for (int k = 0; k < fftSize / 2; ++k) packed[2 * static_cast<size_t>(k)] = static_cast<float>(spectrum[k]);
  dsp::SpectralPeak peaks[kMaxPeaks];
  int count = 0;
  dsp::FindSpectralPeaks(packed.data(), fftSize / 2 * 2, kMaxPeaks, peaks, &count, 1.0, sampleRate);
  const dsp::SpectralPeak* chosen = nullptr;
  double best = std::abs(m_current);
  for (int i = 0; i < count; ++i) {
    const dsp::SpectralPeak& p = peaks[i];
    if (p.bin == 0) continue;
    const double g = p.frequency;
    if (g > m_high) break;
    if (g > m_low && g < m_high && std::abs(g - m_current) < best) {
      best = std::abs(g - m_current);
      chosen = &p;
    }
  }
  if (chosen) {
    m_points.push_back({static_cast<int32_t>(framePosition), chosen->frequency, chosen->amplitude});
    m_current = chosen->frequency;
    m_low = m_current - m_width / 2;
    m_high = m_current + m_width / 2;
  }
  return true;
}

std::vector<TrackRow> FormatTrackRows(const std::vector<FrequencyTrackPoint>& points, const TrackRowFormat& format,
                                      size_t limit) {
  const ScopedCLocale cLocale;
  std::vector<TrackRow> rows;
  MovingAverage mean;
  if (format.filter) mean.Init(std::clamp(format.average, 2, 5000));
  char text[64];
  for (const FrequencyTrackPoint& p : points) {
    if (rows.size() >= limit) break;
    TrackRow row;
    row.time = format.time ? format.time(p.position) : std::to_string(p.position);
    row.seconds = format.bytesPerSecond > 0 ? static_cast<double>(p.position) / format.bytesPerSecond : 0.0;
    double f = p.frequency;
    if (format.filter) {
      mean.Add(f);
      f = mean.Mean();
    }
    row.hz = f;
    std::snprintf(text, sizeof text, "%6.3f", f);
    row.frequency = text;
    // The column is titled in dB, so it holds dB whatever unit the wave display's amplitudes use.
    const double a = std::clamp(std::trunc(p.level), -2147483648.0, 2147483647.0);
    row.amplitude = FormatAmplitudeAs(static_cast<int32_t>(a), 1, format.fullScale);
    row.hasLevel = p.level > 0 && format.fullScale > 0;
    row.db = row.hasLevel ? 20.0 * std::log10(p.level / format.fullScale) : 0.0;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string BuildTrackExport(const std::vector<TrackRow>& rows, bool commaSeparated) {
  const ScopedCLocale cLocale;
  const char sep = commaSeparated ? ',' : '\t';
  std::string text = platform::DelimitedRecord({"Time (s)", "Frequency (Hz)", "Amplitude (dB)"}, sep) + "\r\n";
  char seconds[64], hz[64], db[64];
  for (const TrackRow& row : rows) {
    // Seconds to the microsecond (finer than one sample at any rate the program records), the
    // frequency as the list shows it, the level to a hundredth of a dB.
    std::snprintf(seconds, sizeof seconds, "%.6f", row.seconds);
    std::snprintf(hz, sizeof hz, "%.3f", row.hz);
    std::snprintf(db, sizeof db, "%.2f", row.db);
    text += platform::DelimitedRecord({seconds, hz, row.hasLevel ? db : ""}, sep) + "\r\n";
  }
  return text;
}
