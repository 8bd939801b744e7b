#include "forensics/ForensicReports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "forensics/CLocale.h"
#include "platform/Delimited.h"
#include "wave/GlobalHelpers.h"

namespace {
using forensics::Format;

int32_t Magnitude(double v) { return static_cast<int32_t>(std::min(std::abs(v), 2147483647.0)); }

double Db(double amplitude, double fullScale) {
  // A silent track has no level in dB; its row shows the floor of the display instead of -inf.
  return 20 * std::log10(std::max(amplitude, 1e-12) / fullScale);
}
}  // namespace

std::string FormatTrackTable(const std::list<FormantTrack>& tracks, double bytesPerSecond, char sep, bool numberFromF0,
                             const std::string& eol) {
  const ScopedCLocale cLocale;
  std::vector<std::string> timeRow = {"Time (s)"};
  std::vector<std::vector<std::string>> trackRows;
  if (!tracks.empty() && bytesPerSecond > 0) {
    double s0 = tracks.front().startPosition, e = tracks.front().endPosition;
    for (const FormantTrack& t : tracks) {
      s0 = std::min(s0, t.startPosition);
      e = std::max(e, t.endPosition);
    }
    const FormantTrack& first = tracks.front();
    const double step = first.stepCount > 0 ? (first.endPosition - first.startPosition) / first.stepCount : 0.0;
    // Frame index of a position: positions lie whole frames from the earliest start.
    auto frameOf = [&](double position) {
      return step > 0 ? static_cast<long>(std::lround((position - s0) / step)) : 0L;
    };
    // One column per analysis frame from the earliest start to the latest end, each with the time its
    // frame starts at (to a tenth of a millisecond: frames are 5 ms and longer), so that every value
    // below has its own frame's time above it. Plain numbers, which a spreadsheet reads as such.
    const long columns = std::max(1L, frameOf(e));
    for (long i = 0; i < columns; ++i)
      timeRow.push_back(Format("%.4f", (s0 + static_cast<double>(i) * step) / bytesPerSecond));
    int number = numberFromF0 ? 0 : 1;
    for (const FormantTrack& t : tracks) {
      std::vector<std::string> row = {Format("F%-d (Hz)", number++)};
      // The cells of the frames before the track's first stay empty.
      row.resize(row.size() + static_cast<size_t>(std::max(0L, frameOf(t.startPosition))));
      for (double f : t.frequencies) row.push_back(Format("%.2f", f));
      trackRows.push_back(std::move(row));
    }
  }
  std::string text = eol + platform::DelimitedField("Formant Frequency Tracks", sep) + eol;
  text += platform::DelimitedRecord(timeRow, sep) + eol;
  for (const std::vector<std::string>& row : trackRows) text += platform::DelimitedRecord(row, sep) + eol;
  return text;
}

std::string BuildFormantExport(const std::list<FormantTrack>& tracks, const FormantFileInfo& file,
                               bool commaSeparated, bool numberFromF0) {
  const ScopedCLocale cLocale;
  const std::string eol = "\r\n";
  const char sep = commaSeparated ? ',' : '\t';
  const double bytesPerSecond = double(file.sampleRate) * file.channels * ((file.bitsPerSample + 7) / 8);
  std::string text = FormatTrackTable(tracks, bytesPerSecond, sep, numberFromF0, eol);
  // Each line one field: a path or the format line holding the separator is quoted, not split.
  text += platform::DelimitedField("File Information", sep) + eol;
  text += platform::DelimitedField("File Name: " + file.path, sep) + eol;
  text += platform::DelimitedField(Format("Sample Rate: %d Hz, %d bits, %d channel%s", file.sampleRate,
                                          file.bitsPerSample, file.channels, file.channels == 1 ? "" : "s"),
                                   sep) +
          eol;
  return text;
}

std::vector<FormantRow> FormatFormantRows(const std::list<FormantTrack>& tracks, bool numberFromF0,
                                          double fullScale) {
  const ScopedCLocale cLocale;
  std::vector<FormantRow> rows;
  double strongest = 0;
  for (const FormantTrack& t : tracks) strongest = std::max(strongest, t.amplitude);
  int number = numberFromF0 ? 0 : 1;
  for (const FormantTrack& t : tracks) {
    const double db = Db(t.amplitude, fullScale);
    rows.push_back({Format("%d", number++), Format("%8.1f", t.firstFrequency), Format("%6.2f", t.endFrequency),
                    Format("%8.1f", db), Format("%8.1f", db - Db(strongest, fullScale))});
  }
  return rows;
}

FileSampleScale FileSampleScaleOf(int bitsPerSample, bool floatSamples) {
  if (floatSamples) return {1.0 / 8388607.0, true};
  if (bitsPerSample < 1 || bitsPerSample > 32) return {};
  return {std::ldexp(1.0, bitsPerSample - 24), false};
}

std::string FormatFileSampleValue(double internal, const FileSampleScale& scale) {
  const ScopedCLocale cLocale;
  const double v = internal * scale.perInternal;
  if (scale.fractional) return Format("%.6f", v);
  return Format("%lld", static_cast<long long>(std::clamp(std::trunc(v), -9.0e18, 9.0e18)));
}

std::string BuildEditDetectorReport(double maxLevel, double averageLevel, int amplitudeFormat, double fullScale) {
  const ScopedCLocale cLocale;
  const std::string unit = GetAmplitudeUnitLabelFor(amplitudeFormat);
  std::string text = "Max DC Level = " + FormatAmplitudeAs(Magnitude(maxLevel), amplitudeFormat, fullScale) + unit +
                     "\r\nAvg DC Level = " + FormatAmplitudeAs(Magnitude(averageLevel), amplitudeFormat, fullScale) +
                     unit + "\r\nRatio = ";
  // An average of 0 has no ratio (the division would print inf or nan).
  if (averageLevel == 0 || !std::isfinite(maxLevel / averageLevel))
    text += "n/a";
  else
    text += Format("%6.3f", maxLevel / averageLevel);
  return text;
}
