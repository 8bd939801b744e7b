// Frequency tracker: the band and its moves, ties and edges, frames without a peak, the rows with
// the running mean, and exports that keep every point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forensics/FrequencyTracker.h"
#include "forensics/RegisterForensicFilters.h"
#include "wave/GlobalHelpers.h"

namespace {

// Magnitude frames at 10 Hz per bin (44100 Hz, 4410-point transform): a floor the peak finder sees
// as noise and Gaussian peaks, whose interpolated frequency is their centre.
constexpr int kRate = 44100;
constexpr int kSize = 4410;

std::vector<double> Frame(std::initializer_list<double> peaksHz) {
  std::vector<double> m(kSize / 2);
  for (size_t k = 0; k < m.size(); ++k) {
    double level = 3000;
    for (double f : peaksHz) level += 2e6 * std::exp(-std::pow((k - f / 10.0) / 1.5, 2));
    m[k] = level * kSize * 0.42;  // the finder's scale: magnitude / size / window gain
  }
  return m;
}

std::vector<double> Track(FrequencyTracker& t, const std::vector<std::vector<double>>& frames, uint32_t from = 0) {
  std::vector<double> found;
  for (size_t i = 0; i < frames.size(); ++i) t.TrackFrame(frames[i].data(), kSize, from + uint32_t(i) * 100, kRate);
  for (const FrequencyTrackPoint& p : t.Points()) found.push_back(p.frequency);
  return found;
}

TEST(FrequencyTracker, FollowsAGlideInABandOfConstantWidth) {
  FrequencyTracker t;
  t.Start(1000, 20, 0);
  EXPECT_DOUBLE_EQ(t.BandLow(), 800);
  EXPECT_DOUBLE_EQ(t.BandHigh(), 1200);
  // A glide up with a frame of noise only in the middle and a stronger tone outside the band.
  const std::vector<double> found =
      Track(t, {Frame({1010, 3000}), Frame({1100}), Frame({}), Frame({1200, 1500}), Frame({1290})});
  ASSERT_EQ(found.size(), 4u);
  EXPECT_NEAR(found[0], 1010, 1e-6);
  EXPECT_NEAR(found[1], 1100, 1e-6);
  EXPECT_NEAR(found[2], 1200, 1e-6);
  EXPECT_NEAR(found[3], 1290, 1e-6);
  EXPECT_NEAR(t.BandHigh() - t.BandLow(), 400, 1e-9);
  EXPECT_NEAR(t.BandLow(), 1090, 1e-6);
}

TEST(FrequencyTracker, EdgesTiesStartAndHighRates) {
  {
    // A peak exactly at the band's edge is not taken; of two as near, the lower one is.
    FrequencyTracker t;
    t.Start(1000, 20, 0);
    EXPECT_TRUE(Track(t, {Frame({1200}), Frame({800})}).empty());
    EXPECT_EQ(Track(t, {Frame({900, 1100})}), std::vector<double>({900}));
  }
  {
    // Frames before the start position add nothing.
    FrequencyTracker t;
    t.Start(1000, 20, 1000);
    const std::vector<double> f = Frame({1000});
    EXPECT_FALSE(t.Track(f.data(), kSize, 999, kRate));
    EXPECT_TRUE(t.Track(f.data(), kSize, 1000, kRate));
    EXPECT_EQ(t.Points().size(), 1u);
  }
  {
    // At 96 kHz a tone at 30 kHz is tracked (no 22 kHz cap).
    FrequencyTracker t;
    t.Start(30000, 2, 0);
    std::vector<double> m(4800);
    for (size_t k = 0; k < m.size(); ++k)
      m[k] = (3000 + 2e6 * std::exp(-std::pow((k - 3000.0) / 1.5, 2))) * 9600 * 0.42;
    t.TrackFrame(m.data(), 9600, 0, 96000);
    ASSERT_EQ(t.Points().size(), 1u);
    EXPECT_NEAR(t.Points()[0].frequency, 30000, 1e-6);
  }
}

TEST(FrequencyTrackRows, RunningMeanTimesAndAmplitudes) {
  std::vector<FrequencyTrackPoint> points = {{0, 100, 8388607}, {88200, 103, 838861}, {176400, 106, 0}};
  TrackRowFormat format;
  format.time = [](int32_t position) { return "0:0" + std::to_string(position / 88200) + ".0000"; };
  format.bytesPerSecond = 88200;
  format.filter = true;
  format.average = 3;
  std::vector<TrackRow> rows = FormatTrackRows(points, format);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].frequency, "100.000");
  EXPECT_EQ(rows[1].frequency, "101.500");
  EXPECT_EQ(rows[2].frequency, "103.000");
  EXPECT_EQ(rows[1].time, "0:01.0000");
  format.filter = false;
  rows = FormatTrackRows(points, format);
  EXPECT_EQ(rows[2].frequency, "106.000");
  // The column is titled in dB: dB whatever the wave display's amplitude unit.
  EXPECT_EQ(rows[0].amplitude, FormatAmplitudeAs(8388607, 1, 8388607.0));
  EXPECT_EQ(rows[1].amplitude, "-20.0 ");
  // The export: seconds, Hz and dB as plain numbers under their titles; a level of 0 has no dB.
  EXPECT_EQ(BuildTrackExport(rows, true),
            "Time (s),Frequency (Hz),Amplitude (dB)\r\n0.000000,100.000,0.00\r\n1.000000,103.000,-20.00\r\n"
            "2.000000,106.000,\r\n");
  EXPECT_EQ(BuildTrackExport({}, false), "Time (s)\tFrequency (Hz)\tAmplitude (dB)\r\n");
}

TEST(FrequencyTrackRows, ExportsKeepEveryPoint) {
  std::vector<FrequencyTrackPoint> points;
  for (int i = 0; i < 12000; ++i) points.push_back({i * 10, 50.25 + i * 0.001, 1000});
  TrackRowFormat format;
  // The window's list stops at 10001 rows; the export is made from the tracker's points, every one.
  EXPECT_EQ(FormatTrackRows(points, format, 10001).size(), 10001u);
  const std::string text = BuildTrackExport(FormatTrackRows(points, format), false);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 12001u);
  EXPECT_NE(text.find("\t50.250\t"), std::string::npos);
  EXPECT_NE(text.find("\t62.249\t"), std::string::npos);
}

TEST(FrequencyTrackRows, PanesGetTheirTrackerFromTheRegistration) {
  RegisterForensicFilters();
  ASSERT_TRUE(FrequencyTrackFactory());
  std::unique_ptr<IFrequencyTrack> track = FrequencyTrackFactory()();
  ASSERT_NE(track, nullptr);
  track->Start(60, 2, 0);
  EXPECT_TRUE(track->Points().empty());
}

}  // namespace
