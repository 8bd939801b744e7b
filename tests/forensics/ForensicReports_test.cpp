// Texts of the forensic windows: the formant track table and export, the formant list's rows, and
// the edit detector's report.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "forensics/ForensicReports.h"
#include "wave/GlobalHelpers.h"

namespace {

// A track of `points` frames of 1764 bytes from frame `firstFrame` on.
FormantTrack MakeTrack(int firstFrame, int points, double f0) {
  FormantTrack t;
  t.startPosition = firstFrame * 1764.0;
  t.endPosition = (firstFrame + points) * 1764.0;
  t.stepCount = points;
  for (int i = 0; i < points; ++i) t.frequencies.push_back(f0 + i);
  t.firstFrequency = t.frequencies.front();
  t.endFrequency = t.frequencies.back();
  return t;
}

std::vector<std::string> Cells(const std::string& line, char sep) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, sep)) cells.push_back(cell);
  if (!line.empty() && line.back() == sep) cells.push_back("");
  return cells;
}

std::vector<std::string> Lines(const std::string& text, const std::string& eol) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t next; (next = text.find(eol, at)) != std::string::npos; at = next + eol.size())
    lines.push_back(text.substr(at, next - at));
  return lines;
}

TEST(FormantTable, EveryValueHasTheTimeOfItsOwnFrameAbove) {
  // 44100 Hz mono 16-bit: 88200 bytes a second, frames of 1764 bytes (20 ms).
  const std::list<FormantTrack> tracks = {MakeTrack(0, 3, 500), MakeTrack(2, 60, 1500), MakeTrack(5, 2, 2500)};
  const std::vector<std::string> lines = Lines(FormatTrackTable(tracks, 88200, ',', false, "\r\n"), "\r\n");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Formant Frequency Tracks");
  const std::vector<std::string> time = Cells(lines[2], ',');
  ASSERT_EQ(time.size(), 1u + 62u);  // the label and frames 0 .. 61, the last of the long track
  EXPECT_EQ(time[0], "Time (s)");
  for (size_t i = 1; i < time.size(); ++i) EXPECT_NEAR(std::stod(time[i]), (i - 1) * 0.02, 1e-9) << i;
  const int firstFrames[] = {0, 2, 5};
  for (int j = 0; j < 3; ++j) {
    const std::vector<std::string> row = Cells(lines[3 + j], ',');
    EXPECT_EQ(row[0], "F" + std::to_string(j + 1) + " (Hz)");
    // Empty cells up to the track's first frame, then one value a frame, none without its time.
    for (int k = 1; k <= firstFrames[j]; ++k) EXPECT_EQ(row[k], "") << j;
    EXPECT_LE(row.size(), time.size()) << j;
    EXPECT_EQ(row.size(), 1u + firstFrames[j] + std::next(tracks.begin(), j)->frequencies.size()) << j;
  }
  // Plain numbers, no padding a spreadsheet would have to strip.
  EXPECT_EQ(Cells(lines[4], ',')[3], "1500.00");
  EXPECT_EQ(Cells(lines[5], ',')[6], "2500.00");
}

TEST(FormantTable, NumberingFromF0AndTheExportFileLines) {
  const std::list<FormantTrack> tracks = {MakeTrack(0, 2, 700)};
  const std::string clip = FormatTrackTable(tracks, 88200, '\t', true, "\n");
  EXPECT_EQ(clip, "\nFormant Frequency Tracks\nTime (s)\t0.0000\t0.0200\nF0 (Hz)\t700.00\t701.00\n");
  FormantFileInfo info;
  info.path = "/cases/interview.wav";
  const std::string file = BuildFormantExport(tracks, info, false, false);
  EXPECT_NE(file.find("\r\nF1 (Hz)\t700.00\t701.00\r\nFile Information\r\nFile Name: /cases/interview.wav\r\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(FormatTrackTable({}, 88200, ',', false, "\n"), "\nFormant Frequency Tracks\nTime (s)\n");
}

TEST(FormantRows, LevelsAgainstFullScaleAndTheStrongestTrack) {
  std::list<FormantTrack> tracks = {MakeTrack(0, 2, 700), MakeTrack(0, 2, 1200), MakeTrack(0, 2, 2500)};
  auto it = tracks.begin();
  (it++)->amplitude = 8388607 / 10.0;
  (it++)->amplitude = 8388607 / 100.0;
  it->amplitude = 0;  // a silent track: a finite text
  const std::vector<FormantRow> rows = FormatFormantRows(tracks, false, 8388607);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].startFrequency, "   700.0");
  EXPECT_EQ(rows[0].endFrequency, "701.00");
  EXPECT_EQ(rows[0].amplitude, "   -20.0");
  EXPECT_EQ(rows[1].deltaAmplitude, "   -20.0");
  EXPECT_EQ(rows[0].deltaAmplitude, "     0.0");
  EXPECT_EQ(rows[2].amplitude.find("inf"), std::string::npos);
  EXPECT_EQ(FormatFormantRows(tracks, true, 8388607)[0].number, "0");
}

TEST(EditDetectorReport, RatioOfSignedLevelsAndNoRatioForAZeroAverage) {
  const std::string unit = GetAmplitudeUnitLabelFor(0);
  EXPECT_EQ(BuildEditDetectorReport(-5000, 2000, 0, 8388607),
            "Max DC Level = " + FormatAmplitudeAs(5000, 0, 8388607) + unit +
                "\r\nAvg DC Level = " + FormatAmplitudeAs(2000, 0, 8388607) + unit + "\r\nRatio = -2.500");
  const std::string none = BuildEditDetectorReport(300, 0, 1, 8388607);
  EXPECT_EQ(none.substr(none.size() - 11), "Ratio = n/a");
}

}  // namespace

namespace {

// The 24-bit values the program reads a file into, given back as the file's own sample values.
TEST(FileSampleValues, EveryWidthGivesItsOwnValuesBack) {
  struct Case {
    int bits;
    bool isFloat;
    double internal;
    const char* text;
  } cases[] = {
      {16, false, 16033 * 256.0, "16033"},
      {16, false, -16567 * 256.0, "-16567"},
      {16, false, -8388608, "-32768"},
      {8, false, -128 * 65536.0, "-128"},
      {8, false, 127 * 65536.0, "127"},
      {20, false, -524288 * 16.0, "-524288"},
      {24, false, 8388607, "8388607"},
      {32, false, -8388608, "-2147483648"},
      {32, true, 4194304, "0.500000"},
      {32, true, -8388607, "-1.000000"},
      {16, false, 0, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFileSampleValue(c.internal, FileSampleScaleOf(c.bits, c.isFloat)), c.text)
        << c.bits << " " << c.internal;
}

}  // namespace
