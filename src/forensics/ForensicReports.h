#pragma once
// Texts of the forensic windows that do not belong to one filter: the formant track table (export
// and clipboard copy of the Voice ID window), the formant list's rows, and the edit detector's
// report. Numbers are written in the C locale.
#include <list>
#include <string>
#include <vector>

#include "views/model/PaneAnalysisInterface.h"

// The table of the tracks: an empty line, "Formant Frequency Tracks", the "Time (s)" line (the
// start time of every analysis frame from the earliest track's first to the latest track's last)
// and one line per track, each point under the time of its own frame.
// `bytesPerSecond` is rate x channels x bytes per sample of the analysed file; `sep` ',' or TAB, each
// field written as RFC 4180 asks; `eol` "\r\n" for the export, "\n" for the clipboard.
std::string FormatTrackTable(const std::list<FormantTrack>& tracks, double bytesPerSecond, char sep, bool numberFromF0,
                             const std::string& eol);

// What the export adds below the table about the analysed file.
struct FormantFileInfo {
  std::string path;
  int sampleRate = 44100;
  int bitsPerSample = 16;
  int channels = 1;
};
// The whole export file: the table (tabs, or commas when `commaSeparated`) and the file lines, each
// one field.
std::string BuildFormantExport(const std::list<FormantTrack>& tracks, const FormantFileInfo& file,
                               bool commaSeparated, bool numberFromF0);

// One row of the Voice ID window's formant list: number, start, end, level and level against the
// strongest track, in dB of `fullScale`.
struct FormantRow {
  std::string number, startFrequency, endFrequency, amplitude, deltaAmplitude;
};
std::vector<FormantRow> FormatFormantRows(const std::list<FormantTrack>& tracks, bool numberFromF0, double fullScale);

// A file's own sample values against the program's internal 24-bit ones, which forensic figures
// are computed in: an integer file of b bits holds internal / 2^(24 - b) (a 16-bit file +-32768, an
// 8-bit one +-128, a 32-bit one 256 times the internal), a float file internal / 8388607 (+-1.0).
struct FileSampleScale {
  double perInternal = 1.0;
  bool fractional = false;  // float samples
};
FileSampleScale FileSampleScaleOf(int bitsPerSample, bool floatSamples);
// An internal value as the file's own sample value: the whole number of an integer file (exact for
// files of up to 24 bits), six decimals of a float file's.
std::string FormatFileSampleValue(double internal, const FileSampleScale& scale);

// The edit detector's report of the largest and average DC level (24-bit sample units, signed):
// the amplitude texts of their magnitudes in `amplitudeFormat` (0 samples, 1 dB, 2 percent) and
// their ratio, "n/a" when the average is 0.
std::string BuildEditDetectorReport(double maxLevel, double averageLevel, int amplitudeFormat, double fullScale);
